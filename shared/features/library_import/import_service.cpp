// The managed copy of a book's audio into the books folder.
#include "shared/features/library_import/import_service.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio/audio_source_access.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/connection/sqlite_session.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/db/daos/chapter_append_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/features/library/audio_order/audio_order.h"
#include "shared/features/library/post_import_dispatch.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace vn::libraryimport {

namespace {

// Brings picked audio files into the library in two stages. A reference import first stores a book
// whose chapters point at the picked files; a managed copy then copies the sources into the books
// folder, inspects and fingerprints them, and switches the chapters over to the copies. Appending
// is a separate path that ingests files as further chapters of an existing book. When a path
// fails, it first takes back what it made: sources are released, appended rows and files deleted,
// copies removed. The entry coroutines hold a shared pointer to the service, so that it outlives
// their waits.
constexpr qint64 kNoChapter = qint64(1) << 30;

// The text form a stored error keeps: "Bad state: " before a state error,
// "Invalid argument(s): " before an argument error, the error's own text
// otherwise.
QString errorTextForm(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const db::StateError& e) {
    return QStringLiteral("Bad state: ") + e.message();
  } catch (const db::ArgumentError& e) {
    return QStringLiteral("Invalid argument(s): ") + e.message();
  } catch (...) {
    return diagnostics::AppLog::errorText(error);
  }
}

// Throws a db::StateError, so errorTextForm puts its prefix in front: a failed size check is
// stored with the book as "Bad state: Managed audio copy is empty".
[[noreturn]] void fail(const char* message) { throw db::StateError(QString::fromLatin1(message)); }

// Rebuilds the picker's form of a source from its stored row. This lets a managed copy read or
// release a source that was committed in an earlier run, when the picker's own answer is long
// gone.
audioingest::CommittedLocalAudioSource committedFrom(const db::AudioSourceRecord& row) {
  return {row.id,          audio::localAudioSourceKindFromText(row.sourceKind),
          row.locator,     row.displayName,
          row.mimeType,    row.sizeBytes,
          row.revision,    false};
}

// Takes everything by value. A coroutine's parameters live in its frame until it ends, so the
// inspection service stays alive even when the function made by inspectWith is destroyed during
// the wait.
QCoro::Task<void> inspectFromFile(std::shared_ptr<audioingest::LocalAudioInspectionService> inspection,
                                  QString bookId, QString sourceId, QString input) {
  audioingest::InspectSourceOptions options;
  options.resolvedInput = std::move(input);
  QCoro::Task<void> inspecting = inspection->inspectSource(std::move(bookId), std::move(sourceId), std::move(options));
  co_await std::move(inspecting);
}

ImportService::Inspect inspectWith(std::shared_ptr<audioingest::LocalAudioInspectionService> inspection) {
  return [inspection](QString bookId, QString sourceId, QString input) {
    return inspectFromFile(inspection, std::move(bookId), std::move(sourceId), std::move(input));
  };
}

QCoro::Task<void> nothingFollows(QString) { co_return; }

QCoro::Task<void> recordAdded(std::shared_ptr<db::AnalyticsDao> analytics, QString bookId) {
  co_await analytics->recordBookEvent(bookId, QStringLiteral("added"), uuid::uuidV4(), QStringLiteral("local_import"));
}

// Gives back every committed source that asks for it, all at once; each
// release's own failure is ignored.
QCoro::Task<void> releaseCommitted(std::shared_ptr<audioingest::LocalAudioPicker> picker,
                                   std::vector<audioingest::CommittedLocalAudioSource> committed) {
  std::vector<QCoro::Task<void>> releases;
  for (const audioingest::CommittedLocalAudioSource& source : committed) {
    if (!source.releaseOnRollback) continue;
    // A QCoro task starts running when it is called, so the releases overlap and the last loop
    // only waits for them. The lambda captures nothing and takes its values as parameters, because
    // the lambda object itself is gone before its coroutine ends.
    releases.push_back([](std::shared_ptr<audioingest::LocalAudioPicker> p,
                          audioingest::CommittedLocalAudioSource s) -> QCoro::Task<void> {
      try {
        co_await p->releasePersisted(std::move(s));
      } catch (...) {
        diagnostics::ignoreFailure("library.import.release");
      }
    }(picker, source));
  }
  for (QCoro::Task<void>& release : releases) co_await std::move(release);
}

