// The badge catalogue: 35 achievements in six categories, in display order.
// A badge code is also the milestone code stored when it is earned; every
// screen takes titles and descriptions from here, never from the stored
// milestone rows.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

namespace vn::badges {

// In display order: it also picks units, labels and fallback icons.
enum class BadgeCategory { streak, books, words, hours, focus, special };
// Lets code loop over the categories, which an enum alone does not allow. A new category needs an
// entry here, a larger size and a case in badgeCategoryName(), without which its name and label
// are empty. A size raised without a new entry would compile and add a second streak at the end,
// since missing elements become the enum's zero value.
inline constexpr std::array<BadgeCategory, 6> kBadgeCategories{BadgeCategory::streak, BadgeCategory::books,
                                                               BadgeCategory::words,  BadgeCategory::hours,
                                                               BadgeCategory::focus,  BadgeCategory::special};

// `hex` art is clipped to a hexagon; `star` art is shown whole.
enum class BadgeShape { hex, star };

// The table below fills these fields by position, so their order must match its rows. The text
// pointers are not owned; in the catalogue they point to string literals, which last as long as
// the program.
struct BadgeDef {
  const char* code;
  const char* title;
  const char* description;
  BadgeCategory category;
  const char* emoji;                 // UTF-8
  std::optional<double> threshold;   // in the category's unit (hours for hours badges)
  BadgeShape shape;

