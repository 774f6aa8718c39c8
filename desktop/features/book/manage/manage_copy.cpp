// Book management's texts.
#include "desktop/features/book/manage/manage_copy.h"

#include "desktop/services/book/manage/book_file_status.h"
#include "desktop/services/book/manage/book_relinker.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/data/library/library_records.h"
#include "desktop/features/library/library_copy.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::bookmanage {

// Builds the titles, messages and button labels of book management from the values handed in,
// keeping no state. Longer texts are put together from shorter ones: finishedOn() uses date(),
// which uses monthAbbreviation(), and missingBody() wraps reasonSentence(). Where several texts
// could apply, the order of the tests decides which one wins.
QString ManageCopy::monthAbbreviation(int month) {
  static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The clamp keeps the index within 0 to 11, so 0 reads as "Jan" and 13 as "Dec" instead of
  // reading outside the table.
  return QString::fromLatin1(names[std::clamp(month, 1, 12) - 1]);
}

QString ManageCopy::date(const QDateTime& when) {
  // The conversion comes before the day is taken: 23:30 UTC on 4 March is already 5 March two
  // hours east of UTC.
  const QDate day = when.toLocalTime().date();
  return QString::number(day.day()) + u' ' + monthAbbreviation(day.month()) + u' ' + QString::number(day.year());
}

QString ManageCopy::finishedOn(const QDateTime& when) { return QStringLiteral("Finished ") + date(when); }

ManageCopy::FinishedToast ManageCopy::finishedToast(const QString& title, bool hadPosition,
                                                     const desktoplibrary::BulkItem& item, bool finishing) {
  using desktoplibrary::BulkOutcome;
  using desktoplibrary::BulkSkip;
  // Failures and skips are answered first, because the texts at the end say that the change was
  // made.
  if (item.outcome == BulkOutcome::failed) {
    return {QStringLiteral("Couldn't mark ") + title + (finishing ? QStringLiteral(" finished") : QStringLiteral(" unfinished")),
            QStringLiteral("Try again."), true};
  }
  if (item.outcome == BulkOutcome::skipped && item.skip) {
    switch (*item.skip) {
      // A book already in the wanted state, or not ready yet, is no error; the remaining skip
      // reasons share the default and are shown as one.
      case BulkSkip::alreadyFinished: return {title + QStringLiteral(" is already finished"), std::nullopt, false};
      case BulkSkip::notFinished: return {title + QStringLiteral(" is not marked finished"), std::nullopt, false};
      case BulkSkip::notReady:
        return {title + QStringLiteral(" is still being added"), QStringLiteral("Try again when it is ready."), false};
      default: return {QStringLiteral("Couldn't change ") + title, QStringLiteral("It may have been removed."), true};
    }
  }
  if (finishing) return {QStringLiteral("Marked finished"), title + QStringLiteral(" shows under Finished in your Library."), false};
  // Promising the old place takes both facts: the change did not rewind the book, and there was a
  // place to return to. A book that never had one starts from the beginning even when nothing was
  // rewound.
  if (!item.rewound && hadPosition) return {QStringLiteral("Marked unfinished"), QStringLiteral("It picks up where you stopped."), false};
  return {QStringLiteral("Marked unfinished"), QStringLiteral("It will start again from the beginning."), false};
}

// Positions count from 0 and the text from 1, so position 0 gives "Rename chapter 1".
QString ManageCopy::renameTitle(int position) { return QStringLiteral("Rename chapter ") + QString::number(position + 1); }

QString ManageCopy::removeTitle(const ManagedChapter& chapter) {
  return QStringLiteral("Remove ") + chapter.title + QStringLiteral(" from this book?");
}

QString ManageCopy::removeBody(const ManagedChapter& chapter, platform::VnPlatform platform) {
  // The two texts differ in what happens to the audio: a referenced file stays with the user,
  // while an own copy is deleted. The dialog must say which before the user agrees.
  if (chapter.fromReference) {
    return QStringLiteral("The chapter leaves this book. Your audio file stays where it is on ") +
           platform::VnWords::thisComputer(platform) + QStringLiteral(". Listening time stays in Insights.");
  }
  return QStringLiteral(
      "The chapter leaves this book and Varnolet deletes its own copy of the audio file. Listening time stays in "
      "Insights.");
}

QString ManageCopy::removedToast(const ChapterEditResult& result, const QString& chapterTitle) {
  // The title reported by the edit wins; the caller's title is used only when the result carries
  // none.
  return QStringLiteral("Removed ") + result.removedTitle.value_or(chapterTitle);
}

