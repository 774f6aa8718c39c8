// Future cells that depend on other future cells: loading, error and data
// pass through, and the dependent is rebuilt when its source settles.
#include "shared/core/services/async_value.h"

#include <QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::services {
namespace {

// Settles on a later turn of the event loop.
QCoro::Task<int> settleLater(int value, bool fail) {
  // Even a zero sleep suspends the coroutine, so a cell built on it starts out loading, and the
  // failure below arises after the first read.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (fail) throw std::runtime_error("source failed");
  co_return value;
}

// Read when the source cell is built, so a test must set it before it invalidates the source.
bool gFail = false;
const NotifierProvider<FutureNotifier<int>> sourceProvider{
    "sourceProvider", [](Ref&) { return std::make_shared<FutureNotifier<int>>(settleLater(20, gFail)); }};
// The body runs once with the source loading and again when it settles: 20 gives 21.
const NotifierProvider<FutureNotifier<int>> plusOneProvider{
    "plusOneProvider", [](Ref& ref) { return futureAfter<int>(ref.watch(sourceProvider), [](int v) { return v + 1; }); }};
// The mapping function returns a task here, so this cell settles later than its source: 20 gives
// 40.
const NotifierProvider<FutureNotifier<int>> doubledLaterProvider{
    "doubledLaterProvider", [](Ref& ref) {
      return futureAfter<int>(ref.watch(sourceProvider), [](int v) { return settleLater(v * 2, false); });
    }};

TEST(FutureAfter, PassesLoadingAndErrorsThrough) {
  auto loading = futureAfter<int>(AsyncValue<QString>::loading(), [](const QString&) { return 1; });
  EXPECT_TRUE(loading->state().isLoading());
  const auto error = std::make_exception_ptr(std::runtime_error("x"));
  auto failed = futureAfter<int>(AsyncValue<QString>::failure(error), [](const QString&) { return 1; });
  EXPECT_TRUE(failed->state().hasError());
  // Equal exception pointers refer to the same exception object, so the error must be passed on as
  // it is.
  EXPECT_EQ(failed->state().error, error);
  auto ready = futureAfter<int>(AsyncValue<QString>::data(QStringLiteral("abc")), [](const QString& s) {
    return static_cast<int>(s.size());
  });
  EXPECT_EQ(ready->state(), AsyncValue<int>::data(3));
}

TEST(FutureAfter, DependentsFollowTheirSourceInTheRegistry) {
  gFail = false;
  Registry registry;
  QObject context;
  std::vector<AsyncValue<int>> seen;
  registry.watch(plusOneProvider, &context, [&](const AsyncValue<int>& v) { seen.push_back(v); });
  // The empty callback only keeps the cell watched, so it follows its source without being read.
  registry.watch(doubledLaterProvider, &context, [](const AsyncValue<int>&) {});
  EXPECT_TRUE(registry.read(plusOneProvider).isLoading());
  // Waiting for the slower of the two dependents means that plusOneProvider has its value as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return registry.read(doubledLaterProvider).hasValue(); }, 5000));
  EXPECT_EQ(registry.read(plusOneProvider), AsyncValue<int>::data(21));
  EXPECT_EQ(registry.read(doubledLaterProvider), AsyncValue<int>::data(40));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), AsyncValue<int>::data(21));

  gFail = true;
  registry.invalidate(sourceProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return registry.read(plusOneProvider).hasError(); }, 5000));
  // No second wait is needed, since a source error passes through without starting the mapping
  // task.
  EXPECT_TRUE(registry.read(doubledLaterProvider).hasError());
}

}  // namespace
}  // namespace vn::services
