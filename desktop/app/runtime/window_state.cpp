// The saved placement record, the restore plan, placing and saving.
#include "desktop/app/runtime/window_state.h"

#include <QCoro/QCoroTimer>

#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <algorithm>
#include <cmath>

namespace vn::runtime {

using nlohmann::ordered_json;

namespace {

// Keeps the window's place between runs: a record is read, fitted to the screens present now,
// applied, and written again when the window changes. plan comes first, since it seeds the
// remembered normal rectangle; apply then moves the window, and start turns on events and polling.
// Events and polls only arm or stop a delayed timer, and save does the writing. Rectangles in
// records and plans are in native pixels and become logical ones in logicalForNative. Calls to
// suspend and resume nest, and save returns early while suspended.
constexpr qint64 kMaxSavedBytes = 64 * 1024;  // a placement record is a few dozen bytes

}  // namespace

QString SavedWindow::toString() const {
  return QStringLiteral("SavedWindow(%1, %2, %3, %4 @%5x, maximized: %6)")
      .arg(rect.left())
      .arg(rect.top())
      .arg(rect.right())
      .arg(rect.bottom())
      .arg(scale)
      .arg(maximized ? QStringLiteral("true") : QStringLiteral("false"));
}

QString SavedWindow::toJson() const {
  ordered_json j;
  j["v"] = 1;
  j["x"] = static_cast<double>(rect.left());
  j["y"] = static_cast<double>(rect.top());
  j["w"] = static_cast<double>(rect.width());
  j["h"] = static_cast<double>(rect.height());
  j["scale"] = scale;
  j["maximized"] = maximized;
  j["display"] = display ? ordered_json(display->toStdString()) : ordered_json(nullptr);
  return QString::fromStdString(j.dump());
}

std::optional<SavedWindow> SavedWindow::tryParse(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  const auto read = cappedjson::readCappedJson(text->toUtf8(), {.maxBytes = kMaxSavedBytes});
  const nlohmann::json& j = read.value;
  if (!read.ok() || !j.is_object()) return std::nullopt;
  if (!j.contains("v") || !j["v"].is_number() || j["v"].get<double>() != 1) return std::nullopt;
  auto finite = [&](const char* key) -> std::optional<double> {
    if (!j.contains(key) || !j[key].is_number()) return std::nullopt;
    const double v = j[key].get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  };
  const auto w = finite("w");
  const auto h = finite("h");
  const auto scale = finite("scale");
  // The limits keep out records that would give an unusable window: 99 x 700 is refused, and so is
  // a scale of 0.4. A bad size, scale or position rejects the whole record, while a bad maximized
  // or display field only falls back to false or none.
  if (!w || !h || !scale || *w < 100 || *h < 100 || *scale < 0.5 || *scale > 8) return std::nullopt;
  const auto x = finite("x");
  const auto y = finite("y");
  if (!x || !y || std::abs(*x) > 100000 || std::abs(*y) > 100000) return std::nullopt;
  SavedWindow saved;
  saved.rect = QRectF(*x, *y, *w, *h);
  saved.scale = *scale;
  saved.maximized = j.contains("maximized") && j["maximized"].is_boolean() && j["maximized"].get<bool>();
  if (j.contains("display") && j["display"].is_string()) {
    saved.display = QString::fromStdString(j["display"].get<std::string>());
  }
  return saved;
}

double roundHalfAway(double v) { return std::round(v); }

// The small push away from zero guards against a later conversion back to native pixels that
// truncates. At scale 1.5, 101 becomes 101.01 / 1.5 = 67.34, which comes back as 101.01 and not as
// 100.99.
QRectF logicalForNative(const QRectF& rect, double scale) {
  auto nudge = [scale](double v) { return (v >= 0 ? v + 0.01 : v - 0.01) / scale; };
  const double left = nudge(rect.left());
  const double top = nudge(rect.top());
  return QRectF(left, top, nudge(rect.width()), nudge(rect.height()));
}

std::optional<std::pair<double, DisplayArea>> bestDisplay(const QRectF& rect,
                                                          const std::vector<DisplayArea>& displays) {
  std::optional<std::pair<double, DisplayArea>> best;
  for (const DisplayArea& d : displays) {
    const QRectF overlap = rect.intersected(d.workArea);
    const double area = overlap.width() > 0 && overlap.height() > 0 ? overlap.width() * overlap.height() : 0;
    // The comparison is strict, so with equal overlaps the first display in the list wins. A
    // rectangle that only touches a screen has no area there and does not count.
    if (area > 0 && (!best || area > best->first)) best = std::make_pair(area, d);
  }
  return best;
}

namespace {

QRectF centred(const QPointF& centre, double w, double h) { return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h); }

}  // namespace

