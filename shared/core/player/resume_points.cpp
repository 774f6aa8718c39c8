// Resume points over the logical chapters.
#include "shared/core/player/resume_points.h"

#include "shared/core/player/engine_sources.h"

#include <QSet>

#include <algorithm>

namespace vn::player {

// Converts between a position in the whole book and a chapter ordinal with a local offset, by
// summing chapter durations. resumeOffset relies on resumeIndex for the chapter and subtracts what
// lies before it, while globalMs goes the other way.
int resumeIndex(const std::vector<db::BookChapter>& chapters, qint64 globalMs) {
  if (chapters.empty()) return 0;
  qint64 sum = 0;
  for (size_t i = 0; i < chapters.size(); ++i) {
    sum += chapters[i].durationMs;
    // Strictly greater, so a boundary belongs to the next chapter: with durations 1000 and 2000,
    // position 1000 gives ordinal 1, offset 0.
    if (sum > globalMs) return static_cast<int>(i);
  }
  return static_cast<int>(chapters.size()) - 1;
}

qint64 resumeOffset(const std::vector<db::BookChapter>& chapters, qint64 globalMs) {
  if (chapters.empty()) return 0;
  const int ordinal = resumeIndex(chapters, globalMs);
  qint64 before = 0;
  for (int i = 0; i < ordinal; ++i) before += chapters[i].durationMs;
  // With the same durations, position 5000 leaves 4000 and is clamped to 2000. The inner max keeps
  // the upper bound from falling below 0, which std::clamp does not allow.
  return std::clamp<qint64>(globalMs - before, 0, std::max<qint64>(chapters[ordinal].durationMs, 0));
}

qint64 chapterResumeOffset(const db::BookChapter& chapter) {
  if (chapter.completedAt || chapter.durationMs <= 0 || chapter.lastPositionMs <= 0) return 0;
  // A 10000 ms chapter resumes at 7999 but starts over from 8000 on; one of 2000 ms or less starts
  // at 0 whatever was saved.
  if (chapter.lastPositionMs >= chapter.durationMs - kNearlyFinishedMs) return 0;
  return chapter.lastPositionMs;
}

int playlistIndexForChapterIndex(const std::vector<db::BookChapter>& chapters, qint64 chapterIndex) {
  for (size_t i = 0; i < chapters.size(); ++i) {
    if (chapters[i].chapterIndex == chapterIndex) return static_cast<int>(i);
  }
  return -1;
}

qint64 globalMs(const std::vector<db::BookChapter>& chapters, int ordinal, qint64 localMs) {
  qint64 before = 0;
  // An ordinal past the end counts every chapter, and a negative one counts none.
  const int end = std::min<int>(ordinal, static_cast<int>(chapters.size()));
  for (int i = 0; i < end; ++i) before += chapters[i].durationMs;
  return before + localMs;
}

QString loggedFileType(const QString& audioPath) {
  static const QSet<QString> kLogged{"mp3", "m4a", "m4b", "mp4",  "aac", "wav", "flac", "ogg",  "opus",
                                     "oga", "aiff", "aif", "caf", "wma", "mka", "webm", "webma"};
  const QString type = lowerExtension(audioPath);
  return kLogged.contains(type) ? type : QStringLiteral("other");
}

}  // namespace vn::player
