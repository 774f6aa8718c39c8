// Loading, refusing and replacing the stored identity, over the serialised
// secure storage; one case runs against the real Secret Service that the
// test run starts.
#include "desktop/data/phone/link/identity_store.h"
#include "desktop/platform/secrets/keychain_error.h"
#include "desktop/platform/secrets/secret_backend.h"
#include "tests/support/await_task.h"
#include "tests/support/failing_secrets/failing_secret_backend.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace vn::phonelink {
namespace {

// The memory store, noting each call so the order can be checked.
class NotingBackend : public test::FailingSecretBackend {
 public:
  // The note is taken before the call is passed on, so a call that then fails is still in the
  // list. The failure cases below rely on that: a refused write shows up as the last write noted.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    calls << "read " + key;
    auto task = FailingSecretBackend::read(key);
    co_return co_await std::move(task);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    calls << "write " + key;
    auto task = FailingSecretBackend::write(key, value);
    co_await std::move(task);
  }
  QCoro::Task<void> remove(QString key) override {
    calls << "delete " + key;
    auto task = FailingSecretBackend::remove(key);
    co_await std::move(task);
  }
  QStringList calls;
};

// One identity made once for the whole suite: key generation is quick, but
// the refusal cases need identities for ids of their own.
const DesktopIdentity& storedIdentity() {
  // A function-local static is built on the first call and lives until the process ends, so the
  // returned reference stays valid across tests. The id has the version 4 shape that the first
  // test matches: its third group starts with 4 and its fourth with 8.
  static const DesktopIdentity identity = generateDesktopIdentity("11111111-2222-4333-8444-555555555555");
  return identity;
}

// Member order matters: the store is built on secrets, secrets on the backend, and the sink writes
// to reports. Members are built from top to bottom and destroyed in reverse, so the store goes
// before what it uses.
struct Fixture : ::testing::Test {
  std::shared_ptr<NotingBackend> backend = std::make_shared<NotingBackend>();
  DeviceSecretStore secrets{backend};
  QStringList reports;
  // An exception_ptr can only be inspected by rethrowing it. Handlers are tried in order, so the
  // rejection comes first and is noted with its own text; other errors are noted by what().
  IdentityStore store{secrets, [this](std::exception_ptr error) {
                        try {
                          std::rethrow_exception(error);
                        } catch (const StoredIdentityRejected& rejected) {
                          reports << rejected.toString();
                        } catch (const std::exception& other) {
                          reports << QString::fromUtf8(other.what());
                        }
                      }};

  // Fills the backend's map directly, so no call is noted. The assignment replaces the whole map,
  // which also drops whatever an earlier round stored.
  void storeAll(const QString& id, const QString& cert, const QString& key) {
    backend->values = {{kDesktopIdKey, id}, {kCertPemKey, cert}, {kKeyPemKey, key}};
  }
  // Runs one load with a fresh call list, so calls describes that load alone. The reports and the
  // backend's failure sets carry over; a test that loads several times clears them itself.
  IdentityLoad load() {
    backend->calls.clear();
    return test::await(store.loadOrCreate());
  }
};

// The order id, certificate, key is part of what is checked. The tests add these lists up to state
// a whole load: kReads + kWrites is six calls, reads first.
const QStringList kWrites{"write vn.lan.desktopId", "write vn.lan.certPem", "write vn.lan.keyPem"};
const QStringList kReads{"read vn.lan.desktopId", "read vn.lan.certPem", "read vn.lan.keyPem"};
const QStringList kDeletes{"delete vn.lan.desktopId", "delete vn.lan.certPem", "delete vn.lan.keyPem"};

TEST_F(Fixture, CreatesOnceAndKeepsItAcrossStarts) {
  const IdentityLoad first = load();
  EXPECT_TRUE(first.created);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(first.identity.id())
                  .hasMatch());
  // All three entries are read even though the first is already missing: an absent entry does not
  // cut the reading short, unlike a read that fails.
  EXPECT_EQ(backend->calls, kReads + kWrites);
  EXPECT_EQ(backend->values.value(kDesktopIdKey), first.identity.id());

  const IdentityLoad second = load();
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.identity.fingerprint(), first.identity.fingerprint());
  // The same store object reads all three entries again and writes nothing, so the second result
  // comes from storage and not from a copy kept in the store.
  EXPECT_EQ(backend->calls, kReads);
  EXPECT_TRUE(reports.isEmpty());
}

