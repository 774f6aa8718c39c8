// MIME types of audio files by container, codec and extension.
#include "desktop/services/add/book_draft/audio_mime.h"

#include <gtest/gtest.h>

namespace vn::bookdraft {
namespace {

// Runs a table of paths, codecs and containers through audioMimeOf and checks the MIME type that
// comes back. A recognised container outranks the extension, so a.bin in an mp3 container gives
// audio/mpeg. The extension decides when the container is absent or unknown, as for a.mp3 in
// "something".
TEST(AudioMimeTest, ContainerThenExtension) {
  const struct {
    const char* path;
    // Tells two ogg rows with the same path apart: OPUS gives audio/opus, vorbis gives audio/ogg.
    // Upper case must not matter.
    std::optional<QString> codec;
    // May be a list of names. matroska,webm fits two types, so there the extension picks one.
    std::optional<QString> container;
    // Empty when neither container nor extension is known, as for a.txt.
    std::optional<QString> mime;
  } cases[] = {
      {"a.bin", std::nullopt, "mp3", "audio/mpeg"},
      {"a.m4b", "aac", "mov,mp4,m4a,3gp,3g2,mj2", "audio/mp4"},
      {"a.x", std::nullopt, "flac", "audio/flac"},
      {"a.x", std::nullopt, "wav", "audio/wav"},
      {"a.x", std::nullopt, "aac", "audio/aac"},
      {"a.ogg", "OPUS", "ogg", "audio/opus"},
      {"a.ogg", "vorbis", "ogg", "audio/ogg"},
      {"a.x", std::nullopt, "asf", "audio/x-ms-wma"},
      {"a.WEBM", std::nullopt, "matroska,webm", "audio/webm"},
      {"a.mka", std::nullopt, "matroska,webm", "audio/x-matroska"},
      {"a.mp3", std::nullopt, "something", "audio/mpeg"},
      {"a.M4A", std::nullopt, std::nullopt, "audio/mp4"},
      {"a.m4b", std::nullopt, std::nullopt, "audio/mp4"},
      {"a.mp4", std::nullopt, std::nullopt, "audio/mp4"},
      {"a.aac", std::nullopt, std::nullopt, "audio/aac"},
      {"a.flac", std::nullopt, std::nullopt, "audio/flac"},
      {"a.ogg", std::nullopt, std::nullopt, "audio/ogg"},
      {"a.opus", std::nullopt, std::nullopt, "audio/opus"},
      {"a.wav", std::nullopt, std::nullopt, "audio/wav"},
      {"a.wma", std::nullopt, std::nullopt, "audio/x-ms-wma"},
      {"a.mka", std::nullopt, std::nullopt, "audio/x-matroska"},
      {"a.webm", std::nullopt, std::nullopt, "audio/webm"},
      {"C:\\books\\a.txt", std::nullopt, std::nullopt, std::nullopt},
      {"noextension", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(audioMimeOf(c.path, c.codec, c.container), c.mime) << c.path;
}

}  // namespace
}  // namespace vn::bookdraft
