// The provenance stamper over real coverage and transcript files in a
// temporary books folder, driven by job states as the queue publishes them.
#include "shared/features/transcription/run_provenance_stamper.h"

#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_file_writer.h"
#include "shared/core/util/async/promise.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::transcription {
namespace {

using vn::test::await;
using whisper::EngineModel;

// Feeds the stamper a run's job states in order and reads the coverage files back to see which
// ones gained a provenance member. onJobs takes a snapshot of the jobs and may start stamps that
// finish later, so the helpers wait on idle before a test looks at the disk. A chapter is stamped
// once a later snapshot shows that the run has left it: another chapter is active, the job is
// done, or the job is gone. The stamper shares its book locks with the tests, so that one of them
// can hold a stamp back.
const QString kBook = "11111111-1111-4111-8111-111111111111";
// The member exactly as it is written, without outer braces because it is spliced into an existing
// object. It is compared byte for byte, so order and spacing count.
constexpr char kEnglish[] =
    R"("provenance":{"app":"varnolet-desktop","appVersion":"1.0.1","models":["large"],"language":"en","languageMode":"fixed"})";

class RunProvenanceStamperTest : public ::testing::Test {
 public:
  // The book id, chapter and kind are joined by dots, so the coverage file of chapter 0 ends in
  // ".0.transcript.state.json".
  QString path(int chapter, const char* kind) const {
    return QDir(dir_.path()).filePath(QString("%1.%2.%3").arg(kBook).arg(chapter).arg(kind));
  }
  QString coverage(int chapter) const { return path(chapter, "transcript.state.json"); }

