// Deleting a book: stop, cancel, one transaction, then release and clean up.
#include "shared/features/library/book_deletion_service.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/path_inside.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/bundle_leftovers.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/core/whisper/transcript_leftovers.h"
#include "shared/core/util/text/error_text.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QSet>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <set>
#include <stdexcept>

namespace vn::library {

namespace fs = std::filesystem;

namespace {

// Every per-book name the application writes beside the book id.
const char* const kFixedSuffixes[] = {
    ".transcript.json",   ".transcript.state.json", ".chapters.json",        ".ebook.epub",
    ".ebook.txt",         ".ebook.mobi",            ".ebook.azw",            ".ebook.azw3",
    ".ebook.pdf",         ".ebook.document.json",   ".ebook.aligned.json",   ".ebook.alignment.state.json"};

void debugLine(const QString& text) { qDebug().noquote() << text; }

// The paths owned for removal, in the order they were added, each once.
struct Owned {
  QStringList paths;
  std::set<QString> seen;
};

// Goes through UTF-16 so that names outside ASCII survive on Windows, where a narrow string would
// be read in the system code page.
fs::path pathOf(const QString& p) { return fs::path(p.toStdU16String()); }

// The entry of the books folder a name gives; removal acts on the entry
// itself, so a link there is removed, never followed.
std::optional<QString> ownedEntry(const QString& root, const QString& name) {
  return storage::childPath(root, name, storage::ChildUse::entryItself);
}

// Joins the books folder and a name; added only when it stays inside.
void addOwnedBasename(Owned& owned, const QString& root, const QString& name) {
  const std::optional<QString> joined = ownedEntry(root, name);
  if (!joined) return;
  // insert reports true only for a new path, so a cover or e-book path that repeats a fixed name
  // is listed, and later removed, once.
  if (owned.seen.insert(*joined).second) owned.paths << *joined;
}

// A stored path contributes only its last component.
void addStoredPath(Owned& owned, const QString& root, const std::optional<QString>& stored) {
  // A stored /old/place/x.jpg becomes x.jpg in the current books folder. The stored directory is
  // ignored, so a file elsewhere is not reached through this path.
  if (stored) addOwnedBasename(owned, root, storage::lastPathComponent(*stored));
}

// Built outside the coroutines: GCC 12 mishandles temporaries in a co_await.
db::Where liveBookRow(const QString& bookId) {
  // The deleted_at condition makes the update match no row when the book is already a tombstone,
  // which is how deleteNow notices that it came too late.
  return {QStringLiteral("\"id\" = ? AND \"deleted_at\" IS NULL"), db::sqlArgs(bookId)};
}
db::Where chaptersOfBook(const QString& bookId) { return {QStringLiteral("\"book_id\" = ?"), db::sqlArgs(bookId)}; }

bool isFolderEntry(const QString& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a folder counts as no folder and is
  // removed like a file. A missing or unreadable entry also gives false, without throwing.
  return fs::is_directory(fs::symlink_status(pathOf(path), ec));
}

}  // namespace

BookDeletionService::BookDeletionService(std::shared_ptr<db::BookDao> dao, BookOperation cancelTranscription,
                                         std::shared_ptr<db::AppDatabase> database, BookOperation stopPlayback,
                                         Hooks hooks)
    : dao_(std::move(dao)),
      cancelTranscription_(std::move(cancelTranscription)),
      database_(std::move(database)),
      stopPlayback_(std::move(stopPlayback)),
      hooks_(std::move(hooks)) {
  // The default empty Hooks therefore throws. A missing booksDirectory is not checked here;
  // calling it later throws inside cleanupOwnedFiles and ends there as the "storage" warning.
  if (!hooks_.locks) throw std::invalid_argument("BookDeletionService needs the per-book lock table");
}

QDateTime BookDeletionService::wholeSecondNow() const {
  const QDateTime now = hooks_.clock ? hooks_.clock() : QDateTime::currentDateTime();
  const qint64 ms = now.toMSecsSinceEpoch();
  // Plain integer division rounds toward zero, so negative times are handled apart: 1999 ms gives
  // 1, -1 ms gives -1, -1000 ms gives -1 and -1001 ms gives -2. The value is both written to the
  // row and later compared exactly by isCurrentTombstone, so both must use this same rounded time.
  const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return QDateTime::fromSecsSinceEpoch(seconds);
}

QStringList BookDeletionResult::deferredFiles() const {
  QStringList files;
  for (const QString& warning : warnings) {
    // Sources and the folder lookup are not files. From "audio-access:s1", "storage" and
    // "b1.ebook.epub" only the last one is returned.
    if (warning == QLatin1String("storage") || warning.startsWith(QLatin1String("audio-access:"))) continue;
    files << warning;
  }
  return files;
}

QCoro::Task<BookDeletionResult> BookDeletionService::deleteBook(QString bookId) {
  if (const auto it = running_.find(bookId); it != running_.end()) {
    // A copy, because the call that started the deletion erases the map entry while this one may
    // still be waiting.
    const async::SharedTask<BookDeletionResult> running = it->second;
    const BookDeletionResult shared = co_await running.wait();
    co_return shared;
  }
  // The entry exists before the deletion starts, so a call made while it
  // runs finds it even when every step completes at once.
  auto registered = std::make_shared<async::AsyncGate>();
  async::SharedTask<BookDeletionResult> task(hooks_.locks->run<BookDeletionResult>(
      bookId, [this, bookId, registered]() -> QCoro::Task<BookDeletionResult> {
        // If the lock was busy, the gate may have opened before this body starts. Its signal has
        // then already been sent, and waiting for it would never end, so the state is checked
        // first.
        if (!registered->isOpen()) co_await qCoro(registered.get(), &async::AsyncGate::done);
        const BookDeletionResult result = co_await deleteNow(bookId);
        co_return result;
      }));
  running_.insert_or_assign(bookId, task);
  registered->open();
  // The error is kept and not rethrown at once, so that the map entry is erased on success and on
  // failure alike; an entry left behind would hand the old outcome to every later call for this
  // book.
  std::exception_ptr failure;
  std::optional<BookDeletionResult> result;
  try {
    result = co_await task.wait();
  } catch (...) {
    failure = std::current_exception();
  }
  // The map is looked up again because it may have changed during the wait, and the entry is
  // erased only if it still holds this call's task.
  if (const auto it = running_.find(bookId); it != running_.end() && it->second == task) running_.erase(it);
  if (failure) std::rethrow_exception(failure);
  co_return *result;
}

QCoro::Task<BookDeletionResult> BookDeletionService::deleteNow(QString bookId) {
  const std::optional<db::Book> book = co_await dao_->findById(bookId);
  if (!book) co_return BookDeletionResult{};
  // Book and chapters are read before the transaction: the copies keep the source ids and file
  // paths that the release and the clean-up need after the row has become a tombstone.
  const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);

