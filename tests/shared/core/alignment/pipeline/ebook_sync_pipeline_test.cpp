// The alignment pipeline end to end with a spelling stand-in for the acoustic
// model and a decode that returns silence: segments and their windows, the
// final file, the checkpoint's failure codes, languages, pausing and resuming.
#include "shared/core/alignment/pipeline/ebook_sync_pipeline.h"

#include "shared/core/alignment/inputs/ebook_sync_benchmark.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/alignment/spelling_model.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <nlohmann/json.hpp>

namespace vn::alignmentpipeline {
namespace {

using alignmentinputs::EbookSyncPipelineException;
using vn::test::await;

// Runs the alignment pipeline in a temporary books folder, with a scripted spelling model and a
// decoder that returns silence, and checks the written files, progress reports and failure codes.
// SetUp writes the audio, the e-book and its parsed document and fills in a book and a job whose
// hashes agree with them. Tests then change the shared script, decode hook, report hook or clock,
// and runOnce builds a new pipeline from these members and waits for it; failure turns a pipeline
// exception into text. The checkpoint file is what carries state from one run to the next, and a
// test that reaches the model again first resets the script's run counter.
const char* const kPassages[] = {"the quick brown fox jumps over the lazy dog near the riverbank",
                                 "seven wizards quietly packed boxes with golden liquor jugs today",
                                 "bright morning sunlight filled every corner of that small house"};

TEST(EbookSyncSegmentsTest, SegmentsAndSearchWindows) {
  alignmentinputs::EbookSyncSource a;
  a.durationMs = 45000;
  alignmentinputs::EbookSyncSource b;
  b.durationMs = 20001;
  const auto segments = ebookSyncSegments({a, b});
  // Segments do not cross from one source into the next, and start times begin again at 0 for each
  // source. 45,000 ms gives 20,000 + 20,000 + 5,000, and the single millisecond left over in the
  // second source still becomes a segment.
  const std::vector<EbookSyncSegment> expected{{0, 0, 20000}, {0, 20000, 20000}, {0, 40000, 5000},
                                               {1, 0, 20000}, {1, 20000, 1}};
  EXPECT_EQ(segments, expected);
  // At token 0 there is no earlier position to search near, so the window is the whole document.
  EXPECT_EQ(ebookSyncSearchWindow(0, 0, 50000), std::make_pair(0, 50000));
  // The window starts 32 tokens back, at 100 - 32 = 68, and reaches 2,500 forward, to 2,600.
  EXPECT_EQ(ebookSyncSearchWindow(100, 0, 50000), std::make_pair(68, 2600));
  // Two misses in a row extend the forward reach to 10,000 tokens, so the end is 100 + 10,000; the
  // start stays where it was.
  EXPECT_EQ(ebookSyncSearchWindow(100, 2, 50000), std::make_pair(68, 10100));
  // From the third miss on, the end is no longer tied to the position and becomes the end of the
  // document.
  EXPECT_EQ(ebookSyncSearchWindow(100, 3, 50000), std::make_pair(68, 50000));
  // Both ends are held inside the document: 10 - 32 becomes 0, and the forward reach stops at 500.
  EXPECT_EQ(ebookSyncSearchWindow(10, 1, 500), std::make_pair(0, 500));
}

class EbookSyncPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the writes below, which build their paths from this folder.
    books = paths->initBooksDir();
    write(QStringLiteral("b.mp3"), "audio");
    write(QStringLiteral("b.epub"), "ebook");
    writeDocument(QStringLiteral("en-GB"));
    book.id = QStringLiteral("b");
    book.audioPath = QStringLiteral("b.mp3");
    book.durationMs = 45000;
    book.ebookPath = QStringLiteral("b.epub");
    // The hash of exactly the bytes written to b.epub above. Changing one without the other would
    // make runs fail with source_changed.
    book.ebookHash = storage::sha256Hex("ebook");
    book.audioImportState = QStringLiteral("ready");
    job.id = QStringLiteral("j");
    job.bookId = QStringLiteral("b");
    job.ebookHash = *book.ebookHash;
    job.pipelineVersion = 3;
    // Each segment's words start 200 ms into its core.
    script->entries = {{QString::fromLatin1(kPassages[0]), 10}, {QString::fromLatin1(kPassages[1]), 35},
                       {QString::fromLatin1(kPassages[2]), 35}};
  }
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(books + QLatin1Char('/') + name);
    // ASSERT can be used since the helper returns void, but it leaves only this helper; the
    // calling test would go on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void writeDocument(const QString& language) {
    nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
    // The printed text has capitals and punctuation that the spoken passages lack, so a match
    // depends on both being brought to the same form.
    const char* const printed[] = {"The quick brown fox jumps over the lazy dog, near the riverbank.",
                                   "Seven wizards quietly packed boxes with golden liquor jugs today.",
                                   "Bright morning sunlight filled every corner of that small house."};
    for (int i = 0; i < 3; ++i) {
      blocks.push_back({{"id", "p" + std::to_string(i)}, {"chapter", 0}, {"order", i}, {"type", "paragraph"},
                        {"text", printed[i]}});
    }
    nlohmann::ordered_json doc{{"version", 5}, {"format", "epub"}, {"language", language.toStdString()},
                               {"blocks", blocks}};
    write(QStringLiteral("b.ebook.document.json"), QByteArray::fromStdString(doc.dump()));
  }
  // Builds a new pipeline on each call, while the script, clock and paths are shared with the
  // test. What carries over between two runs is therefore on disk or in those members.
  std::unique_ptr<EbookSyncPipeline> pipeline() {
    EbookSyncPipelineOptions options;
    // A coroutine lambda reaches its captures through the closure object, so the closure has to
    // outlive each call; it is moved into the options, which go to the pipeline. The decode member
    // is looked at on every call and can be set after the pipeline is built.
    options.decode = [this](QString, qint64, qint64 durationMs) -> QCoro::Task<std::vector<float>> {
      if (decode) co_return decode(durationMs);
      // 16 samples per millisecond is a rate of 16 kHz.
      co_return std::vector<float>(static_cast<size_t>(durationMs * 16), 0.f);
    };
    options.inference = std::make_unique<acoustic::Wav2Vec2Inference>(
        acoustic::Wav2Vec2ModelManager(test::spellingModelSources(dir.filePath(QStringLiteral("model")))),
        test::spellingLoader(script), 1);
    options.modelSha256 = QString(64, QLatin1Char('a'));
    options.clock = clock;
    options.paths = paths;
    return std::make_unique<EbookSyncPipeline>(std::move(options));
  }
  // The progress callback is a local that the run may use until it ends. Waiting for the result
  // here keeps it and the pipeline alive for that time.
  EbookSyncPipelineResult runOnce(EbookSyncPipeline::CancelQuery cancel = {}) {
    auto p = pipeline();
    auto onProgress = [this](EbookSyncProgress progress) -> QCoro::Task<void> {
      reports.push_back(progress);
      if (onReport) onReport(progress);
      co_return;
    };
    return await(p->run(book, {}, job, {}, onProgress, std::move(cancel)));
  }
  // Gives "code|message" so that one comparison covers both, or "(none)" when the run succeeds.
  // Exceptions of other types are not caught and fail the test.
  QString failure(EbookSyncPipeline::CancelQuery cancel = {}) {
    try {
      runOnce(std::move(cancel));
    } catch (const EbookSyncPipelineException& e) {
      return e.code() + QLatin1Char('|') + e.message();
    }
    return QStringLiteral("(none)");
  }
  QString checkpointPath() const { return books + QStringLiteral("/b.j.ebook-sync.checkpoint.json"); }
  // Parsing throws if the file is missing or empty, so a test cannot go on with an empty
  // checkpoint. The ordered JSON type keeps the keys in file order, which one test compares.
  nlohmann::ordered_json checkpoint() {
    QFile f(checkpointPath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return nlohmann::ordered_json::parse(f.readAll().toStdString());
  }

  // Declared before paths, which is initialised from it; being destroyed later, the folder also
  // outlives the paths object.
  QTemporaryDir dir;
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.path());
  QString books;
  db::Book book;
  db::EbookSyncJob job;
  // The script's start positions 10 and 35 both mean 200 ms into a segment's core. Segments after
  // the first are decoded from 500 ms earlier, and 35 - 10 = 25 steps of 20 ms make up that
  // difference.
  std::shared_ptr<test::SpellingScript> script = std::make_shared<test::SpellingScript>();
  // Time moves only when a test advances it, which decides whether the interval between checkpoint
  // saves has passed.
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1000000);
  std::vector<EbookSyncProgress> reports;
  // Set: the samples a decode of that many milliseconds gives (or its throw).
  std::function<std::vector<float>(qint64)> decode;
  // Set: called with every progress report.
  std::function<void(const EbookSyncProgress&)> onReport;
};

