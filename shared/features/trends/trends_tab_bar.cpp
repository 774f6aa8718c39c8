// The trends tab bar.
#include "shared/features/trends/trends_tab_bar.h"

#include "shared/core/platform/device_feedback.h"
#include "shared/core/services/ambient.h"
#include "shared/l10n/app_localizations.h"
#include "shared/theme/display_settings.h"
#include "shared/theme/text_style.h"
#include "shared/theme/vn_colors.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vn::trends {

namespace {

// Paints the tabs, their indicator and the rule by hand, and holds the bar at the foot of a
// fixed-height header. A click does not move the choice: the tab keeps its checked state and the
// bar reports the index through onSelect, so the owner has to answer with setSelectedIndex, which
// passes the change to the tabs. The checked flag decides a tab's colour, weight and accessible
// state, while indicator_ follows it over the animation. Colours are looked up at each paint, so a
// new theme shows with the next repaint.
constexpr int kSelectedWeight = 600;
constexpr int kWeight = 400;
constexpr double kPressedAlpha = 0.08;

theme::VnTextStyle tabStyle(double size, bool selected) {
  theme::VnTextStyle s;
  s.families = {QStringLiteral("Inter")};
  s.size = size;
  s.weight = selected ? kSelectedWeight : kWeight;
  return s;
}

// Either setting is enough to stop the motion; without display settings above the widget the
// indicator animates.
bool reducedMotion(const QObject* context) {
  const theme::DisplaySettings* s = theme::displaySettingsAt(context);
  return s && (s->disableAnimations || s->accessibleNavigation);
}

const theme::VnColors& colorsOf(const QObject* context) {
  const theme::AppTheme* t = services::lookupAmbient<theme::AppTheme>(context);
  return t ? t->colors : theme::VnColors::light();
}

// Screen readers hear a tab as a button, marked selected while it is the
// chosen tab (not as a check box, which a checkable button would be).
class TabAccessible final : public QAccessibleWidget {
 public:
  explicit TabAccessible(TrendsTab* tab) : QAccessibleWidget(tab, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = static_cast<const TrendsTab*>(widget())->selected();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? widget()->accessibleName() : QAccessibleWidget::text(t);
  }
  // Replaces the base class's list instead of adding to it, so pressing is the one action offered.
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // click() emits clicked just as a tap does, so a screen reader's press reaches onSelect by the
    // same path; a disabled tab ignores it.
    if (name == pressAction()) static_cast<TrendsTab*>(widget())->click();
  }
};

QAccessibleInterface* tabFactory(const QString&, QObject* object) {
  // The class name Qt passes cannot identify a tab, since TrendsTab has no Q_OBJECT macro, hence
  // the dynamic_cast. Null for other objects leaves them to Qt's other factories.
  auto* tab = object && object->isWidgetType() ? dynamic_cast<TrendsTab*>(static_cast<QWidget*>(object)) : nullptr;
  return tab ? new TabAccessible(tab) : nullptr;
}