  try {
    // A playback failure is only printed and the deletion goes on, unlike a failed cancellation
    // below.
    co_await stopPlayback_(bookId);
  } catch (...) {
    debugLine(QStringLiteral("book deletion: stop playback failed: ") + text::errorText(std::current_exception()));
  }
  // A failure here fails the deletion: nothing has been written yet.
  co_await cancelTranscription_(bookId);
  if (hooks_.cancelEbookAlignment) co_await hooks_.cancelEbookAlignment(bookId);
  if (hooks_.cancelDesktopJobs) co_await hooks_.cancelDesktopJobs(bookId);

  // One time serves the row, the event and the clean-up, which later recognises this very deletion
  // by it.
  const QDateTime deletedAt = wholeSecondNow();
  const QString source = book->sourceProvider.value_or(QStringLiteral("local_import"));
  db::AppDatabase& database = *database_;
  // Kept in a named local that outlives the awaited transaction, because the coroutine reads its
  // captures again after each suspension.
  auto write = [&database, bookId, deletedAt, source](db::SqlExecutor& ex) -> QCoro::Task<bool> {
    db::BooksCompanion tombstone;
    tombstone.deletedAt = deletedAt;
    tombstone.audioSourceId = std::nullopt;
    tombstone.transcriptReady = false;
    tombstone.postImportIntent = QStringLiteral("manual");
    tombstone.transcriptPath = std::nullopt;
    tombstone.ebookPath = std::nullopt;
    tombstone.ebookFormat = std::nullopt;
    tombstone.ebookHash = std::nullopt;
    tombstone.readAlongSource = QStringLiteral("transcript");
    tombstone.ebookAlignmentState = QStringLiteral("none");
    tombstone.ebookAlignmentQuality = std::nullopt;
    const db::Where liveRow = liveBookRow(bookId);
    const qint64 changed = co_await ex.update(database.books(), tombstone, liveRow);
    // The row was deleted or went away after it was read above. No event is written, and deleteNow
    // returns an empty result without releasing a source or removing a file.
    if (changed == 0) co_return false;
    db::BookChaptersCompanion detached;
    detached.audioSourceId = std::nullopt;
    const db::Where bookChapters = chaptersOfBook(bookId);
    co_await ex.update(database.bookChapters(), detached, bookChapters);
    db::BookEventsCompanion event;
    event.id = uuid::uuidV4();
    event.bookId = bookId;
    event.eventType = QStringLiteral("deleted");
    event.source = source;
    event.occurredAt = deletedAt.toMSecsSinceEpoch();
    co_await ex.insert(database.bookEvents(), event);
    co_return true;
  };
  const bool tombstoned = co_await database.transaction(write);
  if (!tombstoned) co_return BookDeletionResult{};

