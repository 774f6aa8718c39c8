// Entering and leaving the reader's full screen, and the restore record.
#include "desktop/features/reading/state/reader_fullscreen.h"

#include "desktop/platform/window_manager.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vn::reader {

namespace {

// Coroutines that take a window into full screen and back around a saved JSON record. enter()
// stores the record, marks itself active, suspends the window-state saving and only then changes
// the window; exit() undoes this through restore(). Being static, restore() needs no
// ReaderFullscreen object and works from the record alone. The object may be deleted during an
// await, so the coroutines hold their own shared pointers and test a QPointer before touching
// members again.
const QString kRestoreKey = QString::fromLatin1(kFullscreenRestoreKey);

class RealWindowOps final : public WindowManagerOps {
 public:
  explicit RealWindowOps(desktopplatform::WindowManager* manager) : manager_(manager) {}
  QCoro::Task<bool> isMaximized() override { co_return manager()->isMaximized(); }
  QCoro::Task<bool> isFullScreen() override { co_return manager()->isFullScreen(); }
  QCoro::Task<void> maximize() override {
    manager()->maximize();
    co_return;
  }
  QCoro::Task<void> setBounds(QRectF bounds) override {
    std::vector<QRectF> areas;
    for (const desktopplatform::ScreenInfo& s : desktopplatform::WindowManager::screens()) areas.push_back(s.visibleArea);
    manager()->setBounds(fitToAreas(bounds, areas));
    co_return;
  }
  QCoro::Task<void> setFullScreen(bool fullScreen) override {
    manager()->setFullScreen(fullScreen);
    co_return;
  }
  QCoro::Task<QRectF> getBounds() override { co_return manager()->bounds(); }

 private:
  desktopplatform::WindowManager* manager() const {
    // Thrown inside a coroutine, this reaches whoever awaits the window call. The manager is
    // looked up on each call because it may be destroyed while this object lives on.
    if (!manager_) throw std::runtime_error("the main window is gone");
    return manager_;
  }
  QPointer<desktopplatform::WindowManager> manager_;
};

}  // namespace

QRectF fitToAreas(const QRectF& bounds, const std::vector<QRectF>& areas) {
  if (areas.empty()) return bounds;
  QRectF area = areas.front();
  for (const QRectF& a : areas)
    if (a.intersects(bounds)) {
      area = a;
      break;
    }
  // The size is cut first, so the upper limits below cannot fall under the lower ones, which
  // std::clamp requires. In an area from 0 to 1920, a window 400 wide at 1800 moves to 1520.
  QRectF fitted(bounds.topLeft(), QSizeF(std::min(bounds.width(), area.width()), std::min(bounds.height(), area.height())));
  fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height()));
  return fitted;
}

std::shared_ptr<WindowManagerOps> windowOpsFor(const QWidget* widget) {
  return std::make_shared<RealWindowOps>(desktopplatform::WindowManager::of(widget));
}

ReaderFullscreen::ReaderFullscreen(std::shared_ptr<WindowManagerOps> ops, std::shared_ptr<prefs::PreferenceStore> prefs,
                                   std::function<void()> onSuspend, std::function<void()> onResume, QObject* parent)
    : QObject(parent),
      ops_(std::move(ops)),
      prefs_(std::move(prefs)),
      onSuspend_(std::move(onSuspend)),
      onResume_(std::move(onResume)) {}

