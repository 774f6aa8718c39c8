// Catalogue records: their enumerations' texts, JSON forms and the genre map.
#include "shared/core/catalog/catalog_records.h"

#include "shared/core/catalog/catalog_errors.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

namespace vn::catalog {

namespace {

// Keeps the fixed tables behind the language and genre enumerations and converts catalogue records
// to and from JSON. An enumerator's number is its row's index, so row() finds codes, labels and
// query terms without a search, and the tables must stay in the order of the enumerations. Writing
// goes through the put overloads, which leave out an optional field without a value. Reading goes
// through member and the required and optional readers, which accept such a gap only where the
// field is optional and otherwise throw CatalogFormatError. List books and details share one pair
// of helpers for their common fields.
struct LanguageRow {
  const char* code;
  const char* label;
  std::array<const char*, 3> archiveTerms;
};
// The code is LibriVox's query term and also part of cacheKey, so changing one changes both. The
// Archive is asked for all three terms of a row at once, as in (language:"German" OR
// language:"deu" OR language:"de").
constexpr std::array<LanguageRow, 6> kLanguages{{
    {"eng", "English", {"English", "eng", "en"}},
    {"deu", "German", {"German", "deu", "de"}},
    {"fre", "French", {"French", "fre", "fr"}},
    {"spa", "Spanish", {"Spanish", "spa", "es"}},
    {"ita", "Italian", {"Italian", "ita", "it"}},
    {"por", "Portuguese", {"Portuguese", "por", "pt"}},
}};

// The subject lists differ in length from row to row, hence vectors, and hence a table built at
// run time where kLanguages is constexpr.
struct GenreRow {
  const char* name;
  const char* label;
  std::vector<const char*> librivox;
  std::vector<const char*> archive;
};
// Built on the first call and kept until the program ends, so the references row() returns stay
// valid. The name goes into cache keys and the label is the display text; the two subject lists
// are the terms genreQuery sends to each source.
const std::array<GenreRow, 16>& genreRows() {
  static const std::array<GenreRow, 16> rows{{
      {"fiction", "Fiction", {"General Fiction", "Fiction", "Literary Fiction"}, {"Fiction", "General Fiction", "Literature"}},
      {"classics", "Classics", {"Classics", "Classics (Greek & Latin Antiquity)"},
       {"Classics", "Classic Literature", "Classical Literature", "Literature"}},
      {"mystery", "Mystery",
       {"Crime & Mystery Fiction", "Mystery", "Detective Fiction", "Suspense, Espionage, Political & Thrillers"},
       {"Mystery", "Crime", "Detective", "Thriller"}},
      {"philosophy", "Philosophy", {"Philosophy", "Non-fiction > Philosophy"}, {"Philosophy"}},
      {"history", "History", {"History", "Non-fiction > History", "Historical Fiction"}, {"History", "Historical"}},
      {"children", "Children", {"Children", "Children's Fiction", "Children's Non-fiction"}, {"Children", "Children's"}},
      {"poetry", "Poetry", {"Poetry"}, {"Poetry"}},
      {"drama", "Drama", {"Drama", "Dramatic Readings", "Plays"}, {"Drama", "Dramatic", "Play"}},
      {"nonFiction", "Non-fiction", {"Non-fiction"}, {"Non-fiction", "Nonfiction", "Non Fiction"}},
      {"shortStories", "Short Stories", {"Short Stories", "Short works"}, {"Short Stories", "Short Story"}},
      {"romance", "Romance", {"Romance"}, {"Romance"}},
      {"scienceFiction", "Science Fiction", {"Science Fiction", "Fantastic Fiction > Science Fiction"},
       {"Science Fiction", "Sci-fi"}},
      {"fantasy", "Fantasy", {"Fantasy Fiction", "Fantastic Fiction", "Fantasy"}, {"Fantasy", "Fantastic"}},
      {"adventure", "Adventure", {"Action & Adventure Fiction", "Adventure"}, {"Adventure", "Action & Adventure"}},
      {"horror", "Horror", {"Horror", "Horror & Supernatural Fiction"}, {"Horror", "Supernatural"}},
      {"humor", "Humor", {"Humor", "Humorous Fiction", "Non-fiction > Humor"}, {"Humor", "Humorous"}},
  }};
  return rows;
}

QStringList texts(const std::vector<const char*>& list) {
  QStringList out;
  for (const char* s : list) out << QString::fromUtf8(s);
  return out;
}

// The index is not checked, so the value must be a real enumerator with a row in the table.
const GenreRow& row(LibraryGenre genre) { return genreRows()[static_cast<size_t>(genre)]; }
const LanguageRow& row(LibraryLanguage language) { return kLanguages[static_cast<size_t>(language)]; }

// ---- reading ----

[[noreturn]] void typeError(const char* key, const char* expected) {
  throw CatalogFormatError(QStringLiteral("Catalogue record: \"%1\" must be %2").arg(key, expected));
}

// A missing key gives a null pointer, which each reader judges for itself; a value that is not an
// object throws. The pointer leads into `json` and is good only while that lives unchanged.
const Json* member(const Json& json, const char* key) {
  if (!json.is_object()) throw CatalogFormatError(QStringLiteral("Catalogue record: not an object"));
  const auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

QString requiredText(const Json& json, const char* key) {
  const Json* value = member(json, key);
  // A missing key, a null and a wrong type all fail alike; an empty text passes.
  if (!value || !value->is_string()) typeError(key, "a text");
  return QString::fromStdString(value->get<std::string>());
}

// Missing and null both mean no value, but a value of another type still throws instead of being
// ignored.
std::optional<QString> optionalText(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) typeError(key, "a text");
  return QString::fromStdString(value->get<std::string>());
}

// Any number, its whole part (cut towards zero).
std::optional<qint64> optionalWhole(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number_integer()) return value->get<qint64>();
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // Checked before the cast, because converting a NaN or an infinity to an integer is undefined.
    if (!std::isfinite(d)) typeError(key, "a finite number");
    return static_cast<qint64>(std::trunc(d));
  }
  // typeError never returns, so this path needs no return value.
  typeError(key, "a number");
}

