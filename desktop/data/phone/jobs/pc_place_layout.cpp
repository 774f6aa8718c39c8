// The phone's view of a book's chapter layout.
#include "desktop/data/phone/jobs/pc_place_layout.h"

#include "shared/core/library_sync/book_identity.h"
#include "shared/core/storage/app_paths.h"

#include <algorithm>

namespace vn::phoneengine {

// Turns chapter rows into entries of wire id and duration, then maps positions between those
// entries and the whole book. of() sets one of two modes. With timeline_, an entry, its row and
// its timeline ordinal share one index; without it the book is a single entry, and positions are
// whole-book milliseconds clamped to its length.
PcPlaceLayout PcPlaceLayout::of(const storage::AppPaths& paths, const db::Book& book,
                                std::vector<db::BookChapter> chapters) {
  PcPlaceLayout layout;
  if (chapters.empty()) {
    layout.entries_.emplace_back(QStringLiteral("book-0"), book.durationMs);
    return layout;
  }
  // Counted before the rows are moved into the timeline, because the mode choice below needs the
  // original number.
  const std::size_t rowCount = chapters.size();
  audio::ChapterTimeline timeline = audio::ChapterTimeline::fromChapters(paths, std::move(chapters), book.durationMs);
  std::vector<db::BookChapter> logical = timeline.logicalChapters();
  const std::vector<sync::LogicalChapterEntry> table = sync::logicalChapterTable(timeline);
  for (std::size_t i = 0; i < logical.size(); ++i) {
    const db::BookChapter& chapter = logical[i];
    const qint64 durationMs = i < table.size() ? table[i].durationMs : 0;
    layout.entries_.emplace_back(sync::layoutChapterId(sync::stableChapterId(chapter), int(chapter.chapterIndex)),
                                 durationMs);
  }
  if (!logical.empty()) layout.firstChapterIndex_ = logical.front().chapterIndex;
  // Three rows that merge into one logical chapter leave timeline_ empty, which means whole-book
  // mode. A book with just one row keeps its timeline.
  if (!(logical.size() == 1 && rowCount > 1)) layout.timeline_ = std::move(timeline);
  layout.rows_ = std::move(logical);
  return layout;
}

const QString& PcPlaceLayout::digest() const {
  if (!digest_) digest_ = sync::pcLayoutDigest(entries_);
  return *digest_;
}

qint64 PcPlaceLayout::wholeBookClamp(qint64 ms) const {
  const qint64 durationMs = entries_.empty() ? 0 : entries_.front().second;
  // With a duration of 5000, 9000 becomes 5000. With an unknown duration of 0 there is no upper
  // bound: 9000 stays and -5 becomes 0.
  if (durationMs > 0) return std::clamp<qint64>(ms, 0, durationMs);
  return std::max<qint64>(ms, 0);
}

sync::WirePlace PcPlaceLayout::placeAt(qint64 globalMs, qint64 stampMs) const {
  if (!timeline_ || entries_.empty()) {
    const QString id = entries_.empty() ? QStringLiteral("book-0") : entries_.front().first;
    return sync::WirePlace{id, wholeBookClamp(globalMs), stampMs};
  }
  const auto [ordinal, localMs] = timeline_->chapterForGlobalPosition(std::max<qint64>(globalMs, 0));
  // Bounds the ordinal at both ends, so it is a valid index into entries_ whatever the timeline
  // returns.
  const std::size_t at = std::min<std::size_t>(std::size_t(std::max(ordinal, 0)), entries_.size() - 1);
  return sync::WirePlace{entries_[at].first, localMs, stampMs};
}

std::optional<TimelinePlace> PcPlaceLayout::globalOf(const QString& chapterId, qint64 chapterMs) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == chapterId; });
  if (found == entries_.end()) return std::nullopt;
  if (!timeline_) {
    const qint64 clamped = wholeBookClamp(chapterMs);
    return TimelinePlace{firstChapterIndex_, clamped, clamped};
  }
  const std::size_t ordinal = std::size_t(found - entries_.begin());
  const db::BookChapter& row = rows_[ordinal];
  // In a chapter of 60000 ms, 75000 becomes 60000, so the place never runs into the next chapter.
  // A negative row duration counts as 0, since std::clamp needs its upper bound not below the
  // lower.
  const qint64 clamped = std::clamp<qint64>(chapterMs, 0, std::max<qint64>(row.durationMs, 0));
  return TimelinePlace{row.chapterIndex, clamped, timeline_->globalPositionForChapter(qint64(ordinal), clamped)};
}

}  // namespace vn::phoneengine