// The link that owns the stores can be closed while its identity loads: the
// load runs to its end on its own parts, with every read and write in order.
TEST(IdentityStoreLifetime, ALoadWhoseOwnerGoesAwayBetweenReadsRunsToItsEnd) {
  // Each read answers on a later turn of the event loop, as the Secret
  // Service does.
  struct LaterBackend : NotingBackend {
    QCoro::Task<std::optional<QString>> read(QString key) override {
      // This suspends the load at its first read, so loadOrCreate returns with the work still
      // pending. Without a wait here the load could be over before its owner is released, and the
      // test would show nothing.
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      auto task = NotingBackend::read(key);
      co_return co_await std::move(task);
    }
  };
  auto backend = std::make_shared<LaterBackend>();
  auto secrets = std::make_shared<DeviceSecretStore>(backend);
  auto store = std::make_unique<IdentityStore>(*secrets, IdentityStore::ErrorSink{});
  auto loading = store->loadOrCreate();
  // A QCoro task starts running when it is called, so the load is already under way here. The
  // store goes before the secrets it was given by reference; the test keeps the backend to look at
  // the calls afterwards.
  store.reset();
  secrets.reset();
  const IdentityLoad loaded = test::await(std::move(loading));
  EXPECT_TRUE(loaded.created);
  EXPECT_EQ(backend->calls, kReads + kWrites);
  EXPECT_EQ(backend->values.value(kDesktopIdKey), loaded.identity.id());
}

TEST_F(Fixture, RefusedStoredIdentitiesAreReportedDeletedAndReplaced) {
  const DesktopIdentity& other = storedIdentity();
  // Each case spoils one part. The first pairs a sound certificate and key with another id, the
  // second has an unreadable certificate, and the third has a new key for the same id, so the
  // names agree but the key does not belong to the certificate.
  const struct {
    QString id, cert, key;
    QString report;
  } cases[] = {
      {"aaaaaaaa-2222-4333-8444-555555555555", other.certPem(), other.keyPem(),
       "StoredIdentityRejected: certificate name does not match desktopId"},
      {other.id(), "not a pem", other.keyPem(), "StoredIdentityRejected: stored identity unreadable (vn::sync::FormatError)"},
      {other.id(), other.certPem(), generateDesktopIdentity(other.id()).keyPem(),
       "StoredIdentityRejected: stored identity unreadable (std::runtime_error)"},
  };
  for (const auto& c : cases) {
    reports.clear();
    storeAll(c.id, c.cert, c.key);
    const IdentityLoad loaded = load();
    EXPECT_TRUE(loaded.created);
    EXPECT_NE(loaded.identity.id(), c.id);
    // Differs from the check above only in the first case, where the stored id starts with
    // aaaaaaaa and the certificate was made for the one starting with 11111111. Neither may be
    // taken over.
    EXPECT_NE(loaded.identity.id(), other.id());
    EXPECT_EQ(reports, QStringList{c.report});
    // Nine calls: the old entries are all deleted before the first new one is written, so parts of
    // two identities are not mixed.
    EXPECT_EQ(backend->calls, kReads + kDeletes + kWrites);
    EXPECT_EQ(backend->values.value(kCertPemKey), loaded.identity.certPem());
  }
}

