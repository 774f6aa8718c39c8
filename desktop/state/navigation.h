// The main window's navigation state: the route stack, the one modal above
// the window, the sidebar's temporary expansion override and the expansion
// rule. Every screen that opens a book, switches page or opens a modal goes
// through these notifiers.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vn::state {

enum class Destination { home, library, discover, insights };
// "home", "library", "discover", "insights".
QString destinationName(Destination destination);
// The destination of exactly that name, or none.
std::optional<Destination> destinationFromName(const QString& name);

// The book page's tabs (the book page adds its own behaviour per tab).
enum class BookTab { chapters, characters, insights, details };
QString bookTabName(BookTab tab);

// The sections of the settings modal, in the order it lists them, and the
// panes the profile modal opens at.
enum class SettingsSection { readingProfile, appearance, playback, library, transcription, notifications, phone, about };
enum class ProfileSection { account, stats, badges, notifications };

struct TabRoute {
  Destination destination = Destination::home;
  bool operator==(const TabRoute&) const = default;
};

// Equal when the book ids are equal: the tab takes no part.
struct BookRoute {
  QString bookId;
  BookTab tab = BookTab::chapters;
  bool operator==(const BookRoute& o) const { return bookId == o.bookId; }
};

using AppRoute = std::variant<TabRoute, BookRoute>;
using RouteStack = std::vector<AppRoute>;

class NavigationNotifier : public services::Notifier<RouteStack> {
 public:
  NavigationNotifier();
  // Replaces the stack with one tab route; publishes every time.
  void go(Destination destination);
  // Appends a route unless it equals the top one.
  void push(AppRoute route);
  // Drops the top route when there is more than one; false otherwise.
  bool pop();
  bool canPop() const { return state().size() > 1; }
  const AppRoute& top() const { return state().back(); }
  // The destination of the topmost tab route (home when there is none).
  Destination destination() const;
};

struct SettingsModalRequest {
  SettingsSection section = SettingsSection::readingProfile;
};
struct ProfileModalRequest {
  ProfileSection section = ProfileSection::account;
};
struct AddAudiobookModalRequest {
  bool pick = false;
};
struct ShortcutsModalRequest {};

// Requests carry no value equality: every open is a new request object, and
// the modal host tells them apart by kind only.
using ModalRequest =
    std::variant<SettingsModalRequest, ProfileModalRequest, AddAudiobookModalRequest, ShortcutsModalRequest>;
using ModalState = std::shared_ptr<const ModalRequest>;

class ModalNotifier : public services::Notifier<ModalState> {
 public:
  ModalNotifier() : Notifier(nullptr) {}
  void open(ModalRequest request) { setState(std::make_shared<const ModalRequest>(std::move(request))); }
  void close() { setState(nullptr); }
};

struct SidebarOverride {
  QString mode;  // "", "narrow" or "detail"
  bool expanded = false;
};
// One override at a time; identity matters (a part that set one clears it only
// while it is still the very object it set).
using SidebarOverrideState = std::shared_ptr<const SidebarOverride>;

class SidebarOverrideNotifier : public services::Notifier<SidebarOverrideState> {
 public:
  SidebarOverrideNotifier() : Notifier(nullptr) {}
  void set(SidebarOverrideState value) { setState(std::move(value)); }
};

// "detail" while a book page is on top; "narrow" below 1200 logical pixels;
// "" (wide) otherwise, also for a width that is not a number.
QString sidebarModeFor(const AppRoute& top, double width);

// Whether the sidebar is expanded in `mode`.
bool resolveSidebarExpanded(const SidebarOverride* override, bool storedExpanded, const QString& mode);

extern const services::NotifierProvider<NavigationNotifier> navigationProvider;
extern const services::NotifierProvider<ModalNotifier> modalProvider;
extern const services::NotifierProvider<SidebarOverrideNotifier> sidebarOverrideProvider;

// Opens the Add audiobook dialog; with `pick` it starts the file picker.
void openAddAudiobook(services::Registry& registry, bool pick = false);

}  // namespace vn::state
