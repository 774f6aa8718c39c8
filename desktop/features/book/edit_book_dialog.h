// "Edit info": a book's title, author, genre, release year and picture,
// checked here and stored through the library repository.
#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "desktop/data/repositories/library_models.h"
#include "desktop/features/library/library_dialogs.h"
#include "shared/core/util/async/liveness.h"

class QLabel;
class QLineEdit;

namespace vn::services {
class Registry;
}
namespace vn::kit {
class VnPrimaryButton;
class VnSecondaryButton;
class VnTextButton;
}  // namespace vn::kit

namespace vn::bookscreen {

// Four digits 0-9 (spaces around allowed) from 1000 to the year after `today`'s.
std::optional<int> parseReleaseYear(const QString& text, const QDate& today = QDate::currentDate());

// Keyed "edit-book-dialog"; closes after a save that worked, or by Cancel.
class EditBookDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  static constexpr int kMaxWidth = 620;
  static constexpr int kCoverWidth = 140;

  EditBookDialog(services::Registry& registry, repositories::Book book, QWidget* parent = nullptr);
  ~EditBookDialog() override;

  QString errorText() const;
  bool saving() const { return saving_; }
  const std::optional<QString>& pickedPicture() const { return picked_; }
  bool removePicture() const { return remove_; }
  QLineEdit* field(const QString& key) const;

  QCoro::Task<void> pick();
  void removeCover();
  QCoro::Task<void> save();

 private:
  void redrawCover();
  void setSaving(bool saving);
  void setError(const std::optional<QString>& error);
  bool hasPicture() const;

  services::Registry& registry_;
  repositories::Book book_;
  std::optional<QString> picked_;
  bool remove_ = false;
  bool saving_ = false;
  QLineEdit* title_;
  QLineEdit* author_;
  QLineEdit* genre_;
  QLineEdit* year_;
  QWidget* coverSlot_;
  QWidget* cover_ = nullptr;
  kit::VnSecondaryButton* pickButton_;
  kit::VnTextButton* removeButton_;
  QLabel* error_;
  kit::VnSecondaryButton* cancel_;
  kit::VnPrimaryButton* saveButton_;
  async::Liveness liveness_;
};

// Shows the dialog over the window of `context`; completes when it closes.
QCoro::Task<void> showEditBookDialog(QPointer<QWidget> context, services::Registry& registry, repositories::Book book);

}  // namespace vn::bookscreen
