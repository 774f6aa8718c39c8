// The reader document controller, its idle grace and its provider.
#include "shared/core/alignment/reader_document/ebook_reader_document_controller.h"

#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths_provider.h"

#include <QTimer>

#include <map>

namespace vn::readerdocument {

using Value = services::AsyncValue<ReaderDocument>;

// A hit does not change the slot order, so eviction follows the order of put, not of use. The
// shared pointer keeps a returned layout alive after its slot is evicted. The type is erased, so
// the caller must cast back to the type it stored.
std::shared_ptr<const void> PageLayoutCache::find(const QString& key) const {
  for (const auto& [k, layout] : slots_) {
    if (k == key) return layout;
  }
  return nullptr;
}

void PageLayoutCache::put(const QString& key, std::shared_ptr<const void> layout) {
  // An existing entry for the key goes first, so replacing it in a full cache evicts no other
  // layout and moves the key to the newest end. The loop must stop after the erase, which
  // invalidates the iterator.
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (it->first == key) {
      slots_.erase(it);
      break;
    }
  }
  if (static_cast<int>(slots_.size()) >= kSlots) slots_.pop_front();
  slots_.emplace_back(key, std::move(layout));
}

EbookReaderDocumentController::EbookReaderDocumentController(QString bookId, std::shared_ptr<db::BookDao> dao,
                                                             std::shared_ptr<const storage::AppPaths> paths)
    : Notifier(Value::loading()), bookId_(std::move(bookId)), dao_(std::move(dao)), paths_(std::move(paths)) {
  // The task is not awaited: a QCoro coroutine starts at once and goes on without its task object.
  // The outcome arrives through the state.
  load(true);
}

EbookReaderDocumentController::~EbookReaderDocumentController() { dispose(); }

void EbookReaderDocumentController::dispose() { liveness_.end(); }

QCoro::Task<void> EbookReaderDocumentController::refreshFromDisk() { return load(false); }

QCoro::Task<void> EbookReaderDocumentController::load(bool initial) {
  const auto run = liveness_.run();
  // Each load takes a new number, so when two overlap only the one started last may publish.
  const int generation = ++generation_;
  if (initial && !state().hasValue()) setState(Value::loading());
  std::optional<ReaderDocument> document;
  std::exception_ptr error;
  try {
    QCoro::Task<ReaderDocument> reading = readReaderDocument(paths_, bookId_, dao_);
    document = co_await std::move(reading);
  } catch (...) {
    error = std::current_exception();
  }
  // The run is tested first because the controller may have been destroyed during the await;
  // `generation_` is a member and may be read only if the run has not ended.
  if (run.ended() || generation != generation_) co_return;
  if (document) {
    // Cleared before publishing, so that a watcher reacting to the new document cannot find
    // layouts made for the old one.
    pageLayouts_.clear();
    publishState(Value::data(std::move(*document)));
  } else if (!state().hasValue()) {
    // Reached only when there is no document to show; a failed refresh leaves the present one in
    // place.
    publishState(Value::failure(error));
  }
}

namespace {

// Controllers whose last watcher left, each until its grace runs out.
class IdleControllers {
 public:
  ~IdleControllers() {
    // Disposed explicitly because another owner may still share the controller, and its pending
    // load must not publish any more.
    for (auto& [id, entry] : entries_) entry.controller->dispose();
  }

  void park(const QString& bookId, std::shared_ptr<EbookReaderDocumentController> controller,
            std::chrono::milliseconds grace) {
    Entry& entry = entries_[bookId];
    // One controller is parked per book; a different one already there is ended before it is
    // replaced.
    if (entry.controller && entry.controller != controller) entry.controller->dispose();
    entry.controller = std::move(controller);
    if (!entry.timer) {
      entry.timer = std::make_unique<QTimer>();
      entry.timer->setSingleShot(true);
      // The timer is also the context object, so the connection goes with it. The book id is
      // captured by copy, since the parameter is gone by the time it fires.
      QObject::connect(entry.timer.get(), &QTimer::timeout, entry.timer.get(), [this, bookId] { expire(bookId); });
    }
    // Starting a running timer restarts it, so parking again grants the full grace.
    entry.timer->start(grace);
  }

