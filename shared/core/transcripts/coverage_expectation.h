// What a chapter's coverage state must carry for the book's current audio:
// the chapters a coverage is expected for, and per chapter its fingerprints,
// topology, total and place in the audio source.
#pragma once

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace vn::audio {
class AudioSourceResolver;
}

namespace vn::transcripts {

// One chapter for which a coverage is expected.
struct ChapterSlot {
  std::optional<QString> chapterId;
  int chapterIndex = 0;
  bool durationKnown = true;
  qint64 expectedTotalMs = 0;
  // Only for the single slot of a book without chapter rows, which may still
  // have a per-book state file of an older installation.
  bool legacyStateFallback = false;
  std::optional<db::BookChapter> row;

  bool operator==(const ChapterSlot&) const = default;
};

// The values a matching coverage state of one slot carries; apart from the
// index and the id, the arguments of TranscriptCoverage::empty and matches.
struct CoverageExpectation {
  int chapterIndex = 0;
  std::optional<QString> chapterId;
  qint64 totalMs = 0;
  std::optional<QString> canonicalFingerprint;
  std::optional<QString> sourceFingerprint;
  QString sourceTopology;
  qint64 chapterStartMs = 0;
  qint64 chapterEndMs = 0;

  bool operator==(const CoverageExpectation&) const = default;
};

// `logicalChapters` as the book's timeline presents them: without any, one
// legacy slot for a book of known length; otherwise one slot per chapter of
// positive length.
std::vector<ChapterSlot> coverageSlotsFor(const db::Book& book, const std::vector<db::BookChapter>& logicalChapters);

// One expectation per slot, in slot order. Fingerprints are computed once
// per (source id, path, duration) within the call; stored paths are
// re-rooted by the resolver's paths.
QCoro::Task<std::vector<CoverageExpectation>> coverageExpectationsFor(db::Book book,
                                                                      audio::AudioSourceResolver& resolver,
                                                                      std::vector<db::BookChapter> chapters);

}  // namespace vn::transcripts
