// The companion's moment: the one thing it reacts to when the user comes
// back to Home (a finished book, a chapter, a streak day, a character met, a
// quote kept, bedtime, a long absence), picked once from the library's recent
// activity and kept until the window's lifecycle asks for a fresh one; and the
// "seen" stamp in the preferences that the next pick compares against.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "desktop/features/companion/companion_avatar.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

namespace vn::l10n {
class AppLocalizations;
}

namespace vn::desktopcompanion {

// When the greeting last showed a freshly picked moment: local time, ISO 8601 without a zone.
inline constexpr char kCompanionLastSeenKey[] = "companion_last_seen_at";

enum class CompanionMomentKind { none, bookFinished, chapterDone, streakKept, metCharacter, quoteKept, bedtime, welcomeBack };

struct CompanionMoment {
  CompanionMomentKind kind = CompanionMomentKind::none;
  std::optional<QString> bookTitle{};
  std::optional<QString> characterName{};
  std::optional<int> streakDays{};

  bool operator==(const CompanionMoment&) const = default;

  CompanionPose pose() const;
  // Empty or one effect.
  CompanionFxSet fx() const;
  // The line beside the greeting; none for `none`.
  std::optional<QString> note(const l10n::AppLocalizations& strings, const QString& firstName) const;
};

// The activity a moment is picked from; every time but `now` may be missing.
struct MomentInputs {
  bool bedtimeHour = false;
  std::optional<QDateTime> lastSeen;
  std::optional<QDateTime> finishedAt;
  std::optional<QString> finishedTitle;
  std::optional<QDateTime> chapterCompletedAt;
  std::optional<QDateTime> characterCreatedAt;
  std::optional<QString> characterName;
  std::optional<QDateTime> quoteAt;
  QDateTime now;
  bool sleepTimerActive = false;
  int streak = 0;
};

// The first rule that holds: a book finished, a chapter completed, a streak
// day not yet greeted, a character met, a quote kept (each after the last
// showing, or within the last 24 hours when there was none), bedtime, and a
// welcome back after seven days away.
CompanionMoment pickCompanionMoment(const MomentInputs& in);

// From noon on, inside the quiet hours (start up to end, across midnight
// when start is later), at or after their start.
bool isBedtimeHour(int hour, int quietEnd, int quietStart);

// At least 30 minutes lie between the two times.
bool shouldRefreshMoment(const QDateTime& awaySince, const QDateTime& now);

// Computed once from the preferences and the database and kept; invalidating
// it picks again. A failing read makes it an error.
using MomentNotifier = services::FutureNotifier<CompanionMoment>;
extern const services::NotifierProvider<MomentNotifier> companionMomentProvider;

// Whether the stamp for the current moment has been taken (initially false).
class MomentSeen final : public services::Notifier<bool> {
 public:
  MomentSeen() : Notifier(false) {}
  void set(bool seen) { setState(seen); }
};
extern const services::NotifierProvider<MomentSeen> companionMomentSeenProvider;

// Once per moment: marks it seen, then stores the current local time as the
// last showing. A failing write is logged.
void markCompanionMomentSeen(services::Registry& registry);

}  // namespace vn::desktopcompanion
