// The modal frame: scrim, card, sections, search, content area, Esc and the
// switch animation.
#include "desktop/ui/modal/vn_modal.h"

#include "desktop/ui/kit/overlays/keep_clear.h"
#include "desktop/ui/kit/layout/clear_layout.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/services/ambient.h"

namespace vn::modal {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnTypeContext;

namespace {

// Shows a modal: a scrim, a centred card over it, and in the card either a header with content or
// a list of sections beside or above the content. An ambient animation drives the entrance: follow
// connects to it, and applyProgress turns its value into the card's opacity and size through
// placeCard, which calls layoutCard to arrange the inside. showSection stores the index, rebuilds
// the navigation and gives the new body to mountContent, which wraps it in a fresh area. The
// navigation widgets exist only after setSections, so methods that use them check for that first.
constexpr int kCloseSize = 36;
constexpr int kCloseIcon = 20;
constexpr int kCloseInset = 14;
constexpr int kNavPadding = 20;
constexpr int kNavGap = 4;
constexpr int kNavIcon = 18;
constexpr int kTabGap = 4;
constexpr int kContentInsetWide = 24;
constexpr int kContentInsetNarrow = 16;
constexpr int kNarrowTop = 12;
constexpr qreal kScaleFrom = 0.96;

std::chrono::milliseconds ms(int value) { return std::chrono::milliseconds(value); }

// Fast at first, then settling: 0.5 gives 0.875. The scrim, the card's opacity and its size all
// use this curve on the same progress, so they arrive together.
double easeOutCubic(double t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0)); }

// The dimmed window behind the card; a press on it closes the modal.
class Scrim final : public QWidget {
 public:
  Scrim(VnModal* frame) : QWidget(frame), frame_(frame) { setObjectName(QStringLiteral("modal-scrim")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kit::faded(VnContext::vn(this).scrim, easeOutCubic(frame_->shown())));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // An accepted press stops here; handed up to the frame, a left press outside the card would
    // run close a second time.
    event->accept();
    if (event->button() == Qt::LeftButton) frame_->close();
  }

 private:
  VnModal* frame_;
};

// The card: the surface with its outline, and the title of a card without sections.
class ModalCard final : public QWidget {
 public:
  ModalCard(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setObjectName(QStringLiteral("vn-modal"));
    setAccessibleName(title_);
    kit::keepCardsClearOf(this);
  }
  // Turned off by setSections when there are sections, because labels in the navigation then show
  // the title.
  bool paintsTitle = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    kit::drawBox(p, rect(), VnModal::kRadius, palette.surface, palette.border);
    if (!paintsTitle) return;
    // On a card 400 wide the title gets 312 px, leaving 88 at the right, of which the close button
    // and its margin take 52.
    const QRectF header(24, 0, width() - 24 - 64, VnModal::kHeaderHeight);
    kit::drawText(p, header, Qt::AlignLeft | Qt::AlignVCenter, title_, VnTypeContext::type(this).modalTitle());
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  QString title_;
};

// A section row of the column, or a tab of the narrow row: icon and label,
// filled while selected, tinted while hovered.
class NavEntry final : public kit::VnPressable {
 public:
  NavEntry(const VnModalNavItem& item, bool selected, QWidget* parent)
      : VnPressable(parent), item_(item), selected_(selected) {
    setSemanticLabel(item.label);
    setAccessibleName(item.label);
    setCursor(Qt::PointingHandCursor);
    setFocusRingOutside(false);
    setFixedHeight(VnModal::kNavRowHeight);
  }
  bool selected() const { return selected_; }

