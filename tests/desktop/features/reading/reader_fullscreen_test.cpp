// The reader's full screen over a recording window layer and a real
// preference file: the restore record, the window-state suspension and the
// failures.
#include "desktop/features/reading/state/reader_fullscreen.h"

#include "tests/support/await_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::reader {
namespace {

// Tests entering and leaving full screen against a fake window that logs its commands and can be
// told to fail. Entering saves the window's bounds and maximized state in the preferences, and
// leaving reads that record, puts the window back and removes it. The same restore can run without
// a ReaderFullscreen object. Window-state tracking is suspended on entry and resumed on exit, and
// the counters check that the two stay paired even when a call throws.
class RecordingOps final : public WindowManagerOps {
 public:
  QCoro::Task<bool> isMaximized() override { co_return maximized; }
  QCoro::Task<bool> isFullScreen() override {
    // Thrown inside the coroutine, so the caller meets it when awaiting the task.
    if (failFullScreenQuery) throw std::runtime_error("window gone");
    co_return fullScreen;
  }
  QCoro::Task<void> maximize() override {
    calls.push_back("maximize");
    maximized = true;
    co_return;
  }
  QCoro::Task<void> setBounds(QRectF b) override {
    calls.push_back(QString("setBounds %1,%2,%3,%4").arg(b.left()).arg(b.top()).arg(b.width()).arg(b.height()));
    bounds = b;
    co_return;
  }
  QCoro::Task<void> setFullScreen(bool on) override {
    // Logged before the possible failure, so a refused attempt still shows in calls while
    // fullScreen keeps its value.
    calls.push_back(on ? "fullScreen on" : "fullScreen off");
    if (failSetFullScreen) throw std::runtime_error("refused");
    fullScreen = on;
    co_return;
  }
  QCoro::Task<QRectF> getBounds() override { co_return bounds; }

  bool maximized = false;
  bool fullScreen = false;
  bool failFullScreenQuery = false;
  bool failSetFullScreen = false;
  QRectF bounds{10, 20, 1280, 720};
  QStringList calls;
};

class ReaderFullscreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs_ = prefs::PreferenceStore::openFile(dir_.filePath("preferences.json"));
    ops_ = std::make_shared<RecordingOps>();
  }
  std::unique_ptr<ReaderFullscreen> make() {
    return std::make_unique<ReaderFullscreen>(ops_, prefs_, [this] { ++suspends_; }, [this] { ++resumes_; });
  }
  // Empty when no record is stored; text that is not JSON would throw here.
  std::optional<nlohmann::json> record() const {
    const auto text = prefs_->getString(kFullscreenRestoreKey);
    if (!text) return std::nullopt;
    return nlohmann::json::parse(text->toStdString());
  }

  // Declared first and so destroyed last, after the fixture has let go of the store that writes
  // into it.
  QTemporaryDir dir_;
  std::shared_ptr<prefs::PreferenceStore> prefs_;
  std::shared_ptr<RecordingOps> ops_;
  int suspends_ = 0;
  int resumes_ = 0;
};

TEST_F(ReaderFullscreenTest, EnterWritesTheRecordOnceAndExitRestoresIt) {
  ops_->maximized = true;
  auto fs = make();
  vn::test::await(fs->enter());
  // The second entry finds full screen active and does nothing: one suspension, one window
  // command.
  vn::test::await(fs->enter());
  EXPECT_TRUE(fs->active());
  EXPECT_EQ(suspends_, 1);
  EXPECT_EQ(ops_->calls, QStringList{"fullScreen on"});
  EXPECT_EQ(record(), nlohmann::json::parse(R"({"bounds":[10.0,20.0,1280.0,720.0],"maximized":true})"));

  // Stands for the size the window has in full screen. The exit must use the saved bounds, not
  // these.
  ops_->bounds = QRectF(0, 0, 3000, 2000);
  vn::test::await(fs->exit(true));
  EXPECT_FALSE(fs->active());
  EXPECT_TRUE(fs->userExited());
  EXPECT_EQ(resumes_, 1);
  // The order matters: full screen goes off first, then the normal bounds are set, and maximizing
  // comes last so that the bounds do not undo it.
  EXPECT_EQ(ops_->calls, (QStringList{"fullScreen on", "fullScreen off", "setBounds 10,20,1280,720", "maximize"}));
  EXPECT_EQ(record(), std::nullopt);
  vn::test::await(fs->exit());  // not active: nothing
  EXPECT_EQ(resumes_, 1);
}

