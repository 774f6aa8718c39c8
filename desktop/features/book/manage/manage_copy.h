// The texts of book management, one function per text.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::desktoplibrary {
struct BulkItem;
}

namespace vn::bookmanage {

struct BookFileStatus;
struct ChapterEditResult;
struct ManagedChapter;
struct RelinkPick;

struct ManageCopy {
  // "Jan" … "Dec".
  static QString monthAbbreviation(int month);
  // "5 Mar 2024": the local day without a leading zero, the month, the year.
  static QString date(const QDateTime& when);
  // "Finished 5 Mar 2024".
  static QString finishedOn(const QDateTime& when);

  struct FinishedToast {
    QString title;
    std::optional<QString> message;
    bool error = false;
    bool operator==(const FinishedToast&) const = default;
  };
  // The toast after marking `title` finished (`finishing`) or unfinished;
  // `hadPosition` tells whether the caller's book had a saved place.
  static FinishedToast finishedToast(const QString& title, bool hadPosition, const desktoplibrary::BulkItem& item,
                                     bool finishing);

  // "Rename chapter <number>" for the chapter at `position` (counted from 0).
  static QString renameTitle(int position);
  static QString removeTitle(const ManagedChapter& chapter);
  static QString removeBody(const ManagedChapter& chapter, platform::VnPlatform platform);
  // The title and message of the removed-chapter toast.
  static QString removedToast(const ChapterEditResult& result, const QString& chapterTitle);
  static std::optional<QString> removedMessage(const ChapterEditResult& result);
  // The edit list's note while the book's transcription job is queued, running or paused.
  static QString transcribingLock(bool paused);

  // The file notice.
  static QString missingTitle(const BookFileStatus& status);
  static QString missingBody(const BookFileStatus& status);
  static QString reasonSentence(const BookFileStatus& status);
  static QString chooseFiles(const BookFileStatus& status);
  static QString relinked(int count);
  static QString foundIn(const QString& folder);
  static QString nothingFoundIn(const QString& folder);
  static QString confirmTitle(const RelinkPick& pick);
  static QString confirmBody(const RelinkPick& pick);
};

}  // namespace vn::bookmanage
