// What the Discover state and the download queue ask for catalogue data: a
// query becomes one page of items from one source or both merged, a book
// reference becomes its page model. The content filter is applied again to
// everything handed out, the length filter locally, and each source reports
// where its data came from and how many matches it announced.
#pragma once

#include "shared/core/store/store_detail.h"
#include "shared/core/store/store_records.h"
#include "shared/core/store/store_repository.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vn::desktopstore {

struct StoreResultPage {
  std::vector<store::StoreItem> items;
  int page = 1;
  bool hasMore = false;
  // Source id → its report, in the order the sources were asked.
  std::vector<std::pair<QString, store::StoreProviderReport>> providers;
  store::StoreFreshness freshness = store::StoreFreshness::live;
  std::optional<qint64> fetchedAt;
  int hidden = 0;
  std::map<QString, qint64> totals;
  bool totalApproximate = false;

  // The sum of the totals; none without any.
  std::optional<qint64> total() const;
  // Every source that took part is unavailable (false when none took part).
  bool unavailable() const;
  StoreResultPage withTotals(std::map<QString, qint64> totals, bool approximate) const;
};

enum class StoreDetailStatus { ready, offline, notFound, blocked, failed };
QString valueName(StoreDetailStatus status);

struct StoreDetailResult {
  StoreDetailStatus status = StoreDetailStatus::failed;
  std::optional<store::StoreDetail> detail;  // with ready only
  std::exception_ptr error;                  // with notFound and failed
  // The error's English text, empty without one.
  QString errorText() const;
};

// The two content-filter checks the facade and the download queue share.
namespace storesafety {
// False for a blank text; otherwise the filter's verdict on it as a title.
bool blocksQuery(const QString& text);
// By source id, genre text as the subject, and title.
bool blocksDetail(const catalog::CatalogBookDetail& detail);
}  // namespace storesafety

class StoreCatalog {
 public:
  explicit StoreCatalog(std::shared_ptr<store::StoreRepository> repository) : repository_(std::move(repository)) {}
  virtual ~StoreCatalog() = default;

  // Never fails for a source's error: it becomes that source's report.
  // Callers still handle a failure out of it (a broken cache, a closed
  // catalogue), and a catalogue that stands in for this one may fail so.
  virtual QCoro::Task<StoreResultPage> page(store::StoreQuery query, int page = 1);
  // Never fails: every error is kept in the result.
  QCoro::Task<StoreDetailResult> detail(store::StoreItemRef ref);

  store::StoreRepository& repository() { return *repository_; }

 private:
  QCoro::Task<StoreResultPage> single(QString providerId, store::StoreQuery query, int page,
                                      catalog::RequestScope scope);
  QCoro::Task<StoreResultPage> combined(store::StoreQuery query, int page, catalog::RequestScope scope);

  std::shared_ptr<store::StoreRepository> repository_;
};

store::StoreFreshness freshnessOf(store::StoreResultSource source);

}  // namespace vn::desktopstore
