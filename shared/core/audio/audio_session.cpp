// The playback set-up of the platform audio session.
#include "shared/core/audio/audio_session.h"

namespace vn::audio {

QCoro::Task<void> assertPlaybackSession() {
  // Phones set the category "playback" here; this build has no audio session
  // (PlatformCaps::audioSession is false), so there is nothing to configure.
  co_return;
}

}  // namespace vn::audio
