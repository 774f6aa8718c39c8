// The host's end of a channel in tests.
#include "tests/support/channels/fake_host_channel.h"

#include <QTest>
#include <gtest/gtest.h>

namespace vn::test {

using embedding::ChannelValue;
using embedding::MethodCall;
using embedding::MethodResponse;
using embedding::MethodResult;

// Plays the host on one channel: the handler set by answer() records every incoming call in
// `calls`, and the lookups below read from that record. Until answer() is given a response there
// is no handler, so nothing is recorded. The handler refers to this object, which must therefore
// outlive its use.
FakeHostChannel::FakeHostChannel(embedding::Messenger& messenger, const QString& channel, QString answered)
    : channel_(messenger, channel), answered_(std::move(answered)) {}

void FakeHostChannel::answer(std::optional<MethodResponse> response) {
  if (!response) {
    channel_.setMethodCallHandler({});
    return;
  }
  channel_.setMethodCallHandler([this, response](const MethodCall& call, const MethodResult& result) {
    calls.push_back(call);
    if (call.method != answered_) {
      result.success();
    } else if (response->isError()) {
      // Errors go out at once, even while `hold` is set.
      result.error(response->errorCode, response->errorMessage);
    } else if (hold) {
      // A copy of the result, so the test can answer later; another held call replaces it.
      held = std::make_unique<MethodResult>(result);
    } else {
      result.success(response->value);
    }
  });
}

QStringList FakeHostChannel::methods() const {
  QStringList out;
  for (const MethodCall& c : calls) out << c.method;
  return out;
}

QStringList FakeHostChannel::takeMethods() {
  QStringList out;
  // The mark also passes calls of the answered method, so they aren't looked at again.
  for (; taken_ < calls.size(); ++taken_) {
    if (calls[taken_].method != answered_) out << calls[taken_].method;
  }
  return out;
}

const ChannelValue& FakeHostChannel::last(const QString& method) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->method == method) return it->argument;
  }
  // Static, so the returned reference stays valid.
  static const ChannelValue none;
  return none;
}

ChannelValue FakeHostChannel::entry(const QString& method, const QString& key) const {
  const ChannelValue* value = last(method).find(key);
  return value ? *value : ChannelValue();
}

MethodResponse FakeHostChannel::send(const QString& method, const ChannelValue& argument) {
  std::optional<MethodResponse> got;
  channel_.invokeMethod(method, argument, [&](const MethodResponse& r) { got = r; });
  // Runs the event loop for up to five seconds; without an answer the test fails and gets a "timed
  // out" error.
  EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000));
  return got.value_or(MethodResponse::error("timed out"));
}

}  // namespace vn::test
