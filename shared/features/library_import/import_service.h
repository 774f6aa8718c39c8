// ImportService: writes books into the library outside the add dialog's own
// batches. It commits a new book whose audio stays where the picker found it,
// appends files as new chapters at the end of a book, and copies the audio of
// a managed book into the books folder.
//
// The add flow writes a managed book as "importing" with its sources where
// the user keeps them; the copy then brings each source into a file the
// library owns, inspects and fingerprints the copies, switches every chapter
// over, gives the former sources back, and marks the book ready, writing
// progress to the book row on the way (copies up to 50, inspections up to 90).
//
// One copy runs at a time in the process, in the order asked for; a second
// request for a book whose copy is queued or running shares it. A failure is
// recorded on the book row ("import_failed" with the error) and never reaches
// the caller; the copies made for the book are removed. A copy cut off
// (the program ended) leaves its copies, which the next run reuses.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/util/async/shared_task_map.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class AnalyticsDao;
struct Book;
class BookDao;
}  // namespace vn::db

namespace vn::storage {
class AppPaths;
}

namespace vn::audioingest {
class AudioIngestService;
class AudioProcessingLease;
class LocalAudioPicker;
struct CommittedLocalAudioSource;
struct LocalAudioSelectionBatch;
}  // namespace vn::audioingest

namespace vn::libraryimport {

// The new book of a reference import.
struct ReferenceBook {
  QString bookId;  // plain id text (a UUID v4), chosen by the caller
  QString title;
  QString fallbackTitle;  // used unchanged when the trimmed title is empty
  QString author;         // trimmed; blank is stored as none
  std::optional<QString> coverPath;
  std::optional<QString> genre;
  std::optional<qint64> releaseYear;
  QString postImportIntent;  // a PostImportIntent id
};

class ImportService : public std::enable_shared_from_this<ImportService> {
 public:
  // (book id, index, extension with its dot) -> the owned file's path.
  using Destination = std::function<QString(QString bookId, int index, QString extension)>;
  // (book id, source id, file path): inspects the source from that file.
  using Inspect = std::function<QCoro::Task<void>(QString bookId, QString sourceId, QString input)>;
  // (book id): starts what the book's post-import intent asks for.
  using PostImport = std::function<QCoro::Task<void>(QString bookId)>;

  struct Operations {
    // The data folder the books are copied into (required); the parts below
    // that are left empty work in it.
    std::shared_ptr<storage::AppPaths> paths;
    // The lease the default inspection and ingest services run in; needed
    // when either is left empty.
    std::shared_ptr<audioingest::AudioProcessingLease> lease;
    Destination destination;  // none: AppPaths::bookChapterAudio
    Inspect inspect;          // none: a local audio inspection service over `dao`
    PostImport postImport;    // none: nothing follows the import
    // Records the "added" event of a committed book; none records nothing.
    std::shared_ptr<db::AnalyticsDao> analytics;
    // Ingests appended files; none: a default ingest service.
    std::shared_ptr<audioingest::AudioIngestService> ingest;
    // Deletes the book-level transcript files, all or none (throws when it
    // cannot); none: those of the books folder.
    std::function<void(const QString& bookId)> dropBookTranscript;
  };

  // Throws std::invalid_argument when a default service needs the lease and
  // none is given.
  ImportService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<audioingest::LocalAudioPicker> picker,
                Operations operations);

  // Adds a new book playing the batch's files where they are: one audio
  // source and one chapter per distinct (kind, locator), in batch order, all
  // in one transaction. Returns the book id. On failure the committed sources
  // that ask for it are released and nothing is written.
  QCoro::Task<QString> commitReferenceImport(audioingest::LocalAudioSelectionBatch batch, ReferenceBook book);

  // Ingests `files` (in natural path order) into the books folder as new
  // chapters at the end of the book; embedded chapters become rows of their
  // own. The book's duration becomes the sum of its chapters and its
  // book-level transcript is dropped (row and files). On failure every row
  // and file written is taken back, the book's audio path, duration and
  // transcript state are as before, and the error passes on.
  QCoro::Task<void> appendToBook(QString bookId, QStringList files);

  // Completes when the book's copy has finished, successfully or not; never
  // fails. The service stays alive until its copies have ended.
  QCoro::Task<void> startManagedCopyImport(QString bookId);

  // At start-up: starts the copy of every live book still "importing" (an
  // interrupted copy, or one not yet begun) without waiting for the copies.
  // Never fails: a failed query is printed and logged.
  QCoro::Task<void> resumePendingManagedImports();

  // The text stored as a failed import's error: the error's text form
  // trimmed, without a leading "Exception: ", or "Import failed".
  static QString importErrorMessage(const std::exception_ptr& error);
  // The error stored when another program kept the library file busy.
  static QString libraryInUseMessage();

 private:
  // The copy's turn in the queue.
  QCoro::Task<bool> queuedCopy(QString bookId);
  QCoro::Task<void> runManagedCopyImport(QString bookId);
  QCoro::Task<void> recordFailure(QString bookId, std::exception_ptr error);
  QCoro::Task<QString> insertReference(std::vector<audioingest::CommittedLocalAudioSource> committed,
                                       audioingest::LocalAudioSelectionBatch batch, ReferenceBook book);
  QCoro::Task<void> appendFiles(db::Book book, QStringList files, qint64 firstIndex, std::shared_ptr<QStringList> written);
  QCoro::Task<void> rollBackAppend(db::Book book, qint64 firstIndex, QStringList written);

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<audioingest::LocalAudioPicker> picker_;
  Operations operations_;
  async::SharedTaskMap<QString, bool> running_;
  storage::AsyncQueue queue_;
};

// The nearest integer to part x whole / count, halves away from zero.
qint64 importProgress(qint64 base, qint64 span, qint64 done, qint64 count);

// The extension a managed copy keeps: the display name's own, lower-cased,
// when it is a dot and 1 to 9 of a-z and 0-9; otherwise ".audio".
QString managedCopyExtension(const QString& displayName);

// Plain id text, safe as a part of a file name: 1 to 128 of A-Z, a-z, 0-9,
// "-" and "_". Book ids reach file names in the books folder, and ids of
// books that arrive from outside must not name other files.
bool isPlainIdText(const QString& id);

// The service over the database, the picker, the inspection and ingest
// services and the analytics records; a finished copy runs the post-import
// dispatch of the book.
extern const services::Provider<std::shared_ptr<ImportService>> importServiceProvider;

}  // namespace vn::libraryimport
