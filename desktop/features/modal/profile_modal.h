// The profile modal: the user's own corner of the app, in the modal frame,
// with the sections Account (name and companion), Listening (figures, the
// reading nook and recent badges), Badges and Notifications (the inbox).
#pragma once

#include <functional>

#include "desktop/ui/modal/vn_modal.h"
#include "desktop/state/navigation.h"
#include "shared/core/services/async_value.h"

namespace vn::services {
class Registry;
}

namespace vn::modal {

QString profileSectionName(state::ProfileSection section);

// "1 day" or the number followed by " days".
QString streakFigure(int days);
// "1 finished book. Open in Library", else the count and " finished books. Open in Library".
QString shelfKeysTooltip(int finishedBooks);

// Hours listened this month by local days, from the listening sessions.
extern const services::NotifierProvider<services::FutureNotifier<double>> hoursThisMonthProvider;

// The Library at its finished books: the saved view's sort (once per run),
// the finished filter, the Library page, and the modal closed.
void openFinishedBooks(services::Registry& registry);

class ProfileModal final : public VnModal {
 public:
  static constexpr QSize kSize{980, 620};

  ProfileModal(services::Registry& registry, state::ProfileSection section, std::function<void()> close,
               QWidget* parent = nullptr);
  state::ProfileSection section() const { return section_; }
  // A later request switches the open modal to its section.
  void setRequest(state::ProfileSection section) { select(section); }
  void select(state::ProfileSection section);

 private:
  void showPane();

  services::Registry& registry_;
  state::ProfileSection section_;
};

}  // namespace vn::modal
