// Transcribing again over the real job queue, a real library file and real
// transcript files: the new scope, which files go, the queue held paused
// until the old files are gone, and a failed restart that leaves the old
// transcript as it was.
#include "desktop/data/library/book_retranscriber.h"
#include "desktop/data/library/chapter_retranscriber.h"

#include "shared/core/whisper/transcript_leftovers.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include <QDir>

namespace vn::transcription::test {
namespace {

using desktoplibrary::BookRetranscriber;
using desktoplibrary::ChapterIdxs;
using desktoplibrary::ChapterRetranscriber;
using desktoplibrary::CurrentJobScope;
using desktoplibrary::TranscriptColumns;

// A file that cannot be opened reads as empty. In a comparison with bytes saved earlier, a file
// that was not put back therefore shows up as a difference.
QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RetranscriberTest : public TranscribeJobsTest {
 protected:
  QString books() const { return paths_->books(); }
  // The tail is added after the complete transcript file name, so leftover(4, ".tmp-17") names a
  // temporary file of chapter 4's transcript.
  QString leftover(int chapter, const char* tail) const {
    return *transcripts::chapterTranscriptFile(*paths_, kA, chapter) + tail;
  }
  // What each step saw of the queue and the files when the new job was asked for.
  struct Seen {
    bool queuePaused = false;
    // Looks at one state file only: chapter 4's in the chapter action and chapter 0's in the book
    // action.
    bool oldFilesAtTheirNames = false;
    // Filled by the chapter action alone, as is `enqueued`. The book action has no scope to
    // record.
    std::optional<ChapterIdxs> scope;
    bool enqueued = false;
  };

  // The real controller, database and files stand behind these steps, while the player is reduced
  // to a chapter number. The default of -1 matches no chapter, so nothing counts as playing unless
  // a test says so.
  ChapterRetranscriber chapterAction(int playingChapter = -1) {
    ChapterRetranscriber::Steps s;
    s.unloadIfPlaying = [this, playingChapter](QString, int chapterIndex) -> QCoro::Task<void> {
      if (chapterIndex == playingChapter) unloaded_ = true;
      co_return;
    };
    s.currentScope = [this](QString bookId) {
      const JobState* job = controller().state().job(bookId);
      // The second field says whether a job exists. It is needed because a missing chapter list
      // alone is ambiguous: with a job it means the whole book, without one it means nothing is
      // queued.
      return job ? CurrentJobScope{job->chapterIdxs, true} : CurrentJobScope{};
    };
    // Returns the controller's own task, so the action can await the end of the job. A job that is
    // still running could write to the very files that are about to go.
    s.cancelJob = [this](QString bookId) { return controller().cancelAndWait(bookId); };
    s.setPaused = [this](bool paused) { controller().setPaused(paused); };
    s.chapterFiles = [this](QString bookId, int chapter) -> QCoro::Task<QStringList> {
      QStringList files{*transcripts::chapterTranscriptFile(*paths_, bookId, chapter), *transcripts::chapterStateFile(*paths_, bookId, chapter)};
      // The leftovers are limited to this chapter. Without the set, as in bookAction, they are
      // collected for the whole book, and chapter 5's would go too.
      files += whisper::transcriptLeftovers(books(), bookId, std::set<int>{chapter});
      co_return files;
    };
    s.forgetCaches = [this](QString) { ++forgets_; };
    s.clearReady = [this](QString bookId) -> QCoro::Task<bool> {
      // Read before the flag is cleared, because the old value is the step's result. The action
      // needs it for restoreReady when the restart fails.
      const auto book = co_await dao_->findById(bookId);
      co_await dao_->setTranscriptReady(bookId, false);
      co_return book && book->transcriptReady;
    };
    s.restoreReady = [this](QString bookId, bool ready) -> QCoro::Task<void> {
      co_await dao_->setTranscriptReady(bookId, ready);
    };
    s.enqueue = [this](QString bookId, std::optional<ChapterIdxs> scope) -> QCoro::Task<bool> {
      // The snapshot comes before the controller is asked for the job, so it shows the state in
      // which the new job enters the queue.
      seen_.queuePaused = controller().queuePaused();
      seen_.oldFilesAtTheirNames = QFile::exists(*transcripts::chapterStateFile(*paths_, bookId, 4));
      seen_.scope = scope;
      EnqueueOptions options;
      options.chapterIdxs = scope;
      const EnqueueResult result = co_await controller().enqueue(bookId, options);
      seen_.enqueued = result == EnqueueResult::enqueued;
      // A job already in flight counts as success here, while the book action accepts only a newly
      // queued one.
      co_return result == EnqueueResult::enqueued || result == EnqueueResult::alreadyInFlight;
    };
    return ChapterRetranscriber(std::move(s));
  }

  BookRetranscriber bookAction() {
    BookRetranscriber::Steps s;
    s.unloadIfPlaying = [](QString) -> QCoro::Task<void> { co_return; };
    s.cancelJob = [this](QString bookId) { return controller().cancelAndWait(bookId); };
    s.setPaused = [this](bool paused) { controller().setPaused(paused); };
    s.transcriptFiles = [this](QString bookId) -> QCoro::Task<QStringList> {
      QStringList files{*transcripts::bookStateFile(*paths_, bookId)};
      // Covers exactly two chapters, which must match the number the book test creates with
      // addChapteredBook.
      for (int i = 0; i < 2; ++i) {
        files << *transcripts::chapterTranscriptFile(*paths_, bookId, i) << *transcripts::chapterStateFile(*paths_, bookId, i);
      }
      files += whisper::transcriptLeftovers(books(), bookId);
      co_return files;
    };
    s.resetTranscript = [this](QString bookId) -> QCoro::Task<TranscriptColumns> {
      const auto book = co_await dao_->findById(bookId);
      co_await dao_->resetTranscript(bookId);
      // `book` was fetched before the reset, so it still holds the old flag and path. These are
      // what restoreTranscript writes back after a failure.
      co_return TranscriptColumns{book->transcriptReady, book->transcriptPath};
    };
    s.restoreTranscript = [this](QString bookId, TranscriptColumns columns) -> QCoro::Task<void> {
      // The flag and the path are restored together. A book that was only partly transcribed must
      // not come back as ready, so it takes the partial call with its old path.
      if (columns.ready) {
        co_await dao_->markTranscriptReady(bookId, columns.path);
      } else {
        co_await dao_->markTranscriptPartial(bookId, columns.path);
      }
    };
    s.enqueue = [this](QString bookId) -> QCoro::Task<bool> {
      seen_.queuePaused = controller().queuePaused();
      seen_.oldFilesAtTheirNames = QFile::exists(*transcripts::chapterStateFile(*paths_, bookId, 0));
      const EnqueueResult result = co_await controller().enqueue(bookId);
      co_return result == EnqueueResult::enqueued;
    };
    s.forgetCaches = [this](QString) { ++forgets_; };
    return BookRetranscriber(std::move(s));
  }

  // Chapters 4 and 5 transcribed, with leftovers of both.
  void writeChapters() {
    // Each chapter's source is paired with the mark that its complete transcript is written with
    // below: f4 for chapter 4 and f5 for chapter 5.
    addSource("s4", "f4");
    addSource("s5", "f5");
    addBook(kA, 120'000, QString("s4"));
    writeComplete(kA, 4, 60'000, "f4", "separateFiles");
    writeComplete(kA, 5, 60'000, "f5", "separateFiles");
    writeFile(leftover(4, ".tmp-17"), "x");
    writeFile(*transcripts::chapterStateFile(*paths_, kA, 4) + ".backup-3", "y");
    writeFile(leftover(5, ".tmp-2"), "z");
  }

  Seen seen_;
  bool unloaded_ = false;
  int forgets_ = 0;
};

TEST(RetranscribeScopeTest, TheChapterJoinsTheJobsScope) {
  // A restart must not drop work already asked for, so chapter 4 is added to the waiting 1 and 2.
  EXPECT_EQ(desktoplibrary::retranscribeScope({ChapterIdxs{1, 2}, true}, 4), (ChapterIdxs{1, 2, 4}));
  EXPECT_EQ(desktoplibrary::retranscribeScope({std::nullopt, true}, 4), std::nullopt) << "a whole-book job stays whole";
  // Differs from the case above only in the job flag: with no job, a missing list means that the
  // chapter goes alone.
  EXPECT_EQ(desktoplibrary::retranscribeScope({std::nullopt, false}, 4), ChapterIdxs{4});
}

TEST_F(RetranscriberTest, AChapterGoesAgainWithTheJobsScopeAndOnlyItsFilesGo) {
  writeChapters();
  enqueue(kA, {.chapterIdxs = ChapterScope{1, 2}});
  // Waits until the first job really runs, so that the restart has to cancel a running job and not
  // just one waiting in the queue.
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  await(chapterAction(4).call(kA, 4));
  EXPECT_TRUE(unloaded_) << "the chapter was playing";
  // Chapters 1 and 2 come from the cancelled job. If the scope were read only after the
  // cancellation, they would be lost and the new job would cover chapter 4 alone.
  EXPECT_EQ(seen_.scope, (ChapterIdxs{1, 2, 4}));
  EXPECT_TRUE(seen_.enqueued);
  EXPECT_TRUE(seen_.queuePaused) << "the queue stays paused until the old files are gone";
  EXPECT_FALSE(seen_.oldFilesAtTheirNames) << "the new job never sees the old files";
  EXPECT_FALSE(controller().queuePaused());
  EXPECT_TRUE(engine_->runs[0]->cancelled);
  for (const QString& gone : {*transcripts::chapterTranscriptFile(*paths_, kA, 4), *transcripts::chapterStateFile(*paths_, kA, 4),
                              leftover(4, ".tmp-17"), *transcripts::chapterStateFile(*paths_, kA, 4) + ".backup-3"}) {
    EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
  }
  EXPECT_TRUE(QFile::exists(*transcripts::chapterStateFile(*paths_, kA, 5)));
  EXPECT_TRUE(QFile::exists(leftover(5, ".tmp-2")));
  // No file with this marker in its name may stay behind in the books folder once the call is
  // over, whether it succeeds or, as in the next test, fails.
  EXPECT_EQ(QDir(books()).entryList({"*.retranscribe-*"}, QDir::Files), QStringList{});
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; })) << "the released queue starts the new job";
  EXPECT_EQ(engine_->last().request.chapterScope, (ChapterScope{1, 2, 4}));
}

TEST_F(RetranscriberTest, AFailedChapterRestartLeavesTheOldTranscriptAsItWas) {
  writeChapters();
  // The flag starts as true, so the check after the failure shows that it was put back and not
  // just false all along.
  await(dao_->markTranscriptReady(kA, QString("a.transcript.json")));
  const QStringList names{*transcripts::chapterTranscriptFile(*paths_, kA, 4), *transcripts::chapterStateFile(*paths_, kA, 4),
                          leftover(4, ".tmp-17")};
  std::vector<QByteArray> before;
  for (const QString& name : names) before.push_back(read(name));
  // Makes the restart fail after the old files have been dealt with, which is the case where
  // everything has to be undone.
  chooseFails_ = true;
  EXPECT_THROW(await(chapterAction().call(kA, 4)), std::runtime_error);
  // Compares contents, not just existence, so an empty or rewritten file under the right name
  // would fail as well.
  for (qsizetype i = 0; i < names.size(); ++i) EXPECT_EQ(read(names[i]), before[std::size_t(i)]) << names[i].toStdString();
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady);
  EXPECT_FALSE(controller().queuePaused());
  EXPECT_EQ(job(kA), nullptr);
  EXPECT_EQ(QDir(books()).entryList({"*.retranscribe-*"}, QDir::Files), QStringList{});
  // One call would not be enough: whatever is read while the files are away would stay cached
  // after they return. More calls than two do no harm, hence the lower bound.
  EXPECT_GE(forgets_, 2) << "what was derived from the files is read again";
}

TEST_F(RetranscriberTest, TheBookGoesAgainWholeOrNotAtAll) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  writeFile(*transcripts::bookStateFile(*paths_, kA), "{}");
  await(dao_->markTranscriptReady(kA, QString("a.transcript.json")));

