// The once-only entrance of a chart. A chart animates in when it first
// scrolls into view; a page's ledger remembers when each keyed chart started,
// so a chart rebuilt later (another range, tab or view) continues its
// entrance or shows at once complete instead of playing it again. The ledger
// also keeps the values each keyed chart last showed, so the rebuilt chart
// moves on from them.
#pragma once

#include "desktop/features/insights/charts/chart_values.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QScrollBar;
class QVariantAnimation;
class QWidget;

namespace vn::insightsscreen {

class RevealLedger {
 public:
  // Milliseconds of a steady clock; the default is the process's monotonic clock.
  using Clock = std::function<qint64()>;
  explicit RevealLedger(Clock clock = {});

  qint64 now() const;
  // Stores `time` for `key` unless the key already has one; the stored time.
  qint64 markStarted(const QString& key, qint64 time);
  std::optional<qint64> startedAt(const QString& key) const;

  void keepShown(const QString& key, ChartValues values);
  std::optional<ChartValues> lastShown(const QString& key) const;

  // What the user chose in a view (a card shown as its table, a list shown
  // whole), kept like the entrances, so the view built again for new figures
  // shows it the same way.
  void keepChoice(const QString& key, bool value) { choices_[key] = value; }
  std::optional<bool> choice(const QString& key) const;

 private:
  Clock clock_;
  std::map<QString, qint64> started_;
  std::map<QString, ChartValues> shown_;
  std::map<QString, bool> choices_;
};

// Hands a page's ledger to the charts below it.
class RevealMemory {
 public:
  static void provide(QWidget* scope, std::shared_ptr<RevealLedger> ledger);
  // The ledger of the nearest memory above `context`, or none.
  static std::shared_ptr<RevealLedger> maybeOf(const QWidget* context);
};

// The reveal progress (0 to 1, linear in time) of one chart, which repaints
// its owner on every step. With reduced motion it is complete at once.
class ChartReveal final : public QObject {
 public:
  using ms = std::chrono::milliseconds;
  ChartReveal(QWidget* owner, ms duration, std::optional<QString> revealKey);
  ~ChartReveal() override;

  double progress() const;
  bool started() const { return started_; }
  bool complete() const { return progress() >= 1; }
  void setDuration(ms duration);

  // At least a quarter of the chart, or 48 pixels of a tall one, must be inside the viewport.
  static double margin(double chartHeight);
  static bool isVisible(double top, double height, double viewportTop, double viewportHeight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void resolve();
  void attach();
  void detach();
  void check();
  void checkSoon();
  bool visibleNow() const;
  void resume(qint64 startedAt);
  void finish();
  void runFrom(double value);
  QVariantAnimation& controller();

  QWidget* owner_;
  ms duration_;
  std::optional<QString> key_;
  QVariantAnimation* controller_ = nullptr;
  QPointer<QScrollBar> listened_;
  QMetaObject::Connection scrolled_, ranged_;
  bool resolved_ = false;
  bool started_ = false;
};

}  // namespace vn::insightsscreen