  // The codes are plain ASCII, so Latin-1 is enough here, while the other texts are decoded as
  // UTF-8. Each call builds a new string.
  QString codeText() const { return QString::fromLatin1(code); }
  QString titleText() const { return QString::fromUtf8(title); }
  QString descriptionText() const { return QString::fromUtf8(description); }
  QString emojiText() const { return QString::fromUtf8(emoji); }
  // Compares the code's characters, since comparing the bare pointers would compare addresses. Two
  // definitions with the same code are equal even if their titles or thresholds differ.
  bool operator==(const BadgeDef& o) const { return std::string_view(code) == std::string_view(o.code); }
};

namespace detail {
using C = BadgeCategory;
using S = BadgeShape;
// Marks badges without a threshold. The description may still name a number: special_perfect_week
// speaks of 7 days and special_marathon_day of 3+ hours, yet neither carries one, so code that
// reads a threshold must handle its absence.
inline constexpr std::optional<double> none = std::nullopt;
}  // namespace detail

// A new badge needs a row at its display position and a larger array size; too many rows do not
// compile, while too few leave empty entries with a null code. Codes must be unique, because the
// index keeps one badge per code, and renaming one would part the badge from milestones already
// stored under it. Take the number to reach from the threshold, not from the code: words_10k has
// 10000. Being inline, the table is one object for the whole program, so pointers to its rows can
// be compared.
inline constexpr std::array<BadgeDef, 35> kBadges{{
    {"streak_3", "Getting Started", "Listened 3 days in a row.", detail::C::streak, "\U0001F525", 3, detail::S::hex},
    {"streak_7", "Week Warrior", "Listened 7 days in a row.", detail::C::streak, "\U0001F525", 7, detail::S::hex},
    {"streak_14", "Two-Week Run", "Listened 14 days in a row.", detail::C::streak, "\U0001F525", 14, detail::S::hex},
    {"streak_30", "Monthly Listener", "Listened 30 days in a row.", detail::C::streak, "\U0001F525", 30, detail::S::hex},
    {"streak_100", "Century Club", "Listened 100 days in a row.", detail::C::streak, "\U0001F525", 100, detail::S::hex},
    {"streak_365", "Year of Sound", "Listened every day for a full year.", detail::C::streak, "\U0001F3C6", 365,
     detail::S::hex},
    {"books_1", "First Chapter", "Finished your first audiobook.", detail::C::books, "\U0001F4DA", 1, detail::S::hex},
    {"books_5", "Five-Book Club", "Finished 5 audiobooks.", detail::C::books, "\U0001F4DA", 5, detail::S::hex},
    {"books_10", "Bookshelf Builder", "Finished 10 audiobooks.", detail::C::books, "\U0001F4DA", 10, detail::S::hex},
    {"books_25", "Quarter Century", "Finished 25 audiobooks.", detail::C::books, "\U0001F4DA", 25, detail::S::hex},
    {"books_50", "Half Hundred", "Finished 50 audiobooks.", detail::C::books, "\U0001F4DA", 50, detail::S::hex},
    {"books_75", "Bibliophile", "Finished 75 audiobooks.", detail::C::books, "\U0001F4DA", 75, detail::S::hex},
    {"books_100", "Centurion", "Finished 100 audiobooks.", detail::C::books, "\U0001F4DA", 100, detail::S::hex},
    {"books_150", "Tome Titan", "Finished 150 audiobooks.", detail::C::books, "\U0001F4DA", 150, detail::S::hex},
    {"books_200", "Library Legend", "Finished 200 audiobooks.", detail::C::books, "\U0001F4DA", 200, detail::S::hex},
    {"words_10k", "Word Taster", "Read 10,000 words.", detail::C::words, "\u270D\uFE0F", 10000, detail::S::hex},
    {"words_100k", "Six Figures", "Read 100,000 words.", detail::C::words, "\u270D\uFE0F", 100000, detail::S::hex},
    {"words_500k", "Half-Million", "Read 500,000 words.", detail::C::words, "\u270D\uFE0F", 500000, detail::S::hex},
    {"words_1m", "Millionaire", "Read 1,000,000 words.", detail::C::words, "\u270D\uFE0F", 1000000, detail::S::hex},
    {"hours_1", "First Hour", "Listened for 1 hour total.", detail::C::hours, "\U0001F3A7", 1, detail::S::hex},
    {"hours_10", "Ten Hour Mark", "Listened for 10 hours total.", detail::C::hours, "\U0001F3A7", 10, detail::S::hex},
    {"hours_50", "Half Century", "Listened for 50 hours total.", detail::C::hours, "\U0001F3A7", 50, detail::S::hex},
    {"hours_100", "Century Listener", "Listened for 100 hours total.", detail::C::hours, "\U0001F3A7", 100,
     detail::S::hex},
    {"hours_500", "500 Club", "Listened for 500 hours total.", detail::C::hours, "\U0001F3A7", 500, detail::S::hex},
    {"focus_readalong", "Read-Along Rookie", "Completed your first read-along session.", detail::C::focus,
     "\U0001F9E0", detail::none, detail::S::hex},
    {"focus_deep_10", "Deep Diver", "Saved 10 comprehension checkpoints.", detail::C::focus, "\U0001F9E0", 10,
     detail::S::hex},
    {"focus_night_owl", "Night Owl", "Started a session after midnight.", detail::C::focus, "\U0001F989", detail::none,
     detail::S::hex},
    {"focus_early_bird", "Early Bird", "Started a session before 6am.", detail::C::focus, "\U0001F426", detail::none,
     detail::S::hex},
    {"special_first_import", "My First Book", "Imported your first local audiobook.", detail::C::special, "\u2B50",
     detail::none, detail::S::star},
    {"special_first_transcript", "Words Unlocked", "Completed your first transcript.", detail::C::special, "\u2B50",
     detail::none, detail::S::hex},
    {"special_goal_getter", "Goal Getter", "Hit your daily reading goal for the first time.", detail::C::special,
     "\U0001F3AF", detail::none, detail::S::hex},
    {"special_perfect_week", "Perfect Week", "Met your daily goal 7 days running.", detail::C::special, "\u2B50",
     detail::none, detail::S::star},
    {"special_marathon_day", "Marathon", "Listened 3+ hours in a single day.", detail::C::special, "\u2B50",
     detail::none, detail::S::star},
    {"special_comeback", "Comeback", "Came back after a week away.", detail::C::special, "\u2B50", detail::none,
     detail::S::star},
    {"special_genre_explorer", "Genre Explorer", "Listened across 5 genres.", detail::C::special, "\u2B50",
     detail::none, detail::S::star},
}};

// Lookup of the catalogue by code; unknown codes give none.
struct BadgeIndex {
  // The match is exact and case-sensitive: "streak_7" finds the second row, "Streak_7" gives
  // nullptr. The result points into kBadges, so callers must not delete it.
  const BadgeDef* find(QStringView code) const;
  // Does a full lookup, so code that also needs the badge should call find() once and test the
  // pointer.
  bool contains(QStringView code) const { return find(code) != nullptr; }
};
// Holds no data of its own; the hash lives inside find(), so any other BadgeIndex would give the
// same answers.
inline constexpr BadgeIndex kBadgeByCode{};

// "streak", "books", ...: the category's name in keys.
QString badgeCategoryName(BadgeCategory category);
// "Streak", "Books", ...: the category's label on screen.
QString badgeCategoryLabel(BadgeCategory category);

}  // namespace vn::badges
