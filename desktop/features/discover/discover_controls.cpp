// The shared Discover controls.
#include "desktop/features/discover/discover_controls.h"

#include "desktop/features/discover/discover_rows.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/features/library/library_icons.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_panes.h"
#include "desktop/ui/kit/vn_popups.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vn::discover {

using desktoptheme::VnContext;
using desktoptheme::VnStates;
using desktoptheme::VnTypeContext;

namespace {

constexpr qreal kIcon = 16;
constexpr qreal kChevron = 14;
constexpr qreal kInset = 12;
constexpr qreal kGap = 8;
constexpr int kMenuMaxWidth = 280;

QColor fillFor(const VnStates& states, const desktoptheme::VnPalette& palette, QColor rest) {
  if (states.pressed) return palette.pressedFill;
  if (states.hovered) return palette.hoverFill;
  return rest;
}

}  // namespace

QWidget* makeDiscoverCover(services::Registry& registry, const QString& title, const QString& author,
                           const std::optional<QString>& url, std::optional<qreal> size, qreal radius, QWidget* parent) {
  covers::BookCoverSpec spec;
  spec.title = title;
  spec.author = author;
  if (url && registry.read(discoverCoverImagesProvider) && covers::isFetchableCoverUrl(*url)) spec.coverUrl = url;
  spec.size = size;
  spec.radius = radius;
  auto* cover = new covers::BookCover(std::move(spec), parent);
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
}

void CategoryTab::setSelected(bool selected) {
  selected_ = selected;
  setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
  update();
}

void CategoryTab::setLabel(const QString& label) {
  label_ = label;
  setSemanticLabel(label);
  updateGeometry();
  update();
}

QSizeF CategoryTab::contentSizeHint() const {
  const QFontMetricsF metrics(VnTypeContext::type(this).label().withWeight(500).font());
  return {std::ceil(metrics.horizontalAdvance(label_)) + 2 * kPadding, kHeight};
}

void CategoryTab::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  const auto& palette = VnContext::vn(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor fill = palette.hoverFill;
  if (!selected_) fill.setAlphaF(states.hovered ? 0.6 * fill.alphaF() : 0);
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

qreal discoverMenuWidth(const QString& label, double textScale) {
  const theme::VnTextStyle style = VnTypeContext::type(nullptr).label();
  const QFontMetricsF metrics(style.withSize(style.size * textScale).font());
  return std::ceil(metrics.horizontalAdvance(label)) + DiscoverMenuButton::kChrome;
}

bool discoverFiltersFitOneLine(qreal width, const std::vector<QString>& labels, double textScale) {
  qreal menus = 0;
  for (const QString& label : labels) menus += discoverMenuWidth(label, textScale);
  return width - (menus + 24) >= 280;
}

QSizeF DiscoverMenuButton::contentSizeHint() const { return {discoverMenuWidth(value_, 1.0), kHeight}; }

void DiscoverMenuButton::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  const auto& palette = VnContext::vn(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette.border, 1));
  p.setBrush(fillFor(states, palette, palette.surface));
  p.drawRoundedRect(content.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QColor ink = isEnabled() ? palette.textPrimary : palette.textDisabled;
  QRectF box(content.left() + kInset, content.top(), kIcon, content.height());
  kit::paintIcon(p, icon_, box, kIcon, ink);
  const QRectF chevron(content.right() - kInset - kChevron, content.top(), kChevron, content.height());
  const QRectF text(box.right() + kGap, content.top(), chevron.left() - kGap - box.right() - kGap, content.height());
  p.setFont(VnTypeContext::type(this).label().font());
  p.setPen(ink);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(value_, Qt::ElideRight, int(text.width())));
  kit::paintIcon(p, kit::icons::chevronDown, chevron, kChevron, ink);
}

void DiscoverMenuButton::open() {
  if (!isEnabled()) return;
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
          QPointer<QWidget> holder(list);
          row->setOnPressed([self, holder, i] {
            // The list closes first; the choice then applies, the current one too.
            if (holder && holder->window()) holder->window()->close();
            if (self && self->choose_) self->choose_(int(i));
          });
          column->addWidget(row);
          if (int(i) == current) row->setAutofocus(true);
        }
        installDiscoverKeys(list, true);
        return list;
      },
      alignRight_ ? kit::FlyoutPlacement::belowRight : kit::FlyoutPlacement::belowLeft, kMenuMaxWidth);
  (void)flyout;
}

// ---- notice and offline block ----

QWidget* makeDiscoverNotice(const QString& key, kit::VnIcon icon, const QString& title, const std::optional<QString>& body,
                            std::vector<QWidget*> actions, bool error, QWidget* parent) {
  auto* notice = new kit::EmptyState(icon, title, body.value_or(QString()), std::move(actions), error, parent);
  notice->setObjectName(key);
  return notice;
}

QWidget* makeOfflineBlock(services::Registry& registry, std::function<void()> retry, bool compact, QWidget* parent) {
  auto* again = new kit::VnPrimaryButton(QStringLiteral("Try again"));
  again->setObjectName(QStringLiteral("discover-retry"));
  again->setIcon(libraryscreen::icons::refresh);
  again->setAction(std::move(retry));
  auto* library = new kit::VnSecondaryButton(QStringLiteral("Go to Library"));
  library->setObjectName(QStringLiteral("discover-go-library"));
  services::Registry* r = &registry;
  library->setAction([r] { r->notifier(state::navigationProvider)->go(state::Destination::library); });
  auto* block = new kit::EmptyState(
      kit::icons::warning, QStringLiteral("Discover needs the internet"),
      QStringLiteral("Varnolet can't reach LibriVox or Internet Archive right now. Everything in your library still plays "
                     "offline, and a download that was running carries on when the connection is back."),
      {again, library}, false, parent);
  block->setObjectName(QStringLiteral("discover-offline"));
  (void)compact;
  return block;
}

}  // namespace vn::discover
