// The paged free catalogue in the database.
#include "shared/core/store/free_catalog.h"

#include "shared/core/catalog/catalog_http.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/catalog_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/net/http_client.h"

namespace vn::store {

// Fetches free books page by page, writes each page to the database and returns the same books to
// the caller. The notifier builds its state from the repository: it clears the stored section
// first, then fetches page 1 and judges from its size whether more follow. The two providers at
// the end wire the repository to the shared database and HTTP client and the notifier to the
// repository.
CatalogRepository::CatalogRepository(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<catalog::LibriVoxApi> api,
                                     std::shared_ptr<clock::Clock> clock)
    : database_(std::move(database)), api_(std::move(api)), clock_(std::move(clock)) {}

QCoro::Task<std::vector<db::CatalogBook>> CatalogRepository::fetchFreeDownloadPage(int page) {
  // The local pointers keep the database and the API alive across the awaits. clock_ is still read
  // through the repository after the first one, so a caller must hold the repository until the
  // task ends, as DiscoverNotifier::build does with its by-value pointer.
  std::shared_ptr<db::AppDatabase> database = database_;
  std::shared_ptr<catalog::LibriVoxApi> api = api_;
  auto fetching = api->fetchDownloadForFree(page, kPageRows);
  const std::vector<catalog::CatalogBookDto> results = co_await std::move(fetching);
  const qint64 now = clock_->nowMs();
  std::vector<db::CatalogBook> books;
  std::vector<db::CatalogBooksCompanion> rows;
  for (size_t k = 0; k < results.size(); ++k) {
    const catalog::CatalogBookDto& dto = results[k];
    db::CatalogBook book;
    // The suffix keeps a book that turns up on two pages as two rows: "abc" on page 2 becomes
    // "abc_p2".
    book.id = dto.identifier + QStringLiteral("_p") + QString::number(page);
    book.title = dto.title;
    book.author = dto.creator;
    book.coverUrl = dto.coverUrl;
    book.rating = dto.avgRating;
    book.ratingCount = dto.numReviews;
    book.sourceUrl = dto.sourceUrl;
    book.section = QString::fromLatin1(kFreePagedSection);
    book.fetchedAt = now;
    // Pages count from 1, so the fourth result of page 2 gets 24 + 3 = 27 and pages never share an
    // index.
    book.sortIndex = qint64(page - 1) * kPageRows + qint64(k);
    db::CatalogBooksCompanion row;
    row.id = book.id;
    row.title = book.title;
    row.author = book.author;
    row.coverUrl = book.coverUrl;
    row.rating = book.rating;
    row.ratingCount = book.ratingCount;
    row.sourceUrl = book.sourceUrl;
    row.section = book.section;
    row.fetchedAt = book.fetchedAt;
    row.sortIndex = book.sortIndex;
    rows.push_back(std::move(row));
    books.push_back(std::move(book));
  }
  db::CatalogDao dao(*database);
  auto writing = dao.upsertAll(std::move(rows));
  co_await std::move(writing);
  co_return books;
}

QCoro::Task<void> CatalogRepository::clearDiscoverPages() {
  std::shared_ptr<db::AppDatabase> database = database_;
  db::CatalogDao dao(*database);
  auto clearing = dao.deleteSection(QString::fromLatin1(kFreePagedSection));
  co_await std::move(clearing);
}

DiscoverNotifier::DiscoverNotifier(std::shared_ptr<CatalogRepository> repository)
    : FutureNotifier<DiscoverState>(build(std::move(repository))) {}

QCoro::Task<DiscoverState> DiscoverNotifier::build(std::shared_ptr<CatalogRepository> repository) {
  // The clearing has to finish before the fetch starts, or it could delete the rows just stored.
  // When the fetch throws, the section is already empty.
  auto clearing = repository->clearDiscoverPages();
  co_await std::move(clearing);
  auto fetching = repository->fetchFreeDownloadPage(1);
  DiscoverState state;
  state.books = co_await std::move(fetching);
  state.page = 1;
  state.loading = false;
  // 24 books report more pages and 23 do not. A catalogue that ends exactly on a full page also
  // reports more.
  state.hasMore = int(state.books.size()) == CatalogRepository::kPageRows;
  co_return state;
}

const services::Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider{
    "catalogRepositoryProvider", [](services::Ref& ref) {
      std::shared_ptr<net::HttpClient> client = ref.read(net::httpClientProvider);
      // The plain client refers to the app's one, which lives as long as it.
      std::shared_ptr<catalog::CatalogHttp> http(new catalog::PlainCatalogHttp(*client),
                                                 [client](catalog::CatalogHttp* p) { delete p; });
      return std::make_shared<CatalogRepository>(ref.read(db::databaseProvider), std::make_shared<catalog::LibriVoxApi>(http));
    }};

const services::NotifierProvider<DiscoverNotifier> freeDiscoverProvider{
    "freeDiscoverProvider",
    [](services::Ref& ref) { return std::make_shared<DiscoverNotifier>(ref.read(catalogRepositoryProvider)); }};

}  // namespace vn::store
