// The review editor: cover, title, path and notes; the open decisions; the
// title, author and reader inputs; the files in their order with splitting
// and reordering; and leaving the book out.
#include "desktop/features/add/dialog/add_review_editor.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_dialog_rules.h"
#include "desktop/services/add/import_preflight/file_issue.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/painted_surface.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::add {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using review::ReviewItem;
using review::ReviewSet;
using Tone = AddText::Tone;

namespace {

// One note beside its icon: a tick for good news, a triangle for a warning,
// else an information sign.
QWidget* noteLine(const QString& text, bool warning, bool goodNews, QWidget* parent) {
  // The good-news flag is tested first, so a note with both flags set gets the tick. The text
  // takes the spare width, and the icon stays at the top beside the first line when the text
  // wraps.
  auto* line = addBox(parent, QBoxLayout::LeftToRight, 8);
  line->setObjectName(QStringLiteral("note-line"));
  line->setProperty("warning", warning);
  line->setProperty("goodNews", goodNews);
  auto* icon = goodNews ? new AddIcon(kit::icons::check, 16, line, false, Tone::accent)
               : warning ? new AddIcon(kit::icons::warning, 16, line, false, Tone::warning)
                         : new AddIcon(kit::icons::info, 16, line, false, Tone::muted);
  boxOf(line)->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new AddText(text, line, Tone::secondary);
  label->setObjectName(QStringLiteral("note-text"));
  boxOf(line)->addWidget(label, 1);
  return line;
}

// The read-only box: the input's shape with its idle border on a clear fill.
QWidget* readOnlyBox(QWidget* parent) {
  // The decoration is looked up inside the paint callback, so a repaint after a theme change uses
  // the new colours. The half-pixel inset puts the outline on pixel centres: a box 100 wide is
  // outlined from 0.5 to 99.5.
  return new kit::PaintedSurface(
      [](QPainter& p, const QRectF& r, const QWidget& self) {
        const auto decoration = kit::vnInputDecoration(VnContext::vn(&self));
        kit::drawBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), decoration.radius, Qt::transparent, decoration.idleBorder);
      },
      parent);
}

// A label over an input (or a read-only box) and an optional help line.
struct FieldCell {
  // These pointers are borrowed: the widgets belong to their Qt parents, so a FieldCell can be
  // copied freely. fieldCell() sets either edit or value and leaves the other null, so a reader
  // must know which kind of cell it holds. help stays null until a caller adds one.
  QWidget* cell = nullptr;
  QLineEdit* edit = nullptr;
  AddText* value = nullptr;  // the read-only box's text
  AddText* help = nullptr;
};

// The key names the input or the read-only text, and the whole cell gets the key with a suffix:
// "field-length" sits inside "field-length-cell". The cell is not put in an outer layout here;
// that is left to the caller.
FieldCell fieldCell(const QString& label, const QString& key, QWidget* parent, bool readOnly = false) {
  FieldCell f;
  f.cell = addBox(parent, QBoxLayout::TopToBottom, 4);
  f.cell->setObjectName(key + QStringLiteral("-cell"));
  boxOf(f.cell)->addWidget(new AddText(label, f.cell, Tone::secondary, true));
  if (readOnly) {
    auto* box = readOnlyBox(f.cell);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 9, 10, 9);
    f.value = new AddText(QString(), box, Tone::secondary, true);
    f.value->setObjectName(key);
    layout->addWidget(f.value);
    boxOf(f.cell)->addWidget(box);
  } else {
    auto* input = new kit::VnTextInput(key, f.cell);
    f.edit = input->edit();
    boxOf(f.cell)->addWidget(input);
  }
  // Takes up the extra height when the neighbour in the same grid row is taller, for example when
  // the reader cell shows its help line, so label and input stay together at the top.
  boxOf(f.cell)->addStretch(1);
  return f;
}

// A box of one decision: icon, heading, body, and its choice below.
class DecisionBox final : public QWidget {
 public:
  // The column layout made here is relied on from outside: decisionBox() and addChoice() add to it
  // through layout(), and addChoice() casts it to QBoxLayout. Another kind of layout would break
  // that cast.
  DecisionBox(const QString& key, bool blocking, QWidget* parent) : QWidget(parent), blocking_(blocking) {
    setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    // A blocking box mixes a little of the text colour into the surface, so the tint follows the
    // palette in light and dark themes alike.
    const QColor fill = blocking_ ? kit::mix(palette.surface, palette.textPrimary, 0.06) : palette.surface;
    kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, fill, palette.border);
  }

 private:
  bool blocking_;
};

