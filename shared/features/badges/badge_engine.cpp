// The badge engine's checks, earnings and backfill.
#include "shared/features/badges/badge_engine.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/milestone_dao.h"
#include "shared/core/db/daos/scalar_select.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/clock/clock.h"

#include <QDateTime>

#include <utility>
#include <variant>
#include <vector>

namespace vn::badges {

namespace {

// Turns app events into recorded badges: each event from the bus starts a detached coroutine that
// runs the checks fitting its kind one after another. A check reads a figure through a DAO,
// compares it with the step tables or thresholds below and hands the reached codes to earn, which
// records first and announces second. The backfill, started by the constructor and repeatable
// later, goes through the same path with announcing switched off. All of this work shares one
// State, owned jointly by the engine and the running coroutines, so work in progress can end after
// the engine is gone.
constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kMarathonMinutes = 180;
constexpr qint64 kComebackDays = 7;
constexpr qint64 kGenreExplorerGenres = 5;
constexpr qint64 kDeepDiverCheckpoints = 10;

// The rows of a table must rise in `atLeast`, because earnSteps stops at the first row the value
// misses.
struct Step {
  qint64 atLeast;
  const char* code;
};
constexpr Step kBookSteps[] = {{1, "books_1"},    {5, "books_5"},    {10, "books_10"},
                               {25, "books_25"},  {50, "books_50"},  {75, "books_75"},
                               {100, "books_100"}, {150, "books_150"}, {200, "books_200"}};
constexpr Step kWordSteps[] = {
    {10'000, "words_10k"}, {100'000, "words_100k"}, {500'000, "words_500k"}, {1'000'000, "words_1m"}};
// Listened time is compared in milliseconds, so the 10-hour step stands at 36,000,000.
constexpr Step kHourSteps[] = {{1 * kHourMs, "hours_1"},
                               {10 * kHourMs, "hours_10"},
                               {50 * kHourMs, "hours_50"},
                               {100 * kHourMs, "hours_100"},
                               {500 * kHourMs, "hours_500"}};

}  // namespace

// Checks of different events can interleave at every co_await on this state, so a check must not
// assume that a code is still unrecorded because it was so a moment ago; only the answer of the
// insert in earn settles that.
struct BadgeEngine::State {
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<events::AppEventBus> bus;
  std::shared_ptr<clock::Clock> clock;
  // Completed by firstBackfill when its pass is over, also after a step that threw, since backfill
  // catches the exception; a waiter is not left hanging by a failed read.
  async::Promise<std::monostate> initialBackfill;

  // Makes a new DAO for each use. Callers keep it in a local of their own coroutine so that it
  // outlives the reading they await from it.
  db::AnalyticsDao analytics() { return db::AnalyticsDao(*db, clock); }
  db::MilestoneDao milestones() { return db::MilestoneDao(*db, clock); }

  // Records `code`; announces it only when this call recorded it, so racing
  // earnings of one code end with one row and one announcement.
  QCoro::Task<void> earn(QString code, bool announce) {
    db::MilestoneDao dao = milestones();
    auto inserting = dao.earnIfNotAlready(code);
    const bool inserted = co_await std::move(inserting);
    // Reached only after the insert has returned, so a failed insert throws past this line and
    // nothing is announced for a badge that was not stored.
    if (inserted && announce) bus->add(events::MilestoneCrossed{code});
  }

  // Earns every step the value read reaches. The reading's source stays
  // with the caller until this ends.
  template <std::size_t N>
  QCoro::Task<void> earnSteps(QCoro::Task<qint64> reading, const Step (&steps)[N], bool announce) {
    const qint64 value = co_await std::move(reading);
    for (const Step& step : steps) {
      // A value of 12 against the book steps earns books_1, books_5 and books_10, then stops at
      // 25. Lower steps are tried again each time; those already recorded change nothing.
      if (value < step.atLeast) break;
      auto earning = earn(QString::fromLatin1(step.code), announce);
      co_await std::move(earning);
    }
  }

  // Earns `code` once the value read is at least `atLeast`.
  QCoro::Task<void> earnFrom(QCoro::Task<qint64> reading, qint64 atLeast, const char* code, bool announce) {
    if (co_await std::move(reading) < atLeast) co_return;
    auto earning = earn(QString::fromLatin1(code), announce);
    co_await std::move(earning);
  }

  QCoro::Task<void> checkBooks(bool announce) {
    auto earning = earnSteps(db->bookDao().totalHistoricalFinishedBooksCount(), kBookSteps, announce);
    co_await std::move(earning);
  }

  QCoro::Task<void> checkWords(bool announce) {
    db::AnalyticsDao dao = analytics();
    auto earning = earnSteps(dao.totalWordsAllTime(), kWordSteps, announce);
    co_await std::move(earning);
  }

  QCoro::Task<void> checkHours(bool announce) {
    db::AnalyticsDao dao = analytics();
    auto earning = earnSteps(dao.totalListenedMs(), kHourSteps, announce);
    co_await std::move(earning);
  }

  // Gives 0 when no daily word goal is stored, which both callers take as "no goal" along with any
  // stored target of zero or less.
  QCoro::Task<double> dailyTarget() {
    db::AnalyticsDao dao = analytics();
    auto reading = dao.getGoal(QStringLiteral("words_daily"));
    const auto goal = co_await std::move(reading);
    co_return goal ? static_cast<double>(goal->targetValue) : 0.0;
  }

  QCoro::Task<void> checkDailyGoal(bool announce) {
    auto readingTarget = dailyTarget();
    const double target = co_await std::move(readingTarget);
    // Without this exit a missing goal would become a target of 0, which a day with no words would
    // meet.
    if (target <= 0) co_return;
    db::AnalyticsDao dao = analytics();
    auto reading = dao.getWordsToday();
    const qint64 words = co_await std::move(reading);
    if (static_cast<double>(words) < target) co_return;
    auto earning = earn(QStringLiteral("special_goal_getter"), announce);
    co_await std::move(earning);
  }

  QCoro::Task<void> checkPerfectWeek(bool announce) {
    auto readingTarget = dailyTarget();
    const double target = co_await std::move(readingTarget);
    if (target <= 0) co_return;
    db::AnalyticsDao dao = analytics();
    auto reading = dao.dailyGoalMetLastNDays(target);
    if (!co_await std::move(reading)) co_return;
    auto earning = earn(QStringLiteral("special_perfect_week"), announce);
    co_await std::move(earning);
  }

  // Looks at today alone and always announces, so it fits live events only; the backfill tests the
  // best day in the history against the same 180 minutes.
  QCoro::Task<void> checkMarathonToday() {
    db::AnalyticsDao dao = analytics();
    auto earning = earnFrom(dao.getMinutesListenedToday(), kMarathonMinutes, "special_marathon_day", true);
    co_await std::move(earning);
  }

  QCoro::Task<void> checkGenres(bool announce) {
    db::AnalyticsDao dao = analytics();
    auto earning =
        earnFrom(dao.historicalDistinctGenresPlayedCount(), kGenreExplorerGenres, "special_genre_explorer", announce);
    co_await std::move(earning);
  }

  // The session decides only the read-along badge. The checkpoint total covers more than this
  // session and is tested even when the id finds no session.
  QCoro::Task<void> checkSession(QString sessionId) {
    db::AnalyticsDao dao = analytics();
    auto reading = dao.getSession(sessionId);
    const auto session = co_await std::move(reading);
    if (session && session->readAlongMs > 0) {
      auto earning = earn(QStringLiteral("focus_readalong"), true);
      co_await std::move(earning);
    }
    auto earning = earnFrom(dao.totalCheckpointsCount(), kDeepDiverCheckpoints, "focus_deep_10", true);
    co_await std::move(earning);
  }

  QCoro::Task<void> checkTimeOfDay() {
    // The hour is local time, as fromMSecsSinceEpoch gives it: 04:59 still counts for the night
    // owl, 05:00 to 05:59 for the early bird, and from 06:00 neither is earned.
    const int hour = QDateTime::fromMSecsSinceEpoch(clock->nowMs()).time().hour();
    if (hour <= 4) {
      auto earning = earn(QStringLiteral("focus_night_owl"), true);
      co_await std::move(earning);
    } else if (hour == 5) {
      auto earning = earn(QStringLiteral("focus_early_bird"), true);
      co_await std::move(earning);
    }
  }

  // Runs when a session starts and measures the gap up to now; the backfill has no such moment and
  // uses the longest gap between sessions instead.
  QCoro::Task<void> checkComeback() {
    db::AnalyticsDao dao = analytics();
    auto earning = earnFrom(dao.daysSinceLastListeningDay(), kComebackDays, "special_comeback", true);
    co_await std::move(earning);
  }

  // One event: its checks one after the other. Nothing is caught here; the
  // caller reports a failure and later checks of this event do not run.
  QCoro::Task<void> handle(events::AppEvent event) {
    // The pointers from get_if point into this coroutine's own copy of the event, so they stay
    // valid across the awaits. An event of a kind not listed here falls through without any check.
    if (const auto* started = std::get_if<events::SessionStarted>(&event)) {
      (void)started;
      auto t1 = checkTimeOfDay();
      co_await std::move(t1);
      auto t2 = checkComeback();
      co_await std::move(t2);
    } else if (const auto* ended = std::get_if<events::SessionEnded>(&event)) {
      auto t1 = checkSession(ended->sessionId);
      co_await std::move(t1);
      auto t2 = checkWords(true);
      co_await std::move(t2);
      auto t3 = checkHours(true);
      co_await std::move(t3);
      auto t4 = checkDailyGoal(true);
      co_await std::move(t4);
      auto t5 = checkPerfectWeek(true);
      co_await std::move(t5);
      auto t6 = checkMarathonToday();
      co_await std::move(t6);
      auto t7 = checkGenres(true);
      co_await std::move(t7);
    } else if (std::holds_alternative<events::BookCompleted>(event)) {
      auto t1 = checkBooks(true);
      co_await std::move(t1);
      // Genres are tested after a finished book as well as after a session; a repeat is cheap in
      // effect, because earn announces a code only when it inserts it.
      auto t2 = checkGenres(true);
      co_await std::move(t2);
    } else if (std::holds_alternative<events::TranscriptReady>(event)) {
      auto t = earn(QStringLiteral("special_first_transcript"), true);
      co_await std::move(t);
    } else if (std::holds_alternative<events::BookImported>(event)) {
      auto t = earn(QStringLiteral("special_first_import"), true);
      co_await std::move(t);
    }
  }

  // EXISTS yields 0 or 1, so a threshold of 1 turns the query into a yes or no. Announcing is
  // fixed to false, which ties this helper to the backfill.
  QCoro::Task<void> earnIfAny(const char* sql, const char* code) {
    auto earning = earnFrom(db::selectInteger(*db, QString::fromLatin1(sql)), 1, code, false);
    co_await std::move(earning);
  }

  // Repeats the live checks where they read totals, and swaps in history-wide figures where a live
  // check looks only at the present moment. The order matters on failure: a step that throws keeps
  // the later ones from running in this pass.
  QCoro::Task<void> backfillSteps() {
    auto s1 = checkBooks(false);
    co_await std::move(s1);
    auto s2 = checkWords(false);
    co_await std::move(s2);
    auto s3 = checkHours(false);
    co_await std::move(s3);
    auto s4 = earnIfAny("SELECT EXISTS(SELECT 1 FROM books)", "special_first_import");
    co_await std::move(s4);
    auto s5 = earnIfAny("SELECT EXISTS(SELECT 1 FROM books WHERE transcript_ready)", "special_first_transcript");
    co_await std::move(s5);
    auto s6 = checkDailyGoal(false);
    co_await std::move(s6);
    auto s7 = checkPerfectWeek(false);
    co_await std::move(s7);
    db::AnalyticsDao dao = analytics();
    // The longest listening day on record stands in for today's minutes, so a marathon from last
    // month is found too.
    auto s8 = earnFrom(dao.maxDailyMinutesListened(), kMarathonMinutes, "special_marathon_day", false);
    co_await std::move(s8);
    auto s9 = earnFrom(dao.longestSessionGapDays(), kComebackDays, "special_comeback", false);
    co_await std::move(s9);
    auto s10 = checkGenres(false);
    co_await std::move(s10);
  }

  // Serves both the first pass and backfillSilently. Passes may overlap or repeat, since earn
  // leaves an already recorded code alone.
  QCoro::Task<void> backfill() {
    try {
      auto pass = backfillSteps();
      co_await std::move(pass);
    } catch (...) {
      // The pass ends at the failing step; what it recorded stays, and the
      // next pass starts over.
      diagnostics::ignoreFailure("badges.backfill");
    }
  }
};

namespace {

// Nobody awaits this detached task, so an exception has to be caught here to be reported at all.
// The by-value `state` keeps State alive until the event has been dealt with.
QCoro::Task<void> handleAndReport(std::shared_ptr<BadgeEngine::State> state, events::AppEvent event) {
  try {
    auto handling = state->handle(std::move(event));
    co_await std::move(handling);
  } catch (...) {
    diagnostics::reportUncaughtAsync(std::current_exception());
  }
}

QCoro::Task<void> firstBackfill(std::shared_ptr<BadgeEngine::State> state) {
  auto pass = state->backfill();
  co_await std::move(pass);
  // Comes after the pass, so whoever waits on initialBackfill sees the badges it recorded.
  state->initialBackfill.complete(std::monostate{});
}

}  // namespace

BadgeEngine::BadgeEngine(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<events::AppEventBus> bus,
                         std::shared_ptr<clock::Clock> clock)
    : state_(std::make_shared<State>()) {
  state_->db = std::move(db);
  state_->bus = std::move(bus);
  // Leaving the clock out, as the default argument does, selects the system clock.
  state_->clock = clock ? std::move(clock) : clock::systemClock();
  // The listener holds State weakly: State owns the bus, so a strong pointer stored in the bus's
  // listener could keep both alive for good. State must be filled before listening, because a
  // handler uses all of its members.
  std::weak_ptr<State> weak = state_;
  subscription_ = state_->bus->listen([weak](const events::AppEvent& event) {
    if (auto state = weak.lock()) diagnostics::runDetached(handleAndReport(state, event));
  });
  // Started after the subscription, so events arriving during the pass are handled too. If both
  // reach the same code, whichever inserts it first decides whether it is announced.
  diagnostics::runDetached(firstBackfill(state_));
}

BadgeEngine::~BadgeEngine() { dispose(); }

QCoro::Task<void> BadgeEngine::backfillSilently() {
  // The copy keeps State alive should the engine be destroyed while this coroutine is suspended;
  // after the first await `this` must not be needed.
  auto state = state_;
  auto pass = state->backfill();
  co_await std::move(pass);
}

QCoro::Task<void> BadgeEngine::initialBackfill() {
  auto state = state_;
  auto waiting = state->initialBackfill.wait();
  co_await std::move(waiting);
}

// Stops new events only; handlers already running go on to their end. It can run twice for one
// engine, from the provider's dispose hook and again from the destructor, so the cancel has to
// bear repetition.
void BadgeEngine::dispose() { subscription_.cancel(); }

const services::Provider<std::shared_ptr<BadgeEngine>> badgeEngineProvider{
    "badgeEngineProvider", [](services::Ref& ref) {
      auto engine = std::make_shared<BadgeEngine>(ref.watch(db::databaseProvider), ref.read(events::appEventBusProvider));
      // A weak pointer keeps the dispose hook from prolonging the engine's life.
      std::weak_ptr<BadgeEngine> weak = engine;
      ref.onDispose([weak] {
        if (auto alive = weak.lock()) alive->dispose();
      });
      return engine;
    }};

}  // namespace vn::badges
