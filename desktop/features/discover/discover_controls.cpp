// The shared Discover controls.
#include "desktop/features/discover/discover_controls.h"

#include "desktop/features/discover/discover_rows.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/text/label_style.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vn::discover {

using desktoptheme::VnContext;
using desktoptheme::VnStates;
using desktoptheme::VnTypeContext;

namespace {

// Holds the controls that Discover pages share: covers, tabs, menu buttons, notices, a spinner and
// centred message panels. The pressable ones keep their own display state and report a click
// through a callback; a tab or menu button changes its selection only when its owner calls the
// setter. Notices and panels take ready-made action widgets and lay them out in a wrapping row.
// Colours and fonts are read from the theme, while painting for the tab and menu button, but at
// construction for the labels and icons of notices and panels.
constexpr qreal kIcon = 16;
constexpr qreal kChevron = 14;
constexpr qreal kInset = 12;
constexpr qreal kGap = 8;
constexpr int kMenuMaxWidth = 280;
// No connection: the wireless sign where a font has it, else the warning.
constexpr kit::VnIcon kWireless{0x1F6DC};

// Pressed is tested first because a control under the pointer is usually hovered and pressed at
// once; `rest` is the fill when neither holds.
QColor fillFor(const VnStates& states, const desktoptheme::VnPalette& palette, QColor rest) {
  if (states.pressed) return palette.pressedFill;
  if (states.hovered) return palette.hoverFill;
  return rest;
}

}  // namespace

kit::VnIcon offlineIcon() { return kit::iconInFont(kWireless) ? kWireless : kit::icons::warning; }

QWidget* makeDiscoverCover(services::Registry& registry, const QString& title, const QString& author,
                           const std::optional<QString>& url, std::optional<qreal> size, qreal radius, QWidget* parent) {
  covers::BookCoverSpec spec;
  spec.title = title;
  spec.author = author;
  // The address is handed on only if cover images are switched on in the registry and it passes
  // the fetch check. Otherwise the spec keeps no address and the cover has just the title and
  // author to work with.
  if (url && registry.read(discoverCoverImagesProvider) && covers::isFetchableCoverUrl(*url)) spec.coverUrl = url;
  spec.size = size;
  spec.radius = radius;
  auto* cover = new covers::BookCover(std::move(spec), parent);
  // Without a size the caller must set the geometry, as the Discover card does.
  if (size) cover->setFixedSize(int(*size), int(*size));
  return cover;
}

// ---- tab ----

CategoryTab::CategoryTab(const QString& label, bool selected, std::function<void()> action, QWidget* parent)
    : VnPressable(parent), label_(label), selected_(selected) {
  setOnPressed(std::move(action));
  setSemanticLabel(label);
  setBorderRadius(8);
  setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
  kit::setSemanticSelected(this, selected);
  // Starts at its settled value, so a tab created as selected shows its full fill at once instead
  // of fading in.
  fill_ = selected ? 1 : 0;
  fade_ = new QVariantAnimation(this);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fill_ = v.toReal();
    update();
  });
}

void CategoryTab::setSelected(bool selected) {
  selected_ = selected;
  setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
  kit::setSemanticSelected(this, selected);
  // Starts the fade towards the new fill level. The repaint after it is needed as well, because
  // the text colour depends on selected_ and changes at once, without easing.
  statesChanged();
  update();
}

void CategoryTab::statesChanged() {
  // Selection outranks hover: a selected tab stays at 1, an unselected one goes to 0.6 under the
  // pointer and back to 0 without it. The check on fade_ covers calls that arrive before the
  // constructor has made the animation.
  if (fade_) fillTo(selected_ ? 1.0 : states().hovered ? 0.6 : 0.0);
}

void CategoryTab::fillTo(qreal target) {
  fade_->stop();
  const auto duration = desktoptheme::VnMotion::of(this, std::chrono::milliseconds(150));
  // A hidden tab, or one whose motion duration is zero, takes the target directly. Otherwise the
  // fade runs from the level shown now, so deselecting a tab under the pointer eases from 1 to 0.6
  // without passing through 0.
  if (duration.count() == 0 || !isVisible()) {
    fill_ = target;
    update();
    return;
  }
  fade_->setStartValue(fill_);
  fade_->setEndValue(target);
  fade_->setDuration(int(duration.count()));
  fade_->start();
}