 protected:
  // Only the unselected look uses this value; a selected entry is filled in full whether hovered
  // or not.
  void statesChanged() override { hover_.animateTo(states().hovered ? 1.0 : 0.0, VnMotion::of(this, VnMotion::kControl)); }
  QSizeF contentSizeHint() const override {
    // Rounded up: a width rounded down by a fraction of a pixel elides the label.
    const qreal label = std::ceil(kit::measureText(item_.label, style()).width());
    // Padding, icon, gap, label, padding: a label 60 wide gives 12 + 18 + 10 + 60 + 12 = 112.
    return {12 + kNavIcon + 10 + label + 12, qreal(VnModal::kNavRowHeight)};
  }
  void paintContent(QPainter& p, const QRectF& box, const kit::VnStates&) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = selected_ ? palette.accentTint : kit::faded(palette.accentTint, 0.6 * hover_.value());
    kit::drawBox(p, box, 8, fill);
    const QColor ink = selected_ ? palette.textPrimary : palette.textSecondary;
    const QRectF icon(box.left() + 12, box.top() + (box.height() - kNavIcon) / 2, kNavIcon, kNavIcon);
    kit::paintIcon(p, selected_ ? item_.selectedIcon : item_.icon, icon, kNavIcon, ink);
    // The 22 is the gap of 10 before the label plus the padding of 12 after it, so a box of the
    // hinted width leaves the label just the width it was measured at.
    const QRectF label(icon.right() + 10, box.top(), box.right() - icon.right() - 22, box.height());
    const QString text = QFontMetricsF(style().font()).elidedText(item_.label, Qt::ElideRight, label.width());
    kit::drawText(p, label, Qt::AlignLeft | Qt::AlignVCenter, text, style().withColor(ink));
  }

 private:
  theme::VnTextStyle style() const { return VnTypeContext::type(this).body().withSize(14).withWeight(500); }
  VnModalNavItem item_;
  bool selected_;
  kit::AnimatedValue hover_{this, 0.0};
};

// Pinned to the bottom of a scrolling content area: fades the body into the surface.
class ScrollCue final : public QWidget {
 public:
  explicit ScrollCue(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("modal-scroll-cue"));
    // The cue lies over the lowest part of the body, so presses there have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setShown(bool shown) { opacity_.animateTo(shown ? 1.0 : 0.0, VnMotion::of(this, ms(VnModal::kFadeInMs))); }
  // Reports where the fade is heading, while paintEvent draws with the value in motion.
  qreal opacity() const { return opacity_.target(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor surface = VnContext::vn(this).surface;
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, kit::withAlpha(surface, 0));
    g.setColorAt(1, surface);
    p.setOpacity(opacity_.value());
    p.fillRect(rect(), g);
  }

 private:
  kit::AnimatedValue opacity_{this, 0.0};
};

// Fades `w` from `from` to `to` over `duration`, then runs `done`.
void fade(QWidget* w, double from, double to, std::chrono::milliseconds duration, QEasingCurve curve,
          std::function<void()> done = {}) {
  // The widget owns the effect from setGraphicsEffect on and deletes any earlier one. The
  // animation is a child of the widget, so it cannot outlive it.
  auto* effect = new QGraphicsOpacityEffect(w);
  effect->setOpacity(from);
  w->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", w);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setDuration(static_cast<int>(duration.count()));
  animation->setEasingCurve(curve);
  // With the widget as context, the handler is dropped if the widget is destroyed before the fade
  // ends.
  QObject::connect(animation, &QPropertyAnimation::finished, w, [w, done = std::move(done)] {
    // This deletes the effect, so the widget paints directly again; it comes before done, which
    // may schedule the widget's own deletion.
    w->setGraphicsEffect(nullptr);
    if (done) done();
  });
  // With no duration the end is reached inside this call: finished is emitted by hand, so done
  // runs before fade returns. An animation that never started does not delete itself on stopping,
  // hence deleteLater.
  if (duration.count() == 0) {
    animation->setCurrentTime(0);
    emit animation->finished();
    animation->deleteLater();
    return;
  }
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

// No animation counts as fully in. The lookup in of falls back to an empty value, so a frame
// without a provided animation stands at full size and opacity.
double VnModalAnimation::value() const { return animation ? animation->currentValue().toDouble() : 1.0; }

void VnModalAnimation::provide(QObject* scope, QVariantAnimation* animation) {
  services::provideAmbient(scope, VnModalAnimation{animation});
}

VnModalAnimation VnModalAnimation::of(const QObject* context) {
  const auto* found = services::lookupAmbient<VnModalAnimation>(context);
  return found ? *found : VnModalAnimation{};
}

VnModal::VnModal(const QString& title, std::function<void()> close, const BodyBuilder& body, QSize size,
                 QWidget* parent)
    : QWidget(parent), title_(title), close_(std::move(close)), size_(size) {
  setObjectName(QStringLiteral("vn-modal-frame"));
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title);
  scrim_ = new Scrim(this);
  card_ = new ModalCard(title, this);
  fade_ = new QGraphicsOpacityEffect(card_);
  card_->setGraphicsEffect(fade_);

  // Without sections the card is a column: the header with the close button,
  // then the content. Sections replace the column with their own layout.
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, kCloseInset, 16, kCloseInset);
  header->addStretch(1);
  closeButton_ = new kit::VnIconButton(kit::icons::close, QStringLiteral("Close (Esc)"), card_);
  closeButton_->setObjectName(QStringLiteral("modal-close"));
  closeButton_->setButtonSize(kCloseSize);
  closeButton_->setIconSize(kCloseIcon);
  // The this-> is needed: a bare close would name the constructor's parameter, which the lambda
  // does not capture.
  closeButton_->setOnPressed([this] { this->close(); });
  header->addWidget(closeButton_);
  column->addLayout(header);
  contentHost_ = new QWidget(card_);
  contentHost_->setObjectName(QStringLiteral("modal-content"));
  column->addWidget(contentHost_, 1);
  // No layout manages the areas inside the host, so they are fitted through eventFilter whenever
  // the host is resized.
  contentHost_->installEventFilter(this);
  // Without a builder an empty widget stands in, because mountContent uses its body unchecked.
  mountContent(body ? body(contentHost_) : new QWidget(contentHost_), false);
}

