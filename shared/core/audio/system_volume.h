// The operating system's output volume as a notifier, and the source of its
// change notifications.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vn::audio {

// The system-volume platform interface: reports each new output volume.
class SystemVolumeSource {
 public:
  virtual ~SystemVolumeSource();
  // Calls `onVolume` with every reported volume until the returned hold is
  // released.
  virtual std::shared_ptr<void> subscribe(std::function<void(double volume)> onVolume) = 0;
};

// This desktop build reports no system volume changes, so the volume stays
// at full (1.0); the notifier keeps the source injectable.
class FixedSystemVolumeSource final : public SystemVolumeSource {
 public:
  std::shared_ptr<void> subscribe(std::function<void(double)> onVolume) override;
};

// State: the output volume in [0, 1], 1.0 at first. Creating it also starts
// the audio-session set-up that playback waits for (sessionReady).
class SystemVolumeNotifier : public services::Notifier<double> {
 public:
  explicit SystemVolumeNotifier(std::shared_ptr<SystemVolumeSource> source,
                                std::function<QCoro::Task<void>()> sessionSetup = {});
  ~SystemVolumeNotifier() override;

  // Completes when the audio-session set-up has; rethrows its failure, which
  // the player session ignores.
  QCoro::Task<void> sessionReady() const;

 private:
  std::shared_ptr<void> subscription_;
  async::SharedTask<bool> ready_;
};

// Where the notifier takes its reports from; tests override it.
extern const services::Provider<std::shared_ptr<SystemVolumeSource>> systemVolumeSourceProvider;

}  // namespace vn::audio
