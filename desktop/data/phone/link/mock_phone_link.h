// The phone link of the demo data: no socket, nothing stored; a scripted
// state that shows the phone pane's main views, and the name of every call.
#pragma once

#include "desktop/data/phone/link/phone_link.h"

#include <QStringList>

namespace vn::phonelink {

class MockPhoneLink : public PhoneLink {
  Q_OBJECT
 public:
  MockPhoneLink();

  const QStringList& calls() const { return calls_; }
  void setUndoAnswer(bool answer) { undoAnswer_ = answer; }
  // Replaces the state and publishes it.
  void debugSet(PhoneLinkState state);

  QCoro::Task<void> start() override;
  QCoro::Task<void> openPairingView() override;
  void closePairingView() override { closeView(QStringLiteral("close")); }
  void leavePairingView() override { closeView(QStringLiteral("leave")); }
  void newQrCode() override { calls_ << QStringLiteral("newqr"); }
  std::optional<QString> renewLink() override;
  QCoro::Task<void> confirmCodes() override;
  void rejectCodes() override { calls_ << QStringLiteral("reject"); }
  void extendCompare() override { calls_ << QStringLiteral("extend"); }
  void dismissNotice() override;
  QCoro::Task<bool> undoPairing() override;
  QCoro::Task<void> forgetPhone() override;
  QCoro::Task<void> cancelPhoneJob(QString jobId) override;
  QCoro::Task<void> recoverPhoneJobs() override;
  QCoro::Task<void> removePullPhone(QString phoneId) override;
  void touch() override { calls_ << QStringLiteral("touch"); }
  QCoro::Task<void> shutdown() override;
  void dispose() override { closeStreams(); }

  static QString demoLink();
  static QString renewedDemoLink();

 private:
  void closeView(const QString& call);

  QStringList calls_;
  bool undoAnswer_ = true;
};

}  // namespace vn::phonelink
