// The catalogue records every source, cache and Discover screen shares: one
// book of a result list, one book's details with its chapter files, a page of
// books, the filters of a query with the languages, genres and sort orders
// they name, and the mapping of catalogue genres to the library's labels.
#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <vector>

namespace vn::catalog {

using Json = nlohmann::ordered_json;

enum class LibraryLanguage { english, german, french, spanish, italian, portuguese };
enum class LibraryGenre {
  fiction, classics, mystery, philosophy, history, children, poetry, drama,
  nonFiction, shortStories, romance, scienceFiction, fantasy, adventure, horror, humor,
};
enum class CatalogSort { popular, recent, titleAz, durationAsc };

const std::array<LibraryLanguage, 6>& allLanguages();
const std::array<LibraryGenre, 16>& allGenres();
const std::array<CatalogSort, 4>& allSorts();

// The LibriVox query term ("eng"), also the cache key's part.
QString languageCode(LibraryLanguage language);
QString languageDisplayLabel(LibraryLanguage language);
// "English", "eng", "en".
QStringList archiveLanguageTerms(LibraryLanguage language);
// The Archive's terms for "internet_archive", the code alone for any other source.
QStringList queryTermsFor(LibraryLanguage language, const QString& providerId);

// The value's name alone ("scienceFiction"), as cache keys and row ids use it.
QString valueName(LibraryGenre genre);
QString valueName(CatalogSort sort);
QString genreLabel(LibraryGenre genre);
QString sortLabel(CatalogSort sort);
QStringList librivoxSubjects(LibraryGenre genre);
QStringList archiveSubjects(LibraryGenre genre);

// A length band in seconds: at least `minSecs`, below `maxSecs` when set.
struct DurationBand {
  QString name;
  qint64 minSecs = 0;
  std::optional<qint64> maxSecs;
  bool contains(qint64 secs) const { return secs >= minSecs && (!maxSecs || secs < *maxSecs); }
  bool operator==(const DurationBand&) const = default;
};

// Which of the filters a copy changes; a clear flag wins over a value.
struct CatalogFiltersChange {
  std::optional<LibraryLanguage> language;
  std::optional<LibraryGenre> genre;
  std::optional<DurationBand> duration;
  std::optional<CatalogSort> sort;
  bool clearLanguage = false;
  bool clearGenre = false;
  bool clearDuration = false;
};

struct CatalogFilters {
  std::optional<LibraryLanguage> language;
  std::optional<LibraryGenre> genre;
  std::optional<DurationBand> duration;
  CatalogSort sort = CatalogSort::popular;

  // "sort:popular|lang:eng|genre:mystery|dur:<band>", with the parts set.
  QString cacheKey() const;
  CatalogFilters copyWith(const CatalogFiltersChange& change) const;
  bool operator==(const CatalogFilters&) const = default;
};

struct StoreCatalogBook {
  QString sourceId;
  QString providerId;
  QString title;
  QString author;
  QString coverUrl;
  QString sourceUrl;
  std::optional<qint64> durationSecs;
  std::optional<qint64> releaseYear;
  std::optional<QString> language;
  std::optional<QString> genre;
  std::optional<double> rating;
  std::optional<qint64> ratingCount;

  Json toJson() const;
  // Throws CatalogFormatError on a missing or mistyped required field.
  static StoreCatalogBook fromJson(const Json& json);
  bool operator==(const StoreCatalogBook&) const = default;
};

struct CatalogChapter {
  qint64 index = 0;
  QString title;
  QString mp3Url;
  std::optional<qint64> durationSecs;
  std::optional<QString> narrator;
  // The file's length in bytes as the catalogue lists it, where it does: a
  // download that ends short of it is not the whole file.
  std::optional<qint64> sizeBytes;

  Json toJson() const;
  static CatalogChapter fromJson(const Json& json);
  bool operator==(const CatalogChapter&) const = default;
};

struct CatalogBookDetail {
  QString sourceId;
  QString providerId;
  QString title;
  QString author;
  QString coverUrl;
  QString sourceUrl;
  std::optional<qint64> durationSecs;
  std::optional<qint64> releaseYear;
  std::optional<QString> language;
  std::optional<QString> genre;
  std::optional<QString> synopsis;
  std::vector<CatalogChapter> chapters;

  Json toJson() const;
  // Compact JSON text of toJson().
  QString toJsonString() const;
  static CatalogBookDetail fromJson(const Json& json);
  bool operator==(const CatalogBookDetail&) const = default;
};

template <class T>
struct PagedCatalog {
  std::vector<T> items;
  int page = 1;
  bool hasMore = false;
  bool operator==(const PagedCatalog&) const = default;
};

// The library's genre label for a catalogue genre text: the first of its
// ","/";" parts that the table knows.
std::optional<QString> phoneGenreOf(const std::optional<QString>& text);

}  // namespace vn::catalog
