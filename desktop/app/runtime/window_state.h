// The main window's saved placement: the record under "desktop_window_state",
// the plan that fits it to the monitors present, placing the window by it,
// and saving the placement as the user moves the window. Geometry is in
// physical pixels of the virtual desktop; the window speaks logical pixels.
#pragma once

#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

namespace vn::runtime {

struct SavedWindow {
  QRectF rect;  // physical pixels
  double scale = 1.0;
  bool maximized = false;
  std::optional<QString> display;

  bool operator==(const SavedWindow&) const = default;
  QString toString() const;
  // {"v":1,"x","y","w","h","scale","maximized","display"}, in this order.
  QString toJson() const;
  // None for a missing, malformed or out-of-range record; never throws.
  static std::optional<SavedWindow> tryParse(const std::optional<QString>& text);
};

struct RestorePlan {
  QRectF rect;  // whole physical pixels
  double scale = 1.0;
  bool maximized = false;
  bool operator==(const RestorePlan&) const = default;
  QSizeF logicalSize() const { return {rect.width() / scale, rect.height() / scale}; }
};

struct DisplayArea {
  QString id;
  QRectF workArea;  // physical pixels
  double scale = 1.0;
  bool primary = false;
};

enum class WindowEvent { moved, resized, maximized, unmaximized, restored, minimized, enteredFullScreen, leftFullScreen };

struct WindowBounds {
  QRectF bounds;  // physical pixels
  double scale = 1.0;
};

// How the controller sees and moves the window.
class WindowPlatform : public QObject {
  Q_OBJECT
 public:
  virtual std::vector<DisplayArea> displays() const = 0;
  virtual WindowBounds bounds() const = 0;
  virtual bool isFullScreen() const = 0;
  virtual bool isMaximized() const = 0;
  virtual bool isMinimized() const = 0;
  // Sets the window's rectangle in logical pixels.
  virtual void setLogicalBounds(const QRectF& logical) = 0;

 signals:
  void windowEvent(vn::runtime::WindowEvent event);
};

// Halves away from zero.
double roundHalfAway(double v);
// The rectangle to hand the window for `rect` at `scale` (each part nudged
// 0.01 away from zero, then divided by the scale).
QRectF logicalForNative(const QRectF& rect, double scale);
// The display with the largest overlap (first wins ties), or none.
std::optional<std::pair<double, DisplayArea>> bestDisplay(const QRectF& rect, const std::vector<DisplayArea>& displays);
std::optional<RestorePlan> planRestore(const SavedWindow& saved, const std::vector<DisplayArea>& displays,
                                       const QSizeF& minimumLogical);

class WindowStateStore {
 public:
  static constexpr char kKey[] = "desktop_window_state";
  explicit WindowStateStore(std::shared_ptr<prefs::PreferenceStore> store) : store_(std::move(store)) {}
  std::optional<SavedWindow> load() const;
  QCoro::Task<void> save(SavedWindow record);

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
};

class WindowStateController : public QObject {
  Q_OBJECT
 public:
  struct Timing {
    std::chrono::milliseconds saveDelay{500};
    std::chrono::milliseconds settleDelay{80};
    std::chrono::milliseconds pollInterval{2000};
  };
  WindowStateController(WindowPlatform* platform, WindowStateStore store, Timing timing);
  WindowStateController(WindowPlatform* platform, WindowStateStore store)
      : WindowStateController(platform, std::move(store), Timing{}) {}

  std::optional<RestorePlan> plan(const QSizeF& minimumLogical);
  // Up to 3 attempts, settleDelay apart; accepted within 8 pixels in sum.
  QCoro::Task<void> apply(RestorePlan plan);
  void start();
  void suspend();
  void resume();
  bool suspended() const { return suspensions_ > 0; }
  // Cancels a pending save and saves now.
  QCoro::Task<void> flush();
  int placementAttempts() const { return attempts_; }

 private:
  void onEvent(WindowEvent event);
  void scheduleSave();
  void check();
  QString signature() const;
  QCoro::Task<void> save();

  QPointer<WindowPlatform> platform_;
  WindowStateStore store_;
  Timing timing_;
  QTimer saveTimer_;
  QTimer pollTimer_;
  bool started_ = false;
  bool checking_ = false;
  std::optional<QString> lastSignature_;
  int suspensions_ = 0;
  std::optional<QRectF> restoreRect_;
  double restoreScale_ = 1.0;
  std::optional<SavedWindow> lastSaved_;
  int attempts_ = 0;
};

extern const services::Provider<std::shared_ptr<WindowStateController>> windowStateControllerProvider;

// State: saving is suspended (a controller exists and its count is above 0).
class WindowStateNotifier : public services::Notifier<bool> {
 public:
  explicit WindowStateNotifier(std::shared_ptr<WindowStateController> controller);
  QCoro::Task<void> flush();

 private:
  std::shared_ptr<WindowStateController> controller_;
};
extern const services::NotifierProvider<WindowStateNotifier> windowStateProvider;

}  // namespace vn::runtime