TEST_F(EbookSyncPipelineTest, AFortyFiveSecondBookIsTimedAndWritten) {
  const EbookSyncPipelineResult result = runOnce();
  EXPECT_FALSE(result.partial);
  EXPECT_FALSE(result.publicationBlocker.has_value());
  EXPECT_EQ(result.artifactPath, books + QStringLiteral("/b.j.ebook-sync.aligned.json"));
  EXPECT_GT(result.meanConfidence, 0.9);
  // 0-20,500, 19,500-40,500 and 39,500-45,000.
  EXPECT_EQ(script->sampleCounts, (std::vector<qint64>{20500 * 16, 21000 * 16, 5500 * 16}));
  const auto cp = checkpoint();
  ASSERT_EQ(cp["alignment"].size(), 3u);
  // Recorded times are those of the core without the overlap: this segment was decoded from 19,500
  // ms but starts at 20,000.
  EXPECT_EQ(cp["alignment"][1]["startMs"], 20000);
  EXPECT_EQ(cp["alignment"][2]["endMs"], 45000);
  EXPECT_EQ(cp["version"], 3);
  std::vector<std::string> keys;
  for (auto it = cp.begin(); it != cp.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "jobId", "sourceIdentity", "modelIdentity",
                                            "thresholdsIdentity", "alignment", "decodedWords", "nextToken",
                                            "consecutiveMisses"}));
  EXPECT_EQ(cp["consecutiveMisses"], 0);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().stage, QStringLiteral("matching"));
  EXPECT_EQ(reports.back().stage, QStringLiteral("verifying"));
  EXPECT_EQ(reports.back().progress, 1.0);
  EXPECT_EQ(reports.back().processedMs, 45000);
  // A temporary file next to the result would mean that the final file was not put in place
  // completely.
  EXPECT_FALSE(QFile::exists(result.artifactPath + QStringLiteral(".tmp")));
  const auto first = cp["alignment"][0]["words"];
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0]["word"], "the");
}

