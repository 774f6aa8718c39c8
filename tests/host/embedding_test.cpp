// The embedding layer: the method encoding's bytes, and channels over the
// real in-process transport (queued delivery, missing handlers, dropped
// answers, awaiting with a coroutine).
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <limits>

#include "host/embedding/message_transport.h"
#include "host/embedding/method_channel.h"
#include "host/embedding/method_codec.h"

namespace {

using namespace vn::embedding;

ChannelValue sampleTree() {
  // One tree holds null, both booleans, both integer widths, a double, text outside ASCII, empty
  // containers and containers inside each other, so a round trip covers nesting and the kinds
  // together. 1 << 40 does not fit 32 bits.
  return ChannelMap{{"title", "Émile – Ünïcode ✓"},
                    {"list", ChannelList{nullptr, true, false, std::int32_t{-7}, std::int64_t{1} << 40, 2.5,
                                         ChannelList{}, ChannelMap{}}},
                    {"nested", ChannelMap{{"deep", ChannelList{ChannelMap{{"x", std::int64_t{-1}}}}}}}};
}

TEST(MethodCodec, ValuesSurviveTheRoundTripWithTheirKinds) {
  const std::vector<ChannelValue> cases{
      ChannelValue(),
      true,
      false,
      std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      std::int64_t{5},  // stays an int64 even though it fits 32 bits
      -0.0,
      std::numeric_limits<double>::infinity(),
      QString(),
      ChannelValue::fromTexts({"a", "", "/home/u/a.mp3"}),
      sampleTree(),
  };
  for (const ChannelValue& value : cases) {
    const std::optional<ChannelValue> back = decodeValue(encodeValue(value));
    // This has to stop the test, because the next lines read the optional's value.
    ASSERT_TRUE(back.has_value()) << describe(value).toStdString();
    EXPECT_EQ(*back, value) << describe(value).toStdString();
    // The integer width is compared on its own, so the test does not depend on whether equality
    // tells an int32 from an int64 of the same value.
    EXPECT_EQ(back->isInt64(), value.isInt64());
  }
}

TEST(MethodCodec, MalformedBytesAreRefused) {
  const QByteArray text = encodeValue("hello");
  QByteArray hugeList("\x07\xff\xff\xff\x7f", 5);
  // The length is passed because the bytes contain zeros, where a plain C string would end.
  QByteArray mapWithIntKey("\x08\x01\x00\x00\x00\x03\x01\x00\x00\x00\x00", 11);
  QByteArray deep;
  // Both ends of the loop count, so it adds kMaxValueDepth + 2 levels and goes past the limit.
  for (int i = 0; i <= kMaxValueDepth + 1; ++i) deep.append(QByteArray("\x07\x01\x00\x00\x00", 5));
  // The last byte completes the innermost level, so the depth is what gets refused and not a lack
  // of bytes.
  deep.append('\0');
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"unknown tag", QByteArray("\x2a", 1)},
      {"short int32", QByteArray("\x03\x01\x02", 3)},
      {"text cut short", text.left(text.size() - 1)},
      {"trailing byte", text + '\0'},
      {"count beyond the bytes", hugeList},
      {"map with a non-text key", mapWithIntKey},
      {"nested too deep", deep},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodeValue(c.bytes).has_value()) << c.name;
  // A call is two encoded values in a row, the name and then the argument. The first case has both
  // but a number for the name; the second has a name and nothing after it.
  EXPECT_FALSE(decodeMethodCall(encodeValue(std::int32_t{3}) + encodeValue(nullptr)).has_value())
      << "a method name must be a text";
  EXPECT_FALSE(decodeMethodCall(encodeValue("ready")).has_value()) << "a call carries one argument";
}