// The handle of a file row; a press on it starts moving the row.
class DragHandle final : public QWidget {
 public:
  // The callbacks take global positions, because the handle's own coordinates mean nothing to the
  // list. An empty begin switches the handle off. It is the only one tested, so whoever sets begin
  // must set move and end too.
  struct Drag {
    std::function<void(QPoint)> begin, move, end;
  };
  DragHandle(Drag drag, QWidget* parent) : QWidget(parent), drag_(std::move(drag)) {
    setObjectName(QStringLiteral("drag-handle"));
    // The size is the same whether or not the handle can drag, so the columns after it line up in
    // all rows. The height equals the fixed row height in fileRow().
    setFixedSize(20, 40);
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (drag_.begin) kit::paintIcon(p, glyphs::handle, rect(), 14, VnContext::vn(this).textMuted);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // A press that isn't a left press, or one on a switched-off handle, goes to the base class,
    // which lets it travel on to the parent. Accepting the press makes Qt send the following moves
    // here, even when the pointer leaves the handle.
    if (e->button() != Qt::LeftButton || !drag_.begin) return QWidget::mousePressEvent(e);
    dragging_ = true;
    drag_.begin(e->globalPosition().toPoint());
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return QWidget::mouseMoveEvent(e);
    drag_.move(e->globalPosition().toPoint());
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Letting go of another button during a drag doesn't end it; the drag lasts until the left
    // button is released.
    if (!dragging_ || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // Cleared before the callbacks run, so no drag is left open if the drop rebuilds the list.
    dragging_ = false;
    drag_.move(e->globalPosition().toPoint());
    auto end = drag_.end;  // the drop may rebuild the list and this handle
    end(e->globalPosition().toPoint());
  }

 private:
  Drag drag_;
  bool dragging_ = false;
};

// The rows of a file list; while a row is moved, a line marks where it lands.
class FileRows final : public QWidget {
 public:
  using QWidget::QWidget;
  // In display order and filled by filesSection(). The split band is a child widget but is not
  // listed here, so an index in this vector is also the index of the file.
  std::vector<QWidget*> rows;
  // Index of the row being moved, set when the drag begins and cleared at the drop; unset means no
  // drag.
  std::optional<int> dragFrom;
  // A gap between rows, not a row: 0 is above the first and rows.size() is below the last. While
  // it is unset no line is painted.
  std::optional<int> slot;

  // The drop position under `global`: how many rows lie above the pointer's middle.
  int slotAt(QPoint global) const {
    // With three rows of 40 pixels the middles lie at 19, 59 and 99, so a pointer at y = 70 gives
    // slot 2, between the second and third row. Above the list the result is 0 and below it 3, so
    // the slot can't leave the range.
    const int y = mapFromGlobal(global).y();
    int slot = 0;
    for (auto* row : rows) {
      if (row->geometry().center().y() < y) ++slot;
    }
    return slot;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!slot || rows.empty()) return;
    QPainter p(this);
    // The slot after the last row has no row to take a top from, so it uses the last bottom.
    // QRect::bottom() is the last pixel inside the row, hence the + 1: rows of 40 put slot 3 at
    // 119 + 1 = 120.
    const int y = *slot < static_cast<int>(rows.size()) ? rows[*slot]->geometry().top()
                                                        : rows.back()->geometry().bottom() + 1;
    // The line is two pixels high and straddles the gap: a gap at 40 paints pixels 39 and 40. For
    // slot 0 the clamp keeps it from starting above the widget.
    p.fillRect(QRect(0, std::max(0, y - 1), width(), 2), VnContext::vn(this).accent);
  }
};

// The scroll frame and the inputs are built once and kept, so typing doesn't lose focus or cursor.
// The header, decisions, files and leave-out sections are built anew by each showReview() that
// finds its item. User actions don't touch these widgets directly: they go through editItem() to
// the controller, and the result appears when showReview() is next called.
class ReviewEditor final : public ReviewEditorView {
 public:
  ReviewEditor(services::Registry& registry, const QString& itemId, QWidget* parent)
      : ReviewEditorView(parent), registry_(registry), itemId_(itemId) {
    setObjectName(QStringLiteral("editor-") + itemId);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("review-editor"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);
    page_ = new QWidget(scroll_->viewport());
    column_ = new QVBoxLayout(page_);
    column_->setContentsMargins(24, 20, 24, 20);
    column_->setSpacing(16);
    scroll_->setWidget(page_);

    // Empty widgets hold the places of the sections until the first showReview(), because
    // replace() finds a section's position by looking up the widget now in its slot.
    header_ = new QWidget(page_);
    decisions_ = new QWidget(page_);
    // Must come before the loop below, which adds fields_ and second_ to the column; until this
    // call both are null.
    buildFields();
    files_ = new QWidget(page_);
    leave_ = new QWidget(page_);
    for (auto* w : {header_, decisions_, fields_, second_, files_, leave_}) column_->addWidget(w);
    // Stays the last entry, since replace() inserts a new section at the index of the old one. It
    // pushes the sections to the top when the page is taller than they are.
    column_->addStretch(1);
  }

  const QString& itemId() const override { return itemId_; }

  void focusTitle() override {
    // isVisibleTo() asks whether the fields would show once the editor does, so this also works
    // before the editor itself is on screen. For a blocked item the fields are hidden and the
    // focus stays where it is.
    if (fields_->isVisibleTo(this)) title_.edit->setFocus(Qt::OtherFocusReason);
  }

