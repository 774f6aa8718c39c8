// ShellMetrics: the shell's width and dock inset, placed above every page so
// pages can pad themselves; Gutter pads a child by the side gutter.
#pragma once

#include <QObject>
#include <QWidget>

namespace vn::state {

struct ShellMetrics {
  double width = 1440;
  double dockInset = 0;  // 16 while the now-playing dock is shown

  // 32 at widths of 1280 or more, else 24.
  double gutter() const { return width >= 1280 ? 32 : 24; }
  // Differs in width or inset; a value that is not a number always differs.
  bool differsFrom(const ShellMetrics& other) const;

  // The metrics of the nearest scope above `context` (the object itself
  // included); width 1440 and no inset outside every scope.
  static ShellMetrics of(const QObject* context);
};

// Holds the metrics for everything below the widget it is attached to and
// tells dependants when they change.
class ShellMetricsScope : public QObject {
  Q_OBJECT
 public:
  // The scope of `root`, created on first use.
  static ShellMetricsScope* attach(QWidget* root);
  // The nearest scope above `context`, or nullptr.
  static ShellMetricsScope* find(const QObject* context);

  const ShellMetrics& metrics() const { return metrics_; }
  void setMetrics(const ShellMetrics& metrics);

 signals:
  void changed(const vn::state::ShellMetrics& metrics);

 private:
  explicit ShellMetricsScope(QWidget* root);
  ShellMetrics metrics_;
};

// Pads its child by the gutter on the left and right (nothing above or
// below), following the metrics of its scope.
class Gutter : public QWidget {
  Q_OBJECT
 public:
  Gutter(QWidget* child, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void follow();
  void apply(const ShellMetrics& metrics);
  QMetaObject::Connection scopeConnection_;
};

}  // namespace vn::state
