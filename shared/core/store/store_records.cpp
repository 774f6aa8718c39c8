// The values the catalogue, the Discover state and the download queue pass between them.
#include "shared/core/store/store_records.h"

#include "shared/core/store/store_text_rules.h"

namespace vn::store {

namespace {

using namespace std::chrono_literals;

// One length choice with its stored name, its label and its range. The lower bound belongs to the
// range and the upper one does not; a bound without a value leaves that side open.
struct LengthRow {
  const char* name;
  const char* label;
  std::optional<std::chrono::seconds> lower;
  std::optional<std::chrono::seconds> upper;
};

// The enumerator's number is the index, so the rows must stand in the numeric order of
// StoreLength, and each enumerator needs a row or the index runs past the array. The table is
// static, so the returned reference stays valid.
const LengthRow& row(StoreLength length) {
  static const std::array<LengthRow, 5> rows{{
      {"any", "Any length", std::nullopt, std::nullopt},
      {"under1h", "Under 1 hour", std::nullopt, 1h},
      {"h1to5", "1 to 5 hours", 1h, 5h},
      {"h5to10", "5 to 10 hours", 5h, 10h},
      {"over10h", "Over 10 hours", 10h, std::nullopt},
  }};
  return rows[static_cast<size_t>(length)];
}

}  // namespace

QString valueName(StoreFreshness freshness) {
  switch (freshness) {
    case StoreFreshness::live: return QStringLiteral("live");
    case StoreFreshness::cached: return QStringLiteral("cached");
    case StoreFreshness::stale: return QStringLiteral("stale");
    case StoreFreshness::unavailable: return QStringLiteral("unavailable");
  }
  return {};
}

QString valueName(StoreProviderFilter provider) {
  switch (provider) {
    case StoreProviderFilter::all: return QStringLiteral("all");
    case StoreProviderFilter::librivox: return QStringLiteral("librivox");
    case StoreProviderFilter::internetArchive: return QStringLiteral("internetArchive");
  }
  return {};
}

// These are the ids that catalogue books carry, not the names from valueName(): the Archive is
// "internet_archive" here but "internetArchive" there. The choice of all sources has no single id
// and gives none.
std::optional<QString> sourceIdOf(StoreProviderFilter provider) {
  switch (provider) {
    case StoreProviderFilter::all: return std::nullopt;
    case StoreProviderFilter::librivox: return QStringLiteral("librivox");
    case StoreProviderFilter::internetArchive: return QStringLiteral("internet_archive");
  }
  return std::nullopt;
}

QString displayLabel(StoreProviderFilter provider) {
  switch (provider) {
    case StoreProviderFilter::all: return QStringLiteral("Both sources");
    case StoreProviderFilter::librivox: return QStringLiteral("LibriVox");
    case StoreProviderFilter::internetArchive: return QStringLiteral("Internet Archive");
  }
  return {};
}

// The order differs from the switches above: the choice of both sources comes last.
const std::array<StoreProviderFilter, 3>& menuOrder() {
  static constexpr std::array<StoreProviderFilter, 3> order{
      StoreProviderFilter::librivox, StoreProviderFilter::internetArchive, StoreProviderFilter::all};
  return order;
}

const std::array<StoreLength, 5>& allLengths() {
  static constexpr std::array<StoreLength, 5> values{StoreLength::any, StoreLength::under1h, StoreLength::h1to5,
                                                     StoreLength::h5to10, StoreLength::over10h};
  return values;
}

QString valueName(StoreLength length) { return QString::fromLatin1(row(length).name); }
QString displayLabel(StoreLength length) { return QString::fromLatin1(row(length).label); }

// A book of exactly 5 hours matches h5to10 and not h1to5, so neighbouring ranges neither overlap
// nor leave a gap. A book of unknown length matches only the "any" choice.
bool lengthMatches(StoreLength length, std::optional<std::chrono::seconds> duration) {
  if (length == StoreLength::any) return true;
  if (!duration) return false;
  const LengthRow& r = row(length);
  return (!r.lower || *duration >= *r.lower) && (!r.upper || *duration < *r.upper);
}

// The choice of source is left out: a query that differs from the default only in its provider
// does not count as narrowed.
bool StoreQuery::narrows() const {
  return isSearch() || filters_.language || filters_.genre || length_ != StoreLength::any;
}

// Each part that operator== compares is in the key. The search text goes in as search() returns
// it, without the lower-casing that qHash() applies.
QString StoreQuery::cacheKey() const {
  return valueName(provider_) + QLatin1Char('|') + search() + QLatin1Char('|') + filters_.cacheKey() +
         QLatin1Char('|') + valueName(length_);
}

// Search texts are compared without regard to case, and filters through their cache keys, so two
// filter sets with the same key count as equal.
bool StoreQuery::operator==(const StoreQuery& other) const {
  return search().compare(other.search(), Qt::CaseInsensitive) == 0 && provider_ == other.provider_ &&
         length_ == other.length_ && filters_.cacheKey() == other.filters_.cacheKey();
}

// Equal queries must have equal hashes. Equality ignores the case of the search text, so it is
// lowered here; without that, "Emma" and "emma" would be equal yet could land in different
// buckets. Anything added to this hash must also be compared by operator==.
size_t qHash(const StoreQuery& query, size_t seed) {
  return qHashMulti(seed, query.search().toLower(), static_cast<int>(query.provider()), query.filters().cacheKey(),
                    static_cast<int>(query.length()));
}

size_t qHash(const StoreItemRef& ref, size_t seed) { return qHashMulti(seed, ref.providerId, ref.sourceId); }

StoreItem StoreItem::fromCatalog(const catalog::StoreCatalogBook& book) {
  StoreItem item;
  item.ref = {book.providerId, book.sourceId};
  item.title = book.title;
  item.author = book.author;
  if (!book.coverUrl.isEmpty()) item.coverUrl = book.coverUrl;
  // A length below one second is treated as not known. lengthMatches() then rejects the item for
  // every choice except "any".
  if (book.durationSecs && *book.durationSecs >= 1) item.duration = std::chrono::seconds(*book.durationSecs);
  item.releaseYear = book.releaseYear;
  item.rawLanguage = book.language;
  item.genres = splitGenres(book.genre);
  item.rating = book.rating;
  // A missing count becomes 0, while a missing rating is passed on as it is.
  item.ratingCount = book.ratingCount.value_or(0);
  return item;
}

std::optional<QString> StoreItem::language() const { return languageLabel(rawLanguage); }
int StoreItem::coverSeed() const { return stableSeed(key()); }
QString StoreItem::toString() const {
  return QStringLiteral("StoreItem(%1 \"%2\")").arg(key(), title);
}

// An id that is not listed is shown unchanged, so a further source still gets a name. StoreDetail
// uses this for its "Source" row.
QString providerDisplayName(const QString& sourceId) {
  if (sourceId == QLatin1String("librivox")) return QStringLiteral("LibriVox");
  if (sourceId == QLatin1String("internet_archive")) return QStringLiteral("Internet Archive");
  return sourceId;
}

QString StoreProviderReport::displayName() const { return providerDisplayName(key); }

}  // namespace vn::store