double VnModal::shown() const { return VnModalAnimation::of(this).value(); }

void VnModal::close() {
  // Only the callback runs: the frame neither hides nor deletes itself. The close button, Esc and
  // a press on the scrim all end here.
  if (close_) close_();
}

void VnModal::setCardSize(QSize size) {
  if (size == size_) return;
  size_ = size;
  placeCard();
}

// Tests the card's present width, which is still growing during the entrance, so layoutCard asks
// again at each new size instead of keeping the answer. A card without sections counts as wide.
bool VnModal::wideLayout() const { return items_.empty() || card_->width() >= kWideFrom; }

void VnModal::setScrollable(bool scrollable) {
  if (scrollable == scrollable_) return;
  scrollable_ = scrollable;
  // The same body moves into the other kind of area; it is not built again.
  mountContent(body_, false);
}

void VnModal::setSections(std::vector<VnModalNavItem> items, std::function<void(int)> onSelect,
                          std::optional<QString> searchHint, QStringList searchTexts) {
  items_ = std::move(items);
  onSelect_ = std::move(onSelect);
  searchHint_ = std::move(searchHint);
  searchTexts_ = std::move(searchTexts);
  static_cast<ModalCard*>(card_)->paintsTitle = items_.empty();
  // The widgets are made on the first call, and whether there is a search field is decided then.
  // Later calls swap the data and rebuild the entries.
  if (!navColumn_) {
    // layoutCard places the widgets by hand from here on, and the column would move them back.
    // Deleting a layout leaves its widgets alive.
    delete card_->layout();
    navColumn_ = new QWidget(card_);
    navColumn_->setObjectName(QStringLiteral("modal-nav"));
    auto* column = new QVBoxLayout(navColumn_);
    column->setContentsMargins(kNavPadding, kNavPadding, kNavPadding, kNavPadding);
    column->setSpacing(16);
    navTitle_ = new QLabel(title_, navColumn_);
    column->addWidget(navTitle_);
    if (searchHint_) {
      search_ = new kit::VnSearchField(*searchHint_, navColumn_);
      search_->setObjectName(QStringLiteral("modal-search"));
      // Typing shows and hides entries without rebuilding them, and the selected section stays as
      // it is.
      search_->setOnChanged([this](const QString&) { refilter(); });
      column->addWidget(search_);
    }
    navList_ = new QWidget(navColumn_);
    auto* list = new QVBoxLayout(navList_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(kNavGap);
    column->addWidget(navList_);
    noMatch_ = new QLabel(QStringLiteral("No settings match."), navColumn_);
    noMatch_->setObjectName(QStringLiteral("modal-no-match"));
    column->addWidget(noMatch_);
    column->addStretch(1);
    divider_ = new QWidget(card_);
    divider_->setObjectName(QStringLiteral("modal-divider"));
    divider_->setAutoFillBackground(true);
    compactTitle_ = new QLabel(title_, card_);
    compactNav_ = new QScrollArea(card_);
    compactNav_->setObjectName(QStringLiteral("modal-compact-nav"));
    compactNav_->setFrameShape(QFrame::NoFrame);
    compactNav_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    compactNav_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the width rebuildNav gives it, so tabs that do not fit scroll instead of being
    // squeezed.
    compactNav_->setWidgetResizable(false);
    compactNav_->viewport()->setAutoFillBackground(false);
    tabFade_ = new kit::EdgeFadeEffect({kTabFadeLeft, kTabFadeRight, kTabFadeEdge}, compactNav_);
    compactNav_->setGraphicsEffect(tabFade_);
    // Scrolling changes the value, while a new card width or new tabs change the range; either can
    // alter which ends are faded.
    connect(compactNav_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { measureTabs(); });
    connect(compactNav_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { measureTabs(); });
    compactDivider_ = new QWidget(card_);
    compactDivider_->setAutoFillBackground(true);
    restyle();
  }
  rebuildNav();
  layoutCard();
}

void VnModal::restyle() {
  // A palette change can arrive before setSections has made the labels.
  if (!navColumn_) return;
  const auto type = VnTypeContext::type(this);
  kit::restyleLabel(navTitle_, type.modalTitle());
  kit::restyleLabel(compactTitle_, type.modalTitle());
  kit::restyleLabel(noMatch_, type.body().withColor(type.palette().textSecondary));
  for (QWidget* line : {divider_, compactDivider_}) {
    QPalette pal = line->palette();
    // The lines are plain widgets with autoFillBackground, which fills them with the Window
    // colour.
    pal.setColor(QPalette::Window, type.palette().divider);
    line->setPalette(pal);
  }
}

void VnModal::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The column's labels and lines carry their own colours, so a live theme
  // switch reaches them only through here.
  if (event->type() == QEvent::PaletteChange) restyle();
}

