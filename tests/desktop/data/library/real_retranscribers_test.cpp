// The real steps of transcribing again, over a registry holding the real job
// queue, library file, books folder and a player.
#include "desktop/data/library/real_retranscribers.h"

#include "desktop/data/library/library_environment.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/repositories/mock_library.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/registry.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/transcript_views/transcript_views_probe.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include <QDir>

namespace vn::transcription::test {
namespace {

class RealRetranscribersTest : public TranscribeJobsTest {
 protected:
  // `extra` goes in front of the test's own services.
  services::Registry& registry(std::vector<services::Override> extra = {}) {
    // Built on the first call and reused afterwards, so `extra` counts only on that first call and
    // is ignored later. A test that needs its own override must pass it before anything else asks
    // for the registry.
    if (!registry_) {
      // Called before controller_ is copied. The copy goes into the registry, so the code under
      // test queues its work on the same controller that job() and controller() inspect in the
      // tests.
      controller();
      auto jobs = controller_;
      std::vector<services::Override> overrides = std::move(extra);
      overrides.insert(overrides.end(), {
          db::databaseProvider.overrideWithValue(db_),
          prefs::sharedPrefsProvider.overrideWithValue(prefs_),
          vn::test::pathsOverride(paths_),
          transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }),
          repositories::nowPlayingControllerProvider.overrideWithValue(
              std::static_pointer_cast<repositories::NowPlayingController>(player_)),
          audio::audioPlayerProvider.overrideWithValue(
              std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>())),
      });
      registry_ = std::make_unique<services::Registry>(std::move(overrides));
    }
    return *registry_;
  }
  // Loads a chapter of book A, the book that the tests transcribe again, so whether the player
  // must be unloaded depends on the chapter alone.
  void play(int chapter) {
    repositories::Book book;
    book.id = kA;
    book.title = "Book";
    book.author = "Someone";
    repositories::Chapter at;
    at.index = chapter;
    player_->load(book, at, false);
  }
  // Means that a book is loaded, not that sound is running. Unloading clears the book, which is
  // what the tests look for.
  bool playing() const { return player_->current().book.has_value(); }
  // Book A's chapter states and transcript columns are gone and the whole book is queued.
  void expectQueuedAfresh(int chapters) {
    for (int i = 0; i < chapters; ++i) EXPECT_FALSE(QFile::exists(*transcripts::chapterStateFile(*paths_, kA, i)));
    const auto row = await(dao_->findById(kA));
    EXPECT_FALSE(row->transcriptReady);
    EXPECT_EQ(row->transcriptPath, std::nullopt);
    // An ASSERT in a helper leaves only the helper, which is enough to keep the next line from
    // reading through a null job.
    ASSERT_NE(job(kA), nullptr);
    // No chapter list means the whole book, as opposed to a job limited to some chapters.
    EXPECT_EQ(job(kA)->chapterIdxs, std::nullopt);
  }

  std::shared_ptr<repositories::MockNowPlayingController> player_ =
      std::make_shared<repositories::MockNowPlayingController>(false);
  // Declared after player_, so it is destroyed first and its services go while the fixture still
  // holds the player.
  std::unique_ptr<services::Registry> registry_;
};

