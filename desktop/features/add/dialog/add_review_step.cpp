// The review step: the proposed books by group with their status, the keys
// that move through them, the merge bar, and the footer with the add button.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QList>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <optional>
#include <set>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_dialog_rules.h"
#include "desktop/features/add/dialog/add_review_editor.h"
#include "desktop/features/add/dialog/add_step_screen.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/services/add/import_engine/add_options.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::add {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using importsettings::TranscribeChoice;
using review::ReviewGroup;
using Tone = AddText::Tone;

namespace {

// The review footer's two halves: the note on the left and the controls on
// the right of one line while both fit whole; otherwise the controls move to
// a line of their own below the note, still at the right, so that neither
// the note nor a button is cut.
class FooterLayout final : public QLayout {
 public:
  // Vertical gap used while the halves are stacked; the gap between them on one line is spacing()
  // instead.
  static constexpr int kLineGap = 8;
  explicit FooterLayout(QWidget* parent) : QLayout(parent) {}
  ~FooterLayout() override {
    // QLayout leaves its items to the subclass, so they have to go here, while takeAt() and items_
    // still exist; by the time the base destructor runs, both are gone.
    kit::clearLayout(this, kit::LayoutWidgets::keep);
  }
  // Order carries meaning: the item added first is the note, the second the controls. Later items
  // would be held in the list but never placed or measured.
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override {
    // A null for an index outside the list is what ends Qt's usual loop of taking item 0 until
    // nothing is left. itemAt() gives the same answer through QList::value().
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // Runs the same arithmetic as setGeometry() without moving anything, so the height asked for and
  // the height used cannot drift apart. The rectangle's zero height does no harm, because
  // arrange() works from its left, top and width.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    // With a half still missing there is nothing to arrange, and reading items_[1] would run past
    // the list; the margins alone are the size.
    if (items_.size() < 2) return {m.left() + m.right(), m.top() + m.bottom()};
    const QSize note = items_[0]->sizeHint();
    const QSize controls = items_[1]->sizeHint();
    // The preferred size is that of the one-line form: both halves side by side, as high as the
    // taller one.
    return {note.width() + spacing() + controls.width() + m.left() + m.right(),
            std::max(note.height(), controls.height()) + m.top() + m.bottom()};
  }
  QSize minimumSize() const override {
    const QMargins m = contentsMargins();
    if (items_.size() < 2) return {m.left() + m.right(), m.top() + m.bottom()};
    // The note may shrink to its minimum, but the controls count with their full preferred width,
    // so no button is squeezed at the narrowest size. The height is then measured for exactly that
    // width.
    const int width = std::max(items_[0]->minimumSize().width(), items_[1]->sizeHint().width()) + m.left() + m.right();
    return {width, heightForWidth(width)};
  }
  void setGeometry(const QRect& rect) override {
    // The base class records the rectangle that geometry() reports; the halves are placed after
    // that.
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

 private:
  // Places the two halves in `rect` (only measuring unless `apply`); the height used.
  int arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    if (items_.size() < 2) return m.top() + m.bottom();
    const QRect r = rect.marginsRemoved(m);
    const QSize note = items_[0]->sizeHint();
    // The controls never get more than the available width, so in a space narrower than they
    // prefer they start at the left margin instead of before it.
    const QSize controls(std::min(items_[1]->sizeHint().width(), r.width()), items_[1]->sizeHint().height());
    // Example with side margins of 24, spacing 10, a note of 300 by 20 and controls of 420 by 32:
    // they need 730. A width of 900 leaves 852, so they share a line; a width of 700 leaves 652,
    // so they are stacked.
    if (note.width() + spacing() + controls.width() <= r.width()) {
      const int line = std::max(note.height(), controls.height());
      if (apply) {
        // The note takes all the width the controls leave, 422 in the example, and the lower half
        // is centred in the line: a note 20 high in a line of 32 starts 6 down.
        items_[0]->setGeometry(QRect(r.left(), r.top() + (line - note.height()) / 2,
                                     r.width() - controls.width() - spacing(), note.height()));
        // QRect::right() is the last pixel inside the rectangle, left + width - 1, so the 1 is
        // added back to make the controls end exactly at the right margin.
        items_[1]->setGeometry(QRect(r.right() + 1 - controls.width(), r.top() + (line - controls.height()) / 2,
                                     controls.width(), controls.height()));
      }
      return line + m.top() + m.bottom();
    }
    if (apply) {
      items_[0]->setGeometry(QRect(r.left(), r.top(), r.width(), note.height()));
      items_[1]->setGeometry(QRect(r.right() + 1 - controls.width(), r.top() + note.height() + kLineGap,
                                   controls.width(), controls.height()));
    }
    // In the example, with 12 above and below, the stacked form is 20 + 8 + 32 + 24 = 84 high,
    // against 32 + 24 = 56 on one line.
    return note.height() + kLineGap + controls.height() + m.top() + m.bottom();
  }

