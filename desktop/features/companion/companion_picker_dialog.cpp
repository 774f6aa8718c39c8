// The picker's panel, its tiles, swatches and keys, the preview's breathing
// and settle, and the save through the settings repository.
#include "desktop/features/companion/companion_picker_dialog.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/companion/companion_avatar.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/motion/cross_fade_switcher.h"
#include "desktop/ui/kit/text/label_style.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/controls/vn_choice_keys.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/window_dialogs.h"
#include "desktop/ui/kit/motion/spring_simulation.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/lifecycle/app_lifecycle.h"
#include "shared/core/lifecycle/blink_clock.h"
#include "shared/l10n/app_localizations.h"

namespace vn::desktopcompanion {

using companion::CompanionSpec;
using companion::CompanionTint;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Follows the id table, so the range checks in select and indexOfId move with it. The grid builds
// 2 × kColumns = 14 tiles and asks idAt for each of them, so the table must hold at least that
// many entries.
constexpr int kCount = static_cast<int>(companion::kCompanionIds.size());
constexpr qreal kPanelRadius = 16;
constexpr int kPadding = 24;
constexpr qreal kPreviewSize = 120;
constexpr qreal kTileAvatar = 56;
constexpr int kTileWidth = 72;
constexpr qreal kTileRadius = 12;
constexpr int kRowGap = 8;
constexpr int kSwatch = 32;
constexpr int kSwatchGap = 16;
constexpr int kHoverMs = 150;
constexpr double kSettleFrom = CompanionPickerDialog::kSettleFrom;
const QString kHint = QStringLiteral("Arrow keys choose · Enter saves · Esc closes");

// An id that is not in the table gives 0, so the picker then opens on the first companion, and
// saving without another choice stores that one.
int indexOfId(const QString& id) {
  for (int i = 0; i < kCount; ++i) {
    if (id == QLatin1String(companion::kCompanionIds[static_cast<std::size_t>(i)])) return i;
  }
  return 0;
}

// There is no range check here: callers pass a tile's index or sel_, which select keeps within
// 0..kCount - 1.
QString idAt(int index) { return QString::fromLatin1(companion::kCompanionIds[static_cast<std::size_t>(index)]); }

// fromRgba keeps the alpha byte of the packed value; the plain QColor constructor would drop it.
QColor discColor(CompanionTint tint, bool dark) {
  return QColor::fromRgba(dark ? companion::companionTintDarkDisc(tint) : companion::companionTintLight(tint));
}

bool darkAt(const QWidget* w) { return VnContext::vn(w).brightness == theme::Brightness::dark; }

// isAncestorOf is false for the widget itself, hence the separate equality test. A null on either
// side gives false, which covers a window without a focus widget.
bool within(const QWidget* w, const QWidget* ancestor) { return w && ancestor && (w == ancestor || ancestor->isAncestorOf(w)); }

}  // namespace

