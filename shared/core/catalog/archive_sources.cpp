// The Archive sources' search, document, metadata and chapter rules.
#include "shared/core/catalog/archive_sources.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/catalog/catalog_query.h"
#include "shared/core/catalog/ia_values.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace vn::catalog {

namespace {

// Builds Archive searches from filters and text, reads one item's metadata, and maps both JSON
// answers to catalogue records. browse and search share runSearch, which sends the query and hands
// each returned document to bookOf; detail passes an item's file list to chaptersOf. Both paths
// apply the content filter twice, once before the request and again on the fields that come back.
// A bad status or unreadable answer ends the call with an exception, while a single unusable
// search document is only skipped. A search answer with exactly kRows documents counts as having a
// page after it.
constexpr size_t kRows = 24;

// Both failures become a CatalogFormatError whose text starts with `what`, so the callers go on
// with a JSON object and need no check of the top level.
Json decodeObject(const QByteArray& body, const QString& what) {
  const auto read = cappedjson::readCappedOrderedJson(body);
  if (!read.ok()) throw CatalogFormatError(QStringLiteral("%1: the answer is not JSON (%2)").arg(what, read.message));
  if (!read.value.is_object()) throw CatalogFormatError(QStringLiteral("%1: the answer is not a JSON object").arg(what));
  return read.value;
}

// The higher number wins in KeyedFiles. The comparison is exact, so another MP3 format name scores
// 0 and is kept only while no listed format has the same key.
int formatPriority(const QString& format) {
  if (format == QLatin1String("64Kbps MP3")) return 3;
  if (format == QLatin1String("128Kbps MP3")) return 2;
  if (format == QLatin1String("VBR MP3")) return 1;
  return 0;
}

// The dot must not be the first character: "a.b.mp3" becomes "a.b", but ".mp3" stays as it is
// instead of becoming empty.
QString withoutExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

struct KeptFile {
  Json file;
  QString name;
  int priority = 0;
};

// Files under their keys, each key in the place of its first file.
class KeyedFiles {
 public:
  // Only a strictly higher priority replaces the kept file, so the first of two equals stays. With
  // one key, a 128Kbps file (2) gives way to a 64Kbps one (3), and a later VBR file (1) is
  // dropped. The replacement takes over the old file's place.
  void offer(const QString& key, KeptFile file) {
    const auto it = index_.find(key);
    if (it == index_.end()) {
      // The size is read before the push, so it is the position the new entry is about to get.
      index_.emplace(key, entries_.size());
      entries_.push_back({key, std::move(file)});
    } else if (file.priority > entries_[it->second].second.priority) {
      entries_[it->second].second = std::move(file);
    }
  }
  // Gives out the list itself so that it can be sorted. Sorting makes the positions in index_
  // stale, so every offer must come before it.
  std::vector<std::pair<QString, KeptFile>>& entries() { return entries_; }

 private:
  // Positions and not pointers, because entries_ may move its elements when it grows.
  std::map<QString, size_t> index_;
  std::vector<std::pair<QString, KeptFile>> entries_;
};

}  // namespace

QStringList LibriVoxProvider::fixedClauses() const {
  return {QStringLiteral("collection:librivoxaudio"), QStringLiteral("mediatype:audio")};
}

// The excluded collection is the one LibriVoxProvider asks for, which keeps a recording from
// appearing under both sources. The formats stand in parentheses so that their OR stays one
// condition among the clauses joined by AND.
QStringList InternetArchiveProvider::fixedClauses() const {
  return {QStringLiteral("mediatype:audio"), QStringLiteral("collection:audio_bookspoetry"),
          QStringLiteral("-collection:librivoxaudio"),
          QStringLiteral(R"((format:"VBR MP3" OR format:"64Kbps MP3" OR format:"128Kbps MP3" OR format:MP3))")};
}

// A German LibriVox query without text starts as collection:librivoxaudio AND mediatype:audio AND
// language:"deu", followed by the safety clauses. The duration filter has no clause here;
// runSearch applies it to the answer.
QString ArchiveSource::queryFor(const CatalogFilters& filters, const QString& text) const {
  QStringList clauses = fixedClauses();
  if (filters.language) clauses << languageQuery(id(), *filters.language);
  if (filters.genre) clauses << genreQuery(id(), *filters.genre);
  if (!text.isEmpty()) {
    // Escaped before it goes inside the parentheses, so a typed ")" or ":" stays part of the words
    // and cannot end the group or name a field.
    const QString e = escapeLucene(text);
    clauses << QStringLiteral("(title:(%1) OR creator:(%1))").arg(e);
  }
  clauses << safetyQueryClauses(safety_);
  return clauses.join(QStringLiteral(" AND "));
}

QCoro::Task<CatalogPage> ArchiveSource::browse(CatalogFilters filters, int page, RequestScope scope) {
  auto run = runSearch(std::move(filters), page, QString(), std::move(scope));
  co_return co_await std::move(run);
}

