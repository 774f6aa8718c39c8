// Chapter redo over real transcript files: which chapters a job redoes, the
// kept copies found at start, a redo whose queue run fails falling back to
// the put-back transcripts, and a redo that succeeds dropping its copies.
#include "desktop/data/phone/jobs/chapters_to_redo.h"
#include "desktop/data/phone/jobs/redo_keeps.h"

#include "tests/desktop/data/phone/jobs/job_engine_fixture.h"

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using transcription::JobState;

// Builds one chapter's facts with coverageReady fixed at true, so a case varies only in the model
// and in whether the transcript is valid. Passing nullopt leaves provenance unset, which stands
// for a transcript that doesn't say who made it.
ChapterTranscriptFacts madeBy(int index, std::optional<QStringList> models, bool valid = true) {
  ChapterTranscriptFacts facts;
  facts.chapterIndex = index;
  facts.transcriptValid = valid;
  facts.coverageReady = true;
  if (models) {
    sync::TranscriptProvenance provenance;
    provenance.models = *models;
    facts.provenance = provenance;
  }
  return facts;
}

// The table pins the model ranking by its results. A chapter is redone only when the desktop model
// ranks strictly higher, so equals stay: "small" leaves chapter 2 (small) alone, and also chapter
// 5, because plain "large" ranks no lower than "small". "multilingual" goes with "base", so
// desktop "base" redoes 4 but not 6. An absent or unrecognised model (7 and 8) ranks below even
// "tiny". Chapter 9 is in no set: its transcript isn't valid, so there is nothing to redo.
TEST(ChaptersToRedo, AWeakerOrUnknownModelIsRedoneByATieredDesktopModel) {
  const std::vector<ChapterTranscriptFacts> facts = {
      madeBy(0, QStringList{"large-v3-turbo"}), madeBy(1, QStringList{"turbo"}), madeBy(2, QStringList{"small"}),
      madeBy(3, QStringList{"base"}),           madeBy(4, QStringList{"tiny"}),  madeBy(5, QStringList{"large"}),
      madeBy(6, QStringList{"multilingual"}),   madeBy(7, std::nullopt),        madeBy(8, QStringList{"mystery"}),
      madeBy(9, QStringList{"tiny"}, false),
  };
  const struct {
    const char* desktop;
    std::set<int> redo;
  } cases[] = {
      {"large-v3", {2, 3, 4, 5, 6, 7, 8}},
      {"small", {3, 4, 6, 7, 8}},
      {"large", {3, 4, 6, 7, 8}},
      {"base", {4, 7, 8}},
      {"tiny", {7, 8}},
      {"my-own-model", {}},  // no tier: nothing is redone
  };
  for (const auto& c : cases) EXPECT_EQ(chaptersToRedo(facts, c.desktop), c.redo) << c.desktop;
}

TEST(RedoKeepsLoad, OnlyCompletePairsAreKeptAndForeignFoldersAreLeftAlone) {
  QTemporaryDir dir;
  const QString redo = dir.filePath("redo");
  const auto put = [](const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeAll(path, "x");
  };
  put(redo + "/book-1/0.transcript.json");
  put(redo + "/book-1/0.state.json");
  put(redo + "/book-1/1.transcript.json");  // its coverage copy is missing
  put(redo + "/book-1/notes.txt");
  // A state file without its transcript is as incomplete as the reverse case in book-1.
  put(redo + "/book-2/3.state.json");       // nothing complete: the folder goes
  // The folder name fails the id check, so load() must neither report it nor delete from it,
  // although its file name looks like a kept copy.
  put(redo + "/not a wire id/0.transcript.json");
  RedoKeeps keeps(
      redo, [](const QString&, int) { return QString(); }, [](const QString&, int) { return QString(); },
      [&] { return dir.filePath("books"); });
  const auto kept = keeps.load();
  EXPECT_EQ(kept, (std::map<QString, std::set<int>>{{"book-1", {0}}}));
  // Within a folder that does belong to a book, everything outside a complete pair is removed: the
  // lone 1.transcript.json and also notes.txt.
  EXPECT_EQ(QDir(redo + "/book-1").entryList(QDir::Files, QDir::Name), (QStringList{"0.state.json", "0.transcript.json"}));
  EXPECT_FALSE(QFileInfo::exists(redo + "/book-2"));
  EXPECT_TRUE(QFileInfo::exists(redo + "/not a wire id/0.transcript.json"));
  // An id becomes part of a path, and ".." would lead out of the redo folder, so a bad id throws
  // instead of yielding a path.
  EXPECT_THROW(keeps.bookFolder(".."), sync::WireArgumentError);
}

