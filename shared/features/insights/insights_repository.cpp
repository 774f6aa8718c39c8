// The real insights repository over the library database.
#include "shared/features/insights/insights_repository.h"

#include "shared/core/db/app_database.h"
#include "shared/core/services/recomputing_stream.h"

namespace vn::insights {

namespace {

// One event after every committed write to any of `tables`.
services::Triggers tableTriggers(std::shared_ptr<db::AppDatabase> db, QStringList tables) {
  // Subscribing happens when the returned function is called, so one Triggers value can be kept in
  // the options before anything listens. The token ties the later unsubscribe to this
  // subscription.
  return [db, tables](std::function<void()> onEvent) -> services::TriggerHold {
    const int token = db->changes().subscribe([tables, onEvent](const db::TableUpdates& updates) {
      if (db::touchesAny(updates, tables)) onEvent();
    });
    // The release function keeps only a weak reference: a hold that outlives the database neither
    // prolongs its life nor calls into it, and then skips the unsubscribe.
    std::weak_ptr<db::AppDatabase> weak = db;
    return services::TriggerHold(nullptr, [weak, token](void*) {
      if (auto alive = weak.lock()) alive->changes().unsubscribe(token);
    });
  };
}

// Has its own name because inside the class the member untilNextLocalDay() hides the free function
// of that name.
std::chrono::milliseconds untilNextLocalDayOf(const InsightsContext& ctx) { return untilNextLocalDay(ctx.zone(), ctx.now()); }

}  // namespace

// db is copied into both db_ and the context, so each shares ownership. A null `timers` selects
// the system clock, so timers_ is set either way.
RealInsightsRepository::RealInsightsRepository(std::shared_ptr<db::AppDatabase> db, InsightsConfig config,
                                               std::shared_ptr<clock::Clock> timers)
    : db_(db),
      ctx_(std::make_shared<const InsightsContext>(db, std::move(config))),
      timers_(timers ? std::move(timers) : clock::systemClock()) {}

std::chrono::milliseconds RealInsightsRepository::untilNextLocalDay() const { return untilNextLocalDayOf(*ctx_); }

// Joins one compute function to the tables that should wake it. `tables` has to name each table
// whose writes must show soon: a write to an unlisted one is picked up only by the next
// recomputation that something else causes.
template <class T, class Compute>
InsightsStream<T> RealInsightsRepository::watch(QStringList tables, Compute compute) {
  services::RecomputeOptions<T> options;
  options.settle = kDebounce;
  options.triggers = tableTriggers(db_, std::move(tables));
  options.clock = timers_;
  // The closures share the context instead of capturing `this`, so a stream can go on after the
  // repository is gone.
  std::shared_ptr<const InsightsContext> ctx = ctx_;
  // A function, not a fixed delay, so the wait is measured from the context's clock at the moment
  // it is asked for.
  options.refreshAfter = [ctx] { return untilNextLocalDayOf(*ctx); };
  // The compute functions take the context by reference, and their tasks may suspend. The ctx
  // captured here keeps that reference valid while this function lives.
  return services::watchRecomputed<T>([ctx, compute]() { return compute(*ctx); }, std::move(options));
}

InsightsStream<InsightsOverview> RealInsightsRepository::watchOverview(TimeRange range) {
  return watch<InsightsOverview>(
      {QStringLiteral("listening_sessions"), QStringLiteral("daily_word_stats"), QStringLiteral("books"),
       QStringLiteral("user_goals")},
      [range](const InsightsContext& ctx) { return computeOverview(ctx, range); });
}

InsightsStream<DailySeries> RealInsightsRepository::watchDailySeries(TimeRange range) {
  return watch<DailySeries>({QStringLiteral("listening_sessions"), QStringLiteral("daily_word_stats")},
                            [range](const InsightsContext& ctx) { return computeDailySeries(ctx, range); });
}

InsightsStream<ActivityMatrix> RealInsightsRepository::watchActivityMatrix(TimeRange range) {
  return watch<ActivityMatrix>({QStringLiteral("listening_sessions")},
                               [range](const InsightsContext& ctx) { return computeActivityMatrix(ctx, range); });
}

InsightsStream<ListeningSplit> RealInsightsRepository::watchListeningSplit(TimeRange range) {
  return watch<ListeningSplit>({QStringLiteral("listening_sessions")},
                               [range](const InsightsContext& ctx) { return computeListeningSplit(ctx, range); });
}

InsightsStream<InsightsDataSummary> RealInsightsRepository::watchDataSummary(TimeRange range) {
  return watch<InsightsDataSummary>(
      {QStringLiteral("listening_sessions"), QStringLiteral("daily_word_stats"), QStringLiteral("books")},
      [range](const InsightsContext& ctx) { return computeDataSummary(ctx, range); });
}

InsightsStream<GenreMix> RealInsightsRepository::watchGenreMix(TimeRange range) {
  return watch<GenreMix>({QStringLiteral("listening_sessions"), QStringLiteral("books")},
                         [range](const InsightsContext& ctx) { return computeGenreMix(ctx, range); });
}

// The limit is fixed when the stream is made, like the range; another limit needs another stream.
InsightsStream<BookBreakdown> RealInsightsRepository::watchBookBreakdown(TimeRange range, int limit) {
  return watch<BookBreakdown>(
      {QStringLiteral("listening_sessions"), QStringLiteral("books")},
      [range, limit](const InsightsContext& ctx) { return computeBookBreakdown(ctx, range, limit); });
}

InsightsStream<BookProgressList> RealInsightsRepository::watchBookProgress() {
  return watch<BookProgressList>({QStringLiteral("books"), QStringLiteral("listening_sessions")},
                                 [](const InsightsContext& ctx) { return computeBookProgress(ctx); });
}

// The id narrows the computation, not the triggers: a session written for another book also
// recomputes this stream.
InsightsStream<BookInsights> RealInsightsRepository::watchBook(QString bookId) {
  return watch<BookInsights>(
      {QStringLiteral("books"), QStringLiteral("listening_sessions"), QStringLiteral("comprehension_checkpoints"),
       QStringLiteral("progress_events"), QStringLiteral("book_word_counts")},
      [bookId](const InsightsContext& ctx) { return computeBookInsights(ctx, bookId); });
}

// A write to earned_milestones alone is enough to refresh the board, without any new listening.
InsightsStream<MilestoneBoard> RealInsightsRepository::watchMilestones() {
  return watch<MilestoneBoard>(
      {QStringLiteral("earned_milestones"), QStringLiteral("milestones"), QStringLiteral("listening_sessions"),
       QStringLiteral("daily_word_stats"), QStringLiteral("books"), QStringLiteral("comprehension_checkpoints")},
      [](const InsightsContext& ctx) { return computeMilestones(ctx); });
}

}  // namespace vn::insights
