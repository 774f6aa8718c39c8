// A short sample of a catalogue book straight from the catalogue, on a
// player of its own beside the main one: at most one sample at a time,
// starting one pauses the main player, starting the main player stops it.
// The controller and its state, the player, and the three views that offer
// it: the round button of a recording row, the labelled button of the book
// page and the hero, and the line under them.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/store/store_detail.h"
#include "shared/core/store/store_records.h"
#include "shared/core/util/async/liveness.h"
#include "shared/theme/text_style.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;

namespace vn::audio {
class AudioPlayer;
}

namespace vn::discover {

using std::chrono::milliseconds;

enum class SampleStatus { idle, loading, playing, failed };

struct DiscoverSampleState {
  std::optional<QString> bookKey;
  SampleStatus status = SampleStatus::idle;
  milliseconds elapsed{0};
  milliseconds length{30000};

  static DiscoverSampleState idle() { return {}; }
  bool isFor(const store::StoreItemRef& ref) const { return bookKey == ref.key(); }
  // Loading or playing this book.
  bool activeFor(const store::StoreItemRef& ref) const {
    return isFor(ref) && (status == SampleStatus::loading || status == SampleStatus::playing);
  }
  DiscoverSampleState copyWith(std::optional<SampleStatus> nextStatus, std::optional<milliseconds> nextElapsed) const {
    return {bookKey, nextStatus.value_or(status), nextElapsed.value_or(elapsed), length};
  }
  bool operator==(const DiscoverSampleState&) const = default;
};

class SamplePlayer {
 public:
  virtual ~SamplePlayer() = default;
  // Completes once the source is open and playback was asked to start.
  virtual QCoro::Task<void> play(QUrl url, milliseconds start) = 0;
  virtual QCoro::Task<void> stop() = 0;
  virtual QCoro::Task<void> dispose() = 0;
};

// A second engine instance, made on the first play from the app's audio
// back end; without a back end every play fails.
class StandaloneSamplePlayer final : public SamplePlayer {
 public:
  using Factory = std::function<std::shared_ptr<audio::AudioPlayer>()>;
  explicit StandaloneSamplePlayer(Factory factory) : factory_(std::move(factory)) {}
  QCoro::Task<void> play(QUrl url, milliseconds start) override;
  QCoro::Task<void> stop() override;
  QCoro::Task<void> dispose() override;

 private:
  Factory factory_;
  std::shared_ptr<audio::AudioPlayer> player_;
  // Raised by every play and stop; a load that finishes under an older
  // value is not started.
  int stops_ = 0;
};

extern const services::Provider<std::shared_ptr<SamplePlayer>> discoverSamplePlayerProvider;
// How long a sample may take to start before it counts as failed (20 s).
extern const services::Provider<milliseconds> discoverSampleLoadLimitProvider;

class DiscoverSampleController final : public services::Notifier<DiscoverSampleState> {
 public:
  static constexpr milliseconds kTick{250};
  DiscoverSampleController(services::Registry& registry, std::shared_ptr<SamplePlayer> player, milliseconds loadLimit);
  ~DiscoverSampleController() override;

  QCoro::Task<void> play(store::StoreItemRef ref, store::StoreSample sample);
  QCoro::Task<void> toggle(store::StoreItemRef ref, store::StoreSample sample);
  QCoro::Task<void> stop();

 private:
  void tick();
  void cancelTimer();
  services::Registry& registry_;
  std::shared_ptr<SamplePlayer> player_;
  milliseconds loadLimit_;
  QPointer<QTimer> timer_;
  milliseconds ticked_{0};
  int generation_ = 0;
  bool mainPlaying_ = false;
  async::Liveness liveness_;
};

extern const services::NotifierProvider<DiscoverSampleController> discoverSampleProvider;

// Stops the sample on the next event-loop turn (a screen that offered it is
// going away); a failure to stop is of no consequence.
void stopDiscoverSampleSoon(services::Registry& registry);

// The round 36 px button of a recording row: play or stop, a ring while it
// connects; an empty space of its size without a sample.
class SampleButton final : public QWidget {
 public:
  SampleButton(services::Registry& registry, store::StoreItemRef ref, std::optional<store::StoreSample> sample,
               QWidget* parent = nullptr);
  // The drawn size of the round face as a share of 36 px: 0.97 while pressed, eased there over 150 ms.
  qreal faceScale() const;

 private:
  void show(const DiscoverSampleState& state);
  services::Registry& registry_;
  store::StoreItemRef ref_;
  std::optional<store::StoreSample> sample_;
  QWidget* face_ = nullptr;
};

// "Play a sample" / "Stop sample", busy while it connects.
class SamplePlayButton final : public QWidget {
 public:
  SamplePlayButton(services::Registry& registry, store::StoreItemRef ref, store::StoreSample sample,
                   QWidget* parent = nullptr);

 private:
  void show(const DiscoverSampleState& state);
  services::Registry& registry_;
  store::StoreItemRef ref_;
  store::StoreSample sample_;
  QWidget* button_ = nullptr;
};

// "Connecting to the sample", "Sample 0:05 of 0:30", or why it did not play;
// nothing unless the sample is this book's.
class SampleStatusLine final : public QWidget {
 public:
  SampleStatusLine(services::Registry& registry, store::StoreItemRef ref, theme::VnTextStyle style,
                   QWidget* parent = nullptr);
  QString text() const;

 private:
  void show(const DiscoverSampleState& state);
  store::StoreItemRef ref_;
  QLabel* label_ = nullptr;
};

}  // namespace vn::discover