QCoro::Task<CatalogPage> ArchiveSource::search(CatalogFilters filters, int page, QString query, RequestScope scope) {
  auto run = runSearch(std::move(filters), page, std::move(query), std::move(scope));
  co_return co_await std::move(run);
}

// The parameters are values because filters and scope are read again after the co_await, when a
// caller's temporaries may be gone.
QCoro::Task<CatalogPage> ArchiveSource::runSearch(CatalogFilters filters, int page, QString text,
                                                  RequestScope scope) {
  const QUrl url = access_->searchUrl(queryFor(filters, text), page, sortKeyFor(filters.sort));
  auto get = access_->iaGet(url, scope);
  const net::HttpResponse answer = co_await std::move(get);
  // The prefix ends in a space, which gives "IA search 503" here and is trimmed off for the format
  // error below.
  if (answer.status != 200) {
    throw CatalogStatusError(searchErrorPrefix() + QString::number(answer.status), answer.status);
  }
  const Json body = decodeObject(answer.body, searchErrorPrefix().trimmed());
  const Json& response = iaMember(body, "response");
  const std::vector<Json> docs = response.is_object() ? iaToMaps(iaMember(response, "docs")) : std::vector<Json>{};
  if (scope.totals) {
    // The sink is optional, and it hears nothing when numFound is not a number.
    if (const Json& found = iaMember(response, "numFound"); found.is_number()) {
      scope.totals->record(id(), iaToInt(found).value_or(0));
    }
  }
  CatalogPage result;
  result.page = page;
  // Counted before the loop drops any document: 24 answers of which 20 survive the filters still
  // mean that another page may follow.
  result.hasMore = docs.size() == kRows;
  for (const Json& doc : docs) {
    std::optional<StoreCatalogBook> book = bookOf(doc);
    if (!book) continue;
    // With a duration filter set, a book of unknown length is left out as well, since it cannot be
    // shown to fit.
    if (filters.duration && !(book->durationSecs && filters.duration->contains(*book->durationSecs))) continue;
    result.items.push_back(std::move(*book));
  }
  co_return result;
}

std::optional<StoreCatalogBook> ArchiveSource::bookOf(const Json& doc) const {
  const std::optional<QString> identifier = iaToText(iaMember(doc, "identifier"));
  if (!identifier || !isUsableIdentifier(*identifier)) return std::nullopt;
  const std::optional<QString> title = iaToLine(iaMember(doc, "title"));
  // The filter gets the item's real title or an empty text, never the "Unknown Title" placeholder
  // set below.
  if (isBlockedContent(*identifier, iaMember(doc, "subject"), title.value_or(QString()), safety_)) return std::nullopt;
  StoreCatalogBook book;
  book.sourceId = *identifier;
  book.providerId = id();
  book.title = title.value_or(QStringLiteral("Unknown Title"));
  book.author = iaToLine(iaMember(doc, "creator")).value_or(QStringLiteral("Unknown"));
  book.coverUrl = access_->coverUrl(*identifier);
  book.sourceUrl = access_->detailsUrl(*identifier);
  book.durationSecs = timeTextLength(iaMember(doc, "runtime"));
  book.releaseYear = iaToInt(iaMember(doc, "year"));
  book.language = iaToText(iaMember(doc, "language"));
  book.genre = iaToText(iaMember(doc, "subject"));
  book.rating = iaToDouble(iaMember(doc, "avg_rating"));
  book.ratingCount = iaToInt(iaMember(doc, "num_reviews"));
  return book;
}

