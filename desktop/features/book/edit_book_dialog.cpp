// The edit book dialog.
#include "desktop/features/book/edit_book_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/repositories/map_book.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/features/book/book_icons.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"
#include "shared/features/library/import_errors/import_exception.h"

namespace vn::bookscreen {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Adds a styled label and a text input to `column` and returns the line edit inside the input,
// which is what the dialog reads later. The 14 pixel gap after each input is what separates the
// fields, since the column's own spacing is zero.
QLineEdit* labelledField(const QString& label, const QString& key, const QString& text, QVBoxLayout* column, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  column->addWidget(kit::makeStyledLabel(label, type.label(), parent));
  column->addSpacing(6);
  auto* input = new kit::VnTextInput(key, parent);
  input->edit()->setText(text);
  // With click focus only, Tab does not move into these fields; they take the keyboard when
  // clicked.
  input->edit()->setFocusPolicy(Qt::ClickFocus);
  column->addWidget(input);
  column->addSpacing(14);
  return input->edit();
}

}  // namespace

// With `today` in 2025, " 2026 " trims to 2026 and is accepted, 2027 is past next year and gives
// nothing, and "0999" passes the digit test but fails the lower bound.
std::optional<int> parseReleaseYear(const QString& text, const QDate& today) {
  const QString trimmed = text.trimmed();
  if (trimmed.size() != 4) return std::nullopt;
  // The comparison is with the ASCII digits, so digits of other scripts are refused, and so is a
  // sign: "+199" has four characters but stops here.
  for (const QChar c : trimmed) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  const int year = trimmed.toInt();
  if (year < 1000 || year > today.year() + 1) return std::nullopt;
  return year;
}

// Builds the picture column on the left and the fields on the right, then puts both in the dialog
// frame. Nothing is written back to `book_`; edits live in the inputs, `picked_` and `remove_`
// until save() gathers them.
EditBookDialog::EditBookDialog(services::Registry& registry, repositories::Book book, QWidget* parent)
    : LibraryDialog(parent), registry_(registry), book_(std::move(book)) {
  setObjectName(QStringLiteral("edit-book-dialog"));
  setMaximumWidth(kMaxWidth);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 16, 0, 0);
  row->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  coverSlot_ = new QWidget(content);
  coverSlot_->setFixedSize(kCoverWidth, kCoverWidth);
  auto* coverLayout = new QVBoxLayout(coverSlot_);
  coverLayout->setContentsMargins(0, 0, 0, 0);
  left->addWidget(coverSlot_);
  pickButton_ = new kit::VnSecondaryButton(QStringLiteral("Choose picture"), content);
  pickButton_->setObjectName(QStringLiteral("edit-cover-pick"));
  pickButton_->setIcon(icons::photo);
  // Copied into the pick and save actions, so a press that arrives after the destructor has ended
  // the run starts no coroutine on a dead dialog.
  const auto run = liveness_.run();
  pickButton_->setAction([this, run] {
    if (!run.ended()) {
      auto picking = pick();
      (void)picking;
    }
  });
  left->addWidget(pickButton_);
  removeButton_ = new kit::VnTextButton(QStringLiteral("Remove picture"), content);
  removeButton_->setObjectName(QStringLiteral("edit-cover-remove"));
  removeButton_->setOnPressed([this] { removeCover(); });
  left->addWidget(removeButton_, 0, Qt::AlignLeft);
  left->addStretch(1);
  row->addLayout(left);

  auto* fields = new QWidget(content);
  auto* col = new QVBoxLayout(fields);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  title_ = labelledField(QStringLiteral("Title"), QStringLiteral("edit-title"), book_.title, col, fields);
  // A blank author starts blank: the text shown in its place is no author
  // to save. An author that is that very text is the book's own.
  author_ = labelledField(QStringLiteral("Author"), QStringLiteral("edit-author"),
                          book_.authorUnknown ? QString() : book_.author, col, fields);
  genre_ = labelledField(QStringLiteral("Genre"), QStringLiteral("edit-genre"), book_.genre.value_or(QString()), col, fields);
  year_ = labelledField(QStringLiteral("Year"), QStringLiteral("edit-year"),
                        book_.releaseYear ? QString::number(*book_.releaseYear) : QString(), col, fields);
  error_ = kit::makeStyledLabel(QString(), VnTypeContext::type(this).body().withColor(VnContext::vn(this).danger), fields, true);
  error_->setObjectName(QStringLiteral("edit-error"));
  error_->hide();
  col->addWidget(error_);
  col->addStretch(1);
  row->addWidget(fields, 1);

  cancel_ = new kit::VnSecondaryButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("edit-cancel"));
  cancel_->setAction([this] { close(false); });
  saveButton_ = new kit::VnPrimaryButton(QStringLiteral("Save"));
  saveButton_->setObjectName(QStringLiteral("edit-save"));
  saveButton_->setAction([this, run] {
    if (!run.ended()) {
      auto saving = save();
      (void)saving;
    }
  });
  auto* frame = new libraryscreen::LibraryDialogFrame(QStringLiteral("Edit info"), {content}, {cancel_, saveButton_}, this);
  frame->setMaximumWidth(kMaxWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  // Comes last because it reads the title and author inputs and uses the cover slot and the remove
  // button, which must all exist by now.
  redrawCover();
}

// A pick() or save() still waiting sees its run ended when it resumes and returns before it
// touches members that are gone.
EditBookDialog::~EditBookDialog() { liveness_.end(); }