TEST(MethodCodec, AnswersKeepTheirKind) {
  const std::vector<MethodResponse> cases{
      MethodResponse::success(),
      MethodResponse::success(sampleTree()),
      MethodResponse::error("bad", "went wrong", ChannelMap{{"n", 1}}),
      MethodResponse::error("bare"),
      MethodResponse::notImplemented(),
  };
  for (const MethodResponse& response : cases) EXPECT_EQ(decodeResponse(encodeResponse(response)), response);
  // Not implemented is the empty answer, which keeps it apart from a success that carries null.
  EXPECT_TRUE(encodeResponse(MethodResponse::notImplemented()).isEmpty());
  // decodeResponse has no empty result to return, so bytes it cannot read come back as an error
  // response with a code of its own.
  EXPECT_EQ(decodeResponse(QByteArray("\x05", 1)).errorCode, kErrorMalformedAnswer);
  EXPECT_EQ(decodeResponse(QByteArray("\x00", 1)).errorCode, kErrorMalformedAnswer);
}

TEST(ChannelValue, LenientReadersTakeOnlyTheirKind) {
  const ChannelValue map = ChannelMap{{"n32", 4}, {"n64", std::int64_t{5}}, {"d", 1.5}, {"t", "x"}, {"b", true}};
  // integer() takes both widths, but nothing is converted between kinds: 1.5 is no integer and the
  // integer 4 is no real.
  EXPECT_EQ(map.find("n32")->integer(), 4);
  EXPECT_EQ(map.find("n64")->integer(), 5);
  EXPECT_EQ(map.find("d")->integer(), std::nullopt);
  EXPECT_EQ(map.find("n32")->real(), std::nullopt);
  EXPECT_EQ(map.find("t")->boolean(), std::nullopt);
  EXPECT_EQ(map.find("missing"), nullptr);
  // Looking up a key in a value that is not a map gives null, just like a missing key, so callers
  // need one check for both.
  EXPECT_EQ(ChannelValue("x").find("t"), nullptr);
  const ChannelValue mixed = ChannelList{"a", 3, nullptr, "b"};
  // Items of other kinds are skipped and the order of the texts is kept; a value that is no list
  // gives an empty result.
  EXPECT_EQ(mixed.texts(), QStringList({"a", "b"}));
  EXPECT_TRUE(ChannelValue().texts().isEmpty());
}

// Both sides of one channel name over a real transport.
class ChannelTest : public ::testing::Test {
 protected:
  // Declared before the channels because members are built in this order and destroyed in reverse,
  // so the transport outlives both channels that use its ends.
  MessageTransport transport;
  MethodChannel host{transport.hostEnd(), "com.varnolet.test/channel"};
  MethodChannel app{transport.appEnd(), "com.varnolet.test/channel"};

  // Makes a call from the app's end and runs the event loop for up to two seconds until the answer
  // arrives. On a timeout it returns an error that differs from what the tests expect, so the
  // caller's comparison fails too instead of reading an empty optional.
  MethodResponse callFromApp(const QString& method, const ChannelValue& argument = {}) {
    std::optional<MethodResponse> got;
    app.invokeMethod(method, argument, [&](const MethodResponse& r) { got = r; });
    EXPECT_FALSE(got.has_value()) << "answers arrive from the event loop, never inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000));
    return got.value_or(MethodResponse::error("timed out"));
  }
};

TEST_F(ChannelTest, CallsReachTheOtherSideAndAnswersComeBack) {
  std::vector<MethodCall> seen;
  host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
    seen.push_back(call);
    if (call.method == "echo") {
      result.success(call.argument);
    } else if (call.method == "fail") {
      result.error("failed", "as asked");
    } else {
      result.notImplemented();
    }
  });
  EXPECT_EQ(callFromApp("echo", sampleTree()), MethodResponse::success(sampleTree()));
  EXPECT_EQ(callFromApp("fail"), MethodResponse::error("failed", "as asked"));
  EXPECT_TRUE(callFromApp("other").isNotImplemented());
  // Checked with ASSERT because seen[0] would be out of range if no call had arrived.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "echo");
}

