// The speed test dialog offscreen: its ask, the views it follows or ignores,
// its progress and result faces, and the answer each way out gives.
#include "desktop/features/transcription/speed_test/speed_test_dialog.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "shared/features/transcription/transcription_copy.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <stdexcept>

namespace vn::transcription {
namespace {

using vn::test::waitUntil;

SpeedTestView viewOf(SpeedTestPhase phase, double progress = 0) {
  SpeedTestView view;
  view.phase = phase;
  view.progress = progress;
  return view;
}

// A report from a running test. The processor flag and the one piece are what the status line
// turns into "Trying 1 at a time on the processor".
SpeedTestView trying(double progress) {
  SpeedTestView view = viewOf(SpeedTestPhase::trying, progress);
  view.onProcessor = true;
  view.pieces = 1;
  return view;
}

// The speed counts as times real time, so 8.0 shows as "8.0× real time". A speed of 0, or noSetup
// set to true, turns a finished test into one the dialog reports as not finished.
SpeedTestView doneWith(double speed, bool noSetup = false) {
  SpeedTestView view = viewOf(SpeedTestPhase::done, 1);
  view.result = SpeedResultView{speed, QStringLiteral("large"), true, QStringLiteral("Fake CPU"), 2, noSetup};
  return view;
}

class SpeedTestDialogTest : public ::testing::Test {
 protected:
  // May be called again within one test: the new dialog takes the place of the old one, but the
  // counters and answers carry over. A test that opens twice therefore resets starts_ or reads
  // answers_.back().
  SpeedTestDialog& open(int minutes = 3) {
    SpeedTestDialogParts parts;
    parts.title = QStringLiteral("Moby <Dick>");
    parts.minutes = minutes;
    parts.start = [this]() -> QCoro::Task<bool> {
      // Counted before the throw below, so accept() can wait for a failing start in the same way
      // as for a good one.
      ++starts_;
      // Thrown inside a coroutine, so the error is held in the task and reaches the dialog when it
      // awaits the task, not when it calls start.
      if (startFails_) throw std::runtime_error("no queue");
      co_return startTakes_;
    };
    parts.watch = [this](std::function<void(const SpeedTestView&)> onView) -> std::shared_ptr<void> {
      onView_ = std::move(onView);
      auto handle = std::make_shared<int>(0);
      // Only a weak reference is kept here. The dialog side owns the handle, so expired() tells
      // whether the subscription has been let go.
      subscription_ = handle;
      return handle;
    };
    parts.stop = [this] { ++stops_; };
    parts.report = [this](const QString& doing, std::exception_ptr) { reported_ << doing; };
    // The clock stands still unless a test moves nowMs_, which makes minutes of test time pass
    // without waiting for them.
    parts.nowMs = [this] { return nowMs_; };
    dialog_ = std::make_unique<SpeedTestDialog>(std::move(parts), [this](std::optional<SpeedAskAnswer> answer) {
      answers_.push_back(answer);
    });
    dialog_->show();
    return *dialog_;
  }
  QString text(const char* name) const {
    auto* label = dialog_->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
  }
  QString heading() const { return text("dialog-title"); }
  template <class T = kit::VnPressable>
  T* find(const char* name) const {
    // Both the object name and the type must match, so labels and progress bars need T spelled
    // out.
    return dialog_->findChild<T*>(QString::fromLatin1(name));
  }
  void press(const char* name) {
    auto* button = find(name);
    // A failed ASSERT returns from this helper only, and the calling test runs on. That is why the
    // name is streamed into the message.
    ASSERT_NE(button, nullptr) << name;
    button->activate();
  }
  void accept() {
    press("speed-test");
    // Waits for exactly one start, so starts_ must be back at 0 before a second dialog in the same
    // test is accepted.
    ASSERT_TRUE(waitUntil([&] { return starts_ == 1; }));
    ASSERT_TRUE(onView_);
  }
  // Lets deleted faces go.
  static void settle() { QCoreApplication::processEvents(); }