  QList<QLayoutItem*> items_;
};

// The switch has no default, so a compiler can warn when a new group lacks its label; the empty
// string after it is reached just by a value outside the enum.
QString groupLabel(ReviewGroup group) {
  switch (group) {
    case ReviewGroup::needsDecision: return QStringLiteral("Needs a decision");
    case ReviewGroup::ready: return QStringLiteral("Ready");
    case ReviewGroup::cantAdd: return QStringLiteral("Can't add yet");
  }
  return QString();
}

// These names end up in the "icon" property of RowIcon, where the shown status can be read without
// looking at pixels.
QString rowIconName(ReviewRowIcon icon) {
  switch (icon) {
    case ReviewRowIcon::padlock: return QStringLiteral("padlock");
    case ReviewRowIcon::leftOut: return QStringLiteral("left-out");
    case ReviewRowIcon::tick: return QStringLiteral("tick");
    case ReviewRowIcon::scissors: return QStringLiteral("scissors");
    case ReviewRowIcon::joining: return QStringLiteral("joining");
    case ReviewRowIcon::info: return QStringLiteral("info");
  }
  return QString();
}

// The status icon at a row's right end, 16 wide.
class RowIcon final : public QWidget {
 public:
  RowIcon(ReviewRowIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
    setObjectName(QStringLiteral("row-icon"));
    setProperty("icon", rowIconName(icon));
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The palette is looked up at each paint rather than kept, so a repaint after a theme change
    // uses the new colours.
    const auto& palette = VnContext::vn(this);
    // One pixel is kept free on every side, so the disc of the tick is 14 across and its smoothed
    // edge is not cut off by the widget's border.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    switch (icon_) {
      case ReviewRowIcon::padlock: paintAddGlyph(p, glyphs::padlock, rect(), 14, palette.danger); break;
      case ReviewRowIcon::leftOut: kit::paintIcon(p, glyphs::minusCircle, rect(), 15, palette.textMuted); break;
      // The tick is made of two layers, and the order matters: the filled disc first, then the
      // check mark in the colour meant to stand on it.
      case ReviewRowIcon::tick:
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accent);
        p.drawEllipse(box);
        kit::paintIcon(p, kit::icons::check, rect(), 10, palette.onAccent);
        break;
      case ReviewRowIcon::scissors: kit::paintIcon(p, glyphs::scissors, rect(), 14, palette.textMuted); break;
      case ReviewRowIcon::joining: kit::paintIcon(p, glyphs::joining, rect(), 14, palette.textMuted); break;
      case ReviewRowIcon::info: kit::paintIcon(p, kit::icons::info, rect(), 14, palette.textMuted); break;
    }
  }

 private:
  ReviewRowIcon icon_;
};

