// The PC catalogue over the book tables.
#include "desktop/services/phone/pc_catalog.h"

#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_catalogue_reads.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/db/watch_stream.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"

#include <QSet>

#include <map>

namespace vn::phone {

namespace {

// The file a chapter (or a book without chapters) plays: its audio source's
// locator when it names one, which must be a desktop file; else its stored
// path re-rooted onto the books folder. None when it cannot be named.
std::optional<QString> fileOf(const storage::AppPaths& paths, const std::optional<QString>& sourceId,
                              const QString& audioPath, const std::map<QString, QString>& desktopSources) {
  // A named source decides alone: the stored path is not tried when the source is unknown, even if
  // it is filled in.
  if (sourceId && !sourceId->isEmpty()) {
    const auto found = desktopSources.find(*sourceId);
    if (found == desktopSources.end()) return std::nullopt;
    return found->second;
  }
  if (audioPath.isEmpty()) return std::nullopt;
  // A path that cannot be re-rooted is passed on as stored, so only an empty one counts as
  // unnameable here.
  if (auto resolved = paths.resolve(audioPath)) return resolved;
  return audioPath;
}

// A book's files in first-use order, or none when one cannot be named.
struct BookFiles {
  // The list keeps the order and the set answers whether a file is already in it; both must be
  // filled together.
  QStringList paths;
  QSet<QString> seen;
  bool unresolvable = false;
};

// Whether the book's import is done, and its chapter count; its watchers are
// told only when one of them changes.
const services::ProviderFamily<std::optional<std::pair<bool, int>>, QString> bookReadinessProvider{
    "bookCatalogueReadinessProvider",
    [](services::Ref& ref, const QString& bookId) -> std::optional<std::pair<bool, int>> {
      const auto book = ref.watch(repositories::bookProvider(bookId));
      if (!book.value) return std::nullopt;
      // A missing progress means the import is done. Progress moving on during an import of 12
      // chapters gives the pair (false, 12) each time, so watchers hear nothing until it ends.
      return std::pair(!book.value->importProgress.has_value(), book.value->chapterCount);
    },
    services::Lifetime::autoDispose};

}  // namespace

QCoro::Task<std::vector<phoneengine::PcCatalogBook>> desktopPcCatalog(std::shared_ptr<db::AppDatabase> database,
                                                                      std::shared_ptr<const storage::AppPaths> paths,
                                                                      std::optional<QString> bookId) {
  std::vector<db::Book> books;
  if (bookId) {
    auto finding = database->bookDao().findById(*bookId);
    if (auto book = co_await std::move(finding)) books.push_back(std::move(*book));
    // An id that finds no book ends here, before the chapter and source reads.
    if (books.empty()) co_return std::vector<phoneengine::PcCatalogBook>{};
  } else {
    auto listing = database->bookDao().listLiveBooks();
    books = co_await std::move(listing);
  }
  // This read and the next take the same optional id as the book query, so one book costs only its
  // own rows and no id covers them all.
  auto reading = db::chapterFileUses(*database, bookId);
  const std::vector<db::ChapterFileUse> uses = co_await std::move(reading);
  auto locating = db::desktopPathLocators(*database, bookId);
  const std::map<QString, QString> desktopSources = co_await std::move(locating);

  std::map<QString, BookFiles> filesByBook;
  // The order of the uses becomes the order of the files. Chapters playing a, a, b and a give the
  // list a, b.
  for (const db::ChapterFileUse& use : uses) {
    BookFiles& files = filesByBook[use.bookId];
    if (files.unresolvable) continue;
    const std::optional<QString> file = fileOf(*paths, use.audioSourceId, use.audioPath, desktopSources);
    if (!file) {
      // One unnameable file rules out the whole book: the files found so far are dropped and later
      // chapters are skipped. The entry itself has to stay in the map, or the loop below would
      // take the book for one without chapters and offer its own file.
      files = BookFiles{};
      files.unresolvable = true;
      continue;
    }
    if (files.seen.contains(*file)) continue;
    files.seen.insert(*file);
    files.paths << *file;
  }

  std::vector<phoneengine::PcCatalogBook> catalogue;
  for (const db::Book& book : books) {
    QStringList audioPaths;
    // No entry means that no chapter use was read for the book, and then its own source or path is
    // the single file.
    if (const auto found = filesByBook.find(book.id); found != filesByBook.end()) {
      if (found->second.unresolvable) continue;
      audioPaths = found->second.paths;
    } else {
      const std::optional<QString> own = fileOf(*paths, book.audioSourceId, book.audioPath, desktopSources);
      if (!own) continue;
      audioPaths << *own;
    }
    // The conversion can also decline a book, which is then left out like the others.
    if (auto entry = phoneengine::pcCatalogBookOf(*paths, book, std::move(audioPaths))) catalogue.push_back(std::move(*entry));
  }
  co_return catalogue;
}

// Asks the catalogue for this one book, so the answer follows the same rules as the full list. An
// empty catalogue gives false.
QCoro::Task<bool> pcListsBook(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<const storage::AppPaths> paths,
                              QString bookId) {
  auto reading = desktopPcCatalog(std::move(database), std::move(paths), bookId);
  const std::vector<phoneengine::PcCatalogBook> catalogue = co_await std::move(reading);
  for (const phoneengine::PcCatalogBook& book : catalogue) {
    if (book.id == bookId && phoneengine::pcListable(book)) co_return true;
  }
  co_return false;
}

std::shared_ptr<phonescreen::BookAnswerNotifier> realPcCatalogListsBook(services::Ref& ref, const QString& bookId) {
  (void)ref.watch(bookReadinessProvider(bookId));
  // Read and not watched: a rebuild comes from the readiness watch above, whose value is unused
  // and which is there only for that.
  const std::shared_ptr<db::AppDatabase> database = ref.read(db::databaseProvider);
  std::shared_ptr<const storage::AppPaths> paths = ref.read(storage::appPathsProvider);
  // The books table is not named here, because the readiness watch covers what matters of it;
  // otherwise each progress write of an import would run the catalogue again. The query function
  // holds its own pointers to the database and paths for those later runs.
  auto query = database->watch<bool>({QStringLiteral("book_chapters"), QStringLiteral("audio_sources")},
                                     [database, paths, bookId] { return pcListsBook(database, paths, bookId); });
  return std::make_shared<services::StreamNotifier<bool>>(db::streamOf(std::move(query)));
}

}  // namespace vn::phone
