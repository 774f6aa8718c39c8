// The values the catalogue facade, the Discover state, the front page and the
// download queue pass between them: a book's reference, the query with its
// source choice and length filter, a list item and a source's report.
#pragma once

#include "shared/core/catalog/catalog_records.h"
#include "shared/core/catalog/provider_health.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>

namespace vn::store {

struct StoreItemRef {
  QString providerId;
  QString sourceId;

  // "provider/source".
  QString key() const { return providerId + QLatin1Char('/') + sourceId; }
  QString toString() const { return QStringLiteral("StoreItemRef(") + key() + QLatin1Char(')'); }
  bool operator==(const StoreItemRef&) const = default;
};

// Freshest first; combining several takes the earliest.
enum class StoreFreshness { live, cached, stale, unavailable };
QString valueName(StoreFreshness freshness);

enum class StoreProviderFilter { all, librivox, internetArchive };
QString valueName(StoreProviderFilter provider);
// The single source a value selects; none for `all`.
std::optional<QString> sourceIdOf(StoreProviderFilter provider);
// "LibriVox", "Internet Archive", "Both sources".
QString displayLabel(StoreProviderFilter provider);
// The order of the Discover source menu: librivox, internetArchive, all.
const std::array<StoreProviderFilter, 3>& menuOrder();

enum class StoreLength { any, under1h, h1to5, h5to10, over10h };
const std::array<StoreLength, 5>& allLengths();
QString valueName(StoreLength length);
QString displayLabel(StoreLength length);
// Known, not below the lower bound and below the upper; `any` takes everything.
bool lengthMatches(StoreLength length, std::optional<std::chrono::seconds> duration);

class StoreQuery {
 public:
  StoreQuery() = default;
  StoreQuery(QString text, StoreProviderFilter provider, catalog::CatalogFilters filters, StoreLength length)
      : text_(std::move(text)), provider_(provider), filters_(std::move(filters)), length_(length) {}

  const QString& text() const { return text_; }
  StoreProviderFilter provider() const { return provider_; }
  const catalog::CatalogFilters& filters() const { return filters_; }
  StoreLength length() const { return length_; }

  // The text trimmed, each run of white space one blank.
  QString search() const { return text_.simplified(); }
  bool isSearch() const { return !search().isEmpty(); }
  // A text, a language, a genre or a length narrows; sort and source do not.
  bool narrows() const;
  // "<provider>|<search>|<filters' key>|<length>".
  QString cacheKey() const;
  QString toString() const { return QStringLiteral("StoreQuery(") + cacheKey() + QLatin1Char(')'); }

  StoreQuery withText(QString text) const { return {std::move(text), provider_, filters_, length_}; }
  StoreQuery withProvider(StoreProviderFilter provider) const { return {text_, provider, filters_, length_}; }
  StoreQuery withFilters(catalog::CatalogFilters filters) const { return {text_, provider_, std::move(filters), length_}; }
  StoreQuery withLength(StoreLength length) const { return {text_, provider_, filters_, length}; }

  // The search text compared without regard to case.
  bool operator==(const StoreQuery& other) const;

 private:
  QString text_;
  StoreProviderFilter provider_ = StoreProviderFilter::librivox;
  catalog::CatalogFilters filters_;
  StoreLength length_ = StoreLength::any;
};
size_t qHash(const StoreQuery& query, size_t seed = 0);
size_t qHash(const StoreItemRef& ref, size_t seed = 0);

struct StoreItem {
  StoreItemRef ref;
  QString title;
  std::optional<QString> author;
  std::optional<QString> coverUrl;
  std::optional<std::chrono::seconds> duration;  // none under one second
  std::optional<qint64> releaseYear;
  std::optional<QString> rawLanguage;
  QStringList genres;
  std::optional<double> rating;
  qint64 ratingCount = 0;

  static StoreItem fromCatalog(const catalog::StoreCatalogBook& book);
  QString key() const { return ref.key(); }
  std::optional<QString> language() const;
  int coverSeed() const;
  QString toString() const;
  bool operator==(const StoreItem&) const = default;
};

struct StoreProviderReport {
  QString key;  // the source id
  StoreFreshness freshness = StoreFreshness::live;
  std::optional<catalog::ProviderFailureKind> failure;  // none when the source answered
  // With a failure: it came from the source's own answer, not from no connection.
  bool reached = false;

  QString displayName() const;
  bool operator==(const StoreProviderReport&) const = default;
};

// "LibriVox", "Internet Archive", or the id itself.
QString providerDisplayName(const QString& sourceId);

}  // namespace vn::store
