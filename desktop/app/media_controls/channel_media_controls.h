// The media controls over a host message channel: the Windows controls on
// "com.varnolet.desktop/smtc", the macOS now-playing centre on
// "varnolet/now_playing".
#pragma once

#include "desktop/app/media_controls/media_controls_platform.h"
#include "host/embedding/method_channel.h"
#include "shared/core/platform/platform_caps.h"

#include <memory>

namespace vn::mediacontrols {

inline constexpr char kMacNowPlayingChannel[] = "varnolet/now_playing";

class ChannelMediaControls : public MediaControlsPlatform {
 public:
  // Only the macOS side takes "skipIntervals"; elsewhere setSkipIntervals
  // completes without a call.
  ChannelMediaControls(embedding::Messenger& messenger, QString channel, bool sendsSkipIntervals);

  // False also when the host has no handler for the channel.
  QCoro::Task<bool> init() override;
  // Answers "event" calls; a malformed one gets an error answer and reaches
  // nobody. Other methods are answered with null.
  void listen(MediaEventHandler handler) override;
  QCoro::Task<void> setMetadata(QString title, QString artist, std::optional<QString> coverPath) override;
  QCoro::Task<void> setPlayback(std::chrono::milliseconds duration, bool playing, std::chrono::milliseconds position,
                                double rate, double volume) override;
  QCoro::Task<void> setSkipIntervals(int back, int forward) override;
  QCoro::Task<void> clear() override;

  bool sendsSkipIntervals() const { return sendsSkipIntervals_; }
  const QString& channelName() const { return channel_->name(); }

 private:
  // Sends the call and waits for its answer; an error answer or a missing
  // handler on the host fails the task.
  QCoro::Task<embedding::ChannelValue> send(QString method, embedding::ChannelValue argument);

  std::unique_ptr<embedding::MethodChannel> channel_;
  bool sendsSkipIntervals_;
};

// The controls of `platform`, on `messenger`, which they keep alive.
std::shared_ptr<MediaControlsPlatform> mediaControlsPlatformFor(platform::VnPlatform platform,
                                                                std::shared_ptr<embedding::Messenger> messenger);

}  // namespace vn::mediacontrols
