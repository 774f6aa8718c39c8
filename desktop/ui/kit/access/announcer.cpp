// The live-region announcer.
#include "desktop/ui/kit/access/announcer.h"

#include <QAccessible>
#include <QLabel>
#include <QWidget>

namespace vn::kit {

namespace {

const char kRegionName[] = "vn-live-region";

// One hidden label per window, read by screen readers when its text changes.
QLabel* regionOf(QWidget* view) {
  QWidget* window = view->window();
  if (auto* region = window->findChild<QLabel*>(QLatin1String(kRegionName), Qt::FindDirectChildrenOnly)) return region;
  auto* region = new QLabel(window);
  region->setObjectName(QLatin1String(kRegionName));
  region->setAccessibleDescription(QStringLiteral("live region"));
  region->setGeometry(0, 0, 1, 1);
  region->lower();
  region->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Kept "shown" but drawn nowhere, so it stays in the accessibility tree.
  region->setStyleSheet(QStringLiteral("color: transparent; background: transparent;"));
  region->show();
  return region;
}

}  // namespace

bool Announcer::supported() const { return true; }

void Announcer::announce(QWidget* view, const QString& text) {
  if (!view || text.isEmpty()) return;
  QLabel* region = regionOf(view);
  // Readers take the name; the label draws nothing, so it holds no text a
  // look through the window's texts would find twice.
  region->setAccessibleName(text);
  QAccessibleEvent alert(region, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  QAccessibleEvent named(region, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
}

const services::Provider<std::shared_ptr<Announcer>> announcerProvider{
    "announcerProvider", [](services::Ref&) { return std::make_shared<Announcer>(); }};

std::shared_ptr<Announcer> announcerOf(services::Registry& registry) { return registry.read(announcerProvider); }

std::shared_ptr<Announcer> announcerFor(const QWidget* view) {
  if (services::Registry* registry = services::ProviderScope::find(view)) return announcerOf(*registry);
  static const std::shared_ptr<Announcer> outside = std::make_shared<Announcer>();
  return outside;
}

}  // namespace vn::kit