  // Each source is listed once: a book on s1 with chapters on s1, s2 and s2 gives s1, s2.
  QStringList sources;
  if (book->audioSourceId) sources << *book->audioSourceId;
  for (const db::BookChapter& chapter : chapters) {
    if (chapter.audioSourceId && !sources.contains(*chapter.audioSourceId)) sources << *chapter.audioSourceId;
  }
  BookDeletionResult result;
  result.deleted = true;
  result.warnings = co_await releaseSources(sources);
  // Passes the copy read before the transaction, with its paths still filled in.
  const QStringList cleanup = co_await cleanupOwnedFiles(*book, chapters, deletedAt.toMSecsSinceEpoch());
  result.warnings << cleanup;

  // The tombstone is committed by now, so a failing refresh is printed and the result still says
  // deleted.
  if (hooks_.onDeleted) {
    try {
      co_await hooks_.onDeleted(bookId);
    } catch (...) {
      debugLine(QStringLiteral("book deletion: post-commit refresh failed: ") + text::errorText(std::current_exception()));
    }
  }
  co_return result;
}

QCoro::Task<QStringList> BookDeletionService::releaseSources(QStringList sourceIds) {
  QStringList warnings;
  for (const QString& id : sourceIds) {
    // Something else still uses this source, so its access and its row both stay, and no warning
    // is given. The count must therefore be taken after the book's own references are gone.
    if (co_await dao_->audioSources().audioSourceReferenceCount(id) > 0) continue;
    const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
    if (!row) continue;
    try {
      // Without a release step there is no access to give back, but the row
      // still goes: a row left behind would refuse the same file next time.
      if (hooks_.releaseAudioSource) {
        QCoro::Task<void> releasing = hooks_.releaseAudioSource(*row);
        co_await std::move(releasing);
      }
      // Reached only when the release did not throw. After a failed release the row stays, the id
      // is reported as "audio-access:" plus the id, and the loop goes on with the next source.
      co_await dao_->audioSources().deleteAudioSourceIfUnreferenced(id);
    } catch (...) {
      warnings << QStringLiteral("audio-access:") + id;
      debugLine(QStringLiteral("book deletion: release source failed: ") + text::errorText(std::current_exception()));
    }
  }
  co_return warnings;
}

