// The logind sleep inhibitor layer against a stand-in logind on the session
// bus (a real D-Bus round trip with descriptor passing): the Inhibit call,
// the descriptor as the request, closing it to clear, refusals, and no
// service at all.
#include "desktop/app/keep_awake/pc_keep_awake.h"
#include "desktop/platform/power/logind_power_requests.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vn::power {
namespace {

// Answers Inhibit with the write end of a pipe and keeps the read end, so the
// test sees when the caller closes its descriptor. A reason "refuse" gets an
// error reply, as logind gives when policy says no.
class FakeLogind : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  ~FakeLogind() override {
    for (int fd : readEnds_) ::close(fd);
  }

  QStringList calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
  }
  std::vector<int> readEnds() const {
    QMutexLocker lock(&mutex_);
    return readEnds_;
  }

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                  const QString& mode) {
    QMutexLocker lock(&mutex_);
    calls_ << QStringList{what, who, why, mode}.join('|');
    if (why == "refuse") {
      sendErrorReply(QDBusError::AccessDenied, "Permission denied");
      return {};
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    QDBusUnixFileDescriptor handed(fds[1]);
    ::close(fds[1]);
    readEnds_.push_back(fds[0]);
    return handed;
  }

 private:
  mutable QMutex mutex_;
  QStringList calls_;
  std::vector<int> readEnds_;
};

// True once every writer of the pipe is closed.
bool writerClosed(int readEnd) {
  pollfd p{readEnd, POLLIN, 0};
  if (::poll(&p, 1, 2000) <= 0) return false;
  char byte;
  return (p.revents & (POLLHUP | POLLIN)) && ::read(readEnd, &byte, 1) == 0;
}

bool writerOpen(int readEnd) {
  pollfd p{readEnd, POLLIN, 0};
  return ::poll(&p, 1, 50) == 0;
}

class LogindTest : public ::testing::Test {
 protected:
  // Test runs share one session bus, so each stands its logind up under a
  // name of its own.
  const QString service_ =
      QString("org.varnolet.test.login1.p%1").arg(QCoreApplication::applicationPid());

  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  }

  void startFake() {
    serviceBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-logind");
    ASSERT_TRUE(serviceBus_.isConnected());
    // Calls reach the fake on its own thread, so a blocking caller on the
    // main thread still gets its answer.
    fake_ = new FakeLogind;
    fake_->moveToThread(&thread_);
    thread_.start();
    ASSERT_TRUE(serviceBus_.registerObject("/org/freedesktop/login1", fake_,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus_.registerService(service_));
  }

  void TearDown() override {
    if (!fake_) return;
    serviceBus_.unregisterService(service_);
    serviceBus_.unregisterObject("/org/freedesktop/login1");
    thread_.quit();
    thread_.wait();
    delete fake_;
    QDBusConnection::disconnectFromBus("fake-logind");
  }

  QDBusConnection serviceBus_{QString()};
  FakeLogind* fake_ = nullptr;
  QThread thread_;
};

TEST_F(LogindTest, WithoutLogindOnTheBusThereIsNoLayer) {
  EXPECT_EQ(logindPowerRequests(QDBusConnection::sessionBus()), nullptr);
  EXPECT_EQ(logindPowerRequests(QDBusConnection::sessionBus(), service_), nullptr);
  EXPECT_EQ(logindPowerRequests(QDBusConnection(QString())), nullptr);
}

TEST_F(LogindTest, EachRequestIsASleepInhibitorHeldByItsDescriptorUntilCleared) {
  startFake();
  auto api = logindPowerRequests(QDBusConnection::sessionBus(), service_);
  ASSERT_NE(api, nullptr);

  const qintptr handle = api->create("Varnolet is transcribing");
  ASSERT_GE(handle, 3);
  EXPECT_EQ(fake_->calls(), QStringList{"sleep|Varnolet|Varnolet is transcribing|block"});
  EXPECT_TRUE(api->setExecutionRequired(handle));
  ASSERT_EQ(fake_->readEnds().size(), 1u);
  const int readEnd = fake_->readEnds().front();
  EXPECT_TRUE(writerOpen(readEnd));

  EXPECT_TRUE(api->clearExecutionRequired(handle));
  EXPECT_TRUE(writerClosed(readEnd));
  api->close(handle);  // already closed by clearing: nothing else is touched
  EXPECT_FALSE(api->setExecutionRequired(handle));
  EXPECT_FALSE(api->clearExecutionRequired(handle));

  EXPECT_EQ(api->create("refuse"), 0);
}

TEST_F(LogindTest, KeepAwakeHoldsBecomeInhibitorsThatEndWithTheLastHold) {
  startFake();
  std::vector<QString> events;
  auto keepAwake = keepawake::PcKeepAwake::create(
      inertExecutionState, logindPowerRequests(QDBusConnection::sessionBus(), service_),
      [&events](const QString& m) { events.push_back(m); });
  auto first = keepAwake->hold("Varnolet is working for your phone");
  auto second = keepAwake->hold("Varnolet is working for your phone");
  ASSERT_EQ(fake_->readEnds().size(), 1u);
  const int readEnd = fake_->readEnds().front();
  first->release();
  EXPECT_TRUE(writerOpen(readEnd));
  second->release();
  EXPECT_TRUE(writerClosed(readEnd));

  keepAwake->hold("refuse");
  EXPECT_EQ(events, std::vector<QString>{"PowerCreateRequest refused"});
  keepAwake->close();
  EXPECT_EQ(fake_->calls().size(), 2);
}

}  // namespace
}  // namespace vn::power

#include "logind_power_requests_test.moc"
