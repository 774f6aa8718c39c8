// Chart value morphs.
#include "desktop/features/insights/charts/chart_morph.h"

#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/charts/chart_style.h"
#include "desktop/theme/vn_motion.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

namespace vn::insightsscreen {

ChartMorph::ChartMorph(QWidget* owner, std::optional<QString> key)
    : QObject(owner), owner_(owner), key_(std::move(key)), animation_(new QVariantAnimation(this)) {
  // The animation delivers plain time from 0 to 1, as its default easing is linear; `step` applies
  // the curve.
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });
  // Starts as an empty set rather than null, so `current_` can always be dereferenced.
  current_ = std::make_shared<const ChartValues>();
  owner_->installEventFilter(this);
}

bool ChartMorph::running() const { return animation_->state() == QAbstractAnimation::Running; }

bool ChartMorph::eventFilter(QObject* watched, QEvent* event) {
  // Only the first show counts; hiding and showing again doesn't replay the morph.
  if (watched == owner_ && event->type() == QEvent::Show && !shown_) {
    shown_ = true;
    const auto ledger = key_ ? RevealMemory::maybeOf(owner_) : nullptr;
    ledger_ = ledger;
    // The last shown values are read before `apply` runs, whose first step overwrites the entry
    // under the key.
    if (hasValues_) apply(ledger ? ledger->lastShown(*key_) : std::nullopt);
  }
  return false;
}

void ChartMorph::set(ChartValues values) {
  // Setting the current target again must not restart a running morph.
  if (hasValues_ && values == to_) return;
  const bool had = hasValues_;
  hasValues_ = true;
  to_ = std::move(values);
  if (!shown_) {
    // Shown at once for now; the first show decides where it moves from.
    from_ = to_;
    current_ = std::make_shared<const ChartValues>(to_);
    return;
  }
  // Starts from what is on screen, even in mid-morph: if 10 → 20 has reached 15 when 30 arrives,
  // it goes on from 15. The first values ever set have no start and appear at once.
  apply(had ? std::optional<ChartValues>(*current_) : std::nullopt);
}

void ChartMorph::apply(std::optional<ChartValues> onScreen) {
  animation_->stop();
  const auto duration = desktoptheme::VnMotion::of(owner_, kChartMotion.morph);
  // With no start, no change or no duration, the values jump straight to the target.
  if (!onScreen || *onScreen == to_ || duration.count() <= 0) {
    from_ = to_;
    step(1);
    return;
  }
  from_ = *onScreen;
  animation_->setDuration(static_cast<int>(duration.count()));
  // Puts the start values on screen before the animation's first tick.
  step(0);
  animation_->start();
}

void ChartMorph::step(double t) {
  // Each step makes a new snapshot instead of changing the old one, so whoever still holds the
  // earlier pointer keeps consistent values.
  current_ = std::make_shared<const ChartValues>(ChartValues::lerp(from_, to_, ChartMotion::curve(t)));
  // The ledger always holds what is on screen, for the next build under the key.
  if (const auto ledger = ledger_.lock(); ledger && key_) ledger->keepShown(*key_, *current_);
  owner_->update();
}

}  // namespace vn::insightsscreen