TEST_F(Fixture, PartialEntriesAndStorageFailures) {
  backend->values = {{kDesktopIdKey, "only-the-id"}};
  EXPECT_TRUE(load().created);
  EXPECT_EQ(backend->calls, kReads + kWrites);  // no deletion, no report
  EXPECT_TRUE(reports.isEmpty());

  // A read that fails: reported, all three deleted (one failing delete does
  // not stop the others), then a new identity.
  backend->failReads = {kCertPemKey};
  // The load before this one stored a complete identity, so the failing read meets entries that do
  // exist.
  backend->failRemoves = {kDesktopIdKey};
  const IdentityLoad afterRead = load();
  EXPECT_TRUE(afterRead.created);
  // Eight calls: the failed certificate read ends the reading, so the key is not asked for, then
  // come three deletes and three writes.
  EXPECT_EQ(backend->calls, QStringList({"read vn.lan.desktopId", "read vn.lan.certPem"}) + kDeletes + kWrites);
  EXPECT_EQ(reports, QStringList({"secure storage read failed", "secure storage delete failed"}));

  // A write that fails: reported, the remaining writes stop, the identity serves anyway.
  reports.clear();
  backend->failReads.clear();
  backend->failRemoves.clear();
  // With nothing stored the load goes straight from reading to creating, which leaves the write as
  // the only thing that can fail.
  backend->values.clear();
  backend->failWrites = {kCertPemKey};
  const IdentityLoad afterWrite = load();
  EXPECT_TRUE(afterWrite.created);
  // The first two writes are the id and the certificate. The certificate's write is noted and then
  // fails, so the key's write is not reached.
  EXPECT_EQ(backend->calls, kReads + kWrites.first(2));
  EXPECT_EQ(reports, QStringList{"secure storage write failed"});
  EXPECT_NO_THROW(afterWrite.identity.securityContext());
}

TEST_F(Fixture, SecretStoreRunsCallsOneAtATimeInCallOrder) {
  // All five calls are made before any is awaited, so the order seen at the end comes from the
  // store's own queue and not from the awaits.
  auto a = secrets.write("k", "1");
  auto b = secrets.read("k");
  backend->failWrites = {"broken"};
  auto c = secrets.write("broken", "x");
  auto d = secrets.remove("k");
  auto e = secrets.read("k");
  EXPECT_NO_THROW(test::await(std::move(a)));
  EXPECT_EQ(test::await(std::move(b)), "1");
  // The failure stays in the task of the call that caused it; the delete and the read queued
  // behind it still run and give their own results.
  EXPECT_THROW(test::await(std::move(c)), platform::SecretStoreError);
  EXPECT_NO_THROW(test::await(std::move(d)));
  EXPECT_EQ(test::await(std::move(e)), std::nullopt);
  EXPECT_EQ(backend->calls, QStringList({"write k", "read k", "write broken", "delete k", "read k"}));
}

TEST(SecretService, IdentitySurvivesInTheRealKeyring) {
  // True for a variable that is unset as well as for one set to nothing; both skip the test.
  if (qEnvironmentVariableIsEmpty("VN_TEST_SECRET_SERVICE")) GTEST_SKIP() << "no test keyring in this run";
  // The process id keeps the entries of test runs going on at the same time apart: process 4242
  // uses varnolet-test-4242.
  const QString service = QStringLiteral("varnolet-test-%1").arg(QCoreApplication::applicationPid());
  auto keyring = std::make_shared<platform::KeychainSecretBackend>(service);
  DeviceSecretStore secrets(keyring);
  QStringList reports;
  IdentityStore store(secrets, [&](std::exception_ptr) { reports << "report"; });
  const IdentityLoad first = test::await(store.loadOrCreate());
  const IdentityLoad second = test::await(store.loadOrCreate());
  EXPECT_TRUE(first.created);
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.identity.fingerprint(), first.identity.fingerprint());
  EXPECT_TRUE(reports.isEmpty());
  // A real keyring outlives the process, so the entries are taken out by hand. The checks above
  // are EXPECTs, which let the test go on to this point when they fail.
  for (const char* key : {kDesktopIdKey, kCertPemKey, kKeyPemKey}) test::await(secrets.remove(key));
  EXPECT_EQ(test::await(secrets.read(kDesktopIdKey)), std::nullopt);
}

TEST(SecretService, MissingServiceFallsBackToMemoryOnce) {
  // A backend that always says no Secret Service can be reached.
  struct Unreachable : platform::SecretBackend {
    QCoro::Task<std::optional<QString>> read(QString) override {
      throw platform::SecretStoreError("secure storage read failed", true);
      // Not reached, but it makes the function a coroutine: the exception is then kept in the task
      // and thrown when it is awaited. Without it the throw would leave the call itself.
      co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
      throw platform::SecretStoreError("secure storage write failed", true);
      co_return;
    }
    QCoro::Task<void> remove(QString) override {
      throw platform::SecretStoreError("secure storage delete failed", true);
      co_return;
    }
  };
  int notices = 0;
  platform::FallbackSecretBackend fallback(std::make_unique<Unreachable>(), [&] { ++notices; });
  // The primary refuses this write, yet the caller sees no error: the value goes to memory, where
  // the next read finds it.
  test::await(fallback.write("k", "v"));
  EXPECT_EQ(test::await(fallback.read("k")), "v");
  test::await(fallback.remove("k"));
  EXPECT_TRUE(fallback.memoryOnly());
  // Three calls were made, but only the switch to memory is announced.
  EXPECT_EQ(notices, 1);
}

