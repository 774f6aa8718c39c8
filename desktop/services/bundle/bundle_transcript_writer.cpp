// Writing a bundle's transcripts into the books folder.
#include "desktop/services/bundle/bundle_transcript_writer.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/services/bundle/bundle_journal.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/library_sync/bundle_chapter_coverage.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/transcript_normalise.h"
#include "shared/core/transcripts/coverage_expectation.h"
#include "shared/core/transcripts/transcript_progress.h"
#include "shared/core/util/async/worker_task.h"

#include <QFile>

#include <cerrno>
#include <map>

namespace vn::bundle {

namespace {

// Local chapter index → wire chapter id, as the phone names the chapters.
std::map<int, QString> chapterIdsOf(const storage::AppPaths& paths, const db::Book& book,
                                    const std::vector<db::BookChapter>& chapters) {
  std::map<int, QString> ids;
  // A book without chapter rows is treated as a single chapter 0 with a fixed id.
  if (chapters.empty()) {
    ids[0] = QStringLiteral("book-0");
    return ids;
  }
  // The ids come from the timeline's logical chapters, not from the rows directly, so the keys are
  // logical chapter indexes.
  const audio::ChapterTimeline timeline = audio::ChapterTimeline::fromChapters(paths, chapters, book.durationMs);
  for (const db::BookChapter& row : timeline.logicalChapters()) {
    ids[int(row.chapterIndex)] = phoneengine::wireChapterIdFor(row);
  }
  return ids;
}

// A file that is not there counts as removed. One that cannot be deleted throws, which ends the
// whole write.
void removeIfThere(const QString& path) {
  if (!QFile::exists(path) || QFile::remove(path)) return;
  throw platform::FileSystemError(QStringLiteral("Cannot delete file"), path, platform::OsError::fromErrno(errno));
}

// Must run under the book's lock, which writeBundleTranscripts takes. Chapters are handled one
// after another, files first, and the book's row is marked once at the end from what was really
// written.
QCoro::Task<BundleTranscriptsWritten> writeLocked(BundleTranscriptTarget t, std::vector<BundleTranscriptWrite> writes) {
  BundleTranscriptsWritten result;
  bool allowed = true;
  // Asked inside the lock, so the answer is not outdated by a wait for it. Without a callback,
  // writing is allowed.
  if (t.mayWrite) {
    QCoro::Task<bool> asking = t.mayWrite();
    allowed = co_await std::move(asking);
  }
  if (!allowed) {
    result.blocked = true;
    co_return result;
  }
  QCoro::Task<std::optional<db::Book>> finding = t.dao->findById(t.bookId);
  const std::optional<db::Book> book = co_await std::move(finding);
  // A book that is gone gives an empty result with blocked left false, which tells it apart from a
  // refusal.
  if (!book) co_return result;
  QCoro::Task<std::vector<db::BookChapter>> loading = t.dao->chaptersFor(t.bookId);
  const std::vector<db::BookChapter> chapters = co_await std::move(loading);
  QCoro::Task<std::vector<transcripts::CoverageExpectation>> expecting =
      transcripts::coverageExpectationsFor(*book, *t.resolver, chapters);
  const std::vector<transcripts::CoverageExpectation> expectations = co_await std::move(expecting);
  const std::map<int, QString> ids = chapterIdsOf(*t.paths, *book, chapters);
  std::map<QString, transcripts::CoverageExpectation> expected;
  for (const auto& e : expectations) {
    // An expectation whose chapter has no wire id is left out, so it can neither be written nor
    // count towards completeness.
    const auto id = ids.find(e.chapterIndex);
    if (id != ids.end()) expected.emplace(id->second, e);
  }

  bool legacyRemoved = false;
  for (const BundleTranscriptWrite& write : writes) {
    const auto found = expected.find(write.chapterId);
    // Chapters the book does not have are skipped, and so is a second transcript for a chapter
    // already written. If the first one was refused, a later one for the same chapter still gets
    // its turn.
    if (found == expected.end() || result.written.count(write.chapterId)) continue;
    const transcripts::CoverageExpectation expectation = found->second;
    const QString file = write.file;
    const qint64 sourceMs = write.durationMs;
    const qint64 targetMs = expectation.totalMs;
    QCoro::Task<std::optional<sync::NormalisedTranscript>> fitting =
        async::onWorker([file, sourceMs, targetMs]() -> std::optional<sync::NormalisedTranscript> {
          QFile in(file);
          if (!in.open(QIODevice::ReadOnly)) {
            throw platform::FileSystemError(QStringLiteral("Cannot open"), file, platform::OsError::fromErrno(errno));
          }
          // Checked before reading, so an oversized file is never loaded; a file of exactly the
          // limit is accepted.
          if (in.size() > sync::kMaxTranscriptFileBytes) return std::nullopt;
          const QByteArray bytes = in.readAll();
          if (in.error() != QFileDevice::NoError) {
            throw platform::FileSystemError(QStringLiteral("Cannot read"), file, platform::OsError::fromErrno(errno));
          }
          return sync::normaliseTranscriptJson(bytes, sourceMs, targetMs);
        });
    const std::optional<sync::NormalisedTranscript> normalised = co_await std::move(fitting);
    // A transcript that is too large or cannot be normalised costs only its own chapter. Failures
    // to open or read throw instead and stop the remaining chapters.
    if (!normalised) continue;
    const int index = expectation.chapterIndex;
    // The transcript goes before its state file, so that a failure in between cannot leave a new
    // state claiming coverage for a transcript that was not written.
    QCoro::Task<void> writingTranscript =
        writeBytesAtomically(t.paths->chapterTranscript(t.bookId, index), normalised->bytes);
    co_await std::move(writingTranscript);
    // Noted as soon as the transcript is replaced, so the caller knows of the chapter even when a
    // later step throws.
    if (t.touched) t.touched->insert(index);
    QCoro::Task<transcripts::TranscriptCoverage> covering = sync::completeChapterCoverage(expectation, write.provenance);
    const transcripts::TranscriptCoverage coverage = co_await std::move(covering);
    QCoro::Task<void> writingState = writeBytesAtomically(t.paths->chapterTranscriptState(t.bookId, index),
                                                          QByteArray::fromStdString(coverage.toJson().dump()));
    co_await std::move(writingState);
    // The book-wide transcript and state go once chapter 0 has both files of its own. The flag is
    // kept for the choice of marking below.
    if (index == 0) {
      removeIfThere(t.paths->bookTranscript(t.bookId));
      removeIfThere(t.paths->bookTranscriptState(t.bookId));
      legacyRemoved = true;
    }
    result.written.insert(write.chapterId);
  }
  // With nothing written, the book's row stays as it was.
  if (result.written.empty()) co_return result;

  bool complete = !expected.empty();
  // Every expected chapter has to be written in this run: two out of three gives false.
  for (const auto& [id, e] : expected) complete = complete && result.written.count(id);
  // An update may bring only some chapters while the others are already complete on disk. If one
  // of three was written and the other two are complete, the book is complete after all. all_of is
  // true for an empty list, hence the test for emptiness.
  if (!complete && t.isUpdate) {
    QCoro::Task<std::vector<transcripts::ChapterTranscriptProgress>> reading =
        transcripts::readChapterTranscriptProgress(*t.dao, t.bookId, transcripts::TranscriptSidecars::standard(t.paths));
    const auto progress = co_await std::move(reading);
    complete = !progress.empty() &&
               std::all_of(progress.begin(), progress.end(), [](const auto& p) { return p.complete; });
  }
  // The row is given chapter 0's file name, whichever chapters were written.
  const QString first = storage::lastPathComponent(t.paths->chapterTranscript(t.bookId, 0));
  if (complete) {
    // Read again because the first copy dates from before the chapter writes and their awaits.
    QCoro::Task<std::optional<db::Book>> again = t.dao->findById(t.bookId);
    const std::optional<db::Book> now = co_await std::move(again);
    const QString legacy = storage::lastPathComponent(t.paths->bookTranscript(t.bookId));
    // Here the row still names the book-wide file that was just deleted, so it is pointed at
    // chapter 0's file by a marking of its own.
    if (legacyRemoved && now && now->transcriptPath == legacy) {
      QCoro::Task<qint64> marking = t.dao->markTranscriptReady(t.bookId, first);
      co_await std::move(marking);
    } else {
      QCoro::Task<void> marking = transcripts::markTranscriptComplete(*t.dao, t.bookId, first);
      co_await std::move(marking);
    }
    // Reached only for a complete book; a partial one keeps its post-import intent.
    QCoro::Task<qint64> intent = t.dao->setPostImportIntent(t.bookId, QStringLiteral("completed"));
    co_await std::move(intent);
    QCoro::Task<qint64> pending = t.dao->setAutoTranscribePending(t.bookId);
    co_await std::move(pending);
  } else {
    QCoro::Task<qint64> marking = t.dao->markTranscriptPartial(t.bookId, first);
    co_await std::move(marking);
  }
  result.complete = complete;
  co_return result;
}

}  // namespace

QCoro::Task<BundleTranscriptsWritten> writeBundleTranscripts(BundleTranscriptTarget target,
                                                             std::vector<BundleTranscriptWrite> writes) {
  // Copied out first because the order in which a call's arguments are evaluated is unspecified:
  // the capture below could empty the target before its id was read.
  const QString bookId = target.bookId;
  const std::shared_ptr<storage::BookLifecycleLock> locks = target.locks;
  return locks->run<BundleTranscriptsWritten>(
      bookId, [target = std::move(target), writes = std::move(writes)] { return writeLocked(target, writes); });
}

}  // namespace vn::bundle
