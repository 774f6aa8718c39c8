// The spawning side of one worker of the engine, by hand: it starts the
// worker on a thread of its own, keeps the worker's port once it arrives, and
// queues every later message for the test to take in order.
#pragma once

#include "shared/core/util/worker/worker.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <utility>
#include <variant>
#include <vector>

namespace vn::whisper::test {

template <class Input, class Output>
class WorkerHarness {
 public:
  // `entry` runs on the worker with the port its replies go to.
  WorkerHarness(const QString& name, std::function<void(worker::MessagePort<Output>)> entry) {
    replies_.listen([this](const Output& message) {
      if (const auto* port = std::get_if<worker::MessagePort<Input>>(&message)) {
        port_ = *port;
      } else {
        out_.push_back(message);
      }
    });
    ends_.listen([this](std::monostate) { ended_ = true; });
    errors_.listen([this](const QString& error) { error_ = error; });
    worker::Worker::spawn(name, [entry, reply = replies_.sendPort()] { entry(reply); },
                          {ends_.sendPort(), errors_.sendPort()});
  }
  ~WorkerHarness() {
    replies_.close();
    ends_.close();
    errors_.close();
  }
  WorkerHarness(const WorkerHarness&) = delete;
  WorkerHarness& operator=(const WorkerHarness&) = delete;

  // The next message after the port, waiting for it.
  Output next() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !out_.empty() || ended_; }, 20000));
    if (out_.empty()) return QStringLiteral("(nothing before the end)");
    Output first = out_.front();
    out_.erase(out_.begin());
    return first;
  }
  // The next message as a `T`, or `otherwise` (with a failure) when it is not one.
  template <class T>
  T nextAs(T otherwise) {
    const Output message = next();
    const auto* value = std::get_if<T>(&message);
    EXPECT_NE(value, nullptr);
    return value ? *value : otherwise;
  }
  QString text() {
    const Output message = next();
    const auto* text = std::get_if<QString>(&message);
    return text ? *text : QStringLiteral("(not a text)");
  }
  void send(Input message) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return static_cast<bool>(port_); }, 20000));
    port_.post(std::move(message));
  }
  bool waitForEnd() { return QTest::qWaitFor([this] { return ended_; }, 20000); }
  bool portArrived() const { return static_cast<bool>(port_); }
  const worker::MessagePort<Input>& port() const { return port_; }
  const QString& error() const { return error_; }
  bool pending() const { return !out_.empty(); }

 private:
  worker::ReceivePort<Output> replies_ = worker::ReceivePort<Output>::open();
  worker::ReceivePort<std::monostate> ends_ = worker::ReceivePort<std::monostate>::open();
  worker::ReceivePort<QString> errors_ = worker::ReceivePort<QString>::open();
  worker::MessagePort<Input> port_;
  std::vector<Output> out_;
  bool ended_ = false;
  QString error_;
};

}  // namespace vn::whisper::test