// The book-level transcript and its state file, moved aside and then
// deleted. When one cannot be moved, the ones already moved are put back and
// the move fails, so the book keeps its transcript files whole.
void dropBookTranscriptFiles(const storage::AppPaths& paths, const QString& bookId) {
  // The time stamp keeps the new names apart from leftovers of an earlier drop; QFile::rename does
  // not overwrite an existing file and would fail on them.
  const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
  std::vector<std::pair<QString, QString>> moved;
  for (const QString& file : {paths.bookTranscript(bookId), paths.bookTranscriptState(bookId)}) {
    if (!QFileInfo::exists(file)) continue;
    const QString aside = file + QStringLiteral(".dropped-") + stamp;
    if (!QFile::rename(file, aside)) {
      for (const auto& [original, away] : moved) QFile::rename(away, original);
      throw std::runtime_error(QStringLiteral("Cannot remove %1").arg(file).toStdString());
    }
    moved.emplace_back(file, aside);
  }
  // Reached only when no rename failed, so deleting starts at a point where nothing has to be put
  // back any more.
  for (const auto& entry : moved) QFile::remove(entry.second);
}

// One audio source during a managed copy: its stored row, the index of the first chapter that
// plays it, which sets the order of work, and the path of its copy. kNoChapter is far above real
// chapter indexes, so a source without a chapter sorts last. The destination stays empty until the
// copy loop fills it.
struct Source {
  db::AudioSourceRecord row;
  qint64 firstChapterIndex = kNoChapter;
  QString destination;
};

}  // namespace

// Maps `done` of `count` steps onto the range from `base` to `base + span`, rounded to the nearest
// whole number. Copying 1 of 3 sources gives 0 + 16.67, so 17; inspecting 2 of 3 gives 50 + 26.67,
// so 77. `count` must not be zero; the managed copy ensures that by failing earlier when a book
// has no sources.
qint64 importProgress(qint64 base, qint64 span, qint64 done, qint64 count) {
  return base + qint64(std::llround(double(span) * double(done) / double(count)));
}

// Keeps the name's extension only when it is one to nine lower-case letters or digits, and uses
// ".audio" for the rest. An extension of flac gives ".flac"; a name without one gives ".audio".
// The result becomes part of a file name, which is why odd characters are not passed on.
QString managedCopyExtension(const QString& displayName) {
  static const QRegularExpression kExtension(QStringLiteral("^[a-z0-9]{1,9}$"));
  const QString extension = storage::pathExtension(displayName);
  return kExtension.match(extension).hasMatch() ? QLatin1Char('.') + extension : QStringLiteral(".audio");
}

// The id becomes part of paths in the books folder, so the callers here check it before they build
// a path or store a row. An empty id, or one with a dot, a slash or a space, does not match.
bool isPlainIdText(const QString& id) {
  static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  return kPlain.match(id).hasMatch();
}

QString ImportService::libraryInUseMessage() {
  return QStringLiteral("Another program was using the library file. Try adding it again.");
}

QString ImportService::importErrorMessage(const std::exception_ptr& error) {
  // The library file's own errors name SQLite's codes and statements, which
  // say nothing to the user; the log keeps them.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const db::SqliteException& e) {
    // A busy library is told apart because trying again can help there; the other library errors
    // share one general sentence.
    return e.busy() ? libraryInUseMessage() : QStringLiteral("The library file could not be written.");
  } catch (...) {
  }
  // Errors that are not the library's arrive here with their text form. A leading "Exception: " is
  // cut off, and an empty text becomes "Import failed", so the stored message is not blank.
  const QString text = errorTextForm(error).trimmed();
  static const QString kPrefix = QStringLiteral("Exception: ");
  if (text.startsWith(kPrefix)) return text.mid(kPrefix.size());
  return text.isEmpty() ? QStringLiteral("Import failed") : text;
}

