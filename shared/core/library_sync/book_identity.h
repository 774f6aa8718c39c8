// A book's chapters as both devices name them: the stable id of a chapter,
// the logical chapters laid end to end on the book's timeline, and the
// pairing of another device's chapters with the local ones.
#pragma once

#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/sync/wire_records.h"

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace vn::sync {

// The row's chapter id, or "idx:<chapter index>" when it has none.
QString stableChapterId(const db::BookChapter& chapter);

struct LogicalChapterEntry {
  QString chapterId;
  qint64 ordinal = 0;
  qint64 startMs = 0;
  qint64 endMs = 0;
  qint64 durationMs = 0;

  bool operator==(const LogicalChapterEntry&) const = default;
  // The five keys in this order.
  nlohmann::ordered_json toJson() const;
};

struct RemoteChapterEntry {
  QString chapterId;
  qint64 ordinal = 0;
  qint64 durationMs = 0;

  bool operator==(const RemoteChapterEntry&) const = default;
};

// Contiguous entries from 0: an embedded timeline's chapters last from their
// effective start to their effective end, others their own duration.
std::vector<LogicalChapterEntry> logicalChapterTable(const audio::ChapterTimeline& timeline);

// The wire topology of a book's chapter rows over its length: the timeline's
// own, and a single file for a book without chapter rows.
WireTopology wireTopologyOf(const storage::AppPaths& paths, const std::vector<db::BookChapter>& rows, qint64 durationMs);

// Remote id → local id when both lists have the same length and, with the
// remote list in ordinal order, each pair's durations differ by at most
// 50 ms; none otherwise.
std::optional<QHash<QString, QString>> remoteToLocalChapterMap(const std::vector<LogicalChapterEntry>& local,
                                                               std::vector<RemoteChapterEntry> remote);

}  // namespace vn::sync
