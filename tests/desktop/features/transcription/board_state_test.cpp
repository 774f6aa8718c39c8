// The board's phase, the chapter states and the summary, and the chapter
// board as its provider builds it from the tools and the job stream.
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/board_state.h"
#include "desktop/features/transcription/mock_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"

#include "desktop/data/settings/app_settings.h"
#include "tests/desktop/features/transcription/transcription_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;
using S = ChapterState;

// Builds jobs and chapter coverages by hand and compares what the board derives from them: its
// phase, a state for each chapter and a summary. The first tests call the pure functions and need
// no event loop. The later ones put mock tools, and where needed a job stream, into a Registry,
// change one input and wait until the provider has followed. A job made here has no active
// chapter, no scope and a progress of 0.2 unless told otherwise, and that progress matters
// wherever a result depends on whether work has begun.
TranscriptionJob job(TranscriptStatus status, TranscriptionPhase phase = TranscriptionPhase::none,
                     std::optional<int> active = std::nullopt, std::optional<std::set<int>> scope = std::nullopt,
                     double progress = 0.2) {
  TranscriptionJob j;
  j.bookId = QStringLiteral("b1");
  j.status = status;
  j.phase = phase;
  j.activeChapterIdx = active;
  j.chapterIdxs = std::move(scope);
  j.progress = progress;
  return j;
}

