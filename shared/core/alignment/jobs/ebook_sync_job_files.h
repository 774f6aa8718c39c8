// The files of an alignment job in the books folder, all named from the job's
// stem "<bookId>.<jobId>.ebook-sync", and the checks that keep names taken
// from outside (a bundle's job id, an artifact's file name) inside that folder.
#pragma once

#include <QString>
#include <QStringList>

namespace vn::alignmentjobs {

// bookId + "." + jobId + ".ebook-sync".
QString ebookSyncJobStem(const QString& bookId, const QString& jobId);

// The four files a job may leave: aligned, partial, checkpoint and job.
QString ebookSyncAlignedName(const QString& stem);
QString ebookSyncCheckpointName(const QString& stem);
QStringList ebookSyncSideFileNames(const QString& stem);

// A job id that may become part of a file name: 1 to 128 characters of
// A-Z, a-z, 0-9 and "-" (a UUID passes). Anything else could name a file
// outside the books folder.
bool isSafeJobId(const QString& jobId);

}  // namespace vn::alignmentjobs
