// The shell's layout values every page reads: its width and the bottom inset
// while the now-playing dock is shown.
#pragma once

#include <QWidget>

class QObject;

namespace vn::kit {

struct ShellMetrics {
  static constexpr double kDefaultWidth = 1440;
  static constexpr double kDockInset = 16;

  double width = kDefaultWidth;
  double dockInset = 0;

  double gutter() const { return width >= 1280 ? 32 : 24; }
  bool operator==(const ShellMetrics&) const = default;

  // The nearest metrics above `context`; width 1440 without a dock where none are.
  static ShellMetrics of(const QObject* context);
  // Publishes `metrics` to everything below `scope` and lets scroll pages re-read their inset.
  static void provide(QObject* scope, ShellMetrics metrics);
};

// Pads its child by the gutter on the left and right (nothing above or
// below), less `inset` for a child that brings its own inner margin; follows
// the metrics provided above it.
class Gutter : public QWidget {
 public:
  explicit Gutter(QWidget* child, QWidget* parent = nullptr);
  Gutter(QWidget* child, int inset, QWidget* parent = nullptr);
  // Re-reads the metrics (provide() calls it for every gutter below its scope).
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int inset_ = 0;
};

}  // namespace vn::kit
