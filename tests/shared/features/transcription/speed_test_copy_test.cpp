// The speed test's texts and its crash hook's reading of the environment
// value.
#include "shared/core/platform/platform_caps.h"
#include "shared/core/whisper/engine_model.h"
#include "shared/features/transcription/speed_test_crash.h"
#include "shared/features/transcription/speed_test_view.h"
#include "shared/features/transcription/transcription_copy.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

SpeedTestView trying(std::optional<QString> model, bool onProcessor, qint64 pieces, QString device = {}) {
  SpeedTestView view;
  view.phase = SpeedTestPhase::trying;
  view.model = std::move(model);
  view.onProcessor = onProcessor;
  view.pieces = pieces;
  view.device = std::move(device);
  return view;
}

TEST(SpeedTestCopyTest, TryingTexts) {
  const QString large = whisper::engineModelLabel(whisper::EngineModel::large);
  struct Case {
    SpeedTestView view;
    QString text;
  };
  const std::vector<Case> cases{
      {trying(std::nullopt, true, 1), "Trying 1 at a time on the processor"},
      {trying(std::nullopt, true, 3), "Trying 3 at once on the processor"},
      {trying(QStringLiteral("large"), true, 1), "Trying " + large + " on the processor"},
      {trying(QStringLiteral("large"), true, 2), "Trying " + large + ", 2 at once on the processor"},
      {trying(QStringLiteral("odd"), true, 0), "Trying odd on the processor"},
      {trying(QStringLiteral("large"), false, 2, "Card A"), "Trying 2 at once on Card A"},
      {trying(QStringLiteral("large"), false, 1), "Trying 1 at a time"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranscriptionCopy::speedTrying(c.view), c.text);
    EXPECT_EQ(TranscriptionCopy::speedStatus(c.view), c.text);
  }
}

TEST(SpeedTestCopyTest, StatusLineByPhase) {
  SpeedTestView view;
  view.model = QStringLiteral("turbo");
  view.phase = SpeedTestPhase::downloading;
  EXPECT_EQ(TranscriptionCopy::speedStatus(view),
            "Downloading " + whisper::engineModelLabel(whisper::EngineModel::turbo));
  view.model.reset();
  EXPECT_EQ(TranscriptionCopy::speedStatus(view), "Downloading");
  for (SpeedTestPhase phase : {SpeedTestPhase::idle, SpeedTestPhase::done, SpeedTestPhase::failed}) {
    view.phase = phase;
    EXPECT_EQ(TranscriptionCopy::speedStatus(view), std::nullopt);
  }
  EXPECT_EQ(TranscriptionCopy::benchmarkTitle(platform::VnPlatform::windows), "Speed on this PC");
  EXPECT_EQ(TranscriptionCopy::pieces(0), "1 at a time");
  EXPECT_EQ(TranscriptionCopy::pieces(4), "4 at once");
}

TEST(SpeedTestCopyTest, CrashWantedOnlyForTheMatchingPieceCount) {
  struct Case {
    const char* value;
    const char* label;
    bool wanted;
  };
  const std::vector<Case> cases{
      {"2", "large|cpu|2", true},   {" 2 \t", "large|gpu0|2", true}, {"2", "large|cpu|1", false},
      {"1", "large|cpu|1", true},   {"0", "large|cpu|0", false},     {"-2", "large|cpu|-2", false},
      {"two", "large|cpu|2", false}, {"", "large|cpu|2", false},     {"2.0", "large|cpu|2", false},
      {"12", "large|cpu|2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speedTestCrashWanted(QString::fromLatin1(c.label), QByteArray(c.value)), c.wanted)
        << c.value << " " << c.label;
  }
}

}  // namespace
}  // namespace vn::transcription