TEST(SecretService, AKeyringPromptTurnedDownKeepsTheRunInMemoryWithOnePrompt) {
  // qtkeychain's answers as the store sorts them.
  EXPECT_TRUE(platform::keychainError(int(QKeychain::AccessDeniedByUser), "read").unavailable())
      << "the user closed the keyring's prompt";
  EXPECT_TRUE(platform::keychainError(int(QKeychain::NoBackendAvailable), "read").unavailable());
  // AccessDenied is sorted differently from AccessDeniedByUser, despite the similar names: it does
  // not count as the service being unavailable, and neither does a failed delete.
  EXPECT_FALSE(platform::keychainError(int(QKeychain::AccessDenied), "read").unavailable());
  EXPECT_FALSE(platform::keychainError(int(QKeychain::CouldNotDeleteEntry), "delete").unavailable());

  // A keyring whose prompt is turned down each time it comes up.
  struct Declining : platform::MemorySecretBackend {
    int prompts = 0;
    QCoro::Task<std::optional<QString>> read(QString) override {
      ++prompts;
      throw platform::keychainError(int(QKeychain::AccessDeniedByUser), "read");
      co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
      ++prompts;
      throw platform::keychainError(int(QKeychain::AccessDeniedByUser), "write");
      co_return;
    }
  };
  auto primary = std::make_unique<Declining>();
  // Taken before the move, since primary is empty afterwards. Reading the count at the end relies
  // on the fallback still holding the declined keyring after it has switched to memory.
  Declining* keyring = primary.get();
  int notices = 0;
  platform::FallbackSecretBackend fallback(std::move(primary), [&] { ++notices; });
  EXPECT_THROW(test::await(fallback.read("k")), platform::SecretStoreError) << "what the keyring keeps is unknown";
  EXPECT_TRUE(fallback.memoryOnly()) << "pairings are said to last until the close";
  test::await(fallback.write("k", "v"));
  EXPECT_EQ(test::await(fallback.read("k")), "v");
  // The one prompt came from the first read; the write and the second read were answered from
  // memory without reaching the keyring.
  EXPECT_EQ(keyring->prompts, 1) << "the prompt is not put up again in this run";
  EXPECT_EQ(notices, 1);
}

TEST(SecretService, AReadThatFindsNoServiceFailsInsteadOfFindingNothing) {
  struct Unreachable : platform::MemorySecretBackend {
    QCoro::Task<std::optional<QString>> read(QString) override {
      throw platform::SecretStoreError("secure storage read failed (error 7)", true);
      co_return std::nullopt;
    }
  };
  int notices = 0;
  platform::FallbackSecretBackend fallback(std::make_unique<Unreachable>(), [&] { ++notices; });
  // Building the fallback does not probe the service; the first call that finds it unavailable
  // makes the switch.
  EXPECT_FALSE(fallback.memoryOnly());
  // An empty result here would look the same as a keyring that holds no such entry, so the first
  // read has to fail. The same read gives nullopt once memory has taken over.
  EXPECT_THROW(test::await(fallback.read("k")), platform::SecretStoreError);
  EXPECT_TRUE(fallback.memoryOnly());
  EXPECT_EQ(notices, 1);
  // From then on the run's own memory answers.
  EXPECT_EQ(test::await(fallback.read("k")), std::nullopt);
  test::await(fallback.write("k", "v"));
  EXPECT_EQ(test::await(fallback.read("k")), "v");
  DeviceSecretStore secrets(std::make_shared<platform::MemorySecretBackend>());
  // A store built directly on memory does not report memoryOnly, so the flag tells of a run that
  // fell back and not of where the values are kept.
  EXPECT_FALSE(secrets.memoryOnly());
}

}  // namespace
}  // namespace vn::phonelink
