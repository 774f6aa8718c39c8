// Bundle jobs on their own worker: results and errors carried back with
// their kinds, progress on the caller's thread, cancel requests held until
// the worker can take them, and the slow-exit diagnostic.
#include "shared/core/sync/bundle/bundle_worker.h"
#include "shared/core/util/worker/message_port.h"
#include "tests/support/await_task.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>


namespace vn::sync {
namespace {

TEST(BundleWorker, ReturnsTheResultWithProgressOnTheCallersThread) {
  QThread* const caller = QThread::currentThread();
  std::vector<std::pair<qint64, qint64>> seen;
  bool onCaller = true;
  const QString name = test::await(runBundleWorker<QString>(
      [](BundleWorkerContext& context) {
        context.progress(1, 2);
        context.progress(2, 2);
        return QThread::currentThread()->objectName();
      },
      std::nullopt,
      [&](qint64 done, qint64 total) {
        onCaller = onCaller && QThread::currentThread() == caller;
        seen.emplace_back(done, total);
      }));
  EXPECT_EQ(name, "bundle-worker");
  EXPECT_TRUE(onCaller);
  EXPECT_EQ(seen, (std::vector<std::pair<qint64, qint64>>{{1, 2}, {2, 2}}));
  test::await(runBundleWorker<void>([](BundleWorkerContext&) {}));
}

TEST(BundleWorker, ErrorsKeepTheirKindOrBecomeRemoteErrors) {
  try {
    test::await(runBundleWorker<int>([](BundleWorkerContext&) -> int {
      throw BundleDamaged(BundleProblem::damaged, QStringLiteral("crc"));
    }));
    FAIL();
  } catch (const BundleDamaged& e) {
    EXPECT_EQ(e.problem(), BundleProblem::damaged);
    EXPECT_EQ(e.where(), "crc");
  }
  try {
    test::await(runBundleWorker<int>([](BundleWorkerContext&) -> int { throw std::logic_error("odd failure"); }));
    FAIL();
  } catch (const BundleWorkerRemoteError& e) {
    EXPECT_EQ(e.description(), "odd failure");
  }
}

TEST(BundleWorker, ACancelRequestedEarlyReachesTheJob) {
  async::Promise<std::monostate> cancel;
  cancel.complete({});  // before the worker has even started
  EXPECT_THROW(test::await(runBundleWorker<int>(
                   [](BundleWorkerContext& context) -> int {
                     while (!context.cancelled()) QThread::msleep(1);
                     throw BundleCancelled();
                   },
                   cancel)),
               BundleCancelled);

  // A request that comes while the job runs is seen at its next look.
  async::Promise<std::monostate> later;
  QTimer::singleShot(20, [later] { later.complete({}); });
  EXPECT_THROW(test::await(runBundleWorker<int>(
                   [](BundleWorkerContext& context) -> int {
                     const BundleCancelTest cancelled = context.cancelTest();
                     for (int i = 0; i < 10'000; ++i) {
                       if (cancelled()) throw BundleCancelled();
                       QThread::msleep(1);
                     }
                     return 1;
                   },
                   later)),
               BundleCancelled);
}

// The diagnostic is measured at 300 ms; under the real limit the same
// lingering worker is no slow one.
TEST(BundleWorker, AWorkerThatStaysAfterItsOutcomeIsLoggedAsSlow) {
  constexpr int kLimitMs = 300;
  QStringList messages;
  static QStringList* sink = nullptr;
  static QElapsedTimer* watch = nullptr;
  static qint64 loggedAt = -1;
  QElapsedTimer started;
  sink = &messages;
  watch = &started;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (sink && QLatin1String(context.category) == QLatin1String("varnolet.bundle")) {
      sink->append(text);
      loggedAt = watch->elapsed();
    }
  });
  // An open port keeps the worker's loop running after the job returned.
  const auto lingering = [](BundleWorkerContext&) {
    auto port = worker::ReceivePort<int>::open();
    QTimer::singleShot(kLimitMs + 300, [port] { port.close(); });
    return 7;
  };
  started.start();
  EXPECT_EQ(test::await(runBundleWorker<int>(lingering)), 7);
  EXPECT_TRUE(messages.isEmpty()) << "the default limit allows far more than 600 ms";
  started.start();
  const int result = test::await(runBundleWorker<int>(lingering, std::nullopt, {}, kLimitMs));
  qInstallMessageHandler(previous);
  sink = nullptr;
  watch = nullptr;
  EXPECT_EQ(result, 7);
  EXPECT_EQ(messages, QStringList{"bundle worker: slowExit"});
  EXPECT_GE(loggedAt, kLimitMs * 95 / 100 - 5) << "a coarse timer may fire 5% early (and round), no sooner";
}

}  // namespace
}  // namespace vn::sync