// For assistive technology a book row is a selectable list item, selected
// while it is the focused book.
class BookRowAccessible final : public QAccessibleWidget {
 public:
  explicit BookRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    // Read from the widget at every query, so setFocusedRow() needs to change just the property. A
    // row on which it was never set reads as not selected.
    s.selected = widget()->property(kFocusedRow).toBool();
    return s;
  }
  // Names of dynamic properties on the row widget. They link BookRow, which sets them, with the
  // factory and state(), which read them.
  static constexpr const char* kFocusedRow = "vnFocusedBookRow";
  static constexpr const char* kBookRow = "vnBookRow";
};

// Qt offers objects of every kind to an installed factory. A null answer for anything that is not
// a book row leaves that object to the other factories and Qt's own handling.
QAccessibleInterface* bookRowAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget && widget->property(BookRowAccessible::kBookRow).toBool()) return new BookRowAccessible(widget);
  return nullptr;
}

// One book in the list: cover, title over status, and the status icon. It is never updated with
// new item data; a changed review gets new rows. `marked` gives the tinted background, `selected`
// adds the outline, and `muted` fades the title.
class BookRow final : public kit::VnPressable {
 public:
  BookRow(const review::ReviewItem& item, bool mergedPrimary, bool muted, bool marked, bool selected, bool compact,
          QWidget* parent)
      : VnPressable(parent), marked_(marked), selected_(selected) {
    // Before anything asks for the row's accessible interface, which is then kept.
    static const bool installed = [] {
      QAccessible::installFactory(bookRowAccessible);
      return true;
    }();
    (void)installed;
    setProperty(BookRowAccessible::kBookRow, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setMinimumHeight(56);
    setBorderRadius(8);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 12, 8);
    row->setSpacing(10);
    auto* cover = makeReviewCover(item, compact ? 32 : 40, this);
    cover->setObjectName(QStringLiteral("row-cover"));
    row->addWidget(cover);
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QString status = reviewRowStatus(item, mergedPrimary);
    auto* name = new AddText(item.title.isEmpty() ? QStringLiteral("Untitled") : item.title, texts,
                             muted ? Tone::muted : Tone::primary, true);
    name->setObjectName(QStringLiteral("row-title"));
    column->addWidget(name);
    auto* line = new AddText(status, texts, Tone::secondary, true);
    line->setObjectName(QStringLiteral("row-status"));
    column->addWidget(line);
    row->addWidget(texts, 1);
    row->addWidget(new RowIcon(reviewRowIcon(item, mergedPrimary), this));
    // The whole row is announced as one thing, title and status together, such as "Untitled, "
    // followed by the status for a book without a title.
    setSemanticLabel(name->text() + QStringLiteral(", ") + status);
  }
  void setFocusedRow(bool focused) { setProperty(BookRowAccessible::kFocusedRow, focused); }

 protected:
  // The pressable takes its size from the child layout, so a cover or text that needs more room
  // makes the row grow beyond its minimum height of 56.
  QSizeF contentSizeHint() const override { return QSizeF(layout()->sizeHint()); }
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A marked row keeps its full tint under the pointer; the weaker hover tint is for the other
    // rows.
    if (marked_) {
      kit::drawBox(p, content, 8, palette.accentTint, selected_ ? palette.accent : QColor(), 1.5);
    } else if (states.hovered) {
      kit::drawBox(p, content, 8, kit::withAlpha(palette.accentTint, 0.6));
    }
  }

 private:
  bool marked_;
  bool selected_;
};