  std::unique_ptr<SpeedTestDialog> dialog_;
  qint64 nowMs_ = 1'000'000;
  std::function<void(const SpeedTestView&)> onView_;
  std::weak_ptr<int> subscription_;
  std::vector<std::optional<SpeedAskAnswer>> answers_;
  QStringList reported_;
  int starts_ = 0;
  int stops_ = 0;
  bool startTakes_ = true;
  bool startFails_ = false;
};

TEST_F(SpeedTestDialogTest, TheBarMovesWithTheTimeGoneByWhileTheTestsOwnProgressLags) {
  open(2);
  accept();
  onView_(trying(0));
  auto* bar = find<kit::VnProgressBar>("speed-progress");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->percent(), 0) << "nothing gone by yet";
  nowMs_ += 60'000;  // half of the two expected minutes: a model still loading
  // No view is sent here, so the dialog has to reread the clock by itself, and the test waits for
  // that. Of the 120,000 ms expected, 60,000 have gone by; the check asks for 40 percent, not for
  // an exact 50.
  ASSERT_TRUE(waitUntil([&] { return bar->percent() >= 40; })) << bar->percent();
  nowMs_ += 10 * 60'000;  // far past the estimate
  ASSERT_TRUE(waitUntil([&] { return bar->percent() >= 89; }));
  EXPECT_LT(bar->percent(), 100) << "time alone never fills the bar";
  // The bar takes whichever is further on. 0.97 is ahead of where time has brought it, and it
  // shows at once, with no wait.
  onView_(trying(0.97));
  EXPECT_NEAR(bar->percent(), 97, 0.5) << "the test's own progress when it is further on";
}

TEST_F(SpeedTestDialogTest, TheAskOffersTheTestForTheBook) {
  open(3);
  EXPECT_EQ(heading(), "Test this PC first?");
  // The body is rich text, so the angle brackets of the title have to arrive escaped. Left raw,
  // "<Dick>" would be read as a tag and vanish from the sentence.
  EXPECT_EQ(text("speed-ask-body"),
            "About 3 minutes, then <i>Moby &lt;Dick&gt;</i> starts at this PC's fastest speed.");
  press("speed-now");
  // Comparing the whole list also proves that only one answer was given.
  EXPECT_EQ(answers_, (std::vector<std::optional<SpeedAskAnswer>>{SpeedAskAnswer::now}));
  EXPECT_EQ(starts_, 0);

  open(1);
  EXPECT_TRUE(text("speed-ask-body").startsWith("About 1 minute, then "));
  dialog_->dismiss();
  // The list still holds the first dialog's `now`, so only the last entry belongs to this one.
  EXPECT_EQ(answers_.back(), std::nullopt) << "dismissed before the test: no answer";
}

TEST_F(SpeedTestDialogTest, AStaleFirstViewIsIgnoredUntilTheNewTestReports) {
  open();
  accept();
  // A done view with no running view before it belongs to an earlier test. Neither it nor the idle
  // view after it moves the dialog off its waiting face.
  onView_(doneWith(8.0));
  EXPECT_EQ(heading(), "Speed test") << "the old result is ignored";
  onView_(viewOf(SpeedTestPhase::idle));
  EXPECT_EQ(dialog_->view().phase, SpeedTestPhase::idle);

  onView_(trying(0.25));
  EXPECT_EQ(text("speed-status"), "Trying 1 at a time on the processor");
  EXPECT_EQ(find<QLabel>("speed-status")->accessibleName(), "Trying 1 at a time on the processor");
  ASSERT_NE(find<kit::VnProgressBar>("speed-progress"), nullptr);
  EXPECT_DOUBLE_EQ(find<kit::VnProgressBar>("speed-progress")->percent(), 25);
  // The address is kept to prove that the next report reuses this widget; a rebuilt face would
  // have a different bar.
  auto* bar = find<kit::VnProgressBar>("speed-progress");
  onView_(trying(0.5));
  EXPECT_EQ(find<kit::VnProgressBar>("speed-progress"), bar) << "the progress face is updated in place";
  EXPECT_DOUBLE_EQ(bar->percent(), 50);
  onView_(viewOf(SpeedTestPhase::idle));
  EXPECT_DOUBLE_EQ(bar->percent(), 50) << "an idle view is ignored";

  onView_(doneWith(8.0));
  settle();
  EXPECT_EQ(heading(), "Speed on this PC");
  EXPECT_EQ(text("speed-result"), "8.0× real time");
  EXPECT_EQ(find("speed-could-not-finish"), nullptr);
  press("speed-done");
  EXPECT_EQ(answers_, (std::vector<std::optional<SpeedAskAnswer>>{SpeedAskAnswer::test}));
  EXPECT_TRUE(subscription_.expired()) << "the subscription ends with the dialog's answer";
}

TEST_F(SpeedTestDialogTest, AResultWithoutASpeedCouldNotFinish) {
  struct Case {
    const char* name;
    SpeedTestView view;
  };
  // Three ways to have no usable speed: no result at all, a speed of 5 with no setup found, and a
  // result whose speed is 0. All three must end on the same face.
  for (const Case& c : {Case{"failed", viewOf(SpeedTestPhase::failed)}, Case{"no setup", doneWith(5, true)},
                        Case{"no speed", doneWith(0)}}) {
    starts_ = 0;
    open();
    accept();
    // A running view has to come first, or a done view would be ignored as left over from an
    // earlier test.
    onView_(viewOf(SpeedTestPhase::downloading, 0.1));
    EXPECT_EQ(text("speed-status"), "Downloading") << c.name;
    onView_(c.view);
    settle();
    EXPECT_EQ(heading(), "Speed on this PC") << c.name;
    EXPECT_EQ(text("speed-could-not-finish"), "The test could not finish.") << c.name;
    EXPECT_EQ(find("speed-result"), nullptr) << c.name;
  }
}

TEST_F(SpeedTestDialogTest, AFailedTestSaysWhyAndAStopElsewhereCloses) {
  open();
  accept();
  onView_(trying(0.2));
  EXPECT_EQ(text("speed-status"), "Trying 1 at a time on the processor");
  SpeedTestView overTime = viewOf(SpeedTestPhase::failed, 0.2);
  overTime.trouble = SpeedTestTrouble::couldNotFinish;
  overTime.cause = SpeedTestCause::overTime;
  overTime.limitSeconds = 120;
  onView_(overTime);
  settle();
  EXPECT_EQ(text("speed-could-not-finish"), "The test could not finish.");
  // The first check ties the line to the shared wording, the second pins the limit of 120 s that
  // it has to name.
  EXPECT_EQ(text("speed-why"), *TranscriptionCopy::speedCause(overTime));
  EXPECT_TRUE(text("speed-why").contains("time limit of 120 s")) << text("speed-why").toStdString();
  EXPECT_TRUE(answers_.empty()) << "the reason stays until Done";
  press("speed-done");
  EXPECT_EQ(answers_.back(), SpeedAskAnswer::test);

  // Without a cause there is no reason line.
  starts_ = 0;
  open();
  accept();
  onView_(trying(0.2));
  onView_(viewOf(SpeedTestPhase::failed));
  settle();
  EXPECT_EQ(find<QLabel>("speed-why"), nullptr);

  // The job's cancel stopped the test: nothing is left to show.
  starts_ = 0;
  // Emptied so that the comparison below sees this dialog's answer alone.
  answers_.clear();
  open();
  accept();
  onView_(trying(0.2));
  SpeedTestView stopped = viewOf(SpeedTestPhase::failed);
  stopped.trouble = SpeedTestTrouble::stopped;
  onView_(stopped);
  // Unlike a failure with a reason, which waits for Done, a stopped test answers from within the
  // view call itself, with no press.
  EXPECT_EQ(answers_, (std::vector<std::optional<SpeedAskAnswer>>{SpeedAskAnswer::test}));
}

TEST_F(SpeedTestDialogTest, StopStopsTheTestAndClosesWithTest) {
  open();
  accept();
  EXPECT_EQ(heading(), "Speed test") << "progress shows before the first report";
  press("speed-stop");
  EXPECT_EQ(stops_, 1);
  // The answer is `test` even though the test was stopped, because the start had already been made
  // when the offer was accepted.
  EXPECT_EQ(answers_, (std::vector<std::optional<SpeedAskAnswer>>{SpeedAskAnswer::test}));
}

TEST_F(SpeedTestDialogTest, WhileTestingADismissalAnswersTest) {
  open();
  accept();
  onView_(trying(0.1));
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  EXPECT_TRUE(answers_.empty()) << "Escape does not close it";
  // Escape is swallowed, but dismiss() still closes. Once the test was accepted it answers `test`,
  // where before acceptance it gives no answer.
  dialog_->dismiss();
  EXPECT_EQ(answers_, (std::vector<std::optional<SpeedAskAnswer>>{SpeedAskAnswer::test}));
  EXPECT_EQ(stops_, 0) << "the test goes on";
  dialog_->dismiss();
  EXPECT_EQ(answers_.size(), 1u) << "one answer only";
}

TEST_F(SpeedTestDialogTest, AStartThatNoJobTookOrThatFailedCloses) {
  startTakes_ = false;
  open();
  accept();
  ASSERT_TRUE(waitUntil([&] { return !answers_.empty(); }));
  // A start that returns false is no error: the dialog closes with `test` and reports nothing.
  EXPECT_EQ(answers_.back(), SpeedAskAnswer::test);

  startTakes_ = true;
  startFails_ = true;
  starts_ = 0;
  open();
  accept();
  // Two entries because the first dialog's answer is still in the list. The failed start adds an
  // empty one, so a caller can tell it from a start that was made.
  ASSERT_TRUE(waitUntil([&] { return answers_.size() == 2; }));
  EXPECT_EQ(answers_.back(), std::nullopt);
  // The single entry also shows that the earlier start, which returned false, was not reported.
  EXPECT_EQ(reported_, QStringList{"while starting a book with the test"});
}

}  // namespace
}  // namespace vn::transcription
