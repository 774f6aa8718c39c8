// The pairing window, its tokens and compares, the pending and the active
// phone, and the authentication of protected requests.
#include "desktop/data/phone/link/pairing_controller.h"

#include "desktop/data/phone/link/discovery.h"
#include "desktop/data/phone/link/phone_link_names.h"
#include "shared/core/sync/app_version.h"
#include "shared/core/sync/link/base64url.h"

#include <QUuid>

namespace vn::phonelink {

using sync::PairingErrorCode;
using sync::ProtocolError;
using Code = sync::PairingErrorCode;
using std::chrono::milliseconds;

// Always throws, so code after a failed check is not reached and may use the checked value
// directly. The HTTP status is derived from the code, so the two cannot disagree.
void refuse(PairingErrorCode code, std::optional<QString> message) {
  throw ProtocolRefusal(ProtocolError(sync::httpStatusOf(code), code, std::move(message)));
}

namespace {

[[noreturn]] void refuseRateLimited(qint64 retryAfterMs) {
  ProtocolError error(sync::httpStatusOf(Code::pairRateLimited), Code::pairRateLimited);
  error.retryAfterMs = retryAfterMs;
  throw ProtocolRefusal(error);
}

ProtocolError errorOf(Code code, const QString& message) { return ProtocolError(sync::httpStatusOf(code), code, message); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// Either the phone's answer or its refusal.
sync::PairResponse take(const std::variant<sync::PairResponse, ProtocolError>& answer) {
  if (const auto* error = std::get_if<ProtocolError>(&answer)) throw ProtocolRefusal(*error);
  return std::get<sync::PairResponse>(answer);
}

}  // namespace

QString cleanPhoneName(const QString& raw) { return cleanDisplayName(raw, QStringLiteral("Phone")); }

// The clock is read from setup_, since the parameter has already been moved from. Limiters,
// deadlines and timers all use this one clock, so a clock given in the setup drives them together.
PairingController::PairingController(PairingSetup setup)
    : setup_(std::move(setup)),
      clock_(setup_.clock ? setup_.clock : clock::systemClock()),
      pairFailures_(5, 60'000, [c = clock_] { return c->nowMs(); }),
      sasPerIp_(3, 300'000, [c = clock_] { return c->nowMs(); }),
      sasGlobal_(10, 300'000, [c = clock_] { return c->nowMs(); }),
      rotationTimer_(clock_->createTimer()),
      idleTimer_(clock_->createTimer()),
      pendingTimer_(clock_->createTimer()),
      undoTimer_(clock_->createTimer()),
      lastSeenTimer_(clock_->createTimer()),
      sessionTimer_(clock_->createTimer()) {}

// Coroutines may resume after the controller is gone. Ending the liveness tells the runs they took
// earlier, and they then leave the members alone.
PairingController::~PairingController() { liveness_.end(); }

// ---- queries

std::optional<QString> PairingController::currentToken() const {
  if (!windowOpen_ || !viewShown_) return std::nullopt;
  return currentQr_;
}

// The order matters: a compare with digits wins over a pending phone. A started session without
// digits still shows the code; the reveal moves it to comparing, and confirming sets pending_,
// which gives finishing.
WindowStage PairingController::stage() const {
  if (!windowOpen_ || !viewShown_) return WindowStage::closed;
  if (session_ && session_->digits) return WindowStage::comparing;
  if (pending_) return WindowStage::finishing;
  return WindowStage::code;
}

// A token is dead at the very millisecond of its expiry: with expiresAt 10000 it is live at 9999
// and not at 10000.
bool PairingController::linkLive() const { return linkToken_ && !linkToken_->usedBy && now() < linkToken_->expiresAt; }

std::optional<QString> PairingController::linkToken() const {
  return linkLive() ? std::optional<QString>(linkToken_->value) : std::nullopt;
}

QString PairingController::desktopId() const {
  requireIdentity();
  return descriptor_->id;
}

std::optional<CompareView> PairingController::compare() const {
  if (!session_ || !session_->digits) return std::nullopt;
  return CompareView{session_->phoneName, *session_->digits, session_->expiresAt,
                     session_->extensions < PairingTimings::kMaxExtensions};
}

// ---- signals

void PairingController::changed() {
  // After dispose() the state may still change, but the owner's callbacks are no longer called.
  if (!disposed_ && onChange) onChange();
}

void PairingController::emitEvent(const PairingEvent& event) {
  if (!disposed_ && onEvent) onEvent(event);
}

// ---- tokens and the window

QString PairingController::randomToken() const { return sync::b64urlEncode(sync::secureRandomBytes(16)); }

// Earlier codes stay valid until their own expiry, so a phone that scanned just before a new code
// appeared can still pair. Only expired entries are removed here. The timer restarts from now,
// giving the new code its full time on screen.
void PairingController::mintToken() {
  const qint64 t = now();
  qrTokens_.removeIf([t](const auto& entry) { return entry.value().expiresAt <= t; });
  Token token{randomToken(), t + PairingTimings::kQrTokenMs, std::nullopt};
  currentQr_ = token.value;
  qrTokens_.insert(token.value, token);
  rotationDue_ = false;
  rotationTimer_->stop();
  rotationTimer_->start(milliseconds(PairingTimings::kQrTokenMs), [this] { onRotation(); });
}

// The code is not swapped while a request is running or a phone is pending. The flag remembers the
// missed turn, and maybeRotate() makes it up later.
void PairingController::onRotation() {
  if (!windowOpen_ || !viewShown_) return;
  if (inFlight_ > 0 || pending_) {
    rotationDue_ = true;
    return;
  }
  mintToken();
  changed();
}

// Called when a request finishes or a pending phone ends. It repeats the conditions because
// another request or phone may still hold the code.
void PairingController::maybeRotate() {
  if (!rotationDue_ || inFlight_ > 0 || pending_ || !windowOpen_ || !viewShown_) return;
  mintToken();
  changed();
}

void PairingController::endQrTokens() {
  qrTokens_.clear();
  currentQr_.reset();
  rotationTimer_->stop();
  rotationDue_ = false;
}

// A used link still holds the window while the phone that used it is pending. Once that phone is
// dropped, the link is spent and no longer counts.
bool PairingController::linkKeepsWindow() const {
  if (!linkToken_ || now() >= linkToken_->expiresAt) return false;
  return !linkToken_->usedBy || (pending_ && pending_->pairId == *linkToken_->usedBy);
}

// With the view shown the wait is the idle time; without it, the window lives as long as the link.
// A link ending at 10000 gives 3000 at time 7000, and at 12000 the negative rest is raised to 0,
// so the window closes on the next timer run.
void PairingController::armIdle() {
  idleTimer_->stop();
  if (!windowOpen_) return;
  qint64 delay = PairingTimings::kIdleMs;
  if (!viewShown_) delay = linkToken_ ? std::max<qint64>(0, linkToken_->expiresAt - now()) : 0;
  idleTimer_->start(milliseconds(delay), [this] { onIdle(); });
}

// An unused link that has not expired postpones closing until its expiry, even when the view is
// idle. The notice is given only if the view is shown to display it.
void PairingController::onIdle() {
  if (!windowOpen_) return;
  if (linkLive()) {
    idleTimer_->start(milliseconds(linkToken_->expiresAt - now()), [this] { onIdle(); });
    return;
  }
  closeWindow(viewShown_ ? std::optional(PairingNotice::idleClosed) : std::nullopt);
}

void PairingController::openWindow() {
  if (disposed_) return;
  notice_.reset();
  compareStops_ = 0;
  windowOpen_ = true;
  viewShown_ = true;
  // An existing code is kept, so opening an already open view does not change what a phone may be
  // scanning.
  if (!currentQr_) mintToken();
  armIdle();
  changed();
}

// A pending phone is deliberately left alone: it already has its secret and may still activate
// after the window closes. When the window is already closed, only an old notice is cleared, and
// the given one is not shown.
void PairingController::closeWindow(std::optional<PairingNotice> notice) {
  if (!windowOpen_) {
    if (notice_) {
      notice_.reset();
      changed();
    }
    return;
  }
  windowOpen_ = false;
  viewShown_ = false;
  endQrTokens();
  linkToken_.reset();
  idleTimer_->stop();
  // The window flags are already down here, so whoever wakes when the session fails finds the
  // pairing closed.
  endSas(QStringLiteral("pairing closed"));
  notice_ = notice;
  changed();
}

void PairingController::leaveView() {
  if (!windowOpen_) {
    clearNotice();
    return;
  }
  // Only a link can outlive the view. QR codes and number compares need the screen, so the steps
  // below end them even when the window stays open.
  if (!linkKeepsWindow()) {
    closeWindow();
    return;
  }
  notice_.reset();
  viewShown_ = false;
  endQrTokens();
  endSas(QStringLiteral("view left"));
  armIdle();
  changed();
}

void PairingController::touch() {
  if (windowOpen_ && viewShown_) armIdle();
}

void PairingController::newQrCode() {
  if (!windowOpen_ || !viewShown_) return;
  mintToken();
  armIdle();
  changed();
}

std::optional<QString> PairingController::renewLinkToken() {
  if (!windowOpen_ || !viewShown_) return std::nullopt;
  // Replaces the single link token, so an earlier link stops working at once, unlike an earlier QR
  // code.
  linkToken_ = Token{randomToken(), now() + PairingTimings::kLinkTokenMs, std::nullopt};
  armIdle();
  changed();
  return linkToken_->value;
}

void PairingController::clearNotice() {
  if (!notice_) return;
  notice_.reset();
  changed();
}

// ---- checks shared by the requests

void PairingController::requireView() const {
  if (!windowOpen_ || !viewShown_) refuse(Code::pairWindowClosed, QStringLiteral("pairing is closed"));
}

// The handlers dereference descriptor_ and the compare also fingerprint_ without further tests, so
// they call this first. bindIdentity() must have run by then.
void PairingController::requireIdentity() const {
  if (!descriptor_ || !fingerprint_) refuse(Code::internal, QStringLiteral("identity not bound"));
}

// Only asks the limiter; counting a hit is left to the caller, so a request can be checked without
// being charged.
void PairingController::retryLimit(SlidingWindowLimiter& limiter, const QString& key) {
  if (const auto wait = limiter.retryAfter(key)) refuseRateLimited(*wait);
}

// Clears the counts of this caller only. The global compare limit is shared by all callers and
// keeps its count.
void PairingController::succeeded(const QString& key) {
  pairFailures_.reset(key);
  sasPerIp_.reset(key);
  notice_.reset();
  armIdle();
}

// ---- token pairing

PairedPhoneRecord PairingController::newPending(const QString& phoneId, const QString& name, const QString& platform,
                                                const QString& appVersion, const QStringList& features,
                                                const QByteArray& publicKey, const QByteArray& secret) {
  PairedPhoneRecord record;
  record.phoneId = phoneId;
  record.name = name;
  record.platform = platform;
  record.appVersion = appVersion;
  record.features = features;
  record.pairId = newUuid();
  // Only the hash enters the record; the secret itself leaves through the response.
  record.secretHashB64 = sync::b64urlEncode(sync::secretHash(secret));
  record.phonePubKeyB64 = sync::b64urlEncode(publicKey);
  record.state = PhoneRecordState::pending;
  record.createdAtMs = now();
  return record;
}

void PairingController::setPending(PairedPhoneRecord record, qint64 forMs) {
  // Copied before the record is moved, because the timer needs it to recognise its own record: if
  // another phone is pending by then, the callback does nothing.
  const QString pairId = record.pairId;
  pending_ = std::move(record);
  pendingTimer_->stop();
  // The deadline is kept beside the timer so requests can check expiry by the clock, even if the
  // timer has not fired yet.
  pendingDeadline_ = now() + forMs;
  pendingTimer_->start(milliseconds(forMs), [this, pairId] {
    if (pending_ && pending_->pairId == pairId) {
      // A QCoro task runs at once and goes on when its handle is dropped, so the save inside still
      // completes without being awaited.
      auto ended = endPending(PairingNotice::stopped);
    }
  });
}

QCoro::Task<void> PairingController::endPending(PairingNotice notice) {
  if (!pending_) co_return;
  pendingTimer_->stop();
  pendingDeadline_.reset();
  // Cleared before the checks below, since linkKeepsWindow() and maybeRotate() both depend on
  // whether a phone is pending.
  pending_.reset();
  if (windowOpen_ && viewShown_) {
    notice_ = notice;
    const auto current = currentQr_ ? qrTokens_.constFind(*currentQr_) : qrTokens_.cend();
    // If the code on screen was the one this phone used, it can serve nobody else, so a new one is
    // due even though its time is not up.
    if (current != qrTokens_.cend() && current->usedBy) rotationDue_ = true;
  } else if (windowOpen_ && !linkKeepsWindow()) {
    closeWindow();
  }
  // Rotation signals on its own; the change below covers the rest.
  if (windowOpen_ && viewShown_) maybeRotate();
  changed();
  auto saved = save();
  co_await std::move(saved);
}

QCoro::Task<void> PairingController::dropStalePending() {
  if (pendingDeadline_ && now() >= *pendingDeadline_) {
    auto ended = endPending(PairingNotice::stopped);
    co_await std::move(ended);
  }
}

// Needs setPending() to have run, as the time comes from its deadline. With the deadline at 90000
// and the clock at 60000 the phone is told 30000, so a repeated answer reports less time than the
// first.
sync::PairResponse PairingController::response(const PairedPhoneRecord& record, const QByteArray& secret) const {
  sync::PairResponse answer;
  answer.pairId = record.pairId;
  answer.pairSecret = secret;
  answer.desktop = *descriptor_;
  answer.activateWithinMs = pendingDeadline_ ? std::max<qint64>(0, *pendingDeadline_ - now()) : 0;
  return answer;
}

QCoro::Task<sync::PairResponse> PairingController::pairWithToken(sync::PairRequest request, QHostAddress caller) {
  {
    auto stale = dropStalePending();
    co_await std::move(stale);
  }
  // Checks the window but not the view, because a link must keep working after the user leaves the
  // view. The compare requests use the stricter requireView().
  if (!windowOpen_) refuse(Code::pairWindowClosed, QStringLiteral("pairing is closed"));
  requireIdentity();
  const QString key = rateLimitKey(caller);
  retryLimit(pairFailures_, key);
  ++inFlight_;
  const auto run = liveness_.run();
  // Gives the in-flight count back on every exit, including the throws of refuse(), and makes up a
  // rotation held back meanwhile. After a suspension the controller may be gone, so an ended run
  // touches nothing.
  struct Attempt {
    PairingController* self;
    async::Liveness::Run run;
    ~Attempt() {
      if (run.ended()) return;
      --self->inFlight_;
      self->maybeRotate();
    }
  } attempt{this, run};

  const QString value = request.token.value_or(QString());
  Token* token = nullptr;
  if (linkToken_ && linkToken_->value == value) {
    token = &*linkToken_;
  } else if (auto it = qrTokens_.find(value); it != qrTokens_.end()) {
    token = &it.value();
  }
  // Unknown and expired tokens get the same answer, and both count as a failure for this caller.
  if (!token || now() >= token->expiresAt) {
    pairFailures_.hit(key);
    refuse(Code::pairTokenExpired, QStringLiteral("unknown or expired"));
  }
  const QByteArray secret = sync::secureRandomBytes(sync::kPairSecretBytes);
  if (!token->usedBy) {
    PairedPhoneRecord record = newPending(request.phoneId, cleanPhoneName(request.name), request.platform,
                                          request.appVersion, request.features, request.phonePubKey, secret);
    record.tokenId = token->value;
    // The token is claimed before the first suspension, so a second request cannot claim it while
    // the save is running.
    token->usedBy = record.pairId;
    succeeded(key);
    setPending(record, PairingTimings::kPendingMs);
    // Built before the save is awaited, because the deadline it reads may be changed or cleared
    // meanwhile.
    const sync::PairResponse answer = response(record, secret);
    changed();
    auto saved = save();
    co_await std::move(saved);
    co_return answer;
  }
  // The same phone asking again (its answer was lost): a new secret for the
  // same pairing. Neither the phone id nor its public key is secret, so this
  // rests on the short pending window, which it never extends.
  const bool samePhone = pending_ && pending_->pairId == *token->usedBy && pending_->phoneId == request.phoneId &&
                         pending_->phonePubKeyB64 == sync::b64urlEncode(request.phonePubKey);
  if (!samePhone) {
    pairFailures_.hit(key);
    refuse(Code::pairTokenUsed, QStringLiteral("token already used"));
  }
  // From here the secret of the lost answer no longer authenticates; only the new one does. Pair
  // id and deadline stay.
  pending_ = pending_->copyWith({.secretHashB64 = sync::b64urlEncode(sync::secretHash(secret))});
  succeeded(key);
  const sync::PairResponse answer = response(*pending_, secret);
  changed();
  auto saved = save();
  co_await std::move(saved);
  co_return answer;
}

// ---- authentication, hello, activation

PairedPhoneRecord PairingController::authenticate(const std::optional<QString>& authorization) {
  // This method cannot await. endPending() clears pending_ before it first suspends, so the loop
  // below no longer finds the expired phone, and the save finishes on its own.
  if (pendingDeadline_ && now() >= *pendingDeadline_) {
    auto ended = endPending(PairingNotice::stopped);
  }
  const auto header = sync::parseAuthHeader(authorization);
  if (header) {
    const QByteArray hash = sync::secretHash(header->secret);
    for (const auto* record : {&active_, &pending_}) {
      if (!*record || (*record)->pairId != header->pairId) continue;
      QByteArray stored;
      try {
        stored = sync::b64urlDecode((*record)->secretHashB64);
      } catch (const sync::FormatError&) {
        continue;
      }
      // The comparison takes the same time wherever the bytes differ, so timing does not tell how
      // much of a guess was right. Sizes are compared first.
      if (stored.size() == hash.size() && sync::constantTimeEquals(stored, hash)) return seen(**record);
    }
  }
  // A missing header, an unknown pair id and a wrong secret all end here with one answer.
  refuse(Code::unauthorized, QStringLiteral("not paired"));
}

PairedPhoneRecord PairingController::seen(const PairedPhoneRecord& record) {
  // Copied first, because record refers to active_ or pending_ itself and changes with the
  // assignment below.
  const PairedPhoneRecord copy = record.copyWith({.lastSeenMs = now()});
  if (active_ && *active_ == record) {
    active_ = copy;
  } else if (pending_ && *pending_ == record) {
    pending_ = copy;
  }
  // The timer is started only when idle, so a burst of requests leads to one write per interval
  // instead of one each.
  if (!disposed_ && !lastSeenTimer_->isActive()) {
    lastSeenTimer_->start(milliseconds(PairingTimings::kLastSeenSaveMs), [this] { auto saved = save(); });
  }
  changed();
  return copy;
}

QCoro::Task<sync::HelloResponse> PairingController::hello(PairedPhoneRecord caller, std::optional<QString> appVersion) {
  requireIdentity();
  {
    auto stale = dropStalePending();
    co_await std::move(stale);
  }
  // The first hello of a pending phone proves it received its secret, and that activates it. The
  // caller is an earlier snapshot, so it is checked against the present state; if a parallel hello
  // has already activated the same pair, the active check below lets it through.
  if (caller.state == PhoneRecordState::pending && pending_ && pending_->pairId == caller.pairId) {
    auto activated = activate(*pending_);
    co_await std::move(activated);
  } else if (!active_ || active_->pairId != caller.pairId) {
    refuse(Code::unauthorized, QStringLiteral("not paired"));
  }
  takeAppVersion(caller, appVersion);
  sync::HelloResponse answer;
  answer.desktop = *descriptor_;
  answer.serverTimeMs = now();
  answer.pairState = QStringLiteral("active");
  answer.features = setup_.features ? setup_.features() : QStringList();
  answer.jobLanguages = setup_.jobLanguages ? setup_.jobLanguages() : QStringList{QStringLiteral("en")};
  answer.freeBytes = setup_.freeBytes ? setup_.freeBytes() : std::nullopt;
  co_return answer;
}

// Takes the record by value because pending_, from which it comes, is reset at once.
QCoro::Task<void> PairingController::activate(PairedPhoneRecord record) {
  pendingTimer_->stop();
  pendingDeadline_.reset();
  pending_.reset();
  const qint64 t = now();
  const PairedPhoneRecord copy = record.copyWith({.activatedAtMs = t, .lastSeenMs = t, .state = PhoneRecordState::active});
  std::optional<PairedPhoneRecord> previous = active_;
  active_ = copy;
  undoTimer_->stop();
  // Keeps the phone that was replaced, if there was one, so undoActivation() can put it back until
  // the timer clears this.
  undo_ = std::pair(copy, previous);
  undoDeadline_ = t + PairingTimings::kUndoMs;
  undoTimer_->start(milliseconds(PairingTimings::kUndoMs), [this] {
    undo_.reset();
    undoDeadline_.reset();
    changed();
  });
  // Both writes take their places in the queue here but are awaited last, so listeners hear of the
  // new phone without waiting for the storage.
  auto saved = save();
  auto forgot = setLastForget(std::nullopt);
  closeWindow();
  emitEvent(PhoneActivated{copy, previous});
  changed();
  co_await std::move(saved);
  co_await std::move(forgot);
}

void PairingController::takeAppVersion(const PairedPhoneRecord& caller, const std::optional<QString>& header) {
  // A header that is unfit is ignored, not refused, so it never blocks a hello. "1.4.0" replaces
  // "1.3.0"; "0.0.0", unreadable text and anything over 32 characters change nothing.
  if (!active_ || active_->pairId != caller.pairId || !header) return;
  const QString value = *header;
  if (value == active_->appVersion || value.size() > 32) return;
  try {
    if (sync::compareAppVersions(value, QStringLiteral("0.0.0")) <= 0) return;
  } catch (const sync::FormatError&) {
    return;
  }
  active_ = active_->copyWith({.appVersion = value});
  // The undo entry holds its own copy of the record, so it is refreshed too; a later undo then
  // reports the current version.
  if (undo_ && undo_->first.pairId == active_->pairId) undo_->first = *active_;
  changed();
  auto saved = save();
}

// ---- undo, forget, removal

void PairingController::endUndo() {
  undoTimer_->stop();
  undo_.reset();
  undoDeadline_.reset();
}

QCoro::Task<bool> PairingController::undoActivation() {
  if (!undo_) co_return false;
  // Copied out before endUndo() clears the entry. The previous phone, or none, returns only if the
  // activated one is still active.
  const auto [activated, previous] = *undo_;
  endUndo();
  if (active_ && active_->pairId == activated.pairId) active_ = previous;
  auto saved = save();
  auto forgot = setLastForget(now());
  emitEvent(PhoneRemoved{activated, UnpairCause::undo});
  changed();
  co_await std::move(saved);
  co_await std::move(forgot);
  co_return true;
}

QCoro::Task<void> PairingController::forget() {
  if (!active_) co_return;
  const PairedPhoneRecord record = *active_;
  active_.reset();
  // Also drops the replaced phone kept for undo, so an undo after forgetting cannot bring a phone
  // back.
  endUndo();
  auto saved = save();
  auto forgot = setLastForget(now());
  emitEvent(PhoneRemoved{record, UnpairCause::forget});
  changed();
  co_await std::move(saved);
  co_await std::move(forgot);
}

QCoro::Task<void> PairingController::removeByPhone(PairedPhoneRecord caller) {
  // Matched by pair id, not phone id, so a phone that has paired anew is not removed through its
  // old pairing. No last-forget time is recorded on this path.
  if (active_ && active_->pairId == caller.pairId) {
    const PairedPhoneRecord record = *active_;
    active_.reset();
    endUndo();
    auto saved = save();
    emitEvent(PhoneRemoved{record, UnpairCause::phone});
    changed();
    co_await std::move(saved);
  } else if (pending_ && pending_->pairId == caller.pairId) {
    auto ended = endPending(PairingNotice::stopped);
    co_await std::move(ended);
  }
}

// ---- lifecycle

void PairingController::bindIdentity(sync::DesktopDescriptor descriptor, sync::SpkiFingerprint fingerprint) {
  descriptor_ = std::move(descriptor);
  fingerprint_ = std::move(fingerprint);
}

QCoro::Task<void> PairingController::restore(std::vector<PairedPhoneRecord> records, std::optional<qint64> lastForgetAtMs) {
  lastForgetAtMs_ = lastForgetAtMs;
  bool dropped = false;
  for (PairedPhoneRecord& record : records) {
    if (record.state == PhoneRecordState::pending) {
      // The wait continues from creation: a record made 20000 ms ago gets kPendingMs - 20000. The
      // cap covers a createdAtMs that lies in the future after a clock change, which would
      // otherwise lengthen the wait.
      const qint64 left = std::min(record.createdAtMs + PairingTimings::kPendingMs - now(), PairingTimings::kPendingMs);
      if (left > 0 && !pending_) {
        setPending(std::move(record), left);
      } else {
        dropped = true;
      }
    } else if (!active_) {
      active_ = std::move(record);
    } else {
      dropped = true;
    }
  }
  changed();
  // Expired and surplus records are left out of memory, and saving removes them from the storage
  // too. Without any, nothing is written.
  if (dropped) {
    auto saved = save();
    co_await std::move(saved);
  }
}

// Changes memory only: it neither saves nor sends PhoneRemoved, so the caller has to deal with the
// stored records.
void PairingController::dropAllRecords() {
  pendingTimer_->stop();
  lastSeenTimer_->stop();
  pendingDeadline_.reset();
  active_.reset();
  pending_.reset();
  endUndo();
  lastForgetAtMs_.reset();
  changed();
}

QCoro::Task<void> PairingController::flush() {
  // A last-seen time still waiting for its timer is queued now, ahead of the turn taken below, so
  // waiting for that turn covers this write as well.
  if (lastSeenTimer_->isActive()) {
    lastSeenTimer_->stop();
    auto saved = save();
  }
  auto turn = saves_.take();
  auto waited = turn->wait();
  co_await std::move(waited);
}

void PairingController::dispose() {
  if (disposed_) return;
  // Set first, so the steps below cannot call the owner back.
  disposed_ = true;
  windowOpen_ = false;
  viewShown_ = false;
  endQrTokens();
  linkToken_.reset();
  // The other two timers are covered elsewhere: endQrTokens() stops the rotation timer and
  // endSas() the session timer.
  for (auto* timer : {&idleTimer_, &pendingTimer_, &undoTimer_, &lastSeenTimer_}) (*timer)->stop();
  endSas(QStringLiteral("closing"));
}

// ---- persistence

QCoro::Task<void> PairingController::runSaved(std::function<QCoro::Task<void>()> write) {
  // The turn is taken before any suspension, so writes run in the order they were asked for, even
  // when a caller does not await them. The error callback is copied for the same stretch, as the
  // controller may not outlive the write.
  auto turn = saves_.take();
  auto onError = setup_.onSaveError;
  const auto run = liveness_.run();
  auto waited = turn->wait();
  co_await std::move(waited);
  // The owner flushes before it lets the controller go; a write still queued
  // then would reach callbacks whose owner is gone.
  if (run.ended()) co_return;
  try {
    auto written = write();
    co_await std::move(written);
  } catch (...) {
    // A failed write goes to the callback and not to the awaiting caller, so the pairing carries
    // on in memory.
    if (onError) onError(std::current_exception());
  }
}

QCoro::Task<void> PairingController::save() {
  // The list is a snapshot of this moment. A change made while the write is queued needs a save of
  // its own.
  std::vector<PairedPhoneRecord> list;
  if (active_) list.push_back(*active_);
  if (pending_) list.push_back(*pending_);
  auto write = setup_.saveRecords;
  return runSaved([write, list] { return write ? write(list) : []() -> QCoro::Task<void> { co_return; }(); });
}

QCoro::Task<void> PairingController::setLastForget(std::optional<qint64> ms) {
  // Memory changes at once and the write follows in the queue; none is passed on to the callback
  // as the order to clear the time.
  lastForgetAtMs_ = ms;
  auto write = setup_.saveLastForget;
  return runSaved([write, ms] { return write ? write(ms) : []() -> QCoro::Task<void> { co_return; }(); });
}

// ---- number comparison

void PairingController::failSession(SasSession& session, ProtocolError error) {
  sessionTimer_->stop();
  // Wakes every revealSas() call waiting on this answer; take() turns the error into a refusal for
  // the phone.
  session.answer.complete(std::move(error));
}

void PairingController::endSas(const QString& message) {
  if (!session_) return;
  // Taken out of session_ first, so code that runs when the answer completes finds no live
  // session.
  auto session = std::move(session_);
  failSession(*session, errorOf(Code::pairWindowClosed, message));
}

void PairingController::onSessionTimer(const QString& id) {
  // The id guards against a timer run meant for an earlier session.
  if (!session_ || session_->id != id) return;
  auto session = std::move(session_);
  failSession(*session, errorOf(Code::sasTimeout, QStringLiteral("no answer in time")));
  // Only a compare whose digits were on screen counts as a stop and leaves a notice; one that
  // never got that far ends quietly.
  if (session->digits) {
    ++compareStops_;
    notice_ = PairingNotice::stopped;
  }
  changed();
}

QCoro::Task<sync::SasStartResponse> PairingController::startSas(sync::SasStartRequest request, QHostAddress caller) {
  requireView();
  requireIdentity();
  const QString key = rateLimitKey(caller);
  retryLimit(sasPerIp_, key);
  retryLimit(sasGlobal_, QStringLiteral("*"));
  if (session_) refuse(Code::sasBusy, QStringLiteral("another compare is live"));
  // Counted only after the busy check, so a phone turned away because another compare is live does
  // not use up its attempts.
  sasPerIp_.hit(key);
  sasGlobal_.hit(QStringLiteral("*"));
  auto session = std::make_unique<SasSession>();
  session->id = newUuid();
  session->phoneName = cleanPhoneName(request.name);
  session->nonceD = sync::secureRandomBytes(sync::kNonceBytes);
  session->expiresAt = now() + PairingTimings::kCompareMs;
  session->rateKey = key;
  // The request is moved last, after its name has been read. It holds the commitment, which the
  // phone thus gave before it learns nonceD, so it cannot pick its own nonce to suit.
  session->start = std::move(request);
  session_ = std::move(session);
  const QString id = session_->id;
  sessionTimer_->start(milliseconds(PairingTimings::kCompareMs), [this, id] { onSessionTimer(id); });
  notice_.reset();
  armIdle();
  changed();
  co_return sync::SasStartResponse{session_->id, session_->nonceD, *descriptor_};
}

QCoro::Task<sync::PairResponse> PairingController::revealSas(sync::PairRequest request, QHostAddress caller) {
  requireView();
  requireIdentity();
  const QString key = rateLimitKey(caller);
  retryLimit(pairFailures_, key);
  if (!session_ || session_->id != request.sasSessionId.value_or(QString())) {
    pairFailures_.hit(key);
    refuse(Code::sasSessionUnknown, QStringLiteral("no such session"));
  }
  const auto& startKey = session_->start.phonePubKey;
  const bool sameKey = startKey.size() == request.phonePubKey.size() &&
                       sync::constantTimeEquals(startKey, request.phonePubKey);
  // The reveal must come from the phone that began, with the same id and key. The digits are
  // computed from the key of the start request, so another key here would pair something the user
  // did not compare.
  if (request.phoneId != session_->start.phoneId || !sameKey) {
    pairFailures_.hit(key);
    refuse(Code::badRequest, QStringLiteral("not the phone that began"));
  }
  if (!request.nonceP || !sync::verifySasCommitment(session_->start.commitP, *request.nonceP)) {
    pairFailures_.hit(key);
    refuse(Code::sasCommitMismatch, QStringLiteral("commitment"));
  }
  armIdle();
  // A repeated reveal, sent after a lost connection for example, keeps the first request and the
  // digits already on screen, and simply waits for the same answer.
  if (!session_->reveal) session_->reveal = request;
  if (!session_->digits) {
    session_->digits =
        sync::computeSas(fingerprint_->bytes(), session_->nonceD, *request.nonceP, session_->start.phonePubKey);
  }
  ++inFlight_;
  changed();
  // The wait uses a copy, since session_ may be moved out and destroyed before the user decides.
  auto answer = session_->answer;
  const auto run = liveness_.run();
  auto waited = answer.wait();
  const auto result = co_await std::move(waited);
  if (!run.ended()) {
    --inFlight_;
    maybeRotate();
  }
  co_return take(result);
}

QCoro::Task<void> PairingController::confirmSas() {
  if (!session_ || !session_->digits) co_return;
  requireIdentity();
  // Taken before the first suspension, so a second confirm finds no session and does nothing. The
  // reveal is present whenever the digits are, as revealSas() sets it first.
  auto session = std::move(session_);
  sessionTimer_->stop();
  succeeded(session->rateKey);
  const sync::PairRequest& reveal = *session->reveal;
  const QByteArray secret = sync::secureRandomBytes(sync::kPairSecretBytes);
  // Uses the name from the start request, which is the one compare() showed to the user, not the
  // one in the reveal.
  PairedPhoneRecord record = newPending(reveal.phoneId, session->phoneName, reveal.platform, reveal.appVersion,
                                        reveal.features, reveal.phonePubKey, secret);
  record.sasSessionId = session->id;
  setPending(record, PairingTimings::kPendingMs);
  const sync::PairResponse answer = response(record, secret);
  changed();
  auto saved = save();
  co_await std::move(saved);
  // The phone gets its secret only after the write has finished or its failure has been reported.
  session->answer.complete(answer);
}

void PairingController::rejectSas() {
  if (!session_) return;
  auto session = std::move(session_);
  failSession(*session, errorOf(Code::sasRejected, QStringLiteral("the PC said no")));
  ++compareStops_;
  notice_ = PairingNotice::stopped;
  changed();
}

sync::SasExtendResponse PairingController::extendSas(const QString& sessionId) {
  const qint64 t = now();
  if (!session_ || session_->id != sessionId || t >= session_->expiresAt) {
    refuse(Code::sasSessionUnknown, QStringLiteral("no such session"));
  }
  // Two requests close together count as one, for instance when both sides ask. After an extension
  // at 50000, a call at 50400 gets kCompareMs - 400 and uses up none of the extensions.
  if (session_->lastExtendAt && t - *session_->lastExtendAt < 1'000) return {session_->expiresAt - t};
  if (session_->extensions >= PairingTimings::kMaxExtensions) refuse(Code::sasExtendLimit, QStringLiteral("no more time"));
  ++session_->extensions;
  session_->lastExtendAt = t;
  // Counted from now, not added to the old expiry, so time still left is not carried over.
  session_->expiresAt = t + PairingTimings::kCompareMs;
  const QString id = session_->id;
  sessionTimer_->start(milliseconds(PairingTimings::kCompareMs), [this, id] { onSessionTimer(id); });
  armIdle();
  changed();
  return {PairingTimings::kCompareMs};
}

// Uses the same counter as the phone's requests. A repeat within a second also returns true,
// though it adds no time.
bool PairingController::extendSasLocally() {
  if (!session_) return false;
  try {
    extendSas(session_->id);
    return true;
  } catch (const ProtocolRefusal&) {
    return false;
  }
}

QCoro::Task<void> PairingController::abortSas(const QString& sessionId) {
  if (session_ && session_->id == sessionId) {
    auto session = std::move(session_);
    failSession(*session, errorOf(Code::sasSessionUnknown, QStringLiteral("aborted")));
    if (session->digits) {
      ++compareStops_;
      notice_ = PairingNotice::stoppedOnPhone;
    }
    changed();
  } else if (pending_ && pending_->sasSessionId == sessionId) {
    auto ended = endPending(PairingNotice::stoppedOnPhone);
    co_await std::move(ended);
  }
}

}  // namespace vn::phonelink
