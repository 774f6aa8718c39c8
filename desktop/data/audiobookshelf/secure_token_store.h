// The Audiobookshelf sign-in tokens in the platform's secure storage, each
// under "abs.jwt.<server id>".
#pragma once

#include "desktop/platform/secrets/secret_backend.h"
#include "shared/core/audiobookshelf/audiobookshelf_connections.h"

#include <memory>

namespace vn::desktopabs {

class SecureAudiobookshelfTokenStore final : public audiobookshelf::AudiobookshelfTokenStore {
 public:
  explicit SecureAudiobookshelfTokenStore(std::shared_ptr<platform::SecretBackend> backend)
      : backend_(std::move(backend)) {}
  QCoro::Task<std::optional<QString>> token(QString serverId) override;

 private:
  std::shared_ptr<platform::SecretBackend> backend_;
};

// Over the Secret Service; without one, memory for this run (logged once).
std::shared_ptr<audiobookshelf::AudiobookshelfTokenStore> realAudiobookshelfTokens(services::Ref& ref);

}  // namespace vn::desktopabs
