// The older paged catalogue of free LibriVox books kept in the database
// section "free_paged": pages fetched through the LibriVox search and stored
// one row per result, and the notifier that shows its first page. The
// Discover screens read the store instead; this layer is shared with the
// phone app as it stands.
#pragma once

#include "shared/core/catalog/librivox_api.h"
#include "shared/core/db/tables/catalog.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::store {

inline constexpr char kFreePagedSection[] = "free_paged";

class CatalogRepository {
 public:
  static constexpr int kPageRows = 24;

  CatalogRepository(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<catalog::LibriVoxApi> api,
                    std::shared_ptr<clock::Clock> clock = clock::systemClock());

  // Page `page` (24 results) stored in one batch: ids "<identifier>_p<page>",
  // sort indexes from (page − 1) × 24; the rows in the order received.
  QCoro::Task<std::vector<db::CatalogBook>> fetchFreeDownloadPage(int page);
  // Every row of the section.
  QCoro::Task<void> clearDiscoverPages();

 private:
  std::shared_ptr<db::AppDatabase> database_;
  std::shared_ptr<catalog::LibriVoxApi> api_;
  std::shared_ptr<clock::Clock> clock_;
};

struct DiscoverState {
  std::vector<db::CatalogBook> books;
  int page = 1;
  bool loading = false;
  bool hasMore = false;
  bool operator==(const DiscoverState&) const = default;
};

// The first page afresh: the section cleared, page 1 fetched; more pages
// exist when it came back full.
class DiscoverNotifier final : public services::FutureNotifier<DiscoverState> {
 public:
  explicit DiscoverNotifier(std::shared_ptr<CatalogRepository> repository);
  static QCoro::Task<DiscoverState> build(std::shared_ptr<CatalogRepository> repository);
};

// Over the app's database and HTTP client, on the default Archive host.
extern const services::Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider;
extern const services::NotifierProvider<DiscoverNotifier> freeDiscoverProvider;

}  // namespace vn::store
