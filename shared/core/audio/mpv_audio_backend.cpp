// The libmpv back end's start-up check and registration.
#include "shared/core/audio/mpv_audio_backend.h"

#include "shared/core/audio/audio_player_providers.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace vn::audio {

void initMpvAudioBackend(MpvPlayerOptions options) {
  const unsigned long version = mpv_client_api_version();
  if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
    throw std::runtime_error("libmpv speaks client interface " + std::to_string(version >> 16) + ", not " +
                             std::to_string(MPV_CLIENT_API_VERSION >> 16));
  }
  // The toolkit sets the locale from the environment; libmpv refuses to
  // start unless numbers are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* probe = mpv_create();
  if (!probe) throw std::runtime_error("libmpv could not be started");
  mpv_destroy(probe);
  registerAudioBackend([options] { return std::make_shared<MpvAudioPlayer>(options); });
}

}  // namespace vn::audio
