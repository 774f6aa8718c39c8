// Book actions over the real library file: the player lets the book go
// around an edit and takes it back at the remapped place, refusals and
// demo data pass through, and the views refresh only after a success.
#include "desktop/services/book/manage/book_actions.h"
#include "desktop/services/book/manage/live_phone_job_check.h"

#include "desktop/data/library/library_providers.h"
#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/repositories/app_providers.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/features/analytics/ignore_next_pause.h"
#include "tests/desktop/services/book/manage/book_manage_fixture.h"
#include "tests/desktop/features/book/manage/fake_player.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/transcript_views/transcript_views_probe.h"

namespace vn::bookmanage::test {
namespace {

using std::chrono::milliseconds;

// Runs the book actions through a services registry over the fixture's real database and folder,
// with the player and the audio replaced by fakes. A test seeds its books, puts the fake player in
// a state with hold(), and then asks for actions(), which builds the registry on first use.
// Afterwards it compares what the player was told, how often the chapter list was read and what
// the database holds.
class BookActionsTest : public BookManageTest {
 protected:
  // The registry holds the database and the objects built over it, so it is dropped before the
  // base closes that database.
  void TearDown() override {
    registry_.reset();
    BookManageTest::TearDown();
  }

  // Built once per test and then handed out again, so `withEditor` counts only in the first call.
  // After actions(false), a plain registry() still has no editor.
  services::Registry& registry(bool withEditor = true) {
    if (registry_) return *registry_;
    std::vector<services::Override> o{
        prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory()),
        db::databaseProvider.overrideWithValue(db_),
        vn::test::pathsOverride(paths_),
        repositories::nowPlayingControllerProvider.overrideWithValue(
            std::static_pointer_cast<repositories::NowPlayingController>(player_)),
        analytics::ignoreNextPauseProvider.overrideWithValue([this] { ++ignoredPauses_; }),
        audio::audioPlayerProvider.overrideWithValue(
            std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>())),
        repositories::libraryRepositoryProvider.overrideWith([this](services::Ref&) -> std::shared_ptr<repositories::LibraryRepository> {
          repositories::RealLibraryServices s;
          s.database = db_;
          s.prefs = prefs::PreferenceStore::inMemory();
          s.paths = paths_;
          return std::make_shared<repositories::RealLibraryRepository>(std::move(s));
        }),
        repositories::chaptersProvider.overrideWith([this](services::Ref&, const QString&) {
          // The list is empty on purpose: tests look at how often it is read, not at what is in
          // it.
          ++chapterReads_;
          return std::make_shared<services::FutureNotifier<std::vector<repositories::Chapter>>>(
              services::AsyncValue<std::vector<repositories::Chapter>>::data({}));
        }),
    };
    // Without this override the chapter actions have no editor to go to and refuse with the demo
    // data message.
    if (withEditor) {
      o.push_back(chapterEditorProvider.overrideWith(
          [](services::Ref& ref) { return buildChapterEditor(ref.registry(), livePhoneJobCheck(ref.registry())); }));
    }
    o.push_back(desktoplibrary::libraryEnvironmentProvider.overrideWith(desktoplibrary::realLibraryEnvironment));
    registry_ = std::make_unique<services::Registry>(std::move(o));
    // Watched, so each invalidation reads the list again at once.
    registry_->watch(repositories::chaptersProvider(kBook), &watcher_, [](const auto&) {});
    // Drops any read made by the watch itself, so the count holds only reads after the registry
    // was built.
    chapterReads_ = 0;
    return *registry_;
  }
  std::shared_ptr<BookActions> actions(bool withEditor = true) { return registry(withEditor).read(bookActionsProvider); }

  std::shared_ptr<FakePlayer> player_ = std::make_shared<FakePlayer>();
  std::unique_ptr<services::Registry> registry_;
  QObject watcher_;
  // Raised by the callback that the actions call ahead of a pause of their own.
  int ignoredPauses_ = 0;
  int chapterReads_ = 0;
};

// Chapter ids in the wanted new order: ids({2, 0, 1}) puts the chapter seeded as 2 first.
QStringList ids(std::initializer_list<int> order) {
  QStringList out;
  for (int i : order) out << chapterId(i);
  return out;
}

