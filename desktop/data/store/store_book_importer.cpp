// Adding a downloaded catalogue book to the library as a reference import.
#include "desktop/data/store/store_book_importer.h"

#include "desktop/data/store/store_book_queries.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/features/library_import/import_service.h"

#include <QFileInfo>

namespace vn::desktopstore {

// Turns a finished download into a library book in a fixed sequence: cover file, reference import,
// catalogue details, event, inspection. The cover is written first because the import record
// carries its path, and a cover that cannot be written yields no path instead of an error. An
// error from the import or from the catalogue updates ends the sequence and reaches the caller, so
// the event is not sent.
std::optional<QString> AppCoreStoreBookImporter::writeCover(const QString& bookId,
                                                            const StoreImportRequest& request) const {
  if (!request.coverBytes || request.coverBytes->isEmpty() || !services_.coverFile) return std::nullopt;
  try {
    const QString path = services_.coverFile(bookId, request.coverExtension);
    storage::writeFileAtomically(path, *request.coverBytes);
    return path;
  } catch (const std::exception& e) {
    // The book goes on without a cover; the log says why.
    diagnostics::AppLog::error(QStringLiteral("store import: cover"), e);
    return std::nullopt;
  }
}

QCoro::Task<QString> AppCoreStoreBookImporter::importBook(StoreImportRequest request) {
  // The reference stays valid across the waits because the request is a by-value parameter kept in
  // the coroutine's frame.
  const catalog::CatalogBookDetail& detail = request.detail;
  const QString bookId = uuid::uuidV4();
  const std::optional<QString> coverPath = writeCover(bookId, request);
  // An empty function counts as off.
  const bool autoTranscribe = services_.autoTranscribe && services_.autoTranscribe();

  audioingest::LocalAudioSelectionBatch batch;
  batch.operationId = uuid::uuidV4();
  for (const StoreDownloadedFile& file : request.files) {
    audioingest::LocalAudioSelection selection;
    selection.token = file.path;
    selection.displayName = QFileInfo(file.path).fileName();
    selection.sizeBytes = file.sizeBytes;
    // The modification time in milliseconds, written as text, serves as the file's revision.
    selection.revision = QString::number(file.modifiedMs);
    batch.selections.push_back(std::move(selection));
  }
  libraryimport::ReferenceBook book;
  book.bookId = bookId;
  book.title = detail.title;
  book.fallbackTitle = detail.title;
  book.author = detail.author;
  book.coverPath = coverPath;
  book.genre = catalog::phoneGenreOf(detail.genre);
  book.releaseYear = detail.releaseYear;
  book.postImportIntent = autoTranscribe ? QStringLiteral("auto_transcribe") : QStringLiteral("manual");
  auto committing = services_.imports->commitReferenceImport(std::move(batch), std::move(book));
  const QString id = co_await std::move(committing);

  StoreBookQueries queries(*services_.database);
  // From here on the id returned by the import is used, not the one generated above.
  auto sourcing = queries.setCatalogSource(id, detail.synopsis, detail.providerId, detail.sourceId, detail.sourceUrl);
  co_await std::move(sourcing);
  // The file count caps how many chapters take catalogue data, since there may be fewer files than
  // catalogue chapters.
  auto chapters = queries.applyCatalogChapters(id, detail.chapters, static_cast<int>(request.files.size()));
  co_await std::move(chapters);
  // Sent after the catalogue updates, so a listener that reads the book finds its source and
  // chapter titles in place.
  services_.events->add(events::BookImported{id});
  if (services_.inspect) {
    // A failed inspection is logged and the id is still returned, because the book is already in
    // the library.
    std::exception_ptr error;
    try {
      auto inspecting = services_.inspect(id);
      co_await std::move(inspecting);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) diagnostics::AppLog::error(QStringLiteral("store import: inspection"), error);
  }
  co_return id;
}

}  // namespace vn::desktopstore
