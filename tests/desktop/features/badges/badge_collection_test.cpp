// The badge collection over milestone boards: entries, "Next up", progress,
// status and date texts.
#include "desktop/features/badges/badge_collection.h"
#include "desktop/features/badges/badges_pane.h"

#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace vn::badges {
namespace {

using insights::EarnedMilestone;
using insights::MilestoneBoard;
using insights::MilestoneCategory;
using insights::UpcomingMilestone;

// Noon keeps the time well away from midnight, so the calendar day that the texts print is the day
// passed in here.
QDateTime local(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime); }

// Builds an entry without an earned date. The code must be one that kBadgeByCode knows, because
// the cases below read entry.def->code for their failure text.
BadgeEntry locked(const char* code, std::optional<double> current, std::optional<double> target) {
  return BadgeEntry{kBadgeByCode.find(QString::fromLatin1(code)), std::nullopt, current, target};
}

TEST(BadgeCollection, MapsTheBoardOntoEveryBadgeInCatalogueOrder) {
  MilestoneBoard board;
  board.earned = {{"hours_1", local(2026, 3, 5)}, {"books_1", local(2025, 1, 2)}, {"first_book", local(2025, 1, 1)}};
  // Each badge except the two earned ones gets an upcoming row with a count of 2 and its own
  // threshold, which is why streak_7 reads 2 further down.
  for (const BadgeDef& def : kBadges) {
    const QString code = def.codeText();
    if (code == "hours_1" || code == "books_1") continue;
    board.upcoming.push_back({code, MilestoneCategory::special, 2, def.threshold});
  }
  // Six rows go in and two are skipped. Of the four left only the first three are kept, in the
  // board's order, so hours_10 falls off the end.
  board.next = {{"books_1", MilestoneCategory::books, 1, 1},  // earned: skipped
                {"nope", MilestoneCategory::books, 1, 2},     // not a badge: skipped
                {"streak_3", MilestoneCategory::streak, 2, 3},
                {"books_5", MilestoneCategory::books, 2, 5},
                {"words_10k", MilestoneCategory::words, 2, 10000},
                {"hours_10", MilestoneCategory::hours, 2, 10}};
  const BadgeCollection c = badgeCollectionFrom(board);
  ASSERT_EQ(c.all.size(), 35u);
  EXPECT_EQ(c.earnedCount(), 2) << "a milestone that is no badge is not counted";
  EXPECT_EQ(c.byCode("hours_1")->earnedAt, local(2026, 3, 5));
  EXPECT_EQ(c.byCode("streak_7")->current, 2);
  EXPECT_FALSE(c.byCode("missing"));
  std::vector<QString> next;
  for (const auto& e : c.nextUp) next.push_back(e.def->codeText());
  EXPECT_EQ(next, (std::vector<QString>{"streak_3", "books_5", "words_10k"}));
  ASSERT_EQ(c.recent().size(), 2u);
  EXPECT_EQ(c.recent().front().def->codeText(), QStringLiteral("hours_1")) << "newest first";
  EXPECT_EQ(c.inCategory(BadgeCategory::books).size(), 9u);
}

TEST(BadgeCollection, ProgressAndStatusTexts) {
  // The year of now decides the short date: March 5 of 2026 prints without a year, while the same
  // day in 2025 needs one.
  const QDateTime now = local(2026, 6, 1);
  struct Case {
    BadgeEntry entry;
    std::optional<QString> progress;
    QString status;
  };
  // Figures are cut, not rounded: 2 of 3 is 66.67 percent and shows 66%, and 10.96 hours shows
  // 10.9. A count of zero reads "Locked" rather than 0%, and the unit follows the target, so a
  // target of 1 gives "hour" and "book".
  const std::vector<Case> cases{
      {locked("streak_7", 3, 7), "3 of 7 days", "42%"},
      {locked("streak_3", 2, 3), "2 of 3 days", "66%"},
      {locked("hours_50", 10.96, 50), "10.9 of 50 hours", "21%"},
      {locked("hours_50", 10, 50), "10 of 50 hours", "20%"},
      {locked("hours_1", 0.9, 1), "0.9 of 1 hour", "90%"},
      {locked("words_10k", 4210.7, 10000), "4,210 of 10,000 words", "42%"},
      {locked("books_1", 0, 1), "0 of 1 book", "Locked"},
      {locked("focus_deep_10", 3, 10), "3 of 10 checkpoints", "30%"},
      {locked("special_comeback", std::nullopt, std::nullopt), std::nullopt, "Locked"},
      {BadgeEntry{kBadgeByCode.find(u"books_1"), local(2026, 3, 5), std::nullopt, std::nullopt}, std::nullopt, "Mar 5"},
      {BadgeEntry{kBadgeByCode.find(u"books_1"), local(2025, 3, 5), std::nullopt, std::nullopt}, std::nullopt,
       "Mar 5, 2025"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry.progressText(), c.progress) << c.entry.def->code;
    EXPECT_EQ(c.entry.statusText(now), c.status) << c.entry.def->code;
  }
  EXPECT_EQ(earnedLongDate(local(2026, 3, 5)), QStringLiteral("March 5, 2026"));
}

TEST(BadgeCollection, AmountsAndGridColumns) {
  // The second argument asks for whole numbers and drops the fraction. Without it one decimal is
  // kept, again cut, and a whole value such as 10 prints no ".0".
  EXPECT_EQ(badgeAmount(12.36, false), QStringLiteral("12.3"));
  EXPECT_EQ(badgeAmount(1234.5, false), QStringLiteral("1,234.5"));
  EXPECT_EQ(badgeAmount(6.9, true), QStringLiteral("6"));
  EXPECT_EQ(badgeAmount(12345, true), QStringLiteral("12,345"));
  EXPECT_EQ(badgeAmount(10, false), QStringLiteral("10"));
  // The widths 232, 352 and 592 lie 120 apart per column. 200 is below the two-column width and
  // still gives 2, and 1100 would hold nine at that step (9 × 120 - 8 = 1072) but stops at 8.
  for (const auto& [width, columns] : std::vector<std::pair<double, int>>{{592, 5}, {200, 2}, {1100, 8}, {232, 2}, {352, 3}}) {
    EXPECT_EQ(badgeGridColumns(width), columns) << width;
  }
}

}  // namespace
}  // namespace vn::badges