  static void write(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    // ASSERT needs a function that returns void, and a failure leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  static QByteArray read(const QString& file) {
    QFile f(file);
    // A file that can't be opened reads as empty, so a missing file counts as not stamped.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // A finished chapter of 10 s; `complete` false leaves its second half open.
  void writeChapter(int chapter, bool complete = true) {
    write(path(chapter, "transcript.json"), R"([[{"w":"hi","s":0,"e":5,"c":0.9}]])");
    const auto state = transcripts::TranscriptCoverage::empty("fp", 10'000, 0, "fp", "singleFile", 10'000)
                           .markCompleted(0, complete ? 10'000 : 5'000);
    write(coverage(chapter), transcripts::encodeCoverage(state));
  }

  // Each job gets the same startedAt_, so successive states belong to one run unless a test
  // changes the time.
  JobState running(std::optional<int> chapter, EngineModel model = EngineModel::large) const {
    JobState job;
    job.bookId = kBook;
    job.model = model;
    job.running = true;
    job.stage = "transcribe";
    job.startedAt = startedAt_;
    job.activeChapterIdx = chapter;
    return job;
  }
  void follow(const JobState& job) {
    stamper_.onJobs(TranscribeJobsState{}.put(job));
    await(stamper_.idle());
  }
  void followNothing() {
    stamper_.onJobs(TranscribeJobsState{});
    await(stamper_.idle());
  }
  bool stamped(int chapter) const { return read(coverage(chapter)).contains("\"provenance\""); }

  QTemporaryDir dir_;
  // A minute in the past, so that files written during a test are newer than the start of the run.
  QDateTime startedAt_ = QDateTime::currentDateTime().addSecs(-60);
  std::shared_ptr<storage::BookLifecycleLock> locks_ = std::make_shared<storage::BookLifecycleLock>();
  // Declared last: it is built from locks_ and its callback reads dir_, so both have to exist
  // before it and outlive it.
  RunProvenanceStamper stamper_{[this] { return std::optional<QString>(dir_.path()); }, "1.0.1", locks_};
};

TEST_F(RunProvenanceStamperTest, EachChapterIsStampedWhenTheRunLeavesIt) {
  for (int chapter : {0, 1, 2}) writeChapter(chapter);
  const QByteArray before = read(coverage(0));
  // The run has no chapter yet, so the step to chapter 0 leaves nothing behind to stamp.
  follow(running(std::nullopt));
  follow(running(0));
  EXPECT_FALSE(stamped(0));
  follow(running(1));
  EXPECT_TRUE(stamped(0));
  EXPECT_FALSE(stamped(1));
  // Takes off the closing brace, adds a comma and the member, and closes again; all the bytes
  // before that have to be unchanged.
  EXPECT_EQ(read(coverage(0)), before.left(before.size() - 1) + "," + kEnglish + "}")
      << "the other members keep their order and the provenance goes last";
  follow(running(2));
  EXPECT_TRUE(stamped(1));
  EXPECT_FALSE(stamped(2));
  JobState finished = running(2);
  // The active chapter is still 2, so it is the end of the run, not a change of chapter, that
  // settles it.
  finished.running = false;
  finished.done = true;
  follow(finished);
  EXPECT_TRUE(stamped(2));
  // Replacing the files must leave no temporary or backup copies among the books.
  const QStringList left = QDir(dir_.path()).entryList(QDir::Files);
  EXPECT_EQ(left.filter(".tmp-").size(), 0) << left.join(", ").toStdString();
  EXPECT_EQ(left.filter(".backup-").size(), 0) << left.join(", ").toStdString();
}

TEST_F(RunProvenanceStamperTest, TheMultilingualModelRecordsAnAutomaticLanguage) {
  writeChapter(0);
  follow(running(0, EngineModel::multilingual));
  followNothing();
  // Parsed as ordered JSON, because the plain type would sort the members and hide a change of
  // order.
  const auto stored = nlohmann::ordered_json::parse(read(coverage(0)).toStdString());
  EXPECT_EQ(stored["provenance"].dump(),
            R"({"app":"varnolet-desktop","appVersion":"1.0.1","models":["multilingual"],"language":"auto","languageMode":"auto"})");
}

TEST_F(RunProvenanceStamperTest, ANewRunOrAJobThatGoesAwaySettlesTheLastChapter) {
  writeChapter(0);
  writeChapter(1);
  follow(running(0));
  JobState again = running(1);
  again.startedAt = startedAt_.addSecs(1);
  follow(again);
  EXPECT_TRUE(stamped(0)) << "a new start time ends the old run";
  followNothing();
  // No chapter followed this one; the missing job alone settles it.
  EXPECT_TRUE(stamped(1));
}

TEST_F(RunProvenanceStamperTest, ChaptersThatNeedNoStampAreLeftAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(RunProvenanceStamperTest&)> prepare;
  };
  // Each case has a single reason against a stamp, and the file has to come out byte for byte the
  // same.
  const std::vector<Case> cases{
      {"written before the run started",
       [](RunProvenanceStamperTest& t) {
         t.writeChapter(0);
         QFile f(t.coverage(0));
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         // The run starts 60 s ago and the file is dated 90 s ago, so this run can't have written
         // it.
         ASSERT_TRUE(f.setFileTime(t.startedAt_.addSecs(-30), QFileDevice::FileModificationTime));
       }},
      {"stamped already",
       [](RunProvenanceStamperTest& t) {
         t.writeChapter(0);
         auto json = nlohmann::ordered_json::parse(read(t.coverage(0)).toStdString());
         // A provenance from elsewhere has to be kept, neither replaced nor merged.
         json["provenance"] = {{"app", "elsewhere"}};
         write(t.coverage(0), QByteArray::fromStdString(json.dump()));
       }},
      {"incomplete", [](RunProvenanceStamperTest& t) { t.writeChapter(0, false); }},
      {"without its transcript",
       [](RunProvenanceStamperTest& t) {
         t.writeChapter(0);
         QFile::remove(t.path(0, "transcript.json"));
       }},
      {"not an object", [](RunProvenanceStamperTest& t) {
         t.write(t.path(0, "transcript.json"), "[]");
         t.write(t.coverage(0), "[1,2]");
       }},
      // Complete, but past what a state file may be.
      {"nested too deep",
       [](RunProvenanceStamperTest& t) {
         t.writeChapter(0);
         const QByteArray complete = read(t.coverage(0));
         // Puts eight nested arrays into an otherwise complete file, so only the depth can stop
         // the stamp.
         t.write(t.coverage(0), complete.left(complete.size() - 1) + R"(,"extra":)" + QByteArray(8, '[') + "1" +
                                    QByteArray(8, ']') + "}");
       }},
      {"too large", [](RunProvenanceStamperTest& t) {
         t.writeChapter(0);
         // Trailing blanks are valid JSON, so the content is the same and only the size, now above
         // 8 MiB, differs.
         t.write(t.coverage(0), read(t.coverage(0)) + QByteArray(8 * 1024 * 1024, ' '));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder and one stamper, so each has to write its own files over those of
    // the case before.
    c.prepare(*this);
    const QByteArray before = read(coverage(0));
    follow(running(0));
    followNothing();
    EXPECT_EQ(read(coverage(0)), before);
  }
}

TEST_F(RunProvenanceStamperTest, AChapterRewrittenBeforeTheStampIsNotTouched) {
  writeChapter(0);
  follow(running(0));
  // Another operation on the book holds its lock while the chapter is left.
  async::Promise<std::monostate> gate;
  bool holding = false;
  // Kept in a local variable because the coroutine uses the lambda's captures after it first
  // suspends.
  auto hold = [&]() -> QCoro::Task<void> {
    co_await locks_->run<void>(kBook, [&]() -> QCoro::Task<void> {
      holding = true;
      // The copy shares its state with the gate, so completing the gate below ends this wait.
      auto wait = gate;
      co_await wait.wait();
    });
  };
  auto held = hold();
  // The lock has to be held before the chapter is left, or the stamp could get in first.
  ASSERT_TRUE(vn::test::waitUntil([&] { return holding; }, std::chrono::seconds(5)));
  // Called directly and not through followNothing, which would wait for a stamp that can't finish
  // while the lock is held.
  stamper_.onJobs(TranscribeJobsState{});
  EXPECT_EQ(stamper_.stampsInFlight(), 1u);
  writeChapter(0);
  // The extra blank keeps the chapter complete and valid but changes its bytes, so the stamp has
  // to notice the rewrite itself.
  const QByteArray rewritten = read(coverage(0)) + " ";
  write(coverage(0), rewritten);
  gate.complete(std::monostate{});
  await(std::move(held));
  await(stamper_.idle());
  EXPECT_EQ(read(coverage(0)), rewritten);
}

TEST_F(RunProvenanceStamperTest, NothingIsStampedBeforeTheBooksFolderIsKnown) {
  RunProvenanceStamper early([] { return std::optional<QString>(); }, "1.0.1", locks_);
  writeChapter(0);
  const QByteArray before = read(coverage(0));
  early.onJobs(TranscribeJobsState{}.put(running(0)));
  early.onJobs(TranscribeJobsState{});
  // Without a folder no stamp is even started, so the file can be read at once without waiting.
  EXPECT_EQ(early.stampsInFlight(), 0u);
  EXPECT_EQ(read(coverage(0)), before);
}

}  // namespace
}  // namespace vn::transcription
