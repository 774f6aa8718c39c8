// How one bundle import ended, as the user is told: a toast's headline and
// second line with its tone, and the book it added, updated or found up to
// date. No headline means nothing is shown. Also every text an import tells.
#pragma once

#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/sync/bundle/bundle_errors.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace vn::bundle {

struct DesktopImportOutcome {
  std::optional<QString> title;
  std::optional<QString> message;
  kit::VnToastTone tone = kit::VnToastTone::info;
  std::optional<QString> bookId;

  bool operator==(const DesktopImportOutcome&) const = default;

  static DesktopImportOutcome error(QString text) { return {std::move(text), std::nullopt, kit::VnToastTone::error, {}}; }
  static DesktopImportOutcome info(QString text) { return {std::move(text), std::nullopt, kit::VnToastTone::info, {}}; }
  static DesktopImportOutcome cancelled() { return {}; }
};

namespace importcopy {
inline const QString kOpening = QStringLiteral("Opening the file…");
inline const QString kNotBundle = QStringLiteral("This isn't a Varnolet file.");
inline const QString kIncomplete = QStringLiteral("This file is incomplete. Download it again.");
inline const QString kDamaged = QStringLiteral("This file is damaged.");
inline const QString kNewer = QStringLiteral("This file was made by a newer version of Varnolet. Update the app to open it.");
inline const QString kNoAudioNoBook = QStringLiteral(
    "This file has no audio, and its book isn't on this computer. Add the audiobook first, then open the file again.");
inline const QString kNoSpace = QStringLiteral("Not enough space on this computer.");
inline const QString kBusy = QStringLiteral("Another .varnolet file is still being opened or saved.");
inline const QString kFinishEarlier = QStringLiteral("Finish the earlier import first: restart Varnolet.");
inline const QString kCouldNotOpen = QStringLiteral("Couldn't open the file.");
inline const QString kCouldNotAdd = QStringLiteral("Couldn't add this book.");
inline QString pcJobLive(const QString& title) {
  return QStringLiteral("This computer is still working on ") + title +
         QStringLiteral(" for your phone. Wait for it to finish, then open the file again.");
}
inline QString bookImporting(const QString& title) {
  return QStringLiteral("Wait for ") + title + QStringLiteral(" to finish importing, then open the file again.");
}
inline QString chaptersDiffer(const QString& title) {
  return QStringLiteral("This file's chapters don't match your copy of ") + title + QStringLiteral(", so nothing was changed.");
}
inline QString noSpaceFinish(const QString& title) {
  return QStringLiteral("Not enough space to finish adding ") + title +
         QStringLiteral(". Free up some space; Varnolet finishes it the next time it opens.");
}
inline QString upToDate(const QString& title) { return title + QStringLiteral(" is already up to date."); }
inline QString added(const QString& title) { return QStringLiteral("Added ") + title + QLatin1Char('.'); }
inline QString updated(const QString& title) { return QStringLiteral("Updated ") + title + QLatin1Char('.'); }
// An import Varnolet was closed in the middle of, undone at the next start.
inline QString interrupted(const QString& title) {
  return (title.isEmpty() ? QStringLiteral("A book") : title) +
         QStringLiteral(" wasn't added: Varnolet closed while it was opening its .varnolet file. Open the file again.");
}
// An import whose finish failed at several starts and was set aside.
inline QString setAside(const QString& title) {
  return QStringLiteral("Varnolet couldn't finish adding ") + title +
         QStringLiteral(". Open the .varnolet file again to retry.");
}
// The problem's text for a book title (empty when there is none).
QString problemText(sync::BundleProblem problem, const QString& title);
// "Kept the e-book that's already on this computer." and the other notes.
QString noteText(sync::BundleNote note);
}  // namespace importcopy

// What is logged in place of an import's unexpected error: its type only.
class DesktopBundleImportFailure : public std::runtime_error {
 public:
  explicit DesktopBundleImportFailure(const QString& errorType)
      : std::runtime_error((QStringLiteral("DesktopBundleImportFailure: ") + errorType).toStdString()) {}
};

}  // namespace vn::bundle
