// The older paged catalogue of free LibriVox books: one Archive search of
// the recordings most downloaded this week, read into plain results.
#pragma once

#include "shared/core/catalog/catalog_http.h"
#include "shared/core/catalog/content_filter.h"
#include "shared/core/catalog/ia_access.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vn::catalog {

struct CatalogBookDto {
  QString identifier;
  QString title;
  QString creator;
  QString coverUrl;
  std::optional<double> avgRating;
  std::optional<qint64> numReviews;
  QString sourceUrl;
  bool operator==(const CatalogBookDto&) const = default;
};

class LibriVoxApi {
 public:
  static constexpr std::chrono::milliseconds kTimeout{12000};

  LibriVoxApi(std::shared_ptr<CatalogHttp> http, ArchiveSettings settings = {}, ContentSafety safety = {});

  // The address of one page: English LibriVox recordings, the content
  // filter's clauses, most downloaded this week first.
  QUrl downloadForFreeUrl(int page, int rows) const;
  // One try within 12 s. A status other than 200 raises CatalogStatusError
  // ("IA search <status>"); an answer that is not a JSON object, or a
  // document that is not one, raises CatalogFormatError. Documents without
  // an identifier, or that the content filter refuses, are left out.
  QCoro::Task<std::vector<CatalogBookDto>> fetchDownloadForFree(int page = 1, int rows = 8) const;

 private:
  std::shared_ptr<CatalogHttp> http_;
  ArchiveAccess access_;
  ContentSafety safety_;
};

}  // namespace vn::catalog
