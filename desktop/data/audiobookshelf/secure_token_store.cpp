// The Audiobookshelf sign-in tokens in the platform's secure storage.
#include "desktop/data/audiobookshelf/secure_token_store.h"

#include "shared/core/diagnostics/app_log.h"

namespace vn::desktopabs {

// Reads a server's token from the secret backend under a key derived from the server id, with the
// backend chosen in realAudiobookshelfTokens.
QCoro::Task<std::optional<QString>> SecureAudiobookshelfTokenStore::token(QString serverId) {
  auto reading = backend_->read(audiobookshelf::tokenKeyFor(serverId));
  co_return co_await std::move(reading);
}

std::shared_ptr<audiobookshelf::AudiobookshelfTokenStore> realAudiobookshelfTokens(services::Ref&) {
  // The keychain backend is wrapped by the fallback one, and the callback given with it logs that
  // sign-ins will not outlast the session.
  auto backend = std::make_shared<platform::FallbackSecretBackend>(std::make_unique<platform::KeychainSecretBackend>(), [] {
    diagnostics::AppLog::event(QStringLiteral("abs.secrets"),
                               QStringLiteral("No Secret Service: Audiobookshelf sign-ins last only until Varnolet closes"));
  });
  return std::make_shared<SecureAudiobookshelfTokenStore>(std::move(backend));
}

}  // namespace vn::desktopabs
