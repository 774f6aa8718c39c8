// Audiobookshelf tokens read from the real keyring the test run starts.
#include "desktop/data/audiobookshelf/secure_token_store.h"

#include "tests/support/await_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vn::desktopabs {
namespace {

// Writes one token to a real keyring under the key abs.jwt. followed by the server id, then checks
// that the store finds it by that id and answers nullopt for a server without one.
TEST(SecureAudiobookshelfTokenStore, ReadsEachServersTokenFromTheKeyring) {
  if (qEnvironmentVariableIsEmpty("VN_TEST_SECRET_SERVICE")) GTEST_SKIP() << "no test keyring in this run";
  // The process id keeps runs at the same time out of each other's entries.
  const QString service = QStringLiteral("varnolet-test-abs-%1").arg(QCoreApplication::applicationPid());
  auto keyring = std::make_shared<platform::KeychainSecretBackend>(service);
  test::await(keyring->write(QStringLiteral("abs.jwt.server-1"), QStringLiteral("token-one")));
  SecureAudiobookshelfTokenStore store(keyring);
  EXPECT_EQ(test::await(store.token(QStringLiteral("server-1"))), QStringLiteral("token-one"));
  EXPECT_EQ(test::await(store.token(QStringLiteral("server-2"))), std::nullopt);
  test::await(keyring->remove(QStringLiteral("abs.jwt.server-1")));
}

}  // namespace
}  // namespace vn::desktopabs
