// How a book's timeline (one axis through all of its audio, chapter after
// chapter) is made of its audio sources: where each source starts on that
// axis and how long it is. Read-along timing is measured on this axis, so
// bundles carry these segments with an aligned read-along file.
#pragma once

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"

#include <QtGlobal>

#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::ebooktimeline {

struct EbookAudioSource {
  qint64 startMs = 0;     // where the source begins on the book's timeline
  qint64 durationMs = 0;  // its length
  bool operator==(const EbookAudioSource&) const = default;
};

// The same values as a segment record of a bundle.
struct EbookTimelineSegment {
  qint64 durationMs = 0;
  qint64 startMs = 0;
  bool operator==(const EbookTimelineSegment&) const = default;
};

// One source for a single file (also a book of fewer than two chapters),
// else one per logical chapter laid end to end: a separate file's stored
// duration, an embedded chapter's end minus its start, never below 0.
// `chapters` are the book's rows in chapter-index order.
// Stored paths are re-rooted on the books folder of `paths` to tell which
// chapters share a file.
std::vector<EbookAudioSource> ebookAudioSources(const storage::AppPaths& paths, const db::Book& book,
                                                const std::vector<db::BookChapter>& chapters);

std::vector<EbookTimelineSegment> ebookTimelineSegments(const storage::AppPaths& paths, const db::Book& book,
                                                        const std::vector<db::BookChapter>& chapters);

}  // namespace vn::ebooktimeline
