// EbookReaderDocumentController: one book's reader document as an
// asynchronous value. The first load shows loading, then the document or the
// error; a refresh keeps the shown document until the new one is ready, and
// a failed refresh keeps it. Only the latest load publishes. Main thread only.
#pragma once

#include "shared/core/alignment/reader_document/reader_document.h"
#include "shared/core/services/async_value.h"
#include "shared/core/util/async/liveness.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <utility>

namespace vn::db {
class BookDao;
}

namespace vn::storage {
class AppPaths;
}

namespace vn::readerdocument {

// The reader's paginated e-book view keeps its last page layouts here; a
// newly loaded document empties it.
class PageLayoutCache {
 public:
  static constexpr int kSlots = 3;
  std::shared_ptr<const void> find(const QString& key) const;
  // The oldest slot goes when all are taken.
  void put(const QString& key, std::shared_ptr<const void> layout);
  void clear() { slots_.clear(); }
  int size() const { return static_cast<int>(slots_.size()); }

 private:
  std::deque<std::pair<QString, std::shared_ptr<const void>>> slots_;
};

class EbookReaderDocumentController : public services::Notifier<services::AsyncValue<ReaderDocument>> {
 public:
  EbookReaderDocumentController(QString bookId, std::shared_ptr<db::BookDao> dao,
                                std::shared_ptr<const storage::AppPaths> paths);
  ~EbookReaderDocumentController() override;

  // Reads the document from disk again.
  QCoro::Task<void> refreshFromDisk();
  const QString& bookId() const { return bookId_; }
  PageLayoutCache& pageLayouts() { return pageLayouts_; }
  // Loads still running publish nothing.
  void dispose();

 private:
  QCoro::Task<void> load(bool initial);

  QString bookId_;
  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<const storage::AppPaths> paths_;
  PageLayoutCache pageLayouts_;
  int generation_ = 0;
  async::Liveness liveness_;
};

// How long a controller outlives its last watcher; a watcher that comes back
// within it finds the same controller. Tests put a shorter one in.
extern const services::Provider<std::chrono::milliseconds> readerDocumentIdleGraceProvider;

// One controller per book while watched, and for the idle grace after.
extern const services::NotifierProviderFamily<EbookReaderDocumentController, QString> ebookReaderDocumentProvider;

// Reloads the book's reader document when a controller for it exists; none
// is made for it.
void refreshReaderDocumentIfShown(services::Registry& registry, const QString& bookId);

}  // namespace vn::readerdocument
