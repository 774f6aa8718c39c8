// The book cells over the database and its BookDao.
#include "shared/core/db/book_providers.h"

#include "shared/core/db/daos/book_rows.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/db/watch_stream.h"

namespace vn::db {

using services::Lifetime;
using services::Ref;

// The cell looks the book up again on later table changes, long after this builder has returned,
// so whatever the query needs has to be held by the lambda itself.
const services::NotifierProviderFamily<BookStreamNotifier, QString> bookByIdStreamProvider{
    "bookByIdStreamProvider", [](Ref& ref, const QString& bookId) {
      // This is a raw pointer that owns nothing, and the query below keeps it, so the database
      // must outlive the watch.
      AppDatabase* db = ref.watch(databaseProvider).get();
      // The table list decides which writes run the query again; a query that came to read a
      // second table would need that table named here too. bookId is captured by value because the
      // parameter is a reference that may be gone by the next run.
      auto watch = db->watch<std::optional<Book>>({QStringLiteral("books")}, [db, bookId] {
        return db->selectFirst(db->books(), Query{bookrows::liveBookById(bookId)});
      });
      return std::make_shared<BookStreamNotifier>(streamOf(std::move(watch)));
    }};

const services::NotifierProviderFamily<ChaptersStreamNotifier, QString> chaptersStreamProvider{
    "chaptersStreamProvider", [](Ref& ref, const QString& bookId) {
      return std::make_shared<ChaptersStreamNotifier>(streamOf(ref.read(bookDaoProvider)->watchChapters(bookId)));
    }};

const services::NotifierProviderFamily<BookFutureNotifier, QString> bookByIdFutureProvider{
    "bookByIdFutureProvider", [](Ref& ref, const QString& bookId) {
      return std::make_shared<BookFutureNotifier>(ref.read(bookDaoProvider)->findById(bookId));
    }};

const services::NotifierProviderFamily<BookFutureNotifier, QString> bookByIdIncludingDeletedFutureProvider{
    "bookByIdIncludingDeletedFutureProvider", [](Ref& ref, const QString& bookId) {
      // This family keeps its values apart from bookByIdFutureProvider, so invalidating one of
      // them for a book leaves the other's answer as it was.
      return std::make_shared<BookFutureNotifier>(ref.read(bookDaoProvider)->findByIdIncludingDeleted(bookId));
    }};

const services::NotifierProvider<BookFutureNotifier> featuredBookProvider{
    "featuredBookProvider",
    [](Ref& ref) { return std::make_shared<BookFutureNotifier>(ref.read(bookDaoProvider)->getFeatured()); }};

const services::NotifierProvider<BooksFutureNotifier> featuredBooksProvider{
    "featuredBooksProvider",
    [](Ref& ref) { return std::make_shared<BooksFutureNotifier>(ref.read(bookDaoProvider)->getFeaturedList()); }};

const services::NotifierProvider<BooksStreamNotifier> finishedBooksProvider{
    "finishedBooksProvider",
    [](Ref& ref) {
      // bookDao() returns a reference to the one object the database keeps, unlike the DAOs handed
      // out by value.
      return std::make_shared<BooksStreamNotifier>(streamOf(ref.watch(databaseProvider)->bookDao().watchFinished()));
    },
    Lifetime::autoDispose};

}  // namespace vn::db
