// The start flow over demo tools and recording dialogs, transcribing a book
// again with its toasts, and the dialog host over a real window.
#include "desktop/features/transcription/speed_estimate.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/features/transcription/transcription_dialogs.h"
#include "desktop/features/transcription/transcription_settings_cards.h"
#include "tests/desktop/features/transcription/transcription_fixture.h"
#include "shared/core/whisper/engine/speed_test_plan.h"
#include "shared/features/transcription/speed_test_service.h"
#include "tests/support/await_task.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>

namespace vn::transcription {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(SpeedEstimateTest, EtaWording) {
  // Below an hour the time is rounded to whole minutes: 90 s gives 2, and 9 min 29 s gives 9.
  // Longer times use coarser steps: 67 min becomes 1 h 5 min, 127 min falls back to 2 h and 128
  // min goes up to 2 h 15 min. 3599 s must read as 1 h, never as 60 min.
  const std::vector<std::pair<std::chrono::microseconds, QString>> cases{
      {seconds(59), "under a minute"},       {seconds(60), "about 1 min"},
      {seconds(90), "about 2 min"},          {minutes(9) + seconds(29), "about 9 min"},
      {minutes(67), "about 1 h 5 min"},      {minutes(119), "about 2 h"},
      {minutes(127), "about 2 h"},           {minutes(128), "about 2 h 15 min"},
      {seconds(3599), "about 1 h"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(formatEta(duration), text) << duration.count();
}

TEST(SpeedAskTest, TheServicesNeedInWholeMinutesAtLeastOne) {
  struct Case {
    // What the service says it needs, beside the minutes the offer should name. 0 stands for no
    // offer.
    whisper::SpeedTestNeed need;
    int minutes;
  };
  // Rounded to the nearest minute but never below 1 once a test is asked for: 0 ms and 20 s both
  // give 1, 89,999 ms stays at 1, and 150 s, two and a half minutes, goes up to 3. Only none()
  // gives 0. The flag changes nothing about the minutes.
  const std::vector<Case> cases{
      {whisper::SpeedTestNeed::none(), 0},
      {whisper::SpeedTestNeed::askFor(seconds(20), false), 1},
      {whisper::SpeedTestNeed::askFor(milliseconds(0), false), 1},
      {whisper::SpeedTestNeed::askFor(milliseconds(89'999), true), 1},
      {whisper::SpeedTestNeed::askFor(seconds(150), false), 3},
      {whisper::SpeedTestNeed::askFor(seconds(600), true), 10},
  };
  for (const Case& c : cases) EXPECT_EQ(speedAskFor(c.need).minutes, c.minutes) << c.need.toString().toStdString();

  // Outside the desktop build the service never offers a test.
  services::Registry registry;
  auto service = std::make_shared<SpeedTestService>(&registry, false);
  EXPECT_EQ(test::await(askSpeedTestService(service)), SpeedAsk::none());
  // A null service is a valid input and means the same as one that offers nothing.
  EXPECT_EQ(test::await(askSpeedTestService(nullptr)), SpeedAsk::none());
}

TEST(SpeedEstimateTest, SpeedsAndTimes) {
  // The time is the audio length divided by the speed: 10 h at 10 times real time is 1 h. A speed
  // of 0 must give a time of 0 and not divide.
  EXPECT_EQ((SpeedEstimate{10.0, SpeedSource::typical, std::nullopt}).timeFor(std::chrono::hours(10)), std::chrono::hours(1));
  EXPECT_EQ((SpeedEstimate{0.0, SpeedSource::typical, std::nullopt}).timeFor(std::chrono::hours(10)), std::chrono::microseconds(0));
  EXPECT_FALSE(needsLongNotice(minutes(44)));
  // 45 minutes are 2,700,000 ms, so this is the last value still counted as short. The limit
  // itself already counts as long.
  EXPECT_FALSE(needsLongNotice(milliseconds(2'699'999)));
  EXPECT_TRUE(needsLongNotice(minutes(45)));
  EXPECT_EQ(SpeedAsk::none().toString(), "SpeedAsk.none");

  MockTranscriptionTools tools;
  // Sets just the two fields the speed lookup is tested on: the model, and whether it runs on the
  // card.
  const auto plan = [](const char* id, bool onCard) {
    EnginePlan p;
    p.modelId = QString::fromLatin1(id);
    p.onCard = onCard;
    return p;
  };
  // A typical speed belongs to a pair of model and device. Turbo has one on the card but none on
  // the processor, and a pair without one yields no estimate at all, not a speed of 0.
  EXPECT_EQ(speedForPlan(tools, plan("turbo", true)), (SpeedEstimate{10.0, SpeedSource::typical, std::nullopt}));
  EXPECT_EQ(speedForPlan(tools, plan("large", false)), (SpeedEstimate{4.0, SpeedSource::typical, std::nullopt}));
  EXPECT_EQ(speedForPlan(tools, plan("turbo", false)), std::nullopt);
  EXPECT_EQ(speedForPlan(tools, plan("base", false)), std::nullopt);
  EXPECT_EQ(speedForPlan(tools, plan("multilingual", true)), std::nullopt);
  // A measured speed is stored under the same pair and wins over the typical one. It also brings
  // the name of the device it was measured on, which a typical speed leaves empty.
  tools.benchmarks[MockTranscriptionTools::benchmarkKey("base", false)] = {QStringLiteral("Ryzen 5"), 7.5};
  EXPECT_EQ(speedForPlan(tools, plan("base", false)), (SpeedEstimate{7.5, SpeedSource::benchmark, QStringLiteral("Ryzen 5")}));
  // A saved speed of 0 falls back to the typical speed.
  tools.benchmarks[MockTranscriptionTools::benchmarkKey("large", false)] = {QStringLiteral("Ryzen 5"), 0.0};
  EXPECT_EQ(speedForPlan(tools, plan("large", false))->source, SpeedSource::typical);
}

// Dialogs that record what they were shown and answer as told.
struct RecordingDialogs {
  // One entry for each time a dialog was asked for, so an empty list proves that the flow did not
  // show it.
  std::vector<std::pair<QString, int>> offers;
  std::vector<StartNotice> notices;
  std::vector<std::optional<QString>> retranscribes;
  // The answers are read when a dialog is asked for, not when dialogs() is called, so a test may
  // change them between two runs.
  std::optional<SpeedAskAnswer> offerAnswer = SpeedAskAnswer::now;
  // When set, the recorder runs the start it was handed, as the real dialog does once its test is
  // accepted. Otherwise a `test` answer starts nothing.
  bool runStartOnTest = false;
  bool noticeAnswer = true;
  bool retranscribeAnswer = true;

  TranscriptionDialogs dialogs() {
    // The three entries are positional: speed offer, start notice, then transcribe again. Each
    // captures this object, so it has to stay alive and in place for as long as a flow can call
    // them.
    return {
        [this](QWidget*, QString title, int minutes, std::function<QCoro::Task<bool>()> start)
            -> QCoro::Task<std::optional<SpeedAskAnswer>> {
          offers.emplace_back(title, minutes);
          if (offerAnswer == SpeedAskAnswer::test && runStartOnTest) {
            auto starting = start();
            // Whether a job took the test is dropped here; the flow gets to know only the answer.
            co_await std::move(starting);
          }
          co_return offerAnswer;
        },
        [this](QWidget*, StartNotice notice) -> QCoro::Task<bool> {
          notices.push_back(notice);
          co_return noticeAnswer;
        },
        [this](QWidget*, std::optional<QString> estimate) -> QCoro::Task<bool> {
          retranscribes.push_back(estimate);
          co_return retranscribeAnswer;
        }};
  }
};

struct StartFlowTest : TranscriptionFixture {
  RecordingDialogs recorded;
  int starts = 0;
  // Filled in before make(), which hands it to the registry. Tests shorten a limit here so that a
  // held step runs out in milliseconds.
  StartFlowTimings timings;

  void make(std::optional<bool> online = true) {
    // True and false are the answers of the online check; an empty value stands for a check that
    // gives no answer.
    makeRegistry(online, {transcriptionDialogsProvider.overrideWithValue(recorded.dialogs()),
                          startFlowTimingsProvider.overrideWithValue(timings)});
  }
  StartAction start() {
    return [this]() -> QCoro::Task<void> {
      ++starts;
      co_return;
    };
  }
  bool run(milliseconds duration, bool askLong = true) {
    // Blocks until the flow is over. True covers both a start made by the flow and one already
    // made inside the speed dialog; false means that nothing was started. Passing false for
    // askLong is the case of transcribing again.
    return test::await(confirmAndStart(window.get(), *registry, duration, start(), QStringLiteral("Dune"), askLong));
  }
  QStringList toastTexts() const {
    QStringList out;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      // Visibility is judged relative to the window, so it also works when the window itself is
      // not on screen. Labels other than toasts are collected too, which is why callers look for a
      // text with contains().
      if (label->isVisibleTo(window.get())) out << label->text();
    }
    return out;
  }
};

TEST_F(StartFlowTest, ShortBookStartsAtOnceAndLongBookIsToldFirst) {
  make();
  EXPECT_TRUE(run(minutes(44)));
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(recorded.notices.empty());

  EXPECT_TRUE(run(minutes(45)));
  ASSERT_EQ(recorded.notices.size(), 1u);
  const StartNotice& n = recorded.notices[0];
  EXPECT_TRUE(n.isLong);
  EXPECT_FALSE(n.needsDownload);
  EXPECT_EQ(n.model.id(), "turbo");
  // 45 minutes are 2700 s, and turbo's typical speed on the card is 10, which gives 270 s.
  EXPECT_EQ(n.estimate, seconds(270));
  EXPECT_EQ(n.source, SpeedSource::typical);
  // The folder matters only for a download, and here the model is already installed.
  EXPECT_TRUE(n.folder.isEmpty());
  EXPECT_EQ(starts, 2);

  recorded.noticeAnswer = false;
  EXPECT_FALSE(run(minutes(45)));
  // Still 2: a refused notice makes the flow return false without starting.
  EXPECT_EQ(starts, 2);
  // Transcribing again asks nothing about length.
  EXPECT_TRUE(run(minutes(90), false));
  // The second notice is the refused one. The 90 minute run added none, although it is twice the
  // limit.
  EXPECT_EQ(recorded.notices.size(), 2u);
  EXPECT_EQ(starts, 3);
}

TEST_F(StartFlowTest, OfferAnsweredNowIsNotMadeAgain) {
  tools->ask = SpeedAsk{3};
  make();
  EXPECT_TRUE(run(minutes(50)));
  ASSERT_EQ(recorded.offers.size(), 1u);
  EXPECT_EQ(recorded.offers[0], (std::pair<QString, int>{"Dune", 3}));
  // 50 minutes would be long enough for a notice, but a book gets one question at most here: after
  // `now` it starts straight away.
  EXPECT_TRUE(recorded.notices.empty());
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(registry->read(speedAskShownProvider));

  EXPECT_TRUE(run(minutes(10)));
  EXPECT_EQ(recorded.offers.size(), 1u);
  // The remembered answer spares even the question to the tools, not just the dialog, so the count
  // stays at 1.
  EXPECT_EQ(tools->speedAskCalls, 1);
  EXPECT_EQ(starts, 2);
}

TEST_F(StartFlowTest, OfferAnsweredTestOrDismissed) {
  tools->ask = SpeedAsk{2};
  recorded.offerAnswer = SpeedAskAnswer::test;
  recorded.runStartOnTest = true;
  make();
  EXPECT_TRUE(run(minutes(10)));
  // The dialog ran the start, through the tools' test-first start.
  EXPECT_EQ(starts, 1);
  // Only `now` silences later offers. After `test` the flag stays unset, and that is how the
  // second run below comes to show the offer again.
  EXPECT_FALSE(registry->read(speedAskShownProvider));

  recorded.offerAnswer = std::nullopt;
  // Closing the offer without an answer calls the whole start off; it does not count as `now`.
  EXPECT_FALSE(run(minutes(10)));
  EXPECT_EQ(starts, 1);
}

TEST_F(StartFlowTest, MissingModelWhileOfflineMakesNoOffer) {
  tools->ask = SpeedAsk{3};
  tools->installed.clear();
  // Refused so that the run ends at the notice, and the false below comes from this answer.
  recorded.noticeAnswer = false;
  make(false);
  EXPECT_FALSE(run(minutes(10)));
  // A test was there to offer, but with no model and no connection the flow goes to the notice
  // about the download instead.
  EXPECT_TRUE(recorded.offers.empty());
  ASSERT_EQ(recorded.notices.size(), 1u);
  EXPECT_TRUE(recorded.notices[0].needsDownload);
  // 10 minutes is short, so the missing model alone caused this notice. It names the folder
  // because a file would be stored there.
  EXPECT_FALSE(recorded.notices[0].isLong);
  EXPECT_FALSE(recorded.notices[0].online);
  EXPECT_EQ(recorded.notices[0].folder, tools->folder);
}

TEST_F(StartFlowTest, DownloadingModelNeedsNoNotice) {
  tools->installed.clear();
  make();
  // The plan wants turbo and turbo is already on its way, so there is nothing to ask the user.
  tools->watchModelDownload()->add(ModelDownloadView{QStringLiteral("turbo"), true, 0.3});
  EXPECT_TRUE(run(minutes(10)));
  EXPECT_TRUE(recorded.notices.empty());
  // Now another model is downloading. Turbo is still missing and not coming, so the notice has to
  // appear.
  tools->watchModelDownload()->add(ModelDownloadView{QStringLiteral("large"), true, 0.3});
  EXPECT_TRUE(run(minutes(10)));
  EXPECT_EQ(recorded.notices.size(), 1u);
}

TEST_F(StartFlowTest, LateOfferIsDropped) {
  tools->ask = SpeedAsk{3};
  // Holds back the tools' reply about the offer until the gate is completed, well after the 50 ms
  // limit set on the next line.
  tools->askGate.emplace();
  timings.afterNotice = milliseconds(50);
  make();
  EXPECT_TRUE(run(minutes(10)));
  EXPECT_TRUE(recorded.offers.empty());
  EXPECT_EQ(starts, 1);
  // Lets the waiting coroutine finish, so that it is not still suspended on the gate when the
  // fixture is torn down.
  tools->askGate->complete({});
}

TEST_F(StartFlowTest, SlowPlanGivesNoNoticeAndUnknownModelReadsAsTurbo) {
  tools->planGate.emplace();
  timings.overall = milliseconds(100);
  make();
  // At 60 minutes a notice would be due, but without a plan in time the flow has nothing to tell
  // and must still start the book.
  EXPECT_TRUE(run(minutes(60)));
  EXPECT_TRUE(recorded.notices.empty());
  EXPECT_EQ(starts, 1);
  tools->planGate->complete({});

  // The gate is taken away so that the second run gets its plan at once.
  tools->planGate.reset();
  tools->plan.modelId = QStringLiteral("multilingual");
  // Installed on purpose: the notice then comes from the length alone and not from a missing
  // model.
  tools->installed.insert(QStringLiteral("multilingual"));
  EXPECT_TRUE(run(minutes(60)));
  ASSERT_EQ(recorded.notices.size(), 1u);
  EXPECT_EQ(recorded.notices[0].model.id(), "turbo");
  // The model reads as turbo, yet turbo's speed is not borrowed for the time: "multilingual" has
  // no typical speed, so the estimate stays empty.
  EXPECT_EQ(recorded.notices[0].estimate, std::nullopt);
}

TEST_F(StartFlowTest, UnansweredOnlineCheckCountsAsOnline) {
  tools->installed.clear();
  timings.online = milliseconds(50);
  // The check never replies, so the flow stops waiting after 50 ms and goes on as if there were a
  // connection.
  make(std::nullopt);
  EXPECT_TRUE(run(minutes(10)));
  ASSERT_EQ(recorded.notices.size(), 1u);
  EXPECT_TRUE(recorded.notices[0].online);
}

TEST_F(StartFlowTest, ScreenGoneStartsNothing) {
  tools->ask = SpeedAsk{3};
  make();
  // An empty QPointer is what the flow would hold once its window has been destroyed. It must
  // neither ask nor start, even with an offer ready.
  QPointer<QWidget> gone;
  EXPECT_FALSE(test::await(confirmAndStart(gone, *registry, minutes(10), start(), QStringLiteral("Dune"))));
  EXPECT_TRUE(recorded.offers.empty());
  EXPECT_EQ(starts, 0);
}

TEST_F(StartFlowTest, TranscribeAgainAsksWithTheEstimateAndTellsTheOutcome) {
  make();
  const RetranscribeBook book{QStringLiteral("b7"), QStringLiteral("Dune"), minutes(50)};
  test::await(retranscribeBookFlow(window.get(), *registry, book));
  ASSERT_EQ(recorded.retranscribes.size(), 1u);
  // 50 minutes at turbo's typical speed of 10 come to 5 minutes.
  EXPECT_EQ(recorded.retranscribes[0], "It should take about 5 min on this PC.");
  EXPECT_EQ(tools->retranscribedBooks, QStringList{"b7"});
  EXPECT_TRUE(toastTexts().contains("Transcribing Dune again"));

  recorded.retranscribeAnswer = false;
  test::await(retranscribeBookFlow(window.get(), *registry, book));
  // Still the one book from the first round: a refusal never reaches the tools.
  EXPECT_EQ(tools->retranscribedBooks.size(), 1);
}

class FailingRestartTools : public HeldTools {
 public:
  QCoro::Task<void> retranscribeBook(QString) override {
    throw std::runtime_error("the queue is shutting down");
    // Never reached, but it makes this function a coroutine. Without it the error would leave the
    // call directly and not come out of the awaited task.
    co_return;
  }
};

TEST_F(StartFlowTest, FailingRestartShowsOnlyItsToast) {
  // Swapped in before make(), so that the registry is built over the failing tools.
  tools = std::make_shared<FailingRestartTools>();
  tools->planGate.emplace();  // no estimate within the limit
  timings.estimate = milliseconds(50);
  timings.overall = milliseconds(100);
  make();
  const RetranscribeBook book{QStringLiteral("b7"), QStringLiteral("Dune"), minutes(50)};
  // The flow has to catch the failure itself, because nothing behind it would show the error to
  // the user.
  EXPECT_NO_THROW(test::await(retranscribeBookFlow(window.get(), *registry, book)));
  ASSERT_EQ(recorded.retranscribes.size(), 1u);
  // The plan is held back beyond the 50 ms allowed for the estimate. The question is still asked,
  // only without a time.
  EXPECT_EQ(recorded.retranscribes[0], std::nullopt);
  const QStringList texts = toastTexts();
  EXPECT_TRUE(texts.contains("Couldn't start again"));
  EXPECT_TRUE(texts.contains("The old transcript was not changed. Try again in a moment."));
  // The success toast must wait for the outcome. Shown before it, both would be on screen
  // together.
  EXPECT_FALSE(texts.contains("Transcribing Dune again"));
  tools->planGate->complete({});
}

TEST_F(StartFlowTest, ChipStartRunsTheFlowWithTheJobsStart) {
  make();
  auto flow = registry->read(startTranscriptionProvider);
  // The provider's flow gets the book alone and has to find the start action itself. The fake jobs
  // record which book id it was called with.
  test::await(flow(window.get(), {QStringLiteral("b3"), QStringLiteral("Dune"), minutes(5)}));
  EXPECT_EQ(jobs->started, QStringList{"b3"});
}

// The real dialogs in their host.
struct DialogHostTest : TranscriptionFixture {};

TEST_F(DialogHostTest, OpensIn180MsIgnoresEscapeAndClosesOnTheBarrier) {
  makeRegistry(true);
  const TranscriptionDialogs dialogs = registry->read(transcriptionDialogsProvider);
  std::optional<bool> answer;
  // Everything comes in as a parameter, which the coroutine keeps in its own frame. Only `out` is
  // a reference, so the variable behind it has to outlive the task.
  auto run = [](TranscriptionDialogs d, QWidget* w, std::optional<bool>& out) -> QCoro::Task<void> {
    auto asking = d.retranscribe(w, QStringLiteral("It should take about 5 min on this PC."));
    out = co_await std::move(asking);
  };
  // The coroutine runs up to its first wait within this call, so the dialog can be looked up on
  // the next line. The task is kept while the answer is pending.
  auto task = run(dialogs, window.get(), answer);
  auto* host = dynamic_cast<TranscriptionDialogHost*>(keyed("transcription-dialog"));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->entrance()->duration(), 180);
  EXPECT_EQ(textsOf("dialog-title"), QStringList{"Transcribe this audiobook again?"});
  EXPECT_EQ(textsOf("retranscribe-estimate"), QStringList{"It should take about 5 min on this PC."});
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the host, so the result does not depend on which widget has the focus.
  QCoreApplication::sendEvent(host, &escape);
  QCoreApplication::processEvents();
  EXPECT_NE(keyed("transcription-dialog"), nullptr);
  EXPECT_FALSE(answer.has_value());
  // A point in the corner of the host, outside the card, so the click lands on the barrier.
  QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  // Dismissed by the barrier: no "Transcribe again".
  EXPECT_EQ(answer, false);
  EXPECT_EQ(keyed("transcription-dialog"), nullptr);

  answer.reset();
  auto again = run(dialogs, window.get(), answer);
  click("retranscribe-confirm");
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, true);
}

TEST_F(DialogHostTest, ReducedMotionOpensAtOnceAndAClosedWindowDismisses) {
  makeRegistry(true);
  theme::provideDisplaySettings(window.get(), {true, false});
  // Two levels with different meanings: the outer one is empty until the dialog returns, the inner
  // one is empty when it was dismissed without an answer.
  std::optional<std::optional<int>> answer;
  auto run = [](QWidget* w, std::optional<std::optional<int>>& out) -> QCoro::Task<void> {
    auto showing = showTranscriptionDialog(w, [](QWidget* parent, DialogControl&) { return new QWidget(parent); });
    out = co_await std::move(showing);
  };
  auto task = run(window.get(), answer);
  auto* host = dynamic_cast<TranscriptionDialogHost*>(keyed("transcription-dialog"));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->entrance()->duration(), 0);
  // Destroys the host together with its window, so `host` must not be used from here on. The
  // waiting coroutine still has to be resumed, or the flow behind it would hang.
  window.reset();
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(DialogHostTest, SpeedOfferAnswersNowOrTestsFirst) {
  makeRegistry(true);
  const TranscriptionDialogs dialogs = registry->read(transcriptionDialogsProvider);
  // The outer level tells that the dialog has returned, the inner one what it answered.
  std::optional<std::optional<SpeedAskAnswer>> answer;
  int startsWithTest = 0;
  auto run = [](TranscriptionDialogs d, QWidget* w, std::function<QCoro::Task<bool>()> start,
                std::optional<std::optional<SpeedAskAnswer>>& out) -> QCoro::Task<void> {
    auto asking = d.speedTest(w, QStringLiteral("Dune"), 1, start);
    out = co_await std::move(asking);
  };
  auto start = [&]() -> QCoro::Task<bool> {
    ++startsWithTest;
    // No job took the test, so there are no reports to follow and the dialog closes by itself with
    // `test`.
    co_return false;
  };
  auto first = run(dialogs, window.get(), start, answer);
  EXPECT_EQ(textsOf("dialog-title"), QStringList{"Test this PC first?"});
  EXPECT_EQ(textsOf("speed-ask-body"), QStringList{"About 1 minute, then <i>Dune</i> starts at this PC's fastest speed."});
  click("speed-now");
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, SpeedAskAnswer::now);
  EXPECT_EQ(startsWithTest, 0);

  answer.reset();
  auto second = run(dialogs, window.get(), start, answer);
  click("speed-test");
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, SpeedAskAnswer::test);
  EXPECT_EQ(startsWithTest, 1);
}

TEST_F(DialogHostTest, AnAcceptedOfferFollowsTheTestAndTheBarrierThenAnswersTest) {
  makeRegistry(true);
  const TranscriptionDialogs dialogs = registry->read(transcriptionDialogsProvider);
  // What an earlier test left behind.
  SpeedTestView old;
  old.phase = SpeedTestPhase::done;
  old.result = SpeedResultView{9, QStringLiteral("turbo"), false, QStringLiteral("Old card"), 1, false};
  // Sent before the dialog exists, so it is the latest view when the dialog starts to watch. It
  // has to be told apart from a result of the test about to begin.
  tools->sendView(old);
  std::optional<std::optional<SpeedAskAnswer>> answer;
  auto run = [](TranscriptionDialogs d, QWidget* w, std::function<QCoro::Task<bool>()> start,
                std::optional<std::optional<SpeedAskAnswer>>& out) -> QCoro::Task<void> {
    auto asking = d.speedTest(w, QStringLiteral("Dune"), 2, start);
    out = co_await std::move(asking);
  };
  // True means that a job took the test, and this is what keeps the dialog open to follow it.
  auto start = []() -> QCoro::Task<bool> { co_return true; };
  auto task = run(dialogs, window.get(), start, answer);
  click("speed-test");
  EXPECT_FALSE(answer.has_value()) << "a job took the test: the dialog stays";
  EXPECT_EQ(textsOf("dialog-title"), QStringList{"Speed test"}) << "the old result is not this test's";
  SpeedTestView trying;
  trying.phase = SpeedTestPhase::trying;
  trying.progress = 0.5;
  trying.model = QStringLiteral("turbo");
  trying.pieces = 1;
  // The first running view. From here on a done view counts as this test's own, which the stale
  // one above did not.
  tools->sendView(trying);
  QCoreApplication::processEvents();
  ASSERT_NE(keyed("speed-progress"), nullptr);
  SpeedTestView done = trying;
  done.phase = SpeedTestPhase::done;
  done.result = SpeedResultView{14, QStringLiteral("turbo"), false, QStringLiteral("NVIDIA GeForce GTX 1650"), 2, false};
  tools->sendView(done);
  QCoreApplication::processEvents();
  // A speed of 14 is shown without a decimal, whereas 8 is shown as 8.0.
  EXPECT_EQ(textsOf("speed-times"), QStringList{"14\u00d7 real time"});
  EXPECT_FALSE(textsOf("speed-ten-hours").isEmpty());
  EXPECT_FALSE(textsOf("speed-setup").isEmpty());
  // A click on the barrier now closes with `test`; nothing is stopped.
  auto* host = keyed("transcription-dialog");
  ASSERT_NE(host, nullptr);
  QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, SpeedAskAnswer::test);
  // Closing only hides the progress; the job keeps its test, and stopping needs the button made
  // for it.
  EXPECT_EQ(tools->speedTestStops, 0);
}