// Keeps the window's centre where it can while size and scale change. A window saved as 1800 x
// 1200 at (600, 300) and scale 1.5, now on a 3840 x 2080 area at the origin with scale 2, grows to
// 2400 x 1600 around its centre (1500, 900) and lands at (300, 100).
std::optional<RestorePlan> planRestore(const SavedWindow& saved, const std::vector<DisplayArea>& displays,
                                       const QSizeF& minimumLogical) {
  if (displays.empty()) return std::nullopt;
  const auto best = bestDisplay(saved.rect, displays);
  const bool stranded = !best;
  DisplayArea target;
  if (best) {
    target = best->second;
  } else {
    // No screen shows any of the saved rectangle, so the display is chosen by its saved id, then
    // the primary one, then the first. The early return above ensures that there is a first one.
    auto byId = std::find_if(displays.begin(), displays.end(), [&](const DisplayArea& d) { return saved.display == d.id; });
    auto primary = std::find_if(displays.begin(), displays.end(), [](const DisplayArea& d) { return d.primary; });
    target = byId != displays.end() ? *byId : primary != displays.end() ? *primary : displays.front();
  }
  const double savedScale = saved.scale > 0 ? saved.scale : 1;
  QRectF working = saved.rect;
  double w = working.width();
  double h = working.height();
  if (std::abs(target.scale - savedScale) / savedScale > 0.01) {
    w *= target.scale / savedScale;
    h *= target.scale / savedScale;
    if (!stranded) working = centred(working.center(), w, h);
  }
  const QRectF& area = target.workArea;
  // The minimum is capped by the area because std::clamp needs its low bound not above its high
  // one: 1024 at scale 2 is 2048, which a 1920-wide area lowers to 1920.
  const double minW = std::min(minimumLogical.width() * target.scale, area.width());
  const double minH = std::min(minimumLogical.height() * target.scale, area.height());
  const double fitW = std::clamp(w, minW, area.width());
  const double fitH = std::clamp(h, minH, area.height());
  if ((fitW != working.width() || fitH != working.height()) && !stranded) working = centred(working.center(), fitW, fitH);
  double left;
  double top;
  if (stranded) {
    left = area.left() + (area.width() - fitW) / 2;
    top = area.top() + (area.height() - fitH) / 2;
  } else {
    left = std::clamp(working.left(), area.left(), area.left() + area.width() - fitW);
    top = std::clamp(working.top(), area.top(), area.top() + area.height() - fitH);
  }
  RestorePlan plan;
  plan.rect = QRectF(roundHalfAway(left), roundHalfAway(top), roundHalfAway(fitW), roundHalfAway(fitH));
  plan.scale = target.scale;
  plan.maximized = saved.maximized;
  return plan;
}

std::optional<SavedWindow> WindowStateStore::load() const { return SavedWindow::tryParse(store_->getString(kKey)); }

QCoro::Task<void> WindowStateStore::save(SavedWindow record) {
  auto store = store_;
  co_await store->setString(kKey, record.toJson());
}

WindowStateController::WindowStateController(WindowPlatform* platform, WindowStateStore store, Timing timing)
    : platform_(platform), store_(std::move(store)), timing_(timing) {
  saveTimer_.setSingleShot(true);
  connect(&saveTimer_, &QTimer::timeout, this, [this] { QCoro::connect(save(), this, [] {}); });
  connect(&pollTimer_, &QTimer::timeout, this, &WindowStateController::check);
}

std::optional<RestorePlan> WindowStateController::plan(const QSizeF& minimumLogical) {
  const auto saved = store_.load();
  if (!saved) return std::nullopt;
  // Seeds the state for save: a window that starts maximized then has a normal rectangle to
  // record, and an unchanged record is not written again. The saved values stay in place if no
  // plan can be made.
  lastSaved_ = saved;
  restoreRect_ = saved->rect;
  restoreScale_ = saved->scale;
  try {
    auto result = planRestore(*saved, platform_->displays(), minimumLogical);
    if (result) {
      restoreRect_ = result->rect;
      restoreScale_ = result->scale;
    }
    return result;
  } catch (...) {
    return std::nullopt;
  }
}

QCoro::Task<void> WindowStateController::apply(RestorePlan plan) {
  QPointer<WindowStateController> self(this);
  for (int attempt = 0; attempt < 3 && self && platform_; ++attempt) {
    ++attempts_;
    // The scale is read afresh on each try, since the move may have put the window on a screen
    // with another scale, and the next try then converts with that one.
    platform_->setLogicalBounds(logicalForNative(plan.rect, platform_->bounds().scale));
    co_await QCoro::sleepFor(timing_.settleDelay);
    // The controller can be destroyed during the wait, so self is tested before any member is
    // read.
    if (!self || !platform_) co_return;
    const QRectF got = platform_->bounds().bounds;
    const double off = std::abs(got.left() - plan.rect.left()) + std::abs(got.top() - plan.rect.top()) +
                       std::abs(got.width() - plan.rect.width()) + std::abs(got.height() - plan.rect.height());
    // The four differences are summed in native pixels: 2 + 2 + 3 + 1 = 8 is accepted, while 9
    // leads to another try, up to three in all.
    if (off <= 8) co_return;
  }
}