TEST_F(BookActionsTest, APlayingBookLeavesThePlayerAndComesBackPlayingInTheSameChapter) {
  addBook(kBook, {10'000, 20'000, 30'000});
  // Chapter 1 starts at 10'000 and the player stands at 14'000, so the listener is 4'000 ms into
  // it.
  player_->hold(kBook, 1, milliseconds(10'000), milliseconds(14'000), true);

  await(actions()->reorderChapters(kBook, ids({2, 0, 1})));

  EXPECT_EQ(ignoredPauses_, 1) << "the program's own pause is kept out of the listening record";
  EXPECT_EQ(player_->pauses, 1);
  EXPECT_EQ(player_->unloads, 1);
  ASSERT_EQ(player_->loads.size(), 1u);
  EXPECT_TRUE(player_->loads[0].autoplay);
  EXPECT_FALSE(player_->loads[0].withChapter) << "the book opens at its saved place";
  // In the new order chapters 2 and 0 come first, 30'000 + 10'000 ms, so chapter 1 starts at
  // 40'000 and the same place in it is 44'000.
  EXPECT_EQ(player_->loads[0].position, milliseconds(44'000));
  EXPECT_EQ(chapterReads_, 1) << "the chapter list is read again";
}

TEST_F(BookActionsTest, APausedBookComesBackPausedWithoutAnIgnoredPause) {
  addBook(kBook, {10'000, 20'000});
  player_->hold(kBook, 0, milliseconds(0), milliseconds(3'000), false);
  // The removed chapter lies after the listener's place in chapter 0, so 3'000 stays 3'000.
  const ChapterEditResult result = await(actions()->removeChapter(kBook, chapterId(1)));
  EXPECT_EQ(result.removedTitle, QString("Chapter 1"));
  EXPECT_EQ(ignoredPauses_, 0);
  ASSERT_EQ(player_->loads.size(), 1u);
  EXPECT_FALSE(player_->loads[0].autoplay);
  EXPECT_EQ(player_->loads[0].position, milliseconds(3'000));
}

TEST_F(BookActionsTest, AnotherBookIsEditedWithoutTouchingThePlayer) {
  addBook(kBook, {10'000, 20'000}, Audio::ownCopies, 12'000);
  player_->hold(kOther, 0, milliseconds(0), milliseconds(1'000), true);
  auto edits = actions();
  // Set up before the edit, so that it can see what the edit refreshes.
  vn::test::TranscriptViewsProbe views(registry(), kBook, {0, 1});
  await(edits->reorderChapters(kBook, ids({1, 0})));
  EXPECT_TRUE(views.reachedEverything({0, 1})) << "the moved chapters' transcript views follow the files";
  // None of these counts can be negative, so a sum of zero means that each of them is zero.
  EXPECT_EQ(player_->pauses + player_->unloads + int(player_->loads.size()) + ignoredPauses_, 0);
  // The saved 12'000 is 2'000 ms into chapter 1, which the swap puts at the start of the book.
  EXPECT_EQ(book(kBook).lastPositionMs, 2'000) << "remapped from the saved milliseconds";
}

TEST_F(BookActionsTest, ARefusalReloadsThePlayingBookAndReachesTheCallerWithoutARefresh) {
  addBook(kBook, {10'000, 20'000});
  player_->hold(kBook, 0, milliseconds(0), milliseconds(3'000), true);
  try {
    // Names one of the two chapters, which is not a full order, so the editor refuses it.
    await(actions()->reorderChapters(kBook, ids({1})));
    ADD_FAILURE() << "not refused";
  } catch (const ChapterEditException& e) {
    EXPECT_EQ(e.problem(), ChapterEditProblem::chapterNotFound);
  }
  // The player had already let the book go when the refusal came, so it has to be given back on
  // this path too.
  ASSERT_EQ(player_->loads.size(), 1u);
  EXPECT_TRUE(player_->loads[0].autoplay) << "it was playing";
  EXPECT_EQ(chapterReads_, 0);
}

TEST_F(BookActionsTest, WithoutAnEditorEveryChapterActionIsRefusedForDemoData) {
  addBook(kBook, {10'000, 20'000});
  auto demo = actions(false);
  const QStringList swapped = ids({1, 0});
  // Each action is wrapped so that it starts inside the loop's try. The lambdas are coroutines
  // whose captures live in the closure, and the array keeps every closure alive until its await
  // returns.
  const std::function<QCoro::Task<void>()> calls[] = {
      [demo]() -> QCoro::Task<void> { co_await demo->chapters(kBook); },
      [demo, swapped]() -> QCoro::Task<void> { co_await demo->reorderChapters(kBook, swapped); },
      [demo]() -> QCoro::Task<void> { co_await demo->removeChapter(kBook, chapterId(0)); },
      [demo]() -> QCoro::Task<void> { co_await demo->renameChapter(kBook, chapterId(0), QStringLiteral("New")); },
  };
  for (const auto& call : calls) {
    try {
      await(call());
      ADD_FAILURE() << "not refused";
    } catch (const ChapterEditException& e) {
      EXPECT_EQ(e.message(), "Chapters can't be edited on demo data.");
    }
  }
  EXPECT_EQ(order(kBook), ids({0, 1}));
}

TEST_F(BookActionsTest, MarkingUnfinishedAParkedBookLoadsItPausedAtTheStart) {
  // The two chapters add up to 30'000 ms, so the saved position is the very end of the book.
  addBook(kBook, {10'000, 20'000}, Audio::ownCopies, 30'000);
  // addBook has no option for the finished mark, so it is set directly in the table.
  await(db_->customStatement(QString("UPDATE books SET finished_at = 1700000000000 WHERE id = '%1'").arg(kBook)));
  player_->hold(kBook, 1, milliseconds(10'000), milliseconds(30'000), true);
  const desktoplibrary::BulkItem item = await(actions()->markUnfinished(kBook));
  EXPECT_TRUE(item.rewound);
  ASSERT_EQ(player_->loads.size(), 1u);
  // The player was held as playing, so autoplay here is decided by the rewind and not by the
  // earlier state.
  EXPECT_FALSE(player_->loads[0].autoplay) << "sent back to its beginning, so it waits";
  EXPECT_EQ(book(kBook).lastPositionMs, 0);
  EXPECT_EQ(chapterReads_, 1);
}

TEST_F(BookActionsTest, AMissingBookGivesANotFoundItem) {
  // No book is seeded. A missing book comes back as a skipped item carrying the id asked for,
  // where a refused chapter edit throws.
  const desktoplibrary::BulkItem item = await(actions()->markFinished("nope"));
  EXPECT_EQ(item.bookId, "nope");
  EXPECT_EQ(item.outcome, desktoplibrary::BulkOutcome::skipped);
  EXPECT_EQ(item.skip, desktoplibrary::BulkSkip::notFound);
}

}  // namespace
}  // namespace vn::bookmanage::test