// A 10 h book whose model is still to be downloaded, asked while offline.
StartNotice longOfflineNotice(const QString& folder) {
  StartNotice notice;
  notice.isLong = true;
  notice.needsDownload = true;
  notice.duration = std::chrono::hours(10);
  notice.model = EngineCatalog::defaultOnCard();
  notice.folder = folder;
  notice.online = false;
  // Written by hand to match the flow's arithmetic: 10 h at a typical speed of 10.
  notice.estimate = std::chrono::hours(1);
  notice.source = SpeedSource::typical;
  return notice;
}

// Shows the start notice and puts its answer into `out`.
QCoro::Task<void> askStartNotice(TranscriptionDialogs d, QWidget* w, StartNotice n, std::optional<bool>& out) {
  // The notice and the dialogs are taken by value, since this coroutine is still waiting after the
  // caller has gone on. `out` is a reference and has to outlive it.
  auto telling = d.startNotice(w, n);
  out = co_await std::move(telling);
}

TEST_F(DialogHostTest, StartNoticeTellsTheLengthTheModelAndOffersNoStartOffline) {
  makeRegistry(true);
  const TranscriptionDialogs dialogs = registry->read(transcriptionDialogsProvider);
  StartNotice notice = longOfflineNotice(QStringLiteral("C:\\Models"));
  std::optional<bool> answer;
  auto task = askStartNotice(dialogs, window.get(), notice, answer);
  EXPECT_EQ(textsOf("dialog-title"), QStringList{"Transcribe this audiobook"});
  EXPECT_EQ(textsOf("start-estimate"),
            QStringList{"Transcribing 10h of audio usually takes about 1 h on a PC like this. The speed test in Settings "
                        "can measure it exactly."});
  // Checked in three pieces, the opening, the folder and the ending, so the wording about the
  // download between them is left open.
  const QStringList note = textsOf("start-model-note");
  ASSERT_EQ(note.size(), 1);
  EXPECT_TRUE(note[0].startsWith("Varnolet transcribes on this PC, so it needs a speech model first. Turbo is "));
  EXPECT_TRUE(note[0].contains("is kept in C:\\Models, and works offline after that."));
  EXPECT_TRUE(note[0].endsWith(" You are offline right now: connect to download it, or import a model file you already have."));
  // Offline, the start button is missing altogether and not merely disabled; cancel and import are
  // what remains.
  EXPECT_EQ(keyed("start-go"), nullptr);
  click("start-cancel");
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, false);

  // The dialog got a copy, so the change takes effect only in the second one opened below.
  notice.online = true;
  answer.reset();
  auto again = askStartNotice(dialogs, window.get(), notice, answer);
  ASSERT_NE(keyed("start-go"), nullptr);
  click("start-go");
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, true);
}