// Fills in each operation the caller left out, so the methods below can call destination, inspect,
// postImport, ingest and dropBookTranscript without a check. Analytics has no default and is
// tested where it is used. The default functions capture `paths` and not `this`, so they do not
// depend on the service's lifetime.
ImportService::ImportService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<audioingest::LocalAudioPicker> picker,
                             Operations operations)
    : dao_(std::move(dao)), picker_(std::move(picker)), operations_(std::move(operations)) {
  const std::shared_ptr<storage::AppPaths> paths = operations_.paths;
  if (!operations_.destination) {
    operations_.destination = [paths](QString bookId, int index, QString extension) {
      return paths->bookChapterAudio(bookId, index, extension);
    };
  }
  if (!operations_.inspect) {
    audioingest::AudioIngestService::Options probing;
    probing.lease = operations_.lease;
    operations_.inspect = inspectWith(std::make_shared<audioingest::LocalAudioInspectionService>(
        dao_, paths, std::make_shared<audioingest::AudioIngestService>(std::move(probing))));
  }
  if (!operations_.postImport) operations_.postImport = nothingFollows;
  if (!operations_.ingest) {
    audioingest::AudioIngestService::Options options;
    options.paths = paths;
    options.lease = operations_.lease;
    operations_.ingest = std::make_shared<audioingest::AudioIngestService>(std::move(options));
  }
  if (!operations_.dropBookTranscript) {
    operations_.dropBookTranscript = [paths](const QString& bookId) { dropBookTranscriptFiles(*paths, bookId); };
  }
}

QCoro::Task<QString> ImportService::commitReferenceImport(audioingest::LocalAudioSelectionBatch batch,
                                                          ReferenceBook book) {
  // lock() gives null instead of throwing when no shared pointer owns the service. In that case
  // nothing here keeps it alive, and the caller must do so until the task ends.
  auto self = weak_from_this().lock();
  auto picker = picker_;
  QCoro::Task<std::vector<audioingest::CommittedLocalAudioSource>> committing = picker->commit(batch);
  std::vector<audioingest::CommittedLocalAudioSource> committed = co_await std::move(committing);
  std::exception_ptr failure;
  try {
    // `committed` is passed as a copy, because the original list is still needed below to release
    // the sources if the insert fails. `batch` and `book` are not used again and can be moved.
    QCoro::Task<QString> inserting = insertReference(committed, std::move(batch), std::move(book));
    const QString id = co_await std::move(inserting);
    co_return id;
  } catch (...) {
    // C++ does not allow co_await inside a catch block, so the exception is kept here and the
    // releases run after it. The caller gets this first failure, since releaseCommitted ignores
    // its own.
    failure = std::current_exception();
  }
  QCoro::Task<void> releasing = releaseCommitted(picker, std::move(committed));
  co_await std::move(releasing);
  std::rethrow_exception(failure);
}