// One companion of the grid: its avatar in a ring when selected, its name below.
class CompanionPickerDialog::Tile final : public QWidget {
 public:
  Tile(CompanionPickerDialog* dialog, int index, QWidget* parent)
      : QWidget(parent), dialog_(dialog), index_(index), hover_(this, 0) {
    setObjectName(QStringLiteral("companion-tile-") + idAt(index));
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kTileWidth);
    // Adds up to 92. The avatar starts at y = 8 and ends at 64, the name takes 72 to 88, and 4 px
    // stay free below. A change here must go with the avatar's move in refresh and the text
    // rectangle in paintEvent.
    setFixedHeight(static_cast<int>(4 + kTileAvatar + 8 + 4 + 16 + 4));
    // paintEvent draws this same string under the avatar, so changing the accessible name changes
    // the visible one.
    setAccessibleName(companion::companionNameFor(*l10n::l10n(this), idAt(index)));
  }
  // Brings the tile in line with the dialog's state. Pose, blinking and darkness are given to the
  // avatar when it is built, so a change in one of them means a new avatar, while an unchanged
  // tile keeps its own and is just repainted.
  void refresh(const CompanionSpec& spec, bool selected, bool hovered, bool reduced) {
    // Has to be worked out before selected_ and hovered_ are overwritten below, since it compares
    // the old values with the new ones.
    const bool rebuild = !avatar_ || avatar_->spec() != spec || selected != selected_ || hovered != hovered_ ||
                         avatar_->dark() != darkAt(this);
    selected_ = selected;
    hovered_ = hovered;
    hover_.animateTo(hovered ? 1 : 0, std::chrono::milliseconds(reduced ? 0 : kHoverMs));
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    if (rebuild) {
      delete avatar_;
      CompanionAvatarOptions options;
      options.pose = hovered ? CompanionPose::look : CompanionPose::rest;
      options.glyph = false;
      options.dark = darkAt(this);
      options.art = dialog_->registry_.read(companionArtProvider);
      // Of the fourteen tiles, the selected one alone is given the blink clock.
      if (selected) options.blinkTicks = dialog_->registry_.notifier(lifecycle::blinkClockProvider).get();
      avatar_ = new CompanionAvatar(spec, kTileAvatar, options, this);
      avatar_->move((kTileWidth - static_cast<int>(kTileAvatar)) / 2, 4 + 4);
      // A child created after its parent is on screen stays hidden until it is shown explicitly.
      avatar_->show();
    }
    update();
  }
  bool selected() const { return selected_; }
  CompanionAvatar* avatar() const { return avatar_; }

 protected:
  // Hover is kept in the dialog, not here, so that one index describes the whole grid; the answer
  // comes back through refresh.
  void enterEvent(QEnterEvent*) override { dialog_->pointerOnTile(index_, true); }
  void leaveEvent(QEvent*) override { dialog_->pointerOnTile(index_, false); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) dialog_->pickTile(index_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    QColor fill = palette.hoverFill;
    // Scales the palette's own alpha by the hover progress: halfway through the animation the fill
    // has half its usual opacity.
    fill.setAlphaF(fill.alphaF() * hover_.value());
    kit::drawBox(p, QRectF(rect()), kTileRadius, fill);
    const QRectF disc(avatar_ ? QRectF(avatar_->geometry()) : QRectF());
    if (selected_ && avatar_) {
      // The avatar is a child and paints over its parent, so the ring must lie outside it. With
      // the avatar's top at 8, the line is centred on 5 and covers 4 to 6, which leaves a 2 px
      // gap.
      p.setPen(QPen(palette.accent, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(-3, -3, 3, 3));
    }
    const auto type = VnTypeContext::type(this);
    const theme::VnTextStyle name =
        type.caption().withSize(12).withWeight(400).withColor(selected_ ? palette.textPrimary : palette.textMuted);
    kit::drawText(p, QRectF(0, disc.bottom() + 4 + 4, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter,
                  accessibleName(), name);
    // The focus frame needs both conditions: the grid has the focus, and the selection was last
    // handled with the keys. A mouse pick clears the second, so clicking shows the ring around the
    // avatar without the frame.
    if (selected_ && dialog_->gridFocused() && dialog_->keyboardNav()) {
      kit::drawBox(p, QRectF(rect()), kTileRadius, Qt::transparent, palette.accent, 2);
    }
  }

 private:
  CompanionPickerDialog* dialog_;
  int index_;
  kit::AnimatedValue hover_;
  QPointer<CompanionAvatar> avatar_;
  bool selected_ = false;
  bool hovered_ = false;
};

// The two rows of seven; it holds the keyboard focus and moves the selection.
class CompanionPickerDialog::Grid final : public QWidget {
 public:
  explicit Grid(CompanionPickerDialog* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
    setObjectName(QStringLiteral("companion-grid"));
    setAccessibleName(l10n::l10n(this)->companionArcLabel());
    setAccessibleDescription(QStringLiteral("companion grid"));
    // The tiles set no focus policy of their own, so the whole grid is a single Tab stop and the
    // arrow keys work inside it.
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // Turns a key into a target index and leaves the range check to select. From 3, Up gives -4 and
  // nothing moves; from 7, Left gives 6, the end of the first row; from 13, Right gives 14 and is
  // refused.
  void keyPressEvent(QKeyEvent* e) override {
    std::optional<int> next;
    const int sel = dialog_->sel_;
    switch (e->key()) {
      case Qt::Key_Left: next = sel - 1; break;
      case Qt::Key_Right: next = sel + 1; break;
      case Qt::Key_Up: next = sel - kColumns; break;
      case Qt::Key_Down: next = sel + kColumns; break;
      case Qt::Key_Home: next = 0; break;
      case Qt::Key_End: next = kCount - 1; break;
      default: break;
    }
    // The base class ignores the event, which lets it travel up to the dialog, where Esc and Enter
    // are handled.
    if (!next) return QWidget::keyPressEvent(e);
    dialog_->keyboardNav_ = true;
    dialog_->select(*next);
    // select returns without a refresh when the index is refused or unchanged. This call still
    // brings up the focus frame in those cases.
    dialog_->refresh(false);
    e->accept();
  }
  void focusInEvent(QFocusEvent* e) override {
    dialog_->gridFocused_ = true;
    dialog_->refresh(false);
    QWidget::focusInEvent(e);
  }
  // Leaving the grid also clears the keyboard mark, so the focus frame is absent when the focus
  // returns until a navigation key is pressed.
  void focusOutEvent(QFocusEvent* e) override {
    dialog_->gridFocused_ = false;
    dialog_->keyboardNav_ = false;
    dialog_->refresh(false);
    QWidget::focusOutEvent(e);
  }

 private:
  CompanionPickerDialog* dialog_;
};

// One disc colour: the tint's disc, ringed in the accent when chosen, and its label.
class CompanionPickerDialog::Swatch final : public QWidget {
 public:
  Swatch(CompanionPickerDialog* dialog, int index, QWidget* parent) : QWidget(parent), dialog_(dialog), index_(index) {
    const CompanionTint tint = companion::kCompanionTints[static_cast<std::size_t>(index)];
    setObjectName(QStringLiteral("companion-tint-") + companion::companionTintName(tint));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(companion::companionTintLabel(*l10n::l10n(this), tint));
    // 44 wide and 32 + 4 + 16 = 52 high: the circle, a gap and one line of label. The circle is
    // centred with 6 px on either side, which the spacing of the swatch row counts on.
    setFixedSize(44, kSwatch + 4 + 16);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) dialog_->selectTint(index_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    const QColor disc = discColor(companion::kCompanionTints[static_cast<std::size_t>(index_)], darkAt(this));
    const QRectF circle((width() - kSwatch) / 2.0, 0, kSwatch, kSwatch);
    // Chosen, the 2 px ring stays inside the 32 px box and the disc shrinks to 24 px, with 2 px of
    // surface colour between them. Otherwise the disc fills the box, and its 1 px border is
    // centred on half pixels to stay sharp.
    if (selected_) {
      p.setPen(QPen(palette.accent, 2));
      p.setBrush(palette.surface);
      p.drawEllipse(circle.adjusted(1, 1, -1, -1));
      p.setPen(Qt::NoPen);
      p.setBrush(disc);
      p.drawEllipse(circle.adjusted(4, 4, -4, -4));
    } else {
      p.setPen(QPen(palette.border, 1));
      p.setBrush(disc);
      p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const auto type = VnTypeContext::type(this);
    kit::drawText(p, QRectF(0, kSwatch + 4, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, accessibleName(),
                  type.caption().withSize(12).withWeight(400).withColor(palette.textMuted));
  }

 private:
  CompanionPickerDialog* dialog_;
  int index_;
  bool selected_ = false;
};

// Builds the whole overlay, fills it through refresh, and only then shows it and fades it in.
// Without an initial companion it starts at the first id and the first tint.
CompanionPickerDialog::CompanionPickerDialog(services::Registry& registry, std::optional<CompanionSpec> initial,
                                             QWidget* window)
    : QWidget(window), registry_(registry), initial_(std::move(initial)) {
  setObjectName(QStringLiteral("companion-picker"));
  kit::markWindowDialog(this);
  sel_ = initial_ ? indexOfId(initial_->id) : 0;
  // The enum value serves as an index into kCompanionTints, so both must keep the same order.
  tint_ = initial_ ? static_cast<int>(initial_->tint) : 0;
  // Read once and then fixed for the specs being shown. For a first companion runSave reads the
  // clock again, so the stored time is that of the saving.
  since_ = initial_ ? initial_->since : registry_.read(repositories::clockProvider)();

  // Rises from 0 to 1 in 3 s and falls back in another 3 s, without end. Start and end are equal,
  // so the loop has no jump. The preview's avatar receives this animation as its sway.
  breath_ = new QVariantAnimation(this);
  breath_->setStartValue(0.0);
  breath_->setKeyValueAt(0.5, 1.0);
  breath_->setEndValue(0.0);
  breath_->setDuration(2 * kBreathMs);
  breath_->setLoopCount(-1);
  settle_ = new QVariantAnimation(this);
  // The animated value is elapsed time in seconds, not progress; the spring turns it into a
  // position. Position 0 gives scale 0.92, 0.5 gives 0.96 and 1 gives 1. The preview is looked up
  // on each tick because refreshPreview may have replaced it meanwhile.
  connect(settle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const kit::SpringSimulation spring;
    settleValue_ = spring.x(v.toDouble());
    if (auto* avatar = preview()) avatar->setContentScale(kSettleFrom + (1 - kSettleFrom) * settleValue_);
  });
  // The spring is merely close to its target when the time is up, so the scale is set to exactly 1
  // here. Stopping the animation early, as select does, does not emit this signal.
  connect(settle_, &QVariantAnimation::finished, this, [this] {
    settleValue_ = 1;
    if (auto* avatar = preview()) avatar->setContentScale(1);
  });
  auto lifecycle = registry_.read(lifecycle::appLifecycleProvider);
  const auto state = lifecycle->current();
  // No state reported yet counts as resumed, otherwise the breathing would wait for the first
  // lifecycle change.
  appResumed_ = !state || *state == lifecycle::AppLifecycleState::resumed;
  connect(lifecycle.get(), &lifecycle::AppLifecycle::stateChanged, this, [this](lifecycle::AppLifecycleState s) {
    appResumed_ = s == lifecycle::AppLifecycleState::resumed;
    syncBreath();
  });

  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  const auto strings = l10n::l10n(this);

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("companion-picker-panel"));
  panel_->setFixedSize(kPanel);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(kPadding, 20, kPadding, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->addWidget(kit::makeStyledLabel(strings->companionHeadline(), type.modalTitle(), panel_), 1);
  closeButton_ = new kit::VnIconButton(kit::icons::close, QStringLiteral("Close"), panel_);
  closeButton_->setObjectName(QStringLiteral("companion-picker-close"));
  closeButton_->setOnPressed([this] { close(); });
  header->addWidget(closeButton_);
  column->addLayout(header);
  column->addSpacing(10);

  previewRow_ = new QWidget(panel_);
  auto* row = new QHBoxLayout(previewRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  previewSwitch_ = new kit::CrossFadeSwitcher(previewRow_);
  previewSwitch_->setObjectName(QStringLiteral("companion-picker-preview"));
  previewSwitch_->setFixedSize(static_cast<int>(kPreviewSize), static_cast<int>(kPreviewSize));
  row->addWidget(previewSwitch_, 0, Qt::AlignTop);
  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  nameSwitch_ = new kit::CrossFadeSwitcher(previewRow_);
  nameSwitch_->setObjectName(QStringLiteral("companion-picker-name"));
  // Reserves one name line and two lines of temperament whatever the text, so the swatches below
  // don't shift from one companion to the next.
  nameSwitch_->setFixedHeight(static_cast<int>(type.h1().lineHeightPixels() + 4 +
                                               2 * desktoptheme::companionVoice(this).lineHeightPixels()));
  right->addWidget(nameSwitch_);
  auto* swatchRow = new QWidget(previewRow_);
  auto* swatchLine = new QHBoxLayout(swatchRow);
  swatchLine->setContentsMargins(0, 0, 0, 0);
  // Gives 4 px between widgets. With the 6 px of free space beside each circle, the circles
  // themselves stand 6 + 4 + 6 = 16 px apart, which is kSwatchGap.
  swatchLine->setSpacing(kSwatchGap - 12);
  for (int i = 0; i < static_cast<int>(companion::kCompanionTints.size()); ++i) {
    auto* swatch = new Swatch(this, i, swatchRow);
    swatches_.push_back(swatch);
    swatchLine->addWidget(swatch);
  }
  swatchLine->addStretch(1);
  // A choice made with the keys calls selectTint, the same way a press on a swatch takes.
  tintRow_ = new kit::VnChoiceKeys(static_cast<int>(companion::kCompanionTints.size()), tint_,
                                   [this](int index) { selectTint(index); }, palette.accent, QStringLiteral("Disc colour"),
                                   swatchRow, 8, previewRow_);
  tintRow_->setObjectName(QStringLiteral("companion-tints"));
  right->addWidget(tintRow_, 0, Qt::AlignLeft);
  right->addStretch(1);
  row->addLayout(right, 1);
  column->addWidget(previewRow_);
  column->addSpacing(14);

  grid_ = new Grid(this, panel_);
  auto* rows = new QVBoxLayout(grid_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(kRowGap);
  // Tiles are appended row by row, so the position in tiles_ equals the companion's index: row 1,
  // column 3 is tile 10. refresh relies on this.
  for (int r = 0; r < 2; ++r) {
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    for (int c = 0; c < kColumns; ++c) {
      // The tiles have a fixed width, so the stretches share what is left: 592 px inside the
      // margins less 7 × 72 = 504 leaves 88 px for six gaps.
      if (c > 0) line->addStretch(1);
      auto* tile = new Tile(this, r * kColumns + c, grid_);
      tiles_.push_back(tile);
      line->addWidget(tile);
    }
    rows->addLayout(line);
  }
  column->addWidget(grid_);
  column->addStretch(1);

  auto* footer = new QWidget(panel_);
  footer->setObjectName(QStringLiteral("companion-picker-footer"));
  auto* footerLine = new QHBoxLayout(footer);
  footerLine->setContentsMargins(0, 10, 0, 12);
  footerLine->setSpacing(8);
  footerLine->addWidget(
      kit::makeStyledLabel(kHint, type.caption().withSize(12).withWeight(400).withColor(palette.textMuted), footer), 1);
  cancel_ = new kit::VnSecondaryButton(QStringLiteral("Cancel"), footer);
  cancel_->setObjectName(QStringLiteral("companion-picker-cancel"));
  cancel_->setAction([this] { close(); });
  footerLine->addWidget(cancel_);
  saveButton_ = new kit::VnPrimaryButton(strings->companionPickerSave(), footer);
  saveButton_->setObjectName(QStringLiteral("companion-picker-save"));
  saveButton_->setAction([this] { save(); });
  footerLine->addWidget(saveButton_);
  // The footer is a plain widget; its divider line is painted from this dialog's eventFilter.
  footer->installEventFilter(this);
  column->addWidget(footer);

  // The close button is created first but comes last in the Tab order, after the grid, the tints,
  // Cancel and Save.
  QWidget::setTabOrder(grid_, tintRow_);
  QWidget::setTabOrder(tintRow_, cancel_);
  QWidget::setTabOrder(cancel_, saveButton_);
  QWidget::setTabOrder(saveButton_, closeButton_);

  setGeometry(window->rect());
  // A child widget does not follow its parent's size, so the window's resize events are watched to
  // keep the scrim covering it.
  window->installEventFilter(this);
  // Must be read before the grid takes the focus below, or close would hand the focus back to the
  // picker itself.
  opener_ = QApplication::focusWidget();
  // Creates the avatars, the preview and the name before the first paint; a tile places its name
  // by its avatar's geometry.
  refresh(true);
  syncBreath();
  show();
  raise();
  grid_->setFocus(Qt::OtherFocusReason);

  auto* effect = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(effect);
  fade_ = new QVariantAnimation(this);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setDuration(reduced() ? 0 : kTransitionMs);
  connect(fade_, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toReal()); });
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    // Removing the effect ends the offscreen rendering it imposes on the whole dialog. Once
    // closing has begun, the installed effect is the one for the fade-out and has to stay.
    if (!closing_) setGraphicsEffect(nullptr);
  });
  fade_->start();
}

QWidget* CompanionPickerDialog::grid() const { return grid_; }
QWidget* CompanionPickerDialog::tintRow() const { return tintRow_; }

bool CompanionPickerDialog::reduced() const { return desktoptheme::VnMotion::reduced(this); }

CompanionSpec CompanionPickerDialog::shownSpec() const {
  return {idAt(sel_), companion::kCompanionTints[static_cast<std::size_t>(tint_)], since_};
}

CompanionAvatar* CompanionPickerDialog::preview() const {
  // The cast holds because refreshPreview, the one place that fills this switcher, puts nothing
  // but avatars in it. The result is null until the first refresh.
  return previewSwitch_ ? static_cast<CompanionAvatar*>(previewSwitch_->current()) : nullptr;
}

// Selects a companion and, unless motion is reduced, starts the settle. An index out of range is
// dropped, not wrapped or clamped, and the current one does nothing, so it does not replay the
// spring.
void CompanionPickerDialog::select(int index) {
  if (index == sel_ || index < 0 || index >= kCount) return;
  sel_ = index;
  if (!reduced()) {
    // The preview dips to 92 % and springs back.
    const kit::SpringSimulation spring;
    // Searches in steps of 10 ms for the moment the spring comes to rest, giving up at about 3 s.
    // The result is both the end value and the duration: rest at 0.42 s would mean a run from 0 to
    // 0.42 in 420 ms, so the value tracks real time.
    double seconds = 0;
    while (!spring.isDone(seconds) && seconds < 3) seconds += 0.01;
    // Starting a running animation has no effect, so a quick second choice has to stop the first
    // settle to begin again from 0.
    settle_->stop();
    settle_->setStartValue(0.0);
    settle_->setEndValue(seconds);
    settle_->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    // Set before the refresh because refreshPreview scales the new avatar by it; with the old
    // value the avatar would appear at full size and then jump down to 92 %.
    settleValue_ = 0;
    refresh(true);
    settle_->start();
    return;
  }
  refresh(true);
}

void CompanionPickerDialog::selectTint(int index) {
  if (index < 0 || index >= static_cast<int>(companion::kCompanionTints.size())) return;
  tint_ = index;
  // Keeps the key row in step when the choice came from a press on a swatch.
  tintRow_->setCurrent(index);
  refresh(false);
}

// A leave clears the hover only if it comes from the tile that still holds it. If tile 4 has been
// entered and a leave of tile 3 arrives afterwards, 4 stays hovered.
void CompanionPickerDialog::pointerOnTile(int index, bool inside) {
  if (inside) {
    hoveredTile_ = index;
  } else if (hoveredTile_ == index) {
    hoveredTile_.reset();
  }
  refresh(false);
}

void CompanionPickerDialog::pickTile(int index) {
  grid_->setFocus(Qt::MouseFocusReason);
  keyboardNav_ = false;
  // The selected tile is refreshed as well, since the press may have removed its focus frame;
  // select would return without doing it.
  if (index == sel_) {
    refresh(false);
    return;
  }
  select(index);
}

// Replaces the preview and the name block, each only when it has to. The name depends on the
// companion alone, so it is left as it is for a new tint, pose or hover.
void CompanionPickerDialog::refreshPreview(bool companionChanged) {
  const CompanionSpec spec = shownSpec();
  const std::chrono::milliseconds fade(reduced() ? kReducedFadeMs : kFadeMs);
  CompanionAvatar* current = preview();
  const CompanionPose pose = saving_ ? CompanionPose::pleased : CompanionPose::rest;
  // refresh also runs on every hover and focus change. Without this comparison each of them would
  // build a new avatar and show it again.
  if (!current || current->spec() != spec || current->options().pose != pose || current->dark() != darkAt(this)) {
    CompanionAvatarOptions options;
    options.pose = pose;
    options.glyph = false;
    options.blinkTicks = registry_.notifier(lifecycle::blinkClockProvider).get();
    options.sway = breath_;
    options.dark = darkAt(this);
    options.art = registry_.read(companionArtProvider);
    auto* avatar = new CompanionAvatar(spec, kPreviewSize, options);
    // An avatar built in the middle of a settle, for instance after a tint change, takes over the
    // current scale instead of starting at full size.
    avatar->setContentScale(kSettleFrom + (1 - kSettleFrom) * settleValue_);
    // A new companion cross-fades; a new tint or pose swaps in place.
    previewSwitch_->show(avatar, spec.id, fade);
  }
  if (!companionChanged && nameSwitch_->current()) return;
  const auto type = VnTypeContext::type(this);
  const auto strings = l10n::l10n(this);
  auto* names = new QWidget;
  auto* column = new QVBoxLayout(names);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* name = kit::makeStyledLabel(companion::companionNameFor(*strings, spec.id), type.h1(), names);
  name->setObjectName(QStringLiteral("companion-picker-name-text"));
  column->addWidget(name);
  auto* temper = kit::makeStyledLabel(companion::companionTemperFor(*strings, spec.id),
                                      desktoptheme::companionVoice(this), names, true);
  temper->setObjectName(QStringLiteral("companion-picker-temper"));
  // Rounded up, so a fractional line height does not cut into the second line.
  temper->setMaximumHeight(static_cast<int>(std::ceil(2 * desktoptheme::companionVoice(this).lineHeightPixels())));
  column->addWidget(temper);
  column->addStretch(1);
  nameSwitch_->show(names, spec.id, fade);
}

// Passes the dialog's state on to tiles, swatches and preview; the methods that change that state
// end here. Pass true when the companion has changed or nothing has been built yet.
void CompanionPickerDialog::refresh(bool companionChanged) {
  const CompanionSpec spec = shownSpec();
  const bool motionOff = reduced();
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const int index = static_cast<int>(i);
    // Each tile keeps its own companion but wears the chosen tint, so picking a colour recolours
    // the whole grid.
    CompanionSpec tileSpec = spec;
    tileSpec.id = idAt(index);
    tiles_[i]->refresh(tileSpec, index == sel_, hoveredTile_ == index, motionOff);
  }
  for (std::size_t i = 0; i < swatches_.size(); ++i) swatches_[i]->setSelected(static_cast<int>(i) == tint_);
  refreshPreview(companionChanged);
}

