// The review's right-hand side: the details of the focused book, its
// decisions, inputs and files, every change sent through the add controller.
#pragma once

#include <QWidget>

#include <optional>

#include "desktop/services/add/add_controller.h"

namespace vn::covers {
class BookCover;
}

namespace vn::add {

// One editor serves one item for its whole life; a different item gets a
// fresh editor. Its inputs survive every new state of the same item.
class ReviewEditorView : public QWidget {
 public:
  using QWidget::QWidget;
  virtual const QString& itemId() const = 0;
  virtual void showReview(const AddReview& review, bool compact) = 0;
  // Gives the keyboard focus to the Title input, when the item has one.
  virtual void focusTitle() = 0;
};

ReviewEditorView* makeReviewEditor(services::Registry& registry, const QString& itemId, QWidget* parent);

// The review's small cover of an item: its picked picture, else the folder
// picture, else the generated cover.
covers::BookCover* makeReviewCover(const review::ReviewItem& item, qreal size, QWidget* parent);

}  // namespace vn::add
