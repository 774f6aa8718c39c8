// The texts of the transcription board, question and settings, table by table.
#include "desktop/features/transcription/transcription_screen_texts.h"

#include "desktop/features/transcription/board_state.h"

#include "shared/core/platform/platform_caps.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

using platform::VnPlatform;
using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

// The copy functions here are held to the same rounding as the number on the board: the fraction
// is cut to a whole percent, so 0.999 gives 99% and work that is nearly finished never reads as
// complete.
TEST(TranscriptionScreenTextsTest, PercentRoundsDownAndCapitalKeepsTheRest) {
  EXPECT_EQ(copy::pct(0.999), "99%");
  EXPECT_EQ(copy::pct(0.996), "99%") << "the board rounds down";
  EXPECT_EQ(copy::pct(1), "100%");
  EXPECT_EQ(copy::capital("about 5 min"), "About 5 min");
  EXPECT_EQ(copy::capital(""), "");
  // Sizes use 1024 as their step: 3,221,225,472 / 1,073,741,824 is exactly 3, shown with one
  // decimal.
  EXPECT_EQ(copy::gb(3'221'225'472), "3.0 GB");
  EXPECT_EQ(copy::modelDownloading(0.426), "Downloading, 42%");
  // This is the word that the other lines build on, as in "on this PC" and "on a Mac like this".
  EXPECT_EQ(copy::machine(VnPlatform::windows), "PC");
  EXPECT_EQ(copy::machine(VnPlatform::macos), "Mac");
}

// Covers both sides of each change in step. 59 seconds is still "under a minute", while 90 seconds
// is 1.5 minutes and goes up to 2. 12 and 13 minutes lie on either side of 12.5, the middle
// between 10 and 15. At 128 minutes quarter hours apply: 128 / 15 is about 8.5, which goes to 9
// quarters, or 2 h 15 min.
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
  // A factor of 4 turns ten seconds of audio into 2.5 seconds of work. The factor 0 beside it must
  // give zero time, since dividing by it has no usable result.
  const SpeedEstimate fast{4, SpeedSource::benchmark, std::nullopt};
  const SpeedEstimate none{0, SpeedSource::typical, std::nullopt};
  EXPECT_EQ(fast.timeFor(10s), Micros{2'500'000});
  EXPECT_EQ(none.timeFor(10s), Micros{0});
}

// Checks that the sentence starts with a capital although formatEta returns "about 5 min" in lower
// case, and that the ending matches the source of the estimate.
TEST(TranscriptionScreenTextsTest, BoardLines) {
  const auto w = VnPlatform::windows;
  EXPECT_EQ(copy::etaShort(5min, true), "About 5 min left");
  EXPECT_EQ(copy::etaShort(5min, false), "About 5 min to transcribe");
  EXPECT_EQ(copy::etaLine(5min, SpeedSource::thisRun, w), "About 5 min left at this pace");
  EXPECT_EQ(copy::etaLine(5min, SpeedSource::benchmark, w), "About 5 min left on this PC");
  EXPECT_EQ(copy::etaLine(5min, SpeedSource::typical, VnPlatform::macos), "About 5 min left on a Mac like this");
  EXPECT_EQ(copy::etaStartLine(5min, SpeedSource::thisRun, w), "About 5 min to transcribe");
  EXPECT_EQ(copy::etaStartLine(5min, SpeedSource::typical, w), "About 5 min to transcribe on a PC like this");
  // Shared by the four expectations below, which differ in how much of the position is known.
  const QString tail = ", so this book was paused. What was finished is kept. Resume tries that part again.";
  // The chapter is tied to the position: without a time, 2 of 5 is not mentioned. With a time, it
  // also needs a chapter number and more than one chapter, so of these four cases just the last
  // names it.
  EXPECT_EQ(copy::engineStoppedLine(std::nullopt, 2, 5), "Varnolet closed while transcribing" + tail);
  EXPECT_EQ(copy::engineStoppedLine(245s, 2, 1), "Varnolet closed while transcribing 4:05" + tail);
  EXPECT_EQ(copy::engineStoppedLine(245s, std::nullopt, 5), "Varnolet closed while transcribing 4:05" + tail);
  EXPECT_EQ(copy::engineStoppedLine(245s, 2, 5), "Varnolet closed while transcribing 4:05 of chapter 2 of 5" + tail);
  // A second size of 0 stands for unknown and removes the "of" part. With 2,097,152 bytes, twice
  // 1024 x 1024, it reads "of 2.0 MB".
  EXPECT_EQ(copy::modelDownload("Turbo", 1'048'576, 0), "Turbo model, 1.0 MB. This happens once.");
  EXPECT_EQ(copy::modelDownload("Turbo", 1'048'576, 2'097'152), "Turbo model, 1.0 MB of 2.0 MB. This happens once.");
}

// These texts take the platform or names as arguments and must read as whole sentences once those
// are filled in.
TEST(TranscriptionScreenTextsTest, QuestionAndSettingsTexts) {
  const auto w = VnPlatform::windows;
  // The order of the two names matters: the first is the model that has just arrived, the second
  // the one this book would use. Swapping them would tell the reader to import the file they
  // already have.
  EXPECT_EQ(copy::importedOther(w, "Base", "Turbo"),
            "Base is on this PC now. For this book Varnolet would use Turbo, so import that one, or choose Base in "
            "Settings, Transcription.");
  EXPECT_EQ(copy::retranscribeChapterTitle("Intro"), "Transcribe \"Intro\" again?");
  EXPECT_EQ(copy::speedAskTitle(w), "Test this PC first?");
  EXPECT_EQ(copy::speedAskLead(1), "About 1 minute, then ");
  // Zero is lifted to one minute, so the question never promises a test that takes no time.
  EXPECT_EQ(copy::speedAskLead(0), "About 1 minute, then ");
  EXPECT_EQ(copy::speedAskLead(4), "About 4 minutes, then ");
  EXPECT_EQ(copy::speedAskTail(w), " starts at this PC's fastest speed.");
  EXPECT_EQ(copy::settingsIntro(w),
            "Runs on this PC. Nothing is uploaded. Word timing powers read along. Models are for English audiobooks.");
  EXPECT_EQ(copy::hardwareGroup(w), "This PC");
  EXPECT_EQ(copy::hardwareChecking(w), "Checking this PC");
  EXPECT_EQ(copy::deviceProcessorHelper(w), "Slower. Pick this if transcription stalls or the PC becomes unresponsive.");
  // The same sentence start leads to two reasons, chosen by the flag. The model name is passed in
  // and not derived from the flag.
  EXPECT_EQ(copy::modelAutomaticHelper("Turbo", true, w), "Turbo on this PC, because it has a graphics card.");
  EXPECT_EQ(copy::modelAutomaticHelper("Base", false, w), "Base on this PC, which has no usable graphics card.");
  EXPECT_EQ(copy::modelStatus(w, true), "On this PC");
  EXPECT_EQ(copy::modelStatus(w, false), "Not downloaded");
}

// Each state has a short text for the board and a full label for the screen reader. The label
// exists for every state in the table, while the short text is nullopt for a chapter that was not
// transcribed, so nothing is drawn there.
TEST(TranscriptionScreenTextsTest, ChapterStatesShortAndForTheScreenReader) {
  struct Case {
    ChapterState state;
    double fraction;
    std::optional<QString> shortText;
    QString label;
  };
  // The fraction counts in transcribing, paused and partial, and is ignored elsewhere: queued at
  // 0.5 still reads "Waiting", and failed at 0.3 gives no percentage. 0.996 is cut to 99% in both
  // texts.
  const std::vector<Case> cases{
      {ChapterState::none, 0, std::nullopt, "Not transcribed"},
      {ChapterState::queued, 0.5, "Waiting", "Waiting"},
      {ChapterState::transcribing, 0.996, "99%", "Transcribing, 99%"},
      {ChapterState::paused, 0.4, "40%", "Paused, 40%"},
      {ChapterState::partial, 0.25, "25%", "Partly transcribed, 25%"},
      {ChapterState::done, 1, "Transcribed", "Transcribed"},
      {ChapterState::failed, 0.3, "Failed", "Couldn't transcribe"},
  };
  for (const Case& c : cases) {
    ChapterStatus status;
    status.state = c.state;
    status.fraction = c.fraction;
    // The state is cast to int so that a failure message names the row by its number.
    EXPECT_EQ(copy::chapterShort(status), c.shortText) << int(c.state);
    EXPECT_EQ(copy::chapterLabel(status), c.label) << int(c.state);
  }
}

// The problem decides both texts, and the names and memory size fill them in. A missing problem
// and "none" both mean that the card is in use.
TEST(TranscriptionScreenTextsTest, GraphicsCardHeadlineAndHelperByProblem) {
  struct Case {
    std::optional<QString> problem;
    QString deviceName;
    QString cardName;
    qint64 memory;
    QString headline;
    QString helper;
  };
  // Starts with a full stop because it closes the phrase that names the card and, where known, its
  // memory.
  const QString onCard = ". If it fails during a run, Varnolet switches to the processor and carries on.";
  // A problem may come bare or with the "GpuProblem." prefix, and both forms must be understood,
  // as the two turnedOff rows show. 12,884,901,888 bytes are 12 x 1024 x 1024 x 1024, shown as
  // 12.0 GB; a size of 0 is left out. "For now" appears in the headline for the two problems that
  // a restart can end, and not for a card given up after repeated crashes.
  const std::vector<Case> cases{
      {std::nullopt, "RTX 4070", "NVIDIA RTX 4070", 12'884'901'888, "Using RTX 4070",
       "NVIDIA RTX 4070, 12.0 GB of memory" + onCard},
      {"none", "RTX 4070", "", 0, "Using RTX 4070", "RTX 4070" + onCard},
      {"GpuProblem.none", "", "", 0, "Using the graphics card", onCard},
      {"turnedOff", "", "", 0, "Using the processor, as you chose", "No graphics card Varnolet can use was found."},
      {"GpuProblem.turnedOff", "", "Arc A770", 0, "Using the processor, as you chose",
       "Arc A770 is available. Choose Automatic to use it."},
      {"noCard", "", "", 0, "Using the processor",
       "No graphics card with enough memory (3 GB or more) was found. Transcription runs on the processor and takes "
       "longer."},
      {"probeFailed", "", "", 0, "Using the processor",
       "The graphics card check did not finish, so Varnolet did not use it. An update to the graphics driver may help."},
      {"failedThisSession", "", "", 0, "Using the processor for now",
       "The graphics card stopped working during a transcription. Varnolet uses the processor until you restart it."},
      {"forced", "", "", 0, "Using the processor", "The processor was chosen outside the app (testing)."},
      {"intelMac", "", "", 0, "Using the processor", "Intel Mac: transcription runs on the processor and takes longer."},
      {"crashedLastLaunch", "", "", 0, "Using the processor for now",
       "The graphics card stopped working last time. Varnolet tries it again at the next start."},
      {"gpuDisabledAfterCrashes", "", "", 0, "Using the processor",
       "The graphics card stopped working twice. Varnolet uses the processor."},
  };
  for (const Case& c : cases) {
    // A new plan for each row keeps the names and memory of one row from leaking into the next.
    EnginePlan plan;
    plan.gpuProblem = c.problem;
    plan.deviceName = c.deviceName;
    plan.cardName = c.cardName;
    plan.cardMemoryBytes = c.memory;
    // The placeholder keeps a missing problem apart from the text "none" in failure messages.
    const std::string name = c.problem.value_or("<none>").toStdString();
    EXPECT_EQ(copy::gpuHeadline(plan), c.headline) << name;
    EXPECT_EQ(copy::gpuHelper(plan), c.helper) << name;
  }
}

}  // namespace
}  // namespace vn::transcription
