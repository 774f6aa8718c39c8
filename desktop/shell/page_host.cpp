// Pages by route and the transition between them.
#include "desktop/shell/page_host.h"

#include "desktop/features/book_page/book_page.h"
#include "desktop/features/discover/discover_page.h"
#include "desktop/features/home/home_page.h"
#include "desktop/features/library_page/library_page.h"
#include "desktop/features/insights/insights_page.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/motion/motion_effects.h"

namespace vn::shell {

using bookscreen::BookPage;
using discover::DiscoverPage;
using home::HomePage;
using insightsscreen::InsightsPage;
using libraryscreen::LibraryPage;
using state::AppRoute;
using state::BookRoute;
using state::Destination;
using state::TabRoute;

namespace {

// Fades `page` with `animation` (no slide).
void fadeWith(QWidget* page, QVariantAnimation* animation) {
  // The page owns the effect, and setting a new one deletes the old. The effect is also the
  // connection's context, so values stop arriving once it is gone.
  auto* effect = new kit::OffsetFadeEffect(page);
  page->setGraphicsEffect(effect);
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                   [effect](const QVariant& v) { effect->set(v.toReal(), 0); });
  // Applied at once, so the page is not painted at full opacity before the animation's first
  // value.
  effect->set(animation->startValue().toReal(), 0);
}

QVariantAnimation* transition(QWidget* owner, qreal from, qreal to, std::chrono::milliseconds duration,
                              QEasingCurve curve) {
  // The animation belongs to the host, not to the page, and so outlives a page deleted in the
  // middle of a fade.
  auto* animation = new QVariantAnimation(owner);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setDuration(static_cast<int>(duration.count()));
  animation->setEasingCurve(curve);
  return animation;
}

}  // namespace

QString pageKeyFor(const AppRoute& route) {
  if (const auto* book = std::get_if<BookRoute>(&route)) return BookPage::keyFor(book->bookId, book->tab);
  return state::destinationName(std::get<TabRoute>(route).destination);
}

PageHost::PageHost(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), route_(registry.read(state::navigationProvider).back()) {
  setObjectName(QStringLiteral("page-stack"));
  key_ = pageKeyFor(route_);
  page_ = build(route_);
  registry_.watch(state::navigationProvider, this, [this](const state::RouteStack& stack) { follow(stack.back()); });
}

QWidget* PageHost::build(const AppRoute& route) {
  QWidget* page = nullptr;
  if (const auto* book = std::get_if<BookRoute>(&route)) {
    page = new BookPage(registry_, book->bookId, book->tab, this);
  } else {
    // Each destination needs its case: without one, page would still be null when its geometry is
    // set below.
    switch (std::get<TabRoute>(route).destination) {
      case Destination::home: page = new HomePage(registry_, this); break;
      case Destination::library: page = new LibraryPage(registry_, this); break;
      case Destination::discover: page = new DiscoverPage(registry_, this); break;
      case Destination::insights: page = new InsightsPage(registry_, this); break;
    }
  }
  page->setGeometry(rect());
  page->show();
  return page;
}

void PageHost::follow(const AppRoute& top) {
  const QString key = pageKeyFor(top);
  const bool sameRoute = top == route_;
  // Changes further down the stack end here. Both tests are needed because two book routes can
  // compare equal while their tabs, and so their keys, differ.
  if (sameRoute && key == key_) return;
  route_ = top;
  key_ = key;
  if (sameRoute) {
    // The same route on another tab: a fresh page, without a transition.
    delete page_;
    page_ = build(top);
    return;
  }
  // At most one page is leaving. Going quickly from A to B to C deletes A here, and B becomes the
  // one that fades out.
  finishLeaving();
  const bool bookPage = std::holds_alternative<BookRoute>(top);
  // Read afresh for each switch, so a change of the motion setting applies from the next one. A
  // book page enters in 250 ms, others in 200 ms.
  lastEnter_ = desktoptheme::VnMotion::of(this, bookPage ? kBookEnter : kPageEnter);
  lastExit_ = desktoptheme::VnMotion::of(this, kExit);

  // The old page is kept before page_ is overwritten; otherwise nothing would be left to fade out
  // or delete.
  leaving_ = page_;
  page_ = build(top);
  if (lastEnter_.count() > 0) {
    auto* enter = transition(this, 0.0, 1.0, lastEnter_, QEasingCurve::OutCubic);
    if (bookPage) {
      kit::vnFadeSlide(page_, enter);
    } else {
      fadeWith(page_, enter);
    }
    QPointer<QWidget> entering = page_;
    connect(enter, &QAbstractAnimation::finished, this, [entering] {
      if (entering) entering->setGraphicsEffect(nullptr);
    });
    enter->start(QAbstractAnimation::DeleteWhenStopped);
  }
  if (!leaving_) return;
  // With no exit to run, no finished signal would come to remove the old page, so it goes now.
  if (lastExit_.count() == 0) {
    finishLeaving();
    return;
  }
  // The new page sits above the one that leaves.
  page_->raise();
  auto* exit = transition(this, 1.0, 0.0, lastExit_, QEasingCurve::InCubic);
  fadeWith(leaving_, exit);
  leaving_->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(exit, &QAbstractAnimation::finished, this, [this, gone = QPointer<QWidget>(leaving_)] {
    // Only the page this exit was started for may be removed. If it was already deleted by a
    // faster switch, gone is null and the page now leaving is untouched.
    if (gone && gone == leaving_) finishLeaving();
  });
  exit->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageHost::finishLeaving() {
  // Deletes at once; the page's fade effect goes with it, so an exit still running has nothing
  // left to update.
  if (leaving_) delete leaving_;
  leaving_ = nullptr;
}

void PageHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (page_) page_->setGeometry(rect());
  // The leaving page is resized too, so it keeps filling the host while it fades.
  if (leaving_) leaving_->setGeometry(rect());
}

}  // namespace vn::shell
