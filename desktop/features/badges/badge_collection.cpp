// The badge collection over the milestone board.
#include "desktop/features/badges/badge_collection.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace vn::badges {

namespace {

// A fixed locale, so numbers and month names do not follow the system's settings and match the
// English words around them.
const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

QString unitFor(BadgeCategory category, bool single) {
  switch (category) {
    case BadgeCategory::streak: return single ? QStringLiteral("day") : QStringLiteral("days");
    case BadgeCategory::books: return single ? QStringLiteral("book") : QStringLiteral("books");
    case BadgeCategory::words: return single ? QStringLiteral("word") : QStringLiteral("words");
    case BadgeCategory::hours: return single ? QStringLiteral("hour") : QStringLiteral("hours");
    case BadgeCategory::focus: return single ? QStringLiteral("checkpoint") : QStringLiteral("checkpoints");
    case BadgeCategory::special: return {};
  }
  return {};
}

}  // namespace

// Has a value only for an unearned badge with a known amount and a target above zero, which also
// rules out dividing by zero. An amount past the target, such as 12 of 10, counts as 1.
std::optional<double> BadgeEntry::fraction() const {
  if (earned() || !current || !target || *target <= 0) return std::nullopt;
  return std::clamp(*current / *target, 0.0, 1.0);
}

// A fraction guarantees that both amounts are present, so they can be read below. Hours keep one
// decimal, as in "12.3 of 50 hours"; the target decides between singular and plural, as in "0 of 1
// book".
std::optional<QString> BadgeEntry::progressText() const {
  if (!fraction()) return std::nullopt;
  const bool wholeOnly = def->category != BadgeCategory::hours;
  return badgeAmount(*current, wholeOnly) + QStringLiteral(" of ") + badgeAmount(*target, true) + QLatin1Char(' ') +
         unitFor(def->category, *target == 1.0);
}

QString BadgeEntry::statusText(const QDateTime& now) const {
  if (earnedAt) return earnedDate(*earnedAt, now);
  const std::optional<double> f = fraction();
  // Rounded down, so 2 of 3 shows 66% and 100% appears only when the target is reached. Any start
  // at all shows a percentage, even "0%".
  if (f && *f > 0) return QString::number(static_cast<int>(std::floor(*f * 100))) + QLatin1Char('%');
  return QStringLiteral("Locked");
}

int BadgeCollection::earnedCount() const {
  return static_cast<int>(std::count_if(all.begin(), all.end(), [](const auto& e) { return e.earned(); }));
}

// Returns copies in catalogue order.
std::vector<BadgeEntry> BadgeCollection::inCategory(BadgeCategory category) const {
  std::vector<BadgeEntry> entries;
  for (const BadgeEntry& e : all) {
    if (e.def->category == category) entries.push_back(e);
  }
  return entries;
}

// The pointer leads into the collection and is valid only while its list is unchanged; an unknown
// code gives null.
const BadgeEntry* BadgeCollection::byCode(const QString& code) const {
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.def->codeText() == code; });
  return it == all.end() ? nullptr : &*it;
}

std::vector<BadgeEntry> BadgeCollection::recent() const {
  std::vector<BadgeEntry> entries;
  for (const BadgeEntry& e : all) {
    if (e.earned()) entries.push_back(e);
  }
  // Newest first. The sort is stable, so badges earned at the same moment keep their catalogue
  // order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return *a.earnedAt > *b.earnedAt; });
  return entries;
}

BadgeCollection badgeCollectionFrom(const insights::MilestoneBoard& board, int nextUpCount) {
  std::map<QString, QDateTime> earned;
  // If a code occurs twice, emplace keeps the first entry.
  for (const auto& e : board.earned) earned.emplace(e.code, e.earnedAt);
  std::map<QString, const insights::UpcomingMilestone*> upcoming;
  // These pointers lead into the board and are used only within this call; the entries copy the
  // amounts out.
  for (const auto& u : board.upcoming) upcoming.emplace(u.code, &u);

  auto entryFor = [&](const BadgeDef& def) {
    BadgeEntry entry{&def, std::nullopt, std::nullopt, std::nullopt};
    // An earned badge takes its date and no progress, even if the board also lists it as upcoming.
    if (auto e = earned.find(def.codeText()); e != earned.end()) {
      entry.earnedAt = e->second;
    } else if (auto u = upcoming.find(def.codeText()); u != upcoming.end()) {
      entry.current = u->second->current;
      entry.target = u->second->target;
    }
    return entry;
  };

  BadgeCollection collection;
  for (const BadgeDef& def : kBadges) collection.all.push_back(entryFor(def));
  for (const auto& n : board.next) {
    // Codes that are skipped below do not use up a place, so later ones can still fill the list.
    if (static_cast<int>(collection.nextUp.size()) >= nextUpCount) break;
    const BadgeDef* def = kBadgeByCode.find(n.code);
    // Leaves out codes the catalogue does not know and badges already earned.
    if (!def || earned.count(n.code)) continue;
    collection.nextUp.push_back(entryFor(*def));
  }
  return collection;
}

// Cuts off instead of rounding, so an amount does not look further along than it is: 12.37 gives
// "12.3", 12 gives "12", and 1234.9 as a whole number gives "1,234".
QString badgeAmount(double x, bool wholeOnly) {
  if (!wholeOnly && x != std::floor(x)) return english().toString(std::floor(x * 10) / 10, 'f', 1);
  return english().toString(static_cast<qlonglong>(std::floor(x)));
}

QString earnedDate(const QDateTime& earnedAt, const QDateTime& now) {
  const QDate day = earnedAt.toLocalTime().date();
  // Both years are taken in local time, so a moment close to New Year is judged by the user's own
  // calendar.
  if (day.year() == now.toLocalTime().date().year()) return english().toString(day, QStringLiteral("MMM d"));
  return english().toString(day, QStringLiteral("MMM d, yyyy"));
}

QString earnedLongDate(const QDateTime& earnedAt) {
  return english().toString(earnedAt.toLocalTime().date(), QStringLiteral("MMMM d, yyyy"));
}

const services::NotifierProvider<services::FutureNotifier<BadgeCollection>> badgeCollectionProvider{
    "badgeCollectionProvider",
    [](services::Ref& ref) {
      // Watching the milestones means the collection is built again when they change.
      return services::futureAfter<BadgeCollection>(
          ref.watch(insights::insightsMilestonesProvider),
          [](const insights::MilestoneBoard& board) { return badgeCollectionFrom(board); });
    },
    services::Lifetime::autoDispose};

}  // namespace vn::badges
