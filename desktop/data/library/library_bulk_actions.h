// LibraryBulkActions: carries out one action over many books, book by book,
// and reports every book's outcome; one book's failure never stops a run.
#pragma once

#include "desktop/data/library/library_records.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace vn::desktoplibrary {

class LibraryBulkActions {
 public:
  virtual ~LibraryBulkActions() = default;
  virtual QCoro::Task<DeletePreview> previewDelete(QStringList ids) = 0;
  // With `recycle`, the user's own files outside the books folder that no
  // other book uses go to the trash.
  virtual QCoro::Task<BulkResult> deleteBooks(QStringList ids, bool recycle) = 0;
  virtual QCoro::Task<BulkResult> transcribe(QStringList ids) = 0;
  virtual QCoro::Task<BulkResult> retranscribe(QStringList ids) = 0;
  virtual QCoro::Task<BulkResult> markFinished(QStringList ids) = 0;
  virtual QCoro::Task<BulkResult> markUnfinished(QStringList ids) = 0;
};

}  // namespace vn::desktoplibrary
