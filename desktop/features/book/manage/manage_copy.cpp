// Book management's texts.
#include "desktop/features/book/manage/manage_copy.h"

#include "desktop/features/book/manage/chapter_editor.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::bookmanage {

QString ManageCopy::renameTitle(int position) { return QStringLiteral("Rename chapter ") + QString::number(position + 1); }

QString ManageCopy::removeTitle(const ManagedChapter& chapter) {
  return QStringLiteral("Remove ") + chapter.title + QStringLiteral(" from this book?");
}

QString ManageCopy::removeBody(const ManagedChapter& chapter, platform::VnPlatform platform) {
  if (chapter.fromReference) {
    return QStringLiteral("The chapter leaves this book. Your audio file stays where it is on ") +
           platform::VnWords::thisComputer(platform) + QStringLiteral(". Listening time stays in Insights.");
  }
  return QStringLiteral(
      "The chapter leaves this book and Varnolet deletes its own copy of the audio file. Listening time stays in "
      "Insights.");
}

QString ManageCopy::removedToast(const ChapterEditResult& result, const QString& chapterTitle) {
  return QStringLiteral("Removed ") + result.removedTitle.value_or(chapterTitle);
}

std::optional<QString> ManageCopy::removedMessage(const ChapterEditResult& result) {
  if (result.keptUserFile) return QStringLiteral("Your audio file was not touched.");
  if (result.ownCopyDeleted) return QStringLiteral("Varnolet's copy of its audio file was deleted.");
  return std::nullopt;
}

QString ManageCopy::transcribingLock(bool paused) {
  return paused ? QStringLiteral("Transcription is paused for this book. Stop it to reorder or remove chapters.")
                : QStringLiteral("Transcription is in progress for this book. Stop it to reorder or remove chapters.");
}

}  // namespace vn::bookmanage
