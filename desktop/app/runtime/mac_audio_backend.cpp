// Reading the stored macOS audio engine choice.
#include "desktop/app/runtime/mac_audio_backend.h"

namespace vn::runtime {

MacAudioBackend macAudioBackend(const std::optional<QString>& id) {
  if (!id) return MacAudioBackend::standard;
  const QString text = id->trimmed().toLower();
  if (text == QLatin1String("avfoundation") || text == QLatin1String("apple")) return MacAudioBackend::avFoundation;
  // "standard" and "mpv" are the written forms of the default engine; they
  // give it like any text not recognised.
  return MacAudioBackend::standard;
}

}  // namespace vn::runtime