// Whole numbers count too: a rating stored as 4 reads as 4.0.
std::optional<double> optionalReal(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_number()) typeError(key, "a number");
  return value->get<double>();
}

// ---- writing ----

void put(Json& json, const char* key, const QString& text) { json[key] = text.toStdString(); }
// An empty optional writes no key at all, and optionalText reads the missing key back as no value.
void put(Json& json, const char* key, const std::optional<QString>& text) {
  if (text) json[key] = text->toStdString();
}
void put(Json& json, const char* key, const std::optional<qint64>& number) {
  if (number) json[key] = *number;
}
void put(Json& json, const char* key, const std::optional<double>& number) {
  if (number) json[key] = *number;
}

// The fields a list book and a detail share, in the order both write them.
template <class Record>
void putShared(Json& json, const Record& r) {
  // The put overload follows from the member's type: the first six are plain texts and always
  // written, the rest are optionals and may be absent.
  put(json, "sourceId", r.sourceId);
  put(json, "providerId", r.providerId);
  put(json, "title", r.title);
  put(json, "author", r.author);
  put(json, "coverUrl", r.coverUrl);
  put(json, "sourceUrl", r.sourceUrl);
  put(json, "durationSecs", r.durationSecs);
  put(json, "releaseYear", r.releaseYear);
  put(json, "language", r.language);
  put(json, "genre", r.genre);
}

// The counterpart of putShared: a field added to one belongs in the other. The first six are
// required, so a stored record lacking any of them is rejected as a whole.
template <class Record>
void readShared(const Json& json, Record& r) {
  r.sourceId = requiredText(json, "sourceId");
  r.providerId = requiredText(json, "providerId");
  r.title = requiredText(json, "title");
  r.author = requiredText(json, "author");
  r.coverUrl = requiredText(json, "coverUrl");
  r.sourceUrl = requiredText(json, "sourceUrl");
  r.durationSecs = optionalWhole(json, "durationSecs");
  r.releaseYear = optionalWhole(json, "releaseYear");
  r.language = optionalText(json, "language");
  r.genre = optionalText(json, "genre");
}

}  // namespace

const std::array<LibraryLanguage, 6>& allLanguages() {
  static constexpr std::array<LibraryLanguage, 6> values{LibraryLanguage::english, LibraryLanguage::german,
                                                         LibraryLanguage::french,  LibraryLanguage::spanish,
                                                         LibraryLanguage::italian, LibraryLanguage::portuguese};
  return values;
}

