// Stable chapter ids, the logical chapter table and the chapter pairing.
#include "shared/core/library_sync/book_identity.h"

#include "shared/core/sync/chapter_timelines.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace vn::sync {

// Turns a book's chapter rows into the chapter list used for sync and matches another device's
// list to it. logicalChapterTable reads a timeline, names its chapters through stableChapterId and
// lays them end to end. remoteToLocalChapterMap takes such a table as its local side and pairs it
// with the remote list by position, not by id. No state is kept between calls.
QString stableChapterId(const db::BookChapter& chapter) {
  if (!chapter.chapterId.isEmpty()) return chapter.chapterId;
  return QStringLiteral("idx:") + QString::number(chapter.chapterIndex);
}

nlohmann::ordered_json LogicalChapterEntry::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["chapterId"] = chapterId.toStdString();
  out["ordinal"] = ordinal;
  out["startMs"] = startMs;
  out["endMs"] = endMs;
  out["durationMs"] = durationMs;
  return out;
}

WireTopology wireTopologyOf(const storage::AppPaths& paths, const std::vector<db::BookChapter>& rows, qint64 durationMs) {
  // Answered before a timeline is built, so an empty row list never reaches fromChapters.
  if (rows.empty()) return WireTopology::singleFile;
  switch (audio::ChapterTimeline::fromChapters(paths, rows, durationMs).topology()) {
    case audio::AudioTopology::separateFiles: return WireTopology::separateFiles;
    case audio::AudioTopology::embeddedTimeline: return WireTopology::embeddedTimeline;
    case audio::AudioTopology::singleFile: break;
  }
  return WireTopology::singleFile;
}

std::vector<LogicalChapterEntry> logicalChapterTable(const audio::ChapterTimeline& timeline) {
  const std::vector<db::BookChapter> chapters = timeline.logicalChapters();
  const bool embedded = timeline.topology() == audio::AudioTopology::embeddedTimeline;
  std::vector<LogicalChapterEntry> table;
  qint64 start = 0;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const qint64 ordinal = qint64(i);
    const qint64 duration = embedded ? timeline.effectiveEndMs(ordinal) - timeline.effectiveStartMs(ordinal)
                                     : chapters[i].durationMs;
    table.push_back({stableChapterId(chapters[i]), ordinal, start, start + duration, duration});
    // Running sum: durations of 1000 and 2500 give the entries 0 to 1000 and 1000 to 3500.
    start += duration;
  }
  return table;
}

std::optional<QHash<QString, QString>> remoteToLocalChapterMap(const std::vector<LogicalChapterEntry>& local,
                                                               std::vector<RemoteChapterEntry> remote) {
  if (local.size() != remote.size()) return std::nullopt;
  // Only the remote list is sorted, so the local one must already be in ordinal order. Remote
  // entries with equal ordinals keep their arrival order.
  std::stable_sort(remote.begin(), remote.end(),
                   [](const RemoteChapterEntry& a, const RemoteChapterEntry& b) { return a.ordinal < b.ordinal; });
  QHash<QString, QString> map;
  for (std::size_t i = 0; i < local.size(); ++i) {
    // One pair outside the tolerance rejects the whole map: 60000 against 60050 passes, 60051 does
    // not.
    if (std::llabs(local[i].durationMs - remote[i].durationMs) > kTimelineToleranceMs) return std::nullopt;
    map.insert(remote[i].chapterId, local[i].chapterId);
  }
  return map;
}

}  // namespace vn::sync
