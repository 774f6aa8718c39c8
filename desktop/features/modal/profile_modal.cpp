// The profile modal's sections and the ways out of it.
#include "desktop/features/modal/profile_modal.h"

#include <QVBoxLayout>

#include <algorithm>

#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/badges/badges_pane.h"
#include "desktop/features/library/library_view_prefs.h"
#include "desktop/features/modal/profile_panes.h"
#include "desktop/features/notifications/notification_log_pane.h"
#include "desktop/ui/kit/paint/vn_drawn_icons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/db/analytics_providers.h"

namespace vn::modal {

using state::ProfileSection;

namespace {

// Holds the modal's table of sections, the switching between them and the helpers its panes share.
// Navigation items are made from profileSections, and a clicked index is turned back into a
// section through the same table, so its order is also the order on screen. select notes the
// section and showPane hands showSection a factory for the matching pane. For the panes, freshPane
// swaps the page, openFinishedBooks leads to the library and hoursThisMonthProvider sums up the
// listening time.
constexpr double kHourMs = 3'600'000.0;

struct ProfileSectionInfo {
  ProfileSection section;
  VnModalNavItem item;
};

const std::vector<ProfileSectionInfo>& profileSections() {
  static const std::vector<ProfileSectionInfo> sections{
      {ProfileSection::account, {QStringLiteral("Account"), kit::icons::personCircle, kit::icons::personCircleFilled}},
      {ProfileSection::stats, {QStringLiteral("Listening"), kit::icons::barChart, kit::icons::barChart}},
      {ProfileSection::badges, {QStringLiteral("Badges"), kit::icons::rosette, kit::icons::rosette}},
      {ProfileSection::notifications, {QStringLiteral("Notifications"), kit::icons::bell, kit::icons::bellFilled}},
  };
  return sections;
}

// Takes its arguments by value, as the coroutine goes on after the provider's lambda has returned.
QCoro::Task<double> hoursThisMonth(std::shared_ptr<db::AnalyticsDao> dao, QString month) {
  const analytics::DayTotals days = co_await dao->listeningMsByDay();
  qint64 ms = 0;
  for (const auto& [day, played] : days) {
    // The prefix ends in a dash, so it matches only days written as year, month and day with
    // dashes.
    if (day.startsWith(month)) ms += played;
  }
  // kHourMs is a double, so fractions survive: 5,400,000 ms gives 1.5 hours.
  co_return ms / kHourMs;
}

}  // namespace

QString profileSectionName(ProfileSection section) {
  switch (section) {
    case ProfileSection::account: return QStringLiteral("account");
    case ProfileSection::stats: return QStringLiteral("stats");
    case ProfileSection::badges: return QStringLiteral("badges");
    case ProfileSection::notifications: return QStringLiteral("notifications");
  }
  // Reached only by a value outside the enumeration. Having no default lets compilers warn when a
  // new section lacks a name.
  return {};
}

QString streakFigure(int days) {
  // Only 1 takes the singular; 0 reads "0 days".
  return days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
}

QString shelfKeysTooltip(int finishedBooks) {
  if (finishedBooks == 1) return QStringLiteral("1 finished book. Open in Library");
  return QString::number(finishedBooks) + QStringLiteral(" finished books. Open in Library");
}

const services::NotifierProvider<services::FutureNotifier<double>> hoursThisMonthProvider{
    "hoursThisMonthProvider",
    [](services::Ref& ref) {
      // The local month is worked out once, when the notifier is made, and stays the same for as
      // long as that notifier lives.
      const QString month = ref.read(repositories::clockProvider)().toLocalTime().toString(QStringLiteral("yyyy-MM-"));
      return std::make_shared<services::FutureNotifier<double>>(
          hoursThisMonth(ref.read(db::analyticsDaoProvider), month));
    },
    services::Lifetime::autoDispose};

QVBoxLayout* freshPane(QWidget* pane, QPointer<QWidget>& built, const QString& title) {
  // Deletes the old page at once with everything in it, so a caller must first take out any widget
  // it wants to keep. On the first call built is null and nothing happens.
  delete built;
  auto* page = new QWidget(pane);
  built = page;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new kit::PaneHeader(title, {}, page));
  column->addSpacing(16);
  // The pane must already have a layout of its own; the constructors set one before their first
  // rebuild.
  pane->layout()->addWidget(page);
  // A child added to a widget that is already visible starts out hidden.
  page->show();
  return column;
}

void openFinishedBooks(services::Registry& registry) {
  auto controller = registry.notifier(desktoplibrary::libraryControllerProvider);
  libraryscreen::applySavedView(registry, *controller);
  // Set after the saved view, so that the view cannot replace this filter.
  controller->setFilter(desktoplibrary::LibraryFilter::finished);
  registry.notifier(state::navigationProvider)->go(state::Destination::library);
  registry.notifier(state::modalProvider)->close();
}

ProfileModal::ProfileModal(services::Registry& registry, ProfileSection section, std::function<void()> close,
                           QWidget* parent)
    : VnModal(QStringLiteral("Profile"), std::move(close), {}, kSize, parent), registry_(registry), section_(section) {
  setObjectName(QStringLiteral("profile-modal"));
  std::vector<VnModalNavItem> items;
  for (const auto& info : profileSections()) items.push_back(info.item);
  setSections(std::move(items), [this](int index) { select(profileSections()[index].section); });
  setScrollable(true);
  // Called directly because select would return at once: section_ already holds the section asked
  // for.
  showPane();
}

void ProfileModal::select(ProfileSection section) {
  // Choosing the open section again keeps its pane, along with anything typed there.
  if (section == section_) return;
  section_ = section;
  showPane();
}

void ProfileModal::showPane() {
  const auto& sections = profileSections();
  const int index = static_cast<int>(std::find_if(sections.begin(), sections.end(),
                                                  [this](const auto& s) { return s.section == section_; }) -
                                     sections.begin());
  services::Registry* registry = &registry_;
  const ProfileSection section = section_;
  // The factory captures the registry's address and a copy of the section, so it does not depend
  // on this or on a later change of section_.
  showSection(index, [registry, section](QWidget* host) -> QWidget* {
    QWidget* pane = nullptr;
    switch (section) {
      case ProfileSection::account: pane = new ProfileAccountPane(*registry, host); break;
      case ProfileSection::stats: pane = new ProfileListeningPane(*registry, host); break;
      case ProfileSection::badges: pane = new badges::BadgesPane(*registry, host); break;
      case ProfileSection::notifications: pane = new notifications::NotificationLogPane(*registry, host); break;
    }
    pane->setProperty("profileSection", profileSectionName(section));
    return pane;
  });
}

}  // namespace vn::modal
