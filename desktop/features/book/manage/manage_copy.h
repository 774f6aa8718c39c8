// The texts of book management, one function per text.
#pragma once

#include <QString>
#include <optional>

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::bookmanage {

struct ChapterEditResult;
struct ManagedChapter;

struct ManageCopy {
  // "Rename chapter <number>" for the chapter at `position` (counted from 0).
  static QString renameTitle(int position);
  static QString removeTitle(const ManagedChapter& chapter);
  static QString removeBody(const ManagedChapter& chapter, platform::VnPlatform platform);
  // The title and message of the removed-chapter toast.
  static QString removedToast(const ChapterEditResult& result, const QString& chapterTitle);
  static std::optional<QString> removedMessage(const ChapterEditResult& result);
  // The edit list's note while the book's transcription job is queued, running or paused.
  static QString transcribingLock(bool paused);
};

}  // namespace vn::bookmanage
