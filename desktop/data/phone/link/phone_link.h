// The one object through which the desktop drives and watches the link with
// the phone app: its published state, its events and its operations. The
// real link serves phones on the LAN; the demo link only plays a script.
#pragma once

#include "desktop/data/phone/link/pairing_controller.h"
#include "desktop/data/phone/link/phone_job_view_record.h"
#include "shared/core/sync/job_records.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <variant>
#include <vector>

namespace vn::phonelink {

// What the pairing view shows.
enum class PairingView { closed, starting, serverError, noNetwork, showingCode, comparing, finishing };

struct PairedPhoneSummary {
  QString phoneId;
  QString appVersion;
  QString name;
  QString platform;
  QDateTime pairedAt;  // activation, or creation for a phone that never activated
  std::optional<QDateTime> lastSeen;
  bool operator==(const PairedPhoneSummary&) const = default;

  static PairedPhoneSummary of(const PairedPhoneRecord& record);
};

// One phone of the library pull roster.
struct PullPhone {
  QString phoneId;
  QString name;
  QDateTime firstPullAt;
  QDateTime lastPullAt;
  bool operator==(const PullPhone&) const = default;
};

// Every publication counts as a change, equal or not.
struct PhoneLinkState {
  bool ready = false;
  std::optional<PairedPhoneSummary> paired;
  PairingView view = PairingView::closed;
  std::optional<QString> pairingLink;  // holds a live token: never log it
  std::optional<QString> host;
  std::optional<int> port;
  std::optional<QString> pendingName;
  std::optional<QString> compareName;
  std::optional<QString> compareDigits;
  std::optional<QDateTime> compareDeadline;
  bool canExtendCompare = false;
  int compareStops = 0;
  std::optional<PairingNotice> notice;
  std::optional<QDateTime> undoUntil;
  std::vector<PhoneJobView> jobs;
  QSet<QString> uploadedBookIds;
  std::vector<PullPhone> pullPhones;
  bool libraryAvailable = false;
  QSet<QString> refusedBookIds;
  // No keyring keeps the pairing secrets: a pairing lasts until the app closes.
  bool pairingsEndAtClose = false;

  // Whether the paired phone can take books: it is in the pull roster, or
  // its app is newer than 1.3.4.
  bool phoneCanPull() const;
};

// Newer than 1.3.4 by the phone protocol's version comparison; a text that
// comparison refuses is not.
bool phoneVersionCanPull(const QString& version);

struct PhonePaired {
  QString phoneName;
  QString phoneId;
  QDateTime undoUntil;
};
struct PhoneUnpaired {
  QString phoneName;
  QString phoneId;
  UnpairCause cause;
  std::optional<PairedPhoneSummary> nowPaired;
};
struct PhoneJobReady {
  QString phoneName;
  QString bookTitle;
};
struct PhoneJobFailed {
  QString phoneName;
  QString bookTitle;
  std::optional<sync::WireJobErrorCode> code;
};
using PhoneLinkEvent = std::variant<PhonePaired, PhoneUnpaired, PhoneJobReady, PhoneJobFailed>;

class PhoneLink : public QObject {
  Q_OBJECT
 public:
  ~PhoneLink() override = default;

  const PhoneLinkState& current() const { return current_; }

  virtual QCoro::Task<void> start() = 0;
  virtual QCoro::Task<void> openPairingView() = 0;
  virtual void closePairingView() = 0;
  virtual void leavePairingView() = 0;
  virtual void newQrCode() = 0;
  virtual std::optional<QString> renewLink() = 0;
  virtual QCoro::Task<void> confirmCodes() = 0;
  virtual void rejectCodes() = 0;
  virtual void extendCompare() = 0;
  virtual void dismissNotice() = 0;
  virtual QCoro::Task<bool> undoPairing() = 0;
  virtual QCoro::Task<void> forgetPhone() = 0;
  virtual QCoro::Task<void> cancelPhoneJob(QString jobId) = 0;
  virtual QCoro::Task<void> recoverPhoneJobs() = 0;
  virtual QCoro::Task<void> removePullPhone(QString phoneId) = 0;
  virtual void touch() = 0;
  virtual QCoro::Task<void> shutdown() = 0;
  // Stops at once; nothing is published after it.
  virtual void dispose() = 0;

 signals:
  // Delivered from the event loop, after the call that published returned.
  void changed(const vn::phonelink::PhoneLinkState& state);
  void happened(const vn::phonelink::PhoneLinkEvent& event);

 protected:
  PhoneLink() = default;
  // Keeps the state and sends it, unless closed.
  void publish(PhoneLinkState state);
  // The first state, which is no change.
  void setFirst(PhoneLinkState state) { current_ = std::move(state); }
  void emitEvent(PhoneLinkEvent event);
  void closeStreams() { closed_ = true; }
  bool streamsClosed() const { return closed_; }

 private:
  PhoneLinkState current_;
  bool closed_ = false;
};

}  // namespace vn::phonelink

Q_DECLARE_METATYPE(vn::phonelink::PhoneLinkState)
Q_DECLARE_METATYPE(vn::phonelink::PhoneLinkEvent)
