// Recovery at the controller's construction: books whose alignment was queued
// or running go back to "ready_to_align", interrupted jobs become paused (or
// need attention when an older pipeline owns them), and stray job files in
// the books folder are removed.
#include "shared/core/alignment/controller/ebook_alignment_controller.h"

#include "shared/core/alignment/jobs/ebook_sync_job_files.h"
#include "shared/core/db/app_database.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace vn::alignmentcontroller {

namespace {

bool isFinished(const QString& status) {
  return status == QLatin1String("ready") || status == QLatin1String("cancelled") || status == QLatin1String("failed");
}

// Temporary files, and aligned or checkpoint files that no job row owns.
void cleanBooksFolder(const QString& folder, const std::set<QString>& stems) {
  static const QRegularExpression pattern(
      QStringLiteral("^(.+\\.ebook-sync)\\.(checkpoint|aligned)\\.json(\\.tmp)?$"));
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) continue;
    if (!match.captured(3).isEmpty() || !stems.count(match.captured(1))) QFile::remove(dir.filePath(name));
  }
}

}  // namespace

QCoro::Task<void> EbookAlignmentController::recover() {
  std::set<QString> stems;
  try {
    const std::vector<db::Book> books = co_await deps_.db->bookDao().findRecoverableEbookAlignments();
    for (const db::Book& b : books) co_await deps_.db->bookDao().setEbookAlignmentState(b.id, QStringLiteral("ready_to_align"));
    const std::vector<db::EbookSyncJob> jobs = co_await deps_.store->allJobs();
    std::set<QString> shown;
    for (const db::EbookSyncJob& job : jobs) {
      stems.insert(alignmentjobs::ebookSyncJobStem(job.bookId, job.id));
      bool written = false;
      alignmentjobs::EbookSyncJobUpdate update;
      if (job.pipelineVersion != alignmentjobs::kEbookSyncPipelineVersion && !isFinished(job.status)) {
        update.errorCode = QStringLiteral("pipeline_changed");
        written = co_await deps_.store->updateJob(job.id, QStringLiteral("needs_attention"), update);
      } else if (job.status == QLatin1String("queued") || job.status == QLatin1String("running")) {
        update.errorCode = QStringLiteral("interrupted");
        written = co_await deps_.store->updateJob(job.id, QStringLiteral("paused"), update);
      }
      if (job.status == QLatin1String("running")) {
        diagnostics::AppLog::event(QStringLiteral("ebook-sync-interrupted"),
                                   QStringLiteral("The previous e-book sync ended before an error was recorded."),
                                   diagnostics::AppLogLevel::error);
      }
      if (disposed_ || !shown.insert(job.bookId).second) continue;
      std::optional<db::EbookSyncJob> row = job;
      if (written) row = co_await deps_.store->getJob(job.id);
      if (row) show(*row);
    }
  } catch (...) {
    diagnostics::AppLog::error(QStringLiteral("ebook-sync-recovery"), std::current_exception());
    co_return;
  }
  try {
    cleanBooksFolder(deps_.paths->books(), stems);
  } catch (...) {
    // The clean-up is tried again at the next recovery.
    diagnostics::ignoreFailure("alignment.cleanBooksFolder");
  }
}

}  // namespace vn::alignmentcontroller