QLineEdit* EditBookDialog::field(const QString& key) const { return findChild<QLineEdit*>(key); }

// isHidden() tells whether the label itself was hidden, so the answer is right even while the
// dialog is not on screen yet.
QString EditBookDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// `remove_` cancels only the stored picture; a fresh pick counts whatever the book had.
bool EditBookDialog::hasPicture() const { return picked_.has_value() || (book_.coverPath.has_value() && !remove_); }

// Replaces the cover widget with one built from the current inputs and picture choice. The remove
// button follows hasPicture(), which looks at the chosen path and not at the disk, so a picture
// whose file has vanished can still be removed.
void EditBookDialog::redrawCover() {
  if (cover_) cover_->deleteLater();
  // A pick wins, then a removal, then the stored path. For a book with a stored cover, picking
  // b.png shows b.png, and pressing remove after that shows no picture instead of going back to
  // the stored one.
  std::optional<QString> picture = picked_ ? picked_ : remove_ ? std::nullopt : book_.coverPath;
  // A picture whose file is not there draws the generated cover.
  if (picture && !QFileInfo::exists(*picture)) picture.reset();
  // The stored template belongs to the cover as it was; once a picture is picked or removed, the
  // cover is drawn without it.
  const std::optional<QString> templateId = picked_ || remove_ ? std::nullopt : book_.coverTemplateId;
  cover_ = new covers::BookCover({title_->text(), author_->text(), templateId, picture, std::nullopt, qreal(kCoverWidth), 12},
                                 coverSlot_);
  cover_->setObjectName(QStringLiteral("edit-cover"));
  coverSlot_->layout()->addWidget(cover_);
  removeButton_->setVisible(hasPicture());
}

// `saving_` is also the guard that turns away a second save() while the first is waiting, so both
// ways out of a failed save must reset it.
void EditBookDialog::setSaving(bool saving) {
  saving_ = saving;
  saveButton_->setBusy(saving);
  cancel_->setEnabled(!saving);
  pickButton_->setEnabled(!saving);
}

// No error both empties and hides the label, which keeps errorText() in step with what is shown.
void EditBookDialog::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
}

// Waits for the image picker and takes its path. With no picker or no path, the earlier choice
// stays as it was.
QCoro::Task<void> EditBookDialog::pick() {
  const auto run = liveness_.run();
  const auto picker = registry_.read(importsettings::imagePickerProvider);
  if (!picker) co_return;
  auto picking = picker();
  const std::optional<QString> path = co_await std::move(picking);
  if (run.ended() || !path) co_return;
  picked_ = *path;
  // Picking clears the removal and removeCover() clears the pick, so an update never carries a new
  // picture together with the order to clear it.
  remove_ = false;
  redrawCover();
}

void EditBookDialog::removeCover() {
  picked_.reset();
  remove_ = true;
  redrawCover();
}

QCoro::Task<void> EditBookDialog::save() {
  if (saving_) co_return;
  const auto run = liveness_.run();
  // The cover is drawn with the title and author text, so this brings it up to date with what was
  // typed, even when a check below refuses the save.
  redrawCover();
  if (title_->text().trimmed().isEmpty()) {
    setError(QStringLiteral("A book needs a title."));
    co_return;
  }
  const QString yearText = year_->text().trimmed();
  const std::optional<int> year = parseReleaseYear(yearText);
  // The parser gives nothing both for empty and for bad text, so the text itself decides: "" goes
  // on and clears the year, "19" stops here, "1999" is stored.
  if (!yearText.isEmpty() && !year) {
    setError(QStringLiteral("Enter a four-digit year, or leave it empty."));
    co_return;
  }
  setSaving(true);
  setError(std::nullopt);
  repositories::BookUpdate update;
  // Trimming served only the emptiness check; the title goes to the repository as typed.
  update.title = title_->text();
  update.author = author_->text();
  update.genre = genre_->text();
  update.year = year;
  update.clearYear = yearText.isEmpty();
  update.coverImagePath = picked_;
  update.clearCover = remove_;
  auto repository = registry_.read(repositories::libraryRepositoryProvider);
  // Taken before the wait because the toast appears after the dialog has closed. The guarded
  // pointer turns null if the window goes away first.
  QPointer<QWidget> window = this->window();
  try {
    auto saving = repository->updateBook(book_.id, update);
    co_await std::move(saving);
  } catch (const importerrors::ImportException& e) {
    if (run.ended()) co_return;
    setSaving(false);
    setError(e.messageOn(registry_.read(platform::vnPlatformProvider)));
    co_return;
  } catch (...) {
    if (run.ended()) co_return;
    setSaving(false);
    setError(QStringLiteral("Those changes could not be saved. Try again."));
    co_return;
  }
  // If the dialog went away during the wait, the update has still been made; only the closing and
  // the toast are left out.
  if (run.ended()) co_return;
  close(true);
  kit::VnToastOptions options;
  options.message = QStringLiteral("Book info updated.");
  options.tone = kit::VnToastTone::success;
  if (window) kit::showVnToast(window, QStringLiteral("Saved"), options);
}

// The context is checked before the dialog is made, since it becomes the dialog's parent.
QCoro::Task<void> showEditBookDialog(QPointer<QWidget> context, services::Registry& registry, repositories::Book book) {
  if (!context) co_return;
  auto* dialog = new EditBookDialog(registry, std::move(book), context);
  auto shown = libraryscreen::showLibraryDialog(context.data(), dialog);
  co_await std::move(shown);
}

}  // namespace vn::bookscreen