TEST(RedoKeepsKeep, ACopyThatCannotBeMadeWhole) {
  QTemporaryDir dir;
  const QString live = dir.filePath("live");
  QDir().mkpath(live);
  // With the transcript present and only its partner absent, one half of the pair can be copied,
  // so keep() has something to clean up when it fails.
  writeAll(live + "/t.json", "the desktop's words");  // the coverage file is missing
  RedoKeeps keeps(
      dir.filePath("redo"), [&](const QString&, int) { return live + "/t.json"; },
      [&](const QString&, int) { return live + "/s.json"; }, [&] { return dir.filePath("books"); });
  EXPECT_ANY_THROW(await(keeps.keep("book-1", 0)));
  // Neither copy stays, and the live transcript is as it was.
  EXPECT_TRUE(QDir(dir.filePath("redo/book-1")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_EQ(readAll(live + "/t.json"), "the desktop's words");
  EXPECT_TRUE(keeps.load().empty());
}

class RedoTest : public JobEngineFixture {
 protected:
  const QString book = QStringLiteral("5e0c2b11-7a61-4c4e-9f3a-1b2c3d4e5f77");
  // A desktop book of two chapters, both transcribed by a model of no record.
  QString startRedo() {
    desktopModel = QStringLiteral("base");
    addBook(book, 20'000, {{"r1.mp3", QByteArray(900, '1')}, {"r2.mp3", QByteArray(900, '2')}}, 1000);
    transcribe(book, 0, 10'000);
    transcribe(book, 1, 10'000);
    original = readAll(paths->chapterTranscript(book, 0));
    auto r = requestFor("redo", {sourceOf("a", QByteArray(900, '1')), sourceOf("b", QByteArray(900, '2'))});
    // Carrying the desktop book's own identity is what ties the phone's request to that book and
    // its existing transcripts.
    r.book.identity = await(shared->identityOf(book));
    const JobCreated made = create(r);
    EXPECT_EQ(made.response.state, sync::WireJobState::queued) << errors.join("; ").toStdString();
    const QString jobId = made.response.jobId;
    EXPECT_EQ(store->job(jobId)->redoChapters, (std::vector<qint64>{0, 1}));
    EXPECT_TRUE(test::waitUntil([&] { return queue->calls.contains("enqueue " + book); }));
    return jobId;
  }
  QString kept(int index, const char* kind) const {
    return store->redoDir() + "/" + book + "/" + QString::number(index) + "." + kind + ".json";
  }
  // Chapter 0's live transcript, read by startRedo() before the job is created, so a put-back can
  // be compared byte for byte.
  QByteArray original;
};

TEST_F(RedoTest, AFailedRedoPutsTheTranscriptsBackAndTheJobEndsReady) {
  const QString jobId = startRedo();
  // The desktop's transcripts were copied aside, then wiped.
  EXPECT_TRUE(store->job(jobId)->redoBegun);
  EXPECT_EQ(readAll(kept(0, "transcript")), original);
  EXPECT_TRUE(QFileInfo::exists(kept(1, "state")));
  EXPECT_FALSE(QFileInfo::exists(paths->chapterTranscript(book, 0)));
  EXPECT_FALSE(QFileInfo::exists(paths->chapterTranscriptState(book, 1)));
  JobState run;
  run.running = true;
  run.stage = "transcribe";
  queue->publish(book, run);
  JobState failed;
  failed.stage = "error";
  failed.error = QStringLiteral("low_disk_space:10");
  queue->publish(book, failed);
  ASSERT_TRUE(test::waitUntil([&] { return isTerminal(store->job(jobId)->state); })) << errors.join("; ").toStdString();
  // A failed redo isn't a failed job: the earlier transcripts are complete again, so the phone can
  // still be served from them.
  EXPECT_EQ(store->job(jobId)->state, PhoneJobState::ready);
  EXPECT_EQ(readAll(paths->chapterTranscript(book, 0)), original);
  EXPECT_TRUE(QFileInfo::exists(paths->chapterTranscriptState(book, 1)));
  EXPECT_FALSE(QFileInfo::exists(store->redoDir() + "/" + book));
}

TEST_F(RedoTest, ARedoCutShortByAStopIsPutBackOnceItsJobEnds) {
  const QString jobId = startRedo();
  ASSERT_FALSE(QFileInfo::exists(paths->chapterTranscript(book, 0)));
  // The program stops while the queue would transcribe the wiped chapters.
  restart(true);
  // The predicate never holds, so this is a plain 200 ms pause. The checks after it expect that
  // nothing changed, and there is no event to wait for.
  test::waitUntil([] { return false; }, 200ms);
  // The job still runs: its copies wait.
  EXPECT_TRUE(QFileInfo::exists(kept(0, "transcript")));
  EXPECT_FALSE(QFileInfo::exists(paths->chapterTranscript(book, 0)));
  await(engine->cancel("phone-a", jobId));
  // The put-back may finish after cancel() returns. The copies' folder must go last, since the
  // transcripts are checked as soon as it has vanished.
  ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(store->redoDir() + "/" + book); }))
      << errors.join("; ").toStdString();
  EXPECT_EQ(readAll(paths->chapterTranscript(book, 0)), original);
  EXPECT_TRUE(QFileInfo::exists(paths->chapterTranscriptState(book, 0)));
  EXPECT_TRUE(QFileInfo::exists(paths->chapterTranscript(book, 1)));
  EXPECT_EQ(await(shared->transcriptOf(book)).state, "complete");
}

TEST_F(RedoTest, CopiesKeptJustBeforeAStopNeverReplaceTheDesktopsTranscripts) {
  addBook(book, 20'000, {{"r1.mp3", QByteArray(900, '1')}, {"r2.mp3", QByteArray(900, '2')}}, 1000);
  transcribe(book, 0, 10'000);
  transcribe(book, 1, 10'000);
  // The copies were made, then the program stopped before the wipe: the
  // live transcripts are still there and valid.
  QDir().mkpath(store->redoDir() + "/" + book);
  write(kept(0, "transcript"), "an older copy");
  // Both halves are needed: load() would discard a lone transcript copy as incomplete, and the
  // choice between copy and live file would go untested.
  write(kept(0, "state"), "{}");
  const QByteArray live = readAll(paths->chapterTranscript(book, 0));
  restart(true);
  ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(store->redoDir() + "/" + book); }))
      << errors.join("; ").toStdString();
  EXPECT_EQ(readAll(paths->chapterTranscript(book, 0)), live);
}

TEST_F(RedoTest, ASuccessfulRedoDropsTheCopies) {
  const QString jobId = startRedo();
  // The queue transcribes both chapters anew.
  transcribe(book, 0, 10'000);
  transcribe(book, 1, 10'000);
  // Text unlike the earlier transcript, so the last check can tell the new result from a put-back
  // copy.
  const QByteArray fresh = R"([[{"w":"Anew","s":0,"e":400,"c":1.0}]])";
  write(paths->chapterTranscript(book, 0), fresh);
  JobState done;
  done.stage = "done";
  done.done = true;
  // Published only after the files are written, since the job may look at them as soon as the run
  // is reported done.
  queue->publish(book, done);
  ASSERT_TRUE(test::waitUntil([&] { return store->job(jobId)->state == PhoneJobState::ready; }))
      << errors.join("; ").toStdString();
  // A wait of its own, because the job can turn ready before its copies are removed.
  ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(store->redoDir() + "/" + book); }));
  EXPECT_EQ(readAll(paths->chapterTranscript(book, 0)), fresh);
}

TEST_F(RedoTest, ARedoThatCannotKeepItsCopiesWipesNothing) {
  // Something of another kind stands where the book's copies would go.
  QDir().mkpath(store->redoDir());
  // A plain file under the book's name keeps the folder from being created, so keeping the copies
  // fails before anything is wiped.
  write(store->redoDir() + "/" + book, "not a folder");
  const QString jobId = startRedo();
  EXPECT_EQ(readAll(paths->chapterTranscript(book, 0)), original);
  EXPECT_TRUE(QFileInfo::exists(paths->chapterTranscriptState(book, 1)));
  EXPECT_TRUE(store->job(jobId)->redoBegun);
  // An empty list, not an absent one: the redo was begun and then given up, so no chapter counts
  // as awaiting a new transcript.
  EXPECT_EQ(store->job(jobId)->redoChapters, std::vector<qint64>{});
  EXPECT_TRUE(errors.join("\n").contains("phone.jobs.redo")) << errors.join("; ").toStdString();
}

TEST_F(RedoTest, NoRedoWithoutTheDesktopModelInstalled) {
  // Chapter 0 would otherwise qualify, as "base" outranks an unknown model. With the model not
  // installed the job is ready at once on the existing transcript, and redoChapters stays unset.
  queue->installed = false;
  desktopModel = QStringLiteral("base");
  addBook(book, 10'000, {{"one.mp3", QByteArray(900, '1')}}, 1000);
  transcribe(book, 0, 10'000);
  auto r = requestFor("plain", {sourceOf("a", QByteArray(900, '1'))});
  r.book.identity = await(shared->identityOf(book));
  const JobCreated made = create(r);
  EXPECT_EQ(made.response.state, sync::WireJobState::ready);
  EXPECT_FALSE(store->job(made.response.jobId)->redoChapters);
}

}  // namespace
}  // namespace vn::phoneengine