void CategoryTab::setLabel(const QString& label) {
  label_ = label;
  setSemanticLabel(label);
  // The width hint is measured from the label, so the layout has to ask for it again.
  updateGeometry();
  update();
}

QSizeF CategoryTab::contentSizeHint() const {
  // Must be the same style and weight that paintContent draws with; a wider font there would
  // outgrow the measured width. The advance is rounded up so that a fraction of a pixel is not
  // lost.
  const QFontMetricsF metrics(VnTypeContext::type(this).label().withWeight(500).font());
  return {std::ceil(metrics.horizontalAdvance(label_)) + 2 * kPadding, kHeight};
}

void CategoryTab::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  const auto& palette = VnContext::vn(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor fill = palette.hoverFill;
  // Scales the alpha the palette colour already has rather than replacing it: a fill with alpha
  // 0.1 at level 0.6 is drawn at 0.06.
  fill.setAlphaF(fill.alphaF() * fill_);
  (void)states;
  p.setBrush(fill);
  p.drawRoundedRect(content, 8, 8);
  const auto style = VnTypeContext::type(this).label().withWeight(500);
  p.setFont(style.font());
  p.setPen(selected_ ? palette.textPrimary : palette.textMuted);
  p.drawText(content, Qt::AlignCenter, label_);
}

// ---- menu button ----

DiscoverMenuButton::DiscoverMenuButton(kit::VnIcon icon, const QString& name, const QString& value,
                                       std::vector<QString> choices, int current, std::function<void(int)> choose,
                                       bool alignRight, QWidget* parent)
    : VnPressable(parent),
      icon_(icon),
      name_(name),
      value_(value),
      choices_(std::move(choices)),
      current_(current),
      choose_(std::move(choose)),
      alignRight_(alignRight) {
  setBorderRadius(8);
  setSemanticLabel(name + QStringLiteral(": ") + value);
  setToolTip(name + QStringLiteral(": ") + value);
  setOnPressed([this] { open(); });
}

// Updates the shown value, label and tooltip without calling choose_, so an owner can call it from
// its own callback without a loop. An index outside the choices, such as -1, leaves the value
// empty; the sign is tested before the cast to size_t, which would turn -1 into a huge number.
void DiscoverMenuButton::setCurrent(int index) {
  current_ = index;
  value_ = index >= 0 && size_t(index) < choices_.size() ? choices_[size_t(index)] : QString();
  setSemanticLabel(name_ + QStringLiteral(": ") + value_);
  setToolTip(name_ + QStringLiteral(": ") + value_);
  updateGeometry();
  update();
}

qreal discoverMenuWidth(const QString& label, double textScale) {
  const theme::VnTextStyle style = VnTypeContext::type(nullptr).label();
  const QFontMetricsF metrics(style.withSize(style.size * textScale).font());
  // kChrome stands for everything beside the text. paintContent uses 12 + 16 + 8 on the left and 8
  // + 14 + 12 on the right, 70 in all, so a change to those insets, icons or gaps has to be
  // carried over to kChrome, or the value is elided or given too much room.
  return std::ceil(metrics.horizontalAdvance(label)) + DiscoverMenuButton::kChrome;
}

bool discoverFiltersFitOneLine(qreal width, const std::vector<QString>& labels, double textScale) {
  qreal menus = 0;
  for (const QString& label : labels) menus += discoverMenuWidth(label, textScale);
  // The menus share the line only if at least 280 px remain after their widths and a further 24.
  // Menus of 150 and 130 therefore need a width of 584 or more.
  return width - (menus + 24) >= 280;
}

QSizeF DiscoverMenuButton::contentSizeHint() const { return {discoverMenuWidth(value_, 1.0), kHeight}; }

