// The demo catalogue: a source that serves a fixed, generated catalogue with
// the real sources' filters, sorts, page size, content filter and totals,
// without any network access, and the books it is built from.
#pragma once

#include "shared/core/catalog/catalog_source.h"
#include "shared/core/util/clock/clock.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace vn::store {

class MockOpenLibraryProvider final : public catalog::OpenLibraryProvider {
 public:
  static constexpr int kPageSize = 24;
  static constexpr std::chrono::milliseconds kLatency{120};

  MockOpenLibraryProvider(QString id, std::vector<catalog::StoreCatalogBook> books,
                          std::shared_ptr<clock::Clock> clock = clock::systemClock());

  QString id() const override { return id_; }
  int cacheVersion() const override { return 1; }
  // Each call answers after kLatency; one still waiting when the source is
  // destroyed ends with an error instead of resuming into it.
  QCoro::Task<catalog::CatalogPage> browse(catalog::CatalogFilters filters, int page,
                                           catalog::RequestScope scope = {}) override;
  QCoro::Task<catalog::CatalogPage> search(catalog::CatalogFilters filters, int page, QString query,
                                           catalog::RequestScope scope = {}) override;
  // A missing id raises "IA metadata 404 for <id>", as a real missing book.
  QCoro::Task<catalog::CatalogBookDetail> detail(QString sourceId, catalog::RequestScope scope = {}) override;

  // One line per call received, for test harnesses.
  const QStringList& callLog() const { return callLog_; }

 private:
  catalog::CatalogPage window(const std::optional<QString>& query, int page, const catalog::CatalogFilters& filters,
                              const catalog::RequestScope& scope) const;

  QString id_;
  std::vector<catalog::StoreCatalogBook> books_;
  std::shared_ptr<clock::Clock> clock_;
  QStringList callLog_;
  // Expires with the source, so a call waiting out its latency never resumes into a destroyed one.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// The host of every demo address; it never resolves.
inline constexpr char kDemoHost[] = "demo-catalog.invalid";

namespace mockcatalogs {
// The seed books, then 70 generated ones, then the two the filter must hide.
std::vector<catalog::StoreCatalogBook> build(const QString& providerId,
                                             const std::vector<catalog::StoreCatalogBook>& seeds);
// The demo environment's fixed entries whose ids begin with `prefix` ("lv-" or "ia-").
std::vector<catalog::StoreCatalogBook> mockSeeds(const QString& prefix);
}  // namespace mockcatalogs

catalog::CatalogBookDetail mockDetailFor(const catalog::StoreCatalogBook& book);

}  // namespace vn::store
