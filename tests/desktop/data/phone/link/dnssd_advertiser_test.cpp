// The DNS-SD advertiser's order over fake registrations, and the avahi
// registration on its "no daemon" path only (nothing is ever announced on a
// real network from a test).
#include "desktop/data/phone/link/discovery.h"
#include "desktop/platform/dnssd/dnssd_registration.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace vn::phonelink {
namespace {

using namespace std::chrono_literals;

struct Log {
  QStringList lines;
};

class FakeRegistration : public dnssd::DnsSdRegistration {
 public:
  FakeRegistration(QString name, Log* log, bool fail) : name_(std::move(name)), log_(log), fail_(fail) {}
  QCoro::Task<void> start() override {
    log_->lines << "start " + name_;
    if (fail_) throw dnssd::DnsSdError("DnsSdError.collision", "taken");
    co_return;
  }
  void stop() override { log_->lines << "stop " + name_; }
  void reportLater() { emit failed(dnssd::DnsSdError("DnsSdError.disconnected", "gone")); }

 private:
  QString name_;
  Log* log_;
  bool fail_;
};

TEST(RegistrationAdvertiser, ReplacesInCallOrderAndStopLeavesNone) {
  Log log;
  QStringList failures;
  FakeRegistration* last = nullptr;
  RegistrationAdvertiser advertiser(
      [&](QString name, QString type, int port, QMap<QString, QString>) {
        EXPECT_EQ(type, "_varnolet._tcp");
        EXPECT_EQ(port, 53917);
        auto r = std::make_unique<FakeRegistration>(name, &log, name == "bad");
        last = r.get();
        return r;
      },
      AdvertiserCallbacks{[&] { failures << "started"; }, [&](QString type) { failures << type; }, {}});
  // Two in a row: the first never starts.
  auto first = advertiser.advertise("one", 53917, {});
  auto second = advertiser.advertise("two", 53917, {});
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(log.lines, QStringList{"start two"});
  last->reportLater();
  EXPECT_EQ(failures, (QStringList{"started", "DnsSdError.disconnected"}));
  // Stop right after advertise: none left, and the advertise ends quietly.
  auto third = advertiser.advertise("three", 53917, {});
  auto stopping = advertiser.stop();
  test::await(std::move(third));
  test::await(std::move(stopping));
  EXPECT_EQ(log.lines, (QStringList{"start two", "stop two"}));
  // A start error fails the advertise and leaves nothing registered.
  EXPECT_THROW(test::await(advertiser.advertise("bad", 53917, {})), dnssd::DnsSdError);
  EXPECT_EQ(log.lines.last(), "stop bad");
  // The name is cut to 63 UTF-8 bytes on the way.
  test::await(advertiser.advertise(QString(70, u'n'), 53917, {}));
  EXPECT_EQ(log.lines.last(), "start " + QString(63, u'n'));
}

// A registration whose start the test ends, and that can report a failure
// while it is still starting.
class HeldRegistration : public dnssd::DnsSdRegistration {
 public:
  HeldRegistration(QString name, Log* log) : name_(std::move(name)), log_(log) {}
  QCoro::Task<void> start() override {
    log_->lines << "start " + name_;
    auto gate = gate_;
    if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
    co_return;
  }
  void stop() override { log_->lines << "stop " + name_; }
  void finishStart() { gate_->open(); }
  void report(const char* type, const char* message) { emit failed(dnssd::DnsSdError(type, message)); }

 private:
  QString name_;
  Log* log_;
  std::shared_ptr<async::AsyncGate> gate_ = std::make_shared<async::AsyncGate>();
};

// A task's end as the test sees it while the clock stands still.
struct Outcome {
  bool done = false;
  QString error;
};

QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await std::move(task);
  } catch (const dnssd::DnsSdError& e) {
    outcome->error = e.type();
  }
  outcome->done = true;
}

struct HeldFixture {
  Log log;
  QStringList events;
  HeldRegistration* last = nullptr;
  int made = 0;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'000'000);
  RegistrationAdvertiser advertiser{[this](QString name, QString, int, QMap<QString, QString>) {
                                      auto r = std::make_unique<HeldRegistration>(name, &log);
                                      last = r.get();
                                      ++made;
                                      return r;
                                    },
                                    AdvertiserCallbacks{[this] { events << "advertised"; },
                                                        [this](QString type) { events << type; },
                                                        [this] { events << "refused"; }},
                                    clock};

  std::shared_ptr<Outcome> run(QCoro::Task<void> task) {
    auto outcome = std::make_shared<Outcome>();
    watch(std::move(task), outcome);
    QCoreApplication::processEvents();
    return outcome;
  }
  // Runs an advertise until its registration is starting.
  std::shared_ptr<Outcome> advertising(const QString& name) {
    const int before = made;
    auto outcome = run(advertiser.advertise(name, 53917, {}));
    EXPECT_TRUE(test::waitUntil([&] { return made > before; }));
    return outcome;
  }
};

