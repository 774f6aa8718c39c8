// Chart entrances.
#include "desktop/features/insights/charts/chart_reveal.h"

#include "desktop/theme/vn_motion.h"
#include "shared/core/services/ambient.h"
#include "shared/theme/display_settings.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace vn::insightsscreen {

namespace {

// Plays a chart's entrance once enough of it is in view, and keeps start times, last values and
// choices by key in a ledger found through the widget tree. The owner's first Show event leads to
// `resolve`, which completes the entrance under reduced motion, resumes one the ledger knows, or
// starts listening to the enclosing scroll bar. From then on scrolling, moving and resizing lead
// to `check`, which starts the animation and records the time. `started_` is never reset, so later
// checks do nothing. Painters read `progress`, which stays 0 until the animation runs.
constexpr double kVisibleShare = 0.25;
constexpr double kMinMargin = 1;
constexpr double kMaxMargin = 48;

struct ProvidedLedger {
  std::shared_ptr<RevealLedger> ledger;
};

// Counts from the first call, so only differences between two readings mean anything.
qint64 steadyNow() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

// The nearest scroll area whose viewport holds `w`.
QAbstractScrollArea* enclosingScrollArea(const QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    // A widget inside the area but outside its viewport does not scroll with it, so the search
    // goes on upwards.
    if (auto* area = dynamic_cast<QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w)) return area;
  }
  return nullptr;
}

}  // namespace

// Calling an empty std::function throws, so a missing clock is replaced here and `now` needs no
// check.
RevealLedger::RevealLedger(Clock clock) : clock_(clock ? std::move(clock) : Clock(steadyNow)) {}

qint64 RevealLedger::now() const { return clock_(); }

qint64 RevealLedger::markStarted(const QString& key, qint64 time) { return started_.try_emplace(key, time).first->second; }

std::optional<qint64> RevealLedger::startedAt(const QString& key) const {
  const auto it = started_.find(key);
  return it == started_.end() ? std::nullopt : std::optional<qint64>(it->second);
}

// Unlike `markStarted`, a later call replaces the earlier entry.
void RevealLedger::keepShown(const QString& key, ChartValues values) { shown_[key] = std::move(values); }

std::optional<ChartValues> RevealLedger::lastShown(const QString& key) const {
  const auto it = shown_.find(key);
  return it == shown_.end() ? std::nullopt : std::optional<ChartValues>(it->second);
}

std::optional<bool> RevealLedger::choice(const QString& key) const {
  const auto it = choices_.find(key);
  return it == choices_.end() ? std::nullopt : std::optional<bool>(it->second);
}

void RevealMemory::provide(QWidget* scope, std::shared_ptr<RevealLedger> ledger) {
  services::provideAmbient(scope, ProvidedLedger{std::move(ledger)});
}

std::shared_ptr<RevealLedger> RevealMemory::maybeOf(const QWidget* context) {
  const ProvidedLedger* provided = services::lookupAmbient<ProvidedLedger>(context);
  return provided ? provided->ledger : nullptr;
}

ChartReveal::ChartReveal(QWidget* owner, ms duration, std::optional<QString> revealKey)
    : QObject(owner), owner_(owner), duration_(duration), key_(std::move(revealKey)) {
  owner_->installEventFilter(this);
}

ChartReveal::~ChartReveal() { detach(); }

double ChartReveal::progress() const { return controller_ ? controller_->currentValue().toDouble() : 0.0; }

void ChartReveal::setDuration(ms duration) {
  duration_ = duration;
  // The animation gets at least 1 ms, while `duration_` keeps the given value, by which `runFrom`
  // and `resume` decide to jump to the end.
  if (controller_) controller_->setDuration(static_cast<int>(std::max<qint64>(duration.count(), 1)));
}

// A height of 100 gives 25; from 192 upwards the result stays at 48.
double ChartReveal::margin(double chartHeight) { return std::clamp(kVisibleShare * chartHeight, kMinMargin, kMaxMargin); }

bool ChartReveal::isVisible(double top, double height, double viewportTop, double viewportHeight) {
  const double m = margin(height);
  // With a viewport from 0 to 600 and a chart 100 high, the margin is 25: a top of 590 fails
  // because it is not below 575, and a top of 570 passes.
  return top < viewportTop + viewportHeight - m && top + height > viewportTop + m;
}

QVariantAnimation& ChartReveal::controller() {
  if (!controller_) {
    controller_ = new QVariantAnimation(this);
    controller_->setStartValue(0.0);
    controller_->setEndValue(1.0);
    controller_->setDuration(static_cast<int>(std::max<qint64>(duration_.count(), 1)));
    // Holds 0 until it runs.
    controller_->setCurrentTime(0);
    connect(controller_, &QVariantAnimation::valueChanged, owner_, [this] { owner_->update(); });
  }
  return *controller_;
}