// Tells whether the row is still the tombstone of this one deletion. A live book has no deletion
// time, and a book restored and deleted again has a different one, so both give false. A failed
// query also gives false, so that files are left in place when the state is unknown.
QCoro::Task<bool> BookDeletionService::isCurrentTombstone(QString bookId, qint64 deletedAtMs) {
  try {
    const std::optional<db::Book> row = co_await dao_->findByIdIncludingDeleted(bookId);
    co_return row && row->deletedAt && row->deletedAt->toMSecsSinceEpoch() == deletedAtMs;
  } catch (...) {
    debugLine(QStringLiteral("book deletion: verify tombstone failed: ") + text::errorText(std::current_exception()));
    co_return false;
  }
}

QCoro::Task<QStringList> BookDeletionService::cleanupOwnedFiles(db::Book book, std::vector<db::BookChapter> chapters,
                                                                qint64 deletedAtMs) {
  const QString id = book.id;
  // A book that is live again, or was deleted anew, keeps its files; this is not a failure, so
  // there is no warning.
  if (!co_await isCurrentTombstone(id, deletedAtMs)) co_return QStringList{};
  QString root;
  try {
    const QString folder = co_await hooks_.booksDirectory();
    // An empty answer would mean the working folder: never clean there.
    if (folder.isEmpty()) throw std::runtime_error("the books folder is unknown");
    // Made absolute and normalised once, so that every name below is joined to the same root.
    root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  } catch (...) {
    debugLine(QStringLiteral("book deletion: resolve owned storage failed: ") + text::errorText(std::current_exception()));
    co_return QStringList{QStringLiteral("storage")};
  }

  Owned owned;
  QStringList folders;
  try {
    QStringList leftovers = whisper::transcriptLeftovers(root, id);
    leftovers << whisper::ebookLeftovers(root, id) << whisper::setAsideLeftovers(root, id)
              << sync::bundleEbookLeftovers(root, id);
    for (const QString& entry : leftovers) {
      const QString name = storage::lastPathComponent(entry);
      // Folders and files are kept apart because they are removed differently: the file loop
      // further down skips directories.
      if (isFolderEntry(entry)) {
        folders << name;
      } else {
        addOwnedBasename(owned, root, name);
      }
    }
  } catch (const fs::filesystem_error& e) {
    // Only the leftovers found by listing are lost here; the stored and fixed names below are
    // still tried.
    debugLine(QStringLiteral("book deletion: list leftovers failed: ") + QString::fromUtf8(e.what()));
  }

  // The audio path counts only when no audio source is recorded. With a source it is left out,
  // even if the books folder has an entry of the same name.
  if (!book.audioSourceId) addStoredPath(owned, root, book.audioPath);
  addStoredPath(owned, root, book.coverPath);
  addStoredPath(owned, root, book.transcriptPath);
  addStoredPath(owned, root, book.ebookPath);
  for (const db::BookChapter& chapter : chapters) {
    if (!chapter.audioSourceId) addStoredPath(owned, root, chapter.audioPath);
    // For book b1 and chapter index 3 the stem is b1.3, giving b1.3.transcript.json and
    // b1.3.transcript.state.json.
    const QString stem = id + QLatin1Char('.') + QString::number(chapter.chapterIndex);
    addOwnedBasename(owned, root, stem + QStringLiteral(".transcript.json"));
    addOwnedBasename(owned, root, stem + QStringLiteral(".transcript.state.json"));
  }
  // The names are added whether or not the files exist; the removal loop passes over the missing
  // ones.
  for (const char* suffix : kFixedSuffixes) addOwnedBasename(owned, root, id + QLatin1String(suffix));
  try {
    for (const QString& file : sync::bundleEbookSyncFiles(root, id)) {
      addOwnedBasename(owned, root, storage::lastPathComponent(file));
    }
  } catch (const fs::filesystem_error& e) {
    debugLine(QStringLiteral("book deletion: list e-book sync files failed: ") + QString::fromUtf8(e.what()));
  }

  QStringList warnings;
  // Folders go with everything in them; links inside are removed, never followed.
  const auto removeFolder = [&](const QString& name) {
    // The name is joined and tested again right before the removal, since the entry may have gone
    // or changed since it was listed.
    const std::optional<QString> entry = ownedEntry(root, name);
    if (!entry || !isFolderEntry(*entry)) return;
    const QString& path = *entry;
    std::error_code ec;
    // With the error code a file system failure becomes a warning for this name, and the remaining
    // entries are still handled.
    fs::remove_all(pathOf(path), ec);
    if (ec) {
      warnings << name;
      debugLine(QStringLiteral("book deletion: cleanup ") + name + QStringLiteral(" failed: ") +
                QString::fromStdString(ec.message()));
    }
  };
  for (const QString& name : folders) {
    // Checked before every removal, because the book can change while this coroutine is suspended.
    // A change ends the clean-up at once and returns the warnings so far.
    if (!co_await isCurrentTombstone(id, deletedAtMs)) co_return warnings;
    removeFolder(name);
  }
  for (const QString& path : owned.paths) {
    if (!co_await isCurrentTombstone(id, deletedAtMs)) co_return warnings;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(pathOf(path), ec);
    // A missing file is the normal case and not a warning. A directory under an owned file name is
    // left alone, and a link passes this test and is removed itself.
    if (!fs::exists(status) || fs::is_directory(status)) continue;
    fs::remove(pathOf(path), ec);
    if (ec) {
      const QString name = storage::lastPathComponent(path);
      warnings << name;
      debugLine(QStringLiteral("book deletion: cleanup ") + name + QStringLiteral(" failed: ") +
                QString::fromStdString(ec.message()));
    }
  }
  // The assets folder has a fixed name, b1.ebook.assets for book b1, so it is tried even when the
  // listing above failed. It goes last and under the same check; if it does not exist, nothing
  // happens.
  if (co_await isCurrentTombstone(id, deletedAtMs)) removeFolder(id + QStringLiteral(".ebook.assets"));
  co_return warnings;
}

