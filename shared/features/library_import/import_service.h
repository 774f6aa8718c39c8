// ImportService: copies the audio of a managed book into the books folder.
// The add flow writes such a book as "importing" with its sources where the
// user keeps them; the copy then brings each source into a file the library
// owns, inspects and fingerprints the copies, switches every chapter over,
// gives the former sources back, and marks the book ready, writing progress
// to the book row on the way (copies up to 50, inspections up to 90).
//
// One copy runs at a time in the process, in the order asked for; a second
// request for a book whose copy is queued or running shares it. A failure is
// recorded on the book row ("import_failed" with the error) and never reaches
// the caller; copies already made stay and are reused by the next run.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/util/async/shared_task_map.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vn::db {
class BookDao;
}  // namespace vn::db

namespace vn::audioingest {
class LocalAudioPicker;
}  // namespace vn::audioingest

namespace vn::libraryimport {

class ImportService {
 public:
  // (book id, index, extension with its dot) -> the owned file's path.
  using Destination = std::function<QString(QString bookId, int index, QString extension)>;
  // (book id, source id, file path): inspects the source from that file.
  using Inspect = std::function<QCoro::Task<void>(QString bookId, QString sourceId, QString input)>;
  // (book id): starts what the book's post-import intent asks for.
  using PostImport = std::function<QCoro::Task<void>(QString bookId)>;

  struct Operations {
    Destination destination;  // none: AppPaths::bookChapterAudio
    Inspect inspect;          // none: a local audio inspection service over `dao`
    PostImport postImport;    // none: nothing follows the import
  };

  ImportService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<audioingest::LocalAudioPicker> picker,
                Operations operations);

  // Completes when the book's copy has finished, successfully or not; never
  // fails.
  QCoro::Task<void> startManagedCopyImport(QString bookId);

  // At start-up: starts the copy of every live book still "importing" (an
  // interrupted copy, or one not yet begun) without waiting for the copies.
  QCoro::Task<void> resumePendingManagedImports();

  // The text stored as a failed import's error: the error's text form
  // trimmed, without a leading "Exception: ", or "Import failed".
  static QString importErrorMessage(const std::exception_ptr& error);

 private:
  // The copy's turn in the queue.
  QCoro::Task<bool> queuedCopy(QString bookId);
  QCoro::Task<void> runManagedCopyImport(QString bookId);
  QCoro::Task<void> recordFailure(QString bookId, std::exception_ptr error);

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

// The service over the database, the picker and the inspection service.
extern const services::Provider<std::shared_ptr<ImportService>> importServiceProvider;

}  // namespace vn::libraryimport
