// The log's interface: the installed sink receives each report, a new sink
// hands back the one it replaced, and a sink that throws never reaches the
// reporting code.
#include "shared/core/util/log/log_sink.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::log {
namespace {

TEST(LogSink, ReportsReachTheInstalledSinkAndANewSinkReturnsTheOldOne) {
  QStringList first, second;
  Sink before = installSink([&](Level, const QString& feature, const QString& message) {
    first << feature + ": " + message;
  });
  report(Level::error, "storage.replace", "Cannot rename");
  Sink replaced = installSink([&](Level level, const QString& feature, const QString&) {
    second << (level == Level::warning ? "warning " : "other ") + feature;
  });
  report(Level::warning, "platform.portal", "unreadable");
  ASSERT_TRUE(replaced);
  replaced(Level::info, "by hand", "x");
  EXPECT_EQ(first, (QStringList{"storage.replace: Cannot rename", "by hand: x"}));
  EXPECT_EQ(second, QStringList{"warning platform.portal"});
  installSink(std::move(before));
}

TEST(LogSink, WithoutASinkOrWithOneThatThrowsReportingGoesOn) {
  Sink before = installSink({});
  EXPECT_NO_THROW(report(Level::error, "util.worker", "no sink yet"));
  installSink([](Level, const QString&, const QString&) { throw std::runtime_error("sink down"); });
  EXPECT_NO_THROW(report(Level::error, "util.worker", "the sink throws"));
  installSink(std::move(before));
}

}  // namespace
}  // namespace vn::log