void VnModal::rebuildNav() {
  if (!navList_) return;
  // Entries go later: the one that was just pressed is still handling it.
  // Hiding a focused entry would pass the focus on as if by Tab, ringing the
  // next one; the focus waits on the frame and goes to the new selected entry.
  QWidget* focused = QApplication::focusWidget();
  const bool hadFocus = focused && (navList_->isAncestorOf(focused) || compactNav_->isAncestorOf(focused));
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  auto* list = static_cast<QVBoxLayout*>(navList_->layout());
  kit::clearLayout(list, kit::LayoutWidgets::retire);
  auto* tabs = new QWidget;
  auto* row = new QHBoxLayout(tabs);
  row->setContentsMargins(kContentInsetNarrow, 0, kContentInsetNarrow, 0);
  row->setSpacing(kTabGap);
  // Each section gets a row and a tab, so layoutCard switches between the two arrangements by
  // visibility alone.
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    // A press selects nothing by itself: it reports the index, and the highlight moves once
    // showSection is called with it.
    auto pick = onSelect_ ? std::function<void()>([this, i] { onSelect_(i); }) : std::function<void()>();
    auto* entry = new NavEntry(items_[i], i == selected_, navList_);
    // The index in the name is how refilter and the focus step below find an entry again;
    // centerSelectedTab finds its tab in the same way.
    entry->setObjectName(QStringLiteral("modal-nav-%1").arg(i));
    entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    entry->setOnPressed(pick);
    list->addWidget(entry);
    auto* tab = new NavEntry(items_[i], i == selected_, tabs);
    tab->setObjectName(QStringLiteral("modal-tab-%1").arg(i));
    tab->setOnPressed(pick);
    row->addWidget(tab);
  }
  // Not adjustSize: a widget without a parent yet is held to 2/3 of the screen.
  tabs->resize(tabs->sizeHint());
  // A scroll area deletes its former widget at once when it is given another. Taking the row out
  // first lets it live until the pressed tab's handler has returned.
  if (QWidget* old = compactNav_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  // The row lies on the card's own surface, which shows through the faded ends.
  kit::setSeeThroughContent(*compactNav_, tabs);
  // Fresh entries know nothing of the text in the search field, so the filter is applied again.
  refilter();
  if (hadFocus && selected_ >= 0) {
    // The selected section has two entries, and only the one in the arrangement now in use can
    // take the focus.
    const QString key = (wideLayout() ? QStringLiteral("modal-nav-%1") : QStringLiteral("modal-tab-%1")).arg(selected_);
    if (QWidget* entry = card_->findChild<QWidget*>(key)) entry->setFocus(Qt::OtherFocusReason);
  }
}

