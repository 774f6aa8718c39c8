// The demo environment's downloader.
#include "desktop/data/store/simulated_downloader.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/store/store_download_failure.h"
#include "shared/core/util/clock/clock_delay.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QDateTime>

namespace vn::desktopstore {

// Plays a download as timed progress reports and then writes a book and its chapters to the
// database. A run first looks for a live book of the same source, then marks its key active, steps
// through the reports, saves and unmarks the key. Cancelling only leaves a mark, which the run
// notices between steps. The liveness token is checked after the waits, because the downloader may
// be destroyed while a run is suspended.
SimulatedStoreDownloader::SimulatedStoreDownloader(std::shared_ptr<db::AppDatabase> database,
                                                   std::shared_ptr<clock::Clock> clock)
    : database_(std::move(database)), clock_(std::move(clock)) {}

// Only a key with an active run is marked. A mark left for an idle key would stay in the set and
// end the next download of that key at its first step.
void SimulatedStoreDownloader::cancel(QString key) {
  if (active_.count(key)) cancelled_.insert(key);
}

QCoro::Task<void> SimulatedStoreDownloader::discard(store::StoreItemRef ref) {
  discardedKeys << ref.key();
  co_return;
}

QCoro::Task<QString> SimulatedStoreDownloader::download(catalog::CatalogBookDetail detail,
                                                        std::optional<QString> folder, QString key,
                                                        StoreProgressCallback onProgress) {
  startedKeys << key;
  folders.push_back(folder);
  const auto run = liveness_.run();
  // A copy held by the run keeps the database alive across the waits even if the downloader goes
  // away.
  const std::shared_ptr<db::AppDatabase> database = database_;
  auto dao = std::make_shared<db::BookDao>(*database);
  auto finding = dao->imports().findLiveBySource(detail.providerId, detail.sourceId);
  const std::optional<db::Book> existing = co_await std::move(finding);
  if (run.ended()) throw store::DownloadCancelledException();
  if (existing) {
    onProgress(StoreDownloadProgress::of(1.0, StoreDownloadPhase::alreadyInLibrary));
    co_return existing->id;
  }
  active_.insert(key);
  // Touches members, so after a wait it may run only once the liveness check has passed; the paths
  // that find the run ended throw without it.
  auto leave = [this, key] {
    active_.erase(key);
    cancelled_.erase(key);
  };
  const int n = static_cast<int>(detail.chapters.size());
  for (int i = 1; i <= kSteps; ++i) {
    if (cancelled_.count(key)) {
      leave();
      throw store::DownloadCancelledException();
    }
    auto waiting = clock::sleepFor(clock_, kStep);
    co_await std::move(waiting);
    if (run.ended()) throw store::DownloadCancelledException();
    // With 24 steps the failure comes at step 13. Erasing the key makes the condition true once,
    // so a retry of the same key runs through.
    if (i > kSteps / 2 && failOnce.erase(key)) {
      leave();
      throw store::StoreDownloadError(QStringLiteral("Download interrupted (connection reset): mock"), true);
    }
    StoreDownloadProgress report;
    // Climbs from 0.045 at step 1 through 0.43 at step 12 to 0.85 at step 24, staying below the
    // 0.95 reported for saving.
    report.fraction = 0.01 + 0.84 * i / kSteps;
    report.phase = n == 1 ? StoreDownloadPhase::downloading : StoreDownloadPhase::chapterDownloading;
    report.receivedBytes = qint64{i} * 120'000;
    report.totalBytes = 2'880'000;
    // Spreads the chapters evenly over the steps, counting from 1. With 3 chapters, steps 1 to 8
    // report chapter 1, steps 9 to 16 chapter 2 and steps 17 to 24 chapter 3.
    report.chapter = (n * (i - 1)) / kSteps + 1;
    report.chapterCount = n;
    onProgress(report);
  }
  // Catches a cancel that arrived during the last step, after the loop's own check.
  if (cancelled_.count(key)) {
    leave();
    throw store::DownloadCancelledException();
  }
  onProgress(StoreDownloadProgress::of(0.95, StoreDownloadPhase::saving));
  const QString bookId = uuid::uuidV4();
  db::BooksCompanion::InsertOptions options;
  options.author = std::optional<QString>(detail.author);
  options.synopsis = detail.synopsis;
  options.sourceProvider = std::optional<QString>(detail.providerId);
  options.sourceId = std::optional<QString>(detail.sourceId);
  options.chapterCount = std::optional<qint64>(n);
  options.genre = detail.genre;
  db::BooksCompanion book = db::BooksCompanion::insert(bookId, detail.title, bookId + QStringLiteral(".mp3"),
                                                       detail.durationSecs.value_or(0) * 1000,
                                                       QDateTime::currentDateTime(), options);
  book.sourceUrl = std::optional<QString>(detail.sourceUrl);
  // The error is kept so that the liveness check and the unmarking of the key come before it is
  // raised again; a run that has ended reports cancellation instead.
  std::exception_ptr error;
  try {
    auto inserting = dao->imports().insertBook(std::move(book));
    co_await std::move(inserting);
    std::vector<db::BookChaptersCompanion> chapters;
    for (int i = 0; i < n; ++i) {
      const catalog::CatalogChapter& c = detail.chapters[static_cast<size_t>(i)];
      chapters.push_back(db::BookChaptersCompanion::insert(bookId, i, c.title, bookId + QStringLiteral(".mp3"),
                                                           c.durationSecs.value_or(0) * 1000));
    }
    auto addingChapters = dao->imports().insertChapters(std::move(chapters));
    co_await std::move(addingChapters);
  } catch (...) {
    error = std::current_exception();
  }
  if (run.ended()) throw store::DownloadCancelledException();
  leave();
  if (error) std::rethrow_exception(error);
  onProgress(StoreDownloadProgress::of(1.0, StoreDownloadPhase::done));
  co_return bookId;
}

}  // namespace vn::desktopstore
