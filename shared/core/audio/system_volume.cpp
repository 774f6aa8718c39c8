// The system volume notifier and this build's source.
#include "shared/core/audio/system_volume.h"

#include "shared/core/audio/audio_session.h"

#include <algorithm>
#include <cmath>

namespace vn::audio {

SystemVolumeSource::~SystemVolumeSource() = default;

// The callback is dropped, as there is nothing to report. The hold is still a non-null pointer,
// like that of a source that does report.
std::shared_ptr<void> FixedSystemVolumeSource::subscribe(std::function<void(double)>) {
  return std::make_shared<int>(0);
}

namespace {

// Gives the set-up a bool result so that it fits SharedTask<bool>. The callable is taken by value
// so that it lives in the coroutine frame until the set-up ends.
QCoro::Task<bool> runSetup(std::function<QCoro::Task<void>()> setup) {
  co_await setup();
  co_return true;
}

}  // namespace

// ready_ is initialised before the body runs, so the session set-up starts even when there is no
// source.
SystemVolumeNotifier::SystemVolumeNotifier(std::shared_ptr<SystemVolumeSource> source,
                                           std::function<QCoro::Task<void>()> sessionSetup)
    : Notifier<double>(1.0), ready_(runSetup(sessionSetup ? std::move(sessionSetup) : assertPlaybackSession)) {
  if (!source) return;
  subscription_ = source->subscribe([this](double volume) {
    // NaN would pass through std::clamp unchanged, so non-finite reports are dropped and the last
    // volume stays. A report of 1.3 becomes 1.0.
    if (!std::isfinite(volume)) return;
    setState(std::clamp(volume, 0.0, 1.0));
  });
}

// The callback captures a raw this, so the hold is released before the members and the base are
// destroyed.
SystemVolumeNotifier::~SystemVolumeNotifier() { subscription_.reset(); }

QCoro::Task<void> SystemVolumeNotifier::sessionReady() const { co_await ready_.wait(); }

const services::Provider<std::shared_ptr<SystemVolumeSource>> systemVolumeSourceProvider{
    "systemVolumeSourceProvider",
    [](services::Ref&) -> std::shared_ptr<SystemVolumeSource> { return std::make_shared<FixedSystemVolumeSource>(); }};

}  // namespace vn::audio