// Turns the committed sources into one book row, one source row and one chapter row for each
// distinct file, and stores them in a single call. It throws before that call when the picker's
// answer does not fit the selection, which leaves the release to commitReferenceImport.
QCoro::Task<QString> ImportService::insertReference(std::vector<audioingest::CommittedLocalAudioSource> committed,
                                                    audioingest::LocalAudioSelectionBatch batch, ReferenceBook book) {
  if (!isPlainIdText(book.bookId)) throw db::ArgumentError(QStringLiteral("Book id is not a plain id"));
  std::map<QString, qint64> position;
  // emplace keeps the first entry, so a token that occurs twice holds its earlier position.
  for (size_t i = 0; i < batch.selections.size(); ++i) position.emplace(batch.selections[i].token, qint64(i));
  const auto positionOf = [&position](const QString& token) {
    const auto found = position.find(token);
    return found == position.end() ? kNoChapter : found->second;
  };
  // The picker may answer in another order than the user's selection, and chapter numbers come
  // from this list. Unknown tokens get kNoChapter and move to the end; the loop below then rejects
  // them.
  std::stable_sort(committed.begin(), committed.end(), [&](const auto& a, const auto& b) {
    return positionOf(a.token) < positionOf(b.token);
  });
  if (committed.empty()) fail("No audio references were committed");
  for (const audioingest::CommittedLocalAudioSource& source : committed) {
    if (!position.count(source.token)) fail("Document picker returned an unknown selection");
  }
  std::set<QString> seen;
  std::vector<audioingest::CommittedLocalAudioSource> kept;
  for (audioingest::CommittedLocalAudioSource& source : committed) {
    // Kind and locator together tell whether two sources are the same file; the null character
    // between them keeps two different pairs from joining into the same key. The first one wins:
    // selecting A, B and A again gives chapter 0 for A and chapter 1 for B.
    const QString key = audio::localAudioSourceKindText(source.sourceKind) + QChar(u'\0') + source.locator;
    if (seen.insert(key).second) kept.push_back(std::move(source));
  }
  if (kept.empty()) fail("No unique audio references selected");

  const QDateTime now = QDateTime::currentDateTime();
  std::vector<db::AudioSourceRecordsCompanion> sources;
  std::vector<db::BookChaptersCompanion> chapters;
  QStringList sourceIds;
  for (size_t i = 0; i < kept.size(); ++i) {
    const audioingest::CommittedLocalAudioSource& source = kept[i];
    const QString sourceId = uuid::uuidV4();
    sourceIds << sourceId;
    db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
    sourceOptions.mimeType = source.mimeType;
    sourceOptions.sizeBytes = source.sizeBytes;
    sourceOptions.revision = source.revision;
    sources.push_back(db::AudioSourceRecordsCompanion::insert(
        sourceId, audio::localAudioSourceKindText(source.sourceKind), source.locator, source.displayName, now,
        sourceOptions));
    QString title = storage::pathStem(source.displayName).trimmed();
    // A name with nothing before its extension would leave the chapter untitled, so it gets its
    // number counted from 1: index 2 becomes "Chapter 3".
    if (title.isEmpty()) title = QStringLiteral("Chapter ") + QString::number(i + 1);
    db::BookChaptersCompanion::InsertOptions chapterOptions;
    chapterOptions.audioSourceId = std::optional<QString>(sourceId);
    // The duration is 0 because the file has not been read yet. A managed copy reads the chapters
    // again after its inspection to get the real lengths.
    chapters.push_back(db::BookChaptersCompanion::insert(book.bookId, qint64(i), title, source.displayName, 0,
                                                         chapterOptions));
  }
  const QString trimmedTitle = book.title.trimmed();
  const QString trimmedAuthor = book.author.trimmed();
  db::BooksCompanion::InsertOptions options;
  options.author = trimmedAuthor.isEmpty() ? std::optional<QString>() : std::optional<QString>(trimmedAuthor);
  options.audioSourceId = std::optional<QString>(sourceIds.first());
  if (book.coverPath) options.coverPath = book.coverPath;
  options.category = QStringLiteral("audiobook");
  options.postImportIntent = book.postImportIntent;
  if (book.releaseYear) options.releaseYear = book.releaseYear;
  options.chapterCount = std::optional<qint64>(qint64(kept.size()));
  if (book.genre) options.genre = book.genre;
  const db::BooksCompanion row = db::BooksCompanion::insert(
      book.bookId, trimmedTitle.isEmpty() ? book.fallbackTitle : trimmedTitle, kept.front().displayName, 0, now, options);
  co_await dao_->imports().insertReferencedBook(row, std::move(chapters), std::move(sources));
  // Runs only once the book is stored, and is not awaited, so the new id is returned without
  // waiting for the event.
  if (operations_.analytics) diagnostics::runDetached(recordAdded(operations_.analytics, book.bookId));
  co_return book.bookId;
}