TEST_F(EbookSyncPipelineTest, JobAndInputChecksComeFirst) {
  job.pipelineVersion = 2;
  EXPECT_EQ(failure(), QStringLiteral("pipeline_changed|The sync engine changed. Start a fresh sync."));
  job.pipelineVersion = 3;
  job.ebookHash = QStringLiteral("other");
  EXPECT_EQ(failure(), QStringLiteral("source_changed|Sync inputs changed. Start a new sync."));
  // Each fault is undone before the next is set, so that an earlier check does not answer for a
  // later one.
  job.ebookHash = *book.ebookHash;
  job.sourceIdentity = QStringLiteral("stale");
  EXPECT_EQ(failure(), QStringLiteral("source_changed|Audio or e-book changed since this sync began."));
  // Left in place, the stale identity would keep giving source_changed and hide the language
  // check.
  job.sourceIdentity.reset();
  writeDocument(QStringLiteral("de"));
  EXPECT_EQ(failure(), QStringLiteral("unsupported_language|E-book sync currently supports English narration."));
  book.durationMs = 0;
  writeDocument(QString());
  EXPECT_EQ(failure(), QStringLiteral("audio_missing|Audio duration is unavailable."));
}

TEST_F(EbookSyncPipelineTest, AJobIdThatWouldNameAFileElsewhereStopsTheRunFirst) {
  // The second id starts like a normal one, so looking only at its beginning would not be enough.
  for (const char* id : {"../../escape", "j/../../escape"}) {
    job.id = QString::fromLatin1(id);
    // The id is reported as an invalid argument and not as a pipeline failure, so failure() would
    // not catch it; the run is called directly.
    EXPECT_THROW(runOnce(), std::invalid_argument) << id;
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "nothing written beside the books folder";
  EXPECT_TRUE(reports.empty());
}

TEST_F(EbookSyncPipelineTest, ADamagedOrForeignCheckpointIsRefusedAndKept) {
  const QString damaged = QStringLiteral("checkpoint_invalid|Saved sync checkpoint is damaged. Start a new sync.");
  const QString inconsistent = QStringLiteral("checkpoint_invalid|Saved sync checkpoint is inconsistent.");
  // A finished run leaves its checkpoint in place. The cases change copies of this real one, so
  // each differs from a valid file in a single respect.
  runOnce();
  nlohmann::ordered_json good = checkpoint();
  const QString mismatch = QStringLiteral("checkpoint_mismatch|Saved sync inputs changed. Start a new sync.");
  struct Case {
    std::function<QByteArray()> text;
    QString expected;
  };
  // The expected messages separate three kinds: text that does not parse, valid text from another
  // job or model, and fields that contradict themselves, such as a fractional token position or
  // the same segment recorded twice.
  const std::vector<Case> cases{
      {[] { return QByteArray(); }, damaged},
      {[&] { return QByteArray::fromStdString(good.dump()).left(40); }, damaged},
      {[&] { auto c = good; c["jobId"] = "other"; return QByteArray::fromStdString(c.dump()); }, mismatch},
      {[&] { auto c = good; c["modelIdentity"] = "m"; return QByteArray::fromStdString(c.dump()); }, mismatch},
      {[&] { auto c = good; c["nextToken"] = 2.5; return QByteArray::fromStdString(c.dump()); }, inconsistent},
      {[&] { auto c = good; c["alignment"].push_back(c["alignment"][0]); return QByteArray::fromStdString(c.dump()); },
       inconsistent},
  };
  for (const Case& c : cases) {
    // Kept in a variable so that the file can be compared byte for byte after the refused run.
    const QByteArray text = c.text();
    write(QStringLiteral("b.j.ebook-sync.checkpoint.json"), text);
    EXPECT_EQ(failure(), c.expected);
    QFile f(checkpointPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);  // not overwritten
  }
}

TEST_F(EbookSyncPipelineTest, APausedRunResumesAtTheFirstUnrecordedSegment) {
  // Cancelled once the second segment's report is in: that segment is
  // recorded (the clock lets its checkpoint save), the third is not.
  int timingReports = 0;
  EbookSyncPipeline::CancelQuery cancelAfterTwo = [this, &timingReports] {
    // The pipeline asks more than once and the loop counts all reports from the beginning, so
    // without this reset earlier reports would be counted again.
    timingReports = 0;
    for (const auto& r : reports) timingReports += r.stage == QLatin1String("timing") ? 1 : 0;
    if (timingReports == 2) clock->advance(std::chrono::seconds(31));  // let the checkpoint save
    // The third timing report belongs to the third segment, so two segments are complete when the
    // run stops.
    return timingReports >= 3;
  };
  EXPECT_EQ(failure(cancelAfterTwo), QStringLiteral("cancelled|E-book sync paused."));
  EXPECT_EQ(checkpoint()["alignment"].size(), 2u);
  reports.clear();
  // The resumed run calls the model for the third segment first. Dropping two entries and setting
  // the run counter to 0 makes that first call speak the third passage.
  script->entries.erase(script->entries.begin(), script->entries.begin() + 2);
  script->runs = 0;
  script->sampleCounts.clear();
  const EbookSyncPipelineResult result = runOnce();
  EXPECT_FALSE(result.partial);
  EXPECT_EQ(reports.front().stage, QStringLiteral("matching"));
  EXPECT_EQ(reports.front().processedMs, 40000);
  // A single model call of 5,500 ms, the last segment with its 500 ms lead-in, shows that the two
  // recorded segments were not decoded again.
  EXPECT_EQ(script->sampleCounts, (std::vector<qint64>{5500 * 16}));
  EXPECT_EQ(checkpoint()["alignment"].size(), 3u);
}

TEST_F(EbookSyncPipelineTest, ATooShortEbookFails) {
  nlohmann::ordered_json doc{{"version", 5}, {"format", "epub"},
                             {"blocks", {{{"id", "p"}, {"chapter", 0}, {"order", 0}, {"type", "paragraph"},
                                          {"text", "Only four words here."}}}}};
  // Replaces only the parsed document from SetUp. The e-book file and its hash stay the same, so
  // the source check still passes and the length is what stops the run.
  write(QStringLiteral("b.ebook.document.json"), QByteArray::fromStdString(doc.dump()));
  EXPECT_EQ(failure(), QStringLiteral("ebook_too_short|E-book has too little alignable text."));
}

// A four-minute book whose every 20 s segment speaks its own passage: the
// first partial file is written once 180 s are timed, the next after 60 s
// more; each partial call is awaited before the run goes on.
TEST_F(EbookSyncPipelineTest, PartialFilesComeAt180SecondsThenEvery60AndEachCallIsAwaited) {
  const test::TwelvePassages passages = test::twelvePassages();
  nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
  for (int i = 0; i < passages.paragraphs.size(); ++i) {
    blocks.push_back({{"id", "p" + std::to_string(i)}, {"chapter", 0}, {"order", i}, {"type", "paragraph"},
                      {"text", passages.paragraphs[i].toStdString()}});
  }
  script->entries = passages.entries;
  nlohmann::ordered_json doc{{"version", 5}, {"format", "epub"}, {"language", "en-GB"}, {"blocks", blocks}};
  write(QStringLiteral("b.ebook.document.json"), QByteArray::fromStdString(doc.dump()));
  // 240,000 ms makes twelve segments of 20 s, one for each passage.
  book.durationMs = 240000;

  std::vector<qint64> partialAt;  // the last processed position reported before each partial
  bool inPartial = false;
  bool reportedWhileWaiting = false;
  // Once true, the flag stays true, so a single report during a partial call is enough to fail the
  // check at the end.
  onReport = [&](const EbookSyncProgress&) { reportedWhileWaiting = reportedWhileWaiting || inPartial; };
  EbookSyncPipeline::PartialCallback onPartial = [&](EbookSyncPipelineResult partial) -> QCoro::Task<void> {
    EXPECT_TRUE(partial.partial);
    EXPECT_TRUE(QFile::exists(partial.artifactPath)) << partial.artifactPath.toStdString();
    partialAt.push_back(reports.empty() ? -1 : reports.back().processedMs);
    inPartial = true;
    QTimer later;
    later.setSingleShot(true);
    // A zero timer fires on a later turn of the event loop. A run that did not wait would get that
    // turn to continue and report while inPartial is still set.
    later.start(0);
    co_await qCoro(&later, &QTimer::timeout);  // the publication takes a turn of the loop
    inPartial = false;
  };
  // runOnce passes an empty partial callback, so this test starts the run itself.
  auto p = pipeline();
  auto onProgress = [this](EbookSyncProgress progress) -> QCoro::Task<void> {
    reports.push_back(progress);
    if (onReport) onReport(progress);
    co_return;
  };
  const EbookSyncPipelineResult result = await(p->run(book, {}, job, onPartial, onProgress, {}));
  EXPECT_FALSE(result.partial);
  const auto cp = checkpoint();
  ASSERT_EQ(cp["alignment"].size(), 12u);
  for (size_t i = 0; i < 12; ++i) EXPECT_FALSE(cp["alignment"][i]["words"].empty()) << "segment " << i;
  // 180,000 ms is reached after nine segments and 240,000 after three more, so the last partial
  // file coincides with the end of the audio.
  EXPECT_EQ(partialAt, (std::vector<qint64>{180000, 240000})) << "after 180 s timed, then 60 s more";
  EXPECT_FALSE(reportedWhileWaiting) << "the run waits for each partial call";
}

// The edition check two minutes in counts every region so far: words heard
// in the first segment alone are enough for a long book to go on to its end.
TEST_F(EbookSyncPipelineTest, WordsInTheFirstSegmentAloneLetTheRunGoOnPastTheEditionCheck) {
  // 130 s is long enough to pass the two-minute check and gives six full segments and one of 10 s,
  // seven in all.
  book.durationMs = 130000;
  script->entries = {{QString::fromLatin1(kPassages[0]), 10}};  // the first segment only
  EXPECT_EQ(failure(), QStringLiteral("(none)"));
  const auto cp = checkpoint();
  ASSERT_EQ(cp["alignment"].size(), 7u) << "every segment of the 130 s was timed";
  EXPECT_EQ(cp["alignment"].back()["endMs"], 130000);
  EXPECT_FALSE(cp["alignment"][0]["words"].empty()) << "the first segment's words";
  for (size_t i = 1; i < cp["alignment"].size(); ++i) EXPECT_TRUE(cp["alignment"][i]["words"].empty()) << i;
}

// The ways a run fails once its inputs were accepted, each with its code and
// message; the checkpoint keeps what was finished before.
TEST_F(EbookSyncPipelineTest, ARunThatCannotTimeTheBookFailsWithItsReason) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
    QString expected;
  };
  const Case cases[] = {
      {"the decoder fails",
       [this] { decode = [](qint64) -> std::vector<float> { throw std::runtime_error("decoder gone"); }; },
       "audio_decode_failed|Audio chunk could not be decoded."},
      {"the decoder gives half the samples",
       [this] { decode = [](qint64 ms) { return std::vector<float>(static_cast<size_t>(ms * 8), 0.f); }; },
       "audio_decode_failed|Audio chunk could not be decoded completely."},
      {"the model gives one frame too few", [this] { script->extraFrames = -1; },
       "inference_failed|The timing model returned an unexpected result."},
      {"two minutes of audio without one matched word",
       [this] {
         // Without words, the length decides the code: at 130 s the two-minute check stops the run
         // with edition_mismatch, while the 45 s book of the next case ends before that check and
         // gets quality_failed.
         script->entries.clear();
         book.durationMs = 130000;
       },
       "edition_mismatch|Narration does not match this e-book edition."},
      {"a short book without one matched word", [this] { script->entries.clear(); },
       "quality_failed|No reliable matching passages found."},
      {"the audio file changes while it is timed",
       [this] {
         onReport = [this](const EbookSyncProgress& p) {
           // The audio is replaced only after the run has started timing, so the checks at the
           // start pass and the change has to be noticed later.
           if (p.stage == QLatin1String("timing")) write(QStringLiteral("b.mp3"), "other audio");
         };
       },
       "source_changed|Audio or e-book changed during sync."},
  };
  // A copy, because two of the cases clear the script's entries.
  const auto entries = script->entries;
  for (const Case& c : cases) {
    script->entries = entries;
    script->extraFrames = 0;
    script->runs = 0;
    book.durationMs = 45000;
    decode = {};
    onReport = {};
    write(QStringLiteral("b.mp3"), "audio");
    // A checkpoint left by the previous case would let this run resume, and the segments meant to
    // fail might not be decoded at all.
    QFile::remove(checkpointPath());
    // Comes after all the resets, which would otherwise undo what the case sets up.
    c.arrange();
    EXPECT_EQ(failure(), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace vn::alignmentpipeline