std::vector<int> VnModal::visibleSections() const {
  // Trimmed and in lower case, so " AU " finds "Audio". An empty query, or no search field, lets
  // every section through.
  const QString query = search_ ? search_->lineEdit()->text().trimmed().toLower() : QString();
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    // The search texts may be fewer than the items; a section without one is matched by its label
    // alone.
    const bool words = i < searchTexts_.size() && searchTexts_[i].toLower().contains(query);
    if (query.isEmpty() || items_[i].label.toLower().contains(query) || words) out.push_back(i);
  }
  return out;
}

// Filters the rows of the column only. The tabs of the narrow arrangement all stay, as the search
// field is not shown there.
void VnModal::refilter() {
  if (!navList_) return;
  const std::vector<int> visible = visibleSections();
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    if (auto* entry = navList_->findChild<QWidget*>(QStringLiteral("modal-nav-%1").arg(i))) {
      entry->setVisible(std::find(visible.begin(), visible.end(), i) != visible.end());
    }
  }
  noMatch_->setVisible(visible.empty());
}

void VnModal::showSection(int index, const BodyBuilder& body) {
  // The first section shows at once; later ones cross-fade.
  const bool changed = index != selected_ && selected_ >= 0;
  // Entries take their selected look when they are built, so the index is set before the rebuild;
  // the tab is centred last, when its new row exists.
  selected_ = index;
  rebuildNav();
  // Without a builder only the selection moves and the content stays.
  if (body) mountContent(body(contentHost_), changed);
  centerSelectedTab(changed);
}

void VnModal::mountContent(QWidget* body, bool animate) {
  // Null on the first mount, when nothing has to leave.
  QPointer<QWidget> old = content_;
  // When the body is mounted again, the old scroll area must give it up first, or deleting that
  // area would delete the body too.
  if (scroll_ && scroll_->widget() == body) scroll_->takeWidget();
  QWidget* area = nullptr;
  if (scrollable_) {
    auto* scroll = new QScrollArea(contentHost_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    if (body->parentWidget() != scroll->viewport()) body->setParent(scroll->viewport());
    scroll->setWidget(body);
    // QScrollArea::setWidget turns this on, and the body would then cover the card's surface, so
    // it is turned off after that call, not before.
    body->setAutoFillBackground(false);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { measureMore(); });
    // A body that grows, or a card that changes height, alters the range without any scrolling.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { measureMore(); });
    scroll_ = scroll;
    area = scroll;
  } else {
    area = new QWidget(contentHost_);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    body->setParent(area);
    column->addWidget(body);
    scroll_ = nullptr;
  }
  // fillContentHost picks areas by the prefix "modal-content-". The name given to a leaving area
  // keeps that prefix, so it follows resizes while it fades.
  area->setObjectName(QStringLiteral("modal-content-area"));
  body_ = body;
  content_ = area;
  // The host may keep its size, and then no resize event comes to fit the new area.
  area->setGeometry(contentHost_->rect());
  area->show();
  area->raise();
  if (!cue_) cue_ = new ScrollCue(contentHost_);
  // The new area was just raised above the cue, which has to lie over it.
  cue_->raise();
  if (old && old != area) {
    if (animate) {
      old->setObjectName(QStringLiteral("modal-content-leaving"));
      old->setAttribute(Qt::WA_TransparentForMouseEvents);
      fade(old, 1.0, 0.0, VnMotion::of(this, ms(kFadeOutMs)), QEasingCurve::InCubic, [old] {
        if (old) {
          old->hide();
          old->deleteLater();
        }
      });
    } else {
      // deleteLater waits for the event loop, so hiding keeps the old area from showing behind the
      // new one until then.
      old->hide();
      old->deleteLater();
    }
  }
  if (animate) fade(area, 0.0, 1.0, VnMotion::of(this, ms(kFadeInMs)), QEasingCurve::OutCubic);
  layoutCard();
  measureMore();
}

