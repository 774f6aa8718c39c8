// Reading the stored macOS audio engine choice.
#include "desktop/app/runtime/mac_audio_backend.h"

#include <gtest/gtest.h>

namespace vn::runtime {
namespace {

// The text is trimmed and its case ignored, so "  AVFoundation \n" matches. An inner space is
// kept, so "av foundation" does not. Unknown, empty and absent texts fall back to standard.
TEST(MacAudioBackend, ReadsTheStoredTextLeniently) {
  struct Case {
    std::optional<QString> text;
    MacAudioBackend backend;
  };
  const std::vector<Case> cases = {
      {QString("avFoundation"), MacAudioBackend::avFoundation},
      {QString("  AVFoundation \n"), MacAudioBackend::avFoundation},
      {QString("Apple"), MacAudioBackend::avFoundation},
      {QString("standard"), MacAudioBackend::standard},
      {QString(" MPV "), MacAudioBackend::standard},
      {QString("coreaudio"), MacAudioBackend::standard},
      {QString("av foundation"), MacAudioBackend::standard},
      {QString(""), MacAudioBackend::standard},
      {std::nullopt, MacAudioBackend::standard},
  };
  for (const Case& c : cases) {
    // The text is printed so that a failing row names itself.
    EXPECT_EQ(macAudioBackend(c.text), c.backend) << c.text.value_or("<none>").toStdString();
  }
  // A stored choice is found again only under exactly this key.
  EXPECT_STREQ(kMacAudioBackendOverrideKey, "vn.mac.audioBackendOverride");
}

}  // namespace
}  // namespace vn::runtime
