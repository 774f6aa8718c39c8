// Where playback resumes: the ordinal and offset of a global position, a
// chapter's own resume point, and the small lookups the session shares.
// Chapters are the logical chapters in play order; positions are ms.
#pragma once

#include "shared/core/db/tables/book_chapters.h"

#include <QString>

#include <vector>

namespace vn::player {

// The first ordinal whose running sum of durations exceeds the position; the
// last one at or past the end; 0 for no chapters.
int resumeIndex(const std::vector<db::BookChapter>& chapters, qint64 globalMs);
// The position inside that chapter, clamped into 0..its duration; 0 for no chapters.
qint64 resumeOffset(const std::vector<db::BookChapter>& chapters, qint64 globalMs);

// Within this many ms of a chapter's end, the chapter counts as heard.
inline constexpr qint64 kNearlyFinishedMs = 2000;
// The chapter's saved place, or 0 when it is completed, has no length or no
// saved place, or is within kNearlyFinishedMs of its end.
qint64 chapterResumeOffset(const db::BookChapter& chapter);

// The first ordinal with that chapter_index, or -1.
int playlistIndexForChapterIndex(const std::vector<db::BookChapter>& chapters, qint64 chapterIndex);

// The durations of the chapters before the ordinal plus the local position.
qint64 globalMs(const std::vector<db::BookChapter>& chapters, int ordinal, qint64 localMs);

// The file type logged with seeks: the lower-cased extension of the stored
// audio path when it is a known audio type ("" without one), else "other".
QString loggedFileType(const QString& audioPath);

}  // namespace vn::player