void VnModal::measureMore() {
  bool more = false;
  if (scroll_) {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // One pixel of slack at the end: with a maximum of 300 the cue shows up to 298 and goes at
    // 299. A range of a single pixel does not count as scrollable.
    more = bar->maximum() > 1 && bar->value() < bar->maximum() - 1;
  }
  moreBelow_ = more;
  if (cue_) {
    // Without a scroll area the cue is hidden outright; with one it stays visible and only its
    // opacity changes, so that it can fade both ways.
    cue_->setVisible(scroll_ != nullptr);
    static_cast<ScrollCue*>(cue_)->setShown(more);
  }
}

bool VnModal::moreLeft() const { return tabFade_ && tabFade_->edges().back; }
bool VnModal::moreRight() const { return tabFade_ && tabFade_->edges().forward; }

void VnModal::measureTabs() {
  if (!compactNav_) return;
  const QScrollBar* bar = compactNav_->horizontalScrollBar();
  // The effect repaints the row only when a flag changed.
  tabFade_->set(kit::scrollEdgesOf(bar->value(), bar->maximum()));
}

void VnModal::centerSelectedTab(bool animate) {
  if (!compactNav_ || selected_ < 0) return;
  QWidget* tabs = compactNav_->widget();
  QWidget* tab = tabs ? tabs->findChild<QWidget*>(QStringLiteral("modal-tab-%1").arg(selected_)) : nullptr;
  if (!tab) return;
  QScrollBar* bar = compactNav_->horizontalScrollBar();
  // A tab centred at 420 in a viewport 300 wide asks for 270. The clamp leaves tabs near either
  // end off centre rather than scrolling past the row.
  const int target = std::clamp(tab->geometry().center().x() - compactNav_->viewport()->width() / 2, 0, bar->maximum());
  const auto duration = animate ? VnMotion::of(this, ms(kCenterMs)) : ms(0);
  if (duration.count() == 0) {
    bar->setValue(target);
    return;
  }
  // With no start value set, the move begins wherever the bar stands now.
  auto* move = new QPropertyAnimation(bar, "value", compactNav_);
  move->setEndValue(target);
  move->setDuration(static_cast<int>(duration.count()));
  move->setEasingCurve(QEasingCurve::OutCubic);
  move->start(QAbstractAnimation::DeleteWhenStopped);
}

void VnModal::follow() {
  // Each show follows anew; an earlier connection left in place would run applyProgress twice per
  // step.
  QObject::disconnect(following_);
  const VnModalAnimation carrier = VnModalAnimation::of(this);
  if (carrier.animation) {
    following_ = connect(carrier.animation, &QVariantAnimation::valueChanged, this, [this] { applyProgress(); });
  }
  // An animation at rest sends no valueChanged, so its present value is applied here.
  applyProgress();
}

void VnModal::applyProgress() {
  const double t = easeOutCubic(shown());
  fade_->setOpacity(t);
  // Once fully in, the card paints directly again.
  fade_->setEnabled(t < 1.0);
  placeCard();
  // The scrim's colour depends on the progress while its geometry stays, so placing it again would
  // not repaint it.
  scrim_->update();
}

void VnModal::placeCard() {
  scrim_->setGeometry(rect());
  // The requested size is an upper wish: each side is held to a share of the frame, so a small
  // window shrinks the card.
  const QSize room(static_cast<int>(std::floor(width() * kMaxShare)), static_cast<int>(std::floor(height() * kMaxShare)));
  const QSize full = size_.boundedTo(room).expandedTo(QSize(0, 0));
  // The card grows from 96 % as it comes in.
  const double scale = kScaleFrom + (1.0 - kScaleFrom) * easeOutCubic(shown());
  // A card of 900 by 600 starts at 864 by 576. Its widgets are laid out again at each step rather
  // than scaled as a picture.
  const QSize card(static_cast<int>(std::lround(full.width() * scale)), static_cast<int>(std::lround(full.height() * scale)));
  const QRect geometry(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2), card);
  // Steps that round to the same geometry end here and cost no new layout.
  if (card_->geometry() == geometry) return;
  card_->setGeometry(geometry);
  layoutCard();
}