  // Leaves the controller parked with its timer running, unlike take.
  std::shared_ptr<EbookReaderDocumentController> find(const QString& bookId) const {
    auto it = entries_.find(bookId);
    return it == entries_.end() ? nullptr : it->second.controller;
  }

  // The parked controller of the book, taken out of the idle set.
  std::shared_ptr<EbookReaderDocumentController> take(const QString& bookId) {
    auto it = entries_.find(bookId);
    if (it == entries_.end()) return nullptr;
    // Moved out before release erases the entry that holds it. It is not disposed, so it can be
    // watched again with its document intact.
    std::shared_ptr<EbookReaderDocumentController> controller = std::move(it->second.controller);
    release(it);
    return controller;
  }

 private:
  struct Entry {
    std::shared_ptr<EbookReaderDocumentController> controller;
    std::unique_ptr<QTimer> timer;
  };
  using Entries = std::map<QString, Entry>;

  void expire(const QString& bookId) {
    auto it = entries_.find(bookId);
    if (it == entries_.end()) return;
    if (it->second.controller) it->second.controller->dispose();
    release(it);
  }

  // The timer may be the one firing now, so it goes once its signal returned.
  void release(Entries::iterator it) {
    it->second.timer->stop();
    // Ownership is given up first; otherwise erasing the entry would delete the timer immediately.
    it->second.timer.release()->deleteLater();
    entries_.erase(it);
  }

  Entries entries_;
};

const services::Provider<std::shared_ptr<IdleControllers>> idleControllersProvider{
    "readerDocumentIdleControllersProvider", [](services::Ref&) { return std::make_shared<IdleControllers>(); }};

}  // namespace

const services::Provider<std::chrono::milliseconds> readerDocumentIdleGraceProvider{
    "readerDocumentIdleGraceProvider", [](services::Ref&) { return std::chrono::milliseconds{120'000}; }};

const services::NotifierProviderFamily<EbookReaderDocumentController, QString> ebookReaderDocumentProvider{
    "ebookReaderDocumentProvider",
    [](services::Ref& ref, const QString& bookId) {
      const std::shared_ptr<IdleControllers> idle = ref.read(idleControllersProvider);
      const std::chrono::milliseconds grace = ref.read(readerDocumentIdleGraceProvider);
      // A parked controller is preferred, so a watcher returning within the grace gets the loaded
      // document without a new read.
      std::shared_ptr<EbookReaderDocumentController> controller = idle->take(bookId);
      if (!controller) {
        controller = std::make_shared<EbookReaderDocumentController>(bookId, ref.read(db::bookDaoProvider),
                                                                     ref.read(storage::appPathsProvider));
      }
      // Dropped once nothing watches it: kept for the grace in case a watcher returns.
      ref.onDispose([weakIdle = std::weak_ptr<IdleControllers>(idle), controller, bookId, grace] {
        if (auto idleNow = weakIdle.lock()) idleNow->park(bookId, controller, grace);
      });
      return controller;
    },
    services::Lifetime::autoDispose};

void refreshReaderDocumentIfShown(services::Registry& registry, const QString& bookId) {
  const auto provider = ebookReaderDocumentProvider(bookId);
  // Existence is checked first so that a refresh does not create a controller for a book nobody
  // has open.
  if (registry.exists(provider)) {
    registry.notifier(provider)->refreshFromDisk();
    return;
  }
  if (!registry.exists(idleControllersProvider)) return;
  // A parked controller is refreshed too, or a returning watcher would be shown the document from
  // before the change. A book with no controller needs nothing, since a new one reads from disk
  // when constructed.
  if (auto parked = registry.read(idleControllersProvider)->find(bookId)) parked->refreshFromDisk();
}

}  // namespace vn::readerdocument