// Made by casting 0 to 15, which relies on the enumeration counting up from 0 without gaps. A
// further genre needs a row in genreRows and a larger array size in both places.
const std::array<LibraryGenre, 16>& allGenres() {
  static const std::array<LibraryGenre, 16> values = [] {
    std::array<LibraryGenre, 16> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<LibraryGenre>(i);
    return out;
  }();
  return values;
}

const std::array<CatalogSort, 4>& allSorts() {
  static constexpr std::array<CatalogSort, 4> values{CatalogSort::popular, CatalogSort::recent, CatalogSort::titleAz,
                                                     CatalogSort::durationAsc};
  return values;
}

QString languageCode(LibraryLanguage language) { return QString::fromLatin1(row(language).code); }
QString languageDisplayLabel(LibraryLanguage language) { return QString::fromLatin1(row(language).label); }

QStringList archiveLanguageTerms(LibraryLanguage language) {
  QStringList out;
  for (const char* term : row(language).archiveTerms) out << QString::fromLatin1(term);
  return out;
}

// German gives "German", "deu" and "de" for the Archive but only "deu" for any other source. The
// id compared here must stay the one InternetArchiveProvider returns.
QStringList queryTermsFor(LibraryLanguage language, const QString& providerId) {
  if (providerId == QLatin1String("internet_archive")) return archiveLanguageTerms(language);
  return {languageCode(language)};
}

QString valueName(LibraryGenre genre) { return QString::fromLatin1(row(genre).name); }
QString genreLabel(LibraryGenre genre) { return QString::fromLatin1(row(genre).label); }
QStringList librivoxSubjects(LibraryGenre genre) { return texts(row(genre).librivox); }
QStringList archiveSubjects(LibraryGenre genre) { return texts(row(genre).archive); }

// cacheKey writes these texts, so a changed spelling gives the same filters a different key;
// sortLabel holds the wording for display.
QString valueName(CatalogSort sort) {
  switch (sort) {
    case CatalogSort::popular: return QStringLiteral("popular");
    case CatalogSort::recent: return QStringLiteral("recent");
    case CatalogSort::titleAz: return QStringLiteral("titleAz");
    case CatalogSort::durationAsc: return QStringLiteral("durationAsc");
  }
  return {};
}

QString sortLabel(CatalogSort sort) {
  switch (sort) {
    case CatalogSort::popular: return QStringLiteral("Popular");
    case CatalogSort::recent: return QStringLiteral("Recent");
    case CatalogSort::titleAz: return QStringLiteral("Title A–Z");
    case CatalogSort::durationAsc: return QStringLiteral("Duration ↑");
  }
  return {};
}

// Recent German poetry gives "sort:recent|lang:deu|genre:poetry". Unset filters add no part and
// the order is fixed, so equal choices always give the same key. The source is not part of it.
QString CatalogFilters::cacheKey() const {
  QStringList parts{QStringLiteral("sort:") + valueName(sort)};
  if (language) parts << QStringLiteral("lang:") + languageCode(*language);
  if (genre) parts << QStringLiteral("genre:") + valueName(*genre);
  if (duration) parts << QStringLiteral("dur:") + duration->name;
  return parts.join(QLatin1Char('|'));
}

// For each filter the clear flag wins over a new value, and a new value over the current one. The
// flags are needed because an unset value in the change means "keep", not "remove". The sort
// always has a value and so has no flag.
CatalogFilters CatalogFilters::copyWith(const CatalogFiltersChange& change) const {
  CatalogFilters out = *this;
  out.language = change.clearLanguage ? std::nullopt : change.language ? change.language : language;
  out.genre = change.clearGenre ? std::nullopt : change.genre ? change.genre : genre;
  out.duration = change.clearDuration ? std::nullopt : change.duration ? change.duration : duration;
  out.sort = change.sort.value_or(sort);
  return out;
}

Json StoreCatalogBook::toJson() const {
  Json json = Json::object();
  putShared(json, *this);
  put(json, "rating", rating);
  put(json, "ratingCount", ratingCount);
  return json;
}

// The ratings may be missing; a bad type in any field rejects the whole book.
StoreCatalogBook StoreCatalogBook::fromJson(const Json& json) {
  StoreCatalogBook book;
  readShared(json, book);
  book.rating = optionalReal(json, "rating");
  book.ratingCount = optionalWhole(json, "ratingCount");
  return book;
}

