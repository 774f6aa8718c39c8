// The operating system's media controls as the application drives them, the
// inert implementation of the demo service set, and their provider.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vn::mediacontrols {

// A press on the system controls: its name ("play", "seekTo", ...) and value
// (milliseconds for "seekTo", 0 otherwise).
using MediaEventHandler = std::function<void(const QString& name, std::int64_t value)>;

class MediaControlsPlatform {
 public:
  virtual ~MediaControlsPlatform() = default;
  // True when the system's media controls can be used.
  virtual QCoro::Task<bool> init() = 0;
  // Installs the handler of button presses; an empty handler removes it.
  virtual void listen(MediaEventHandler handler) = 0;
  virtual QCoro::Task<void> setMetadata(QString title, QString artist, std::optional<QString> coverPath) = 0;
  // `volume` from 0 to 1, as the player plays.
  virtual QCoro::Task<void> setPlayback(std::chrono::milliseconds duration, bool playing,
                                        std::chrono::milliseconds position, double rate, double volume) = 0;
  // The skip steps in whole seconds.
  virtual QCoro::Task<void> setSkipIntervals(int back, int forward) = 0;
  // Removes what the controls show.
  virtual QCoro::Task<void> clear() = 0;
};

// Every operation completes at once and does nothing; init answers false.
class NoopMediaControls : public MediaControlsPlatform {
 public:
  QCoro::Task<bool> init() override;
  void listen(MediaEventHandler handler) override;
  QCoro::Task<void> setMetadata(QString title, QString artist, std::optional<QString> coverPath) override;
  QCoro::Task<void> setPlayback(std::chrono::milliseconds duration, bool playing, std::chrono::milliseconds position,
                                double rate, double volume) override;
  QCoro::Task<void> setSkipIntervals(int back, int forward) override;
  QCoro::Task<void> clear() override;
};

// The inert controls by default; the real set puts the platform's here.
extern const services::Provider<std::shared_ptr<MediaControlsPlatform>> mediaControlsPlatformProvider;

}  // namespace vn::mediacontrols
