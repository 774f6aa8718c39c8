// Input decoration, search field, text context menu and typing keys.
#include "desktop/ui/kit/text/vn_fields.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnType;

namespace {

// Builds single-line inputs from a frameless QLineEdit inside a widget that paints the box around
// it. That widget filters the edit's events, because a change of focus in the edit has to repaint
// the parent, and a palette change or showing has to style the edit again. The context menu takes
// its entries from the actions of Qt's standard menu, which stays hidden and alive while they can
// still be triggered. Pressing an entry runs its action first and closes the popup afterwards.
constexpr qreal kSearchIcon = 18;
constexpr int kSearchIconBefore = 12;
constexpr int kSearchIconAfter = 4;
constexpr int kSearchPadX = 4;
constexpr int kSearchPadY = 10;
constexpr int kMenuWidth = 180;
constexpr int kFieldMenuPadding = 6;
constexpr qreal kMenuRadius = 12;
constexpr int kMenuEntryHeight = 36;
constexpr qreal kMenuEntryPadX = 12;

class TypingKeys final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* e) override {
    // Qt sends this event to the focused widget before it tries shortcuts; accepting it turns the
    // key into an ordinary key press.
    if (e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Keypad Enter carries the keypad modifier, which would otherwise make it fail the test for no
    // modifiers.
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool space = k->key() == Qt::Key_Space && (mods == Qt::NoModifier || mods == Qt::ShiftModifier);
    const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
    if (space || enter) k->accept();  // the field gets the key press; shortcuts do not
    // Never swallows the event, so the field can still claim its own editing keys.
    return false;
  }
};

// Turns an action's text into a plain label: the shortcut after the tab goes, then the mnemonic
// marks, while a doubled ampersand leaves one. "Cu&t\tCtrl+X" becomes "Cut".
QString cleanLabel(QString text) {
  text = text.section(u'\t', 0, 0);
  text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return text.replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed();
}

class TextMenuEntryView final : public VnPressable {
 public:
  TextMenuEntryView(const QString& label, QWidget* parent) : VnPressable(parent), label_(label) {
    setBorderRadius(8);
    setFocusRingOutside(false);
    setSemanticLabel(label);
    setFixedHeight(kMenuEntryHeight);
  }

 protected:
  // The room inside the menu's padding: 180 - 2 * 6 = 168 px wide.
  QSizeF contentSizeHint() const override { return {kMenuWidth - 2.0 * kFieldMenuPadding, kMenuEntryHeight}; }
  void paintContent(QPainter& p, const QRectF& c, const VnStates& s) override {
    const auto& palette = VnContext::vn(this);
    // Pressed is tested first, as an entry under the mouse is usually hovered as well.
    drawBox(p, c, 8, s.pressed ? palette.pressedFill : s.hovered ? palette.hoverFill : QColor(Qt::transparent));
    auto style = VnType(palette).body().withColor(palette.textPrimary);
    drawText(p, c.adjusted(kMenuEntryPadX, 0, -kMenuEntryPadX, 0), Qt::AlignLeft | Qt::AlignVCenter, label_, style);
  }

 private:
  QString label_;
};

class TextMenu final : public QWidget {
 public:
  // A popup window closes on a click outside it and then deletes itself. As a child of the field
  // it also goes when the field does. The translucent background keeps the corners outside the
  // rounded box clear.
  explicit TextMenu(QWidget* anchor) : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("vn-text-menu"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kMenuWidth);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(kFieldMenuPadding, kFieldMenuPadding, kFieldMenuPadding, kFieldMenuPadding);
    l->setSpacing(0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& palette = VnContext::vn(parentWidget());
    drawBox(p, rect(), kMenuRadius, palette.popover, palette.border);
  }
};

}  // namespace

VnInputDecoration vnInputDecoration(const desktoptheme::VnPalette& palette) {
  return {palette.canvas, 8, palette.accent, palette.textDisabled};
}

// The filter is a child of the field and lives as long as it does.
void installTextFieldKeys(QWidget* field) { field->installEventFilter(new TypingKeys(field)); }

std::vector<TextMenuEntry> textMenuEntries(QLineEdit* field) {
  std::vector<TextMenuEntry> out;
  // The field's own menu holds its actions for the current selection and
  // clipboard; it stays alive, hidden, for as long as any entry does.
  QPointer<QMenu> owner(field->createStandardContextMenu());
  // Points to nothing and exists for its deleter. Each entry's action holds a copy, and the last
  // one to go deletes the menu; with no entries that happens on return. The menu is a child of the
  // field, so the QPointer covers the field being destroyed first.
  std::shared_ptr<void> keep(nullptr, [owner](void*) {
    if (owner) owner->deleteLater();
  });
  for (QAction* a : owner->actions()) {
    // Actions that can't be used now are left out rather than greyed, such as Copy without a
    // selection.
    if (a->isSeparator() || !a->isEnabled() || !a->isVisible()) continue;
    const QString label = cleanLabel(a->text());
    if (label.isEmpty()) continue;
    QPointer<QAction> action(a);
    out.push_back({label, [action, keep] {
                     if (action) action->trigger();
                   }});
  }
  return out;
}

