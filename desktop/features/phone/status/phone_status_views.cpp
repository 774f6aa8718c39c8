// The job-line rules of the paired phone's card.
#include "desktop/features/phone/status/phone_status_views.h"

#include <QSet>

namespace vn::phone {

using phonelink::PhoneJobView;
using sync::WireJobState;

namespace {

// Cancelled and expired jobs do not count here; lineFor drops them in its switch.
bool terminal(WireJobState s) { return s == WireJobState::ready || s == WireJobState::failed; }

// Failed jobs that are no longer news: a ready job ended after them (any
// book), or a later job of the list is for the same desktop book.
QSet<QString> pastFailures(const std::vector<PhoneJobView>& jobs) {
  // A failure at 10:00 is past once any job became ready at 10:05; at equal times, or with either
  // time missing, this test does not apply. The second test goes by list position, so the order of
  // `jobs` matters, and the later job may be in any state.
  QSet<QString> past;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const PhoneJobView& failed = jobs[i];
    if (failed.state != WireJobState::failed) continue;
    bool superseded = false;
    for (const PhoneJobView& other : jobs) {
      if (other.state == WireJobState::ready && other.terminalAt && failed.terminalAt &&
          *other.terminalAt > *failed.terminalAt) {
        superseded = true;
        break;
      }
    }
    for (size_t j = i + 1; !superseded && failed.desktopBookId && j < jobs.size(); ++j) {
      superseded = jobs[j].desktopBookId == failed.desktopBookId;
    }
    if (superseded) past.insert(failed.jobId);
  }
  return past;
}

std::optional<PhoneJobLine> lineFor(const PhoneJobView& job, const QDateTime& now, const QSet<QString>& past,
                                    const QDateTime& pairedAt) {
  // Being acked does not hide a job by itself: an acked one that is still processing keeps its
  // line.
  if (job.acked && terminal(job.state)) return std::nullopt;
  // Results that ended before the current pairing belong to an earlier time and stay hidden.
  if (job.terminalAt && terminal(job.state) && *job.terminalAt < pairedAt) return std::nullopt;
  switch (job.state) {
    case WireJobState::waitingUpload:
    case WireJobState::queued:
    case WireJobState::processing:
    case WireJobState::ready: return PhoneJobLine{true};
    case WireJobState::failed:
      // A failure without an end time has no age, so it stays until it is acked or superseded. The
      // limit is exclusive.
      if (!past.contains(job.jobId) && (!job.terminalAt || job.terminalAt->msecsTo(now) < kFailedShownForMs)) {
        return PhoneJobLine{false};
      }
      return std::nullopt;
    case WireJobState::cancelled:
    case WireJobState::expired: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool phoneConnected(const phonelink::PairedPhoneSummary& phone, const QDateTime& now) {
  // Exactly kConnectedForMs still counts as connected, and so does a lastSeen later than `now`,
  // which gives a negative difference.
  return phone.lastSeen && phone.lastSeen->msecsTo(now) <= kConnectedForMs;
}

std::optional<PhoneJobLine> phoneJobLineFor(const PhoneJobView& job, const std::vector<PhoneJobView>& jobs,
                                            const QDateTime& now, const QDateTime& pairedAt) {
  // Scans the whole list on each call; the two list functions below compute the past failures once
  // and reuse them for each job.
  return lineFor(job, now, pastFailures(jobs), pairedAt);
}

std::vector<PhoneJobView> visiblePhoneJobs(const std::vector<PhoneJobView>& jobs, const QDateTime& now,
                                           const QDateTime& pairedAt) {
  const QSet<QString> past = pastFailures(jobs);
  std::vector<PhoneJobView> shown;
  for (const PhoneJobView& job : jobs) {
    if (lineFor(job, now, past, pairedAt)) shown.push_back(job);
  }
  return shown;
}

std::vector<QString> stoppablePhoneJobIds(const std::vector<PhoneJobView>& jobs, const QDateTime& now,
                                          const QDateTime& pairedAt) {
  const QSet<QString> past = pastFailures(jobs);
  std::vector<QString> ids;
  for (const PhoneJobView& job : jobs) {
    const auto line = lineFor(job, now, past, pairedAt);
    if (line && line->stoppable) ids.push_back(job.jobId);
  }
  return ids;
}

}  // namespace vn::phone