Json CatalogChapter::toJson() const {
  Json json = Json::object();
  json["index"] = index;
  put(json, "title", title);
  put(json, "mp3Url", mp3Url);
  put(json, "durationSecs", durationSecs);
  put(json, "narrator", narrator);
  put(json, "sizeBytes", sizeBytes);
  return json;
}

CatalogChapter CatalogChapter::fromJson(const Json& json) {
  CatalogChapter chapter;
  const std::optional<qint64> index = optionalWhole(json, "index");
  // optionalWhole reports a missing or null index as no value, which a chapter may not have, so it
  // is turned into an error here.
  if (!index) typeError("index", "a number");
  chapter.index = *index;
  chapter.title = requiredText(json, "title");
  chapter.mp3Url = requiredText(json, "mp3Url");
  chapter.durationSecs = optionalWhole(json, "durationSecs");
  chapter.narrator = optionalText(json, "narrator");
  chapter.sizeBytes = optionalWhole(json, "sizeBytes");
  return chapter;
}

// The chapter list is written even when it is empty, unlike an unset synopsis, which leaves no
// key.
Json CatalogBookDetail::toJson() const {
  Json json = Json::object();
  putShared(json, *this);
  put(json, "synopsis", synopsis);
  Json list = Json::array();
  for (const CatalogChapter& chapter : chapters) list.push_back(chapter.toJson());
  json["chapters"] = std::move(list);
  return json;
}

// dump() without an indent gives compact text on a single line.
QString CatalogBookDetail::toJsonString() const { return QString::fromStdString(toJson().dump()); }

CatalogBookDetail CatalogBookDetail::fromJson(const Json& json) {
  CatalogBookDetail detail;
  readShared(json, detail);
  detail.synopsis = optionalText(json, "synopsis");
  const Json* chapters = member(json, "chapters");
  // A missing or null list reads as a book without chapters, but any other type throws, and so
  // does one malformed chapter, which fails the whole detail.
  if (chapters && !chapters->is_null()) {
    if (!chapters->is_array()) typeError("chapters", "a list");
    for (const Json& chapter : *chapters) detail.chapters.push_back(CatalogChapter::fromJson(chapter));
  }
  return detail;
}

// Splits the text at commas and semicolons and returns the label of the first part found in the
// table: "Audiobook; Science Fiction, Horror" gives "Sci-fi". A part must match a key as a whole,
// so "science fiction" never falls under "science". Without a match there is no genre, not a
// default one.
std::optional<QString> phoneGenreOf(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  static const std::map<QString, QString> labels = [] {
    const std::vector<std::pair<std::vector<const char*>, const char*>> table{
        {{"fiction", "adventure", "humour", "humor"}, "Fiction"},
        {{"science fiction", "sci-fi"}, "Sci-fi"},
        {{"mystery", "mystery & detective stories", "thriller"}, "Thriller/Fantasy"},
        {{"horror"}, "Horror"},
        {{"romance"}, "Romance"},
        {{"historical", "history"}, "History"},
        {{"biography", "autobiography"}, "Biography"},
        {{"self-help", "self help"}, "Self-help"},
        {{"non-fiction", "nonfiction"}, "Non-fiction"},
        {{"philosophy"}, "Philosophy"},
        {{"poetry"}, "Poetry"},
        {{"drama"}, "Drama"},
        {{"children", "children's"}, "Children"},
        {{"memoir"}, "Memoir"},
        {{"travel"}, "Travel"},
        {{"science"}, "Science"},
        {{"literature"}, "Literature"},
        {{"arts"}, "Arts"},
    };
    std::map<QString, QString> out;
    for (const auto& [keys, label] : table) {
      // The keys must be written in lower case, because the lookup lowers and trims each part
      // first. emplace keeps the earlier label if a key were listed twice.
      for (const char* key : keys) out.emplace(QString::fromLatin1(key), QString::fromLatin1(label));
    }
    return out;
  }();
  static const QRegularExpression separators(QStringLiteral("[,;]"));
  for (const QString& part : text->split(separators)) {
    const auto it = labels.find(part.toLower().trimmed());
    if (it != labels.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace vn::catalog
