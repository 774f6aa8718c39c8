// The texts of the transcription board, question and settings, table by table.
#include "desktop/features/transcription/transcription_screen_texts.h"

#include "shared/core/platform/platform_caps.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

using platform::VnPlatform;
using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

TEST(TranscriptionScreenTextsTest, PercentRoundsDownAndCapitalKeepsTheRest) {
  EXPECT_EQ(copy::pct(0.999), "99%");
  EXPECT_EQ(copy::pct(0.996), "99%") << "the board rounds down";
  EXPECT_EQ(copy::pct(1), "100%");
  EXPECT_EQ(copy::capital("about 5 min"), "About 5 min");
  EXPECT_EQ(copy::capital(""), "");
  EXPECT_EQ(copy::gb(3'221'225'472), "3.0 GB");
  EXPECT_EQ(copy::modelDownloading(0.426), "Downloading, 42%");
  EXPECT_EQ(copy::machine(VnPlatform::windows), "PC");
  EXPECT_EQ(copy::machine(VnPlatform::macos), "Mac");
}

TEST(TranscriptionScreenTextsTest, RemainingTimes) {
  struct Case {
    Micros time;
    const char* text;
  };
  const std::vector<Case> cases{
      {59s, "under a minute"},      {90s, "about 2 min"},    {9min, "about 9 min"},
      {12min, "about 10 min"},      {13min, "about 15 min"}, {60min, "about 1 h"},
      {117min, "about 1 h 55 min"}, {119min, "about 2 h"},   {128min, "about 2 h 15 min"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatEta(c.time), c.text) << c.time.count();
  const SpeedEstimate fast{4, SpeedSource::benchmark, std::nullopt};
  const SpeedEstimate none{0, SpeedSource::typical, std::nullopt};
  EXPECT_EQ(fast.timeFor(10s), Micros{2'500'000});
  EXPECT_EQ(none.timeFor(10s), Micros{0});
}

TEST(TranscriptionScreenTextsTest, BoardLines) {
  const auto w = VnPlatform::windows;
  EXPECT_EQ(copy::etaShort(5min, true), "About 5 min left");
  EXPECT_EQ(copy::etaShort(5min, false), "About 5 min to transcribe");
  EXPECT_EQ(copy::etaLine(5min, SpeedSource::thisRun, w), "About 5 min left at this pace");
  EXPECT_EQ(copy::etaLine(5min, SpeedSource::benchmark, w), "About 5 min left on this PC");
  EXPECT_EQ(copy::etaLine(5min, SpeedSource::typical, VnPlatform::macos), "About 5 min left on a Mac like this");
  EXPECT_EQ(copy::etaStartLine(5min, SpeedSource::thisRun, w), "About 5 min to transcribe");
  EXPECT_EQ(copy::etaStartLine(5min, SpeedSource::typical, w), "About 5 min to transcribe on a PC like this");
  const QString tail = ", so this book was paused. What was finished is kept. Resume tries that part again.";
  EXPECT_EQ(copy::engineStoppedLine(std::nullopt, 2, 5), "Varnolet closed while transcribing" + tail);
  EXPECT_EQ(copy::engineStoppedLine(245s, 2, 1), "Varnolet closed while transcribing 4:05" + tail);
  EXPECT_EQ(copy::engineStoppedLine(245s, std::nullopt, 5), "Varnolet closed while transcribing 4:05" + tail);
  EXPECT_EQ(copy::engineStoppedLine(245s, 2, 5), "Varnolet closed while transcribing 4:05 of chapter 2 of 5" + tail);
  EXPECT_EQ(copy::modelDownload("Turbo", 1'048'576, 0), "Turbo model, 1.0 MB. This happens once.");
  EXPECT_EQ(copy::modelDownload("Turbo", 1'048'576, 2'097'152), "Turbo model, 1.0 MB of 2.0 MB. This happens once.");
}

TEST(TranscriptionScreenTextsTest, QuestionAndSettingsTexts) {
  const auto w = VnPlatform::windows;
  EXPECT_EQ(copy::importedOther(w, "Base", "Turbo"),
            "Base is on this PC now. For this book Varnolet would use Turbo, so import that one, or choose Base in "
            "Settings, Transcription.");
  EXPECT_EQ(copy::retranscribeChapterTitle("Intro"), "Transcribe \"Intro\" again?");
  EXPECT_EQ(copy::speedAskTitle(w), "Test this PC first?");
  EXPECT_EQ(copy::speedAskLead(1), "About 1 minute, then ");
  EXPECT_EQ(copy::speedAskLead(0), "About 1 minute, then ");
  EXPECT_EQ(copy::speedAskLead(4), "About 4 minutes, then ");
  EXPECT_EQ(copy::speedAskTail(w), " starts at this PC's fastest speed.");
  EXPECT_EQ(copy::settingsIntro(w),
            "Runs on this PC. Nothing is uploaded. Word timing powers read along. Models are for English audiobooks.");
  EXPECT_EQ(copy::hardwareGroup(w), "This PC");
  EXPECT_EQ(copy::hardwareChecking(w), "Checking this PC");
  EXPECT_EQ(copy::deviceProcessorHelper(w), "Slower. Pick this if transcription stalls or the PC becomes unresponsive.");
  EXPECT_EQ(copy::modelAutomaticHelper("Turbo", true, w), "Turbo on this PC, because it has a graphics card.");
  EXPECT_EQ(copy::modelAutomaticHelper("Base", false, w), "Base on this PC, which has no usable graphics card.");
  EXPECT_EQ(copy::modelStatus(w, true), "On this PC");
  EXPECT_EQ(copy::modelStatus(w, false), "Not downloaded");
}

}  // namespace
}  // namespace vn::transcription
