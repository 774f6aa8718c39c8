// The phone link's state and its delivery.
#include "desktop/data/phone/link/phone_link.h"

#include "shared/core/sync/app_version.h"
#include "shared/core/sync/wire_errors.h"

#include <QMetaObject>
#include <QPointer>

namespace vn::phonelink {

PairedPhoneSummary PairedPhoneSummary::of(const PairedPhoneRecord& record) {
  PairedPhoneSummary summary;
  summary.phoneId = record.phoneId;
  summary.appVersion = record.appVersion;
  summary.name = record.name;
  summary.platform = record.platform;
  // A record that was never activated shows its creation time instead.
  summary.pairedAt = QDateTime::fromMSecsSinceEpoch(record.activatedAtMs.value_or(record.createdAtMs));
  if (record.lastSeenMs) summary.lastSeen = QDateTime::fromMSecsSinceEpoch(*record.lastSeenMs);
  return summary;
}

bool phoneVersionCanPull(const QString& version) {
  try {
    // Strictly newer: 1.3.4 itself cannot pull, 1.3.5 can. A version that does not parse counts as
    // unable.
    return sync::compareAppVersions(version, QStringLiteral("1.3.4")) > 0;
  } catch (const sync::FormatError&) {
    return false;
  }
}

// An entry in `pullPhones` for the paired phone is enough whatever its version; otherwise the
// version decides.
bool PhoneLinkState::phoneCanPull() const {
  if (!paired) return false;
  for (const PullPhone& phone : pullPhones) {
    if (phone.phoneId == paired->phoneId) return true;
  }
  return phoneVersionCanPull(paired->appVersion);
}

// `current_` changes at once, but listeners hear of it later from the event loop, each time with
// the state copied here. `closed_` is tested again on delivery because the link may close in
// between.
void PhoneLink::publish(PhoneLinkState state) {
  if (closed_) return;
  current_ = std::move(state);
  QMetaObject::invokeMethod(
      this, [self = QPointer<PhoneLink>(this), state = current_] {
        if (self && !self->closed_) emit self->changed(state);
      },
      Qt::QueuedConnection);
}

// Uses the same queue as publish(), so on one thread an event emitted before a state arrives
// before it.
void PhoneLink::emitEvent(PhoneLinkEvent event) {
  if (closed_) return;
  QMetaObject::invokeMethod(
      this, [self = QPointer<PhoneLink>(this), event = std::move(event)] {
        if (self && !self->closed_) emit self->happened(event);
      },
      Qt::QueuedConnection);
}

}  // namespace vn::phonelink