void VnModal::fillContentHost() {
  for (QObject* child : contentHost_->children()) {
    auto* area = qobject_cast<QWidget*>(child);
    if (area && area->objectName().startsWith(QLatin1String("modal-content-"))) area->setGeometry(contentHost_->rect());
  }
  if (cue_) {
    cue_->setGeometry(0, contentHost_->height() - kCueHeight, contentHost_->width(), kCueHeight);
    cue_->raise();
  }
}

bool VnModal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == contentHost_ && event->type() == QEvent::Resize) fillContentHost();
  // The resize is only watched; the host still handles it itself.
  return QWidget::eventFilter(watched, event);
}

void VnModal::layoutCard() {
  // Here the constructor's column places the header and the host, so only what lies inside the
  // host needs fitting.
  if (items_.empty()) {
    fillContentHost();
    return;
  }
  const int w = card_->width();
  const int h = card_->height();
  const bool wide = wideLayout();
  int contentTop = 0;
  int contentLeft = 0;
  int inset = kContentInsetWide;
  {
    navColumn_->setVisible(wide);
    divider_->setVisible(wide);
    compactTitle_->setVisible(!wide);
    compactNav_->setVisible(!wide);
    compactDivider_->setVisible(!wide);
    if (wide) {
      navColumn_->setGeometry(0, 0, kNavWidth, h);
      divider_->setGeometry(kNavWidth, 0, 1, h);
      contentLeft = kNavWidth + 1;
      // The content starts level with the close button's lower edge: 14 + 36 = 50.
      contentTop = kCloseInset + kCloseSize;
    } else {
      inset = kContentInsetNarrow;
      // Leaves room for the close button: at a width of 480 the title ends at 428 and the button
      // starts at 430.
      compactTitle_->setGeometry(kContentInsetNarrow, kNarrowTop, w - 2 * kContentInsetNarrow - kCloseSize, kLineHeight);
      compactNav_->setGeometry(0, kNarrowTop + kLineHeight, w, kNavRowHeight);
      measureTabs();
      compactDivider_->setGeometry(0, kNarrowTop + kLineHeight + kNavRowHeight, w, 1);
      contentTop = kNarrowTop + kLineHeight + kNavRowHeight + 1;
    }
  }
  // Inset at the left, right and bottom, and held at zero when the card is smaller than its fixed
  // parts.
  contentHost_->setGeometry(contentLeft + inset, contentTop, std::max(0, w - contentLeft - 2 * inset),
                            std::max(0, h - contentTop - inset));
  fillContentHost();
  closeButton_->move(w - kCloseInset - closeButton_->width(), kCloseInset);
  // Widgets made after the button stack above it, so it is raised to stay visible and pressable.
  closeButton_->raise();
}

void VnModal::keyPressEvent(QKeyEvent* event) {
  // Key presses arrive here when the focused child leaves them unhandled. Esc with a modifier goes
  // on to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VnModal::mousePressEvent(QMouseEvent* event) {
  // A press that reaches the frame outside the card is a tap on the scrim.
  event->accept();
  if (event->button() == Qt::LeftButton && !card_->geometry().contains(event->position().toPoint())) close();
}

void VnModal::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
  // placeCard skips the layout when the card's geometry stays the same, so it is run here in any
  // case.
  layoutCard();
}

void VnModal::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Looked up on showing rather than in the constructor, so an animation provided after
  // construction is found.
  follow();
  // Esc reaches the frame only while the focus is on it or inside it. A child that already has the
  // focus keeps it.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  // The selected tab starts in the middle of its row, without a move.
  centerSelectedTab(false);
  measureTabs();
}

}  // namespace vn::modal
