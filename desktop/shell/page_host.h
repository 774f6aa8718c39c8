// The page of the current route, switched with a cross-transition: the new
// page comes in (a book page fading and sliding), the old one fades out.
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

#include "desktop/state/navigation.h"
#include "shared/core/services/registry.h"

namespace vn::shell {

class PageHost final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kBookEnter{250};
  static constexpr std::chrono::milliseconds kPageEnter{200};
  static constexpr std::chrono::milliseconds kExit{240};

  explicit PageHost(services::Registry& registry, QWidget* parent = nullptr);
  QWidget* page() const { return page_; }
  // The page leaving, while its exit runs.
  QWidget* leaving() const { return leaving_; }
  const state::AppRoute& route() const { return route_; }
  // The durations the last switch used (zero under reduced motion).
  std::chrono::milliseconds lastEnter() const { return lastEnter_; }
  std::chrono::milliseconds lastExit() const { return lastExit_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(const state::AppRoute& top);
  QWidget* build(const state::AppRoute& route);
  void finishLeaving();

  services::Registry& registry_;
  state::AppRoute route_;
  QString key_;
  QPointer<QWidget> page_;
  QPointer<QWidget> leaving_;
  std::chrono::milliseconds lastEnter_{0};
  std::chrono::milliseconds lastExit_{0};
};

// The page's key: the destination's name, or "book-" + id + "-" + tab.
QString pageKeyFor(const state::AppRoute& route);

}  // namespace vn::shell
