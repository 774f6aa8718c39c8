// The playback engine over libmpv: audio only, one file open at a time, the
// playlist kept here so item changes, starts and ends stay under our control.
#pragma once

#include "shared/core/audio/audio_player.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;

namespace vn::audio {

struct MpvApi;

struct MpvPlayerOptions {
  // libmpv's audio output driver; none leaves its default. Tests use "null".
  std::optional<QString> audioOutput;
  // The output device as libmpv names it ("driver/device"); none leaves the
  // driver's default.
  std::optional<QString> audioDevice;
  // How often the position stream ticks while playing.
  std::chrono::milliseconds positionInterval{200};
};

class MpvAudioPlayer final : public AudioPlayer {
 public:
  // Throws std::runtime_error when libmpv cannot be loaded or started.
  explicit MpvAudioPlayer(MpvPlayerOptions options = {});
  ~MpvAudioPlayer() override;

  QCoro::Task<std::optional<Ms>> setAudioSource(EngineSource source, Ms initialPosition) override;
  QCoro::Task<std::optional<Ms>> setAudioSources(std::vector<EngineSource> sources, int initialIndex,
                                                 Ms initialPosition) override;
  QCoro::Task<void> seek(Ms position, std::optional<int> index) override;
  QCoro::Task<void> play() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> stop() override;
  QCoro::Task<void> setVolume(double volume) override;
  double volume() const override { return volume_; }
  QCoro::Task<void> setSpeed(double speed) override;
  double speed() const override { return speed_; }
  QCoro::Task<void> dispose() override;

  bool playing() const override { return playing_; }
  ProcessingState processingState() const override;
  std::optional<PlaybackEvent> playbackEvent() const override;
  Ms position() const override;
  std::optional<int> currentIndex() const override { return index_; }
  std::vector<EngineSource> sequence() const override { return sequence_; }

 private:
  struct Reply;
  struct Load;
  class Relay;

  void ensureAlive() const;
  void drainEvents();
  void handleEvent(const mpv_event& event);
  void handleCommandReply(const mpv_event& event);
  void onFileLoaded(std::int64_t entryId);
  void onFileFailed(std::int64_t entryId, const QString& reason, int code);
  void onItemEnded();
  void settleLoad(const std::shared_ptr<Load>& load, std::optional<QString> error);
  void interruptLoad(const QString& reason);
  void clearSequence();
  // The sources are gone with `error`: playback stops and the streams carry it.
  void unloadWith(std::exception_ptr error);

  std::shared_ptr<Reply> command(const std::vector<QString>& args);
  std::shared_ptr<Reply> loadFile(const EngineSource& source, Ms start);
  std::shared_ptr<Reply> setPause(bool pause);
  std::shared_ptr<Reply> track(std::uint64_t id, int rc);
  QCoro::Task<void> awaitReply(std::shared_ptr<Reply> reply);

  QCoro::Task<std::optional<Ms>> loadItem(int index, Ms start);
  QCoro::Task<void> advanceTo(int index);
  void applyPause();
  void refresh();

  const MpvApi& api_;
  mpv_handle* mpv_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<Relay> relay_;
  QTimer positionTimer_;
  std::map<std::uint64_t, std::shared_ptr<Reply>> replies_;
  std::uint64_t nextReplyId_ = 1;

  std::vector<EngineSource> sequence_;
  std::optional<int> index_;
  std::shared_ptr<Load> load_;
  std::int64_t startedEntry_ = -1;
  bool playing_ = false;
  bool loading_ = false;
  bool completed_ = false;
  bool buffering_ = false;
  bool disposed_ = false;
  // What unloaded the last sources; play() reports it until the next load.
  std::exception_ptr failure_;
  std::optional<Ms> duration_;
  double volume_ = 1.0;
  double speed_ = 1.0;
  Ms loadStart_{0};
  mutable Ms lastPosition_{0};
};

}  // namespace vn::audio
