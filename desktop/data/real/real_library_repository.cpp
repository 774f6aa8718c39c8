// The real library repository.
#include "desktop/data/real/real_library_repository.h"

#include "desktop/data/repositories/map_book.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/watch_stream.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_inside.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/text/trimmed.h"
#include "shared/features/library/import_errors/import_exception.h"
#include "shared/features/library/import_errors/preflight_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace vn::repositories {

using importerrors::ImportException;
using importerrors::ImportProblem;

namespace {

std::logic_error noBook(const QString& bookId) { return std::logic_error(("No book with id " + bookId).toStdString()); }

// A stream of values made from another stream's values; it keeps its source
// alive and passes errors on, a failing map's among them.
template <class From, class To>
class MappedStream final : public services::ValueStream<To> {
 public:
  MappedStream(std::shared_ptr<services::ValueStream<From>> source, std::function<To(const From&)> map)
      : source_(std::move(source)) {
    services::listen<From>(
        source_, this,
        [this, map = std::move(map)](const From& value) {
          try {
            this->add(map(value));
          } catch (...) {
            this->addError(std::current_exception());
          }
        },
        [this](std::exception_ptr error) { this->addError(error); });
  }

 private:
  std::shared_ptr<services::ValueStream<From>> source_;
};

// Blank texts are stored as NULL.
// A name that is one path component of its own: no separator, no "." or "..".
bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString normalised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

RealLibraryRepository::RealLibraryRepository(RealLibraryServices services) : s_(std::move(services)) {}

namespace {

// The book's last pause (local time), none when never paused.
std::optional<QDateTime> pausedAtIn(const std::shared_ptr<prefs::PreferenceStore>& store, const QString& bookId) {
  if (!store) return std::nullopt;
  const std::optional<qint64> ms = store->getInt(prefs::PrefsKeys::pausedAtFor(bookId));
  if (!ms) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*ms);
}

}  // namespace

std::optional<QDateTime> RealLibraryRepository::pausedAt(const QString& bookId) const { return pausedAtIn(s_.prefs, bookId); }

namespace {

// The most books a Home shelf holds (as the feed cuts them).
constexpr int kShelfBooks = 20;

// The rows Home's shelves are made of: the newest of the books not begun, as
// many as a shelf holds, and of the books being listened to only those that
// can be on the Continue listening shelf. That shelf orders them by the last
// pause (kept with the preferences), else by the day added, so the latest
// paused and the latest added of the books begun hold every book it can
// show. Only the ids of the books begun are read to choose them: a saved
// listening position then reads and maps a few dozen rows, not every book
// begun (hundreds in a large library).
QCoro::Task<std::vector<db::Book>> readHomeRows(db::AppDatabase* database, std::shared_ptr<prefs::PreferenceStore> store) {
  const std::vector<db::ResultRow> begun = co_await database->customSelect(
      QStringLiteral("SELECT \"id\" FROM \"books\" WHERE \"deleted_at\" IS NULL AND \"last_position_ms\" > 0 AND "
                     "\"finished_at\" IS NULL ORDER BY \"added_at\" DESC"));
  QStringList chosen;
  std::vector<std::pair<QDateTime, QString>> paused;
  for (const db::ResultRow& row : begun) {
    const db::SqlValue value = row.value(QStringLiteral("id"));
    if (!std::holds_alternative<QString>(value)) continue;
    const QString& id = std::get<QString>(value);
    if (const std::optional<QDateTime> at = pausedAtIn(store, id)) {
      paused.emplace_back(*at, id);
    } else if (chosen.size() < kShelfBooks) {
      chosen << id;  // the latest added of those never paused
    }
  }
  std::sort(paused.begin(), paused.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < paused.size(); ++i) {
    // The latest paused, and any paused at the same moment as the last of them.
    if (i >= size_t(kShelfBooks) && paused[i].first < paused[kShelfBooks - 1].first) break;
    chosen << paused[i].second;
  }
  QStringList marks;
  db::SqlArgs args;
  for (const QString& id : chosen) {
    marks << QStringLiteral("?");
    args.emplace_back(id);
  }
  const QString listening =
      marks.isEmpty() ? QString() : QStringLiteral("\"id\" IN (") + marks.join(QLatin1Char(',')) + QStringLiteral(") OR ");
  db::Query query{db::Where{QStringLiteral("\"deleted_at\" IS NULL AND (") + listening +
                                QStringLiteral("\"id\" IN (SELECT \"id\" FROM \"books\" WHERE \"deleted_at\" IS NULL AND "
                                               "\"last_position_ms\" = 0 ORDER BY \"added_at\" DESC LIMIT %1))")
                                    .arg(kShelfBooks),
                            std::move(args)},
                  QStringLiteral("\"added_at\" DESC")};
  co_return co_await database->select(database->books(), std::move(query));
}

}  // namespace

