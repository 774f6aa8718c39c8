// The completeness checks over the book's timeline and its chapter files.
#include "shared/features/transcription/transcript_completeness.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/book_providers.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_validity.h"

#include <QFileInfo>

#include <algorithm>

namespace vn::transcription {

namespace {

// Treats an empty string like a missing one, so that it neither reaches the resolver as an id or
// path nor counts as a source.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

// Which duration an embedded timeline's fingerprint is taken over.
enum class FingerprintSpan { sourceEnd, bookDuration };

// The values a complete coverage state of one chapter must carry.
struct CoverageArgs {
  // The resolver's fingerprint of the audio, taken over the duration that chapterArgs or
  // wholeBookArgs chose.
  std::optional<QString> canonicalFingerprint;
  qint64 total = 0;
  // Equals the canonical one when the audio has a source id; otherwise it is the fingerprint
  // stored with the book, which may be absent.
  std::optional<QString> sourceFingerprint;
  QString topology;
  // In milliseconds. For an embedded timeline the start is an offset into the shared audio; for a
  // chapter with its own file, or a whole book, it is 0.
  qint64 chapterStart = 0;
  qint64 chapterEnd = 0;
};

QCoro::Task<CoverageArgs> argsFor(audio::AudioSourceResolver& resolver, std::optional<QString> audioSourceId,
                                  QString audioPath, qint64 fingerprintDuration, std::optional<QString> bookFingerprint,
                                  QString topology, qint64 start, qint64 total) {
  CoverageArgs args;
  const std::optional<QString> sourceId = nonEmpty(audioSourceId);
  const std::optional<QString> path = nonEmpty(audioPath);
  auto canonical = co_await resolver.coverageFingerprint(sourceId, fingerprintDuration, path);
  args.canonicalFingerprint = canonical;
  // With a source id both fingerprints are the same value. Without one, the book's own fingerprint
  // stands in for the source.
  args.sourceFingerprint = nonEmpty(audioSourceId) ? canonical : bookFingerprint;
  args.total = total;
  args.topology = std::move(topology);
  args.chapterStart = start;
  // A start of 60,000 with a total of 30,000 ends at 90,000.
  args.chapterEnd = start + total;
  co_return args;
}

QCoro::Task<CoverageArgs> chapterArgs(const storage::AppPaths& paths, audio::AudioSourceResolver& resolver,
                                      const db::Book& book, const audio::ChapterTimeline& timeline,
                                      const db::BookChapter& chapter, FingerprintSpan span) {
  // An embedded chapter is a slice of one long audio. Starting at 600,000 and lasting 300,000 in a
  // source ending at 3,600,000, it is fingerprinted over 3,600,000 and must cover 600,000 to
  // 900,000. With its own file it is fingerprinted over 300,000 and must cover 0 to 300,000.
  const bool embedded = timeline.topology() == audio::AudioTopology::embeddedTimeline;
  // The span matters only for embedded timelines. The two choices give different fingerprint
  // durations when the source's end and the book's stored duration differ, so a caller must pick
  // the one its check is meant for.
  const qint64 fingerprintDuration =
      !embedded ? chapter.durationMs : (span == FingerprintSpan::sourceEnd ? timeline.sourceEndMs() : book.durationMs);
  const QString path = storage::resolvedAudioPath(paths, chapter);
  const QString topology = audio::audioTopologyName(timeline.topology());
  const qint64 start = embedded ? chapter.startMs : 0;
  auto args = co_await argsFor(resolver, chapter.audioSourceId, path, fingerprintDuration, book.audioFingerprint,
                               topology, start, chapter.durationMs);
  co_return args;
}

QCoro::Task<CoverageArgs> wholeBookArgs(const storage::AppPaths& paths, audio::AudioSourceResolver& resolver,
                                        const db::Book& book) {
  const QString path = storage::resolvedAudioPath(paths, book);
  // Described as a single file from 0 to the book's duration, whatever chapter rows exist.
  const QString topology = audio::audioTopologyName(audio::AudioTopology::singleFile);
  const qint64 start = 0;
  auto args = co_await argsFor(resolver, book.audioSourceId, path, book.durationMs, book.audioFingerprint, topology,
                               start, book.durationMs);
  co_return args;
}

// False on any failure, a missing file or an unsafe book id among them.
QCoro::Task<bool> isComplete(std::optional<QString> stateFile, CoverageArgs args) {
  // No path means no state file could be named for this book, which counts as not complete.
  if (!stateFile) co_return false;
  try {
    const bool complete = co_await transcripts::isTranscriptCoverageComplete(
        *stateFile, args.canonicalFingerprint, args.chapterEnd, args.chapterStart, args.total, args.sourceFingerprint,
        args.topology);
    co_return complete;
  } catch (...) {
    co_return false;
  }
}

// A book without logical chapters, checked as one chapter: chapter 0's state
// file, then the per-book one of older installations.
QCoro::Task<bool> wholeBookComplete(const storage::AppPaths& paths, audio::AudioSourceResolver& resolver,
                                    db::Book book) {
  const auto args = co_await wholeBookArgs(paths, resolver, book);
  const auto chapterZero = transcripts::chapterStateFile(paths, book.id, 0);
  // Either file is enough, and both are held against the same values; the older one is read only
  // when chapter 0's does not pass.
  if (co_await isComplete(chapterZero, args)) co_return true;
  const auto bookLevel = transcripts::bookStateFile(paths, book.id);
  const bool legacy = co_await isComplete(bookLevel, args);
  co_return legacy;
}

QCoro::Task<bool> chapterIsDone(const storage::AppPaths& paths, audio::AudioSourceResolver& resolver,
                                const db::Book& book, const audio::ChapterTimeline& timeline,
                                const db::BookChapter& chapter, FingerprintSpan span) {
  try {
    // Inside the try, so audio that cannot be resolved also counts as not done: in doubt a chapter
    // is reported unfinished, not finished.
    const auto args = co_await chapterArgs(paths, resolver, book, timeline, chapter, span);
    const auto stateFile = transcripts::chapterStateFile(paths, book.id, int(chapter.chapterIndex));
    const bool done = co_await isComplete(stateFile, args);
    co_return done;
  } catch (...) {
    co_return false;
  }
}

// The book and chapters are taken by value, so the coroutine owns them across its awaits.
QCoro::Task<bool> everyChapterDone(const storage::AppPaths& paths, audio::AudioSourceResolver& resolver, db::Book book,
                                   std::vector<db::BookChapter> chapters, FingerprintSpan span) {
  const auto timeline = audio::ChapterTimeline::fromChapters(paths, chapters, book.durationMs);
  for (const db::BookChapter& chapter : timeline.logicalChapters()) {
    // Stops at the first unfinished chapter, so the remaining files are not read.
    if (!co_await chapterIsDone(paths, resolver, book, timeline, chapter, span)) co_return false;
  }
  co_return true;
}

// The milliseconds a coverage file holds for the described audio; 0 unless
// it and its transcript exist and it belongs to that audio, and on any error
// (a file over the state files' size or nesting caps among them).
qint64 coveredFor(const std::optional<QString>& stateFile, const CoverageArgs& args) {
  if (!stateFile) return 0;
  try {
    // A state file without its transcript counts as nothing, since there is no text behind the
    // coverage it claims.
    if (!QFileInfo(*stateFile).isFile() || !QFileInfo(transcripts::transcriptFileForState(*stateFile)).isFile()) {
      return 0;
    }
    const std::optional<transcripts::TranscriptCoverage> read = transcripts::readCoverageFile(*stateFile);
    if (!read) return 0;
    const transcripts::TranscriptCoverage& coverage = *read;
    // Coverage recorded for other audio, or for other chapter bounds, does not count towards this
    // book's progress.
    if (!coverage.matches(args.canonicalFingerprint, args.chapterEnd, args.chapterStart, args.total,
                          args.sourceFingerprint, args.topology)) {
      return 0;
    }
    // Clamped per chapter, so that one file cannot contribute more than its chapter's length and
    // hide gaps in others.
    return std::clamp<qint64>(coverage.coveredMs(), 0, args.total);
  } catch (...) {
    return 0;
  }
}

}  // namespace

QCoro::Task<double> TranscriptCompleteness::checkpointProgress(QString bookId) {
  try {
    const auto book = co_await books_->findById(bookId);
    // Also keeps the division at the end away from zero.
    if (!book || book->durationMs < 1) co_return 0.0;
    const auto chapters = co_await books_->chaptersFor(bookId);
    const auto timeline = audio::ChapterTimeline::fromChapters(*paths_, chapters, book->durationMs);
    qint64 covered = 0;
    if (chapters.empty() || timeline.logicalChapters().empty()) {
      const auto args = co_await wholeBookArgs(*paths_, *resolver_, *book);
      // The two files describe the same audio, so the second is read only when the first gives 0;
      // adding them would count the same milliseconds twice.
      covered = coveredFor(transcripts::bookStateFile(*paths_, bookId), args);
      if (covered == 0) covered = coveredFor(transcripts::chapterStateFile(*paths_, bookId, 0), args);
    } else {
      for (const db::BookChapter& chapter : timeline.logicalChapters()) {
        const auto args =
            co_await chapterArgs(*paths_, *resolver_, *book, timeline, chapter, FingerprintSpan::sourceEnd);
        covered += coveredFor(transcripts::chapterStateFile(*paths_, bookId, int(chapter.chapterIndex)), args);
      }
    }
    // Chapters covering 90,000 and 30,000 ms of a 600,000 ms book give 0.2. Chapter lengths may
    // add up to more than the book's duration, hence the upper bound.
    co_return std::clamp(double(covered) / double(book->durationMs), 0.0, 1.0);
  } catch (...) {
    // Progress is only for display, so a failure reads as 0 rather than reaching the caller.
    co_return 0.0;
  }
}

QCoro::Task<bool> TranscriptCompleteness::resumable(QString bookId, std::optional<ChapterScope> scope) {
  // Unlike checkpointProgress, lets database errors through; the caller must handle them.
  const auto book = co_await books_->findById(bookId);
  if (!book) co_return false;
  const auto chapters = co_await books_->chaptersFor(bookId);
  const auto timeline = audio::ChapterTimeline::fromChapters(*paths_, chapters, book->durationMs);
  if (chapters.empty() || timeline.logicalChapters().empty()) {
    std::optional<QString> stateFile = transcripts::chapterStateFile(*paths_, bookId, 0);
    if (!stateFile || !QFileInfo(*stateFile).isFile()) stateFile = transcripts::bookStateFile(*paths_, bookId);
    // A book without chapters needs a state file from an earlier run to be resumable. For one with
    // chapters a missing file makes the chapter unfinished, so the answer below is true.
    if (!stateFile || !QFileInfo(*stateFile).isFile()) co_return false;
    const auto args = co_await wholeBookArgs(*paths_, *resolver_, *book);
    // Only the file found first is judged, chapter 0's before the per-book one.
    const bool complete = co_await isComplete(stateFile, args);
    co_return !complete;
  }
  for (const db::BookChapter& chapter : timeline.logicalChapters()) {
    // Without a scope every logical chapter is looked at. A scope that names no existing chapter
    // leaves nothing unfinished and gives false.
    if (scope && !scope->contains(int(chapter.chapterIndex))) continue;
    if (!co_await chapterIsDone(*paths_, *resolver_, *book, timeline, chapter, FingerprintSpan::sourceEnd)) {
      co_return true;
    }
  }
  co_return false;
}

TranscriptCompleteness::TranscriptCompleteness(std::shared_ptr<db::BookDao> books,
                                               std::shared_ptr<audio::AudioSourceResolver> resolver,
                                               std::shared_ptr<const storage::AppPaths> paths)
    : books_(std::move(books)), resolver_(std::move(resolver)), paths_(std::move(paths)) {}

QCoro::Task<ChapterScope> TranscriptCompleteness::transcribedChapterIdxs(QString bookId) {
  const auto book = co_await books_->findById(bookId);
  if (!book) co_return ChapterScope{};
  const auto chapters = co_await books_->chaptersFor(bookId);
  // A book without chapter rows is reported as its chapter 0, so callers can treat it like a book
  // with one chapter.
  if (chapters.empty()) {
    const bool full = co_await isFullyTranscribed(bookId);
    co_return full ? ChapterScope{0} : ChapterScope{};
  }
  const auto timeline = audio::ChapterTimeline::fromChapters(*paths_, chapters, book->durationMs);
  ChapterScope done;
  for (const db::BookChapter& chapter : timeline.logicalChapters()) {
    if (co_await chapterIsDone(*paths_, *resolver_, *book, timeline, chapter, FingerprintSpan::sourceEnd)) {
      // Keyed by the stored chapter index, not the position in the timeline, to match the scopes
      // callers pass.
      done.insert(int(chapter.chapterIndex));
    }
  }
  co_return done;
}

QCoro::Task<bool> TranscriptCompleteness::scopeTranscribed(QString bookId, ChapterScope chapterIdxs) {
  const auto done = co_await transcribedChapterIdxs(bookId);
  // std::includes needs both ranges sorted in the same order. With 0, 1 and 3 done, a scope of 1
  // and 3 passes and one of 1 and 2 does not; an empty scope always passes.
  co_return std::includes(done.begin(), done.end(), chapterIdxs.begin(), chapterIdxs.end());
}

QCoro::Task<bool> TranscriptCompleteness::isFullyTranscribed(QString bookId) {
  const auto book = co_await books_->findById(bookId);
  // A book of unknown length cannot be shown to be covered, so it is not complete.
  if (!book || book->durationMs <= 0) co_return false;
  auto chapters = co_await books_->chaptersFor(bookId);
  // The timeline can be empty although chapter rows exist. That case must take the whole-book
  // path, because everyChapterDone answers true when it has no chapter to check.
  const bool noLogical =
      chapters.empty() ||
      audio::ChapterTimeline::fromChapters(*paths_, chapters, book->durationMs).logicalChapters().empty();
  if (noLogical) {
    const bool whole = co_await wholeBookComplete(*paths_, *resolver_, *book);
    co_return whole;
  }
  const bool all =
      co_await everyChapterDone(*paths_, *resolver_, *book, std::move(chapters), FingerprintSpan::sourceEnd);
  co_return all;
}

// The check behind transcriptCompletionProvider. It differs from isFullyTranscribed in taking
// embedded fingerprints over the book's duration instead of the source's end, and in asking for a
// transcript path when there are no chapters.
QCoro::Task<bool> TranscriptCompleteness::completionOf(QString bookId) {
  const auto book = co_await books_->findById(bookId);
  if (!book) co_return false;
  auto chapters = co_await books_->chaptersFor(bookId);
  if (!chapters.empty()) {
    const bool all =
        co_await everyChapterDone(*paths_, *resolver_, *book, std::move(chapters), FingerprintSpan::bookDuration);
    co_return all;
  }
  // Without a transcript to resolve, the state files are not even read.
  if (!storage::resolvedTranscriptPath(*paths_, *book)) co_return false;
  const bool whole = co_await wholeBookComplete(*paths_, *resolver_, *book);
  co_return whole;
}

const services::NotifierProviderFamily<TranscriptCompletionNotifier, QString> transcriptCompletionProvider{
    "transcriptCompletionProvider",
    [](services::Ref& ref, const QString& bookId) {
      // Rebuilt whenever the book row, its chapter list or its transcript
      // files change.
      ref.watch(db::bookByIdStreamProvider(bookId));
      ref.watch(db::chaptersStreamProvider(bookId));
      ref.watch(transcripts::transcriptFilesProvider(bookId));
      // Read, not watched: a change of these services alone does not rebuild the notifier.
      auto checks = std::make_shared<TranscriptCompleteness>(ref.read(db::bookDaoProvider),
                                                             ref.read(audio::audioSourceResolverProvider),
                                                             ref.read(storage::appPathsProvider));
      // Takes the checks as a parameter, so the coroutine holds its own reference and they live
      // until the answer is there, even if the notifier is disposed first.
      auto run = [](std::shared_ptr<TranscriptCompleteness> c, QString id) -> QCoro::Task<bool> {
        const bool complete = co_await c->completionOf(id);
        co_return complete;
      };
      return std::make_shared<TranscriptCompletionNotifier>(run(checks, bookId));
    },
    services::Lifetime::autoDispose};

}  // namespace vn::transcription