std::optional<QString> ManageCopy::removedMessage(const ChapterEditResult& result) {
  // A kept user file is reported first, even if an own copy was deleted as well. With neither flag
  // set the toast has a title and no message.
  if (result.keptUserFile) return QStringLiteral("Your audio file was not touched.");
  if (result.ownCopyDeleted) return QStringLiteral("Varnolet's copy of its audio file was deleted.");
  return std::nullopt;
}

QString ManageCopy::transcribingLock(bool paused) {
  return paused ? QStringLiteral("Transcription is paused for this book. Stop it to reorder or remove chapters.")
                : QStringLiteral("Transcription is in progress for this book. Stop it to reorder or remove chapters.");
}

QString ManageCopy::missingTitle(const BookFileStatus& status) {
  // Whether it is there is not known: the notice says what the library card says.
  if (status.reason() == desktoplibrary::MissingReason::unreachable) return QStringLiteral("Can't reach this folder");
  const auto missing = status.missing();
  // One file gets a sentence without a number; other counts go through the library's number
  // format, as in "3 audio files not found".
  if (missing.size() == 1) return QStringLiteral("Audio file not found");
  return libraryscreen::LibraryCopy::count(qint64(missing.size())) + QStringLiteral(" audio files not found");
}

QString ManageCopy::reasonSentence(const BookFileStatus& status) {
  using desktoplibrary::MissingReason;
  switch (status.reason()) {
    case MissingReason::driveNotConnected: {
      const auto missing = status.missing();
      // Only the first missing file names the drive, even if the files were on several. The empty
      // test is needed because front() on an empty list is undefined; driveName() then gets no
      // root.
      const std::optional<QString> root = missing.empty() ? std::nullopt : missing.front().driveRoot();
      return libraryscreen::LibraryCopy::driveName(root) +
             QStringLiteral(" isn't connected. Connect it and this book plays again.");
    }
    case MissingReason::folderMissing:
      return QStringLiteral("The folder it was in has moved or been renamed.");
    case MissingReason::fileMissing:
      return QStringLiteral("The file was moved, renamed or deleted.");
    case MissingReason::unreachable:
      return QStringLiteral("Varnolet can't reach the folder it is in right now.");
    // Leaves the switch for the general sentence below, which claims no cause.
    case MissingReason::unknown:
      break;
  }
  return QStringLiteral("Varnolet can't find it.");
}

QString ManageCopy::missingBody(const BookFileStatus& status) {
  QString body = reasonSentence(status);
  // The extra sentence goes between the reason and the closing one, because an own copy that is
  // gone does not come back by connecting a drive or restoring a folder.
  if (status.ownCopyGone()) {
    body += QStringLiteral(" Varnolet's own copy of some audio is gone: choose the original file to play this book again.");
  }
  return body + QStringLiteral(" Your place, transcript and listening time are kept.");
}

QString ManageCopy::chooseFiles(const BookFileStatus& status) {
  return status.missing().size() == 1 ? QStringLiteral("Choose file") : QStringLiteral("Choose files");
}

QString ManageCopy::relinked(int count) {
  if (count == 1) return QStringLiteral("Using the new file");
  return QStringLiteral("Using ") + QString::number(count) + QStringLiteral(" new files");
}

QString ManageCopy::foundIn(const QString& folder) { return QStringLiteral("Found the audio in ") + folder; }

QString ManageCopy::nothingFoundIn(const QString& folder) { return QStringLiteral("Nothing missing was found in ") + folder; }

QString ManageCopy::confirmTitle(const RelinkPick& pick) {
  if (pick.rows.size() == 1) return QStringLiteral("Use this file for the book?");
  return QStringLiteral("Use these ") + QString::number(pick.rows.size()) + QStringLiteral(" files for the book?");
}

QString ManageCopy::confirmBody(const RelinkPick& pick) {
  // One file known to differ is enough for the firm warning about the whole pick. Otherwise the
  // text stays open, and names the loss only for the case that the audio differs.
  if (pick.anyDifferent()) {
    return QStringLiteral(
        "This does not look like the audio the book had. If you use it, the book's place, transcript, bookmarks and "
        "notes are cleared, because they belonged to the old audio.");
  }
  return QStringLiteral(
      "Varnolet can't tell if this is the same audio. If you use it and it isn't, the transcript may not line up. If it "
      "differs, the book's place, transcript, bookmarks and notes are cleared.");
}

}  // namespace vn::bookmanage
