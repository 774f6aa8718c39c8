// The inert media controls and their provider.
#include "desktop/app/media_controls/media_controls_platform.h"
#include "shared/core/services/inert_defaults.h"

namespace vn::mediacontrols {

// Answers calls to the media controls without touching the system: the awaited operations finish
// at once, and the provider builds one of these objects where no other controls are put in its
// place.
QCoro::Task<bool> NoopMediaControls::init() { co_return false; }
// The handler is dropped rather than stored, so it never hears of a press.
void NoopMediaControls::listen(MediaEventHandler) {}
QCoro::Task<void> NoopMediaControls::setMetadata(QString, QString, std::optional<QString>) { co_return; }
QCoro::Task<void> NoopMediaControls::setPlayback(std::chrono::milliseconds, bool, std::chrono::milliseconds, double,
                                                 double) {
  co_return;
}
QCoro::Task<void> NoopMediaControls::setSkipIntervals(int, int) { co_return; }
QCoro::Task<void> NoopMediaControls::clear() { co_return; }

const services::Provider<std::shared_ptr<MediaControlsPlatform>> mediaControlsPlatformProvider{
    "mediaControlsPlatformProvider",
    [](services::Ref&) -> std::shared_ptr<MediaControlsPlatform> { return std::make_shared<NoopMediaControls>(); }};
VN_INERT_DEFAULT(mediaControlsPlatformProvider)

}  // namespace vn::mediacontrols