TEST_F(RealRetranscribersTest, AChapterAgainStopsOnlyThatChapterAndLeavesTheOthersFiles) {
  addChapteredBook(kA, 6);
  writeComplete(kA, 4, 60'000, "f4", "separateFiles");
  writeComplete(kA, 5, 60'000, "f5", "separateFiles");
  // Besides the transcript and state files, interrupted writes leave numbered .tmp and .backup
  // files. Chapter 4 gets one of each and chapter 5 a .tmp file, so the test can tell a removal by
  // chapter from one that sweeps the whole book.
  const QString tmp4 = *transcripts::chapterTranscriptFile(*paths_, kA, 4) + ".tmp-17";
  const QString backup4 = *transcripts::chapterStateFile(*paths_, kA, 4) + ".backup-3";
  const QString tmp5 = *transcripts::chapterTranscriptFile(*paths_, kA, 5) + ".tmp-2";
  for (const QString& file : {tmp4, backup4, tmp5}) writeFile(file, "x");
  // Sets the flag first, so that finding it false afterwards proves the restart cleared it.
  await(dao_->markTranscriptReady(kA, std::nullopt));

  play(2);
  // Set up before the call, so that it can see the views being refreshed. It watches chapters 4
  // and 5, but only 4 is expected to be reached.
  vn::test::TranscriptViewsProbe views(registry(), kA, {4, 5});
  await(desktoplibrary::realChapterRetranscriber(registry()).call(kA, 4));
  EXPECT_TRUE(views.reachedEverything({4})) << "the chapter's views read the files again";
  EXPECT_TRUE(playing()) << "another chapter of the book plays on";
  for (const QString& gone : {*transcripts::chapterTranscriptFile(*paths_, kA, 4), *transcripts::chapterStateFile(*paths_, kA, 4), tmp4,
                              backup4}) {
    EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
  }
  EXPECT_TRUE(QFile::exists(*transcripts::chapterStateFile(*paths_, kA, 5)));
  EXPECT_TRUE(QFile::exists(tmp5));
  // One chapter without its transcript is enough to make the whole book not ready.
  EXPECT_FALSE(await(dao_->findById(kA))->transcriptReady);
  ASSERT_NE(job(kA), nullptr);
  EXPECT_EQ(job(kA)->chapterIdxs, ChapterScope{4}) << "without a job the chapter goes alone";
  EXPECT_FALSE(controller().queuePaused());

  // The second call repeats the first with chapter 4 itself loaded. The files checked above are
  // already gone by then, so the restart must also cope with having nothing to remove.
  play(4);
  await(desktoplibrary::realChapterRetranscriber(registry()).call(kA, 4));
  EXPECT_FALSE(playing()) << "the chapter that plays is unloaded";
}

TEST_F(RealRetranscribersTest, TheBookAgainRemovesItsTranscriptInTheBooksFolderOnly) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  writeFile(*transcripts::bookStateFile(*paths_, kA), "{}");
  // The same file name is used in two folders, so only the folder decides which copy may go.
  const QString name = kA + ".transcript.json";
  const QString inBooks = QDir(paths_->books()).filePath(name);
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("elsewhere")));
  const QString elsewhere = QDir(dir_.filePath("elsewhere")).filePath(name);
  writeFile(inBooks, "[]");
  writeFile(elsewhere, "[]");
  // The row points at the copy outside the books folder. The restart uses only the file name of
  // that path and looks for it under books, so it deletes the copy there and never follows the
  // stored path itself.
  await(dao_->markTranscriptReady(kA, elsewhere));
  // Chapter 1 is loaded, but a restart of the book covers all chapters, so any loaded chapter of
  // it has to be unloaded.
  play(1);
  vn::test::TranscriptViewsProbe views(registry(), kA, {0, 1});

  await(desktoplibrary::realBookRetranscriber(registry()).call(kA));
  EXPECT_TRUE(views.reachedEverything({0, 1})) << "its views read the files again";
  EXPECT_FALSE(playing());
  EXPECT_FALSE(QFile::exists(inBooks)) << "the stored path is re-rooted onto the books folder";
  EXPECT_TRUE(QFile::exists(elsewhere)) << "nothing outside the books folder is touched";
  EXPECT_FALSE(QFile::exists(*transcripts::bookStateFile(*paths_, kA)));
  expectQueuedAfresh(2);
}

TEST_F(RealRetranscribersTest, TheRealLibraryRestartsABookThroughTheWholeBookRestart) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  const QString inBooks = QDir(paths_->books()).filePath(kA + ".transcript.json");
  writeFile(inBooks, "[]");
  await(dao_->markTranscriptReady(kA, inBooks));

  // This must be the first call of registry() in the test, or the override would be ignored and
  // the environment under test would not be the real one.
  auto env = registry({desktoplibrary::libraryEnvironmentProvider.overrideWith(desktoplibrary::realLibraryEnvironment)})
                 .read(desktoplibrary::libraryEnvironmentProvider);
  // ASSERT rather than EXPECT, because the next line calls this function and an empty one would
  // throw.
  ASSERT_TRUE(env->retranscribe) << "the bulk action takes the library's own restart, not its fallback";
  await(env->retranscribe(kA));
  // Only the whole-book restart removes the old files; the fallback resets the row alone.
  EXPECT_FALSE(QFile::exists(inBooks));
  expectQueuedAfresh(2);
  // The restart holds the queue while it works, so it must also release it, or no later job would
  // start.
  EXPECT_FALSE(controller().queuePaused());
}

}  // namespace
}  // namespace vn::transcription::test