// Adds files to the end of an existing book, all or none. appendFiles does the work and may stop
// anywhere; on a failure rollBackAppend takes out what was added, and the first error is thrown
// on. Errors before the try block need no rollback, because no chapter or file has been added by
// then.
QCoro::Task<void> ImportService::appendToBook(QString bookId, QStringList files) {
  auto self = weak_from_this().lock();
  if (!isPlainIdText(bookId)) throw db::ArgumentError(QStringLiteral("Book id is not a plain id"));
  const std::optional<db::Book> book = co_await dao_->findById(bookId);
  if (!book) throw std::runtime_error(QStringLiteral("Book not found: %1").arg(bookId).toStdString());
  auto ingest = operations_.ingest;
  QCoro::Task<void> cleaning = ingest->cleanupStaging();
  co_await std::move(cleaning);
  // The sorted order becomes the chapter order, so the order in which the caller lists the files
  // does not count.
  std::stable_sort(files.begin(), files.end(),
                   [](const QString& a, const QString& b) { return audioorder::compareAudioPaths(a, b) < 0; });
  const qint64 lastIndex = co_await dao_->appends().maxChapterIndex(bookId);
  // This number also marks the border for the rollback: with 11 as the highest index, new chapters
  // start at 12, and deleting from 12 on removes just the new ones.
  const qint64 firstIndex = lastIndex + 1;
  // Shared with appendFiles so that the list of files made so far survives when that coroutine
  // throws.
  auto written = std::make_shared<QStringList>();
  std::exception_ptr failure;
  try {
    QCoro::Task<void> appending = appendFiles(*book, std::move(files), firstIndex, written);
    co_await std::move(appending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  QCoro::Task<void> rolling = rollBackAppend(*book, firstIndex, *written);
  co_await std::move(rolling);
  std::rethrow_exception(failure);
}

QCoro::Task<void> ImportService::appendFiles(db::Book book, QStringList files, qint64 firstIndex,
                                             std::shared_ptr<QStringList> written) {
  auto ingest = operations_.ingest;
  qint64 chapterIndex = firstIndex;
  // Files and chapters are counted apart, because one file can hold several chapters. Starting at
  // 12, a file with three embedded chapters uses file number 12 and chapters 12 to 14; the next
  // file gets number 13 and chapter 15. A file adds at least one chapter, so fileIndex never
  // passes chapterIndex, and a later append starts beyond the file numbers used here.
  qint64 fileIndex = firstIndex;
  for (const QString& file : files) {
    if (!QFileInfo::exists(file)) throw db::StateError(QStringLiteral("File no longer exists: ") + file);
    const QString destination = operations_.destination(book.id, int(fileIndex), QStringLiteral(".mp3"));
    QCoro::Task<audioingest::CanonicalAudio> ingesting = ingest->ingest(file, destination);
    const audioingest::CanonicalAudio canonical = co_await std::move(ingesting);
    // Noted before any row is inserted, so the rollback also deletes a file whose chapters could
    // not be stored.
    written->append(canonical.file);
    const QString fileName = QFileInfo(canonical.file).fileName();
    std::vector<db::BookChaptersCompanion> rows;
    if (!canonical.probe.chapters.empty()) {
      // Embedded chapters share one file and differ by their range in it. A chapter from 60000 to
      // 150000 ms is stored with a duration of 90000 ms.
      for (const audioingest::AudioProbeChapter& embedded : canonical.probe.chapters) {
        db::BookChaptersCompanion::InsertOptions options;
        options.chapterId = uuid::uuidV4();
        options.startMs = embedded.startMs;
        options.endMs = std::optional<qint64>(embedded.endMs);
        rows.push_back(db::BookChaptersCompanion::insert(book.id, chapterIndex++, embedded.title, fileName,
                                                         embedded.endMs - embedded.startMs, options));
      }
    } else {
      const QString title = canonical.probe.title && !canonical.probe.title->isEmpty()
                                ? *canonical.probe.title
                                : storage::pathStem(file);
      qint64 durationMs = canonical.probe.durationMs;
      // The ingest can come back without a usable length; the finished file is then probed once
      // more, and that answer is taken as it is.
      if (durationMs <= 0) {
        QCoro::Task<audioingest::AudioProbe> probing = ingest->probe(canonical.file);
        const audioingest::AudioProbe again = co_await std::move(probing);
        durationMs = again.durationMs;
      }
      db::BookChaptersCompanion::InsertOptions options;
      options.chapterId = uuid::uuidV4();
      rows.push_back(db::BookChaptersCompanion::insert(book.id, chapterIndex++, title, fileName, durationMs, options));
    }
    for (db::BookChaptersCompanion& row : rows) {
      std::vector<db::BookChaptersCompanion> one;
      one.push_back(std::move(row));
      // Rows go in one call at a time, so a failure can leave some of them behind; the rollback
      // finds them by their index.
      co_await dao_->imports().insertChapters(std::move(one));
    }
    ++fileIndex;
  }
  qint64 total = 0;
  // The chapters are read back from the database so that the total covers the old chapters as well
  // as the new ones.
  const std::vector<db::BookChapter> all = co_await dao_->chaptersFor(book.id);
  for (const db::BookChapter& chapter : all) total += chapter.durationMs;
  db::BookMetadataUpdate duration;
  duration.durationMs = total;
  co_await dao_->updateMetadata(book.id, duration);
  co_await dao_->appends().updateAfterAppend(book.id, book.audioPath, total);
  // Comes last on purpose: if it throws, the transcript files are back in place and the append is
  // rolled back, and if it succeeds, no later step can fail and need them again.
  operations_.dropBookTranscript(book.id);
}

// Restores the book from `book`, which was read before the append began. A database error is
// logged and not thrown, so the files are still deleted and appendToBook can pass on the failure
// that started the rollback.
QCoro::Task<void> ImportService::rollBackAppend(db::Book book, qint64 firstIndex, QStringList written) {
  try {
    co_await dao_->appends().deleteChaptersFromIndex(book.id, firstIndex);
    db::BookMetadataUpdate before;
    before.audioPath = book.audioPath;
    before.durationMs = book.durationMs;
    co_await dao_->updateMetadata(book.id, before);
    // The transcript state goes back too: the book's transcript files were
    // never dropped, or were put back.
    if (book.transcriptReady) {
      co_await dao_->markTranscriptReady(book.id, book.transcriptPath);
    } else {
      co_await dao_->markTranscriptPartial(book.id, book.transcriptPath);
    }
  } catch (...) {
    diagnostics::AppLog::error(QStringLiteral("import-append-rollback"), std::current_exception());
  }
  for (const QString& file : written) QFile::remove(file);
}

QCoro::Task<void> ImportService::startManagedCopyImport(QString bookId) {
  // A service owned by a shared pointer lives on until its copy has ended,
  // even when its owner lets go of it meanwhile.
  auto self = weak_from_this().lock();
  // The function captures `self` beside `this`, so it keeps the service alive by itself for as
  // long as it is held or running. The book id is the key under which running_ knows this copy.
  std::function<QCoro::Task<bool>()> start = [this, self, bookId] { return queuedCopy(bookId); };
  QCoro::Task<bool> running = running_.run(bookId, std::move(start));
  co_await std::move(running);
}

// Starts the managed copy again for the books whose import has not ended. When the lookup fails,
// the error is logged and the task ends normally, so a caller sees no exception.
QCoro::Task<void> ImportService::resumePendingManagedImports() {
  auto self = weak_from_this().lock();
  std::vector<db::Book> importing;
  try {
    importing = co_await dao_->imports().findImportingBooks();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    qDebug().noquote() << QStringLiteral("Managed import recovery failed: ") + diagnostics::AppLog::errorText(error);
    diagnostics::AppLog::error(QStringLiteral("import-managed-resume"), error);
    co_return;
  }
  // Each copy runs on in the queue; nothing here waits for it.
  for (const db::Book& book : importing) startManagedCopyImport(book.id);
}

// Hands the copy to queue_ and waits for its turn to end. The result is true whether the copy
// worked or not, because runManagedCopyImport records its failures instead of throwing them.
QCoro::Task<bool> ImportService::queuedCopy(QString bookId) {
  auto self = weak_from_this().lock();
  std::function<QCoro::Task<void>()> copy = [this, self, bookId] { return runManagedCopyImport(bookId); };
  QCoro::Task<void> turn = queue_.run<void>(std::move(copy));
  co_await std::move(turn);
  co_return true;
}

// Copies, inspects and fingerprints the book's sources, then switches the book to the copies in
// one step near the end. Until that step the book still refers to the user's files, so a failure
// can delete the copies. The outcome is kept with the book in the database: waiting for this task
// does not tell whether the copy succeeded.
QCoro::Task<void> ImportService::runManagedCopyImport(QString bookId) {
  std::exception_ptr failure;
  // The copies in the books folder, made by this run or an earlier one.
  QStringList copies;
  try {
    // The book id names the copies in the books folder.
    if (!isPlainIdText(bookId)) throw db::ArgumentError(QStringLiteral("Book id is not a plain id"));
    const std::optional<db::Book> book = co_await dao_->findById(bookId);
    // A deleted book or a finished import is no failure. The coroutine ends here with nothing
    // copied and nothing recorded.
    if (!book || book->audioImportState == QLatin1String("ready")) co_return;
    std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);

    const QStringList ids = audioingest::bookSourceIds(*book, chapters);
    if (ids.isEmpty()) fail("Managed import has no durable audio sources");

    std::vector<Source> sources;
    for (const QString& id : ids) {
      std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
      if (!row) fail("Managed import source is missing");
      Source source{std::move(*row), kNoChapter, {}};
      // Only the first chapter in the list that uses the source counts; a source split into
      // several chapters is still copied once.
      for (const db::BookChapter& chapter : chapters) {
        if (chapter.audioSourceId == id) {
          source.firstChapterIndex = chapter.chapterIndex;
          break;
        }
      }
      sources.push_back(std::move(source));
    }
    // The id settles ties, so sources without a chapter keep the same order in a later run. The
    // same order is used for the copies, the inspections and the book's fingerprint.
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
      if (a.firstChapterIndex != b.firstChapterIndex) return a.firstChapterIndex < b.firstChapterIndex;
      return a.row.id < b.row.id;
    });
    const qint64 n = qint64(sources.size());

    for (qint64 i = 0; i < n; ++i) {
      Source& source = sources[size_t(i)];
      const int index = int(source.firstChapterIndex == kNoChapter ? i : source.firstChapterIndex);
      source.destination = operations_.destination(bookId, index, managedCopyExtension(source.row.displayName));
      // Listed before the copy begins, so a half-written file is also removed after a failure. A
      // copy that an earlier run made and this run reuses is on the list too.
      copies << source.destination;
      const QString fileName = QFileInfo(source.destination).fileName();
      // True when an earlier run copied this source and a chapter already carries the copy's file
      // name. If the file is still there, copying and marking are skipped, which lets an
      // interrupted import go on where it stopped.
      const bool named = std::any_of(chapters.begin(), chapters.end(), [&](const db::BookChapter& c) {
        return c.audioSourceId == source.row.id && c.audioPath == fileName;
      });
      if (!(named && QFileInfo::exists(source.destination))) {
        const QFileInfo existing(source.destination);
        // An empty leftover would otherwise count as an existing copy, stop the copying below, and
        // then fail the size check.
        if (existing.exists() && existing.size() == 0) QFile::remove(source.destination);
        if (!QFileInfo::exists(source.destination)) {
          QCoro::Task<qint64> copying = picker_->copySourceToOwned(source.destination, committedFrom(source.row));
          co_await std::move(copying);
        }
        const QFileInfo copied(source.destination);
        if (!copied.exists() || copied.size() < 1) fail("Managed audio copy is empty");
        co_await dao_->imports().markCopiedSource(source.destination, bookId, source.row.id);
      }
      // Copying fills the first 50 points and inspecting the next 40, so the progress stands at 90
      // when both loops are done. Skipped copies count as well, so a resumed import does not stand
      // still.
      co_await dao_->imports().updateAudioImportProgress(bookId, importProgress(0, 50, i + 1, n));
    }

    for (qint64 j = 0; j < n; ++j) {
      const Source& source = sources[size_t(j)];
      if (source.destination.isEmpty()) fail("Managed audio destination is missing");
      // Inspects the copy in the books folder and not the user's file. This loop starts only after
      // all sources are copied.
      QCoro::Task<void> inspecting = operations_.inspect(bookId, source.row.id, source.destination);
      co_await std::move(inspecting);
      // Read again because the inspection works on this book's stored chapters, and the list from
      // before it can hold old lengths.
      chapters = co_await dao_->chaptersFor(bookId);
      qint64 durationMs = 0;
      for (const db::BookChapter& c : chapters) {
        // A source can carry several chapters, and the fingerprint takes the length of the whole
        // file: chapters of 60000 and 90000 ms give 150000.
        if (c.audioSourceId == source.row.id) durationMs += c.durationMs;
      }
      QCoro::Task<QString> fingerprinting = audio::computeAudioFingerprint(source.destination, durationMs);
      const QString fingerprint = co_await std::move(fingerprinting);
      db::AudioSourceStateUpdate state;
      state.fingerprint = fingerprint;
      state.sizeBytes = QFileInfo(source.destination).size();
      co_await dao_->audioSources().updateAudioSourceState(source.row.id, QStringLiteral("available"), state);
      co_await dao_->imports().updateAudioImportProgress(bookId, importProgress(50, 40, j + 1, n));
    }

    chapters = co_await dao_->chaptersFor(bookId);
    std::map<QString, QString> destinations;
    for (const Source& source : sources) destinations[source.row.id] = source.destination;
    std::vector<db::OwnedAudioSourceReplacement> replacements;
    for (const db::BookChapter& c : chapters) {
      const auto found = c.audioSourceId ? destinations.find(*c.audioSourceId) : destinations.end();
      // One chapter without a copied source stops the import here, before the switch, so a book is
      // not left with only some of its chapters on copies.
      if (found == destinations.end()) fail("Managed import chapter source is missing");
      replacements.push_back({c.chapterId, found->second, c.durationMs});
    }
    if (replacements.empty()) fail("Managed import produced no chapters");
    QStringList fingerprints;
    // The fingerprints are read back from the rows, which also checks that the loop above really
    // stored them. They are gathered in the sorted order of the sources, so the book's fingerprint
    // is built from the same order in each run.
    for (const Source& source : sources) {
      const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(source.row.id);
      if (!row || !row->fingerprint || row->fingerprint->isEmpty()) fail("Managed import fingerprint is missing");
      fingerprints << *row->fingerprint;
    }
    const QString bookFingerprint = audioingest::bookFingerprintOfSources(fingerprints);
    // The switch: from here on the book uses the copies. The call returns the ids of sources the
    // book no longer needs, and only now may these be released.
    const std::set<QString> former =
        co_await dao_->imports().completeManagedLocalImport(bookId, std::move(replacements), bookFingerprint);

    for (const QString& id : former) {
      const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
      if (!row) continue;
      // A release that fails is logged and left at that. Passed on, it would reach the outer
      // catch, whose cleanup deletes the copies the book now plays from.
      try {
        QCoro::Task<void> releasing = picker_->releasePersisted(committedFrom(*row));
        co_await std::move(releasing);
      } catch (...) {
        qDebug().noquote() << "Managed import source release failed:"
                           << diagnostics::AppLog::errorText(std::current_exception());
      }
      // Has its own try block, so the row is cleaned up even when the release before it failed.
      try {
        co_await dao_->audioSources().deleteAudioSourceIfUnreferenced(id);
      } catch (...) {
        qDebug().noquote() << "Managed import source-row cleanup failed:"
                           << diagnostics::AppLog::errorText(std::current_exception());
      }
    }
    // The import is complete at this point, so trouble with the follow-up work is logged and must
    // not mark the book as failed or remove its copies.
    try {
      QCoro::Task<void> following = operations_.postImport(bookId);
      co_await std::move(following);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      qDebug().noquote() << "Managed import transcription enqueue failed:" << diagnostics::AppLog::errorText(error);
      diagnostics::AppLog::error(QStringLiteral("import-managed-enqueue"), error);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The book still plays from the user's files, so its copies are nobody's:
    // they would stay in the books folder unreferenced, and a retry copies
    // again anyway.
    for (const QString& copy : copies) {
      // Removing is attempted only for files that exist, since the list can name a copy that was
      // never begun. A file that stays behind is logged, and the loop goes on with the next one.
      if (QFileInfo::exists(copy) && !QFile::remove(copy)) {
        diagnostics::AppLog::event(QStringLiteral("import-managed-cleanup"),
                                   QStringLiteral("a copy of a failed import could not be removed: ") +
                                       QFileInfo(copy).fileName());
      }
    }
    QCoro::Task<void> recording = recordFailure(bookId, failure);
    co_await std::move(recording);
  }
}