TEST_F(ChannelTest, NoHandlerMeansNotImplementedAndADroppedCallAnErrorAnswer) {
  EXPECT_TRUE(callFromApp("ready").isNotImplemented());

  // This handler neither answers nor keeps the result object, so the call is dropped when it
  // returns, and the caller gets an error instead of waiting forever.
  host.setMethodCallHandler([](const MethodCall&, const MethodResult&) {});
  EXPECT_EQ(callFromApp("ready").errorCode, kErrorNoAnswer);

  // A later answer, after the handler returned, still reaches the caller; a
  // second answer to the same call changes nothing.
  std::optional<MethodResult> held;
  // Copying the result keeps the call open after the handler has returned, which is how a handler
  // can answer later.
  host.setMethodCallHandler([&](const MethodCall&, const MethodResult& result) { held = result; });
  std::optional<MethodResponse> got;
  app.invokeMethod("later", {}, [&](const MethodResponse& r) { got = r; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.has_value(); }, 2000));
  // The first answer settles the call; the error that follows must not replace the 7.
  held->success(7);
  held->error("too late");
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000));
  EXPECT_EQ(*got, MethodResponse::success(7));
}

TEST_F(ChannelTest, DestroyingAChannelRemovesItsHandler) {
  auto temporary = std::make_unique<MethodChannel>(transport.hostEnd(), "com.varnolet.test/short");
  temporary->setMethodCallHandler([](const MethodCall&, const MethodResult& result) { result.success(1); });
  MethodChannel caller(transport.appEnd(), "com.varnolet.test/short");
  std::optional<MethodResponse> before, after;
  caller.invokeMethod("x", {}, [&](const MethodResponse& r) { before = r; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return before.has_value(); }, 2000));
  EXPECT_TRUE(before->isSuccess());
  // A call already on its way finds no handler when it is delivered.
  caller.invokeMethod("x", {}, [&](const MethodResponse& r) { after = r; });
  // The event loop has not run since the second call was sent, so that call is still queued when
  // the channel and its handler go away.
  temporary.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return after.has_value(); }, 2000));
  EXPECT_TRUE(after->isNotImplemented());
}

TEST_F(ChannelTest, MalformedCallsAreAnsweredWithoutReachingTheHandler) {
  bool reached = false;
  host.setMethodCallHandler([&](const MethodCall&, const MethodResult& result) {
    reached = true;
    result.success();
  });
  std::optional<MethodResponse> got;
  // Sending through the transport itself goes around the channel's encoder, which is the way to
  // get bytes to the host that are no valid call.
  transport.appEnd().send("com.varnolet.test/channel", QByteArray("\x2a", 1),
                          [&](const QByteArray& bytes) { got = decodeResponse(bytes); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000));
  EXPECT_EQ(got->errorCode, kErrorMalformedCall);
  EXPECT_FALSE(reached);
}

TEST_F(ChannelTest, CallsInBothDirectionsKeepTheirOrder) {
  std::vector<std::int64_t> order;
  app.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
    // An argument that is not an integer is recorded as -1, which matches none of the expected
    // numbers.
    order.push_back(call.argument.integer().value_or(-1));
    result.success();
  });
  // These calls pass no callback for the answer, and all 20 are queued before the event loop
  // delivers the first.
  for (int i = 0; i < 20; ++i) host.invokeMethod("event", i);
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 20; }, 2000));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

// Both parameters are references used after a suspension, so the channel and the vector must
// outlive the coroutine; the test keeps them alive until the last answer.
QCoro::Task<MethodResponse> askTwice(const MethodChannel& channel, std::vector<MethodResponse>& seen) {
  // The second call is not sent until the first answer has arrived and been stored.
  seen.push_back(co_await channel.call("first"));
  co_return co_await channel.call("second", 2);
}

TEST_F(ChannelTest, ACoroutineAwaitsTheAnswer) {
  host.setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
    if (call.method == "first") {
      result.success("one");
    } else {
      result.notImplemented();
    }
  });
  std::vector<MethodResponse> seen;
  std::optional<MethodResponse> last;
  // The second answer comes back as the task's result and goes to last, so seen holds just the
  // first one. Both answers need the event loop, which runs in the wait below.
  auto task = askTwice(app, seen).then([&](const MethodResponse& response) { last = response; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return last.has_value(); }, 2000));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], MethodResponse::success("one"));
  EXPECT_TRUE(last->isNotImplemented());
}

}  // namespace
