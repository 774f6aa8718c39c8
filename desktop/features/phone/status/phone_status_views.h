// Which of the paired phone's jobs have a line on its card, and which of
// those lines can be stopped. The pane uses the same rules to manage the
// focus of the Stop buttons. Pure: now and the pairing time are given.
#pragma once

#include "desktop/data/phone/link/phone_link.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vn::phone {

// A job that has a line, and whether the line gets a Stop button.
struct PhoneJobLine {
  bool stoppable = false;
  bool operator==(const PhoneJobLine&) const = default;
};

inline constexpr qint64 kConnectedForMs = 120'000;
inline constexpr qint64 kFailedShownForMs = 24LL * 60 * 60 * 1000;

// Seen within the last 120 seconds.
bool phoneConnected(const phonelink::PairedPhoneSummary& phone, const QDateTime& now);
// The line of one job, or none. `jobs` is the whole list, oldest first.
std::optional<PhoneJobLine> phoneJobLineFor(const phonelink::PhoneJobView& job,
                                            const std::vector<phonelink::PhoneJobView>& jobs, const QDateTime& now,
                                            const QDateTime& pairedAt);
// The jobs that have a line, in the given order.
std::vector<phonelink::PhoneJobView> visiblePhoneJobs(const std::vector<phonelink::PhoneJobView>& jobs,
                                                      const QDateTime& now, const QDateTime& pairedAt);
// The ids of the jobs whose line can be stopped, in the given order.
std::vector<QString> stoppablePhoneJobIds(const std::vector<phonelink::PhoneJobView>& jobs, const QDateTime& now,
                                          const QDateTime& pairedAt);

}  // namespace vn::phone
