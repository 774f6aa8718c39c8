// The saved Audiobookshelf connections: the server rows of the library
// database and each server's sign-in token, kept in the platform's secure
// storage under "abs.jwt.<server id>" (never in a file, never logged).
#pragma once

#include "shared/core/audiobookshelf/audiobookshelf_client.h"
#include "shared/core/db/tables/audiobookshelf.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::db {
class AppDatabase;
}
namespace vn::prefs {
class PreferenceStore;
}

namespace vn::audiobookshelf {

inline QString tokenKeyFor(const QString& serverId) { return QStringLiteral("abs.jwt.") + serverId; }

// Where the server tokens are read from.
class AudiobookshelfTokenStore {
 public:
  virtual ~AudiobookshelfTokenStore() = default;
  // The token saved for the server, or none.
  virtual QCoro::Task<std::optional<QString>> token(QString serverId) = 0;
};

// A store that holds no token: the sync then asks for a sign-in.
class NoAudiobookshelfTokens final : public AudiobookshelfTokenStore {
 public:
  QCoro::Task<std::optional<QString>> token(QString) override { co_return std::nullopt; }
};

using AudiobookshelfClientFactory =
    std::function<std::unique_ptr<AudiobookshelfApiClient>(const AudiobookshelfServerAddress& address)>;

// A client with a new HTTP client of its own and the 30 s limit.
std::unique_ptr<AudiobookshelfApiClient> defaultAudiobookshelfClient(const AudiobookshelfServerAddress& address);

class AudiobookshelfConnections {
 public:
  AudiobookshelfConnections(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<AudiobookshelfTokenStore> tokens,
                            std::shared_ptr<prefs::PreferenceStore> preferences,
                            AudiobookshelfClientFactory clientFactory = defaultAudiobookshelfClient);

  QCoro::Task<std::optional<db::AudiobookshelfServer>> server(QString serverId);
  QCoro::Task<std::optional<QString>> token(QString serverId);

  db::AppDatabase& database() const { return *database_; }
  const std::shared_ptr<prefs::PreferenceStore>& preferences() const { return preferences_; }
  const AudiobookshelfClientFactory& clientFactory() const { return clientFactory_; }

 private:
  std::shared_ptr<db::AppDatabase> database_;
  std::shared_ptr<AudiobookshelfTokenStore> tokens_;
  std::shared_ptr<prefs::PreferenceStore> preferences_;
  AudiobookshelfClientFactory clientFactory_;
};

// The token store the connections read; none until the app binds the
// platform's secure storage.
extern const services::Provider<std::shared_ptr<AudiobookshelfTokenStore>> audiobookshelfTokenStoreProvider;
// Watches the database, the preference store and the token store.
extern const services::Provider<std::shared_ptr<AudiobookshelfConnections>> audiobookshelfConnectionsProvider;

}  // namespace vn::audiobookshelf