TEST(RegistrationAdvertiser, AStartThatHangsGivesUpAfterFiveSecondsAndIsWithdrawnWhenItEnds) {
  HeldFixture f;
  auto advertising = f.advertising("desk");
  ASSERT_NE(f.last, nullptr);
  HeldRegistration* held = f.last;
  f.clock->advance(4'999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(advertising->done);
  f.clock->advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return advertising->done; }));
  EXPECT_EQ(advertising->error, "DnsSdError.timeout");
  EXPECT_EQ(f.log.lines, (QStringList{"start desk", "stop desk"}));
  // The late start is withdrawn again and never counts as advertised.
  held->finishStart();
  ASSERT_TRUE(test::waitUntil([&] { return f.log.lines.size() == 3; }));
  EXPECT_EQ(f.log.lines.last(), "stop desk");
  EXPECT_TRUE(f.events.isEmpty()) << f.events.join(", ").toStdString();
}

TEST(RegistrationAdvertiser, AFailureWhileStartingIsReportedAndNoAdvertisedFollows) {
  struct Case {
    const char* type;
    const char* message;
    QStringList twice;  // what two reports give
  };
  const Case cases[] = {
      {"DnsSdError.collision", "name taken", {"DnsSdError.collision", "DnsSdError.collision"}},
      {"DnsSdError.failed", "PolicyDenied (-65570)", {"refused"}},  // refused once per registration
  };
  for (const auto& [type, message, twice] : cases) {
    HeldFixture f;
    auto advertising = f.advertising("desk");
    ASSERT_NE(f.last, nullptr);
    f.last->report(type, message);
    f.last->report(type, message);
    EXPECT_EQ(f.events, twice) << message;
    f.last->finishStart();
    ASSERT_TRUE(test::waitUntil([&] { return advertising->done; })) << type;
    EXPECT_TRUE(advertising->error.isEmpty()) << type;
    EXPECT_FALSE(f.events.contains("advertised")) << type;
    // The next registration starts clean and is announced.
    f.events.clear();
    auto again = f.advertising("desk 2");
    f.last->finishStart();
    ASSERT_TRUE(test::waitUntil([&] { return again->done; })) << type;
    EXPECT_EQ(f.events, QStringList{"advertised"}) << type;
  }
}

TEST(RegistrationAdvertiser, StopWaitsTwoSecondsAtMostBehindAStartThatHangs) {
  HeldFixture f;
  auto advertising = f.advertising("desk");
  auto stopping = f.run(f.advertiser.stop());
  f.clock->advance(1'999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(stopping->done);
  f.clock->advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return stopping->done; }));
  EXPECT_FALSE(advertising->done) << "the start still has its own 5 s";
  // The stop kept its place in the queue: once the start ends, nothing is left.
  f.last->finishStart();
  ASSERT_TRUE(test::waitUntil([&] { return advertising->done && f.log.lines.size() == 2; }));
  EXPECT_EQ(f.log.lines, (QStringList{"start desk", "stop desk"}));
}

TEST(ConnectedIndexCache, AnAnswerIsKeptThirtySecondsAFailureToo) {
  auto clock = std::make_shared<clock::ManualClock>(5'000'000);
  int asked = 0;
  std::optional<std::set<int>> next = std::set<int>{2, 3};
  ConnectedIndexCache cache(
      [&]() -> QCoro::Task<std::optional<std::set<int>>> {
        ++asked;
        co_return next;
      },
      clock);
  EXPECT_EQ(test::await(cache.get()), (std::set<int>{2, 3}));
  next = std::nullopt;
  clock->advance(29'999ms);
  EXPECT_EQ(test::await(cache.get()), (std::set<int>{2, 3}));
  EXPECT_EQ(asked, 1);
  clock->advance(1ms);
  EXPECT_EQ(test::await(cache.get()), std::nullopt);
  EXPECT_EQ(asked, 2);
  next = std::set<int>{4};
  clock->advance(10'000ms);
  EXPECT_EQ(test::await(cache.get()), std::nullopt) << "a failed answer is kept as well";
  EXPECT_EQ(asked, 2);
  clock->set(clock->nowMs() - 60'000);
  EXPECT_EQ(test::await(cache.get()), (std::set<int>{4})) << "a clock set back asks again";
  EXPECT_EQ(asked, 3);
}

TEST(AvahiRegistration, WithoutADaemonTheStartFailsWithItsType) {
  // No system bus at this address: the client cannot reach any daemon.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vn-no-bus");
  auto registration = dnssd::avahiRegistration("Desk", "_varnolet._tcp", 53917, {{"v", "1"}});
  try {
    test::await(registration->start());
    ADD_FAILURE() << "registered without a daemon";
  } catch (const dnssd::DnsSdError& e) {
    EXPECT_EQ(e.type(), "DnsSdError.noDaemon") << e.what();
  }
  registration->stop();
  qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace vn::phonelink
