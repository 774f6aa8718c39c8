// The demo catalogue's chapters and the demo library's simulated delay.
#include "desktop/data/repositories/mock_library.h"
#include "tests/support/await_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vn::repositories {
namespace {

using namespace std::chrono_literals;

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
  EXPECT_EQ(buildMockChapters(books[0])[4].title, "Chapter 5");

  // Weights (coverSeed x 104729 + j x 7919) mod 97 scaled into 0.7 .. 1.3.
  Book two = books[0];
  two.chapterCount = 2;
  two.coverSeed = 0;
  two.duration = 200'000ms;
  const double w0 = 0.7, w1 = double(7919 % 97) / 97.0 * 0.6 + 0.7;
  const std::vector<Chapter> split = buildMockChapters(two);
  EXPECT_EQ(split[0].duration.count(), std::llround(200'000 * w0 / (w0 + w1)) / 1000 * 1000);
  EXPECT_EQ(split[0].duration + split[1].duration, 199'000ms);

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
  EXPECT_EQ(test::await(quick.bookById(QStringLiteral("dracula"))).title, "D") << "the stored book is not emptied";
  EXPECT_TRUE(quick.watchHomeFeed()->latest().value.has_value()) << "zero delay answers at once";

  MockLibraryRepository slow(MockScenario::normal, 120ms);
  auto feed = slow.watchHomeFeed();
  EXPECT_FALSE(feed->latest().value.has_value());
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(test::await(slow.chapters(QStringLiteral("persuasion"))).size(), 24u);
  EXPECT_GE(timer.elapsed(), 100);
  // The feed's answer has the same delay, on a timer of its own.
  QDeadlineTimer limit(10000);
  while (!feed->latest().value.has_value() && !limit.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_TRUE(feed->latest().value.has_value());
  EXPECT_EQ(MockLibraryRepository::kDelay, 650ms);
}

}  // namespace
}  // namespace vn::repositories
