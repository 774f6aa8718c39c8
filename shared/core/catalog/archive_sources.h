// The two real catalogue sources, both read through the Internet Archive:
// LibriVox recordings and the Archive's other audiobooks and poetry. They
// share the search procedure, the document and metadata readers and the
// chapter choice; only the id, the cache version, the fixed clauses and the
// error prefix differ.
#pragma once

#include "shared/core/catalog/catalog_source.h"
#include "shared/core/catalog/content_filter.h"
#include "shared/core/catalog/ia_access.h"

#include <memory>

namespace vn::catalog {

class ArchiveSource : public OpenLibraryProvider {
 public:
  QCoro::Task<CatalogPage> browse(CatalogFilters filters, int page, RequestScope scope = {}) override;
  QCoro::Task<CatalogPage> search(CatalogFilters filters, int page, QString query, RequestScope scope = {}) override;
  QCoro::Task<CatalogBookDetail> detail(QString sourceId, RequestScope scope = {}) override;

  // The query of this source for the filters and (when not empty) a text.
  QString queryFor(const CatalogFilters& filters, const QString& text) const;
  // The chapters of a metadata file list, one per recording, best MP3 first.
  std::vector<CatalogChapter> chaptersOf(const QString& identifier, const std::vector<Json>& files) const;

 protected:
  ArchiveSource(std::shared_ptr<const ArchiveAccess> access, ContentSafety safety)
      : access_(std::move(access)), safety_(safety) {}
  virtual QStringList fixedClauses() const = 0;
  virtual QString searchErrorPrefix() const = 0;

 private:
  QCoro::Task<CatalogPage> runSearch(CatalogFilters filters, int page, QString text, RequestScope scope);
  std::optional<StoreCatalogBook> bookOf(const Json& doc) const;

  std::shared_ptr<const ArchiveAccess> access_;
  ContentSafety safety_;
};

class LibriVoxProvider final : public ArchiveSource {
 public:
  explicit LibriVoxProvider(std::shared_ptr<const ArchiveAccess> access, ContentSafety safety = {})
      : ArchiveSource(std::move(access), safety) {}
  QString id() const override { return QStringLiteral("librivox"); }
  int cacheVersion() const override { return 4; }

 protected:
  QStringList fixedClauses() const override;
  QString searchErrorPrefix() const override { return QStringLiteral("LibriVox search "); }
};

class InternetArchiveProvider final : public ArchiveSource {
 public:
  explicit InternetArchiveProvider(std::shared_ptr<const ArchiveAccess> access, ContentSafety safety = {})
      : ArchiveSource(std::move(access), safety) {}
  QString id() const override { return QStringLiteral("internet_archive"); }
  int cacheVersion() const override { return 5; }

 protected:
  QStringList fixedClauses() const override;
  QString searchErrorPrefix() const override { return QStringLiteral("IA search "); }
};

}  // namespace vn::catalog
