// The download queue's rules: starting, preparing, running, progress,
// completion, the user's actions and the journal.
#include "desktop/data/store/store_downloads.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/store/store_text_rules.h"

namespace vn::desktopstore {

namespace {

using store::StoreDownloadFailure;
using store::StoreFailureKind;
using store::StoreItemRef;

// Runs the store's download queue: each book is a row in a published state, and a key built from
// its provider and source ids links that row to the queue, the remembered details and the running
// set. A start or resume puts the row in preparing, enqueue() queues it, pump() fills the free
// slots, and run() drives the downloader and settles the outcome. Pause and cancel of a running
// download only record a request and stop the downloader; run() reads those requests afterwards.
// Coroutines that touch the controller after a wait hold a QPointer to it and stop once it is
// gone.
bool isActive(StoreDownloadStatus s) {
  return s == StoreDownloadStatus::preparing || s == StoreDownloadStatus::queued ||
         s == StoreDownloadStatus::downloading || s == StoreDownloadStatus::processing;
}

// Runs a task that nobody waits for, logging what it raises.
QCoro::Task<void> unattended(QCoro::Task<void> task, QString what) {
  // Both parameters are taken by value because the coroutine may suspend after the caller's
  // temporaries are gone. A QCoro task starts at once and runs on even when its handle is dropped,
  // so callers can ignore the result.
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  // Without this, an exception in a task nobody awaits would vanish unnoticed.
  if (error) diagnostics::AppLog::error(QStringLiteral("store downloads: ") + what, error);
}

}  // namespace

QString valueName(StoreDownloadStatus status) {
  switch (status) {
    case StoreDownloadStatus::queued: return QStringLiteral("queued");
    case StoreDownloadStatus::preparing: return QStringLiteral("preparing");
    case StoreDownloadStatus::downloading: return QStringLiteral("downloading");
    case StoreDownloadStatus::processing: return QStringLiteral("processing");
    case StoreDownloadStatus::paused: return QStringLiteral("paused");
    case StoreDownloadStatus::interrupted: return QStringLiteral("interrupted");
    case StoreDownloadStatus::failed: return QStringLiteral("failed");
    case StoreDownloadStatus::done: return QStringLiteral("done");
  }
  // Reached only by a value outside the enum, which gives a null string.
  return {};
}

QString valueName(StoreStartResult result) {
  switch (result) {
    case StoreStartResult::started: return QStringLiteral("started");
    case StoreStartResult::alreadyActive: return QStringLiteral("alreadyActive");
    case StoreStartResult::needsFolder: return QStringLiteral("needsFolder");
    case StoreStartResult::refused: return QStringLiteral("refused");
  }
  return {};
}

// Preparing, queued, downloading and processing count as busy; paused, interrupted, failed and
// done do not.
bool StoreDownload::busy() const { return isActive(status); }

// A failure of kind unavailable is final, since the book cannot be had; a failed row with any
// other kind, or with no failure recorded, may be tried again.
bool StoreDownload::canResume() const {
  return status == StoreDownloadStatus::paused || status == StoreDownloadStatus::interrupted ||
         (status == StoreDownloadStatus::failed && (!failure || failure->kind != StoreFailureKind::unavailable));
}

// A row already being cancelled refuses a second cancel, and a done row gives false because it is
// neither active nor resumable.
bool StoreDownload::canCancel() const {
  if (cancelling) return false;
  return isActive(status) || canResume();
}

// Decides whether update() publishes a change, so a field left out here cannot trigger a publish
// by itself. Title, author, cover address and the two times are left out, and failures are
// compared by kind alone.
bool StoreDownload::operator==(const StoreDownload& o) const {
  auto kindOf = [](const std::optional<StoreDownloadFailure>& f) {
    return f ? std::optional<StoreFailureKind>(f->kind) : std::nullopt;
  };
  return ref == o.ref && status == o.status && fraction == o.fraction && phase == o.phase &&
         receivedBytes == o.receivedBytes && totalBytes == o.totalBytes && chapter == o.chapter &&
         chapterCount == o.chapterCount && kindOf(failure) == kindOf(o.failure) && bookId == o.bookId &&
         alreadyInLibrary == o.alreadyInLibrary && cancelling == o.cancelling && pausing == o.pausing;
}

std::vector<StoreDownload> StoreDownloadsState::active() const {
  std::vector<StoreDownload> out;
  for (const auto& d : downloads) {
    if (d.busy()) out.push_back(d);
  }
  return out;
}

int StoreDownloadsState::activeCount() const { return static_cast<int>(active().size()); }

std::vector<StoreDownload> StoreDownloadsState::needAttention() const {
  std::vector<StoreDownload> out;
  for (const auto& d : downloads) {
    if (d.status == StoreDownloadStatus::failed || d.status == StoreDownloadStatus::interrupted) out.push_back(d);
  }
  return out;
}

std::vector<StoreDownload> StoreDownloadsState::finished() const {
  std::vector<StoreDownload> out;
  for (const auto& d : downloads) {
    if (d.status == StoreDownloadStatus::done) out.push_back(d);
  }
  return out;
}

// Prefers the first row that is really transferring or saving, then falls back to the first busy
// one, which may still be queued or preparing. None when nothing is busy.
std::optional<StoreDownload> StoreDownloadsState::lead() const {
  for (const auto& d : downloads) {
    if (d.status == StoreDownloadStatus::downloading || d.status == StoreDownloadStatus::processing) return d;
  }
  const auto busy = active();
  if (busy.empty()) return std::nullopt;
  return busy.front();
}

// The plain mean over busy rows, not weighted by size: rows at 0.6, 0.3 and a queued one at 0 give
// 0.9 / 3 = 0.3. Rows that finish or pause drop out, so the value can fall as well as rise.
double StoreDownloadsState::overallFraction() const {
  const auto busy = active();
  // Also keeps the division below from dividing by zero.
  if (busy.empty()) return 0;
  double sum = 0;
  for (const auto& d : busy) sum += d.fraction;
  return sum / static_cast<double>(busy.size());
}

std::optional<StoreDownload> StoreDownloadsState::of(const StoreItemRef& ref) const {
  for (const auto& d : downloads) {
    if (d.ref.providerId == ref.providerId && d.ref.sourceId == ref.sourceId) return d;
  }
  return std::nullopt;
}

StoreDownloadsController::StoreDownloadsController(Services services, StoreDownloadsConfig config)
    : Notifier<StoreDownloadsState>({}), services_(std::move(services)), config_(config) {
  // onProgress() measures its publishing interval against this stopwatch, so it has to run before
  // the first report.
  stopwatch_.start();
  StoreDownloadsState restored;
  for (const store::StoreDownloadJournalEntry& entry : services_.journal->load()) {
    StoreDownload d;
    d.ref = entry.ref;
    d.title = entry.title;
    d.author = entry.author;
    d.coverUrl = entry.coverUrl;
    d.startedAtMs = entry.startedAtMs;
    // The journal tells only failed rows from the rest, so a row that was queued, running or
    // paused when it was saved comes back as interrupted. Nothing is started here;
    // resumeInterrupted() or the user does that.
    if (entry.failure) {
      d.status = StoreDownloadStatus::failed;
      d.failure = StoreDownloadFailure::ofKind(*entry.failure);
    } else {
      d.status = StoreDownloadStatus::interrupted;
    }
    restored.downloads.push_back(std::move(d));
  }
  setState(std::move(restored));
}

StoreDownloadsController::~StoreDownloadsController() = default;

// A new row starts in preparing, which already counts as busy, so a second start of the same book
// is turned away while the first waits for the catalogue.
StoreDownload StoreDownloadsController::fresh(StoreItemRef ref, QString title, std::optional<QString> author,
                                              std::optional<QString> coverUrl) const {
  StoreDownload d;
  d.ref = std::move(ref);
  d.title = std::move(title);
  d.author = std::move(author);
  d.coverUrl = std::move(coverUrl);
  d.status = StoreDownloadStatus::preparing;
  d.startedAtMs = services_.nowMs();
  return d;
}

bool StoreDownloadsController::isBusy(const QString& key) const {
  // A run that is still ending (a cancel discarding its files) counts as
  // busy, so a new start never lands between its end and its last step.
  if (running_.count(key)) return true;
  const StoreDownload* d = find(key);
  return d && d->busy();
}

// The pointer leads into the current state and is good only until the next setState() or
// suspension. Callers copy what they need before calling update(), forget() or awaiting.
const StoreDownload* StoreDownloadsController::find(const QString& key) const {
  for (const auto& d : state().downloads) {
    if (d.key() == key) return &d;
  }
  return nullptr;
}

// Replaces the whole row in place, so a restarted book keeps its position in the list but loses
// its old progress and failure. An unknown book goes to the end.
void StoreDownloadsController::put(StoreDownload download) {
  StoreDownloadsState next = state();
  for (auto& d : next.downloads) {
    if (d.ref == download.ref) {
      d = std::move(download);
      setState(std::move(next));
      return;
    }
  }
  next.downloads.push_back(std::move(download));
  setState(std::move(next));
}

// The change is applied to a copy and published only if it differs under operator==. An unknown
// key is silently ignored, so a late report cannot bring back a row that was removed.
void StoreDownloadsController::update(const QString& key, const std::function<void(StoreDownload&)>& change) {
  StoreDownloadsState next = state();
  for (auto& d : next.downloads) {
    if (d.key() != key) continue;
    StoreDownload changed = d;
    change(changed);
    if (changed == d) return;
    d = std::move(changed);
    setState(std::move(next));
    return;
  }
}

void StoreDownloadsController::remove(const QString& key) {
  StoreDownloadsState next = state();
  std::erase_if(next.downloads, [&key](const StoreDownload& d) { return d.key() == key; });
  setState(std::move(next));
}

// Drops the remembered detail, the queue place and the row, then saves the journal so the book
// does not return at the next start. It leaves running_ and the files on disk alone; those belong
// to run() and the discard calls.
void StoreDownloadsController::forget(const QString& key) {
  details_.erase(key);
  std::erase(queue_, key);
  remove(key);
  saveJournal();
}

// The remembered detail is kept, so a later resume can queue the book again without asking the
// catalogue. Both request marks on the row are cleared because the run they referred to has ended.
void StoreDownloadsController::fail(const QString& key, StoreDownloadFailure failure) {
  update(key, [&failure](StoreDownload& d) {
    d.status = StoreDownloadStatus::failed;
    d.failure = failure;
    d.cancelling = false;
    d.pausing = false;
  });
  saveJournal();
}

void StoreDownloadsController::markPaused(const QString& key) {
  update(key, [](StoreDownload& d) {
    d.status = StoreDownloadStatus::paused;
    d.pausing = false;
  });
  saveJournal();
}

// Writes the full list each time rather than a difference. It runs on changes of status and not on
// progress reports, so fractions and byte counts are not kept across a restart.
void StoreDownloadsController::saveJournal() {
  std::vector<store::StoreDownloadJournalEntry> entries;
  for (const auto& d : state().downloads) {
    // Finished books are left out, so they do not reappear as interrupted after a restart.
    if (d.status == StoreDownloadStatus::done) continue;
    store::StoreDownloadJournalEntry e;
    e.ref = d.ref;
    e.title = d.title;
    e.author = d.author.value_or(QString());
    e.coverUrl = d.coverUrl.value_or(QString());
    e.startedAtMs = d.startedAtMs;
    // A failed row must carry some kind, because the constructor would otherwise restore it as
    // interrupted.
    if (d.status == StoreDownloadStatus::failed) e.failure = d.failure ? d.failure->kind : StoreFailureKind::unknown;
    entries.push_back(std::move(e));
  }
  unattended(services_.journal->save(std::move(entries)), QStringLiteral("saving the journal"));
}

QCoro::Task<StoreStartResult> StoreDownloadsController::start(store::StoreDetail detail) {
  const QString key = detail.ref.key();
  if (isBusy(key)) co_return StoreStartResult::alreadyActive;
  if (needsFolder()) co_return StoreStartResult::needsFolder;
  // The row has to exist before enqueue(), which changes it through update() and would find
  // nothing to change or mark as failed.
  put(fresh(detail.ref, detail.title, detail.author, detail.coverUrl));
  co_return enqueue(detail.catalogDetail) ? StoreStartResult::started : StoreStartResult::refused;
}

// Unlike start(), this has only the list item, so the result comes after the catalogue has
// answered; the row is visible as preparing meanwhile.
QCoro::Task<StoreStartResult> StoreDownloadsController::startItem(store::StoreItem item) {
  if (isBusy(item.key())) co_return StoreStartResult::alreadyActive;
  if (needsFolder()) co_return StoreStartResult::needsFolder;
  put(fresh(item.ref, item.title, item.author, item.coverUrl));
  auto preparing = prepare(item.ref);
  co_return co_await std::move(preparing) ? StoreStartResult::started : StoreStartResult::refused;
}

QCoro::Task<StoreStartResult> StoreDownloadsController::resume(StoreItemRef ref) {
  const QString key = ref.key();
  const StoreDownload* d = find(key);
  // isBusy() is asked as well as canResume() because a run can still be in its last steps after
  // its row has become paused or failed.
  if (!d || !d->canResume() || isBusy(key)) co_return StoreStartResult::alreadyActive;
  if (needsFolder()) co_return StoreStartResult::needsFolder;
  // The fraction is left as it was, so the bar continues from where it stopped instead of jumping
  // back.
  update(key, [](StoreDownload& x) {
    x.status = StoreDownloadStatus::preparing;
    x.failure.reset();
    x.pausing = false;
  });
  // Details live only in memory: a download paused or failed in this session is queued again
  // directly, while one restored from the journal has to ask the catalogue first.
  const auto remembered = details_.find(key);
  if (remembered != details_.end()) {
    // Copied because enqueue() writes to details_ under the same key.
    const catalog::CatalogBookDetail detail = remembered->second;
    co_return enqueue(detail) ? StoreStartResult::started : StoreStartResult::refused;
  }
  auto preparing = prepare(ref);
  co_return co_await std::move(preparing) ? StoreStartResult::started : StoreStartResult::refused;
}

// Returns true only when the book reached the queue. Every other status of the catalogue's answer
// ends as a failed row, except a cancel, which removes the row.
QCoro::Task<bool> StoreDownloadsController::prepare(StoreItemRef ref) {
  QPointer<StoreDownloadsController> self(this);
  auto asking = services_.catalog->detail(ref);
  const StoreDetailResult result = co_await std::move(asking);
  if (!self) co_return false;
  const QString key = ref.key();
  // A cancel during preparing cannot stop the catalogue request, so it is honoured here. Erasing
  // the mark as it is read keeps it from cancelling a later download of the same book.
  if (cancelRequested_.erase(key)) {
    forget(key);
    co_return false;
  }
  switch (result.status) {
    case StoreDetailStatus::ready: co_return enqueue(result.detail->catalogDetail);
    case StoreDetailStatus::blocked:
    case StoreDetailStatus::notFound: fail(key, StoreDownloadFailure::ofKind(StoreFailureKind::unavailable)); break;
    case StoreDetailStatus::offline: fail(key, StoreDownloadFailure::ofKind(StoreFailureKind::offline)); break;
    case StoreDetailStatus::failed:
      fail(key, result.error ? StoreDownloadFailure::classify(result.error)
                             : StoreDownloadFailure::classify(QStringLiteral("failed")));
      break;
  }
  co_return false;
}

bool StoreDownloadsController::enqueue(const catalog::CatalogBookDetail& detail) {
  // This must have the same form as the key of the row's ref, for example "provider/book1", or
  // update() and fail() would not find the row.
  const QString key = detail.providerId + QLatin1Char('/') + detail.sourceId;
  // Already queued or running counts as success and adds no second entry, so one book never has
  // two runs.
  if (running_.count(key) || std::find(queue_.begin(), queue_.end(), key) != queue_.end()) return true;
  if (detail.chapters.empty()) {
    fail(key, StoreDownloadFailure::classify(QStringLiteral("No chapters to download for the book")));
    return false;
  }
  if (storesafety::blocksDetail(detail)) {
    fail(key, StoreDownloadFailure::ofKind(StoreFailureKind::unavailable));
    return false;
  }
  // Stored before pump(), because run() may start within that call and reads the detail with at().
  details_[key] = detail;
  update(key, [](StoreDownload& d) {
    d.status = StoreDownloadStatus::queued;
    d.failure.reset();
  });
  queue_.push_back(key);
  saveJournal();
  pump();
  return true;
}

// With parallel at 2 and three books queued, two start here and the third waits until a run ends
// and calls this again.
void StoreDownloadsController::pump() {
  while (static_cast<int>(running_.size()) < config_.parallel && !queue_.empty()) {
    const QString key = queue_.front();
    queue_.pop_front();
    // Marked before run() is called, since run() executes immediately up to its first suspension.
    // The slot is then already counted and pause() and cancel() can see the run.
    running_.insert(key);
    unattended(run(key), QStringLiteral("a download run"));
  }
}

QCoro::Task<void> StoreDownloadsController::run(QString key) {
  QPointer<StoreDownloadsController> self(this);
  const catalog::CatalogBookDetail detail = details_.at(key);
  update(key, [](StoreDownload& d) {
    d.status = StoreDownloadStatus::downloading;
    // Shows a sliver of progress at once, while a resumed row keeps its higher fraction.
    d.fraction = std::max(d.fraction, 0.01);
    d.failure.reset();
  });
  std::exception_ptr error;
  bool cancelledRun = false;
  try {
    // The callback holds the QPointer, not a bare this, because a report may arrive after the
    // controller has been destroyed.
    auto downloading = services_.downloader->download(
        detail, services_.downloadFolder(), key, [self, key](const StoreDownloadProgress& report) {
          if (self) self->onProgress(key, report);
        });
    const QString bookId = co_await std::move(downloading);
    if (self) {
      auto completing = complete(key, detail, bookId);
      co_await std::move(completing);
    }
  } catch (const store::DownloadCancelledException&) {
    // Only noted here, since co_await is not allowed inside a catch block and giving up has to
    // wait for the discard.
    cancelledRun = true;
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (cancelledRun) {
    // The downloader raises the same exception for pause and cancel, so the recorded requests tell
    // them apart. If the user paused and then cancelled before the run stopped, the cancel wins
    // and the files are discarded.
    if (pauseRequested_.count(key) && !cancelRequested_.count(key)) {
      markPaused(key);
    } else {
      auto givingUp = giveUp(key);
      co_await std::move(givingUp);
    }
  } else if (error) {
    // A cancel can coincide with another error, such as a lost connection; the book is then given
    // up rather than shown as failed. A pause that meets an error does become a failure.
    if (cancelRequested_.count(key)) {
      auto givingUp = giveUp(key);
      co_await std::move(givingUp);
    } else {
      fail(key, StoreDownloadFailure::classify(error));
    }
  }
  // Checked again because giving up may have suspended.
  if (!self) co_return;
  // The key stays in running_ until everything above is finished, which keeps isBusy() true during
  // the discard. It must leave before pump(), or its slot would still count as taken, and the
  // requests must go so that they do not affect the book's next run.
  running_.erase(key);
  cancelRequested_.erase(key);
  pauseRequested_.erase(key);
  publishedAt_.erase(key);
  pump();
}

void StoreDownloadsController::onProgress(const QString& key, const StoreDownloadProgress& report) {
  // The failure itself reaches run() as an exception, which also carries the reason.
  if (report.phase == StoreDownloadPhase::failed) return;
  const StoreDownload* current = find(key);
  if (!current) return;
  const bool downloadingPhase = report.phase == StoreDownloadPhase::starting ||
                                report.phase == StoreDownloadPhase::downloading ||
                                report.phase == StoreDownloadPhase::chapterDownloading ||
                                report.phase == StoreDownloadPhase::alreadyInLibrary;
  const qint64 now = stopwatch_.elapsed();
  const auto last = publishedAt_.find(key);
  // Limits how often listeners are told. If publishEvery were 200 ms, reports at 0, 50 and 210 ms
  // would publish the first and the third. A change of phase or a fraction of 1.0 goes through
  // regardless, so no stage and no end is held back.
  const bool due = last == publishedAt_.end() || now - last->second >= config_.publishEvery.count() ||
                   report.fraction >= 1.0 || current->phase != report.phase;
  if (!due) return;
  publishedAt_[key] = now;
  update(key, [&](StoreDownload& d) {
    // Fetching the cover, saving and done show as processing, and pause() does nothing in that
    // status.
    d.status = downloadingPhase ? StoreDownloadStatus::downloading : StoreDownloadStatus::processing;
    // The bar never moves back: a resumed row at 0.4 stays there while the new run reports 0.05.
    d.fraction = std::max(report.fraction, d.fraction);
    d.phase = report.phase;
    d.receivedBytes = report.receivedBytes;
    d.totalBytes = report.totalBytes;
    d.chapter = report.chapter;
    d.chapterCount = report.chapterCount;
    // complete() reads this flag to decide whether the book still needs its follow-up work.
    d.alreadyInLibrary = report.phase == StoreDownloadPhase::alreadyInLibrary;
  });
}

QCoro::Task<void> StoreDownloadsController::complete(QString key, catalog::CatalogBookDetail detail, QString bookId) {
  QPointer<StoreDownloadsController> self(this);
  const StoreDownload* d = find(key);
  // A book that was already in the library skips both steps, so its narrators are not written
  // again. The row pointer is used only here, before the first wait.
  if (d && !d->alreadyInLibrary) {
    // At most the first four narrators are stored, joined by commas.
    const QString narrators = store::narratorsOf(detail).mid(0, 4).join(QStringLiteral(", "));
    if (!narrators.isEmpty() && services_.putNarrators) {
      try {
        auto putting = services_.putNarrators(bookId, narrators);
        co_await std::move(putting);
      } catch (...) {
        // The book is already in the library at this point, so a failed extra step is noted and
        // the download still ends as done.
        diagnostics::ignoreFailure("store.download.narrators");
      }
    }
    // The controller may have gone while the narrators were being written, and services_ would go
    // with it.
    if (self && services_.afterDownload) {
      try {
        auto after = services_.afterDownload(bookId, store::StoreDetail::from(detail));
        co_await std::move(after);
      } catch (...) {
        diagnostics::ignoreFailure("store.download.after");
      }
    }
  }
  if (!self) co_return;
  details_.erase(key);
  const qint64 now = services_.nowMs();
  // Clearing cancelling and pausing matters when a request came too late to stop the run: the book
  // is then complete and the row says so.
  update(key, [&](StoreDownload& x) {
    x.status = StoreDownloadStatus::done;
    x.fraction = 1.0;
    x.bookId = bookId;
    x.cancelling = false;
    x.pausing = false;
    x.failure.reset();
    x.finishedAtMs = now;
  });
  saveJournal();
}

QCoro::Task<void> StoreDownloadsController::giveUp(QString key) {
  const StoreDownload* d = find(key);
  // Copied before forget(), which removes the row that d points to.
  const std::optional<StoreItemRef> ref = d ? std::optional<StoreItemRef>(d->ref) : std::nullopt;
  // The row disappears at once while the files are still being removed; run() holds the key in
  // running_ until that is over.
  forget(key);
  if (!ref) co_return;
  try {
    auto discarding = services_.downloader->discard(*ref);
    co_await std::move(discarding);
  } catch (...) {
    diagnostics::ignoreFailure("store.download.discard");
  }
}

void StoreDownloadsController::discardLater(StoreItemRef ref) {
  unattended(services_.downloader->discard(std::move(ref)), QStringLiteral("discarding a download's files"));
}

void StoreDownloadsController::pause(const StoreItemRef& ref) {
  const QString key = ref.key();
  const StoreDownload* d = find(key);
  if (!d || d->pausing || d->cancelling) return;
  // A queued book has no run to stop, so it becomes paused directly. Leaving the queue first keeps
  // pump() from starting it.
  if (d->status == StoreDownloadStatus::queued) {
    std::erase(queue_, key);
    markPaused(key);
  } else if (d->status == StoreDownloadStatus::downloading && running_.count(key)) {
    // Recorded before the downloader is told to stop, so run() finds the request however soon the
    // cancellation arrives. The row stays in downloading with pausing set until then.
    pauseRequested_.insert(key);
    update(key, [](StoreDownload& x) { x.pausing = true; });
    services_.downloader->cancel(key);
  }
}

void StoreDownloadsController::cancel(const StoreItemRef& ref) {
  const QString key = ref.key();
  const StoreDownload* d = find(key);
  if (!d) return;
  switch (d->status) {
    case StoreDownloadStatus::queued:
      std::erase(queue_, key);
      forget(key);
      discardLater(ref);
      break;
    case StoreDownloadStatus::preparing:
      // Nothing is downloading yet; prepare() finds this mark when the catalogue answers and
      // removes the row.
      cancelRequested_.insert(key);
      update(key, [](StoreDownload& x) { x.cancelling = true; });
      break;
    case StoreDownloadStatus::downloading:
    case StoreDownloadStatus::processing:
      if (running_.count(key)) {
        // The row stays visible as cancelling; run() removes it and discards the files once the
        // downloader has stopped.
        cancelRequested_.insert(key);
        update(key, [](StoreDownload& x) { x.cancelling = true; });
        services_.downloader->cancel(key);
      } else {
        forget(key);
      }
      break;
    case StoreDownloadStatus::paused:
    case StoreDownloadStatus::failed:
    case StoreDownloadStatus::interrupted:
      // No run is active for these rows, so the row goes immediately and the partial files are
      // removed without anyone waiting.
      forget(key);
      discardLater(ref);
      break;
    // Only the row is dropped here; the downloaded files stay, because the library book uses them
    // in place.
    case StoreDownloadStatus::done: forget(key); break;
  }
}

void StoreDownloadsController::clearFinished() {
  // Keys are collected first because remove() replaces the state that the first loop walks
  // through.
  std::vector<QString> done;
  for (const auto& d : state().downloads) {
    if (d.status == StoreDownloadStatus::done) done.push_back(d.key());
  }
  for (const QString& key : done) {
    details_.erase(key);
    std::erase(queue_, key);
    remove(key);
    saveJournal();
  }
}

QCoro::Task<void> StoreDownloadsController::resumeInterrupted() {
  QPointer<StoreDownloadsController> self(this);
  // The refs are copied because each resume changes the state. Books are resumed one after
  // another, each waiting for its catalogue answer but not for its download.
  std::vector<StoreItemRef> interrupted;
  for (const auto& d : state().downloads) {
    if (d.status == StoreDownloadStatus::interrupted) interrupted.push_back(d.ref);
  }
  for (const StoreItemRef& ref : interrupted) {
    if (!self) co_return;
    auto resuming = resume(ref);
    co_await std::move(resuming);
  }
}

}  // namespace vn::desktopstore
