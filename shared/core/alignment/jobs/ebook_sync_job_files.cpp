// Names of an alignment job's files and the containment checks.
#include "shared/core/alignment/jobs/ebook_sync_job_files.h"


namespace vn::alignmentjobs {

namespace {
// Builds the names of a job's files by adding suffixes to one stem, and vets job ids before they
// enter such a name.
constexpr int kMaxJobIdLength = 128;
}

// Book "b1" and job "7f" give "b1.7f.ebook-sync", and the aligned file is then
// "b1.7f.ebook-sync.aligned.json".
QString ebookSyncJobStem(const QString& bookId, const QString& jobId) {
  return bookId + QLatin1Char('.') + jobId + QStringLiteral(".ebook-sync");
}

QString ebookSyncAlignedName(const QString& stem) { return stem + QStringLiteral(".aligned.json"); }

QString ebookSyncCheckpointName(const QString& stem) { return stem + QStringLiteral(".checkpoint.json"); }

QStringList ebookSyncSideFileNames(const QString& stem) {
  return {ebookSyncAlignedName(stem), stem + QStringLiteral(".partial.json"), ebookSyncCheckpointName(stem),
          stem + QStringLiteral(".job.json")};
}

bool isSafeJobId(const QString& jobId) {
  if (jobId.isEmpty() || jobId.size() > kMaxJobIdLength) return false;
  for (const QChar c : jobId) {
    // Comparing code units admits ASCII only; letters of other scripts, dots and slashes all fail.
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vn::alignmentjobs
