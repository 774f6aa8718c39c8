// PcKeepAwake: execution state and power requests follow the live holds;
// refusals and failures are logged and retried; close makes holds inert.
#include "desktop/app/keep_awake/pc_keep_awake.h"
#include "tests/desktop/app/keep_awake/fake_power_requests.h"

#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::keepawake {
namespace {

using test::FakePowerRequests;
using test::FakeSetter;

using Fault = FakePowerRequests::Fault;

// The values the setter is expected to receive while at least one hold is live and once none is
// left.
constexpr quint32 kHold = 0x80000001u;
constexpr quint32 kNoHold = 0x80000000u;

// Tests call make() themselves, so they can first script refusals in setter and api. The service
// reports into events, which replaces the application log.
class KeepAwakeTest : public ::testing::Test {
 protected:
  std::shared_ptr<PcKeepAwake> make(bool withRequests = true) {
    // Passing null for the interface leaves the service with the execution state alone. The
    // callback captures this, so the service must not report after the fixture is gone.
    return PcKeepAwake::create(setter.setter(), withRequests ? api : nullptr,
                               [this](const QString& m) { events.push_back(m); });
  }

  FakeSetter setter;
  std::shared_ptr<FakePowerRequests> api = std::make_shared<FakePowerRequests>();
  std::vector<QString> events;
};

TEST_F(KeepAwakeTest, HoldsOfOneReasonShareOneRequestUntilTheLastIsReleased) {
  auto keepAwake = make();
  auto first = keepAwake->hold("Varnolet is working for your phone");
  auto second = keepAwake->hold("Varnolet is working for your phone");
  // The fake hands out handles from 101 upwards, so the calls show which request they concern. The
  // second hold adds no call because its reason already has a request.
  EXPECT_EQ(api->calls, (std::vector<QString>{"create Varnolet is working for your phone", "set 101"}));
  EXPECT_EQ(setter.calls, (std::vector<quint32>{kHold}));

  first->release();
  first->release();  // a second release changes nothing
  EXPECT_EQ(api->calls.size(), 2u);
  // If the repeated release were counted, this would be 0 and the request would close while second
  // still needs it.
  EXPECT_EQ(keepAwake->liveHolds(), 1);

  second->release();
  // The request is cleared before its handle is closed, and both happen only when the last hold of
  // the reason goes.
  EXPECT_EQ(api->calls, (std::vector<QString>{"create Varnolet is working for your phone",
                                              "set 101", "clear 101", "close 101"}));
  EXPECT_EQ(setter.calls, (std::vector<quint32>{kHold, kNoHold}));
  EXPECT_FALSE(keepAwake->flagApplied());
  EXPECT_TRUE(events.empty());
}

TEST_F(KeepAwakeTest, DistinctReasonsOpenInOrderAndCloseEndsEveryRequestOnce) {
  auto keepAwake = make();
  // The returned holds are dropped at once, yet their reasons stay open below: letting go of the
  // pointer is not a release.
  keepAwake->hold("Varnolet is transcribing");
  keepAwake->hold("Varnolet is working");
  keepAwake->hold("Varnolet is transcribing");
  // Reasons are listed in the order they were first opened, and the repeated one appears once.
  EXPECT_EQ(keepAwake->openReasons(),
            (std::vector<QString>{"Varnolet is transcribing", "Varnolet is working"}));
  EXPECT_EQ(setter.calls, (std::vector<quint32>{kHold}));

  // Forgets the opening calls, so the comparison after close() covers the ending calls alone.
  api->calls.clear();
  keepAwake->close();
  EXPECT_EQ(setter.calls, (std::vector<quint32>{kHold, kNoHold}));
  // close() ends requests nobody released, in opening order, with one clear and one close for each
  // handle.
  EXPECT_EQ(api->calls,
            (std::vector<QString>{"clear 101", "close 101", "clear 102", "close 102"}));
  EXPECT_TRUE(api->open.empty());

  // After close every hold is inert: no call, and releasing it does nothing.
  api->calls.clear();
  // hold() still returns an object after close, so callers need no null check; it merely has no
  // owner to report to.
  auto late = keepAwake->hold("Varnolet is working");
  EXPECT_FALSE(late->hasOwner());
  late->release();
  EXPECT_TRUE(api->calls.empty());
  EXPECT_EQ(setter.calls.size(), 2u);
  EXPECT_EQ(keepAwake->liveHolds(), 0);
}

TEST_F(KeepAwakeTest, RefusedExecutionStateIsLoggedAndTriedAgainAtTheNextChange) {
  // Zero is how SetThreadExecutionState reports failure. One scripted answer covers the first
  // call, and the next call succeeds.
  setter.answers = {0};
  auto keepAwake = make(false);
  auto first = keepAwake->hold("Varnolet is working");
  EXPECT_EQ(events, (std::vector<QString>{"SetThreadExecutionState refused"}));
  // The flag records what the system accepted, not what was asked for, which is why the next
  // change knows it has to try again.
  EXPECT_FALSE(keepAwake->flagApplied());

  // A second hold would normally not touch the execution state. Here it does, because the first
  // attempt was refused.
  auto second = keepAwake->hold("Varnolet is transcribing");
  EXPECT_EQ(setter.calls, (std::vector<quint32>{kHold, kHold}));
  EXPECT_TRUE(keepAwake->flagApplied());

  // Without a power-request interface holds only set the execution state.
  first->release();
  second->release();
  // Releasing first makes no call, as second is still live and the state is already applied. The
  // third call comes with the last release.
  EXPECT_EQ(setter.calls, (std::vector<quint32>{kHold, kHold, kNoHold}));
  // Still the one refusal: running without the interface is not reported as an error.
  EXPECT_EQ(events.size(), 1u);
}

// One way in which opening a request can fail, with the calls, the log event and the stored entry
// expected after the first hold.
struct RequestFault {
  const char* name;
  Fault create = Fault::none;
  Fault set = Fault::none;
  std::vector<QString> calls;  // what the first hold asks of the interface
  QString event;
  bool stored;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name
// instead of its raw bytes.
void PrintTo(const RequestFault& c, std::ostream* os) { *os << c.name; }

class BeginRequestFaults : public KeepAwakeTest,
                           public ::testing::WithParamInterface<RequestFault> {};

TEST_P(BeginRequestFaults, AreLoggedLeaveNoEntryAndAreRetriedAtTheNextChange) {
  const RequestFault& c = GetParam();
  // Each fault hits one call and is then used up, so the retry further down succeeds without
  // resetting anything.
  api->nextCreate = c.create;
  api->nextSet = c.set;
  auto keepAwake = make();
  auto hold = keepAwake->hold("Varnolet is working");
  EXPECT_EQ(api->calls, c.calls);
  EXPECT_EQ(events, (c.event.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.event}));
  EXPECT_EQ(keepAwake->openReasons().size(), c.stored ? 1u : 0u);
  // The execution state does not depend on the power request, so the hold still has an effect when
  // the request fails.
  EXPECT_TRUE(keepAwake->flagApplied());

