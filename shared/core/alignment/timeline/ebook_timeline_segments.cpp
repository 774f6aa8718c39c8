// The book's audio sources on its timeline, from its chapter timeline.
#include "shared/core/alignment/timeline/ebook_timeline_segments.h"

#include "shared/core/audio/chapter_timeline.h"

#include <algorithm>

namespace vn::ebooktimeline {

std::vector<EbookAudioSource> ebookAudioSources(const storage::AppPaths& paths, const db::Book& book,
                                                const std::vector<db::BookChapter>& chapters) {
  const audio::ChapterTimeline timeline = audio::ChapterTimeline::fromChapters(paths, chapters, book.durationMs);
  if (timeline.topology() == audio::AudioTopology::singleFile) return {EbookAudioSource{0, book.durationMs}};
  const std::vector<db::BookChapter> logical = timeline.logicalChapters();
  std::vector<EbookAudioSource> sources;
  sources.reserve(logical.size());
  qint64 start = 0;
  for (size_t i = 0; i < logical.size(); ++i) {
    // A separate file's length is its own stored duration: the timeline's
    // fallback to the book's duration for an unknown one would double-count.
    const qint64 duration = timeline.topology() == audio::AudioTopology::embeddedTimeline
                                ? timeline.effectiveDurationMs(static_cast<qint64>(i))
                                : logical[i].durationMs;
    const qint64 length = std::max<qint64>(duration, 0);
    sources.push_back({start, length});
    start += length;
  }
  return sources;
}

std::vector<EbookTimelineSegment> ebookTimelineSegments(const storage::AppPaths& paths, const db::Book& book,
                                                        const std::vector<db::BookChapter>& chapters) {
  std::vector<EbookTimelineSegment> segments;
  for (const EbookAudioSource& source : ebookAudioSources(paths, book, chapters)) {
    segments.push_back({source.durationMs, source.startMs});
  }
  return segments;
}

}  // namespace vn::ebooktimeline