void CompanionPickerDialog::syncBreath() {
  if (appResumed_ && !reduced()) {
    if (breath_->state() != QAbstractAnimation::Running) breath_->start();
  } else {
    breath_->stop();
    // Stopping alone would freeze the sway wherever it was; going back to time 0 returns it to the
    // resting value.
    breath_->setCurrentTime(0);
  }
}

void CompanionPickerDialog::save() {
  if (saving_) return;
  // Set before the refresh, which then shows the pleased pose, and before the write starts, so a
  // second Enter or click does not store twice.
  saving_ = true;
  refresh(false);
  diagnostics::runDetached(runSave());
}

// Stores the choice, then closes the dialog, or on failure leaves it open and ready for another
// try. The choice is copied into locals before the wait, so later clicks do not alter what is
// being written.
QCoro::Task<void> CompanionPickerDialog::runSave() {
  const CompanionTint tint = companion::kCompanionTints[static_cast<std::size_t>(tint_)];
  // An existing companion is copied with the new id and tint; a first one gets the present time
  // from the clock.
  const CompanionSpec spec = initial_ ? initial_->copyWith(idAt(sel_), tint)
                                      : CompanionSpec{idAt(sel_), tint, registry_.read(repositories::clockProvider)()};
  // The dialog can be closed and deleted while the write is pending. After the co_await no member
  // may be used until this pointer has been checked.
  QPointer<CompanionPickerDialog> alive(this);
  auto repository = registry_.read(settings::settingsRepositoryProvider);
  bool stored = false;
  try {
    co_await repository->updateProfile(spec, std::nullopt);
    stored = true;
  } catch (...) {
    // The dialog stays open with the user's choices; nothing is reported.
    diagnostics::ignoreFailure("companion.saveProfile");
  }
  if (!alive) co_return;
  if (stored) {
    close();
    co_return;
  }
  // Allows saving again, and the refresh takes the preview back to its resting pose.
  saving_ = false;
  refresh(false);
}