  // The failed reason is tried again when the live holds change.
  keepAwake->hold("Varnolet is transcribing");
  // The reason that failed comes first, ahead of the one whose hold triggered the retry.
  EXPECT_EQ(keepAwake->openReasons(),
            (std::vector<QString>{"Varnolet is working", "Varnolet is transcribing"}));
}

// A failure in create leaves no handle, so nothing is closed; a failure in set must close the
// handle already created, hence "close 101". For exceptions the event gives the type. The row
// names become part of the test names, so they have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, BeginRequestFaults,
    ::testing::Values(
        RequestFault{"CreateAnswersZero", Fault::refuse, Fault::none,
                     {"create Varnolet is working"}, "PowerCreateRequest refused", false},
        RequestFault{"CreateAnswersInvalidHandle", Fault::invalidHandle, Fault::none,
                     {"create Varnolet is working"}, "PowerCreateRequest refused", false},
        RequestFault{"SetAnswersFalse", Fault::none, Fault::fail,
                     {"create Varnolet is working", "set 101", "close 101"},
                     "PowerSetRequest refused", false},
        RequestFault{"CreateThrows", Fault::throwError, Fault::none,
                     {"create Varnolet is working"}, "power request failed: std::runtime_error",
                     false},
        RequestFault{"SetThrows", Fault::none, Fault::throwError,
                     {"create Varnolet is working", "set 101", "close 101"},
                     "power request failed: std::out_of_range", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeepAwakeTest, EndingARequestAlwaysClosesItWhateverClearingAnswers) {
  struct Case {
    Fault clear;
    Fault close;
    std::vector<QString> events;
  };
  const std::vector<Case> cases{
      {Fault::fail, Fault::none, {"PowerClearRequest refused"}},
      {Fault::throwError, Fault::none, {"power request failed: std::out_of_range"}},
      {Fault::none, Fault::throwError, {"power request failed: std::logic_error"}},
  };
  for (const Case& c : cases) {
    // A new fake for each row starts again at handle 101 with an empty call list. It must be in
    // place before make(), which passes on the current api.
    api = std::make_shared<FakePowerRequests>();
    events.clear();
    auto keepAwake = make();
    auto hold = keepAwake->hold("Varnolet is working");
    api->nextClear = c.clear;
    api->nextClose = c.close;
    hold->release();
    // The close call is expected in each row, even after a clear that failed or threw; skipping it
    // would leak the handle.
    EXPECT_EQ(api->calls, (std::vector<QString>{"create Varnolet is working", "set 101",
                                                "clear 101", "close 101"}));
    EXPECT_EQ(events, c.events);
    // The entry goes even when closing itself throws, so a failed end does not leave the reason
    // listed as open.
    EXPECT_TRUE(keepAwake->openReasons().empty());
  }
}

TEST(KeepAwakeLog, EventsGoToTheApplicationLogTaggedKeepAwake) {
  QTemporaryDir support;
  vn::test::ScopedAppLog log(support.path());

  FakeSetter setter;
  // A refusal is the simplest way to make the service report something.
  setter.answers = {0};
  // Without a callback argument the events go to the application log, which is the default this
  // test is about.
  auto keepAwake = PcKeepAwake::create(setter.setter(), nullptr);
  keepAwake->hold("Varnolet is working");
  // The tag and the error are matched as one piece of text, so they must stand side by side in the
  // same entry.
  EXPECT_TRUE(vn::test::appLogText(support.path()).contains(
      R"("feature":"keep-awake","error":"SetThreadExecutionState refused")"));
}

}  // namespace
}  // namespace vn::keepawake
