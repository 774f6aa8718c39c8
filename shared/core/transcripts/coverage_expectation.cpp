// Chapter chapterSlots and expected coverage values.
#include "shared/core/transcripts/coverage_expectation.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/storage/app_paths.h"

#include <map>
#include <tuple>

namespace vn::transcripts {

namespace {

// Together with the overload below, this makes an empty text and a missing one the same, so an
// empty id or path never counts as present.
std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

// Fingerprints of one call, remembered per (source id, path, duration).
class FingerprintMemo {
 public:
  explicit FingerprintMemo(audio::AudioSourceResolver& resolver) : resolver_(resolver) {}

  QCoro::Task<std::optional<QString>> of(std::optional<QString> sourceId, QString storedPath, qint64 durationMs) {
    // The key uses the resolved path, so stored paths that resolve to the same place share one
    // entry. A path that cannot be resolved is used as stored.
    const QString path = resolver_.paths()->resolve(nonEmpty(storedPath)).value_or(storedPath);
    const Key key{sourceId.value_or(QString()), sourceId.has_value(), path, durationMs};
    if (auto it = memo_.find(key); it != memo_.end()) {
      // A copy: QCoro moves from a co_returned lvalue, which would empty the
      // remembered fingerprint for the next chapter of the same file.
      std::optional<QString> remembered = it->second;
      co_return remembered;
    }
    auto fingerprint = co_await resolver_.coverageFingerprint(nonEmpty(sourceId), durationMs, nonEmpty(path));
    // A missing fingerprint is remembered too, so a source without one is asked about once per
    // call and not again for each chapter.
    memo_.emplace(key, fingerprint);
    co_return fingerprint;
  }

 private:
  using Key = std::tuple<QString, bool, QString, qint64>;
  audio::AudioSourceResolver& resolver_;
  std::map<Key, std::optional<QString>> memo_;
};

}  // namespace

std::vector<ChapterSlot> coverageSlotsFor(const db::Book& book, const std::vector<db::BookChapter>& logicalChapters) {
  std::vector<ChapterSlot> chapterSlots;
  if (logicalChapters.empty()) {
    // A book without chapters and without a known length gets no slot at all, so nothing is
    // expected of it.
    if (book.durationMs > 0) chapterSlots.push_back({std::nullopt, 0, true, book.durationMs, true, std::nullopt});
    return chapterSlots;
  }
  for (const db::BookChapter& chapter : logicalChapters) {
    // Chapters without a length are left out, but the others keep their own chapterIndex: with
    // chapters 0, 1, 2 and no length for 1, the slots carry 0 and 2. A slot's position in the list
    // is therefore not its chapter index.
    if (chapter.durationMs < 1) continue;
    chapterSlots.push_back({nonEmpty(chapter.chapterId), int(chapter.chapterIndex), true, chapter.durationMs, false, chapter});
  }
  return chapterSlots;
}

// The book and the chapters are taken by value because the coroutine can suspend while their owner
// goes away. `resolver` is only referenced, here and in the memo, and must live until the task has
// finished.
QCoro::Task<std::vector<CoverageExpectation>> coverageExpectationsFor(db::Book book,
                                                                      audio::AudioSourceResolver& resolver,
                                                                      std::vector<db::BookChapter> chapters) {
  std::optional<audio::ChapterTimeline> timeline;
  if (!chapters.empty()) timeline = audio::ChapterTimeline::fromChapters(*resolver.paths(), chapters, book.durationMs);
  const std::vector<ChapterSlot> chapterSlots =
      coverageSlotsFor(book, timeline ? timeline->logicalChapters() : std::vector<db::BookChapter>{});
  FingerprintMemo memo(resolver);
  std::vector<CoverageExpectation> out;
  // Slots are handled one after another, each awaited before the next, so a chapter finds the
  // fingerprint that an earlier one of the same file left in the memo.
  for (const ChapterSlot& slot : chapterSlots) {
    CoverageExpectation e;
    e.chapterIndex = slot.chapterIndex;
    e.chapterId = slot.chapterId;
    e.totalMs = slot.expectedTotalMs;
    if (!slot.row || !timeline) {
      e.canonicalFingerprint = co_await memo.of(book.audioSourceId, book.audioPath, book.durationMs);
      // With a source id, both fingerprints are the same value. Without one, the source
      // fingerprint is the one stored with the book, which may differ from the one just computed
      // or be missing.
      e.sourceFingerprint = nonEmpty(book.audioSourceId) ? e.canonicalFingerprint : book.audioFingerprint;
      e.sourceTopology = audio::audioTopologyName(audio::AudioTopology::singleFile);
      e.chapterStartMs = 0;
      e.chapterEndMs = slot.expectedTotalMs;
    } else {
      const db::BookChapter& row = *slot.row;
      const bool embedded = timeline->topology() == audio::AudioTopology::embeddedTimeline;
      // In an embedded timeline the chapters are parts of one source, so the duration passed is
      // the end of that source and not the chapter's length. Chapters with the same source id and
      // path then share one memo entry; with the row's duration, each length would give a key of
      // its own.
      e.canonicalFingerprint =
          co_await memo.of(row.audioSourceId, row.audioPath, embedded ? timeline->sourceEndMs() : row.durationMs);
      e.sourceFingerprint = nonEmpty(row.audioSourceId) ? e.canonicalFingerprint : book.audioFingerprint;
      e.sourceTopology = audio::audioTopologyName(timeline->topology());
      // An embedded chapter of 30000 ms that starts at 60000 spans 60000 to 90000 of the source. A
      // chapter with its own file spans 0 to 30000.
      e.chapterStartMs = embedded ? row.startMs : 0;
      e.chapterEndMs = e.chapterStartMs + slot.expectedTotalMs;
    }
    out.push_back(std::move(e));
  }
  co_return out;
}

}  // namespace vn::transcripts