// Fades the dialog out, then hides it, restores the focus, calls onClosed_ and deletes the dialog,
// in that order. The flag makes repeated calls harmless, so the callback fires once.
void CompanionPickerDialog::close() {
  if (closing_) return;
  closing_ = true;
  breath_->stop();
  auto* effect = new QGraphicsOpacityEffect(this);
  // Installing this effect deletes the one before it. If the fade-in is still running, its
  // connection goes with the old effect, so the two animations do not compete over the opacity.
  setGraphicsEffect(effect);
  auto* out = new QVariantAnimation(this);
  out->setStartValue(1.0);
  out->setEndValue(0.0);
  out->setDuration(reduced() ? 0 : kTransitionMs);
  connect(out, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toReal()); });
  // Connected before start(), because with reduced motion the duration is 0 and the animation can
  // finish inside that call.
  connect(out, &QVariantAnimation::finished, this, [this] {
    hide();
    // The keyboard focus goes back where it was before the picker opened.
    if (opener_) opener_->setFocus(Qt::OtherFocusReason);
    if (onClosed_) onClosed_();
    // Deletion is deferred because this code runs inside a signal of the dialog's own child
    // animation.
    deleteLater();
  });
  out->start();
}

// Watches two objects, the window for its size and the footer for its divider. It consumes neither
// event, so both widgets still process theirs.
bool CompanionPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (watched->objectName() == QLatin1String("companion-picker-footer") && event->type() == QEvent::Paint) {
    auto* footer = static_cast<QWidget*>(watched);
    QPainter p(footer);
    p.fillRect(QRectF(0, 0, footer->width(), 1), VnContext::vn(this).divider);
  }
  return QWidget::eventFilter(watched, event);
}

