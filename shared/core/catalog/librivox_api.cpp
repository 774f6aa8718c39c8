// One page of the free LibriVox catalogue from an Archive search.
#include "shared/core/catalog/librivox_api.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/catalog/content_filter.h"
#include "shared/core/catalog/ia_values.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <cmath>

namespace vn::catalog {

// Fetches one page of English LibriVox recordings, ordered by the week's popularity, and turns
// each search document into a book record. The request goes straight to the HTTP client in a
// single try; the Archive access object serves only to build addresses. An answer of the wrong
// shape raises an error for the whole page, while a document without an identifier or refused by
// the content filter is just left out, so a page may hold fewer books than the rows asked for.
LibriVoxApi::LibriVoxApi(std::shared_ptr<CatalogHttp> http, ArchiveSettings settings, ContentSafety safety)
    : http_(std::move(http)), access_(std::move(settings), CatalogTimings{}, clock::systemClock(), http_), safety_(safety) {}

// The address is assembled in encoded form, "+" standing for a space, so each clause is encoded
// before joining: "-subject:erotica" becomes "-subject%3Aerotica".
QUrl LibriVoxApi::downloadForFreeUrl(int page, int rows) const {
  QByteArrayList clauses;
  for (const QString& clause : safetyQueryClauses(safety_)) clauses << encodeUriComponent(clause);
  return access_.address("/advancedsearch.php?q=collection%3Alibrivoxaudio+AND+language%3AEnglish+AND+" +
                         clauses.join("+AND+") +
                         "&fl[]=identifier,title,creator,downloads,avg_rating,num_reviews,subject&output=json"
                         "&sort[]=week+desc&rows=" +
                         QByteArray::number(rows) + "&page=" + QByteArray::number(page));
}

// Members are read again after the wait, so this object must outlive the task.
QCoro::Task<std::vector<CatalogBookDto>> LibriVoxApi::fetchDownloadForFree(int page, int rows) const {
  net::HttpRequest request;
  request.url = downloadForFreeUrl(page, rows);
  request.totalTimeout = kTimeout;
  request.idleTimeout = kTimeout;
  std::shared_ptr<CatalogHttp> http = http_;
  auto sending = http->send(std::move(request));
  const net::HttpResult<net::HttpResponse> result = co_await std::move(sending);
  if (!result.ok()) throw CatalogNetworkError(result.error());
  const net::HttpResponse& answer = result.value();
  if (answer.status != 200) {
    throw CatalogStatusError(QStringLiteral("IA search %1").arg(answer.status), answer.status);
  }
  const auto read = cappedjson::readCappedOrderedJson(answer.body);
  if (!read.ok()) throw CatalogFormatError(QStringLiteral("IA search: the answer is not JSON (%1)").arg(read.message));
  if (!read.value.is_object()) throw CatalogFormatError(QStringLiteral("IA search: the answer is not a JSON object"));
  const Json& docs = iaMember(iaMember(read.value, "response"), "docs");
  std::vector<CatalogBookDto> books;
  // A missing "response" or "docs" counts as an empty page; any other value that is not a list is
  // an error.
  if (docs.is_null()) co_return books;
  if (!docs.is_array()) throw CatalogFormatError(QStringLiteral("IA search: the documents are not a list"));
  for (const Json& doc : docs) {
    if (!doc.is_object()) throw CatalogFormatError(QStringLiteral("IA search: a document is not an object"));
    // Only a JSON string is accepted, since the identifier is used unchanged in the filter and
    // both addresses.
    const std::optional<QString> identifier =
        iaMember(doc, "identifier").is_string() ? std::optional(QString::fromStdString(iaMember(doc, "identifier").get<std::string>()))
                                                : std::nullopt;
    if (!identifier || identifier->isEmpty()) continue;
    const QString title = iaToLine(iaMember(doc, "title")).value_or(QString());
    // The filter gets the raw subject, which may be a list, and runs before the placeholder title
    // is chosen.
    if (isBlockedContent(*identifier, iaMember(doc, "subject"), title, safety_)) continue;
    CatalogBookDto book;
    book.identifier = *identifier;
    book.title = title.isEmpty() ? QStringLiteral("Unknown Title") : title;
    book.creator = iaToLine(iaMember(doc, "creator")).value_or(QStringLiteral("Unknown"));
    // The addresses encode the identifier as one path segment.
    book.coverUrl = access_.coverUrl(*identifier);
    book.sourceUrl = access_.detailsUrl(*identifier);
    // The rating may be a number or a text such as "4.5". A list is not unwrapped here: the text
    // form "[4.5]" does not parse, and the rating stays unset.
    const Json& rating = iaMember(doc, "avg_rating");
    if (!rating.is_null()) {
      bool ok = false;
      const double value = jsonTextForm(rating).toDouble(&ok);
      if (ok && std::isfinite(value)) book.avgRating = value;
    }
    book.numReviews = iaToInt(iaMember(doc, "num_reviews"));
    books.push_back(std::move(book));
  }
  co_return books;
}

}  // namespace vn::catalog