QCoro::Task<void> ReaderFullscreen::enter() {
  if (active_ || entering_) co_return;
  QPointer<ReaderFullscreen> self(this);
  auto ops = ops_;
  auto prefs = prefs_;
  // Cleared however the entry ends, while this object is still there.
  auto entering = std::shared_ptr<bool>(&entering_, [self](bool*) {
    // The pointer owns nothing: this deleter runs when the coroutine ends, by return or by
    // exception, and only resets the flag.
    if (self) self->entering_ = false;
  });
  entering_ = true;
  const bool wasFull = co_await ops->isFullScreen();
  if (!self) co_return;
  // A window already in full screen has no earlier bounds to take, so any record already stored
  // stays untouched.
  if (!wasFull) {
    const QRectF b = co_await ops->getBounds();
    const bool maximized = co_await ops->isMaximized();
    const nlohmann::json record{{"bounds", {b.left(), b.top(), b.width(), b.height()}}, {"maximized", maximized}};
    // Awaited before the window changes, so the record is in place by the time full screen begins.
    // It looks like {"bounds":[100,50,1280,800],"maximized":false}.
    co_await prefs->setString(kRestoreKey, QString::fromStdString(record.dump()));
    if (!self) co_return;
  }
  active_ = true;
  // The flag pairs the callbacks: onSuspend_ does not run again until exit() has cleared it.
  if (!suspended_) {
    suspended_ = true;
    if (onSuspend_) onSuspend_();
  }
  emit changed();
  // Uses locals only, since a slot of the signal above may have deleted this object.
  if (!wasFull) co_await ops->setFullScreen(true);
}

QCoro::Task<void> ReaderFullscreen::exit(bool byUser) {
  if (!active_) co_return;
  if (byUser) userExited_ = true;
  // Cleared before the first await, so a second exit() meanwhile returns at once.
  active_ = false;
  emit changed();
  QPointer<ReaderFullscreen> self(this);
  std::exception_ptr failure;
  try {
    co_await restore(ops_, prefs_);
  } catch (...) {
    // Held back so that the resume below runs before the caller sees the failure.
    failure = std::current_exception();
  }
  if (self && suspended_) {
    suspended_ = false;
    if (onResume_) onResume_();
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ReaderFullscreen::restore(std::shared_ptr<WindowManagerOps> ops,
                                            std::shared_ptr<prefs::PreferenceStore> prefs) {
  const std::optional<QString> text = prefs->getString(kRestoreKey);
  // Runs with or without a record. A failure here leaves through the caller before the removal
  // below, so the record stays for another try.
  if (co_await ops->isFullScreen()) co_await ops->setFullScreen(false);
  if (!text) co_return;
  QString problem;
  try {
    const nlohmann::json record = nlohmann::json::parse(text->toStdString());
    if (!record.is_object()) throw std::runtime_error("not an object");
    const auto bounds = record.find("bounds");
    if (bounds == record.end() || !bounds->is_array() || bounds->size() != 4)
      throw std::runtime_error("\"bounds\" is not a list of four numbers");
    std::array<double, 4> b{};
    for (size_t i = 0; i < 4; ++i) {
      if (!(*bounds)[i].is_number()) throw std::runtime_error("\"bounds\" is not a list of four numbers");
      b[i] = (*bounds)[i].get<double>();
    }
    // A smaller size, such as 180 by 600, is skipped without a report, and the maximized flag is
    // still applied.
    if (b[2] >= kSmallestWidth && b[3] >= kSmallestHeight) co_await ops->setBounds(QRectF(b[0], b[1], b[2], b[3]));
    const auto maximized = record.find("maximized");
    if (maximized != record.end() && maximized->is_boolean() && maximized->get<bool>()) co_await ops->maximize();
  } catch (const std::exception& e) {
    // A failing setBounds() or maximize() lands here as well, so it is logged like a damaged
    // record and the record is still removed.
    problem = QString::fromUtf8(e.what());
  }
  // Tests for null and not for empty, so an exception with an empty message is still reported.
  if (!problem.isNull()) qDebug().noquote() << QStringLiteral("reader fullscreen: bad saved window (%1)").arg(problem);
  try {
    co_await prefs->remove(kRestoreKey);
  } catch (const std::exception& e) {
    // Only logged: the window is already back, so a failed removal does not make the restore fail.
    qDebug().noquote() << QStringLiteral("reader fullscreen: could not remove the saved window (%1)")
                              .arg(QString::fromUtf8(e.what()));
  }
}

}  // namespace vn::reader
