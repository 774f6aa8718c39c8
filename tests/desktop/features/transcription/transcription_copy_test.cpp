// The transcription screens' texts, table by table.
#include "desktop/features/transcription/transcription_copy.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/core/whisper/engine/speed_test_records.h"
#include "shared/core/whisper/engine_model.h"
#include "shared/features/transcription/speed_test_view.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

using platform::VnPlatform;
using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

// Fills in the values that the "Trying" wording depends on and fixes the phase, so a table row can
// state them in one call. Leaving out the device gives an empty name, and the expected text then
// has no "on ..." part: two arguments like false and 1 read "Trying 1 at a time".
SpeedTestView trying(std::optional<QString> model, bool onProcessor, qint64 pieces, QString device = {}) {
  SpeedTestView view;
  view.phase = SpeedTestPhase::trying;
  view.model = std::move(model);
  view.onProcessor = onProcessor;
  view.pieces = pieces;
  view.device = std::move(device);
  return view;
}

// Checks every row against both speedTrying and speedStatus, because in the trying phase the
// status line must be exactly the trying text. A change to one that misses the other fails here.
TEST(SpeedTestCopyTest, TryingTexts) {
  // The label comes from engineModelLabel instead of being written out, so the table checks how
  // the sentence is built and not what the model is called. The rows pass the id "large", which
  // need not look like the label.
  const QString large = whisper::engineModelLabel(whisper::EngineModel::large);
  struct Case {
    SpeedTestView view;
    QString text;
  };
  // On the processor a known model leads the sentence and a count is added from two pieces up, so
  // large with 2 gives ", 2 at once" and large with 1 gives no count. On a graphics card the model
  // is left out and the count leads. The id "odd" matches no label and appears as it is, and its 0
  // pieces add no count, the same as 1.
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

// One view is changed step by step, so each expectation depends on what the lines before it left
// in place: the model is set first, then removed, then the phase moves on.
TEST(SpeedTestCopyTest, StatusLineByPhase) {
  SpeedTestView view;
  view.model = QStringLiteral("turbo");
  view.phase = SpeedTestPhase::downloading;
  EXPECT_EQ(TranscriptionCopy::speedStatus(view),
            "Downloading " + whisper::engineModelLabel(whisper::EngineModel::turbo));
  // The phase is still downloading here. Without a model the text must shrink to the bare word,
  // with no trailing space or placeholder.
  view.model.reset();
  EXPECT_EQ(TranscriptionCopy::speedStatus(view), "Downloading");
  // These phases have no status line. The result is nullopt and not an empty text, so a caller can
  // tell "no line" from a line without words.
  for (SpeedTestPhase phase : {SpeedTestPhase::idle, SpeedTestPhase::done, SpeedTestPhase::failed}) {
    view.phase = phase;
    EXPECT_EQ(TranscriptionCopy::speedStatus(view), std::nullopt);
  }
  EXPECT_EQ(TranscriptionCopy::benchmarkTitle(platform::VnPlatform::windows), "Speed on this PC");
  // Zero pieces read the same as one, so a view whose count was never filled in still gives a
  // sensible phrase.
  EXPECT_EQ(TranscriptionCopy::pieces(0), "1 at a time");
  EXPECT_EQ(TranscriptionCopy::pieces(4), "4 at once");
}

// Percentages are cut, not rounded: 0.996 is 99.6 percent and shows 99%, where rounding would
// claim 100% before the work has ended. In this table 100% appears for exactly 1.
TEST(TranscriptionCopyTest, PercentRoundsDownAndCapitalKeepsTheRest) {
  EXPECT_EQ(TranscriptionCopy::pct(0.999), "99%");
  EXPECT_EQ(TranscriptionCopy::pct(0.996), "99%");
  EXPECT_EQ(TranscriptionCopy::pct(1), "100%");
  EXPECT_EQ(TranscriptionCopy::capital("about 5 min"), "About 5 min");
  EXPECT_EQ(TranscriptionCopy::capital(""), "");
  // 3,221,225,472 is 3 x 1024 x 1024 x 1024, so gigabytes are counted in steps of 1024. Dividing
  // by a thousand million would give 3.2 instead.
  EXPECT_EQ(TranscriptionCopy::gb(3'221'225'472), "3.0 GB");
  // The download text follows the same rule as pct: 42.6 percent shows as 42%, not 43%.
  EXPECT_EQ(TranscriptionCopy::modelDownloading(0.426), "Downloading, 42%");
}

// The steps grow coarser as the time grows. 9 minutes stays exact, 12 and 13 minutes go to the
// nearest five (10 and 15), and 117 minutes goes to 115, which is 1 h 55 min. By 128 minutes the
// step is a quarter of an hour: the nearest five would give 2 h 10 min, but 135 minutes, 2 h 15
// min, is expected. Whole hours drop the minutes, as 119 shows.
TEST(TranscriptionCopyTest, RemainingTimes) {
  struct Case {
    Micros time;
    const char* text;
  };
  const std::vector<Case> cases{
      {59s, "under a minute"},      {90s, "about 2 min"},    {9min, "about 9 min"},
      {12min, "about 10 min"},      {13min, "about 15 min"}, {60min, "about 1 h"},
      {117min, "about 1 h 55 min"}, {119min, "about 2 h"},   {128min, "about 2 h 15 min"},
  };
  // The count printed on failure is in microseconds, because the table's literals are converted to
  // Micros; 90s appears as 90000000.
  for (const Case& c : cases) EXPECT_EQ(formatEta(c.time), c.text) << c.time.count();

  // The first value is how many times faster than real time the work runs. At 4, ten seconds of
  // audio take 10 / 4 = 2.5 seconds, which is 2,500,000 microseconds.
  const SpeedEstimate fast{4, SpeedSource::benchmark, std::nullopt};
  // A speed of 0 means there is nothing to divide by, so timeFor has to answer zero time and not
  // compute 10 / 0.
  const SpeedEstimate none{0, SpeedSource::typical, std::nullopt};
  EXPECT_EQ(fast.timeFor(10s), Micros{2'500'000});
  EXPECT_EQ(none.timeFor(10s), Micros{0});
}

// The ending tells the reader where the estimate came from: this run's own pace, a measurement on
// this machine, or a typical value for machines like it. The platform decides between PC and Mac.
TEST(TranscriptionCopyTest, BoardLines) {
  const auto w = VnPlatform::windows;
  EXPECT_EQ(TranscriptionCopy::etaShort(5min, true), "About 5 min left");
  EXPECT_EQ(TranscriptionCopy::etaShort(5min, false), "About 5 min to transcribe");
  EXPECT_EQ(TranscriptionCopy::etaLine(5min, SpeedSource::thisRun, w), "About 5 min left at this pace");
  EXPECT_EQ(TranscriptionCopy::etaLine(5min, SpeedSource::benchmark, w), "About 5 min left on this PC");
  EXPECT_EQ(TranscriptionCopy::etaLine(5min, SpeedSource::typical, VnPlatform::macos),
            "About 5 min left on a Mac like this");
  // With the same source, etaLine adds "at this pace" but the line shown before the start adds
  // nothing. The typical source keeps its ending in both.
  EXPECT_EQ(TranscriptionCopy::etaStartLine(5min, SpeedSource::thisRun, w), "About 5 min to transcribe");
  EXPECT_EQ(TranscriptionCopy::etaStartLine(5min, SpeedSource::typical, w),
            "About 5 min to transcribe on a PC like this");
  // The tail starts with a comma because it is joined directly to whatever head the position and
  // chapter produce.
  const QString tail = ", so this book was paused. What was finished is kept. Resume tries that part again.";
  // Without a position the chapter is dropped too, although 2 of 5 is passed in.
  EXPECT_EQ(TranscriptionCopy::engineStoppedLine(std::nullopt, 2, 5), "Varnolet closed while transcribing" + tail);
  // 245 seconds are 4 x 60 + 5, shown as 4:05 with the seconds padded to two digits. A book with a
  // single chapter does not name it, and neither does the next case, where the chapter number is
  // unknown.
  EXPECT_EQ(TranscriptionCopy::engineStoppedLine(245s, 2, 1), "Varnolet closed while transcribing 4:05" + tail);
  EXPECT_EQ(TranscriptionCopy::engineStoppedLine(245s, std::nullopt, 5),
            "Varnolet closed while transcribing 4:05" + tail);
  EXPECT_EQ(TranscriptionCopy::engineStoppedLine(245s, 2, 5),
            "Varnolet closed while transcribing 4:05 of chapter 2 of 5" + tail);
  // A last argument of 0 means the second size is not known, so the "of" part disappears instead
  // of reading "of 0.0 MB". 1,048,576 bytes are 1024 x 1024, hence 1.0 MB.
  EXPECT_EQ(TranscriptionCopy::modelDownload("Turbo", 1'048'576, 0), "Turbo model, 1.0 MB. This happens once.");
  EXPECT_EQ(TranscriptionCopy::modelDownload("Turbo", 1'048'576, 2'097'152),
            "Turbo model, 1.0 MB of 2.0 MB. This happens once.");
}

// When the first flag is false the download title wins, even with the second flag true. The second
// flag chooses between the two titles that belong to a true first flag.
TEST(TranscriptionCopyTest, StartTexts) {
  const auto w = VnPlatform::windows;
  EXPECT_EQ(TranscriptionCopy::startTitle(true, true), "Transcribe this audiobook");
  EXPECT_EQ(TranscriptionCopy::startTitle(true, false), "This is a long audiobook");
  EXPECT_EQ(TranscriptionCopy::startTitle(false, true), "Download the transcription model");
  // No estimate is passed, so the source is ignored: even with benchmark the text sends the reader
  // to the speed test instead of naming a time.
  EXPECT_EQ(TranscriptionCopy::timeEstimate(w, 2h, std::nullopt, std::nullopt, "Turbo", SpeedSource::benchmark),
            "Transcribing 2h of audio takes a while. How long depends on this PC; the speed test in Settings can "
            "time it.");
  EXPECT_EQ(TranscriptionCopy::timeEstimate(w, 2h, std::nullopt, 20min, "Turbo", SpeedSource::thisRun),
            "Transcribing 2h of audio should take about 20 min.");
  // A named device adds the brackets, which carry the model and the device together. The thisRun
  // case above leaves out both the brackets and "on this PC".
  EXPECT_EQ(TranscriptionCopy::timeEstimate(w, 2h, QString("Card A"), 20min, "Turbo", SpeedSource::benchmark),
            "Transcribing 2h of audio should take about 20 min on this PC (Turbo on Card A).");
  EXPECT_EQ(TranscriptionCopy::timeEstimate(w, 2h, QString(""), 20min, "Turbo", SpeedSource::benchmark),
            "Transcribing 2h of audio should take about 20 min on this PC.");
  // A typical value is worded more weakly, with "usually takes" instead of "should take", and
  // offers the speed test as the way to get a measured one.
  EXPECT_EQ(TranscriptionCopy::timeEstimate(w, 2h, std::nullopt, 20min, "Turbo", SpeedSource::typical),
            "Transcribing 2h of audio usually takes about 20 min on a PC like this. The speed test in Settings can "
            "measure it exactly.");
  const QStringList bullets = TranscriptionCopy::longBullets(w);
  // This has to be an ASSERT, because the next line indexes the list and must not run if it is
  // empty.
  ASSERT_EQ(bullets.size(), 3);
  EXPECT_EQ(bullets[0], "Keep the PC plugged in and awake while it works.");
  // The model size has two decimals here (1.00 GB), while gb gives one (3.0 GB). The last argument
  // says whether the machine is online; false adds the closing sentences about connecting or
  // importing.
  EXPECT_EQ(TranscriptionCopy::modelNote(w, 1'073'741'824, "the models folder", "Turbo", false),
            "Varnolet transcribes on this PC, so it needs a speech model first. Turbo is 1.00 GB. It downloads once "
            "from Hugging Face (huggingface.co), is kept in the models folder, and works offline after that. Nothing "
            "you listen to or read leaves this PC. You are offline right now: connect to download it, or import a "
            "model file you already have.");
  // The search is for "offline right now" and not just "offline", because the note says "works
  // offline after that" whether or not there is a connection.
  EXPECT_FALSE(TranscriptionCopy::modelNote(w, 1, "f", "Turbo", true).contains("offline right now"));
  EXPECT_EQ(TranscriptionCopy::importedOther(w, "Base", "Turbo"),
            "Base is on this PC now. For this book Varnolet would use Turbo, so import that one, or choose Base in "
            "Settings, Transcription.");
  EXPECT_EQ(TranscriptionCopy::retranscribeChapterTitle("Intro"), "Transcribe \"Intro\" again?");
}

// These texts name the machine, so a change to the shared wording for a platform shows up in many
// of them at once.
TEST(TranscriptionCopyTest, SpeedAndSettingsTexts) {
  const auto w = VnPlatform::windows;
  EXPECT_EQ(TranscriptionCopy::speedAskTitle(w), "Test this PC first?");
  // The lead ends with a space and the tail begins with one, so a caller can set its own words
  // between them without adding any. Zero minutes are raised to one, and one minute takes the
  // singular.
  EXPECT_EQ(TranscriptionCopy::speedAskLead(1), "About 1 minute, then ");
  EXPECT_EQ(TranscriptionCopy::speedAskLead(0), "About 1 minute, then ");
  EXPECT_EQ(TranscriptionCopy::speedAskLead(4), "About 4 minutes, then ");
  EXPECT_EQ(TranscriptionCopy::speedAskTail(w), " starts at this PC's fastest speed.");
  // Ten hours at 10 times real time are one hour, worded as formatEta words a remaining time.
  EXPECT_EQ(TranscriptionCopy::speedTenHours(10), "A 10 hour book takes about 1 h.");
  EXPECT_EQ(TranscriptionCopy::settingsIntro(w),
            "Runs on this PC. Nothing is uploaded. Word timing powers read along. Models are for English audiobooks.");
  EXPECT_EQ(TranscriptionCopy::hardwareGroup(w), "This PC");
  EXPECT_EQ(TranscriptionCopy::hardwareChecking(w), "Checking this PC");
  EXPECT_EQ(TranscriptionCopy::deviceProcessorHelper(w),
            "Slower. Pick this if transcription stalls or the PC becomes unresponsive.");
  // The flag changes the reason and not just the name: true explains the choice by a graphics
  // card, false by the lack of a usable one.
  EXPECT_EQ(TranscriptionCopy::modelAutomaticHelper("Turbo", true, w),
            "Turbo on this PC, because it has a graphics card.");
  EXPECT_EQ(TranscriptionCopy::modelAutomaticHelper("Base", false, w),
            "Base on this PC, which has no usable graphics card.");
  EXPECT_EQ(TranscriptionCopy::modelStatus(w, true), "On this PC");
  EXPECT_EQ(TranscriptionCopy::modelStatus(w, false), "Not downloaded");
}

// A setup is described by model, count and device, and parts that add nothing are dropped. With a
// model name a count of 1 disappears; without one it becomes "1 at a time".
TEST(TranscriptionCopyTest, SpeedSetups) {
  using whisper::EngineModel;
  // Fills in the setup alone. The other fields of the result keep their defaults, so the wording
  // checked here must not depend on them.
  auto result = [](EngineModel model, bool cpu, qint64 pieces, QString device) {
    whisper::SpeedSetup setup;
    setup.model = model;
    setup.device.onProcessor = cpu;
    setup.device.name = std::move(device);
    setup.pieces = pieces;
    whisper::SpeedResult r;
    r.setup = setup;
    return r;
  };
  struct Case {
    whisper::SpeedResult result;
    QString modelName;
    const char* text;
  };
  // A processor's name goes in brackets after "the processor", while a card's name stands alone
  // after "on". Base is named on Card A, but Turbo on the same card is not, even though its name
  // is passed in.
  const std::vector<Case> cases{
      {result(EngineModel::base, true, 1, ""), "", "1 at a time on the processor"},
      {result(EngineModel::base, true, 3, "Ryzen"), "", "3 at once on the processor (Ryzen)"},
      {result(EngineModel::base, true, 1, "Ryzen"), "Base", "Base model on the processor (Ryzen)"},
      {result(EngineModel::base, true, 2, ""), "Base", "Base model, 2 at once on the processor"},
      {result(EngineModel::base, false, 2, "Card A"), "Base", "Base model, 2 at once on Card A"},
      {result(EngineModel::turbo, false, 1, "Card A"), "Turbo", "1 at a time on Card A"},
      {result(EngineModel::base, false, 1, ""), "", "1 at a time"},
  };
  for (const Case& c : cases) EXPECT_EQ(TranscriptionCopy::speedSetup(c.result, c.modelName), c.text);
}

}  // namespace
}  // namespace vn::transcription