  void showReview(const AddReview& review, bool compact) override {
    // Without a review set, or when this item is no longer in it, the editor keeps what it last
    // showed.
    const auto item = review.reviewSet ? review.reviewSet->byId(itemId_) : nullptr;
    if (!item) return;
    // Set before any section is built: the cover size, the field grid and the height of the file
    // list all read it.
    compact_ = compact;
    const auto& set = *review.reviewSet;
    // A blocked item can't be edited, so it shows its header and the reason, while the inputs,
    // files and leave-out button are hidden or replaced with empty widgets.
    const bool blocked = item->isProtected() || item->isUnreadable();

    // This frees the choices from two builds ago and keeps those of the last build alive through
    // this call, as one of them may have caused it. clear() then gives the moved-from vector a
    // known state before decisions() fills it.
    retired_ = std::move(choices_);
    choices_.clear();
    replace(header_, header(*item, blocked));
    replace(decisions_, decisions(*item, set));
    fields_->setVisible(!blocked);
    second_->setVisible(!blocked && item->splitAt.has_value());
    if (!blocked) {
      // placedCompact_ starts out unset, which differs from both true and false, so the first
      // unblocked call places the fields in either layout.
      if (placedCompact_ != compact_) placeFields();
      keepInStep(title_.edit, item->title);
      keepInStep(author_.edit, item->author);
      keepInStep(narrator_.edit, item->narrator);
      // The hint shows only when the item has been inspected and no reader is set; before the
      // inspection it would claim something not yet known.
      narrator_.help->setVisible(item->narrator.isEmpty() && item->inspected);
      length_.value->setText(reviewLengthBox(*item));
      // The second title is filled when its input appears, then left to the user.
      if (item->splitAt && !secondShown_) secondInput_.edit->setText(item->secondTitle.value_or(QString()));
      // Undoing the split resets this flag, so a later split fills the input from the item again.
      // While the split stays, repeated calls leave the typed text alone.
      secondShown_ = item->splitAt.has_value();
    }
    // The slot still needs a widget when blocked, because replace() must find something at this
    // position next time.
    replace(files_, blocked ? new QWidget(page_) : filesSection(*item, set));
    replace(leave_, blocked ? new QWidget(page_) : leaveButton(*item));
  }

 private:
  std::shared_ptr<AddController> controller() const { return registry_.notifier(addControllerProvider); }

  // Runs `change` on this editor's item through the controller.
  void editItem(std::function<void(ReviewSet&, ReviewItem&)> change) {
    // The closure holds a copy of the id, not the editor or an item pointer, so it doesn't depend
    // on either staying alive. The item is looked up again in the set passed in, and if it has
    // gone nothing changes.
    const QString id = itemId_;
    controller()->edit([id, change = std::move(change)](ReviewSet& set) {
      if (auto item = set.byId(id)) change(set, *item);
    });
  }

  // The slot is a reference to the member pointer, which the last line updates. The index is read
  // before the removal, since indexOf() gives -1 afterwards. The old section is deleted later, not
  // at once, because the button whose press led here may sit inside it with its handler still
  // running. Hiding it keeps it off the screen until then.
  void replace(QWidget*& slot, QWidget* fresh) {
    const int index = column_->indexOf(slot);
    column_->removeWidget(slot);
    slot->hide();
    slot->deleteLater();
    column_->insertWidget(index, fresh);
    // Shown at once (a section hidden on purpose stays hidden), so the editor
    // never draws a state behind the one it was given.
    if (!(fresh->testAttribute(Qt::WA_WState_ExplicitShowHide) && fresh->isHidden())) fresh->show();
    slot = fresh;
  }

  // Equal text is not set again, as setText() would move the cursor to the end. A field with focus
  // is left to the user, so a differing value waits for a showReview() call after the focus has
  // gone. setText() doesn't emit textEdited, so filling a field can't start an edit.
  static void keepInStep(QLineEdit* edit, const QString& value) {
    if (edit->text() != value && !edit->hasFocus()) edit->setText(value);
  }