  // The failing restart comes first and the working one follows on the same book. The second part
  // therefore also proves that a failed attempt leaves a book that can be started again.
  chooseFails_ = true;
  const QByteArray chapterZero = read(*transcripts::chapterStateFile(*paths_, kA, 0));
  EXPECT_THROW(await(bookAction().call(kA)), std::runtime_error);
  EXPECT_EQ(read(*transcripts::chapterStateFile(*paths_, kA, 0)), chapterZero);
  EXPECT_TRUE(QFile::exists(*transcripts::bookStateFile(*paths_, kA)));
  const auto kept = await(dao_->findById(kA));
  EXPECT_TRUE(kept->transcriptReady);
  // The path must come back together with the flag, since the reset clears both.
  EXPECT_EQ(kept->transcriptPath, std::optional<QString>("a.transcript.json"));
  EXPECT_FALSE(controller().queuePaused());

  chooseFails_ = false;
  await(bookAction().call(kA));
  // seen_ was written again by the second call, so these two checks describe the successful
  // restart.
  EXPECT_TRUE(seen_.queuePaused);
  EXPECT_FALSE(seen_.oldFilesAtTheirNames);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(QFile::exists(*transcripts::chapterTranscriptFile(*paths_, kA, i)));
    EXPECT_FALSE(QFile::exists(*transcripts::chapterStateFile(*paths_, kA, i)));
  }
  EXPECT_FALSE(QFile::exists(*transcripts::bookStateFile(*paths_, kA)));
  const auto reset = await(dao_->findById(kA));
  EXPECT_FALSE(reset->transcriptReady);
  EXPECT_EQ(reset->transcriptPath, std::nullopt);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  // No chapter scope reaches the engine, so the run covers the whole book.
  EXPECT_EQ(engine_->last().request.chapterScope, std::nullopt);
}

}  // namespace
}  // namespace vn::transcription::test