QCoro::Task<void> BookDeletionService::cleanupPendingTombstones() {
  std::vector<db::Book> tombstones;
  try {
    tombstones = co_await dao_->findDeletedBooks();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("book deletion: pending cleanup query failed: ") + QString::fromUtf8(e.what());
    // Without the list there is nothing to work on, so the pass ends quietly and start-up goes on.
    co_return;
  }
  for (const db::Book& book : tombstones) {
    const QString bookId = book.id;
    try {
      // A named local, so the captured book and the closure live until the awaited run below has
      // ended.
      std::function<QCoro::Task<void>()> cleanUp = [this, book]() -> QCoro::Task<void> {
        const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(book.id);
        QSet<QString> ids;
        if (book.audioSourceId) ids.insert(*book.audioSourceId);
        for (const db::BookChapter& c : chapters) {
          if (c.audioSourceId) ids.insert(*c.audioSourceId);
        }
        // Must come before releaseSources: while the tombstone or its chapters still refer to a
        // source, that source counts as in use and is skipped. The ids it returns are merged with
        // those of the book and its chapters, and the set drops repeats.
        const std::set<QString> detached = co_await dao_->audioSources().detachAudioSourcesForBook(book.id);
        for (const QString& id : detached) ids.insert(id);
        // A QSet has no fixed order, so the ids are sorted to release them in the same order each
        // time.
        QStringList sorted(ids.begin(), ids.end());
        sorted.sort();
        co_await releaseSources(sorted);
        // A row without a deletion time gives 0, and isCurrentTombstone refuses such a row, so
        // none of its files are removed.
        const qint64 deletedAtMs = book.deletedAt ? book.deletedAt->toMSecsSinceEpoch() : 0;
        co_await cleanupOwnedFiles(book, chapters, deletedAtMs);
      };
      // Runs under the same per-book lock as deleteBook, so the two never clean one book at the
      // same time. An error here skips the rest of this book only.
      co_await hooks_.locks->run<void>(bookId, cleanUp);
    } catch (const std::exception& e) {
      qDebug().noquote() << "book deletion: pending cleanup failed for " + bookId + ": " + QString::fromUtf8(e.what());
    }
  }
}

}  // namespace vn::library
