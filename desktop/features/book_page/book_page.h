// The page of one audiobook: the back control, the file notice, the header
// band, the action row, the transcription note and the tabs. Everything it
// shows comes from the book's providers; it follows them while it is open.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "desktop/data/repositories/library_models.h"
#include "desktop/features/book/book_header.h"
#include "desktop/state/navigation.h"

class QVBoxLayout;

namespace vn::services {
class Registry;
}
namespace vn::kit {
class VnScrollPage;
}

namespace vn::bookscreen {

class BookTabs;

class BookPage final : public QWidget {
 public:
  BookPage(services::Registry& registry, QString bookId, state::BookTab tab, QWidget* parent = nullptr);
  // "book-" + id + "-" + the tab's name.
  static QString keyFor(const QString& bookId, state::BookTab tab);

  const QString& bookId() const { return bookId_; }
  state::BookTab tab() const { return tab_; }
  // The layout classes the body was built for.
  const BookLayout& layoutClasses() const { return layout_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  enum class Shown { none, skeleton, error, body };
  void follow();
  void showSkeleton();
  void showError();
  void showBody(const repositories::Book& book);
  void rebuildHeader();
  void rebuildActions();
  QWidget* backRow(QWidget* parent);
  QWidget* metaLines(QWidget* parent);
  BookLayout measure() const;
  bool sentFromPhone() const;
  bool longChipDue() const;

  services::Registry& registry_;
  QString bookId_;
  state::BookTab tab_;
  Shown shown_ = Shown::none;
  BookLayout layout_;
  std::optional<repositories::Book> book_;
  QVBoxLayout* root_;
  QPointer<kit::VnScrollPage> scroll_;
  QPointer<QWidget> headerSlot_;
  QPointer<QWidget> actionsSlot_;
  QPointer<QWidget> noteSlot_;
  QPointer<BookTabs> tabs_;
  bool longChipShown_ = false;
  bool sentShown_ = false;
  // Whether the body was built in the dark theme.
  bool builtDark_ = false;
};

}  // namespace vn::bookscreen