// Every line of the card's texts shows: each label is as tall as its
// wrapped text at its width, and lies inside the card.
void expectWholeTexts(QWidget* card) {
  // Ends this helper only; the calling test carries on after a missing card.
  ASSERT_NE(card, nullptr);
  const QRect inside = card->rect();
  for (QLabel* label : card->findChildren<QLabel*>()) {
    // Hidden and empty labels take up no visible space, so their size says nothing about cut text.
    if (!label->isVisibleTo(card) || label->text().isEmpty()) continue;
    const QString name = label->objectName() + ": " + label->text().left(40);
    if (label->wordWrap()) {
      // Only wrapped labels can lose lines this way: the layout may give them less height than
      // their text needs at the width they got.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name.toStdString();
    }
    // Brought into the card's coordinates first, because a label may sit inside nested widgets and
    // its own position is relative to its parent.
    const QRect placed(label->mapTo(card, QPoint(0, 0)), label->size());
    EXPECT_TRUE(inside.contains(placed)) << name.toStdString();
  }
}

TEST_F(DialogHostTest, TheStartNoticeAndItsImportProblemShowEveryLine) {
  // Returns a path at once, so that no file dialog opens during the test.
  makeRegistry(true, {modelFilePickerProvider.overrideWithValue(ModelFilePicker(
                         []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("model.bin"); }))});
  const TranscriptionDialogs dialogs = registry->read(transcriptionDialogsProvider);
  // A long path with no spaces is hard to wrap, which makes it a good trial for the label heights.
  StartNotice notice = longOfflineNotice(QStringLiteral("C:\\Users\\Someone\\AppData\\Local\\Varnolet\\Models"));
  std::optional<bool> answer;
  // The narrow width forces more lines from the same texts, so heights that fit at 720 may fail at
  // 420.
  for (const int width : {720, 420}) {
    window->resize(width, 900);
    answer.reset();
    auto task = askStartNotice(dialogs, window.get(), notice, answer);
    // Lets pending layout work run; before that the labels may not have their final sizes.
    QCoreApplication::processEvents();
    SCOPED_TRACE(width);
    expectWholeTexts(keyed("transcription-dialog-card"));

    ModelImportResult other;
    // The book needs turbo, so importing base brings up the problem text, and the card has to grow
    // for it.
    other.row = EngineCatalog::byId(QStringLiteral("base"));
    other.destination = QStringLiteral("ggml-base.bin");
    tools->importAnswer = other;
    click("start-import");
    ASSERT_TRUE(test::waitUntil([&] { return keyed("start-import-problem") != nullptr; }));
    QCoreApplication::processEvents();
    expectWholeTexts(keyed("transcription-dialog-card"));
    click("start-cancel");
    // Each round has to end before the next one, since the task belongs to the loop body and
    // `answer` is shared by both rounds.
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  }
}

