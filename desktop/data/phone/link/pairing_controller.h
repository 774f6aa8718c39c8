// Who may talk to the desktop: the pairing window and its one-time tokens
// (the QR code and the copied link), the number comparison, the pending
// pairing a phone holds until its first hello, the active phone with the
// short undo after it became active, forgetting and removal, and the
// authentication of every protected request.
#pragma once

#include "desktop/data/phone/link/paired_phone_record.h"
#include "desktop/data/phone/link/sliding_window_limiter.h"
#include "shared/core/sync/link/pairing_proofs.h"
#include "shared/core/sync/link/pairing_records.h"
#include "shared/core/sync/wire_records.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/async/serial_chain.h"
#include "shared/core/util/clock/clock.h"

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace vn::phonelink {

// A refusal the phone API answers with the error's status and body.
class ProtocolRefusal : public std::runtime_error {
 public:
  explicit ProtocolRefusal(sync::ProtocolError error)
      : std::runtime_error(error.toString().toStdString()), error_(std::move(error)) {}
  const sync::ProtocolError& error() const { return error_; }

 private:
  sync::ProtocolError error_;
};

[[noreturn]] void refuse(sync::PairingErrorCode code, std::optional<QString> message = std::nullopt);

struct PairingTimings {
  static constexpr qint64 kQrTokenMs = 300'000;
  static constexpr qint64 kLinkTokenMs = 900'000;
  static constexpr qint64 kPendingMs = 120'000;
  static constexpr qint64 kCompareMs = 120'000;
  static constexpr qint64 kIdleMs = 600'000;
  static constexpr qint64 kUndoMs = 10'000;
  static constexpr qint64 kLastSeenSaveMs = 60'000;
  static constexpr int kMaxExtensions = 10;
};

enum class WindowStage { closed, code, comparing, finishing };
enum class PairingNotice { idleClosed, stopped, stoppedOnPhone };
enum class UnpairCause { forget, undo, phone };

struct PhoneActivated {
  PairedPhoneRecord record;
  std::optional<PairedPhoneRecord> previous;
};
struct PhoneRemoved {
  PairedPhoneRecord record;
  UnpairCause cause;
};
using PairingEvent = std::variant<PhoneActivated, PhoneRemoved>;

// The phone's display name: "Phone" when nothing readable is left.
QString cleanPhoneName(const QString& raw);

struct PairingSetup {
  std::function<QCoro::Task<void>(std::vector<PairedPhoneRecord>)> saveRecords;
  // None clears the stored time.
  std::function<QCoro::Task<void>(std::optional<qint64>)> saveLastForget{};
  // A failed save or last-forget write; memory is unchanged by it.
  std::function<void(std::exception_ptr)> onSaveError{};
  std::function<QStringList()> features{};
  std::function<std::optional<qint64>()> freeBytes{};
  std::function<QStringList()> jobLanguages{};
  std::shared_ptr<clock::Clock> clock;
};

// The compare as the view shows it, once its numbers are out.
struct CompareView {
  QString phoneName;
  QString digits;
  qint64 expiresAtMs = 0;
  bool canExtend = false;
};

class PairingController {
 public:
  explicit PairingController(PairingSetup setup);
  ~PairingController();
  PairingController(const PairingController&) = delete;
  PairingController& operator=(const PairingController&) = delete;

  // Set by the link: every change of state ends with onChange; events come
  // just before the change they belong to.
  std::function<void()> onChange;
  std::function<void(const PairingEvent&)> onEvent;

  // Queries.
  std::optional<QString> currentToken() const;
  WindowStage stage() const;
  bool linkLive() const;
  std::optional<QString> linkToken() const;  // while live
  // Throws ProtocolRefusal (500 "identity not bound") before bindIdentity.
  QString desktopId() const;
  bool windowOpen() const { return windowOpen_; }
  bool viewShown() const { return viewShown_; }
  const std::optional<PairedPhoneRecord>& active() const { return active_; }
  const std::optional<PairedPhoneRecord>& pending() const { return pending_; }
  std::optional<qint64> pendingDeadlineMs() const { return pendingDeadline_; }
  std::optional<PairingNotice> notice() const { return notice_; }
  std::optional<qint64> undoDeadlineMs() const { return undoDeadline_; }
  std::optional<qint64> lastForgetAtMs() const { return lastForgetAtMs_; }
  std::optional<CompareView> compare() const;
  int compareStops() const { return compareStops_; }
  // A compare is live and may still be given more time.
  bool canExtendCompare() const { return session_ && session_->extensions < PairingTimings::kMaxExtensions; }
  bool identityBound() const { return descriptor_.has_value(); }
  bool disposed() const { return disposed_; }

  // The user's commands.
  void openWindow();
  void closeWindow(std::optional<PairingNotice> notice = std::nullopt);
  void leaveView();
  void touch();
  void newQrCode();
  std::optional<QString> renewLinkToken();
  void clearNotice();
  QCoro::Task<bool> undoActivation();
  QCoro::Task<void> forget();
  // "Numbers match", "Don't match", "More time".
  QCoro::Task<void> confirmSas();
  void rejectSas();
  bool extendSasLocally();

  // Lifecycle.
  void bindIdentity(sync::DesktopDescriptor descriptor, sync::SpkiFingerprint fingerprint);
  QCoro::Task<void> restore(std::vector<PairedPhoneRecord> records, std::optional<qint64> lastForgetAtMs);
  void dropAllRecords();
  QCoro::Task<void> flush();
  void dispose();

  // The phone's requests; refusals throw ProtocolRefusal.
  QCoro::Task<sync::PairResponse> pairWithToken(sync::PairRequest request, QHostAddress caller);
  QCoro::Task<sync::HelloResponse> hello(PairedPhoneRecord caller, std::optional<QString> appVersion);
  PairedPhoneRecord authenticate(const std::optional<QString>& authorization);
  QCoro::Task<void> removeByPhone(PairedPhoneRecord caller);
  QCoro::Task<sync::SasStartResponse> startSas(sync::SasStartRequest request, QHostAddress caller);
  QCoro::Task<sync::PairResponse> revealSas(sync::PairRequest request, QHostAddress caller);
  sync::SasExtendResponse extendSas(const QString& sessionId);
  QCoro::Task<void> abortSas(const QString& sessionId);

 private:
  struct Token {
    QString value;
    qint64 expiresAt = 0;
    std::optional<QString> usedBy;
  };
  using Answer = std::variant<sync::PairResponse, sync::ProtocolError>;
  struct SasSession {
    QString id;
    sync::SasStartRequest start;
    QString phoneName;
    QString rateKey;
    QByteArray nonceD;
    async::Promise<Answer> answer;
    qint64 expiresAt = 0;
    int extensions = 0;
    std::optional<qint64> lastExtendAt;
    std::optional<sync::PairRequest> reveal;
    std::optional<QString> digits;
  };

  qint64 now() const { return clock_->nowMs(); }
  void changed();
  void emitEvent(const PairingEvent& event);
  QString randomToken() const;
  void mintToken();
  void onRotation();
  void maybeRotate();
  void endQrTokens();
  bool linkKeepsWindow() const;
  void armIdle();
  void onIdle();
  void requireView() const;
  void requireIdentity() const;
  void retryLimit(SlidingWindowLimiter& limiter, const QString& key);
  void succeeded(const QString& key);
  PairedPhoneRecord newPending(const QString& phoneId, const QString& name, const QString& platform,
                               const QString& appVersion, const QStringList& features, const QByteArray& publicKey,
                               const QByteArray& secret);
  void setPending(PairedPhoneRecord record, qint64 forMs);
  QCoro::Task<void> endPending(PairingNotice notice);
  QCoro::Task<void> dropStalePending();
  sync::PairResponse response(const PairedPhoneRecord& record, const QByteArray& secret) const;
  PairedPhoneRecord seen(const PairedPhoneRecord& record);
  QCoro::Task<void> activate(PairedPhoneRecord record);
  void takeAppVersion(const PairedPhoneRecord& caller, const std::optional<QString>& header);
  void endUndo();
  void endSas(const QString& message);
  void failSession(SasSession& session, sync::ProtocolError error);
  void onSessionTimer(const QString& id);
  QCoro::Task<void> save();
  QCoro::Task<void> setLastForget(std::optional<qint64> ms);
  QCoro::Task<void> runSaved(std::function<QCoro::Task<void>()> write);

  PairingSetup setup_;
  std::shared_ptr<clock::Clock> clock_;
  SlidingWindowLimiter pairFailures_;
  SlidingWindowLimiter sasPerIp_;
  SlidingWindowLimiter sasGlobal_;

  bool windowOpen_ = false;
  bool viewShown_ = false;
  QHash<QString, Token> qrTokens_;
  std::optional<QString> currentQr_;
  std::optional<Token> linkToken_;
  bool rotationDue_ = false;
  int inFlight_ = 0;
  std::optional<PairedPhoneRecord> active_;
  std::optional<PairedPhoneRecord> pending_;
  std::optional<qint64> pendingDeadline_;
  std::unique_ptr<SasSession> session_;
  int compareStops_ = 0;
  std::optional<std::pair<PairedPhoneRecord, std::optional<PairedPhoneRecord>>> undo_;
  std::optional<qint64> undoDeadline_;
  std::optional<qint64> lastForgetAtMs_;
  std::optional<PairingNotice> notice_;
  bool disposed_ = false;
  std::optional<sync::DesktopDescriptor> descriptor_;
  std::optional<sync::SpkiFingerprint> fingerprint_;
  async::SerialChain saves_;

  std::unique_ptr<clock::ClockTimer> rotationTimer_;
  std::unique_ptr<clock::ClockTimer> idleTimer_;
  std::unique_ptr<clock::ClockTimer> pendingTimer_;
  std::unique_ptr<clock::ClockTimer> undoTimer_;
  std::unique_ptr<clock::ClockTimer> lastSeenTimer_;
  std::unique_ptr<clock::ClockTimer> sessionTimer_;
  // Lets a timer callback or a resumed request see that the controller went.
  async::Liveness liveness_;
};

}  // namespace vn::phonelink