void installTabFactory() {
  // The static's initialiser runs once per process, so building more tabs does not register the
  // factory again.
  static const bool installed = [] {
    QAccessible::installFactory(tabFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

// A tab created as selected starts with its full indicator; later changes are what animate.
TrendsTab::TrendsTab(const QString& text, bool selected, ScreenScale scale, QWidget* parent)
    : QAbstractButton(parent),
      scale_(scale),
      indicator_(selected ? scale.w(TrendsTabBar::kIndicatorWidth) : 0),
      animation_(new QVariantAnimation(this)) {
  installTabFactory();  // before the name is set, which makes Qt build the interface
  setText(text);
  setAccessibleName(text);
  // Checkable so that the button can store the selection; the empty nextCheckState keeps a click
  // from toggling it.
  setCheckable(true);
  setChecked(selected);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(static_cast<int>(std::round(scale_.h(TrendsTabBar::kTabHeight))));
  // Ignored makes the layout disregard the text's width, so equal stretch gives three equal tabs
  // however long a translation is.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    indicator_ = v.toDouble();
    update();
  });
}

void TrendsTab::setSelected(bool selected) {
  // Setting the same choice again must not restart a running animation or tell screen readers of a
  // change.
  if (selected == isChecked()) return;
  setChecked(selected);
  QAccessible::State changed;
  // This marks which flag changed, not its new value, so it is true for deselecting as well. The
  // new value is read from state(), which is why setChecked comes first.
  changed.selected = true;
  QAccessibleStateChangeEvent told(this, changed);
  QAccessible::updateAccessibility(&told);
  const double target = selected ? scale_.w(TrendsTabBar::kIndicatorWidth) : 0.0;
  // Stopped before the branch: an animation still running would otherwise overwrite the width set
  // directly under reduced motion.
  animation_->stop();
  if (reducedMotion(this)) {
    indicator_ = target;
    update();
    return;
  }
  animation_->setDuration(TrendsTabBar::kIndicatorMs);
  // Starts from the width shown now, so a choice reversed while the line is 30 wide shrinks from
  // 30 instead of jumping to 64.
  animation_->setStartValue(indicator_);
  animation_->setEndValue(target);
  animation_->start();
}

double TrendsTab::fittedTextSize(double width) const {
  const double size = scale_.sp(TrendsTabBar::kFontSize);
  const double natural = QFontMetricsF(tabStyle(size, isChecked()).font()).horizontalAdvance(text());
  // Shrinks in proportion: text 200 wide at size 16 gets size 8 in a width of 100. The measure
  // uses the current weight, so the bolder selected text may come out smaller.
  return natural > width && natural > 0 ? size * width / natural : size;
}

QSize TrendsTab::sizeHint() const {
  const double size = scale_.sp(TrendsTabBar::kFontSize);
  return QSize(static_cast<int>(std::ceil(QFontMetricsF(tabStyle(size, isChecked()).font()).horizontalAdvance(text()))),
               height());
}

void TrendsTab::paintEvent(QPaintEvent*) {
  const theme::VnColors& colors = colorsOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown()) {
    QColor ripple = colors.tabActive;
    ripple.setAlphaF(kPressedAlpha);
    p.fillRect(rect(), ripple);
  }
  const bool selected = isChecked();
  const QColor colour = selected ? colors.tabActive : colors.tabInactive;
  theme::VnTextStyle style = tabStyle(fittedTextSize(width()), selected);
  style.color = colour;
  const QFont font = style.font();
  const QFontMetricsF metrics(font);
  const double indicatorHeight = TrendsTabBar::kIndicatorHeight;
  // Aligned to the bottom: the text, then the indicator under it.
  const QRectF textBox(0, height() - indicatorHeight - metrics.height(), width(), metrics.height());
  p.setFont(font);
  p.setPen(colour);
  p.drawText(textBox, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text());
  if (indicator_ > 0) {
    // Centred, so it grows to both sides: 64 wide in a tab of 100 starts at 18.
    p.fillRect(QRectF((width() - indicator_) / 2, height() - indicatorHeight, indicator_, indicatorHeight), colors.tabActive);
  }
}

TrendsTabBar::TrendsTabBar(int selectedIndex, std::function<void(int)> onSelect, ScreenScale scale, QWidget* parent)
    : QWidget(parent), selected_(selectedIndex) {
  setObjectName(QStringLiteral("trends-tab-bar"));
  // The texts are read once here; a catalogue installed later does not reach a bar that already
  // exists.
  const auto catalogue = l10n::l10n(parent ? static_cast<QObject*>(parent) : this);
  const QString texts[] = {catalogue->analyticsTabThisWeek(), catalogue->analyticsTabHabits(), catalogue->analyticsTabBooks()};
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < 3; ++i) {
    auto* tab = new TrendsTab(texts[i], i == selectedIndex, scale, this);
    tab->setObjectName(QStringLiteral("trends-tab-%1").arg(i));
    // Also for the tab already chosen: the screen decides what a second tap does.
    connect(tab, &QAbstractButton::clicked, this, [onSelect, i] {
      platform::Haptics::selection();
      if (onSelect) onSelect(i);
    });
    row->addWidget(tab, 1);
    tabs_[static_cast<size_t>(i)] = tab;
  }
  column->addLayout(row);
  // The rule under the tabs.
  column->addSpacing(static_cast<int>(std::ceil(kRuleWidth)));
}

void TrendsTabBar::setSelectedIndex(int index) {
  selected_ = index;
  // Each tab is told, and those whose state stays the same return early. An index outside 0..2
  // leaves no tab selected.
  for (int i = 0; i < 3; ++i) tabs_[static_cast<size_t>(i)]->setSelected(i == index);
}

void TrendsTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The layout keeps ceil(0.5) = 1 unit free under the tabs and the rule fills its lower half;
  // antialiasing lets that half show as a fainter line.
  p.fillRect(QRectF(0, height() - kRuleWidth, width(), kRuleWidth), colorsOf(this).hairline);
}

TrendsTabHeader::TrendsTabHeader(int selectedIndex, std::function<void(int)> onSelect, ScreenScale scale, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("trends-tab-header"));
  setFixedHeight(static_cast<int>(std::round(scale.h(TrendsTabBar::kBarHeight))));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Takes up what rounding and the unscaled rule leave over: at a height factor of 2 the header is
  // 96 and the bar 94 + 1 = 95, so 1 stays above it.
  column->addStretch(1);
  bar_ = new TrendsTabBar(selectedIndex, std::move(onSelect), scale, this);
  column->addWidget(bar_);
}

void TrendsTabHeader::paintEvent(QPaintEvent*) {
  const theme::AppTheme* t = services::lookupAmbient<theme::AppTheme>(this);
  QPainter p(this);
  p.fillRect(rect(), t ? t->canvas : theme::AppTheme::light().canvas);
}

}  // namespace vn::trends
