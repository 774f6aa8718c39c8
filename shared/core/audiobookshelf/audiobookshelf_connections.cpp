// The saved Audiobookshelf connections.
#include "shared/core/audiobookshelf/audiobookshelf_connections.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audiobookshelf_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/inert_defaults.h"

namespace vn::audiobookshelf {

// Brings saved server records, their tokens and the preferences together in one shared object, and
// gives the default way to build an API client for an address. Server records come from the
// database and tokens from a separate store, each looked up by server id. Every client built here
// owns its HTTP client, so closing one leaves the others usable.
std::unique_ptr<AudiobookshelfApiClient> defaultAudiobookshelfClient(const AudiobookshelfServerAddress& address) {
  return std::make_unique<AudiobookshelfApiClient>(address, std::make_unique<net::HttpClient>());
}

// The database and token store are dereferenced later without a check, so neither may be null.
// Shared ownership keeps them alive as long as this object.
AudiobookshelfConnections::AudiobookshelfConnections(std::shared_ptr<db::AppDatabase> database,
                                                     std::shared_ptr<AudiobookshelfTokenStore> tokens,
                                                     std::shared_ptr<prefs::PreferenceStore> preferences,
                                                     AudiobookshelfClientFactory clientFactory)
    : database_(std::move(database)),
      tokens_(std::move(tokens)),
      preferences_(std::move(preferences)),
      clientFactory_(std::move(clientFactory)) {}

QCoro::Task<std::optional<db::AudiobookshelfServer>> AudiobookshelfConnections::server(QString serverId) {
  // The DAO is a local of the coroutine, so it lives in its frame until the awaited query has
  // finished.
  db::AudiobookshelfDao dao(*database_);
  auto finding = dao.findServer(std::move(serverId));
  co_return co_await std::move(finding);
}

// The store's answer is passed on unchanged, so callers must handle none as well as a token.
QCoro::Task<std::optional<QString>> AudiobookshelfConnections::token(QString serverId) {
  auto reading = tokens_->token(std::move(serverId));
  co_return co_await std::move(reading);
}

const services::Provider<std::shared_ptr<AudiobookshelfTokenStore>> audiobookshelfTokenStoreProvider{
    "audiobookshelfTokenStoreProvider",
    [](services::Ref&) -> std::shared_ptr<AudiobookshelfTokenStore> { return std::make_shared<NoAudiobookshelfTokens>(); }};
VN_INERT_DEFAULT(audiobookshelfTokenStoreProvider)

const services::Provider<std::shared_ptr<AudiobookshelfConnections>> audiobookshelfConnectionsProvider{
    "audiobookshelfConnectionsProvider", [](services::Ref& ref) {
      // The client factory is not passed, so the constructor's default argument applies.
      return std::make_shared<AudiobookshelfConnections>(ref.watch(db::databaseProvider),
                                                         ref.watch(audiobookshelfTokenStoreProvider),
                                                         ref.watch(prefs::sharedPrefsProvider));
    }};

}  // namespace vn::audiobookshelf
