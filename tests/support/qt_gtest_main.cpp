// GoogleTest entry for every suite: a QApplication (offscreen by default) so
// widgets, sockets and timers work inside tests.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// CTest's skip code: a run whose every case was skipped (and none failed)
// shows as skipped rather than passed.
constexpr int kAllSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const auto* run = ::testing::UnitTest::GetInstance();
  if (result == 0 && run->test_to_run_count() > 0 && run->skipped_test_count() == run->test_to_run_count()) {
    return kAllSkipped;
  }
  return result;
}
