// The demo catalogue's chapters and the demo library's simulated delay.
#include "desktop/data/repositories/mock_library.h"
#include "shared/features/library/import_errors/unsupported_file_exception.h"
#include "tests/support/await_task.h"

#include <QTest>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vn::repositories {
namespace {

using namespace std::chrono_literals;

// Checks the in-memory demo services: chapters computed from a demo book, a repository that
// answers after a set delay, a playback controller and a transcription job runner. Repository
// calls return tasks that test::await drives to their end, while watch calls return a stream whose
// latest() is read directly. With a delay of 0ms a stream already holds its answer when the watch
// call returns, so those tests read it without running the event loop. Playback and job progress
// can be moved on by calling tick() by hand, which makes exact sums possible.
TEST(BuildMockChapters, EveryDemoBookIsLaidEndToEndOverItsLength) {
  for (const Book& book : mockCatalogue()) {
    SCOPED_TRACE(book.id.toStdString());
    const std::vector<Chapter> chapters = buildMockChapters(book);
    ASSERT_EQ(int(chapters.size()), book.chapterCount);
    std::chrono::milliseconds start{0};
    for (size_t j = 0; j < chapters.size(); ++j) {
      EXPECT_EQ(chapters[j].index, int(j));
      EXPECT_EQ(chapters[j].start, start);
      EXPECT_GE(chapters[j].duration.count(), 0);
      EXPECT_EQ(chapters[j].duration.count() % 1000, 0) << "whole seconds";
      start += chapters[j].duration;
    }
    // Each chapter is cut down to whole seconds and so loses less than 1000 ms. The chapters may
    // therefore stop short of the book's end, by less than chapterCount seconds in total, but they
    // must not run past it.
    const auto shortfall = book.duration - start;
    EXPECT_GE(shortfall.count(), 0);
    EXPECT_LT(shortfall.count(), 1000LL * book.chapterCount);
  }
}

TEST(BuildMockChapters, WeightsTitlesAndTheSingleChapterBook) {
  const std::vector<Book> books = mockCatalogue();
  const std::vector<Chapter> sherlock = buildMockChapters(books[1]);
  EXPECT_EQ(sherlock.front().title, "A Scandal in Bohemia");
  EXPECT_EQ(buildMockChapters(books[3]).front().title, "The Inventor");
  // A generated title counts from 1 while the index counts from 0, so index 4 reads "Chapter 5".
  EXPECT_EQ(buildMockChapters(books[0])[4].title, "Chapter 5");

  // Weights (coverSeed x 104729 + j x 7919) mod 97 scaled into 0.7 .. 1.3.
  Book two = books[0];
  two.chapterCount = 2;
  two.coverSeed = 0;
  two.duration = 200'000ms;
  // With seed 0 the first weight is the minimum, 0.7. For the second, 7919 % 97 is 62, and 62 / 97
  // x 0.6 + 0.7 is about 1.0835. The first chapter gets 200000 x 0.7 / 1.7835, about 78497 ms, cut
  // to 78000; the second gets about 121503 ms, cut to 121000. Together they make the 199000 ms
  // expected below, one second less than the book.
  const double w0 = 0.7, w1 = double(7919 % 97) / 97.0 * 0.6 + 0.7;
  const std::vector<Chapter> split = buildMockChapters(two);
  EXPECT_EQ(split[0].duration.count(), std::llround(200'000 * w0 / (w0 + w1)) / 1000 * 1000);
  EXPECT_EQ(split[0].duration + split[1].duration, 199'000ms);

  // A count of zero still yields one chapter, starting at 0 and spanning the book's length cut to
  // whole seconds, so callers find a chapter even here.
  Book none = books[0];
  none.chapterCount = 0;
  const std::vector<Chapter> single = buildMockChapters(none);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].start, 0ms);
  EXPECT_EQ(single[0].duration.count(), none.duration.count() / 1000 * 1000);
}

TEST(MockLibraryRepository, AnswersAfterItsDelayAndKeepsItsBooks) {
  MockLibraryRepository quick(MockScenario::normal, 0ms);
  const Book first = test::await(quick.updateBook(QStringLiteral("dracula"), BookUpdate{.title = QStringLiteral("D")}));
  EXPECT_EQ(first.title, "D");
  // Reads the book back through a second call, because the value returned by updateBook alone
  // would not show what the repository kept.
  EXPECT_EQ(test::await(quick.bookById(QStringLiteral("dracula"))).title, "D") << "the stored book is not emptied";
  EXPECT_TRUE(quick.watchHomeFeed()->latest().value.has_value()) << "zero delay answers at once";

  MockLibraryRepository slow(MockScenario::normal, 120ms);
  auto feed = slow.watchHomeFeed();
  // The feed is subscribed before the event loop has run, so the 120 ms answer cannot have arrived
  // yet.
  EXPECT_FALSE(feed->latest().value.has_value());
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(test::await(slow.chapters(QStringLiteral("persuasion"))).size(), 24u);
  // The bound sits 20 ms below the set delay, so a timer that fires slightly early does not fail
  // the test.
  EXPECT_GE(timer.elapsed(), 100);
  // The feed's answer has the same delay, on a timer of its own.
  QDeadlineTimer limit(10000);
  // The feed's timer fires only while events are processed, so the loop pumps them by hand. The
  // ten-second limit turns a feed that never answers into a failed expectation instead of a hang.
  while (!feed->latest().value.has_value() && !limit.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_TRUE(feed->latest().value.has_value());
  EXPECT_EQ(MockLibraryRepository::kDelay, 650ms);
}

TEST(MockLibraryRepository, ACallStillWaitingWhenTheLibraryGoesEndsWithAnError) {
  // A screen torn down with the demo library (a window closed mid-load) leaves its calls waiting.
  auto library = std::make_unique<MockLibraryRepository>(MockScenario::normal, 60ms);
  // Both tasks are created while the library is alive and are still inside its 60 ms delay when
  // reset() destroys it. Awaiting them afterwards must end in a logic_error rather than wait for
  // an answer nobody can give.
  QCoro::Task<std::vector<Chapter>> chapters = library->chapters(QStringLiteral("persuasion"));
  QCoro::Task<void> removal = library->deleteBook(QStringLiteral("dracula"));
  library.reset();
  EXPECT_THROW(test::await(std::move(chapters)), std::logic_error);
  EXPECT_THROW(test::await(std::move(removal)), std::logic_error);
}

}  // namespace
}  // namespace vn::repositories

namespace vn::repositories {
namespace {

TEST(MockLibraryRepository, ScenariosOfTheHomeFeed) {
  MockLibraryRepository failing(MockScenario::error, 0ms);
  auto first = failing.watchHomeFeed();
  // Has to be an ASSERT: rethrow_exception below needs a non-null exception pointer.
  ASSERT_TRUE(first->latest().hasError());
  try {
    std::rethrow_exception(first->latest().error);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The library database could not be opened.");
  }
  // The error scenario fails the first watch of a repository; a second watch on the same object
  // gets the feed.
  EXPECT_TRUE(failing.watchHomeFeed()->latest().value.has_value()) << "a retry succeeds";

  MockLibraryRepository loading(MockScenario::loading, 0ms);
  EXPECT_EQ(loading.watchHomeFeed()->latest().kind, services::AsyncValue<HomeFeed>::Kind::loading);

  MockLibraryRepository normal(MockScenario::normal, 0ms);
  const HomeFeed feed = *normal.watchHomeFeed()->latest().value;
  ASSERT_EQ(feed.freeAudiobooks.size(), 6u);
  int lv = 0, ia = 0;
  for (const Book& b : feed.freeAudiobooks) {
    // A bool adds 0 or 1, so these are counts by id prefix. As 4 + 2 equals the list size of 6, no
    // book has another prefix.
    lv += b.id.startsWith("lv-");
    ia += b.id.startsWith("ia-");
  }
  EXPECT_EQ(lv, 4);
  EXPECT_EQ(ia, 2);
  ASSERT_FALSE(feed.continueListening.empty());
  EXPECT_EQ(feed.continueListening.front().id, "pride-and-prejudice") << "played most recently";
  EXPECT_TRUE(MockLibraryRepository(MockScenario::empty, 0ms).watchHomeFeed()->latest().value->continueListening.empty());

  auto missing = normal.watchBook("nope");
  ASSERT_TRUE(missing->latest().hasError()) << "an unknown book is an error on its stream";
}

TEST(MockLibraryRepository, AddsUpdatesAndDeletes) {
  MockLibraryRepository empty(MockScenario::empty, 0ms);
  const Book added = test::await(empty.addAudiobook(QStringLiteral("C:\\Books\\my_great-book.m4b")));
  // The title comes from the file name: folder and extension are dropped, underscores and hyphens
  // become spaces, and each word gets a capital.
  EXPECT_EQ(added.title, "My Great Book");
  EXPECT_EQ(added.formatLabel, QString("M4B"));
  EXPECT_EQ(added.fileName, QString("my_great-book.m4b"));
  EXPECT_TRUE(added.id.startsWith("added-"));
  // 22620 s is 6 h 17 min, the length the demo gives to this added book.
  EXPECT_EQ(added.duration, 22620s);
  EXPECT_EQ(added.author, "Unknown author");
  EXPECT_EQ(added.chapterCount, 1);
  // The library was empty, so the seed is 0 + 3.
  EXPECT_EQ(added.coverSeed, 3) << "the number of books before it plus 3";
  EXPECT_EQ(empty.watchHomeFeed()->latest().value->recentlyAdded.size(), 1u) << "empty switches to normal";
  // Runs of separators collapse to one space and those at either end vanish, which leaves three
  // one-letter words.
  EXPECT_EQ(demoTitleFromFileName("__a--b  c_.mp3"), "A B C");
  EXPECT_THROW(test::await(empty.addAudiobook(QStringLiteral("D:\\Notes\\notes.txt"))),
               importerrors::UnsupportedFileException);

  MockLibraryRepository normal(MockScenario::normal, 0ms);
  BookUpdate update{.title = QStringLiteral(" Dracula "), .coverImagePath = QStringLiteral("C:\\Pictures\\c.png")};
  const Book changed = test::await(normal.updateBook("dracula", update));
  EXPECT_EQ(changed.title, " Dracula ") << "untrimmed";
  EXPECT_EQ(changed.coverPath, QString("C:\\Pictures\\c.png"));
  EXPECT_FALSE(changed.coverTemplateId.has_value());
  // Removes the cover path that the previous update stored; a cover that had never been set would
  // prove nothing.
  const Book cleared = test::await(normal.updateBook("dracula", BookUpdate{.clearCover = true}));
  EXPECT_FALSE(cleared.coverPath.has_value());
  test::await(normal.deleteBook("dracula"));
  EXPECT_THROW(test::await(normal.bookById("dracula")), std::logic_error);
}

TEST(MockNowPlayingController, TicksBySpeedAndStopsAtTheSleepTimer) {
  MockNowPlayingController c(false);
  Book book = mockCatalogue()[3];
  // Starts at zero so that the positions below are plain sums of ticks.
  book.position = 0ms;
  c.load(book, std::nullopt, false);
  EXPECT_FALSE(c.current().playing);
  c.setSpeed(1.5);
  c.play();
  EXPECT_TRUE(c.ticking());
  c.tick();
  // One tick covers 250 ms of listening, scaled by speed: 250 x 1.5 = 375.
  EXPECT_EQ(c.current().position, 375ms);
  c.setSpeed(1.0);
  c.setSleepTimer(1s);
  int ticks = 0;
  // The cap of 10 ends the loop even if the sleep timer never stops playback; the expected count
  // is 1000 / 250 = 4. At speed 1.0 those ticks add 1000 ms to the earlier 375, giving 1375.
  while (c.current().playing && ticks < 10) {
    c.tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 4);
  EXPECT_FALSE(c.current().sleepTimer.has_value());
  EXPECT_FALSE(c.ticking());
  EXPECT_EQ(c.current().position, 1375ms);

  // Seeking is clamped at both ends: an hour back stops at 0 and a hundred hours on stops at the
  // book's duration.
  c.seekBy(-1h);
  EXPECT_EQ(c.current().position, 0ms);
  c.seekBy(100h);
  EXPECT_EQ(c.current().position, book.duration);
  // Chapters are cut to whole seconds, so the book's end can lie beyond the last chapter's own
  // end; the lookup must still return a chapter there.
  EXPECT_EQ(c.current().chapter->index, book.chapterCount - 1) << "the end belongs to the last chapter";
  c.setVolume(3);
  EXPECT_EQ(c.current().volume, 2.0);
  c.unload();
  // Unloading resets the whole snapshot, including the speed and volume changed above, not just
  // the book.
  EXPECT_EQ(c.current(), PlaybackSnapshot{});
}

TEST(MockTranscriptionService, AdvancesOnlyWhileWatchedAndEndsSynced) {
  MockTranscriptionService jobs;
  auto active = jobs.watchActive();
  // The stream has a value from the start; it is the inner optional, the job itself, that is
  // empty.
  EXPECT_FALSE(active->latest().value->has_value()) << "no job at first";
  test::await(jobs.start("b"));
  // The open watchActive stream does not count as a watcher of book b, so the job's timer stays
  // off.
  EXPECT_FALSE(jobs.ticking("b")) << "nobody watches it";
  ASSERT_TRUE(active->latest().value->has_value());
  EXPECT_EQ((*active->latest().value)->bookId, "b");

  {
    // The scope matters: destroying this stream at its end is what makes the last watcher leave
    // and stops the timer.
    auto stream = jobs.watch("b");
    EXPECT_EQ(stream->latest().value, std::optional(*jobs.job("b"))) << "the current job first";
    EXPECT_TRUE(jobs.ticking("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (*stream->latest().value)->progress > 0; }, 10000));
  }
  EXPECT_FALSE(jobs.ticking("b")) << "the last watcher left";
  EXPECT_EQ(jobs.watch("x")->latest().value, std::optional(std::optional(TranscriptionJob{
                                                 "x", 0.0, TranscriptStatus::none, TranscriptionPhase::none})))
      << "a book without a job shows none";
  const double held = jobs.job("b")->progress;
  // With no watcher the progress cannot move on its own, so one manual tick adds exactly one kStep
  // to the held value, within floating-point tolerance.
  jobs.tick("b");
  EXPECT_NEAR(jobs.job("b")->progress, held + MockTranscriptionService::kStep, 1e-9);

  // The bound of 400 ticks keeps the test from looping forever if the job never leaves the running
  // state.
  for (int i = 0; i < 400 && jobs.job("b")->status == TranscriptStatus::running; ++i) jobs.tick("b");
  EXPECT_EQ(jobs.job("b")->status, TranscriptStatus::synced);
  EXPECT_EQ(jobs.job("b")->progress, 1.0) << "a finished run shows its whole progress";

  test::await(jobs.start("c"));
  test::await(jobs.pause("c"));
  EXPECT_EQ(jobs.job("c")->status, TranscriptStatus::paused);
  EXPECT_EQ((*active->latest().value)->bookId, "c") << "a paused job is active when nothing runs";
  test::await(jobs.cancel("c"));
  // The finished job of book b is still stored but does not count as active, so cancelling c
  // leaves none.
  EXPECT_FALSE(active->latest().value->has_value());
}

}  // namespace
}  // namespace vn::repositories
