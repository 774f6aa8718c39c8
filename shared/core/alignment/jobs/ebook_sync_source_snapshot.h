// ebookSyncSourceSnapshot: the canonical text of a book's audio and e-book
// inputs as its rows store them. An aligned read-along file is valid only
// while the snapshot of the book's current rows equals the one it was made
// against; snapshots are compared as texts.
#pragma once

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"

#include <QString>

#include <vector>

namespace vn::alignmentjobs {

// Compact JSON, keys in the order audioPath, audioSourceId, durationMs,
// ebookHash, ebookPath, chapters; each chapter id, index, audioPath,
// audioSourceId, startMs, endMs (null without an end), durationMs.
// `chapters` in chapter-index order.
QString ebookSyncSourceSnapshot(const db::Book& book, const std::vector<db::BookChapter>& chapters);

}  // namespace vn::alignmentjobs