QCoro::Task<CatalogBookDetail> ArchiveSource::detail(QString sourceId, RequestScope scope) {
  // A blocked identifier is refused before any request goes out.
  if (isBlockedIdentifier(sourceId, safety_)) throw StoreContentUnavailableException();
  // Used for the local 404 and for the server's own status, so callers see one form of error. The
  // captured reference stays good across the co_await because sourceId lives in the coroutine's
  // frame.
  auto failure = [&sourceId](int status) {
    return CatalogStatusError(QStringLiteral("IA metadata ") + QString::number(status) + QStringLiteral(" for ") + sourceId,
                              status);
  };
  // An identifier outside the Archive's alphabet could change the request's
  // path, so it is never sent: no book by that name exists there.
  if (!isUsableIdentifier(sourceId)) throw failure(404);
  auto get = access_->iaGet(access_->metadataUrl(sourceId), scope);
  const net::HttpResponse answer = co_await std::move(get);
  if (answer.status != 200) throw failure(answer.status);
  const Json body = decodeObject(answer.body, QStringLiteral("IA metadata for ") + sourceId);
  const Json& metadataMember = iaMember(body, "metadata");
  // Without a metadata object the fields are read from an empty one and fall back to their
  // defaults, so this alone is no error.
  const Json metadata = metadataMember.is_object() ? metadataMember : Json::object();
  const std::vector<Json> files = iaToMaps(iaMember(body, "files"));

  CatalogBookDetail detail;
  detail.sourceId = sourceId;
  detail.providerId = id();
  detail.author = iaToLine(iaMember(metadata, "creator")).value_or(QStringLiteral("Unknown"));
  detail.synopsis = iaToParagraphs(iaMember(metadata, "description"));
  detail.title = iaToLine(iaMember(metadata, "title")).value_or(QStringLiteral("Unknown"));
  detail.language = iaToText(iaMember(metadata, "language"));
  std::optional<QString> date = iaFirstText(iaMember(metadata, "date"));
  if (!date) date = iaFirstText(iaMember(metadata, "year"));
  if (date) {
    bool ok = false;
    // Takes what stands before the first hyphen: "1998-05-01" gives 1998, while "May 1998" does
    // not parse and leaves the year unset. The year member is consulted only when date yields no
    // text.
    const qint64 year = date->section(QLatin1Char('-'), 0, 0).trimmed().toLongLong(&ok);
    if (ok) detail.releaseYear = year;
  }
  // The identifier passed at the start, but subject and title are known only now, so the full
  // check has to wait for the metadata.
  if (isBlockedContent(sourceId, iaMember(metadata, "subject"), detail.title, safety_)) {
    throw StoreContentUnavailableException();
  }
  detail.coverUrl = access_->coverUrl(sourceId);
  detail.sourceUrl = access_->detailsUrl(sourceId);
  detail.chapters = chaptersOf(sourceId, files);
  // Chapters of unknown length add 0, so 60, unknown and 90 make 150. A sum of 0 leaves the book's
  // duration unset.
  qint64 total = 0;
  for (const CatalogChapter& chapter : detail.chapters) total += chapter.durationSecs.value_or(0);
  if (total >= 1) detail.durationSecs = total;
  co_return detail;
}

// Groups the MP3 files that are versions of one recording, by track number or else by bare name,
// and keeps one per group. Numbered chapters come first, then the unnumbered ones by file name.
std::vector<CatalogChapter> ArchiveSource::chaptersOf(const QString& identifier, const std::vector<Json>& files) const {
  static const QRegularExpression digits(QStringLiteral("[0-9]+"));
  // Strips the version mark, so "ch01_64kb.mp3", "ch01_vbr.mp3" and "ch01.mp3" all get the key
  // "ch01". The pattern is lower case because it is applied to lowered names.
  static const QRegularExpression ending(QStringLiteral(R"((_(64|128)kb|_vbr)?\.mp3$)"));
  KeyedFiles numbered;
  KeyedFiles named;
  for (const Json& file : files) {
    const QString name = iaToText(iaMember(file, "name")).value_or(QString());
    const QString format = iaToText(iaMember(file, "format")).value_or(QString());
    if (!name.toLower().endsWith(QLatin1String(".mp3")) || !format.toLower().contains(QLatin1String("mp3"))) continue;
    KeptFile kept{file, name, formatPriority(format)};
    const auto track = digits.match(iaToText(iaMember(file, "track")).value_or(QString()));
    if (track.hasMatch()) {
      // The first run of digits counts, so "3/12" becomes "0003". Padding makes "1" and "01" one
      // key and lets the text sort put 2 before 10, for numbers of up to four digits.
      numbered.offer(track.captured(0).rightJustified(4, QLatin1Char('0')), std::move(kept));
    } else {
      named.offer(name.toLower().remove(ending), std::move(kept));
    }
  }
  auto& byNumber = numbered.entries();
  std::stable_sort(byNumber.begin(), byNumber.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto& byName = named.entries();
  std::stable_sort(byName.begin(), byName.end(),
                   [](const auto& a, const auto& b) { return a.second.name < b.second.name; });
  std::vector<CatalogChapter> chapters;
  for (auto* group : {&byNumber, &byName}) {
    for (const auto& [key, kept] : *group) {
      CatalogChapter chapter;
      // The index runs on across both groups: two numbered files and one named file get 0, 1 and
      // 2.
      chapter.index = static_cast<qint64>(chapters.size());
      chapter.title = iaToLine(iaMember(kept.file, "title")).value_or(withoutExtension(kept.name));
      chapter.mp3Url = QString::fromUtf8(access_->downloadUrl(identifier, kept.name).toEncoded());
      chapter.durationSecs = timeTextLength(iaMember(kept.file, "length"));
      chapter.narrator = iaToLine(iaMember(kept.file, "artist"));
      // A missing, unreadable or zero size leaves sizeBytes unset.
      if (const std::optional<qint64> size = iaToInt(iaMember(kept.file, "size")); size && *size > 0) {
        chapter.sizeBytes = size;
      }
      chapters.push_back(std::move(chapter));
    }
  }
  return chapters;
}

}  // namespace vn::catalog