// The log gets the full error text, while the book row gets the shorter message for the user from
// importErrorMessage. An error while saving that state is logged too and goes no further, so the
// queued copy still ends normally.
QCoro::Task<void> ImportService::recordFailure(QString bookId, std::exception_ptr error) {
  qDebug().noquote() << "Managed audio import failed for" << bookId + QStringLiteral(":") << errorTextForm(error);
  diagnostics::AppLog::error(QStringLiteral("import-managed"), error);
  try {
    co_await dao_->imports().markAudioImportFailed(bookId, importErrorMessage(error));
  } catch (...) {
    const std::exception_ptr second = std::current_exception();
    qDebug().noquote() << "Managed import failure state could not be saved:"
                       << diagnostics::AppLog::errorText(second);
    diagnostics::AppLog::error(QStringLiteral("import-managed-mark"), second);
  }
}

const services::Provider<std::shared_ptr<ImportService>> importServiceProvider{
    "importServiceProvider", [](services::Ref& ref) {
      ImportService::Operations operations;
      operations.paths = ref.read(storage::appPathsProvider);
      operations.inspect = inspectWith(ref.watch(audioingest::localAudioInspectionServiceProvider));
      operations.analytics = ref.watch(db::analyticsDaoProvider);
      operations.ingest = ref.watch(audioingest::audioIngestServiceProvider);
      // The dispatcher of the moment the copy ends. A copy may outlive this
      // build of the service (it keeps the service alive); once the build is
      // gone the registry is not asked any more.
      services::Registry* registry = &ref.registry();
      auto current = std::make_shared<bool>(true);
      // The flag is shared between this handler and postImport. The copy's function may be called
      // after the registry has dropped this build, and the raw registry pointer is used only while
      // the flag is true.
      ref.onDispose([current] { *current = false; });
      operations.postImport = [registry, current](QString bookId) -> QCoro::Task<void> {
        if (!*current) co_return;
        // The local shared pointer keeps the dispatcher alive during the wait. The captured values
        // are read only before that wait, so the coroutine does not need the lambda object
        // afterwards.
        std::shared_ptr<library::PostImportProcessingDispatcher> dispatcher =
            registry->read(library::postImportProcessingDispatcherProvider);
        co_await dispatcher->dispatch(bookId);
      };
      return std::make_shared<ImportService>(ref.watch(db::bookDaoProvider),
                                             ref.watch(audioingest::localAudioPickerProvider), std::move(operations));
    }};

}  // namespace vn::libraryimport