QWidget* showVnTextContextMenu(QLineEdit* field, const QPoint& globalPos) {
  auto* menu = new TextMenu(field);
  for (TextMenuEntry& e : textMenuEntries(field)) {
    auto* entry = new TextMenuEntryView(e.label, menu);
    // The action may destroy the field, and the menu with it, so the menu is checked again before
    // closing.
    QPointer<TextMenu> guard(menu);
    entry->setOnPressed([guard, action = std::move(e.action)] {
      action();
      if (guard) guard->close();
    });
    menu->layout()->addWidget(entry);
  }
  menu->adjustSize();
  menu->move(globalPos);
  menu->show();
  // The menu deletes itself on closing, so the returned pointer must not be used after that.
  return menu;
}

void installVnTextContextMenu(QLineEdit* field) {
  // With this policy Qt emits the signal instead of opening the line edit's own menu. Call this
  // once per field: a second connection would open a second menu.
  field->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(field, &QWidget::customContextMenuRequested, field,
                   [field](const QPoint& pos) { showVnTextContextMenu(field, field->mapToGlobal(pos)); });
}

VnSearchField::VnSearchField(const QString& hint, QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
  setAttribute(Qt::WA_Hover);
  setAccessibleName(hint);
  edit_->setAccessibleName(hint);
  edit_->setPlaceholderText(hint);
  edit_->setFrame(false);
  edit_->installEventFilter(this);
  auto* l = new QHBoxLayout(this);
  // The left margin, 12 + 18 + 4 = 34 px, keeps the text clear of the icon, which paintEvent draws
  // on the parent.
  l->setContentsMargins(kSearchIconBefore + static_cast<int>(kSearchIcon) + kSearchIconAfter, kSearchPadY, kSearchPadX,
                        kSearchPadY);
  l->addWidget(edit_);
  // The callback is looked up at each change, so it may be set or replaced later.
  QObject::connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (onChanged_) onChanged_(t);
  });
  installVnTextContextMenu(edit_);
  applyStyle();
}

void VnSearchField::setOnChanged(std::function<void(const QString&)> onChanged) { onChanged_ = std::move(onChanged); }

void VnSearchField::setMaxWidth(int maxWidth) { setMaximumWidth(maxWidth); }

void VnSearchField::addTrailing(QWidget* w) { layout()->addWidget(w); }

void applyVnFieldStyle(QLineEdit* field, const desktoptheme::VnPalette& p) {
  field->setFont(VnType(p).body().font());
  QPalette pal = field->palette();
  // A clear base lets the box painted by the parent show through the edit.
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, p.textPrimary);
  pal.setColor(QPalette::PlaceholderText, p.textTertiary);
  pal.setColor(QPalette::Highlight, p.accentTint);
  pal.setColor(QPalette::HighlightedText, p.textPrimary);
  field->setPalette(pal);
}

void VnSearchField::applyStyle() { applyVnFieldStyle(edit_, VnContext::vn(this)); }

QSize VnSearchField::sizeHint() const {
  // A body line of 20.4 px gives 21 + 2 * 10 = 41 px.
  const int h = static_cast<int>(std::ceil(desktoptheme::VnTypeContext::type(this).body().lineHeightPixels())) + 2 * kSearchPadY;
  return {240, h};
}

bool VnSearchField::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
  // Showing matters for a field built before it was placed in its window. applyStyle itself causes
  // a palette change, but setting an equal palette again sends none, so this settles.
  if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange) applyStyle();
  return QWidget::eventFilter(watched, e);
}

void VnSearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  const VnInputDecoration d = vnInputDecoration(palette);
  VnStates s;
  s.focused = edit_->hasFocus();
  s.hovered = underMouse();
  drawBox(p, rect(), d.radius, d.fill, d.border(s), d.borderWidth(s));
  paintIcon(p, icons::search, QRectF(kSearchIconBefore, (height() - kSearchIcon) / 2, kSearchIcon, kSearchIcon),
            kSearchIcon, palette.textMuted);
}

VnTextInput::VnTextInput(const QString& key, QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
  edit_->setObjectName(key);
  edit_->setFrame(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 6);
  layout->addWidget(edit_);
  edit_->installEventFilter(this);
  installVnTextContextMenu(edit_);
  // Unlike the search field, this input also keeps Space and Enter from shortcuts.
  installTextFieldKeys(edit_);
  applyStyle();
}

bool VnTextInput::eventFilter(QObject* watched, QEvent* e) {
  // The filter is installed on the edit alone, so these are the edit's events.
  if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::Show) applyStyle();
  return QWidget::eventFilter(watched, e);
}

void VnTextInput::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto decoration = vnInputDecoration(desktoptheme::VnContext::vn(this));
  VnStates states;
  states.focused = edit_->hasFocus();
  drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), decoration.radius, decoration.fill, decoration.border(states),
          decoration.borderWidth(states));
}

void VnTextInput::applyStyle() { applyVnFieldStyle(edit_, desktoptheme::VnContext::vn(this)); }

}  // namespace vn::kit