  // Runs once, from the constructor. The cells are created here but get their grid places in
  // placeFields(), when the layout is known. The inputs listen to textEdited rather than
  // textChanged, so only typing reaches the controller and not the values filled in by
  // showReview().
  void buildFields() {
    fields_ = new QWidget(page_);
    fields_->setObjectName(QStringLiteral("editor-fields"));
    grid_ = new QGridLayout(fields_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(12);
    title_ = fieldCell(QStringLiteral("Title"), QStringLiteral("field-title"), fields_);
    author_ = fieldCell(QStringLiteral("Author"), QStringLiteral("field-author"), fields_);
    narrator_ = fieldCell(QStringLiteral("Read by"), QStringLiteral("field-narrator"), fields_);
    length_ = fieldCell(QStringLiteral("Length"), QStringLiteral("field-length"), fields_, true);
    narrator_.edit->setPlaceholderText(QStringLiteral("Add reader (optional)"));
    narrator_.help = new AddText(QStringLiteral("Not in the tags. Leave empty if you don't know."), narrator_.cell,
                                 Tone::muted);
    narrator_.help->setObjectName(QStringLiteral("narrator-help"));
    // The cell's column holds the label at 0, the input at 1 and the stretch at 2, so index 2 puts
    // the help right under the input.
    boxOf(narrator_.cell)->insertWidget(2, narrator_.help);
    QObject::connect(title_.edit, &QLineEdit::textEdited, this,
                     [this](const QString& text) { editItem([text](ReviewSet& s, ReviewItem& i) { s.setTitle(i, text); }); });
    QObject::connect(author_.edit, &QLineEdit::textEdited, this, [this](const QString& text) {
      editItem([text](ReviewSet& s, ReviewItem& i) { s.setAuthor(i, text); });
    });
    QObject::connect(narrator_.edit, &QLineEdit::textEdited, this, [this](const QString& text) {
      editItem([text](ReviewSet& s, ReviewItem& i) { s.setNarrator(i, text); });
    });

    second_ = new QWidget(page_);
    auto* secondColumn = new QVBoxLayout(second_);
    secondColumn->setContentsMargins(0, 0, 0, 0);
    secondInput_ = fieldCell(QStringLiteral("Second book title"), QStringLiteral("field-second-title"), second_);
    secondColumn->addWidget(secondInput_.cell);
    QObject::connect(secondInput_.edit, &QLineEdit::textEdited, this, [this](const QString& text) {
      // Written straight to the item. An emptied input stores an empty title, which is not the
      // same as an unset one.
      editItem([text](ReviewSet&, ReviewItem& i) { i.secondTitle = text; });
    });
    second_->hide();
  }

  // Two per line, or one under the other in the compact layout.
  void placeFields() {
    const FieldCell* cells[] = {&title_, &author_, &narrator_, &length_};
    // The cells leave their old places first, so none is left in the grid twice. On the first call
    // they aren't in the grid yet and the removal does nothing.
    for (const auto* f : cells) grid_->removeWidget(f->cell);
    for (int i = 0; i < 4; ++i) {
      if (compact_) {
        grid_->addWidget(cells[i]->cell, i, 0);
      } else {
        // Fills row by row: title (0, 0), author (0, 1), reader (1, 0), length (1, 1).
        grid_->addWidget(cells[i]->cell, i / 2, i % 2);
      }
    }
    grid_->setColumnStretch(0, 1);
    // In the compact layout the second column is empty, so it gets no share of the width.
    grid_->setColumnStretch(1, compact_ ? 0 : 1);
    placedCompact_ = compact_;
  }

  // Built anew for each state shown, so the title and cover follow the typing. A blocked item gets
  // neither the cover button nor the notes.
  QWidget* header(const ReviewItem& item, bool blocked) {
    auto* row = addBox(page_, QBoxLayout::LeftToRight, 20);
    row->setObjectName(QStringLiteral("editor-header"));
    auto* left = addBox(row, QBoxLayout::TopToBottom, 8);
    const int size = compact_ ? 84 : 132;
    auto* cover = makeReviewCover(item, size, left);
    cover->setObjectName(QStringLiteral("editor-cover"));
    boxOf(left)->addWidget(cover, 0, Qt::AlignHCenter);
    if (!blocked) {
      // Either a picture the user picked or one found with the files counts, so the button says
      // "Change" as soon as there is something to replace.
      const bool hasPicture = item.picture || !item.candidate.images.empty();
      auto* button = new kit::VnTextButton(hasPicture ? QStringLiteral("Change cover") : QStringLiteral("Add cover"), left);
      button->setObjectName(QStringLiteral("change-cover"));
      button->setOnPressed([this] { pickCover(); });
      boxOf(left)->addWidget(button, 0, Qt::AlignHCenter);
    }
    boxOf(left)->addStretch(1);
    boxOf(row)->addWidget(left, 0, Qt::AlignTop);

    auto* right = addBox(row, QBoxLayout::TopToBottom, 6);
    auto* title = new AddText(item.title.isEmpty() ? QStringLiteral("Untitled") : item.title, right);
    title->setObjectName(QStringLiteral("editor-title"));
    title->setStyle(VnTypeContext::type(this).paneTitle());
    title->setMaxLines(2);
    boxOf(right)->addWidget(title);
    auto* path = new AddText(reviewShownPath(item), right, Tone::secondary);
    path->setObjectName(QStringLiteral("editor-path"));
    path->setMaxLines(3);
    boxOf(right)->addWidget(path);
    if (!blocked) {
      for (const auto& note : reviewNotes(item)) boxOf(right)->addWidget(noteLine(note.text, note.warning, false, right));
      if (const auto coverNote = reviewCoverNote(item)) {
        auto* line = noteLine(coverNote->text, false, coverNote->goodNews, right);
        // Replaces the general name set in noteLine(), so the cover note can be told from the
        // other notes.
        line->setObjectName(QStringLiteral("cover-note"));
        boxOf(right)->addWidget(line);
      }
    }
    boxOf(right)->addStretch(1);
    boxOf(row)->addWidget(right, 1);
    return row;
  }

  void pickCover() {
    const importsettings::PathPicker picker = registry_.read(importsettings::imagePickerProvider);
    // With no picker provided the press does nothing.
    if (!picker) return;
    QPointer<ReviewEditor> self(this);
    // The lambda has no captures on purpose. It is a temporary that is gone when this statement
    // ends, while the coroutine goes on after the picker closes. Parameters are copied into the
    // coroutine's own frame and stay valid; captures would dangle. The QPointer turns null if the
    // editor is deleted meanwhile.
    diagnostics::runDetached([](QPointer<ReviewEditor> self, importsettings::PathPicker picker) -> QCoro::Task<void> {
      QCoro::Task<std::optional<QString>> picking = picker();
      const std::optional<QString> path = co_await std::move(picking);
      // The editor may have gone while the picker was open (replaced editors
      // are hidden at once, deleted later): then nothing changes.
      if (!path || !self || self->isHidden()) co_return;
      const QString chosen = *path;
      self->editItem([chosen](ReviewSet&, ReviewItem& i) { i.picture = chosen; });
    }(self, picker));
  }

  // A decision box with its heading and body; `blocking` boxes use the darker fill.
  DecisionBox* decisionBox(QWidget* parent, const QString& key, kit::VnIcon icon, Tone tone,
                           const QString& heading, const QString& body, bool blocking) {
    // The box comes back without being added to a section, so a caller can first put a choice
    // below the text with addChoice().
    auto* box = new DecisionBox(key, blocking, parent);
    auto* top = addBox(box, QBoxLayout::LeftToRight, 10);
    boxOf(top)->addWidget(new AddIcon(icon, 18, top, false, tone), 0, Qt::AlignTop);
    auto* texts = addBox(top, QBoxLayout::TopToBottom, 4);
    auto* head = new AddText(heading, texts);
    head->setObjectName(QStringLiteral("decision-heading"));
    head->setStyle(VnTypeContext::type(this).bodyStrong());
    boxOf(texts)->addWidget(head);
    auto* text = new AddText(body, texts, Tone::secondary);
    text->setObjectName(QStringLiteral("decision-body"));
    boxOf(texts)->addWidget(text);
    boxOf(top)->addWidget(texts, 1);
    box->layout()->addWidget(top);
    return box;
  }

  // The choice object is not a child of the box; only its view is. It would be freed on return if
  // choices_ didn't hold it. shared_ptr<void> keeps the right deleter, so choices of different
  // value types can share one vector.
  template <class T>
  void addChoice(DecisionBox* box, const QString& key, std::vector<std::pair<T, QString>> options, const T& shown,
                 const QString& label, std::function<void(T)> onChosen) {
    auto choice = std::make_shared<AddSegmented<T>>(box);
    choice->set(std::move(options), shown, [onChosen = std::move(onChosen)](const T& value) {
      const T chosen = value;  // the choice is rebuilt by the change it makes
      onChosen(chosen);
    });
    choice->view()->setObjectName(key);
    choice->view()->setGroupLabel(label);
    box->layout()->addWidget(choice->view());
    // Left alignment keeps the control at its natural width instead of stretching it across the
    // box.
    static_cast<QBoxLayout*>(box->layout())->setAlignment(choice->view(), Qt::AlignLeft);
    choices_.push_back(std::move(choice));
  }

  // A blocking state shows its one box and nothing else, with protection tested first. Otherwise
  // the duplicate, split and merge boxes can stand together, in that order, as an item may need
  // several decisions.
  QWidget* decisions(const ReviewItem& item, const ReviewSet& set) {
    auto* section = addBox(page_, QBoxLayout::TopToBottom, 12);
    section->setObjectName(QStringLiteral("editor-decisions"));
    auto* layout = boxOf(section);
    if (item.isProtected()) {
      layout->addWidget(decisionBox(section, QStringLiteral("decision-protected"), glyphs::padlock, Tone::danger,
                                    QStringLiteral("Protected file"), protectedDecisionBody(item), true));
    } else if (item.isNotAudio()) {
      layout->addWidget(decisionBox(section, QStringLiteral("decision-not-audio"), glyphs::circledExclamation,
                                    Tone::danger, QStringLiteral("The file can't be read as audio"),
                                    notAudioDecisionBody(item), true));
    } else if (item.isUnreadable()) {
      // A book of one file says what is wrong with that file.
      const importpreflight::FileIssue* only = item.candidate.audio.size() == 1 && item.check && !item.check->issues.empty()
                                                   ? &item.check->issues.front()
                                                   : nullptr;
      // The general text is used for a book of several files, and for a single file without a
      // recorded issue. Otherwise the first issue supplies both the heading and the body.
      const auto problem = only ? std::optional(only->toException()) : std::nullopt;
      layout->addWidget(decisionBox(
          section, QStringLiteral("decision-unreadable"), glyphs::circledExclamation, Tone::danger,
          problem ? problem->title() : QStringLiteral("The files can't be read"),
          problem ? problem->messageOn()
                  : QStringLiteral("Every file in this folder is missing or empty, so there is nothing to add."),
          true));
    } else {
      if (item.duplicate) {
        auto* box = decisionBox(section, QStringLiteral("decision-duplicate"), kit::icons::info, Tone::muted,
                                QStringLiteral("Already in your library"), item.duplicate->message(), false);
        addChoice<review::DupChoice>(
            box, QStringLiteral("duplicate-choice"),
            {{review::DupChoice::skip, QStringLiteral("Skip")}, {review::DupChoice::addAgain, QStringLiteral("Add again")}},
            item.dupChoice, QStringLiteral("What to do with a book already in your library"),
            [this](review::DupChoice c) { editItem([c](ReviewSet&, ReviewItem& i) { i.dupChoice = c; }); });
        layout->addWidget(box);
      }
      // The box depends on the suggestion but the marked option on splitAt, so the box stays after
      // a split and can be used to undo it. A split made with the scissors of a file row also
      // shows as "Split into 2".
      if (item.splitSuggestion) {
        auto* box = decisionBox(section, QStringLiteral("decision-split"), glyphs::scissors, Tone::muted,
                                QStringLiteral("This folder looks like two books"), splitDecisionBody(item), false);
        addChoice<bool>(box, QStringLiteral("split-choice"),
                        {{true, QStringLiteral("Split into 2")}, {false, QStringLiteral("Keep as one")}},
                        item.splitAt.has_value(), QStringLiteral("Split this folder into two books"), [this](bool split) {
                          editItem([split](ReviewSet& s, ReviewItem& i) {
                            if (!split) return s.unsplit(i);
                            // The suggestion is tested again inside the edit, because this runs on
                            // the item as the set holds it then, not on the one the box was built
                            // from.
                            if (i.splitSuggestion) s.split(i, i.splitSuggestion->at, i.splitSuggestion->secondTitle);
                          });
                        });
        layout->addWidget(box);
      }
      if (!item.mergeWith.isEmpty()) {
        auto* box = decisionBox(section, QStringLiteral("decision-merge"), glyphs::joining, Tone::muted,
                                QStringLiteral("These folders look like one book"), mergeDecisionBody(item, set), false);
        // True on both sides of a merge: for the folder that was joined to another and for the one
        // that took others in.
        const bool merged = item.mergedInto.has_value() || set.isMergedPrimary(item);
        addChoice<bool>(box, QStringLiteral("merge-choice"),
                        {{true, QStringLiteral("Merge")}, {false, QStringLiteral("Keep separate")}}, merged,
                        QStringLiteral("Merge these folders into one book"), [this](bool merge) {
                          editItem([merge](ReviewSet& s, ReviewItem& i) {
                            merge ? mergeByDecision(s, i.id()) : keepSeparateByDecision(s, i.id());
                          });
                        });
        layout->addWidget(box);
      }
    }
    // An empty section would still leave a gap in the column. The explicit hide is what replace()
    // looks for before it shows a new section.
    if (layout->count() == 0) section->hide();
    return section;
  }

  QWidget* fileRow(const importscanner::ScanFile& file, int index, bool reorderable, bool scissors, QWidget* parent,
                   FileRows* rows) {
    auto* row = addBox(parent, QBoxLayout::LeftToRight, 8);
    row->setObjectName(QStringLiteral("file-") + file.path);
    // filesSection() counts on 40 pixels per row when it works out the height of the list.
    row->setFixedHeight(40);
    row->layout()->setContentsMargins(8, 0, 8, 0);
    DragHandle::Drag drag;
    // Without reordering the callbacks stay empty, and the handle draws nothing but keeps its
    // width. The raw rows pointer is fine to capture, because the handles are descendants of that
    // widget and go with it.
    if (reorderable) {
      drag.begin = [rows, index](QPoint) {
        rows->dragFrom = index;
        rows->slot = index;
        rows->update();
      };
      drag.move = [rows](QPoint global) {
        rows->slot = rows->slotAt(global);
        rows->update();
      };
      drag.end = [this, rows](QPoint global) {
        const int from = rows->dragFrom.value_or(-1);
        const int to = rows->slotAt(global);
        // The drag state is cleared before the edit, as the edit may rebuild the whole list.
        rows->dragFrom.reset();
        rows->slot.reset();
        rows->update();
        // The slot is counted with the moved row still in place, so the gaps right above and right
        // below it change nothing: row 2 dropped at slot 2 or 3 stays put. Moving the first of
        // four files between the third and fourth passes from = 0 and to = 3.
        if (from < 0 || to == from || to == from + 1) return;
        editItem([from, to](ReviewSet& s, ReviewItem& i) { s.moveFile(i, from, to); });
      };
    }
    boxOf(row)->addWidget(new DragHandle(std::move(drag), row));
    auto* position = new AddText(QString::number(index + 1), row, Tone::muted, true);
    position->setObjectName(QStringLiteral("file-position"));
    position->setFixedWidth(24);
    boxOf(row)->addWidget(position);
    auto* name = new AddText(fileRowName(file), row, Tone::primary, true);
    name->setObjectName(QStringLiteral("file-name"));
    boxOf(row)->addWidget(name, 1);
    boxOf(row)->addWidget(new AddText(formatSize(file.size), row, Tone::secondary, true));
    if (scissors) {
      auto* cut = new kit::VnIconButton(glyphs::scissors, QStringLiteral("Split into two books before this file"), row);
      // The name uses the index from zero, while the position shown counts from one: the third
      // file has "split-at-2".
      cut->setObjectName(QStringLiteral("split-at-%1").arg(index));
      cut->setButtonSize(32);
      cut->setIconSize(16);
      cut->setOnPressed([this, index] { editItem([index](ReviewSet& s, ReviewItem& i) { s.split(i, index); }); });
      boxOf(row)->addWidget(cut);
    } else if (reorderable) {
      // As wide as the split button, so the size column of the first file lines up with the rows
      // that have one. A merged list has no such buttons and needs no gap.
      boxOf(row)->addSpacing(32);
    }
    return row;
  }

  QWidget* splitBand(QWidget* parent) {
    auto* band = addBox(parent, QBoxLayout::LeftToRight, 8);
    band->setObjectName(QStringLiteral("split-band"));
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    // The tint is read once, when the band is built, unlike the painted widgets above, which read
    // the theme at each paint.
    pal.setColor(QPalette::Window, VnContext::vn(this).accentTint);
    band->setPalette(pal);
    band->layout()->setContentsMargins(12, 6, 12, 6);
    boxOf(band)->addWidget(new AddIcon(glyphs::scissors, 16, band, false, Tone::accent));
    boxOf(band)->addWidget(new AddText(QStringLiteral("The second book starts here"), band, Tone::accent, true), 1);
    return band;
  }

  // The kind given by filesHeader() steers the section: a merged book lists the files of all its
  // folders read-only, and any other kind lists the item's own files with handles and scissors.
  QWidget* filesSection(const ReviewItem& item, const ReviewSet& set) {
    auto* section = addBox(page_, QBoxLayout::TopToBottom, 8);
    section->setObjectName(QStringLiteral("editor-files"));
    auto* heading = new AddText(QStringLiteral("Files and order"), section);
    heading->setStyle(VnTypeContext::type(this).bodyStrong());
    boxOf(section)->addWidget(heading);

    auto* box = new QFrame(section);
    box->setObjectName(QStringLiteral("files-box"));
    box->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const FilesHeader info = filesHeader(item, set);
    auto* head = addBox(box, QBoxLayout::LeftToRight, 8);
    head->layout()->setContentsMargins(12, 8, 12, 8);
    const bool joined = info.kind != FilesHeader::Kind::plain;
    boxOf(head)->addWidget(
        new AddIcon(joined ? glyphs::joining : glyphs::documents, 16, head, false, Tone::muted));
    auto* summary = new AddText(info.summary, head);
    summary->setObjectName(QStringLiteral("files-summary"));
    summary->setStyle(VnTypeContext::type(this).bodyStrong());
    boxOf(head)->addWidget(summary);
    auto* detail = new AddText(info.detail, head, Tone::secondary);
    detail->setObjectName(QStringLiteral("files-detail"));
    boxOf(head)->addWidget(detail, 1);
    if (info.kind == FilesHeader::Kind::merged) {
      auto* keep = new kit::VnTextButton(QStringLiteral("Keep separate"), head);
      keep->setObjectName(QStringLiteral("keep-separate"));
      keep->setOnPressed([this] { editItem([](ReviewSet& s, ReviewItem& i) { s.unmerge(i); }); });
      // Offered only while the item is not split, since a split already has its own line with an
      // undo button below the list.
      boxOf(head)->addWidget(keep);
    } else if (info.kind == FilesHeader::Kind::partFolders && !item.splitAt) {
      auto* byPart = new kit::VnTextButton(QStringLiteral("Split by part"), head);
      byPart->setObjectName(QStringLiteral("split-by-part"));
      byPart->setIcon(glyphs::scissors);
      byPart->setOnPressed([this] { editItem([](ReviewSet& s, ReviewItem& i) { s.splitByPart(i); }); });
      boxOf(head)->addWidget(byPart);
    }
    column->addWidget(head);
    column->addWidget(new AddRule(true, box));

    const bool merged = info.kind == FilesHeader::Kind::merged;
    // A copy, so the files of merged members can be appended without changing the item.
    std::vector<importscanner::ScanFile> files = item.files;
    if (merged) {
      // The item's own files come first and the members' follow, numbered straight through: 2
      // files and a member with 3 show as 1 to 5. These positions no longer match item.files,
      // which is why a merged list has no dragging or splitting.
      for (const auto& member : set.membersOf(item)) files.insert(files.end(), member->files.begin(), member->files.end());
    }
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("file-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new FileRows(scroll->viewport());
    rows->setObjectName(merged ? QStringLiteral("file-rows") : QStringLiteral("file-list"));
    auto* lines = new QVBoxLayout(rows);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
      // splitAt is the index of the first file of the second book: 3 puts the band above the row
      // numbered 4. An unset splitAt equals no index, so no band appears.
      if (!merged && item.splitAt == i) lines->addWidget(splitBand(rows));
      // The first file gets no scissors, as a split before it would leave the first book empty.
      auto* row = fileRow(files[i], i, !merged, !merged && i > 0, rows, rows);
      rows->rows.push_back(row);
      lines->addWidget(row);
    }
    // Keeps the rows together at the top when the list is higher than its content, as with a
    // single row in the minimum height.
    lines->addStretch(1);
    scroll->setWidget(rows);
    const int bands = !merged && item.splitAt ? 1 : 0;
    // Five files and a band want 5 * 40 + 32 = 232 pixels, which fits the normal limit of 300 but
    // is cut to 200 in the compact layout, where the list scrolls. One file wants 40 and gets the
    // minimum of 80.
    const int wanted = 40 * static_cast<int>(files.size()) + bands * 32;
    scroll->setFixedHeight(std::clamp(wanted, 80, compact_ ? 200 : 300));
    column->addWidget(scroll);

    if (item.splitAt && !merged) {
      column->addWidget(new AddRule(true, box));
      auto* line = addBox(box, QBoxLayout::LeftToRight, 8);
      line->setObjectName(QStringLiteral("split-line"));
      line->layout()->setContentsMargins(12, 6, 12, 6);
      // Adds one to match the position shown in the row: splitAt 3 reads "file 4".
      auto* text = new AddText(QStringLiteral("Split into 2 books at file %1").arg(*item.splitAt + 1), line);
      text->setObjectName(QStringLiteral("split-line-text"));
      boxOf(line)->addWidget(text, 1);
      auto* keep = new kit::VnTextButton(QStringLiteral("Keep as one"), line);
      keep->setObjectName(QStringLiteral("keep-as-one"));
      keep->setOnPressed([this] { editItem([](ReviewSet& s, ReviewItem& i) { s.unsplit(i); }); });
      boxOf(line)->addWidget(keep);
      column->addWidget(line);
    }
    boxOf(section)->addWidget(box);
    return section;
  }

  // The label tells what a press will do, not the present state. The press toggles the item, and
  // the next showReview() builds the button with the other label.
  QWidget* leaveButton(const ReviewItem& item) {
    auto* holder = addBox(page_, QBoxLayout::LeftToRight, 0);
    auto* button = new kit::VnTextButton(
        item.included ? QStringLiteral("Leave out of this import") : QStringLiteral("Include in this import"), holder);
    button->setObjectName(QStringLiteral("leave-out"));
    button->setIcon(glyphs::minusCircle);
    button->setOnPressed([this] { editItem([](ReviewSet& s, ReviewItem& i) { s.toggleIncluded(i); }); });
    boxOf(holder)->addWidget(button);
    boxOf(holder)->addStretch(1);
    return holder;
  }

  services::Registry& registry_;
  // Fixed for the life of the editor; another item needs another editor.
  QString itemId_;
  bool compact_ = false;
  std::optional<bool> placedCompact_;  // the layout the fields were last placed for
  // Whether the item was split at the last unblocked showReview(), which lets that method notice a
  // new split.
  bool secondShown_ = false;
  QScrollArea* scroll_;
  QWidget* page_;
  QVBoxLayout* column_;
  // This pointer, like decisions_, files_ and leave_, changes with each rebuild, so no callback
  // should keep a copy of it.
  QWidget* header_;
  QWidget* decisions_;
  QWidget* fields_ = nullptr;
  QGridLayout* grid_ = nullptr;
  FieldCell title_, author_, narrator_, length_;
  QWidget* second_ = nullptr;
  FieldCell secondInput_;
  QWidget* files_;
  QWidget* leave_;
  // The segmented choices of the boxes shown, and of those just replaced,
  // whose press may still be running when its change rebuilds the boxes.
  std::vector<std::shared_ptr<void>> choices_;
  // Held for one more build and freed by the showReview() after that.
  std::vector<std::shared_ptr<void>> retired_;
};

}  // namespace

// The Qt parent owns the editor. It shows no item until showReview() is called.
ReviewEditorView* makeReviewEditor(services::Registry& registry, const QString& itemId, QWidget* parent) {
  return new ReviewEditor(registry, itemId, parent);
}

// The title goes in as it is, even when empty; the "Untitled" wording belongs to the header text.
// The widget is fixed to a square, with any fraction of the size cut off.
covers::BookCover* makeReviewCover(const review::ReviewItem& item, qreal size, QWidget* parent) {
  covers::BookCoverSpec spec;
  spec.title = item.title;
  spec.author = item.author;
  spec.coverPath = reviewCoverPath(item);
  spec.size = size;
  spec.radius = 12;
  auto* cover = new covers::BookCover(std::move(spec), parent);
  cover->setFixedSize(static_cast<int>(size), static_cast<int>(size));
  cover->setAccessibleName(QString());
  return cover;
}

}  // namespace vn::add
