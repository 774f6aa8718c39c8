// Picking from a copy pool, and the pools' texts.
#include "shared/core/notifications/copy_pool.h"

#include "shared/core/notifications/notification_ledger.h"

#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>

namespace vn::notifications {

// Picks one variant of a pool at random and returns it with its placeholders filled, using the
// ledger as memory between picks. The pick runs in a fixed order: read the recent indexes, narrow
// the candidates, draw one, await the write of the new index, then fill the text. The pools below
// are lists built on first use and handed out by reference; pick takes its own copy, so a
// suspended pick does not depend on the caller's list.
QCoro::Task<CopyVariant> CopyPool::pick(QString poolId, CopyVariants variants, NotificationLedger& ledger,
                                        CopyValues values) {
  const int count = static_cast<int>(variants.size());
  // An empty pool has to stop here, because the candidate list would be empty too and indexing it
  // would be out of range.
  if (count == 0) throw std::invalid_argument("copy pool " + poolId.toStdString() + " has no variants");
  const std::vector<int> recent = ledger.recentCopy(poolId);
  std::vector<int> candidates;
  for (int i = 0; i < count; ++i) {
    // At least one candidate is left in either case. With fewer remembered picks than variants,
    // something stays unlisted: 4 variants with 2, 0, 3 remembered leave only 1. With as many
    // picks as variants, as for 3 variants with 2, 0, 1, the first test admits all of them. A
    // remembered index beyond the pool matches nothing and excludes nothing.
    if (static_cast<int>(recent.size()) >= count || std::find(recent.begin(), recent.end(), i) == recent.end()) {
      candidates.push_back(i);
    }
  }
  // The upper bound is exclusive, so the draw stays within the candidates.
  const int index = candidates[QRandomGenerator::global()->bounded(static_cast<int>(candidates.size()))];
  // What is stored is the position in `variants`, not the position among the candidates, because
  // the next pick compares against the former. If the write throws, the caller gets no text.
  co_await ledger.rememberCopy(poolId, index);
  co_return fill(variants[static_cast<size_t>(index)], values);
}

// Works on a copy, so the shared pool keeps its placeholders for the next pick. Values are applied
// one after another, which means text put in by an earlier value is itself searched for the later
// names. With `n` given as 7, "Your {n}-day streak" becomes "Your 7-day streak".
CopyVariant CopyPool::fill(const CopyVariant& variant, const CopyValues& values) {
  CopyVariant filled = variant;
  for (const auto& [name, value] : values) filled.title.replace(u'{' + name + u'}', value);
  for (const auto& [name, value] : values) filled.body.replace(u'{' + name + u'}', value);
  return filled;
}

namespace pools {

// {days} stands for number and unit together, while {n} is the bare number in front of "-day", so
// the caller settles singular or plural in {days}. With seven variants and three remembered picks,
// four remain to draw from.
const CopyVariants& evening() {
  static const CopyVariants variants{
      {QStringLiteral("{days} running"),
       QStringLiteral("A few minutes tonight keeps it going. Easy to skip, easy to keep.")},
      {QStringLiteral("Before bed?"),
       QStringLiteral("Your {n}-day streak is still alive. A short listen keeps it that way.")},
      {QStringLiteral("Today is not done yet"),
       QStringLiteral("You have a {n}-day streak and a few hours left to extend it.")},
      {QStringLiteral("Quick one tonight"),
       QStringLiteral("Five minutes would do it. Your {days} are worth that.")},
      {QStringLiteral("Streak check"),
       QStringLiteral("{days} in a row. Nothing logged yet today.")},
      {QStringLiteral("Still time"),
       QStringLiteral("The {n}-day streak holds if you listen before midnight.")},
      {QStringLiteral("Wind-down listen"),
       QStringLiteral("A chapter before sleep also keeps your {n}-day streak going.")},
  };
  return variants;
}

// Four variants against a memory of three distinct picks leave a single candidate, so after the
// first three picks the texts come round in a repeating order.
const CopyVariants& eveningWeekend() {
  static const CopyVariants variants{
      {QStringLiteral("{days} and counting"),
       QStringLiteral("Weekend or not, a short listen keeps it going.")},
      {QStringLiteral("Not yet today"),
       QStringLiteral("Your {n}-day streak would love a few minutes this evening.")},
      {QStringLiteral("Easy evening win"),
       QStringLiteral("Quiet night in? Press play and keep the streak.")},
      {QStringLiteral("One small listen"),
       QStringLiteral("That is all it takes to hold a {n}-day streak.")},
  };
  return variants;
}

// The wording holds only when {next} is exactly one more than {n}: with 6 and 7 it reads "You are
// on 6. Today gets you to 7."
const CopyVariants& milestoneNear() {
  static const CopyVariants variants{
      {QStringLiteral("One day from {next}"),
       QStringLiteral("Listen today and you hit a {next}-day streak.")},
      {QStringLiteral("{next} days is close"),
       QStringLiteral("You are on {n}. Today gets you to {next}.")},
      {QStringLiteral("Almost a {next}-day streak"),
       QStringLiteral("A short listen tonight makes it happen.")},
      {QStringLiteral("Nearly there"),
       QStringLiteral("{days} so far. One more and it is {next}.")},
  };
  return variants;
}

// Some texts put {n} before a plural "days", which suits runs of two or more, the shortest that
// LiveStreak::lostAt reports as lost.
const CopyVariants& streakLost() {
  static const CopyVariants variants{
      {QStringLiteral("Streaks break. People keep going."),
       QStringLiteral("Your {n}-day run was real. Start a new one today, any length.")},
      {QStringLiteral("That {n}-day streak counted"),
       QStringLiteral("Missing a day happens to everyone. Today is a fresh start.")},
      {QStringLiteral("No big deal"),
       QStringLiteral("Those {n} days of listening still happened. Round two whenever you are ready.")},
      {QStringLiteral("Back whenever you like"),
       QStringLiteral("Your streak reset, your books did not. Pick up where you left off.")},
      {QStringLiteral("Life got in the way"),
       QStringLiteral("It does. You had {n} good days. A short listen restarts the count.")},
      {QStringLiteral("Fresh page"),
       QStringLiteral("The {n}-day streak is behind you. Day one can be five minutes.")},
  };
  return variants;
}

// No variant here has a placeholder, so fill returns the text as written whatever values are
// passed.
const CopyVariants& welcomeBack2d() {
  static const CopyVariants variants{
      {QStringLiteral("Missed you"),
       QStringLiteral("A couple of quiet days. Your place is saved when you want it.")},
      {QStringLiteral("Still here"),
       QStringLiteral("Your book is right where you left it.")},
      {QStringLiteral("Ready when you are"),
       QStringLiteral("No catching up needed. Just press play.")},
      {QStringLiteral("Quick return?"),
       QStringLiteral("Even five minutes brings the story back.")},
  };
  return variants;
}

const CopyVariants& welcomeBack7d() {
  static const CopyVariants variants{
      {QStringLiteral("It has been a week"),
       QStringLiteral("Nothing is lost. Your progress and place are saved.")},
      {QStringLiteral("Come back to it"),
       QStringLiteral("A short session is enough to get back in.")},
      {QStringLiteral("Welcome back, whenever"),
       QStringLiteral("Start with one chapter. The rest will follow.")},
      {QStringLiteral("A week away"),
       QStringLiteral("The book will not mind. Want to continue?")},
  };
  return variants;
}

// Three variants equal the memory's length, so once three picks are stored each variant is a
// candidate again and the last text may repeat at once.
const CopyVariants& welcomeBack21d() {
  static const CopyVariants variants{
      {QStringLiteral("Long time"),
       QStringLiteral("No pressure. If you feel like listening, everything is where you left it.")},
      {QStringLiteral("Your shelf misses you"),
       QStringLiteral("Pick any book and press play. Short is fine.")},
      {QStringLiteral("Whenever you are ready"),
       QStringLiteral("Your library and progress are all still here.")},
  };
  return variants;
}

// Only the first variant needs {title}; the other two also appear in welcomeBack21d, at different
// positions.
const CopyVariants& welcomeBack21dWithTitle() {
  static const CopyVariants variants{
      {QStringLiteral("Still thinking about {title}?"),
       QStringLiteral("It has been a while. Your place is saved.")},
      {QStringLiteral("Long time"),
       QStringLiteral("No pressure. If you feel like listening, everything is where you left it.")},
      {QStringLiteral("Your shelf misses you"),
       QStringLiteral("Pick any book and press play. Short is fine.")},
  };
  return variants;
}
}  // namespace pools

}  // namespace vn::notifications
