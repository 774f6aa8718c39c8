// Route stack operations, the sidebar rule and the navigation providers.
#include "desktop/state/navigation.h"


#include <cmath>

namespace vn::state {

namespace {
// Keeps the route stack by copy, change and publish, so watchers are handed whole stacks. The
// stack starts with one tab route and pop refuses to remove the last one, which is what lets top()
// read the back without a check. The sidebar rule runs in two steps without state of its own: the
// top route and the width give a mode, then the mode, the override and the stored choice give the
// expansion.
constexpr std::array<std::pair<Destination, const char*>, 4> kDestinations{{
    {Destination::home, "home"},
    {Destination::library, "library"},
    {Destination::discover, "discover"},
    {Destination::insights, "insights"},
}};
constexpr double kNarrowBelow = 1200;
}  // namespace

QString destinationName(Destination destination) {
  for (const auto& [value, name] : kDestinations) {
    if (value == destination) return QString::fromLatin1(name);
  }
  return QStringLiteral("home");
}

std::optional<Destination> destinationFromName(const QString& name) {
  for (const auto& [value, text] : kDestinations) {
    // The match is exact, so "Home" gives none, whereas destinationName falls back to "home".
    if (name == QLatin1String(text)) return value;
  }
  return std::nullopt;
}

QString bookTabName(BookTab tab) {
  switch (tab) {
    case BookTab::chapters: return QStringLiteral("chapters");
    case BookTab::characters: return QStringLiteral("characters");
    case BookTab::insights: return QStringLiteral("insights");
    case BookTab::details: return QStringLiteral("details");
  }
  return QStringLiteral("chapters");
}

NavigationNotifier::NavigationNotifier() : Notifier(RouteStack{TabRoute{Destination::home}}) {}

void NavigationNotifier::go(Destination destination) { publishState({TabRoute{destination}}); }

void NavigationNotifier::push(AppRoute route) {
  // Book routes compare by id alone, so pushing the book already on top with a different tab
  // changes nothing.
  if (route == top()) return;
  RouteStack next = state();
  next.push_back(std::move(route));
  publishState(std::move(next));
}

bool NavigationNotifier::pop() {
  if (!canPop()) return false;
  RouteStack next = state();
  next.pop_back();
  publishState(std::move(next));
  return true;
}

Destination NavigationNotifier::destination() const {
  // Searches from the top down: a library tab with two books above it still gives library.
  for (auto it = state().rbegin(); it != state().rend(); ++it) {
    if (const auto* tab = std::get_if<TabRoute>(&*it)) return tab->destination;
  }
  return Destination::home;
}

QString sidebarModeFor(const AppRoute& top, double width) {
  // Tested before the width, so a book page in a 1000 pixel window is "detail", not "narrow".
  if (std::holds_alternative<BookRoute>(top)) return QStringLiteral("detail");
  if (!std::isnan(width) && width < kNarrowBelow) return QStringLiteral("narrow");
  return QString();
}

bool resolveSidebarExpanded(const SidebarOverride* override, bool storedExpanded, const QString& mode) {
  // An override counts only in the mode it was made for: one set in "narrow" is ignored once the
  // window is wide, and the stored choice applies again.
  if (override && override->mode == mode) return override->expanded;
  if (!mode.isEmpty()) return false;
  return storedExpanded;
}

void openAddAudiobook(services::Registry& registry, bool pick) {
  registry.notifier(modalProvider)->open(AddAudiobookModalRequest{pick});
}

const services::NotifierProvider<NavigationNotifier> navigationProvider{
    "navigationProvider", [](services::Ref&) { return std::make_shared<NavigationNotifier>(); }};

const services::NotifierProvider<ModalNotifier> modalProvider{
    "modalProvider", [](services::Ref&) { return std::make_shared<ModalNotifier>(); }};

const services::NotifierProvider<SidebarOverrideNotifier> sidebarOverrideProvider{
    "sidebarOverrideProvider", [](services::Ref&) { return std::make_shared<SidebarOverrideNotifier>(); }};

}  // namespace vn::state