// The values are the chapter's index, its length and covered time in ms, then a finished flag and
// a failed flag.
ChapterCoverage done(int i) { return {i, 60'000, 60'000, true, false}; }
// 20 s of 60 s covered, so this chapter adds 40'000 ms to what remains.
ChapterCoverage partial(int i) { return {i, 60'000, 20'000, false, false}; }
ChapterCoverage fresh(int i) { return {i, 60'000, 0, false, false}; }
// Differs from a fresh chapter only in the last flag, so a failed state comes from that flag and
// not from the missing coverage.
ChapterCoverage broken(int i) { return {i, 60'000, 0, false, true}; }

// Keeps only the states, in the order of the coverage, so position i of an expected list is
// chapter i of the book.
std::vector<S> states(const std::vector<ChapterCoverage>& coverage, const std::optional<TranscriptionJob>& j) {
  std::vector<S> out;
  for (const ChapterStatus& s : deriveChapterStatuses(coverage, j)) out.push_back(s.state);
  return out;
}

TEST(BoardStateTest, PhaseTable) {
  using P = TranscriptionBoardPhase;
  using Ph = TranscriptionPhase;
  struct Case {
    std::optional<TranscriptionJob> job;
    P phase;
  };
  // The status decides first and the phase only refines queued and running jobs. A running job
  // that is preparing shows as preparing at progress 0.0 but as running at 0.01, which is why
  // those two rows give their progress. A queued job shows as preparing even at the default 0.2.
  // Paused and failed jobs ignore their phase.
  const std::vector<Case> cases{
      {std::nullopt, P::idle},
      {job(TranscriptStatus::none, Ph::transcribing), P::idle},
      {job(TranscriptStatus::queued, Ph::downloadingModel), P::downloadingModel},
      {job(TranscriptStatus::queued, Ph::waitingOtherWindow), P::waitingOtherWindow},
      {job(TranscriptStatus::queued, Ph::preparing), P::preparing},
      {job(TranscriptStatus::queued, Ph::transcribing), P::queued},
      {job(TranscriptStatus::running, Ph::waitingOtherWindow), P::waitingOtherWindow},
      {job(TranscriptStatus::running, Ph::preparing, {}, {}, 0.0), P::preparing},
      {job(TranscriptStatus::running, Ph::preparing, {}, {}, 0.01), P::running},
      {job(TranscriptStatus::running, Ph::downloadingModel), P::running},
      {job(TranscriptStatus::paused, Ph::transcribing), P::paused},
      {job(TranscriptStatus::partial), P::idle},
      {job(TranscriptStatus::synced), P::idle},
      {job(TranscriptStatus::failed, Ph::preparing), P::failed},
  };
  // The rows have no names, so a failure prints the row's index, counted from 0.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(boardPhaseOf(cases[i].job), cases[i].phase) << "case " << i;
}

TEST(BoardStateTest, ChapterStates) {
  // Chapters 2 and 4 are both fresh, so the table can show one as the current chapter and the
  // other as a chapter the job has yet to reach.
  const std::vector<ChapterCoverage> book{done(0), partial(1), fresh(2), broken(3), fresh(4)};
  struct Case {
    const char* what;
    std::optional<TranscriptionJob> job;
    std::vector<S> states;
  };
  // A queued job without a scope claims each unfinished chapter, even one whose file failed. Once
  // it runs, chapters before the active one keep their file state and later ones are queued. With
  // scope {2, 4} and active chapter 1, chapter 2 is taken as current, while chapter 3 stays failed
  // because the job won't touch it. A paused job differs: unfinished chapters before the current
  // one are queued too.
  const std::vector<Case> cases{
      {"no job: file states", std::nullopt, {S::done, S::partial, S::none, S::failed, S::none}},
      {"synced job: file states", job(TranscriptStatus::synced), {S::done, S::partial, S::none, S::failed, S::none}},
      {"queued", job(TranscriptStatus::queued), {S::done, S::queued, S::queued, S::queued, S::queued}},
      {"running on its active chapter", job(TranscriptStatus::running, TranscriptionPhase::transcribing, 2),
       {S::done, S::partial, S::transcribing, S::queued, S::queued}},
      {"running, active chapter out of scope: first incomplete in scope",
       job(TranscriptStatus::running, TranscriptionPhase::transcribing, 1, std::set<int>{2, 4}),
       {S::done, S::partial, S::transcribing, S::failed, S::queued}},
      {"waiting for the other window", job(TranscriptStatus::running, TranscriptionPhase::waitingOtherWindow, 2),
       {S::done, S::partial, S::queued, S::queued, S::queued}},
      {"paused", job(TranscriptStatus::paused, TranscriptionPhase::none, 3),
       {S::done, S::queued, S::queued, S::paused, S::queued}},
      {"paused with nothing incomplete in scope", job(TranscriptStatus::paused, TranscriptionPhase::none, {}, std::set<int>{0}),
       {S::done, S::partial, S::none, S::failed, S::none}},
      {"failed: only the current chapter and failed files", job(TranscriptStatus::failed, TranscriptionPhase::none, 2),
       {S::done, S::partial, S::failed, S::failed, S::none}},
  };
  for (const Case& c : cases) EXPECT_EQ(states(book, c.job), c.states) << c.what;
}

TEST(BoardStateTest, FractionsRemainingAndSummary) {
  // A chapter of no length has fraction 0 instead of a division by zero.
  const ChapterCoverage empty{5, 0, 0, false, false};
  EXPECT_EQ(empty.fraction(), 0.0);
  EXPECT_EQ(empty.remainingMs(), 0);
  // Coverage may run past the chapter's end. The fraction stops at 1 and the remainder at 0, not
  // at -500.
  const ChapterCoverage over{6, 1000, 1500, false, false};
  EXPECT_EQ(over.fraction(), 1.0);
  EXPECT_EQ(over.remainingMs(), 0);
  // A third has no exact binary value, so this catches a remainder that loses a millisecond on the
  // way through the fraction.
  const ChapterCoverage third{7, 3, 1, false, false};
  EXPECT_EQ(third.remainingMs(), 2);

  const std::vector<ChapterCoverage> book{done(0), partial(1), fresh(2), broken(3), {4, 3, 1, false, false}};
  const auto statuses = deriveChapterStatuses(book, std::nullopt);
  const BoardSummary all = summarise(statuses, std::nullopt);
  EXPECT_EQ(all.chapters, 5);
  EXPECT_EQ(all.done, 1);
  // Chapters 1 and 4. The failed chapter is counted apart and not as partial.
  EXPECT_EQ(all.partial, 2);
  EXPECT_EQ(all.failed, 1);
  // 1 ms of the 3 ms chapter: round(1/3 x 3) = 1.
  EXPECT_EQ(all.coveredMs, 60'000 + 20'000 + 1);
  // The failed chapter still counts with its whole 60'000 ms, next to 40'000 for the partial one,
  // 60'000 for the fresh one and 2 for the short one.
  EXPECT_EQ(all.remainingMs, 40'000 + 60'000 + 60'000 + 2);
  // Chapter 0 is finished and adds nothing, so only the 40'000 ms of chapter 1 remain in this
  // scope.
  EXPECT_EQ(summarise(statuses, std::set<int>{1, 0}).remainingMs, 40'000);
}

TEST(BoardStateTest, BoardFindsChaptersAndScopesItsSummaryToAnActiveJob) {
  const std::vector<ChapterCoverage> book{done(0), partial(1), fresh(2)};
  const ChapterBoard running =
      chapterBoardOf(book, job(TranscriptStatus::running, TranscriptionPhase::transcribing, 2, std::set<int>{2}));
  EXPECT_EQ(running.phase, TranscriptionBoardPhase::running);
  EXPECT_EQ(running.statusOf(2)->state, S::transcribing);
  // An index the book doesn't have gives an empty result, so callers must test it before using the
  // state.
  EXPECT_EQ(running.statusOf(9), std::nullopt);
  // Ordinals count from 1, so chapter index 2 is the third.
  EXPECT_EQ(running.activeOrdinal(), 3);
  // Only chapter 2 is in scope; the 40'000 ms left in chapter 1 are outside the job.
  EXPECT_EQ(running.summary.remainingMs, 60'000);
  // A finished job's scope no longer limits the summary.
  const ChapterBoard synced = chapterBoardOf(book, job(TranscriptStatus::synced, TranscriptionPhase::none, {}, std::set<int>{2}));
  // 40'000 of chapter 1 and 60'000 of chapter 2, although the job's scope still names only chapter
  // 2.
  EXPECT_EQ(synced.summary.remainingMs, 100'000);
  EXPECT_EQ(synced.activeOrdinal(), std::nullopt);
}

// A service whose two watch calls return the same stream, whatever the book id. One add therefore
// reaches the active-job listeners and the book's listeners alike, so it suits tests with a single
// book.
class JobsOfOneBook : public repositories::TranscriptionService {
 public:
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> stream =
      std::make_shared<services::ValueStream<std::optional<TranscriptionJob>>>();
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watchActive() override { return stream; }
  std::shared_ptr<services::ValueStream<std::optional<TranscriptionJob>>> watch(const QString&) override { return stream; }
};

TEST(BoardStateTest, ProviderFollowsCoverageAndJob) {
  auto tools = std::make_shared<MockTranscriptionTools>();
  tools->coverage[QStringLiteral("b1")] = {partial(0), fresh(1)};
  auto jobs = std::make_shared<JobsOfOneBook>();
  services::Registry registry({transcriptionToolsProvider.overrideWithValue(tools),
                               repositories::transcriptionServiceProvider.overrideWithValue(jobs)});
  QObject context;
  std::optional<services::AsyncValue<ChapterBoard>> latest;
  registry.watch(chapterBoardProvider(QStringLiteral("b1")), &context,
                 [&](const services::AsyncValue<ChapterBoard>& v) { latest = v; });
  auto board = registry.read(chapterBoardProvider(QStringLiteral("b1")));
  // No job has been added to the stream yet. The board must still have a value, built from the
  // coverage alone, and be idle.
  ASSERT_TRUE(board.hasValue());
  EXPECT_EQ(board.value->phase, TranscriptionBoardPhase::idle);
  EXPECT_EQ(board.value->statuses[0].state, S::partial);

  // The wait below looks at what the watcher received, not at a fresh read, so it also proves that
  // listeners are told of the change.
  jobs->stream->add(job(TranscriptStatus::running, TranscriptionPhase::transcribing, 1));
  ASSERT_TRUE(test::waitUntil(
      [&] { return latest && latest->hasValue() && latest->value->phase == TranscriptionBoardPhase::running; }));
  EXPECT_EQ(latest->value->statuses[1].state, S::transcribing);

  // The error enters through the coverage stream the tools hand out for this book and must reach
  // the board's watcher as an error.
  tools->watchChapterCoverage(QStringLiteral("b1"))->addError(std::make_exception_ptr(std::runtime_error("unreadable")));
  EXPECT_TRUE(test::waitUntil([&] { return latest && latest->hasError(); }));
}

TEST(BoardStateTest, TheSpeedEstimateIsThePlansBenchmarkOrTypicalSpeedAndFollowsNewTests) {
  auto tools = std::make_shared<MockTranscriptionTools>();
  services::Registry registry({transcriptionToolsProvider.overrideWithValue(tools)});
  QObject context;
  std::optional<services::AsyncValue<std::optional<SpeedEstimate>>> latest;
  registry.watch(speedEstimateProvider, &context,
                 [&](const services::AsyncValue<std::optional<SpeedEstimate>>& v) { latest = v; });
  // An empty estimate is a valid result here, so hasValue is tested first: it tells "no estimate"
  // from "not worked out yet".
  const auto settled = [&](const std::optional<SpeedEstimate>& want) {
    return test::waitUntil([&] {
      const auto now = registry.read(speedEstimateProvider);
      return now.hasValue() && *now.value == want;
    });
  };
  EXPECT_TRUE(settled(SpeedEstimate{10.0, SpeedSource::typical, std::nullopt})) << "turbo on the card, no benchmark";

  tools->benchmarks[MockTranscriptionTools::benchmarkKey("turbo", true)] = SavedBenchmark{"GTX 1650", 23.5};
  // Storing a benchmark in the mock announces nothing by itself; the new revision makes the
  // provider look again.
  registry.notifier(benchmarkRevisionProvider)->bump();
  EXPECT_TRUE(settled(SpeedEstimate{23.5, SpeedSource::benchmark, QString("GTX 1650")})) << "a finished test counts";

  tools->plan.modelId = "no-such-model";
  registry.notifier(benchmarkRevisionProvider)->bump();
  EXPECT_TRUE(settled(std::nullopt)) << "a model outside the catalogue has no estimate";
}

TEST(BoardStateTest, EnginePlanFollowsTheEngineSettingsAndTheBenchmarkRevision) {
  auto tools = std::make_shared<HeldTools>();
  services::Registry registry({transcriptionToolsProvider.overrideWithValue(tools)});
  QObject context;
  registry.watch(enginePlanProvider, &context, [](const auto&) {});
  ASSERT_TRUE(test::waitUntil([&] { return registry.read(enginePlanProvider).hasValue(); }));
  EXPECT_EQ(registry.read(enginePlanProvider).value->modelId, "turbo");
  // The wait above may have read the provider many times, yet the plan was asked for once, so
  // reads don't repeat the work.
  EXPECT_EQ(tools->planCalls, 1);

  registry.notifier(benchmarkRevisionProvider)->bump();
  ASSERT_TRUE(test::waitUntil([&] { return tools->planCalls == 2; }));
  auto settings = registry.notifier(settings::settingsProvider);
  test::await(settings->update([](settings::AppSettings s) {
    s.sidebarExpanded = !s.sidebarExpanded;
    return s;
  }));
  // That nothing happens can't be waited for. Handling the pending events gives an unwanted
  // recomputation its chance to show before the count is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(tools->planCalls, 2);
  // Unlike the sidebar, the card switch is an input of the plan, so one more call is due.
  test::await(settings->update([](settings::AppSettings s) {
    s.useGpu = !s.useGpu;
    return s;
  }));
  ASSERT_TRUE(test::waitUntil([&] { return tools->planCalls == 3; }));
  test::await(settings->update([](settings::AppSettings s) {
    s.engineModel = QStringLiteral("large");
    return s;
  }));
  ASSERT_TRUE(test::waitUntil([&] { return tools->planCalls == 4; }));
}

}  // namespace
}  // namespace vn::transcription
