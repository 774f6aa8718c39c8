// The bulk actions: delete (with the user's own files to the trash),
// finished and unfinished, transcribe and transcribe again.
#include "desktop/data/library/db_library_bulk_actions.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/platform/trash/trash_service_provider.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/library/book_completion_service.h"
#include "shared/features/library_import/folder_grants.h"

#include <set>

namespace vn::desktoplibrary {

namespace {

using libraryimport::pathRulesOf;

// Applies one action to a selection of books and answers with an item for each distinct id, saying
// whether it was done, skipped or failed. Ids are deduplicated and their live rows loaded up
// front; the books are then handled one after another in the order asked for, and a failure in one
// becomes its item instead of ending the run. Deletion also sorts the user's own files into those
// to trash and those another book still needs. Transcription has its own loop, because
// availability and file health are checked before the first book starts.
const QString kReady = QStringLiteral("ready");

// Finds the files behind a book, whether the book row or one of its chapters points at the source.
// UNION and DISTINCT fold repeats, so a file shared by ten chapters is listed once. Sources of
// another kind are left out, which previewDelete relies on to recognise them.
const QString kReferencedFiles = QStringLiteral(
    "SELECT DISTINCT s.locator AS locator FROM audio_sources s "
    "WHERE s.source_kind = 'desktop_path' AND s.id IN "
    "(SELECT audio_source_id FROM books WHERE id = ?1 AND audio_source_id IS NOT NULL "
    "UNION SELECT audio_source_id FROM book_chapters WHERE book_id = ?1 AND audio_source_id IS NOT NULL) "
    "ORDER BY s.locator");

// NOCASE narrows the rows; samePath decides under the path's own rules.
const QString kUsedElsewhere = QStringLiteral(
    "SELECT s.locator AS locator FROM audio_sources s "
    "WHERE s.source_kind = 'desktop_path' AND s.locator = ?1 COLLATE NOCASE AND ("
    "EXISTS (SELECT 1 FROM books b WHERE b.audio_source_id = s.id AND b.id <> ?2 AND b.deleted_at IS NULL) OR "
    "EXISTS (SELECT 1 FROM book_chapters c JOIN books b ON b.id = c.book_id "
    "WHERE c.audio_source_id = s.id AND c.book_id <> ?2 AND b.deleted_at IS NULL))");

const QString kUnfinish = QStringLiteral("UPDATE books SET finished_at = NULL WHERE id = ? AND deleted_at IS NULL");
const QString kRewindBook = QStringLiteral("UPDATE books SET last_position_ms = 0 WHERE id = ?");
// Clears the completion marks along with the positions, so no chapter still counts as completed in
// a book that starts over.
const QString kRewindChapters =
    QStringLiteral("UPDATE book_chapters SET last_position_ms = 0, completed_at = NULL WHERE book_id = ?");

// Keeps the first occurrence of each id and the caller's order: a, b, a gives a, b.
QStringList distinct(const QStringList& ids) {
  QStringList out;
  std::set<QString> seen;
  for (const QString& id : ids) {
    if (seen.insert(id).second) out << id;
  }
  return out;
}

// Builds the placeholders for an IN list: 3 gives "?,?,?". The count must match the bound
// arguments.
QString marks(qsizetype n) {
  QStringList out;
  for (qsizetype i = 0; i < n; ++i) out << QStringLiteral("?");
  return out.join(QLatin1Char(','));
}

// On a repeated id the first row wins, since emplace does not replace.
std::map<QString, db::Book> byId(const std::vector<db::Book>& books) {
  std::map<QString, db::Book> out;
  for (const db::Book& book : books) out.emplace(book.id, book);
  return out;
}

BulkItem skipped(const QString& id, BulkSkip why) {
  return BulkItem{.bookId = id, .outcome = BulkOutcome::skipped, .skip = why};
}

BulkItem outcome(const QString& id, BulkOutcome result) { return BulkItem{.bookId = id, .outcome = result}; }

// Same path: under Windows rules letter case and either separator do not
// count; this system's paths compare exactly once normalised.
bool samePath(const QString& a, const QString& b) {
  const libraryimport::GrantPathRules rules = pathRulesOf(a);
  // Keys are comparable only under the rules that made them, so paths of different kinds are
  // unequal at once.
  if (pathRulesOf(b) != rules) return false;
  return libraryimport::grantKey(a, rules) == libraryimport::grantKey(b, rules);
}

// Position at or past the total less 5 % of the last chapter (whole ms, rounded down).
bool parkedAtEnd(const db::Book& book, const std::vector<db::BookChapter>& chapters) {
  // A book at the very start is never parked, even if it is so short that the margin would reach
  // back to 0.
  if (book.lastPositionMs <= 0) return false;
  qint64 total = 0;
  for (const db::BookChapter& chapter : chapters) total += chapter.durationMs;
  // Without chapter rows the book counts as one chapter of its full length.
  if (chapters.empty()) total = book.durationMs;
  // back() is the last chapter only if the rows come in chapter order, as unfinish asks for them.
  const qint64 last = chapters.empty() ? book.durationMs : chapters.back().durationMs;
  if (total <= 0) return false;
  // With chapters of 600000 and 400000 ms the margin is 20000, so 980000 counts as parked and
  // 979999 does not.
  return book.lastPositionMs >= total - (last * 5) / 100;
}

}  // namespace

// The DAO pointer shares ownership of the database while pointing at a part of it, so the database
// stays alive as long as the DAO is held. The later members read parts_, so it has to be declared
// before them in the class.
DbLibraryBulkActions::DbLibraryBulkActions(Parts parts)
    : parts_(std::move(parts)),
      books_(std::shared_ptr<db::BookDao>(parts_.database, &parts_.database->bookDao())),
      completion_(std::make_shared<library::BookCompletionService>(books_, parts_.events, parts_.onCompleted)) {}

DbLibraryBulkActions::~DbLibraryBulkActions() = default;

// Loads the rows that are not deleted, in chunks, so that one statement does not bind an unbounded
// number of arguments. An id without a live row is simply absent, and the order is the database's.
// An id repeated across chunks would come back twice, so callers pass distinct ids.
QCoro::Task<std::vector<db::Book>> DbLibraryBulkActions::liveBooks(QStringList ids) {
  std::vector<db::Book> found;
  for (qsizetype at = 0; at < ids.size(); at += kIdChunk) {
    const QStringList chunk = ids.mid(at, kIdChunk);
    db::SqlArgs args;
    for (const QString& id : chunk) args.emplace_back(id);
    db::Query query;
    query.where = db::Where{QStringLiteral("deleted_at IS NULL AND id IN (") + marks(chunk.size()) + u')', args};
    const std::vector<db::Book> rows = co_await parts_.database->select(parts_.database->books(), query);
    found.insert(found.end(), rows.begin(), rows.end());
  }
  co_return found;
}

QCoro::Task<QStringList> DbLibraryBulkActions::referencedFiles(QString bookId) {
  const db::SqlArgs args{bookId};
  const std::vector<db::ResultRow> rows = co_await parts_.database->customSelect(kReferencedFiles, args);
  QStringList files;
  for (const db::ResultRow& row : rows) {
    const db::SqlValue value = row.value(QStringLiteral("locator"));
    // A locator that is not text is passed over.
    if (const auto* text = std::get_if<QString>(&value)) files << *text;
  }
  co_return files;
}

// Tells whether a live book other than `bookId` still needs the file, through its own row or
// through a chapter. The SQL match ignores case and may therefore return too much, so a row counts
// only once samePath agrees.
QCoro::Task<bool> DbLibraryBulkActions::usedByAnotherBook(QString path, QString bookId) {
  // NOCASE narrows the rows; samePath decides under the path's own rules.
  const db::SqlArgs args{path, bookId};
  const std::vector<db::ResultRow> rows = co_await parts_.database->customSelect(kUsedElsewhere, args);
  for (const db::ResultRow& row : rows) {
    const db::SqlValue value = row.value(QStringLiteral("locator"));
    const auto* text = std::get_if<QString>(&value);
    if (text && samePath(*text, path)) co_return true;
  }
  co_return false;
}

// Keeps the paths outside the app's books folder, which are the user's own. With no folder known
// nothing can be told apart, so every path counts as personal.
QStringList DbLibraryBulkActions::personalFiles(const QStringList& paths) const {
  const QString folder = parts_.booksFolder ? parts_.booksFolder() : QString();
  if (folder.isEmpty()) return paths;
  QStringList out;
  for (const QString& path : paths) {
    if (!libraryimport::atOrUnder(path, folder, pathRulesOf(path))) out << path;
  }
  return out;
}

QCoro::Task<DeletePreview> DbLibraryBulkActions::previewDelete(QStringList ids) {
  // Ids that are unknown or already deleted drop out here and are not counted in the preview.
  const std::vector<db::Book> live = co_await liveBooks(distinct(ids));
  DeletePreview preview;
  preview.books = static_cast<int>(live.size());
  for (const db::Book& book : live) {
    const QStringList referenced = co_await referencedFiles(book.id);
    const QStringList personal = personalFiles(referenced);
    // The book has a source, but no desktop path was found for it, so its audio lies elsewhere and
    // is counted as kept, not listed as a file.
    const bool otherKind = book.audioSourceId.has_value() && referenced.isEmpty();
    // Counts books, not files: a book with five personal files adds one.
    if (!personal.isEmpty() || otherKind) ++preview.keptInPlace;
    for (const QString& file : personal) {
      const bool shared = co_await usedByAnotherBook(file, book.id);
      (shared ? preview.sharedFiles : preview.filesToTrash) << file;
    }
  }
  co_return preview;
}

// Deletes one book and then, if asked, moves its personal files to the trash. The files are listed
// before the deletion, while the rows that name them are sure to be there, and moved only after
// it, so a book that was not deleted loses none of them.
QCoro::Task<BulkItem> DbLibraryBulkActions::deleteOne(QString id, bool recycle) {
  BulkItem item = outcome(id, BulkOutcome::done);
  try {
    QStringList candidates;
    if (recycle) {
      const QStringList referenced = co_await referencedFiles(id);
      candidates = personalFiles(referenced);
    }
    const library::BookDeletionResult deleted = co_await parts_.deleteBook(id);
    // The book can vanish between loading the selection and its turn; that is a skip and not a
    // failure.
    if (!deleted.deleted) co_return skipped(id, BulkSkip::notFound);
    co_await parts_.narrators->remove(id);
    if (parts_.unloadIfPlaying) {
      try {
        parts_.unloadIfPlaying(id);
      } catch (...) {
        // The book is gone either way; a player that cannot let go keeps it.
        diagnostics::ignoreFailure("library.delete.unload");
      }
    }
    QStringList toMove;
    for (const QString& file : candidates) {
      // Asked after the deletion and at each book's own turn, so the answer reflects the books
      // already deleted in this run. A file still in use is reported as shared and left where it
      // is.
      const bool shared = co_await usedByAnotherBook(file, id);
      (shared ? item.sharedFiles : toMove) << file;
    }
    if (!toMove.isEmpty()) {
      // Starts from the assumption that nothing moved, so a throwing trash service leaves every
      // file listed as untrashed. Otherwise the service's answer names the ones left behind.
      QStringList untrashed = toMove;
      try {
        QCoro::Task<QStringList> moving = parts_.moveToTrash(toMove);
        untrashed = co_await std::move(moving);
      } catch (...) {
        // Nothing moved: every file stays where it was.
        diagnostics::ignoreFailure("library.delete.trash");
      }
      for (const QString& file : toMove) {
        (untrashed.contains(file) ? item.untrashedFiles : item.trashedFiles) << file;
      }
    }
    item.deferredFiles = deleted.deferredFiles();
  } catch (...) {
    co_return outcome(id, BulkOutcome::failed);
  }
  co_return item;
}

// Runs `perBook` over the distinct ids, one at a time and in the order given. A throw from
// `perBook` would end the run and lose the items gathered so far, so the callbacks turn their own
// failures into items.
QCoro::Task<BulkResult> DbLibraryBulkActions::eachLiveBook(BulkAction action, QStringList ids, PerBook perBook) {
  const QStringList wanted = distinct(ids);
  const std::vector<db::Book> rows = co_await liveBooks(wanted);
  // The rows come back in database order; the map lets the loop below follow the caller's order.
  const LiveBooks live = byId(rows);
  BulkResult result{action, {}};
  for (const QString& id : wanted) {
    const auto book = live.find(id);
    if (book == live.end()) {
      result.items.push_back(skipped(id, BulkSkip::notFound));
      continue;
    }
    BulkItem item = co_await perBook(id, book->second);
    result.items.push_back(std::move(item));
  }
  co_return result;
}

QCoro::Task<BulkResult> DbLibraryBulkActions::deleteBooks(QStringList ids, bool recycle) {
  // The row is ignored, since deleteOne works from the id alone.
  PerBook perBook = [this, recycle](QString id, db::Book) { return deleteOne(std::move(id), recycle); };
  QCoro::Task<BulkResult> running = eachLiveBook(BulkAction::delete_, std::move(ids), perBook);
  BulkResult result = co_await std::move(running);
  co_return result;
}

QCoro::Task<BulkItem> DbLibraryBulkActions::finishOne(QString id, db::Book book) {
  // Tested before readiness, so a finished book whose audio is not ready reports alreadyFinished.
  if (book.finishedAt) co_return skipped(book.id, BulkSkip::alreadyFinished);
  if (book.audioImportState != kReady) co_return skipped(book.id, BulkSkip::notReady);
  bool ok = true;
  try {
    co_await completion_->complete(id, book.title);
  } catch (...) {
    // The failure becomes this book's outcome, and the books after it still get their turn.
    ok = false;
  }
  co_return outcome(id, ok ? BulkOutcome::done : BulkOutcome::failed);
}

QCoro::Task<BulkResult> DbLibraryBulkActions::markFinished(QStringList ids) {
  PerBook perBook = [this](QString id, db::Book book) { return finishOne(std::move(id), std::move(book)); };
  QCoro::Task<BulkResult> running = eachLiveBook(BulkAction::markFinished, std::move(ids), perBook);
  BulkResult result = co_await std::move(running);
  co_return result;
}

// Clears the finished mark and, if the book is parked at its end, rewinds it. All of it runs in
// one transaction, so a failure cannot leave the book rewound but its chapters not. The answer is
// only whether it was rewound: false also covers a mark cleared with the position kept.
QCoro::Task<bool> DbLibraryBulkActions::unfinish(QString id) {
  std::shared_ptr<db::AppDatabase> database = parts_.database;
  auto body = [id, database](db::SqlExecutor& tx) -> QCoro::Task<bool> {
    const db::SqlArgs args{id};
    co_await tx.customUpdate(kUnfinish, args);
    db::Query byBook;
    byBook.where = db::Where{QStringLiteral("id = ?"), db::SqlArgs{id}};
    // Read again inside the transaction, because the position may have moved since the selection
    // was loaded.
    const std::optional<db::Book> book = co_await tx.selectFirst(database->books(), byBook);
    if (!book) co_return false;
    db::Query chapters;
    chapters.where = db::Where{QStringLiteral("book_id = ?"), db::SqlArgs{id}};
    chapters.orderBy = QStringLiteral("chapter_index ASC");
    const std::vector<db::BookChapter> rows = co_await tx.select(database->bookChapters(), chapters);
    // A listener who stopped midway keeps the place; only a position at the end goes back to 0.
    if (!parkedAtEnd(*book, rows)) co_return false;
    co_await tx.customUpdate(kRewindBook, args);
    co_await tx.customUpdate(kRewindChapters, args);
    co_return true;
  };
  QCoro::Task<bool> running = database->transaction(body);
  const bool rewound = co_await std::move(running);
  co_return rewound;
}

QCoro::Task<BulkItem> DbLibraryBulkActions::unfinishOne(QString id, db::Book book) {
  if (!book.finishedAt) co_return skipped(book.id, BulkSkip::notFinished);
  BulkItem item = outcome(id, BulkOutcome::done);
  try {
    // The item stays done when this is false; only a throw makes it failed.
    item.rewound = co_await unfinish(id);
  } catch (...) {
    item = outcome(id, BulkOutcome::failed);
  }
  co_return item;
}

QCoro::Task<BulkResult> DbLibraryBulkActions::markUnfinished(QStringList ids) {
  PerBook perBook = [this](QString id, db::Book book) { return unfinishOne(std::move(id), std::move(book)); };
  QCoro::Task<BulkResult> running = eachLiveBook(BulkAction::markUnfinished, std::move(ids), perBook);
  BulkResult result = co_await std::move(running);
  co_return result;
}

// Runs `start` for each book that passes the checks. `skipReady` separates the two actions:
// transcribe passes over books that have a transcript, while retranscribe takes them.
QCoro::Task<BulkResult> DbLibraryBulkActions::runTranscription(BulkAction action, QStringList ids, StartBook start,
                                                               bool skipReady) {
  const QStringList wanted = distinct(ids);
  const std::vector<db::Book> rows = co_await liveBooks(wanted);
  const LiveBooks live = byId(rows);
  BulkResult result{action, {}};
  // Without a usable service nothing is started, yet each id still gets its item, and unknown ids
  // are told apart from known books.
  if (!parts_.transcription || !parts_.transcription->available()) {
    for (const QString& id : wanted) {
      const bool known = live.contains(id);
      result.items.push_back(skipped(known ? live.at(id).id : id,
                                     known ? BulkSkip::transcriptionUnavailable : BulkSkip::notFound));
    }
    co_return result;
  }
  std::map<QString, FileState> files;
  if (parts_.fileHealth) {
    QStringList ready;
    for (const db::Book& book : rows) {
      // Books that are not ready are skipped below before their file state matters, so their files
      // are not checked.
      if (book.audioImportState == kReady) ready << book.id;
    }
    if (!ready.isEmpty()) files = co_await parts_.fileHealth->checkIds(ready);
  }
  for (const QString& id : wanted) {
    const auto book = live.find(id);
    if (book == live.end()) {
      result.items.push_back(skipped(id, BulkSkip::notFound));
      continue;
    }
    const QString& bookId = book->second.id;
    const auto state = files.find(bookId);
    // A book without a reported state counts as ok, which is also the case for all books when
    // there is no health index.
    const FileState fileState = state == files.end() ? FileState::ok : state->second;
    // The order decides which reason is reported: a transcribed book whose file is gone shows as
    // fileMissing, not alreadyTranscribed.
    if (book->second.audioImportState != kReady) {
      result.items.push_back(skipped(bookId, BulkSkip::notReady));
    } else if (fileState == FileState::missing) {
      result.items.push_back(skipped(bookId, BulkSkip::fileMissing));
    } else if (fileState == FileState::changed) {
      result.items.push_back(skipped(bookId, BulkSkip::fileChanged));
    } else if (skipReady && book->second.transcriptReady) {
      result.items.push_back(skipped(bookId, BulkSkip::alreadyTranscribed));
    } else {
      bool ok = true;
      try {
        // Each start is awaited before the next book, so jobs are handed over in the selection's
        // order.
        QCoro::Task<void> starting = start(id);
        co_await std::move(starting);
      } catch (...) {
        ok = false;
      }
      result.items.push_back(outcome(id, ok ? BulkOutcome::done : BulkOutcome::failed));
    }
  }
  co_return result;
}

QCoro::Task<BulkResult> DbLibraryBulkActions::transcribe(QStringList ids) {
  std::shared_ptr<repositories::TranscriptionService> jobs = parts_.transcription;
  // The pointer may be null here. That is harmless because runTranscription returns before calling
  // `start` when there is no service.
  StartBook start = [jobs](QString bookId) { return jobs->start(std::move(bookId)); };
  QCoro::Task<BulkResult> running = runTranscription(BulkAction::transcribe, std::move(ids), start, true);
  BulkResult result = co_await std::move(running);
  co_return result;
}

// The old job is cancelled before the reset, and the new one starts only once the row is cleared.
// A failing step stops the sequence and reaches the caller as that book's failure.
QCoro::Task<void> DbLibraryBulkActions::resetAndStart(QString bookId) {
  co_await parts_.transcription->cancel(bookId);
  co_await books_->resetTranscript(bookId);
  co_await parts_.transcription->start(bookId);
}

QCoro::Task<BulkResult> DbLibraryBulkActions::retranscribe(QStringList ids) {
  StartBook start = parts_.retranscribe;
  // The supplied restart takes precedence; the plain cancel, reset and start is used only when
  // none was given.
  if (!start) start = [this](QString bookId) { return resetAndStart(std::move(bookId)); };
  QCoro::Task<BulkResult> running = runTranscription(BulkAction::retranscribe, std::move(ids), start, false);
  BulkResult result = co_await std::move(running);
  co_return result;
}

const services::Provider<std::shared_ptr<LibraryBulkActions>> libraryBulkActionsProvider{
    "libraryBulkActionsProvider", [](services::Ref& ref) -> std::shared_ptr<LibraryBulkActions> {
      std::shared_ptr<LibraryEnvironment> env = ref.watch(libraryEnvironmentProvider);
      std::shared_ptr<trash::TrashService> trash = ref.watch(trash::trashServiceProvider);
      DbLibraryBulkActions::Parts parts;
      parts.database = env->database;
      parts.deleteBook = env->deleteBook;
      parts.fileHealth = ref.watch(fileHealthProvider);
      parts.moveToTrash = [trash](QStringList paths) { return trash->moveToTrash(std::move(paths)); };
      parts.narrators = env->narrators;
      parts.unloadIfPlaying = env->unloadIfPlaying;
      parts.retranscribe = env->retranscribe;
      parts.transcription = ref.watch(repositories::transcriptionServiceProvider);
      // The folder is asked for at each use, so one remembered later is respected. None becomes an
      // empty string, which personalFiles reads as no folder.
      parts.booksFolder = [paths = ref.read(storage::appPathsProvider)] {
        return paths->rememberedBooksFolder().value_or(QString());
      };
      // The completion callback runs long after this builder has returned, so it holds the
      // registry and not the ref. The registry must outlive the actions.
      services::Registry* registry = &ref.registry();
      parts.onCompleted = [registry] { registry->notifier(analytics::analyticsRefreshTickProvider)->bump(); };
      parts.events = ref.read(events::appEventBusProvider);
      return std::make_shared<DbLibraryBulkActions>(std::move(parts));
    }};

}  // namespace vn::desktoplibrary