bool ChartReveal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_) {
    switch (event->type()) {
      case QEvent::Show:
        // Resolving waits for the first show because the ledger and the scroll area are looked up
        // through the owner's parents.
        if (!resolved_) resolve();
        else checkSoon();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // A layout change can bring the chart into view without any scrolling.
        if (resolved_ && !started_) checkSoon();
        break;
      default:
        // Reduced motion asked for later: what has not finished shows complete.
        if (event->type() == theme::displaySettingsChangedEvent() && resolved_ && desktoptheme::VnMotion::reduced(owner_)) finish();
        break;
    }
  }
  return false;
}

void ChartReveal::resolve() {
  // Set first, because `check` refuses to run before it.
  resolved_ = true;
  if (desktoptheme::VnMotion::reduced(owner_)) return finish();
  if (started_) return;
  if (const auto ledger = RevealMemory::maybeOf(owner_); key_ && ledger) {
    if (const auto at = ledger->startedAt(*key_)) return resume(*at);
  }
  attach();
  checkSoon();
}

void ChartReveal::attach() {
  QAbstractScrollArea* area = enclosingScrollArea(owner_);
  QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
  // `check` calls this each time, so an unchanged bar must return early or its signals would be
  // connected again.
  if (bar == listened_) return;
  detach();
  if (!bar) return;
  listened_ = bar;
  scrolled_ = connect(bar, &QScrollBar::valueChanged, this, [this] { check(); });
  // The page grew or shrank around the chart.
  ranged_ = connect(bar, &QScrollBar::rangeChanged, this, [this] { checkSoon(); });
}

void ChartReveal::detach() {
  disconnect(scrolled_);
  disconnect(ranged_);
  listened_ = nullptr;
}

void ChartReveal::checkSoon() {
  if (started_) return;
  // The zero timer runs after the current event, when a layout in progress has had the chance to
  // settle. With `this` as context, a pending check is dropped if the reveal is destroyed; of
  // several queued, those after the starting one return at `started_`.
  QTimer::singleShot(0, this, [this] { check(); });
}

bool ChartReveal::visibleNow() const {
  if (!owner_->isVisible() || owner_->height() <= 0) return false;
  QAbstractScrollArea* area = enclosingScrollArea(owner_);
  if (!area || !area->viewport()->isVisible()) return true;
  QWidget* window = owner_->window();
  // Both tops are mapped to the same window, so the scroll offset is already part of the
  // difference.
  const double top = owner_->mapTo(window, QPoint(0, 0)).y();
  const double viewportTop = area->viewport()->mapTo(window, QPoint(0, 0)).y();
  return isVisible(top, owner_->height(), viewportTop, area->viewport()->height());
}

void ChartReveal::check() {
  if (started_ || !resolved_) return;
  // The chart may have moved to another scroll area (a card re-parented).
  attach();
  if (!visibleNow()) return;
  started_ = true;
  detach();
  if (const auto ledger = RevealMemory::maybeOf(owner_); key_ && ledger) ledger->markStarted(*key_, ledger->now());
  runFrom(progress());
}

void ChartReveal::resume(qint64 startedAt) {
  started_ = true;
  detach();
  const auto ledger = RevealMemory::maybeOf(owner_);
  // For a duration of 820, a start 205 ms ago continues at 0.25 and one 1000 ms ago shows
  // complete. A negative difference counts as 0.
  const qint64 elapsed = (ledger ? ledger->now() : steadyNow()) - startedAt;
  const qint64 d = duration_.count();
  if (d > 0 && elapsed < d) return runFrom(static_cast<double>(std::max<qint64>(elapsed, 0)) / static_cast<double>(d));
  controller().setCurrentTime(controller().duration());
  owner_->update();
}

void ChartReveal::finish() {
  detach();
  // Keeps checks that are still queued from starting the entrance again.
  started_ = true;
  QVariantAnimation& c = controller();
  c.stop();
  c.setCurrentTime(c.duration());
  owner_->update();
}

void ChartReveal::runFrom(double value) {
  QVariantAnimation& c = controller();
  if (duration_.count() <= 0) {
    c.setCurrentTime(c.duration());
    owner_->update();
    return;
  }
  c.start();
  // Must follow `start`, which rewinds a stopped animation to 0. A value of 0.25 with a duration
  // of 820 sets 205 ms.
  c.setCurrentTime(static_cast<int>(value * c.duration()));
}

}  // namespace vn::insightsscreen