void WindowStateController::start() {
  if (started_) return;
  started_ = true;
  connect(platform_, &WindowPlatform::windowEvent, this, &WindowStateController::onEvent);
  pollTimer_.start(timing_.pollInterval);
}

void WindowStateController::onEvent(WindowEvent event) {
  switch (event) {
    case WindowEvent::enteredFullScreen:
    case WindowEvent::minimized: saveTimer_.stop(); break;
    default: scheduleSave(); break;
  }
}

void WindowStateController::scheduleSave() {
  if (suspended()) return;
  // Starting a running QTimer restarts it, so a drag with many events in quick succession ends in
  // one save after the last.
  saveTimer_.start(timing_.saveDelay);
}

QString WindowStateController::signature() const {
  const WindowBounds b = platform_->bounds();
  return QStringLiteral("%1,%2,%3,%4@%5:%6")
      .arg(b.bounds.left())
      .arg(b.bounds.top())
      .arg(b.bounds.width())
      .arg(b.bounds.height())
      .arg(b.scale)
      .arg(platform_->isMaximized());
}

void WindowStateController::check() {
  if (suspended() || checking_ || !platform_) return;
  checking_ = true;
  try {
    if (!platform_->isFullScreen() && !platform_->isMinimized()) {
      const QString now = signature();
      // Picks up changes for which no event came. The signature includes the scale and the
      // maximized flag, so a change in either counts even when the rectangle is the same.
      if (now != lastSignature_) {
        lastSignature_ = now;
        scheduleSave();
      }
    }
  } catch (...) {
    diagnostics::ignoreFailure("window.check");
  }
  checking_ = false;
}

void WindowStateController::suspend() {
  ++suspensions_;
  saveTimer_.stop();
}

void WindowStateController::resume() {
  if (suspensions_ > 0) --suspensions_;
  if (suspensions_ == 0) scheduleSave();
}

QCoro::Task<void> WindowStateController::flush() {
  saveTimer_.stop();
  co_await save();
}

QCoro::Task<void> WindowStateController::save() {
  if (suspended() || !platform_) co_return;
  try {
    if (platform_->isFullScreen() || platform_->isMinimized()) co_return;
    const bool maximized = platform_->isMaximized();
    const WindowBounds current = platform_->bounds();
    // Recorded here so that the next poll does not take the geometry being saved for a new change.
    lastSignature_ = signature();
    const std::vector<DisplayArea> displays = platform_->displays();
    if (suspended()) co_return;
    // Maximized bounds do not replace the normal rectangle, so the record keeps the size to return
    // to when the window is no longer maximized.
    if (!maximized) {
      restoreRect_ = current.bounds;
      restoreScale_ = current.scale;
    }
    QRectF toSave = restoreRect_.value_or(current.bounds);
    const auto display = bestDisplay(maximized ? current.bounds : toSave, displays);
    if (maximized && display) {
      const auto savedOn = bestDisplay(toSave, displays);
      // The window is maximized on another screen than the one its normal rectangle lies on, so
      // that rectangle moves there. With 1200 x 800 kept from the first screen and a new area of
      // 2560 x 1400 at (1920, 0) with the same scale, it is centred at (2600, 300). The zero
      // minimum leaves a small window small.
      if (!savedOn || savedOn->second.id != display->second.id) {
        const auto moved = planRestore(SavedWindow{toSave, restoreScale_, true, display->second.id},
                                       {display->second}, QSizeF(0, 0));
        if (moved) {
          toSave = moved->rect;
          restoreRect_ = moved->rect;
          restoreScale_ = moved->scale;
        }
      }
    }
    SavedWindow record{toSave, restoreScale_, maximized,
                       display ? std::optional(display->second.id) : (lastSaved_ ? lastSaved_->display : std::nullopt)};
    if (lastSaved_ == record) co_return;
    lastSaved_ = record;
    co_await store_.save(record);
  } catch (...) {
    // The next change tries again.
    diagnostics::ignoreFailure("window.save");
  }
}

// There is no controller by default. WindowStateNotifier accepts null: it then starts as not
// suspended and its flush does nothing.
const services::Provider<std::shared_ptr<WindowStateController>> windowStateControllerProvider{
    "windowStateControllerProvider", [](services::Ref&) { return std::shared_ptr<WindowStateController>(); }};

WindowStateNotifier::WindowStateNotifier(std::shared_ptr<WindowStateController> controller)
    : Notifier(controller && controller->suspended()), controller_(std::move(controller)) {}

QCoro::Task<void> WindowStateNotifier::flush() {
  auto controller = controller_;
  if (controller) co_await controller->flush();
}

const services::NotifierProvider<WindowStateNotifier> windowStateProvider{
    "windowStateProvider",
    [](services::Ref& ref) { return std::make_shared<WindowStateNotifier>(ref.watch(windowStateControllerProvider)); }};

}  // namespace vn::runtime
