// Following the transcript files of moved chapters.
#include "desktop/features/book/manage/chapter_sidecars.h"

#include "shared/core/storage/atomic_file.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/whisper/transcript_leftovers.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace vn::bookmanage {

namespace {

// Keeps transcript and coverage files with their chapters when an edit changes chapter indexes.
// follow() compares the chapter lists before and after, stages a copy for each moved chapter, and
// moves the copies into place only once all of them exist. It then deletes the files of indexes
// that have gone and has the leftovers of the touched indexes removed. Its path functions are
// passed in, and standard() binds the usual ones.
bool isUuidText(const QString& id) {
  if (id.isEmpty() || id.size() > 36) return false;
  for (const QChar c : id) {
    const char16_t u = c.unicode();
    // Only ASCII hex digits and dashes pass, so no separator or dot can. The UUID layout itself is
    // not checked: "ab-1" passes, while "../x" fails at its first character and the counter is
    // used.
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == '-')) return false;
  }
  return true;
}

void deleteQuietly(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

std::string copyFailure(const QString& source) {
  return (QStringLiteral("Cannot copy ") + QFileInfo(source).fileName() + QStringLiteral(" for the new chapter order"))
      .toStdString();
}

struct Staged {
  QString copy;
  QString destination;
};

}  // namespace

ChapterSidecars::ChapterSidecars(ChapterFile transcript, ChapterFile coverage, BookFile bookCoverage)
    : transcript_(std::move(transcript)), coverage_(std::move(coverage)), bookCoverage_(std::move(bookCoverage)) {}

ChapterSidecars ChapterSidecars::standard() {
  return ChapterSidecars(transcripts::chapterTranscriptFile, transcripts::chapterStateFile, transcripts::bookStateFile);
}

transcripts::TranscriptSidecars ChapterSidecars::forProgress() const {
  transcripts::TranscriptSidecars sidecars;
  sidecars.chapterState = coverage_;
  sidecars.bookState = bookCoverage_;
  return sidecars;
}

QString ChapterSidecars::reorderCopyName(const QString& target, const QString& chapterId, int counter) {
  const QString tag = isUuidText(chapterId) ? chapterId : QString::number(counter);
  return target + QStringLiteral(".reorder-") + tag + QStringLiteral(".tmp");
}

QCoro::Task<void> ChapterSidecars::follow(QString bookId, std::vector<db::BookChapter> before,
                                          std::vector<db::BookChapter> after) const {
  // Removing A from A0, B1, C2 gives B0, C1: B moves from 1 to 0, C from 2 to 1, and index 2 is
  // gone.
  std::map<QString, int> oldIndex;
  for (const db::BookChapter& c : before) oldIndex[c.chapterId] = int(c.chapterIndex);
  // The pointers refer into `after`, which the coroutine holds by value, so they stay valid across
  // the await.
  std::vector<std::pair<const db::BookChapter*, int>> moved;  // chapter, old index
  for (const db::BookChapter& c : after) {
    const auto it = oldIndex.find(c.chapterId);
    if (it != oldIndex.end() && it->second != int(c.chapterIndex)) moved.emplace_back(&c, it->second);
  }

  std::vector<Staged> staged;
  std::vector<QString> stale;
  std::size_t placed = 0;
  try {
    int counter = 0;
    // All copies come first, so no source is overwritten before it was copied.
    for (const ChapterFile* kind : {&transcript_, &coverage_}) {
      for (const auto& [chapter, from] : moved) {
        const auto source = (*kind)(bookId, from);
        const auto destination = (*kind)(bookId, int(chapter->chapterIndex));
        if (!source || !destination) continue;
        if (!QFileInfo::exists(*source)) {
          // Only noted here, since this destination may still be the source of a chapter not
          // copied yet.
          stale.push_back(*destination);
          continue;
        }
        const QString copy = reorderCopyName(*destination, chapter->chapterId, ++counter);
        // QFile::copy refuses to overwrite, so a copy left by an interrupted run would make this
        // one fail.
        deleteQuietly(copy);
        if (!QFile::copy(*source, copy)) {
          throw std::runtime_error(copyFailure(*source));
        }
        staged.push_back({copy, *destination});
      }
    }
    for (const QString& path : stale) deleteQuietly(path);
    // One rename over the destination, so there is no moment without a file.
    for (; placed < staged.size(); ++placed) storage::moveIntoPlace(staged[placed].copy, staged[placed].destination);
  } catch (...) {
    // The edit stands; only the copies that will never be moved go.
    for (std::size_t i = placed; i < staged.size(); ++i) deleteQuietly(staged[i].copy);
    throw;
  }

  std::set<int> afterIndexes;
  for (const db::BookChapter& c : after) afterIndexes.insert(int(c.chapterIndex));
  std::set<int> touched;
  for (const db::BookChapter& c : before) {
    const int index = int(c.chapterIndex);
    // Runs after the moves, when a vanished index can no longer be a source.
    if (afterIndexes.contains(index)) continue;
    touched.insert(index);
    for (const ChapterFile* kind : {&transcript_, &coverage_}) {
      if (const auto file = (*kind)(bookId, index)) deleteQuietly(*file);
    }
  }
  for (const auto& [chapter, from] : moved) touched.insert(int(chapter->chapterIndex));
  if (touched.empty()) co_return;
  const auto anyFile = transcript_(bookId, *touched.begin());
  if (!anyFile) co_return;
  QCoro::Task<void> cleaning =
      whisper::deleteTranscriptLeftovers(QFileInfo(*anyFile).absolutePath(), bookId, touched);
  co_await std::move(cleaning);
}

}  // namespace vn::bookmanage