TEST_F(ReaderFullscreenTest, AlreadyFullScreenWritesNoRecordButStillLeaves) {
  ops_->fullScreen = true;
  auto fs = make();
  // Another party had already set full screen, so there are no earlier bounds to save, and the
  // exit only switches it off.
  vn::test::await(fs->enter());
  EXPECT_TRUE(fs->active());
  EXPECT_TRUE(ops_->calls.isEmpty());
  EXPECT_EQ(record(), std::nullopt);
  vn::test::await(fs->exit());
  EXPECT_FALSE(fs->userExited());
  EXPECT_EQ(ops_->calls, QStringList{"fullScreen off"});
}

TEST_F(ReaderFullscreenTest, RecordsApplyBoundsOnlyWhenLargeEnoughAndRemoveBadOnes) {
  struct Case {
    const char* stored;
    QStringList calls;
  };
  // A window of 150 × 120 is too small to restore, but its maximized flag still counts; 200 × 150
  // is accepted. Bounds with a missing or non-numeric entry spoil the whole record, so even
  // "maximized" is ignored.
  for (const Case& c : {
           Case{R"({"bounds":[100,100,150,120],"maximized":true})", {"maximize"}},
           Case{R"({"bounds":[5,6,200,150],"maximized":false})", {"setBounds 5,6,200,150"}},
           Case{R"({})", {}},
           Case{R"(not json)", {}},
           Case{R"({"bounds":[1,2,3],"maximized":true})", {}},
           Case{R"({"bounds":[1,2,"3",4]})", {}},
           Case{R"([1,2,3,4])", {}},
       }) {
    vn::test::await(prefs_->setString(kFullscreenRestoreKey, c.stored));
    ops_->calls.clear();
    // Starts out of full screen, so the expected lists need no "fullScreen off".
    ops_->fullScreen = false;
    vn::test::await(ReaderFullscreen::restore(ops_, prefs_));
    EXPECT_EQ(ops_->calls, c.calls) << c.stored;
    // The record is removed whether it was good or bad, so it cannot be applied twice.
    EXPECT_FALSE(prefs_->containsKey(kFullscreenRestoreKey)) << c.stored;
  }
  ops_->calls.clear();
  ops_->fullScreen = true;
  vn::test::await(ReaderFullscreen::restore(ops_, prefs_));  // no record: only leaves full screen
  EXPECT_EQ(ops_->calls, QStringList{"fullScreen off"});
}

TEST_F(ReaderFullscreenTest, FailuresReachTheCallerAndKeepSuspensionsPaired) {
  ops_->failSetFullScreen = true;
  auto fs = make();
  EXPECT_THROW(vn::test::await(fs->enter()), std::runtime_error);
  // The exit therefore still has something to undo, and the suspension gets its matching resume.
  EXPECT_TRUE(fs->active());  // what was set before the failure stays
  EXPECT_EQ(suspends_, 1);
  vn::test::await(fs->enter());  // not entering any more, and active: nothing
  EXPECT_EQ(suspends_, 1);

  ops_->failSetFullScreen = false;
  ops_->failFullScreenQuery = true;
  EXPECT_THROW(vn::test::await(fs->exit()), std::runtime_error);
  EXPECT_FALSE(fs->active());
  EXPECT_EQ(resumes_, 1);  // resumed even though the restore failed

  ops_->failFullScreenQuery = false;
  auto again = make();
  ops_->failFullScreenQuery = true;
  EXPECT_THROW(vn::test::await(again->enter()), std::runtime_error);
  // Here the query fails before anything is set, unlike the refused switch above, so the object
  // stays inactive.
  EXPECT_FALSE(again->active());
  ops_->failFullScreenQuery = false;
  vn::test::await(again->enter());  // the failed entry no longer counts as running
  EXPECT_TRUE(again->active());
}

TEST(FitToAreas, KeepsTheWindowOnAScreen) {
  const std::vector<QRectF> areas{QRectF(0, 0, 1920, 1040), QRectF(1920, 0, 1280, 1000)};
  EXPECT_EQ(fitToAreas(QRectF(100, 100, 800, 600), areas), QRectF(100, 100, 800, 600));
  EXPECT_EQ(fitToAreas(QRectF(2000, 50, 800, 600), areas), QRectF(2000, 50, 800, 600));
  // On neither screen, so it moves to the nearest corner of the first area: 1920 − 800 = 1120 and
  // 1040 − 600 = 440.
  EXPECT_EQ(fitToAreas(QRectF(5000, 4000, 800, 600), areas), QRectF(1120, 440, 800, 600));
  // Too large for the screen, so it shrinks to the first area.
  EXPECT_EQ(fitToAreas(QRectF(-50, -50, 4000, 3000), areas), QRectF(0, 0, 1920, 1040));
  // With no screens known there is nothing to fit to, and the bounds come back unchanged.
  EXPECT_EQ(fitToAreas(QRectF(1, 2, 3, 4), {}), QRectF(1, 2, 3, 4));
}

}  // namespace
}  // namespace vn::reader
