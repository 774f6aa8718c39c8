// Picking the companion's moment, its provider and the seen stamp.
#include "desktop/features/companion/companion_moment.h"

#include <QPointer>

#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/sleep_timer.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/settled_value.h"
#include "shared/l10n/app_localizations.h"

namespace vn::desktopcompanion {

namespace {

constexpr qint64 kRefreshAfterMs = 30 * 60 * 1000;
constexpr qint64 kFirstLookBackSecs = 24 * 60 * 60;
constexpr qint64 kWelcomeBackSecs = 7 * 24 * 60 * 60;
constexpr int kDefaultQuietStart = 22;
constexpr int kDefaultQuietEnd = 8;
const QString kQuietStartKey = QStringLiteral("notif_quiet_start");
const QString kQuietEndKey = QStringLiteral("notif_quiet_end");

// Strictly later: an event at the very time of the threshold does not count, nor does one without
// a time.
bool after(const std::optional<QDateTime>& when, const QDateTime& threshold) { return when && *when > threshold; }

// What the pick reads before it awaits anything.
struct Snapshot {
  QDateTime now;
  std::optional<QDateTime> lastSeen;
  int quietStart = kDefaultQuietStart;
  int quietEnd = kDefaultQuietEnd;
};

// Runs without suspending. A stored time that is missing or does not parse leaves lastSeen empty,
// which pickCompanionMoment() treats as a first visit.
Snapshot snapshot(services::Ref& ref) {
  Snapshot s;
  s.now = ref.read(repositories::clockProvider)();
  const auto store = ref.read(prefs::sharedPrefsProvider);
  if (const auto text = store->getString(QString::fromLatin1(kCompanionLastSeenKey))) {
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (parsed.isValid()) s.lastSeen = parsed;
  }
  s.quietStart = static_cast<int>(store->getInt(kQuietStartKey).value_or(kDefaultQuietStart));
  s.quietEnd = static_cast<int>(store->getInt(kQuietEndKey).value_or(kDefaultQuietEnd));
  return s;
}

// The arguments are taken by value because the coroutine outlives the call that starts it; a
// reference to the caller's snapshot would dangle after the first suspension. The registry is held
// weakly and can go away while a query runs.
QCoro::Task<CompanionMoment> computeMoment(QPointer<services::Registry> registry, Snapshot s) {
  if (!registry) throw std::runtime_error("the companion's moment outlived its registry");
  const int streak = (co_await services::settledValue(*registry, db::streakStateProvider)).current;
  std::shared_ptr<db::AppDatabase> database = registry->read(db::databaseProvider);
  const std::optional<db::Book> finished = co_await database->bookDao().latestFinishedBook();
  // Named: a temporary inside an awaited call is destroyed twice by this compiler.
  db::CharactersDao characters = database->charactersDao();
  const std::optional<db::BookCharacter> character = co_await characters.latestCharacter();
  const std::optional<QDateTime> chapterAt = co_await database->bookDao().latestChapterCompletedAt();
  const std::optional<QDateTime> quoteAt = co_await database->bookDao().latestQuoteAt();
  // The registry may have been destroyed during the awaits above. The throw fails the moment,
  // which the greeting shows as `none`, and keeps the sleep timer lookup below from using a null
  // pointer.
  if (!registry) throw std::runtime_error("the companion's moment outlived its registry");
  MomentInputs in;
  // The time of the snapshot, not of the end of the queries, so slow queries do not shift the
  // pick.
  in.now = s.now;
  in.lastSeen = s.lastSeen;
  in.bedtimeHour = isBedtimeHour(s.now.time().hour(), s.quietEnd, s.quietStart);
  in.streak = streak;
  if (finished) {
    in.finishedAt = finished->finishedAt;
    in.finishedTitle = finished->title;
  }
  if (character) {
    in.characterCreatedAt = character->createdAt;
    in.characterName = character->name;
  }
  in.chapterCompletedAt = chapterAt;
  in.quoteAt = quoteAt;
  // A timer nobody has made yet is off: reading it would make the player.
  in.sleepTimerActive = registry->exists(player::sleepTimerProvider) &&
                        registry->read(player::sleepTimerProvider).mode != player::SleepTimerMode::off;
  co_return pickCompanionMoment(in);
}

// Runs detached, so it owns its store and text. A failed write is only logged: the seen flag stays
// true, and the next pick compares with the older stored time.
QCoro::Task<void> writeSeen(std::shared_ptr<prefs::PreferenceStore> store, QString when) {
  try {
    co_await store->setString(QString::fromLatin1(kCompanionLastSeenKey), when);
  } catch (const std::exception& e) {
    diagnostics::AppLog::error(QStringLiteral("companion: seen stamp"), e);
  }
}

}  // namespace

// The switch has no default, so a compiler can warn about a kind that is added and not handled.
// The return after it serves a value outside the enum. fx() and note() are built the same way.
CompanionPose CompanionMoment::pose() const {
  switch (kind) {
    case CompanionMomentKind::bookFinished:
    case CompanionMomentKind::streakKept: return CompanionPose::pleased;
    case CompanionMomentKind::chapterDone:
    case CompanionMomentKind::metCharacter: return CompanionPose::look;
    case CompanionMomentKind::bedtime: return CompanionPose::asleep;
    case CompanionMomentKind::none:
    case CompanionMomentKind::quoteKept:
    case CompanionMomentKind::welcomeBack: return CompanionPose::rest;
  }
  return CompanionPose::rest;
}

CompanionFxSet CompanionMoment::fx() const {
  switch (kind) {
    case CompanionMomentKind::bookFinished:
    case CompanionMomentKind::streakKept: return {CompanionFx::star};
    case CompanionMomentKind::chapterDone: return {CompanionFx::bookmark};
    case CompanionMomentKind::metCharacter: return {CompanionFx::card};
    case CompanionMomentKind::quoteKept: return {CompanionFx::strip};
    case CompanionMomentKind::bedtime: return {CompanionFx::z};
    case CompanionMomentKind::none:
    case CompanionMomentKind::welcomeBack: return {};
  }
  return {};
}

std::optional<QString> CompanionMoment::note(const l10n::AppLocalizations& strings, const QString& firstName) const {
  switch (kind) {
    case CompanionMomentKind::none: return std::nullopt;
    case CompanionMomentKind::bookFinished: return strings.companionMomentBookFinished(bookTitle.value_or(QString()));
    case CompanionMomentKind::chapterDone: return strings.companionMomentChapterDone();
    // A moment without a day count reads as a streak of one day.
    case CompanionMomentKind::streakKept: return strings.companionMomentStreakKept(streakDays.value_or(1));
    case CompanionMomentKind::metCharacter: return strings.companionMomentMetCharacter(characterName.value_or(QString()));
    case CompanionMomentKind::quoteKept: return strings.companionMomentQuoteKept();
    case CompanionMomentKind::bedtime: return strings.companionMomentBedtime(firstName);
    case CompanionMomentKind::welcomeBack: return strings.companionWelcomeBack(firstName);
  }
  return std::nullopt;
}

// The first match wins, so the order of the tests is the priority: a finished book hides a chapter
// finished at the same time. Events count when they are later than the last showing, or than 24
// hours ago when there was none.
CompanionMoment pickCompanionMoment(const MomentInputs& in) {
  const QDateTime threshold = in.lastSeen ? *in.lastSeen : in.now.addSecs(-kFirstLookBackSecs);
  if (after(in.finishedAt, threshold)) {
    return {CompanionMomentKind::bookFinished, in.finishedTitle.value_or(QString()), std::nullopt, std::nullopt};
  }
  if (after(in.chapterCompletedAt, threshold)) return {CompanionMomentKind::chapterDone, std::nullopt, std::nullopt, std::nullopt};
  // The streak goes by calendar day, not by hours: last seen at 23:50 and now 00:10 shows it,
  // while a second look on the same day does not. A streak of 0 is skipped.
  if (in.streak >= 1 && (!in.lastSeen || in.lastSeen->date() < in.now.date())) {
    return {CompanionMomentKind::streakKept, std::nullopt, std::nullopt, in.streak};
  }
  if (after(in.characterCreatedAt, threshold)) {
    return {CompanionMomentKind::metCharacter, std::nullopt, in.characterName.value_or(QString()), std::nullopt};
  }
  if (after(in.quoteAt, threshold)) return {CompanionMomentKind::quoteKept, std::nullopt, std::nullopt, std::nullopt};
  if (in.sleepTimerActive || in.bedtimeHour) return {CompanionMomentKind::bedtime, std::nullopt, std::nullopt, std::nullopt};
  // A first visit gets no welcome back. Otherwise the absence must reach 7 full days, 604800
  // seconds: 6 days and 23 hours gives `none`, exactly 7 days gives the welcome.
  if (!in.lastSeen || in.lastSeen->secsTo(in.now) < kWelcomeBackSecs) return {};
  return {CompanionMomentKind::welcomeBack, std::nullopt, std::nullopt, std::nullopt};
}

// Hours before noon give false whatever the quiet time is, and equal bounds mean no quiet time.
// With 22 to 8, hours 22 and 23 are true while 21 and 3 are false. With 13 to 17, hours 13 to 16
// are true, since the end is exclusive.
bool isBedtimeHour(int hour, int quietEnd, int quietStart) {
  if (hour < 12 || hour < quietStart || quietStart == quietEnd) return false;
  if (quietStart < quietEnd) return hour >= quietStart && hour < quietEnd;
  return hour >= quietStart || hour < quietEnd;
}

// Exactly 30 minutes is enough. If the clock was set back in the meantime the difference is
// negative and nothing is refreshed.
bool shouldRefreshMoment(const QDateTime& awaySince, const QDateTime& now) {
  return awaySince.msecsTo(now) >= kRefreshAfterMs;
}

const services::NotifierProvider<MomentNotifier> companionMomentProvider{
    "companionMomentProvider", [](services::Ref& ref) {
      // The last showing is read before anything is awaited, so the stamp the
      // greeting writes after this frame only counts for the next pick.
      Snapshot s = snapshot(ref);
      // The task gets a QPointer because it can still be suspended when the registry is destroyed.
      return std::make_shared<MomentNotifier>(computeMoment(QPointer(&ref.registry()), std::move(s)));
    }};

const services::NotifierProvider<MomentSeen> companionMomentSeenProvider{
    "companionMomentSeenProvider", [](services::Ref&) { return std::make_shared<MomentSeen>(); }};

// Writes at most once for a showing. The flag returns to false in CompanionLifecycle::track(),
// after which the next call stamps again.
void markCompanionMomentSeen(services::Registry& registry) {
  auto seen = registry.notifier(companionMomentSeenProvider);
  if (seen->state()) return;
  // Set before the write, so a second call before it ends writes nothing.
  seen->set(true);
  // The time is read here and not taken from the snapshot, so the stamp is the moment of showing.
  // An event between the pick and this stamp is older than the next threshold.
  const QDateTime now = registry.read(repositories::clockProvider)().toLocalTime();
  diagnostics::runDetached(writeSeen(registry.read(prefs::sharedPrefsProvider), companion::isoText(now)));
}

}  // namespace vn::desktopcompanion
