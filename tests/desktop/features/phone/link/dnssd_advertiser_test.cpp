// The DNS-SD advertiser's order over fake registrations, and the avahi
// registration on its "no daemon" path only (nothing is ever announced on a
// real network from a test).
#include "desktop/features/phone/link/discovery.h"
#include "desktop/platform/dnssd/dnssd_registration.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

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