TEST_F(DialogHostTest, StartNoticeImportsAModelWithoutClosingUntilTheRightOneIsIn) {
  int picks = 0;
  // Read anew at each pick, so the test decides what the next click chooses. Empty means that the
  // user cancelled.
  std::optional<QString> chosen = QStringLiteral("ggml-model.bin");
  makeRegistry(true, {modelFilePickerProvider.overrideWithValue(ModelFilePicker(
                         [&]() -> QCoro::Task<std::optional<QString>> {
                           ++picks;
                           auto copy = chosen;
                           co_return copy;
                         }))});
  const TranscriptionDialogs dialogs = registry->read(transcriptionDialogsProvider);
  StartNotice notice;
  notice.needsDownload = true;
  notice.duration = std::chrono::minutes(30);
  notice.model = EngineCatalog::defaultOnCard();
  notice.folder = QStringLiteral("C:\\Models");
  notice.online = true;
  std::optional<bool> answer;
  auto task = askStartNotice(dialogs, window.get(), notice, answer);
  ASSERT_NE(keyed("start-import"), nullptr);
  EXPECT_EQ(keyed("start-import-problem"), nullptr);

  // A copy in progress shows its bar and holds the start back.
  tools->importGate.emplace();
  ModelImportResult other;
  other.row = EngineCatalog::byId(QStringLiteral("base"));
  other.destination = QStringLiteral("ggml-base.bin");
  tools->importAnswer = other;
  click("start-import");
  ASSERT_TRUE(test::waitUntil([&] { return keyed("start-import-progress") != nullptr; }));
  // The widget is there but yields no text under its name: progress is shown as a bar, not in
  // words.
  EXPECT_TRUE(textsOf("start-import-progress").isEmpty());
  EXPECT_FALSE(keyed("start-go")->isEnabled());
  // Completed first, so that the waiting import goes on, and then removed, so that later imports
  // in this test are not held.
  tools->importGate->complete({});
  tools->importGate.reset();

  // Another catalogue model: the dialog stays, the start is usable again.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("start-import-problem") != nullptr; }));
  EXPECT_EQ(textsOf("start-import-problem"),
            QStringList{"Base is on this PC now. For this book Varnolet would use Turbo, so import that one, or choose "
                        "Base in Settings, Transcription."});
  EXPECT_EQ(keyed("start-import-progress"), nullptr);
  EXPECT_TRUE(keyed("start-go")->isEnabled());
  EXPECT_FALSE(answer.has_value());

  // A problem is shown, never closing the dialog.
  ModelImportResult problem;
  problem.problem = ImportProblem::downloading;
  tools->importAnswer = problem;
  click("start-import");
  // Waits for the text and not for the label, which is already there from the import before.
  ASSERT_TRUE(test::waitUntil([&] {
    return textsOf("start-import-problem") == QStringList{"A model is downloading. Import when it has finished."};
  }));
  EXPECT_FALSE(answer.has_value());

  // A cancelled pick changes nothing.
  chosen.reset();
  click("start-import");
  ASSERT_TRUE(test::waitUntil([&] { return picks == 3; }));
  // Three picks but two imports: a cancelled pick must stop before the tools are called.
  EXPECT_EQ(tools->importedFiles.size(), 2);

  // The model the book needs: the start goes ahead.
  chosen = QStringLiteral("turbo.bin");
  ModelImportResult right;
  // The same catalogue row as the notice's model, and that match is what lets the dialog close.
  right.row = EngineCatalog::defaultOnCard();
  right.destination = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
  tools->importAnswer = right;
  click("start-import");
  ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  // The answer is true without a press on the start button: importing the right model counts as
  // the go-ahead.
  EXPECT_EQ(answer, true);
  EXPECT_EQ(tools->importedFiles.back(), "turbo.bin");
}

}  // namespace
}  // namespace vn::transcription
