// The notice above a book's header when audio files of the book cannot be
// found: what is missing and why, with "Locate folder", choosing the files
// by hand and "Check again"; the library's folder banner instead when a
// granted folder as a whole cannot be reached. Also the confirmation of a
// pick that may not be the same recording.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/services/book/manage/book_file_status.h"
#include "desktop/services/book/manage/book_relinker.h"
#include "desktop/features/library/library_dialogs.h"
#include "shared/features/library_import/folder_grants.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vn::services {
class Registry;
}

namespace vn::bookmanage {

class BookFileNotice final : public QWidget {
 public:
  static constexpr int kGapBelow = 16;

  BookFileNotice(services::Registry& registry, repositories::Book book, QWidget* parent = nullptr);

  bool working() const { return working_; }
  // Checks the disk again and reloads the home feed.
  void refresh();

 private:
  void follow(const services::AsyncValue<BookFileStatus>& status);
  void showStatus(const std::optional<BookFileStatus>& status, bool reloading);
  void setWorking(bool working);
  QCoro::Task<void> choose(BookFileStatus status);
  QCoro::Task<void> locate();

  services::Registry& registry_;
  repositories::Book book_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  std::optional<BookFileStatus> status_;
  std::optional<libraryimport::FolderGrant> grant_;
  // What is shown now: the banner's grant, or the notice's status.
  std::optional<libraryimport::FolderGrant> shownGrant_;
  std::optional<BookFileStatus> shownStatus_;
  bool working_ = false;
  QList<QWidget*> buttons_;
  QWidget* locateButton_ = nullptr;
};

// Closes with true ("Use anyway") or false ("Cancel").
class RelinkConfirmDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  static constexpr int kShownRows = 6;
  explicit RelinkConfirmDialog(const RelinkPick& pick, QWidget* parent = nullptr);
};

}  // namespace vn::bookmanage