// Receives the keys that the focused widget did not use. Enter saves just from the preview row or
// the grid, so pressing it on Cancel or the close button does not store the choice.
void CompanionPickerDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QWidget* focus = QApplication::focusWidget();
    if (within(focus, previewRow_) || within(focus, grid_)) {
      save();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void CompanionPickerDialog::mousePressEvent(QMouseEvent* event) {
  // A press on the barrier, outside the panel, closes.
  if (!panel_->geometry().contains(event->position().toPoint())) close();
  // Accepted wherever it lands, so no press reaches the widgets beneath the overlay.
  event->accept();
}

void CompanionPickerDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  p.fillRect(rect(), palette.scrim);
  // The panel's background and border are painted here, behind the panel widget. The half-pixel
  // inset puts the 1 px line on whole pixels.
  const QRectF box = QRectF(panel_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(palette.border, 1));
  p.setBrush(palette.surface);
  p.drawRoundedRect(box, kPanelRadius, kPanelRadius);
}

void CompanionPickerDialog::resizeEvent(QResizeEvent*) {
  // Centres the fixed-size panel: in a window of 1200 × 800 it goes to (1200 - 640) / 2 = 280 and
  // (800 - 500) / 2 = 150.
  panel_->move((width() - panel_->width()) / 2, (height() - panel_->height()) / 2);
}

void CompanionPickerDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // When the theme's brightness flips, the dark comparisons in Tile::refresh and refreshPreview
  // notice it and rebuild the avatars.
  if (event->type() == QEvent::PaletteChange) refresh(false);
}

QCoro::Task<void> showCompanionPickerDialog(QWidget* context, services::Registry& registry) {
  const settings::UserProfile profile = registry.read(settings::userProfileProvider);
  QPointer<CompanionPickerDialog> dialog = new CompanionPickerDialog(registry, profile.companion, context->window());
  // Waits for the object's destruction rather than for the start of closing, so the caller resumes
  // after the fade-out, and also when the window is destroyed with the picker still open.
  co_await qCoro(dialog.data(), &QObject::destroyed);
}

}  // namespace vn::desktopcompanion