std::shared_ptr<services::ValueStream<HomeFeed>> RealLibraryRepository::watchHomeFeed() {
  db::AppDatabase* database = s_.database.get();
  auto rows = db::streamOf(database->watch<std::vector<db::Book>>(
      {database->books().actualTableName()},
      [database, store = s_.prefs]() { return readHomeRows(database, store); }));
  return std::make_shared<MappedStream<std::vector<db::Book>, HomeFeed>>(
      std::move(rows), [store = s_.prefs, paths = s_.paths](const std::vector<db::Book>& live) {
        std::vector<Book> books;
        books.reserve(live.size());
        for (const db::Book& row : live) books.push_back(mapBook(*paths, row, pausedAtIn(store, row.id)));
        return buildHomeFeed(books);
      });
}

std::shared_ptr<services::ValueStream<Book>> RealLibraryRepository::watchBook(const QString& bookId) {
  db::AppDatabase* db = s_.database.get();
  auto watch = db->watch<std::optional<db::Book>>({QStringLiteral("books")},
                                                  [db, bookId] { return db->bookDao().findById(bookId); });
  return std::make_shared<MappedStream<std::optional<db::Book>, Book>>(
      db::streamOf(std::move(watch)), [store = s_.prefs, paths = s_.paths, bookId](const std::optional<db::Book>& row) {
        if (!row) throw noBook(bookId);
        return mapBook(*paths, *row, pausedAtIn(store, bookId));
      });
}

QCoro::Task<std::vector<Chapter>> RealLibraryRepository::chapters(QString bookId) {
  auto db = s_.database;
  const std::vector<db::BookChapter> rows = co_await db->bookDao().chaptersFor(bookId);
  co_return mapChapters(rows);
}

QCoro::Task<Book> RealLibraryRepository::bookById(QString bookId) {
  auto db = s_.database;
  const std::optional<db::Book> row = co_await db->bookDao().findById(bookId);
  if (!row) throw noBook(bookId);
  co_return mapBook(*s_.paths, *row, pausedAt(bookId));
}

QCoro::Task<Book> RealLibraryRepository::addAudiobook(QString path) {
  auto queue = adds_;
  std::function<QCoro::Task<Book>()> action = [this, path]() { return addOne(path); };
  auto queued = queue.run<Book>(std::move(action));
  co_return co_await queued;
}

QCoro::Task<Book> RealLibraryRepository::addOne(QString path) {
  const QString name = storage::lastPathComponent(path);
  std::optional<QString> addedId;
  auto engine = s_.importEngine ? s_.importEngine() : nullptr;
  if (!engine) throw std::logic_error("The import engine is not available.");
  try {
    auto scanning = engine->scan(path);
    OnePathScan scan = co_await scanning;
    bool selected = false;
    for (const OnePathCandidate& c : scan.candidates) selected = selected || (c.selected && c.hasAudio);
    if (!selected) {
      for (const OnePathCandidate& c : scan.candidates)
        if (c.drmFileName) throw ImportException(ImportProblem::drm, *c.drmFileName);
      throw ImportException(ImportProblem::unsupported, name);
    }
    auto importing = engine->importSelected(std::move(scan));
    const std::vector<OnePathBatchItem> items = co_await importing;
    for (const OnePathBatchItem& item : items) {
      if (item.done && item.bookId) {
        addedId = item.bookId;
        break;
      }
    }
    if (!addedId) {
      if (!items.empty() && items.front().error) std::rethrow_exception(items.front().error);
      const std::optional<QString> message = items.empty() ? std::nullopt : items.front().message;
      throw std::logic_error(message.value_or(QStringLiteral("The audiobook was not added.")).toStdString());
    }
  } catch (...) {
    throw ImportException::from(std::current_exception(), name);
  }
  co_return co_await bookById(*addedId);
}

