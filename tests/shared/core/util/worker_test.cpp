// Workers on threads of their own and the ports between them: names, order,
// copies, the end when the last port closes, and escaped errors.
#include "shared/core/util/async/promise.h"
#include "shared/core/util/worker/worker.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <stdexcept>
#include <vector>

namespace vn::worker {
namespace {

using async::Promise;

// The main thread's end of one worker: its reports and its replies.
struct Spawner {
  ReceivePort<std::monostate> ends = ReceivePort<std::monostate>::open();
  ReceivePort<QString> errors = ReceivePort<QString>::open();
  ReceivePort<QString> replies = ReceivePort<QString>::open();
  std::vector<QString> events;  // "exit", "error:…" and the replies, in arrival order
  Promise<std::monostate> ended;

  // The listeners capture `this`, so a Spawner has to stay where it was built and outlive its open
  // ports; the destructor closes all three.
  Spawner() {
    ends.listen([this](std::monostate) {
      events.push_back(QStringLiteral("exit"));
      // Completed after the push, so whoever resumes from waitForEnd already finds "exit" in
      // `events`.
      ended.complete({});
    });
    errors.listen([this](const QString& e) { events.push_back("error:" + e); });
    replies.listen([this](const QString& r) { events.push_back(r); });
  }
  ~Spawner() {
    ends.close();
    errors.close();
    replies.close();
  }
  WorkerReports reports() const { return {ends.sendPort(), errors.sendPort()}; }
  void waitForEnd() { vn::test::await(ended.wait()); }
};

TEST(WorkerTest, RunsOnANamedThreadAnswersInOrderAndEndsWithItsLastPort) {
  Spawner spawner;
  const MessagePort<QString> reply = spawner.replies.sendPort();
  // A port that carries a port: the worker opens its own inbox on its own thread and sends the
  // sending end back through this one.
  ReceivePort<MessagePort<std::vector<float>>> handOver = ReceivePort<MessagePort<std::vector<float>>>::open();
  Promise<MessagePort<std::vector<float>>> inbox;
  handOver.listen([&](const MessagePort<std::vector<float>>& port) { inbox.complete(port); });
  const MessagePort<MessagePort<std::vector<float>>> handOverPort = handOver.sendPort();

  // Captured by value because the entry runs on another thread and its listener goes on using
  // `reply` after the entry has returned.
  Worker::spawn(QStringLiteral("piece lane 7"), [reply, handOverPort] {
    auto port = ReceivePort<std::vector<float>>::open();
    handOverPort.post(port.sendPort());
    // The listener holds a copy of its own port, so it can close it from inside once the entry's
    // local variable is gone.
    port.listen([reply, port](const std::vector<float>& samples) {
      // An empty vector is this test's signal to finish. Closing the worker's only port is what
      // ends the worker.
      if (samples.empty()) {
        port.close();
        return;
      }
      // The thread's object name proves which thread answered. A sample of 1.0f is written as "1",
      // which gives "piece lane 7 got 1".
      reply.post(QThread::currentThread()->objectName() + " got " + QString::number(samples.front()));
    });
  }, spawner.reports());
  const auto port = vn::test::await(inbox.wait());
  // The open port keeps the worker counted as running although its entry has nothing more to do.
  EXPECT_EQ(Worker::running(), 1);
  EXPECT_TRUE(port.post({1.0f}));
  EXPECT_TRUE(port.post({2.0f}));
  EXPECT_TRUE(port.post({}));
  spawner.waitForEnd();
  ASSERT_TRUE(QTest::qWaitFor([&] { return spawner.events.size() >= 3; }, 10000));
  EXPECT_EQ(spawner.events, (std::vector<QString>{"piece lane 7 got 1", "piece lane 7 got 2", "exit"}));
  EXPECT_FALSE(port.post({3.0f})) << "a closed port drops what is sent";
  // Polled, since the exit report can reach the main thread before the count has dropped.
  EXPECT_TRUE(QTest::qWaitFor([] { return Worker::running() == 0; }, 10000));
  handOver.close();
}

TEST(WorkerTest, AnEntryWithoutPortsEndsAtOnce) {
  Spawner spawner;
  Worker::spawn(QStringLiteral("short"), [] {}, spawner.reports());
  spawner.waitForEnd();
  EXPECT_EQ(spawner.events, (std::vector<QString>{"exit"}));
}

TEST(WorkerTest, AnEscapedErrorIsReportedBeforeTheEndAndClosesThePorts) {
  struct Case {
    const char* what;
    bool inListener;
  };
  for (const Case c : {Case{"entry", false}, Case{"listener", true}}) {
    Spawner spawner;
    ReceivePort<MessagePort<int>> handOver = ReceivePort<MessagePort<int>>::open();
    Promise<MessagePort<int>> inbox;
    handOver.listen([&](const MessagePort<int>& port) { inbox.complete(port); });
    const auto handOverPort = handOver.sendPort();
    const bool inListener = c.inListener;
    // The flag travels as a plain copy, so the worker thread never touches the loop's `c`.
    Worker::spawn(QStringLiteral("failing"), [handOverPort, inListener] {
      auto port = ReceivePort<int>::open();
      handOverPort.post(port.sendPort());
      // Thrown after the port was handed over, so the main thread holds a port whose closing it
      // can check afterwards.
      if (!inListener) throw std::runtime_error("no bridge");
      port.listen([](int) { throw std::runtime_error("bad message"); });
    }, spawner.reports());
    const auto port = vn::test::await(inbox.wait());
    // Only the listener case needs a message to fail; the entry case has already thrown by itself.
    if (inListener) port.post(1);
    spawner.waitForEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spawner.events.size() >= 2; }, 10000));
    EXPECT_EQ(spawner.events, (std::vector<QString>{inListener ? "error:bad message" : "error:no bridge", "exit"}))
        << c.what;
    // The worker did not call close on this port; the escaped error did it.
    EXPECT_FALSE(port.isOpen()) << c.what;
    handOver.close();
  }
}

TEST(WorkerTest, APostedMessageIsACopy) {
  const std::vector<float> samples{0.5f, 0.25f};
  ReceivePort<std::vector<float>> port = ReceivePort<std::vector<float>>::open();
  Promise<const float*> seen;
  // Only the address is kept and compared. It is not read through, as the delivered message may be
  // gone by the time the test resumes.
  port.listen([&](const std::vector<float>& got) { seen.complete(got.data()); });
  port.sendPort().post(samples);
  EXPECT_NE(vn::test::await(seen.wait()), samples.data());
  port.close();
  // A closed receiving end still hands out a sending port, but posting to it reports false.
  EXPECT_FALSE(port.sendPort().post(samples));
  EXPECT_FALSE(MessagePort<int>().post(1)) << "an empty port";
}

}  // namespace
}  // namespace vn::worker
