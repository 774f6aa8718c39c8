// The phone transcription jobs as the rest of the desktop asks about them: the
// states a job goes through, and the store's answer to which jobs a desktop
// book has.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vn::phoneengine {

// In this order; the last four end a job.
enum class PhoneJobState { waitingUpload, queued, processing, ready, failed, cancelled, expired };

// "waiting_upload", "queued", "processing", "ready", "failed", "cancelled", "expired".
QString wireName(PhoneJobState state);
// The state whose wire name is exactly `text`, or none.
std::optional<PhoneJobState> phoneJobStateFromWire(const QString& text);
// Ready, failed, cancelled and expired.
bool isTerminal(PhoneJobState state);

struct PhoneJobOfBook {
  QString jobId;
  PhoneJobState state = PhoneJobState::queued;
  bool operator==(const PhoneJobOfBook&) const = default;
};

// The store of phone jobs, once the phone link has loaded it.
class PhoneJobStore {
 public:
  virtual ~PhoneJobStore() = default;
  // The jobs whose desktop book is `desktopBookId`, in storage order.
  virtual std::vector<PhoneJobOfBook> jobsForBook(const QString& desktopBookId) const = 0;
};

}  // namespace vn::phoneengine