void DiscoverMenuButton::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  const auto& palette = VnContext::vn(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette.border, 1));
  p.setBrush(fillFor(states, palette, palette.surface));
  // Half a pixel inwards on each side puts the 1 px outline on whole pixels and keeps it inside
  // the content.
  p.drawRoundedRect(content.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QColor ink = isEnabled() ? palette.textPrimary : palette.textDisabled;
  QRectF box(content.left() + kInset, content.top(), kIcon, content.height());
  kit::paintIcon(p, icon_, box, kIcon, ink);
  const QRectF chevron(content.right() - kInset - kChevron, content.top(), kChevron, content.height());
  // The text gets what lies between icon and chevron after a gap on each side, which is the
  // content width less 70. A button 170 wide has 100 px for its value, and a longer one ends in an
  // ellipsis.
  const QRectF text(box.right() + kGap, content.top(), chevron.left() - kGap - box.right() - kGap, content.height());
  p.setFont(VnTypeContext::type(this).label().font());
  p.setPen(ink);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(value_, Qt::ElideRight, int(text.width())));
  kit::paintIcon(p, kit::icons::chevronDown, chevron, kChevron, ink);
}

void DiscoverMenuButton::open() {
  if (!isEnabled()) return;
  // The menu's callbacks run after this method has returned, when the button may already be gone.
  // They hold a guarded pointer to it and their own copies of the choices and the current index.
  QPointer<DiscoverMenuButton> self(this);
  const std::vector<QString> choices = choices_;
  const int current = current_;
  auto* flyout = kit::openVnFlyout(
      this,
      [self, choices, current](QWidget* parent) -> QWidget* {
        auto* list = new QWidget(parent);
        list->setObjectName(QStringLiteral("discover-menu"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (size_t i = 0; i < choices.size(); ++i) {
          auto* row = new kit::VnMenuItem(int(i) == current ? kit::icons::check : kit::VnIcon{}, choices[i], list);
          row->setObjectName(QStringLiteral("menu-choice-") + QString::number(i));
          row->setAccessibleDescription(int(i) == current ? QStringLiteral("selected") : QString());
          kit::setSemanticSelected(row, int(i) == current);
          QPointer<QWidget> holder(list);
          row->setOnPressed([self, holder, i] {
            // The list closes first; the choice then applies, the current one too.
            if (holder && holder->window()) holder->window()->close();
            // The button is checked again after the close, since closing may have run code that
            // deleted it. Only the callback is called here: current_ and the shown value stay as
            // they were until the owner calls setCurrent.
            if (self && self->choose_) self->choose_(int(i));
          });
          column->addWidget(row);
          // The menu opens with focus on the choice in force. If current matches no row, no row
          // gets a check mark or this focus.
          if (int(i) == current) row->setAutofocus(true);
        }
        installDiscoverKeys(list, true);
        return list;
      },
      alignRight_ ? kit::FlyoutPlacement::belowRight : kit::FlyoutPlacement::belowLeft, kMenuMaxWidth);
  (void)flyout;
}

// ---- notice and offline block ----

namespace {

constexpr int kNoticeLeft = 16;
constexpr int kNoticePad = 12;
constexpr int kNoticeIcon = 20;

}  // namespace

// Lays out a grid with the icon in column 0 and the texts in column 1. The actions go either under
// the texts or beside them in column 2. An absent or empty body adds no label, and without actions
// actions_ stays null, which arrange and resizeEvent both test.
DiscoverNotice::DiscoverNotice(kit::VnIcon icon, const QString& title, const std::optional<QString>& body,
                               std::vector<QWidget*> actions, bool error, QWidget* parent)
    : QWidget(parent), error_(error) {
  const auto type = VnTypeContext::type(parent ? parent : this);
  const auto& palette = VnContext::vn(parent ? parent : this);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(kNoticeLeft, kNoticePad, kNoticePad, kNoticePad);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(8);
  // The icon sits 2 px lower than the title's line.
  auto* iconBox = new QWidget(this);
  iconBox->setFixedSize(kNoticeIcon, kNoticeIcon + 2);
  const QColor ink = error ? palette.danger : palette.textPrimary;
  auto* glyph = new kit::PaintLayer(
      QStringLiteral("discover-notice-icon"),
      [icon, ink](QPainter& p, const QRectF& r) { kit::paintIcon(p, icon, r, kNoticeIcon, ink); }, iconBox);
  glyph->setGeometry(0, 2, kNoticeIcon, kNoticeIcon);
  grid_->addWidget(iconBox, 0, 0, Qt::AlignTop);

  auto* text = new QWidget(this);
  auto* column = new QVBoxLayout(text);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* heading = kit::makeStyledLabel(title, type.bodyStrong().withColor(palette.textPrimary), text, true);
  heading->setObjectName(QStringLiteral("discover-notice-title"));
  column->addWidget(heading);
  if (body && !body->isEmpty()) {
    auto* words = kit::makeStyledLabel(*body, type.body().withColor(palette.textMuted), text, true);
    words->setObjectName(QStringLiteral("discover-notice-body"));
    column->addWidget(words);
  }
  grid_->addWidget(text, 0, 1, Qt::AlignTop);
  // The text column takes the spare width, so the icon and any actions beside the text keep to
  // their own size.
  grid_->setColumnStretch(1, 1);
  if (!actions.empty()) {
    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("discover-notice-actions"));
    auto* wrap = new kit::VnWrapLayout(8, 8, actions_);
    for (QWidget* action : actions) wrap->addWidget(action);
  }
  // The width is not settled yet, so the actions start below the text; resizeEvent moves them once
  // there is room.
  arrange(false);
}

void DiscoverNotice::arrange(bool beside) {
  beside_ = beside;
  if (!actions_) return;
  // The actions leave their present cell before they are added to the other one. On the first call
  // they are in no cell and this does nothing.
  grid_->removeWidget(actions_);
  if (beside) {
    // Beside the text the actions may not grow past their size hint, which leaves the remaining
    // width to the text. Below it they may use the full column, so that more of them fit on a line
    // before wrapping.
    actions_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    grid_->addWidget(actions_, 0, 2, Qt::AlignVCenter);
  } else {
    actions_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    grid_->addWidget(actions_, 1, 1);
  }
}

void DiscoverNotice::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Compares the width inside the side margins: 28 px of the notice do not count towards
  // kBesideFrom. The grid is touched only when the answer changes, not on every step of a resize.
  const bool beside = actions_ && width() - kNoticeLeft - kNoticePad >= kBesideFrom;
  if (beside != beside_) arrange(beside);
}

void DiscoverNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  kit::drawBox(p, rect(), 12, palette.surface, palette.border);
}

DiscoverSpinner::DiscoverSpinner(int size, QWidget* parent) : QWidget(parent), turn_(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turn_->setStartValue(0.0);
  turn_->setEndValue(1.0);
  turn_->setDuration(1000);
  // Turns once a second without end. The animation stores nothing in the widget: each change just
  // asks for a repaint, and paintEvent reads the current value.
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  turn_->start();
}

void DiscoverSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawProgressRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 2, VnContext::vn(this).accent,
                        turn_->currentValue().toReal());
}

QWidget* makeDiscoverNotice(const QString& key, kit::VnIcon icon, const QString& title, const std::optional<QString>& body,
                            std::vector<QWidget*> actions, bool error, QWidget* parent) {
  auto* notice = new DiscoverNotice(icon, title, body, std::move(actions), error, parent);
  notice->setObjectName(key);
  return notice;
}

namespace {

// A centred panel: a circle holding the icon, the title, the text (at most
// `textWidth` wide) and a centred row of actions.
struct PanelLook {
  // Both callers fill this struct by position, so fields added or moved here must be changed in
  // those lists too; several neighbours are plain ints, and a swap of two would still compile.
  int padX, padY, circle;
  qreal icon;
  int iconGap;
  theme::VnTextStyle title;
  int titleGap;
  theme::VnTextStyle text;
  int textWidth;
  int actionsGap;
  QColor circleFill, iconColor;
};

class CentredPanel final : public QWidget {
 public:
  CentredPanel(kit::VnIcon icon, const QString& title, const QString& text, std::vector<QWidget*> actions,
               const PanelLook& look, QWidget* parent)
      : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(look.padX, look.padY, look.padX, look.padY);
    column->setSpacing(0);
    // Copied out of `look` because the paint callback keeps them: `look` refers to a local of the
    // calling function and is gone by the time the disc is painted.
    const int circle = look.circle;
    const QColor fill = look.circleFill;
    const QColor ink = look.iconColor;
    const qreal iconSize = look.icon;
    auto* disc = new kit::PaintLayer(
        QStringLiteral("discover-panel-icon"),
        [fill, ink, icon, iconSize](QPainter& p, const QRectF& r) {
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(Qt::NoPen);
          p.setBrush(fill);
          p.drawEllipse(r);
          kit::paintIcon(p, icon, r, iconSize, ink);
        },
        this);
    disc->setFixedSize(circle, circle);
    column->addWidget(disc, 0, Qt::AlignHCenter);
    column->addSpacing(look.iconGap);
    auto* heading = kit::makeStyledLabel(title, look.title, this, true);
    heading->setObjectName(QStringLiteral("discover-panel-title"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(look.titleGap);
    auto* body = kit::makeStyledLabel(text, look.text, this, true);
    body->setObjectName(QStringLiteral("discover-panel-text"));
    kit::addCentredText(*column, *body, look.textWidth);
    // Leaves before the gap and the row are added, so a panel without actions ends with its text
    // and the bottom padding.
    if (actions.empty()) return;
    column->addSpacing(look.actionsGap);
    auto* row = new QWidget(this);
    auto* wrap = new kit::VnWrapLayout(8, 8, row);
    for (QWidget* action : actions) wrap->addWidget(action);
    // Keeps the row from growing past its size hint, so that it stands centred under the text as a
    // group.
    row->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    column->addWidget(row, 0, Qt::AlignHCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& palette = VnContext::vn(this);
    kit::drawBox(p, rect(), 12, palette.surface, palette.border);
  }
};

}  // namespace

QWidget* makeOfflineBlock(services::Registry& registry, std::function<void()> retry, bool compact, QWidget* parent,
                          bool sourcesAnswered) {
  auto* again = new kit::VnPrimaryButton(QStringLiteral("Try again"));
  again->setObjectName(QStringLiteral("discover-retry"));
  again->setIcon(libraryscreen::icons::refresh);
  again->setAction(std::move(retry));
  auto* library = new kit::VnSecondaryButton(QStringLiteral("Go to Library"));
  library->setObjectName(QStringLiteral("discover-go-library"));
  // The click handler keeps this pointer, so the registry has to outlive the button.
  services::Registry* r = &registry;
  library->setAction([r] { r->notifier(state::navigationProvider)->go(state::Destination::library); });
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  theme::VnTextStyle title = type.h1();
  if (compact) title = type.modalTitle();
  const theme::VnTextStyle text = type.bodyLarge().withColor(palette.textSecondary).withSize(compact ? 14 : 16);
  // Compact reduces the padding from 32 by 48 to 20 by 24, the circle from 64 to 48 and its icon
  // from 28 to 22. The text may be 560 wide in both forms.
  const PanelLook look{compact ? 20 : 32, compact ? 24 : 48, compact ? 48 : 64, compact ? 22.0 : 28.0,
                       compact ? 12 : 16, title, 8, text, 560, compact ? 16 : 20, palette.hoverFill, palette.textPrimary};
  // The internet is there when a catalogue answered, if not usably (an
  // error status, an answer too large or too late): saying it is missing
  // would send the user to check a connection that works.
  const QString heading = sourcesAnswered ? QStringLiteral("LibriVox and Internet Archive didn't respond")
                                          : QStringLiteral("Discover needs the internet");
  const QString body =
      sourcesAnswered
          ? QStringLiteral("Varnolet reached them, but their answers couldn't be used. Everything in your library still "
                           "plays, and a download that was running carries on. Try again in a moment.")
          : QStringLiteral("Varnolet can't reach LibriVox or Internet Archive right now. Everything in your library still "
                           "plays offline, and a download that was running carries on when the connection is back.");
  auto* block = new CentredPanel(offlineIcon(), heading, body, {again, library}, look, parent);
  block->setObjectName(QStringLiteral("discover-offline"));
  return block;
}

QWidget* makeResultsMessage(const QString& key, kit::VnIcon icon, const QString& title, const QString& body,
                            QWidget* action, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  const PanelLook look{32, 32, 56, 24, 12, type.modalTitle(), 6, type.body().withColor(palette.textMuted), 520, 16,
                       palette.accentTint, palette.accent};
  std::vector<QWidget*> actions;
  // A null action leaves the list empty, and the panel then has no action row.
  if (action) actions.push_back(action);
  auto* message = new CentredPanel(icon, title, body, std::move(actions), look, parent);
  message->setObjectName(key);
  return message;
}

}  // namespace vn::discover
