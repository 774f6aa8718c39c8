// The libmpv back end's start-up check.
#include "shared/core/audio/mpv_audio_backend.h"

#include "shared/core/audio/mpv_api.h"

#include <clocale>
#include <stdexcept>

namespace vn::audio {

AudioPlayerFactory initMpvAudioBackend(MpvPlayerOptions options) {
  const MpvApi& api = MpvApi::get();
  // The toolkit sets the locale from the environment; libmpv refuses to
  // start unless numbers are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* probe = api.create();
  if (!probe) throw std::runtime_error("libmpv could not be started");
  api.destroy(probe);
  return [options]() -> std::shared_ptr<AudioPlayer> { return std::make_shared<MpvAudioPlayer>(options); };
}

}  // namespace vn::audio