// The scrolling list; it owns the list keys.
class ReviewList final : public QScrollArea {
 public:
  ReviewList(services::Registry& registry, std::function<void()> toEditor, QWidget* parent)
      : QScrollArea(parent), registry_(registry), toEditor_(std::move(toEditor)) {
    setObjectName(QStringLiteral("review-list"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Any of these calls may change the review and so lead to a new list while this handler still
    // runs. That is why replaced parts are let go with deleteLater() and not deleted at once.
    auto controller = registry_.notifier(addControllerProvider);
    switch (event->key()) {
      // The arrows move the focused book instead of scrolling the view by a line, as a scroll area
      // would.
      case Qt::Key_Down: controller->focusMove(1); break;
      case Qt::Key_Up: controller->focusMove(-1); break;
      case Qt::Key_Delete:
      case Qt::Key_Backspace: controller->toggleFocusedIncluded(); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (toEditor_) toEditor_();
        break;
      // Keys without a meaning here keep the scroll area's own behaviour. The early return leaves
      // it to that handler whether the event is accepted.
      default: QScrollArea::keyPressEvent(event); return;
    }
    // Accepting a handled key keeps it from travelling on to the parent widgets, which could act
    // on Enter or Delete a second time.
    event->accept();
  }

 private:
  services::Registry& registry_;
  std::function<void()> toEditor_;
};

// Turns the current review state into widgets. rebuild() picks between two paths: showAnalysis()
// changes the progress line and bar in place, while showWhole() makes a new panel and footer and
// keeps the editor if it still fits the focused book. User actions go to the controller, and their
// effect comes back as a new state.
class ReviewStep final : public AddStepScreen {
 public:
  ReviewStep(const AddStepContext& context, QWidget* parent)
      : AddStepScreen(parent), context_(context), registry_(*context.registry) {
    setObjectName(QStringLiteral("review-step"));
    // The footer shows the copy and transcribe options, which are not part of the review, so a
    // change there has to ask for a redraw itself.
    registry_.watch(importengine::addOptionsProvider, this, [this](const importengine::AddOptions&) {
      if (const auto* review = stateAs<AddReview>(state_)) showWhole(*review);
    });
    // The analysis reports each book it has read; the list follows a few
    // times a second rather than once a book, so a review of thousands of
    // books does not draw its whole list thousands of times.
    listRefresh_.setSingleShot(true);
    listRefresh_.setInterval(kListRefreshMs);
    // The state is read when the timer fires, so the list shows the newest progress and not the
    // one that started the timer. If the dialog has moved on to another step by then, nothing is
    // drawn.
    QObject::connect(&listRefresh_, &QTimer::timeout, this, [this] {
      if (const auto* review = stateAs<AddReview>(state_)) showWhole(*review);
    });
  }


 private:
  // The frame is built once; the list and the footer are drawn anew for every
  // state, and the editor only when another item is focused, so its inputs
  // keep their text and focus while the user types.
  static constexpr int kListRefreshMs = 400;

  void rebuild() override {
    const auto* review = stateAs<AddReview>(state_);
    // Until the review has its set of books there is nothing to list, and panel() and footer()
    // both dereference that set.
    if (!review || !review->reviewSet) return;
    // The comparison is with the last review drawn whole, since showAnalysis() leaves shown_
    // alone. Steps from 12 to 13 to 14 books read are all compared with 12 until the list is drawn
    // again.
    if (shown_ && panel_ && onlyAnalysisMoved(*shown_, *review)) {
      showAnalysis(*review);
      // A running timer is left to run. Restarting it at every report would push the redraw back
      // for as long as reports arrive faster than the 400 ms interval.
      if (!listRefresh_.isActive()) listRefresh_.start();
      return;
    }
    showWhole(*review);
  }

  // The same review, the analysis further on: nothing the user did.
  bool onlyAnalysisMoved(const AddReview& shown, const AddReview& next) const {
    // Both reviews must still be analysing: when the reading ends, the progress line and bar have
    // to disappear, which takes a new panel. A switch to or from the compact form also needs one,
    // because widths and texts differ. A new field that the panel or footer shows belongs in this
    // comparison too.
    return shownCompact_ == compact_ && shown.analyzing() && next.analyzing() && shown.analyzed != next.analyzed &&
           shown.reviewSet == next.reviewSet && shown.scan == next.scan &&
           shown.headline == next.headline && shown.note == next.note && shown.focusId == next.focusId &&
           shown.selection == next.selection;
  }

  void showAnalysis(const AddReview& review) {
    const int done = review.analyzed.value_or(0);
    const int total = review.analysisTotal.value_or(0);
    // The two widgets are found by the object names panel() gives them. If a name changes on one
    // side alone, the lookup returns null and the progress silently stands still.
    if (auto* line = panel_->findChild<AddText*>(QStringLiteral("review-analyzing"))) line->setText(analysisLine(done, total));
    if (auto* bar = panel_->findChild<kit::VnProgressBar*>(QStringLiteral("review-analyzing-bar"))) {
      // An unknown or zero total shows a full bar and avoids dividing by zero. The cast matters as
      // well: 30 of 120 gives 0.25, where whole numbers would give 0.
      bar->setValue(total == 0 ? 1.0 : double(done) / total);
    }
  }

  static QString analysisLine(int done, int total) { return QStringLiteral("Reading details, %1 of %2").arg(done).arg(total); }

  void showWhole(const AddReview& next) {
    // This draw already covers what a waiting refresh would have shown.
    listRefresh_.stop();
    shown_ = next;
    shownCompact_ = compact_;
    const AddReview* review = &*shown_;
    if (!body_) buildFrame();
    // Focus and scroll position have to be read before the old list is hidden, because its
    // replacement starts with neither.
    const bool listHadFocus = list_ && list_->hasFocus();
    const int scrolled = list_ ? list_->verticalScrollBar()->value() : 0;

    const auto focused = review->focused();
    // With no focused book the id is empty, so an editor left from an earlier book no longer
    // matches and is removed below.
    const QString focusId = focused ? focused->candidate.id : QString();
    if (editor_ && editor_->itemId() != focusId) {
      bodyRow_->removeWidget(editor_);
      editor_->hide();
      // The change of book may have started inside this editor's own signal or key handler, so it
      // is destroyed later, from the event loop. Hiding it and taking it out of the row makes it
      // vanish now.
      editor_->deleteLater();
      editor_ = nullptr;
    }
    if (focused && !editor_) {
      editor_ = makeReviewEditor(registry_, focusId, body_);
      bodyRow_->addWidget(editor_, 1);
      editor_->show();
    }
    // The hint and the editor share the space to the right of the panel; exactly one of them is
    // visible.
    empty_->setVisible(!focused);
    if (editor_) editor_->showReview(*review, compact_);

    auto* oldPanel = panel_;
    // The old list belongs to the panel about to be replaced. panel() sets this pointer to the new
    // list, and until then nothing should reach the old one through it.
    list_ = nullptr;
    panel_ = panel(*review, body_);
    // Position 0 keeps the panel to the left of the hint and the editor, which were added to the
    // row earlier.
    bodyRow_->insertWidget(0, panel_);
    panel_->show();
    if (oldPanel) {
      bodyRow_->removeWidget(oldPanel);
      oldPanel->hide();
      oldPanel->deleteLater();
    }
    auto* oldFooter = footer_;
    footer_ = footer(*review);
    // Appending is enough to keep the footer at the bottom, since the body and the rule were added
    // once, in buildFrame().
    frame_->addWidget(footer_);
    footer_->show();
    if (oldFooter) {
      frame_->removeWidget(oldFooter);
      oldFooter->hide();
      oldFooter->deleteLater();
    }
    // The list takes the focus when the step first appears and when its predecessor had it, so
    // arrow keys keep working from book to book. In other cases the focus stays put, for instance
    // in an input the user is typing in.
    if (listHadFocus || firstBuild_) list_->setFocus(Qt::OtherFocusReason);
    firstBuild_ = false;
    // Laid out now rather than at the next turn of the event loop, so a
    // replaced part never leaves its room behind in what is drawn next.
    frame_->activate();
    // The new list stays where the user had scrolled the old one to.
    if (scrolled > 0) {
      // The scroll bar's range follows the size of the content, and a value beyond the range is
      // cut back. Sizing the rows first makes the old position reachable; if the list has become
      // shorter, it ends at its new bottom.
      list_->widget()->adjustSize();
      list_->verticalScrollBar()->setValue(scrolled);
    }
  }

  // Runs once, before the first panel and footer. The body gets all the spare height, with the
  // rule below it; showWhole() adds the footer under that.
  void buildFrame() {
    frame_ = new QVBoxLayout(this);
    frame_->setContentsMargins(0, 0, 0, 0);
    frame_->setSpacing(0);
    body_ = new QWidget(this);
    bodyRow_ = new QHBoxLayout(body_);
    bodyRow_->setContentsMargins(0, 0, 0, 0);
    bodyRow_->setSpacing(0);
    empty_ = new AddText(QStringLiteral("Choose a book on the left to see its details."), body_, Tone::secondary);
    empty_->setObjectName(QStringLiteral("review-details"));
    empty_->setAlignment(Qt::AlignCenter);
    bodyRow_->addWidget(empty_, 1);
    frame_->addWidget(body_, 1);
    frame_->addWidget(new AddRule(false, this));
  }

  // Builds the whole left side from the review and, besides returning it, points list_ at the new
  // list inside. The caller places the panel and disposes of the old one.
  QWidget* panel(const AddReview& review, QWidget* parent) {
    auto* side = new QWidget(parent);
    side->setObjectName(QStringLiteral("review-panel"));
    side->setFixedWidth(compact_ ? 250 : 330);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(6);
    auto* headline = new AddText(review.headline, side);
    headline->setObjectName(QStringLiteral("review-headline"));
    headline->setStyle(VnTypeContext::type(this).bodyStrong());
    column->addWidget(headline);
    if (review.note) column->addWidget(new AddText(*review.note, side, Tone::secondary));
    if (review.analyzing()) {
      const int done = review.analyzed.value_or(0);
      const int total = review.analysisTotal.value_or(0);
      auto* line = new AddText(analysisLine(done, total), side, Tone::secondary);
      line->setObjectName(QStringLiteral("review-analyzing"));
      column->addWidget(line);
      auto* bar = new kit::VnProgressBar(side);
      bar->setObjectName(QStringLiteral("review-analyzing-bar"));
      bar->setThickness(3);
      bar->setValue(total == 0 ? 1.0 : double(done) / total);
      column->addWidget(bar);
    }
    auto controller = registry_.notifier(addControllerProvider);
    // Merging needs at least two books, so the bar is missing for a selection of none or one.
    if (review.selection.size() > 1) {
      auto* bar = new QWidget(side);
      bar->setObjectName(QStringLiteral("merge-bar"));
      auto* layout = new QHBoxLayout(bar);
      layout->setContentsMargins(0, 0, 0, 0);
      auto* count = new AddText(QStringLiteral("%1 selected").arg(review.selection.size()), bar);
      count->setObjectName(QStringLiteral("merge-count"));
      layout->addWidget(count, 1);
      auto* merge = new kit::VnSecondaryButton(compact_ ? QStringLiteral("Merge") : QStringLiteral("Merge into one book"), bar);
      merge->setObjectName(QStringLiteral("merge-selection"));
      merge->setAction([controller] { controller->mergeSelection(); });
      layout->addWidget(merge);
      column->addWidget(bar);
    }
    // The editor is looked up when Enter is pressed, not when the list is built, because it can be
    // replaced or absent by then.
    list_ = new ReviewList(registry_, [this] {
      if (editor_) editor_->focusTitle();
    }, side);
    auto* rows = new QWidget(list_->viewport());
    auto* lines = new QVBoxLayout(rows);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    const auto& set = *review.reviewSet;
    // Each merge's primary, found in one pass: asking the set per row would
    // look through every item for each.
    std::set<QString> primaries;
    for (const auto& item : set.items) {
      if (item->mergedInto) primaries.insert(*item->mergedInto);
    }
    for (ReviewGroup group : {ReviewGroup::needsDecision, ReviewGroup::ready, ReviewGroup::cantAdd}) {
      const auto items = set.inGroup(group);
      // A group without books gets no header either.
      if (items.empty()) continue;
      auto* header = new QWidget(rows);
      header->setObjectName(QStringLiteral("group-header"));
      auto* headerRow = new QHBoxLayout(header);
      headerRow->setContentsMargins(4, 8, 4, 2);
      auto* label = new AddText(groupLabel(group), header, Tone::secondary);
      label->setObjectName(QStringLiteral("group-label"));
      headerRow->addWidget(label, 1);
      headerRow->addWidget(new AddText(QString::number(items.size()), header, Tone::muted));
      lines->addWidget(header);
      for (const auto& item : items) {
        // The title is faded for a book that will not be added as a book of its own: protected,
        // unreadable, left out, a duplicate set to be skipped, or merged into another.
        const bool muted = item->isProtected() || item->isUnreadable() || !item->included ||
                           (item->duplicate && item->dupChoice == review::DupChoice::skip) || item->mergedInto;
        const QString& id = item->candidate.id;
        // The focused book is tinted even when it is not part of the selection; a selected one
        // also gets the outline. With A focused and A and B selected, both are tinted and
        // outlined.
        const bool marked = review.focusId == id || review.selection.contains(id);
        auto* bookRow = new BookRow(*item, primaries.contains(id), muted, marked, review.selection.contains(id), compact_, rows);
        bookRow->setObjectName(QStringLiteral("row-") + id);
        bookRow->setFocusedRow(review.focusId == id);
        // The lambda holds its own copy of the id, since the reference above points into an item
        // of the review that may be replaced before the press.
        bookRow->setOnPressed([this, controller, id] {
          const auto mods = QApplication::keyboardModifiers();
          // Ctrl, Shift and Meta all mean the same here: they ask the controller to treat the
          // press as additive. There is no separate range selection for Shift.
          const bool additive = mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
          controller->focus(id, additive);
          // The list is read after the call to focus(), which may already have led to a new one;
          // the old list would be the wrong target.
          if (list_) list_->setFocus(Qt::MouseFocusReason);
        });
        lines->addWidget(bookRow);
      }
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    lines->addStretch(1);
    list_->setWidget(rows);
    column->addWidget(list_, 1);
    return side;
  }

  // Builds the footer from the review and the options as they are now. The options are merely read
  // here; the watch set up in the constructor brings about the next build when they change.
  QWidget* footer(const AddReview& review) {
    const auto options = registry_.read(importengine::addOptionsProvider);
    auto controller = registry_.notifier(addControllerProvider);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("review-footer"));
    auto* halves = new FooterLayout(bar);
    halves->setContentsMargins(24, 12, 24, 12);
    halves->setSpacing(10);
    QString note;
    // Copying decides first, then the compact form, which leaves out the path to stay short.
    // Otherwise the first scanned root is named: for "/books" the note reads "Files stay where
    // they are in /books. Nothing is copied."
    if (options.copy) {
      note = QStringLiteral("Varnolet copies the files into its own folder.");
    } else if (compact_) {
      note = QStringLiteral("Files stay where they are");
    } else if (review.scan && !review.scan->roots.empty()) {
      note = QStringLiteral("Files stay where they are in ") + review.scan->roots.front().path +
             QStringLiteral(". Nothing is copied.");
    } else {
      note = QStringLiteral("Files stay where they are. Nothing is copied.");
    }
    auto* noteHalf = new QWidget(bar);
    auto* noteRow = new QHBoxLayout(noteHalf);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(10);
    auto* icon = new AddIcon(options.copy ? glyphs::documents : glyphs::folder, 18, noteHalf, false, Tone::secondary);
    icon->setObjectName(QStringLiteral("review-footer-icon"));
    noteRow->addWidget(icon);
    auto* text = new AddText(note, noteHalf, Tone::secondary, true);
    text->setObjectName(QStringLiteral("review-footer-note"));
    noteRow->addWidget(text, 1);
    // Has to be added before the controls, since FooterLayout tells its halves apart by their
    // order alone.
    halves->addWidget(noteHalf);
    auto* controlsHalf = new QWidget(bar);
    controlsHalf->setObjectName(QStringLiteral("review-footer-controls"));
    auto* row = new QHBoxLayout(controlsHalf);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    halves->addWidget(controlsHalf);
    row->addWidget(new AddText(compact_ ? QStringLiteral("Transcribe") : QStringLiteral("Transcribe after adding"),
                               controlsHalf, Tone::secondary));
    // The one replaced stays until the next state: its press may be what caused this one.
    transcribeRetired_ = std::move(transcribe_);
    // The move above has left transcribe_ empty, so this assignment destroys nothing; it was the
    // control before the previous one that went away with the move.
    transcribe_ = std::make_unique<AddSegmented<TranscribeChoice>>(controlsHalf);
    transcribe_->set({{TranscribeChoice::later, QStringLiteral("Later")},
                      {TranscribeChoice::ask, QStringLiteral("Ask")},
                      {TranscribeChoice::now, QStringLiteral("Now")}},
                     options.transcribe, [controller](const TranscribeChoice& c) { controller->setTranscribe(c); });
    transcribe_->view()->setObjectName(QStringLiteral("review-transcribe"));
    // Assistive technology gets the full wording even in the compact form, where the visible label
    // is just "Transcribe".
    transcribe_->view()->setGroupLabel(QStringLiteral("Transcribe after adding"));
    row->addWidget(transcribe_->view());
    auto* back = new kit::VnSecondaryButton(QStringLiteral("Back"), controlsHalf);
    back->setObjectName(QStringLiteral("review-back"));
    back->setAction([controller] { controller->backToChoose(); });
    row->addWidget(back);
    const int n = review.reviewSet->addCount();
    auto* add = new kit::VnPrimaryButton(reviewAddLabel(n), controlsHalf);
    add->setObjectName(QStringLiteral("review-add"));
    // With nothing to add the button still shows its label but gets no action.
    if (n > 0) {
      // The callback is copied into the button's action and tested first, because calling an empty
      // std::function throws.
      add->setAction([start = context_.startAdd] {
        if (start) start();
      });
    }
    row->addWidget(add);
    return bar;
  }

  AddStepContext context_;
  // A reference to the registry the context points to, so that pointer must not be null and the
  // registry has to outlive this step.
  services::Registry& registry_;
  // The review the list and the footer were last built for.
  std::optional<AddReview> shown_;
  // Kept beside shown_ because the compact form is a matter of the dialog and not part of the
  // review.
  bool shownCompact_ = false;
  QTimer listRefresh_;
  bool firstBuild_ = true;
  QVBoxLayout* frame_ = nullptr;
  QWidget* body_ = nullptr;
  QHBoxLayout* bodyRow_ = nullptr;
  AddText* empty_ = nullptr;
  QWidget* panel_ = nullptr;
  QWidget* footer_ = nullptr;
  // Null while no book is focused, and otherwise the editor for the focused book's id.
  ReviewEditorView* editor_ = nullptr;
  // Lives inside panel_ and is replaced together with it.
  ReviewList* list_ = nullptr;
  std::unique_ptr<AddSegmented<TranscribeChoice>> transcribe_;
  std::unique_ptr<AddSegmented<TranscribeChoice>> transcribeRetired_;
};

}  // namespace

AddStepScreen* makeReviewStep(const AddStepContext& context, QWidget* parent) { return new ReviewStep(context, parent); }

}  // namespace vn::add
