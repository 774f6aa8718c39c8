// The demo phone link's script.
#include "desktop/data/phone/link/mock_phone_link.h"

#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/link/pairing_link.h"

namespace vn::phonelink {

namespace {

constexpr char kDemoHost[] = "192.168.1.24";
constexpr int kDemoPort = 53917;

QString demoLinkWith(const QByteArray& token) {
  // Only the token varies, so the first and the renewed demo link differ in nothing else.
  sync::PairingLink link{1,
                         QStringLiteral("Office PC"),
                         QStringLiteral("3f1c2b7e-8d4a-4f6b-9e21-5a7c0d9b8e13"),
                         {QString::fromLatin1(kDemoHost)},
                         kDemoPort,
                         sync::SpkiFingerprint(QByteArray::fromHex(
                             "8a3f1c9e2b7d4a6f0e5c8b1d3a9f7e2c6b4d0a8e1f3c5b7d9e2a4c6f8b0d1e3a")),
                         sync::b64urlEncode(token)};
  return link.toUriString();
}

// The fields a view change leaves as they are.
PhoneLinkState keptOf(const PhoneLinkState& s, bool keepPaired, bool keepUndo, bool keepPull) {
  PhoneLinkState next;
  next.ready = s.ready;
  if (keepPaired) next.paired = s.paired;
  if (keepUndo) next.undoUntil = s.undoUntil;
  next.jobs = s.jobs;
  next.uploadedBookIds = s.uploadedBookIds;
  if (keepPull) next.pullPhones = s.pullPhones;
  next.libraryAvailable = s.libraryAvailable;
  next.refusedBookIds = s.refusedBookIds;
  return next;
}

}  // namespace

MockPhoneLink::MockPhoneLink() {
  PhoneLinkState first;
  // Set here because start() only records its call and publishes nothing.
  first.ready = true;
  setFirst(first);
}

QString MockPhoneLink::demoLink() { return demoLinkWith(QByteArray::fromHex("5e2a9c41d07b3f86a1e4c92d6b08f7a3")); }
QString MockPhoneLink::renewedDemoLink() { return demoLinkWith(QByteArray::fromHex("c83d1f6a49e02b7d5a6f91c0e47b28d3")); }

void MockPhoneLink::debugSet(PhoneLinkState state) { publish(std::move(state)); }

QCoro::Task<void> MockPhoneLink::start() {
  calls_ << QStringLiteral("start");
  co_return;
}

QCoro::Task<void> MockPhoneLink::openPairingView() {
  calls_ << QStringLiteral("open");
  // Opening drops a pending undo, while closing the view keeps it.
  PhoneLinkState next = keptOf(current(), true, false, true);
  next.view = PairingView::showingCode;
  next.pairingLink = demoLink();
  next.host = QString::fromLatin1(kDemoHost);
  next.port = kDemoPort;
  debugSet(std::move(next));
  co_return;
}

void MockPhoneLink::closeView(const QString& call) {
  calls_ << call;
  // The call is recorded either way, but with the view closed and no notice showing there is
  // nothing to change, so no state is published.
  if (current().view == PairingView::closed && !current().notice) return;
  debugSet(keptOf(current(), true, true, true));
}

std::optional<QString> MockPhoneLink::renewLink() {
  calls_ << QStringLiteral("renew");
  if (current().view != PairingView::showingCode) return std::nullopt;
  // The new link goes to the caller only; the published state keeps the link it had.
  return renewedDemoLink();
}

QCoro::Task<void> MockPhoneLink::confirmCodes() {
  calls_ << QStringLiteral("confirm");
  co_return;
}

void MockPhoneLink::dismissNotice() {
  calls_ << QStringLiteral("dismissNotice");
  if (!current().notice) return;
  PhoneLinkState next = current();
  next.notice.reset();
  debugSet(std::move(next));
}

QCoro::Task<bool> MockPhoneLink::undoPairing() {
  calls_ << QStringLiteral("undo");
  // Answers the preset value and leaves the state alone, so a paired phone stays shown even when
  // the answer is true.
  co_return undoAnswer_;
}

QCoro::Task<void> MockPhoneLink::forgetPhone() {
  calls_ << QStringLiteral("forget");
  // Published even when no phone is paired, and since the view is not kept, forgetting also closes
  // an open pairing view.
  PhoneLinkState next = keptOf(current(), false, false, true);
  // The phone is read from the current state, as the new one has already lost it. Its entry leaves
  // the pull roster too; other phones stay.
  if (current().paired) {
    const QString id = current().paired->phoneId;
    std::erase_if(next.pullPhones, [&id](const PullPhone& p) { return p.phoneId == id; });
  }
  debugSet(std::move(next));
  co_return;
}

QCoro::Task<void> MockPhoneLink::cancelPhoneJob(QString jobId) {
  calls_ << "cancelPhoneJob:" + jobId;
  co_return;
}

QCoro::Task<void> MockPhoneLink::recoverPhoneJobs() {
  calls_ << QStringLiteral("recoverJobs");
  co_return;
}

QCoro::Task<void> MockPhoneLink::removePullPhone(QString phoneId) {
  calls_ << "removePullPhone:" + phoneId;
  PhoneLinkState next = current();
  // An unknown id removes nothing, and then no new state is published.
  if (std::erase_if(next.pullPhones, [&phoneId](const PullPhone& p) { return p.phoneId == phoneId; }) > 0) {
    debugSet(std::move(next));
  }
  co_return;
}

QCoro::Task<void> MockPhoneLink::shutdown() {
  calls_ << QStringLiteral("shutdown");
  co_return;
}

}  // namespace vn::phonelink