QCoro::Task<Book> RealLibraryRepository::updateBook(QString bookId, BookUpdate update) {
  auto db = s_.database;
  const std::optional<db::Book> row = co_await db->bookDao().findById(bookId);
  if (!row) throw noBook(bookId);
  const QString books = s_.paths->books();
  std::optional<QString> copied;
  if (update.coverImagePath && !update.clearCover) {
    const QFileInfo folder(books);
    const QString source = *update.coverImagePath;
    const QString baseName = bookId + QStringLiteral("_cover");
    const QString parent = folder.absolutePath();
    const QString name = folder.fileName();
    auto copying = copyPictureIntoAppData(source, baseName, parent, name);
    copied = co_await copying;
  }
  db::BooksCompanion values;
  // A blank title would leave the book without a name: the old one stays.
  if (update.title && !update.title->trimmed().isEmpty()) values.title = update.title->trimmed();
  if (update.author) values.author = text::trimmedOrNone(*update.author);
  if (update.genre) values.genre = text::trimmedOrNone(*update.genre);
  if (update.clearYear) {
    values.releaseYear = std::optional<qint64>();
  } else if (update.year) {
    values.releaseYear = std::optional<qint64>(*update.year);
  }
  const bool coverChanged = update.clearCover || copied.has_value();
  if (update.clearCover) {
    values.coverPath = std::optional<QString>();
  } else if (copied) {
    values.coverPath = std::optional<QString>(QFileInfo(*copied).fileName());
  }
  if (coverChanged) values.coverTemplateId = std::optional<QString>();
  co_await db->bookDao().updateEditedDetails(bookId, values);
  if (coverChanged && row->coverPath) {
    const std::optional<QString> old = s_.paths->resolve(row->coverPath);
    if (old && QFileInfo(*old).fileName().contains(QLatin1String("_cover_")) &&
        (!copied || normalised(*old) != normalised(*copied)))
      deleteIfManaged(*old, books);
  }
  co_return co_await bookById(bookId);
}

QCoro::Task<void> RealLibraryRepository::deleteBook(QString bookId) {
  if (!s_.deleteBook) throw noBook(bookId);
  auto remove = s_.deleteBook;
  co_await remove(bookId);
}

QCoro::Task<QString> RealLibraryRepository::copyPictureIntoAppData(QString source, QString baseName,
                                                                   QString parentFolder, QString folderName) {
  const QString name = storage::lastPathComponent(source);
  try {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    static const QStringList kPictures = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                          QStringLiteral(".webp")};
    if (!kPictures.contains(ext)) throw ImportException(ImportProblem::unsupported, name);
    co_await importerrors::preflightFile(source);
    if (QFileInfo(source).size() > kMaxPictureBytes)
      throw ImportException(ImportProblem::corrupt, name, QStringLiteral("picture larger than 26214400 bytes"));
    // The book id becomes part of a file name: it must stay one name.
    if (!isPlainName(baseName) || !isPlainName(folderName))
      throw std::invalid_argument("A picture copy needs a plain file and folder name");
    const QString folder = QDir(parentFolder).filePath(folderName);
    if (!QDir().mkpath(folder)) throw std::runtime_error(("Cannot create the folder " + folder).toStdString());
    const QString target =
        QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(baseName, QString::number(QDateTime::currentMSecsSinceEpoch()), ext));
    // Copied under a temporary name and renamed, so no half picture is ever named.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) throw std::runtime_error(("Cannot copy the picture " + name).toStdString());
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
      QFile::remove(partial);
      throw std::runtime_error(("Cannot store the picture " + name).toStdString());
    }
    co_return target;
  } catch (...) {
    throw ImportException::from(std::current_exception(), name);
  }
}

void RealLibraryRepository::deleteIfManaged(const QString& path, const QString& folder) {
  storage::deleteFileInside(path, folder);
}

}  // namespace vn::repositories
