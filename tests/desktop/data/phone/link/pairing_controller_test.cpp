// The pairing controller on a clock that moves only when told: token and
// compare pairing, the pending window, activation and undo, the limits,
// restore and the delayed last-seen save.
#include "desktop/data/phone/link/desktop_identity.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/sync/link/base64url.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace vn::phonelink {
namespace {

using namespace std::chrono_literals;
using sync::PairingErrorCode;

// Made once and shared, so the fingerprint given to the controller and the one used to work out
// the expected compare digits are the same.
const DesktopIdentity& identity() {
  static const DesktopIdentity made = generateDesktopIdentity("5a0f8fad-d9cb-469f-a165-70867728950e");
  return made;
}

const QHostAddress kPhoneAddress("192.168.1.20");

// A phone: its id, key and, for compares, its nonce.
struct TestPhone {
  QString id;
  // Key and nonce are fixed fillers that differ between phones, which lets a test mix one phone's
  // key with another's id or swap the nonce alone.
  QByteArray key = QByteArray(32, 'k');
  QByteArray nonce = QByteArray(16, 'n');

  sync::PairRequest withToken(const QString& token) const {
    sync::PairRequest r;
    r.token = token;
    r.phoneId = id;
    r.name = id + " phone";
    r.phonePubKey = key;
    r.platform = "android";
    r.appVersion = "2.0.0";
    r.features = {"library"};
    return r;
  }
  // Sends the SHA-256 hash of the nonce, not the nonce. The phone is thereby bound to a value that
  // it discloses later in reveal().
  sync::SasStartRequest sasStart() const {
    return {id, id + " phone", key, QCryptographicHash::hash(nonce, QCryptographicHash::Sha256), "ios", "2.0.0"};
  }
  sync::PairRequest reveal(const QString& session) const {
    sync::PairRequest r = withToken({});
    // Assigning even an empty string makes the optional token present, so it must be reset for the
    // request to count as a compare reveal.
    r.token.reset();
    r.sasSessionId = session;
    r.nonceP = nonce;
    return r;
  }
  // Builds the authorization text from the pair id and the encoded secret. The controller keeps
  // just the secret's hash, so tests need the pairing answer to make it.
  static QString header(const sync::PairResponse& answer) {
    return "VN " + answer.pairId + ":" + sync::b64urlEncode(answer.pairSecret);
  }
};

struct ControllerFixture : ::testing::Test {
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'700'000'000'000);
  // Holds one full list per successful save, so the last entry stands for what storage contains
  // now.
  std::vector<std::vector<PairedPhoneRecord>> saves;
  std::vector<std::optional<qint64>> forgets;
  std::vector<QString> saveErrors;
  bool failSaves = false;
  std::vector<PairingEvent> events;
  // Declared after the lists that its callbacks fill, so it is destroyed before them.
  std::unique_ptr<PairingController> controller;
  TestPhone ann{"ann"};
  TestPhone bob{"bob", QByteArray(32, 'b'), QByteArray(16, 'o')};

  void SetUp() override {
    PairingSetup setup;
    setup.saveRecords = [this](std::vector<PairedPhoneRecord> list) -> QCoro::Task<void> {
      // Throws before recording anything, so a failed save leaves no entry in the list of saves.
      if (failSaves) throw std::runtime_error("keyring locked");
      saves.push_back(std::move(list));
      co_return;
    };
    // An empty value is passed on when the stored last-forget time is to be cleared.
    setup.saveLastForget = [this](std::optional<qint64> ms) -> QCoro::Task<void> {
      forgets.push_back(ms);
      co_return;
    };
    setup.onSaveError = [this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        saveErrors.push_back(QString::fromUtf8(x.what()));
      }
    };
    setup.features = [] { return QStringList{}; };
    setup.jobLanguages = [] { return QStringList{"en"}; };
    setup.clock = clock;
    controller = std::make_unique<PairingController>(setup);
    controller->onEvent = [this](const PairingEvent& e) { events.push_back(e); };
    // Pairing answers carry this descriptor, and the compare digits depend on the fingerprint, so
    // the identity is bound before any test opens the window.
    controller->bindIdentity(sync::DesktopDescriptor::ofThisDesktop(identity().id(), "Desk"),
                             identity().fingerprint());
  }

  sync::PairResponse pair(const TestPhone& phone, const QString& token, const QHostAddress& from = kPhoneAddress) {
    return test::await(controller->pairWithToken(phone.withToken(token), from));
  }
  // The refusal of a request that must fail.
  template <class Task>
  sync::ProtocolError refusal(Task&& task) {
    try {
      test::await(std::forward<Task>(task));
    } catch (const ProtocolRefusal& r) {
      return r.error();
    }
    // Reached when the task succeeded. The failure is recorded and an empty error returned, so the
    // caller's own checks still run; exceptions other than a protocol refusal pass through.
    ADD_FAILURE() << "not refused";
    return {};
  }
  // authenticate() throws directly instead of returning a task, so it needs its own helper.
  sync::ProtocolError authRefusal(const QString& header) {
    try {
      controller->authenticate(header);
    } catch (const ProtocolRefusal& r) {
      return r.error();
    }
    ADD_FAILURE() << "authenticated";
    return {};
  }
  // Goes through authenticate() first, as hello() takes its result. An outdated secret therefore
  // fails here before the greeting is handled.
  sync::HelloResponse hello(const sync::PairResponse& answer, std::optional<QString> app = std::nullopt) {
    return test::await(controller->hello(controller->authenticate(TestPhone::header(answer)), app));
  }
  // The condition never holds, so this waits the full 20 ms of real time and lets work set off by
  // the manual clock finish. The manual clock itself does not move.
  void settle() { test::waitUntil([] { return false; }, 20ms); }
};

TEST_F(ControllerFixture, TokenPairingThenHelloActivatesAndClosesTheWindow) {
  controller->openWindow();
  const QString token = *controller->currentToken();
  // 16 bytes are 128 bits, and at 6 bits per character without padding that takes 22 characters.
  EXPECT_EQ(token.size(), 22);
  EXPECT_EQ(sync::b64urlDecode(token).size(), 16);
  const auto answer = pair(ann, token);
  EXPECT_EQ(answer.pairSecret.size(), 32);
  EXPECT_EQ(answer.activateWithinMs, 120'000);
  EXPECT_EQ(answer.desktop.id, identity().id());
  // Pairing alone does not make the phone active. The record is saved as pending, and the phone
  // has 120 s to prove with a hello that it received the secret.
  EXPECT_EQ(controller->stage(), WindowStage::finishing);
  ASSERT_EQ(saves.size(), 1u);
  ASSERT_EQ(saves[0].size(), 1u);
  // Only the secret's hash is kept.
  EXPECT_EQ(saves[0][0].secretHashB64, sync::b64urlEncode(sync::secretHash(answer.pairSecret)));
  EXPECT_EQ(saves[0][0].tokenId, token);
  EXPECT_EQ(saves[0][0].state, PhoneRecordState::pending);

  // This hello turns the pending record into the active one, takes the newer app version, closes
  // the window, raises the activation event and clears the last-forget time.
  const auto greeting = hello(answer, "2.1.0+77");
  EXPECT_EQ(greeting.pairState, "active");
  EXPECT_EQ(greeting.formats, sync::desktopAudioFormats());
  EXPECT_FALSE(controller->windowOpen());
  ASSERT_TRUE(controller->active());
  EXPECT_EQ(controller->active()->state, PhoneRecordState::active);
  EXPECT_EQ(controller->active()->appVersion, "2.1.0+77");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(std::get<PhoneActivated>(events[0]).previous);
  EXPECT_EQ(forgets, std::vector<std::optional<qint64>>{std::nullopt});
  // The window is closed now: pairing is refused; a wrong secret is unknown.
  const auto closed = refusal(controller->pairWithToken(bob.withToken(token), kPhoneAddress));
  EXPECT_EQ(closed.code, PairingErrorCode::pairWindowClosed);
  EXPECT_EQ(closed.message, "pairing is closed");
  // The pair id is right and just the secret is wrong, yet the answer is the plain "not paired".
  const auto wrong = authRefusal("VN " + answer.pairId + ":" + sync::b64urlEncode(QByteArray(32, 'x')));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.message, "not paired");
}

// A phone that lost the first answer can ask again with the same token. It keeps its pair id but
// gets a new secret, since the old one cannot be recovered from its hash; the first secret stops
// working.
TEST_F(ControllerFixture, AUsedTokenGivesTheSamePhoneANewSecretAndRefusesOthers) {
  controller->openWindow();
  const QString token = *controller->currentToken();
  const auto first = pair(ann, token);
  const qint64 deadline = *controller->pendingDeadlineMs();
  clock->advance(30s);
  const auto again = pair(ann, token);
  EXPECT_EQ(again.pairId, first.pairId);
  EXPECT_NE(again.pairSecret, first.pairSecret);
  EXPECT_EQ(*controller->pendingDeadlineMs(), deadline);  // the repeat does not extend the window
  // 30 s of the 120 s have gone, so 90,000 ms remain.
  EXPECT_EQ(again.activateWithinMs, 90'000);
  EXPECT_EQ(authRefusal(TestPhone::header(first)).code, PairingErrorCode::unauthorized);
  EXPECT_EQ(controller->authenticate(TestPhone::header(again)).pairId, first.pairId);

  const auto used = refusal(controller->pairWithToken(bob.withToken(token), kPhoneAddress));
  EXPECT_EQ(used.status, 409);
  EXPECT_EQ(used.code, PairingErrorCode::pairTokenUsed);
  EXPECT_EQ(used.message, "token already used");
  // Ann's key with Bob's id is another phone too.
  TestPhone impostor{"bob", ann.key};
  EXPECT_EQ(refusal(controller->pairWithToken(impostor.withToken(token), kPhoneAddress)).code,
            PairingErrorCode::pairTokenUsed);
}

// A code lives 300 s from its own creation, and making a new one does not cancel it. The first
// code is used at 100 + 199 = 299 s and still works.
TEST_F(ControllerFixture, OlderQrCodesStayValidUntilTheirOwnExpiry) {
  controller->openWindow();
  const QString first = *controller->currentToken();
  clock->advance(100s);
  controller->newQrCode();
  EXPECT_NE(*controller->currentToken(), first);
  clock->advance(199s);  // 299 s after the first code
  EXPECT_EQ(pair(ann, first).pairId.size(), 36);
  // Closing and reopening drops the pairing just begun, so the next code starts from a fresh
  // window.
  controller->closeWindow();
  controller->openWindow();
  const QString next = *controller->currentToken();
  // At exactly 300 s the code is already expired: the end of its lifetime is exclusive.
  clock->advance(300s);
  const auto expired = refusal(controller->pairWithToken(bob.withToken(next), kPhoneAddress));
  EXPECT_EQ(expired.status, 410);
  EXPECT_EQ(expired.message, "unknown or expired");
}

TEST_F(ControllerFixture, FailedAttemptsAreLimitedPerAddress) {
  controller->openWindow();
  const QHostAddress two("127.0.0.2");
  // Five failures at 0 to 4 s fill the address's allowance. The sixth attempt comes at 5 s, and
  // the oldest failure leaves the 60 s window 55,000 ms later.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(refusal(controller->pairWithToken(ann.withToken("nope"), two)).status, 410) << i;
    clock->advance(1s);
  }
  const auto limited = refusal(controller->pairWithToken(ann.withToken("nope"), two));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.code, PairingErrorCode::pairRateLimited);
  EXPECT_EQ(limited.retryAfterMs, 55'000);
  // The mapped form is the same caller; another address is not limited.
  EXPECT_EQ(refusal(controller->pairWithToken(ann.withToken("nope"), QHostAddress("::ffff:127.0.0.2"))).status, 429);
  EXPECT_EQ(refusal(controller->pairWithToken(ann.withToken("nope"), QHostAddress("127.0.0.3"))).status, 410);
  // A success resets the address's count.
  clock->advance(56s);
  // At 61 s the failures from 2, 3 and 4 s would still count. Without the reset the loop below
  // would be limited after two more; with it, all five get the normal 410.
  pair(ann, *controller->currentToken(), two);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(refusal(controller->pairWithToken(ann.withToken("x"), two)).status, 410);
}

TEST_F(ControllerFixture, APendingPairingWithoutHelloLapsesAndTheUsedCodeIsReplaced) {
  controller->openWindow();
  const QString token = *controller->currentToken();
  const auto answer = pair(ann, token);
  // The 120 s for the hello run out. The pending record goes from memory and storage, and since
  // its token is spent, the window returns to the code stage with a new one.
  clock->advance(120s);
  settle();
  EXPECT_FALSE(controller->pending());
  EXPECT_EQ(controller->notice(), PairingNotice::stopped);
  EXPECT_NE(controller->currentToken(), token);
  EXPECT_EQ(controller->stage(), WindowStage::code);
  EXPECT_EQ(authRefusal(TestPhone::header(answer)).code, PairingErrorCode::unauthorized);
  EXPECT_TRUE(saves.back().empty());
}

// Activating a second phone replaces the first at once, but its record is kept for a short time so
// that undoActivation() can restore it. The checks place the end of that time after 9 s and no
// later than 20 s.
TEST_F(ControllerFixture, ANewPhoneReplacesTheOldOneAndUndoBringsItBack) {
  controller->openWindow();
  const auto annAnswer = pair(ann, *controller->currentToken());
  hello(annAnswer);
  const PairedPhoneRecord annRecord = *controller->active();
  clock->advance(20s);
  EXPECT_FALSE(test::await(controller->undoActivation()));  // Ann's undo window has passed

  // The earlier hello closed the window, so it must be opened again before another phone can pair.
  controller->openWindow();
  const auto bobAnswer = pair(bob, *controller->currentToken());
  hello(bobAnswer);
  ASSERT_EQ(events.size(), 2u);
  // The event carries the replaced record, while the replaced phone's secret is refused from this
  // moment.
  EXPECT_EQ(std::get<PhoneActivated>(events[1]).previous->pairId, annRecord.pairId);
  EXPECT_EQ(authRefusal(TestPhone::header(annAnswer)).code, PairingErrorCode::unauthorized);
  clock->advance(9s);
  EXPECT_TRUE(test::await(controller->undoActivation()));
  EXPECT_EQ(controller->active()->pairId, annRecord.pairId);
  const auto& removed = std::get<PhoneRemoved>(events.back());
  EXPECT_EQ(removed.record.phoneId, "bob");
  EXPECT_EQ(removed.cause, UnpairCause::undo);
  // Undo removes the new phone like a forget: the last-forget time is set to now, and storage
  // holds the restored record alone.
  EXPECT_EQ(forgets.back(), clock->nowMs());
  EXPECT_EQ(saves.back().size(), 1u);
  EXPECT_EQ(saves.back()[0].pairId, annRecord.pairId);
  // An undo can be used once; the second call finds nothing to bring back.
  EXPECT_FALSE(test::await(controller->undoActivation()));
}

TEST_F(ControllerFixture, OnlyARealNewerAppVersionIsTaken) {
  controller->openWindow();
  const auto answer = pair(ann, *controller->currentToken());
  hello(answer);
  // The rows build on each other, as the controller keeps its state: once 2.1.0+77 is taken,
  // "garbage" must leave it in place and 3.0.0 then replaces it. Reordering them changes the
  // expected values.
  const struct {
    const char* header;
    const char* kept;
  } cases[] = {{"1.3", "2.0.0"}, {"0.0.0", "2.0.0"}, {"1.2.3+aaaaaaaaaaaaaaaaaaaaaaaaaaa", "2.0.0"},
               {"2.1.0+77", "2.1.0+77"}, {"garbage", "2.1.0+77"}, {"3.0.0", "3.0.0"}};
  for (const auto& c : cases) {
    hello(answer, QString(c.header));
    EXPECT_EQ(controller->active()->appVersion, c.kept) << c.header;
  }
}

TEST_F(ControllerFixture, RestoreKeepsWhatIsStillValidAndRewritesStorage) {
  PairedPhoneRecord pending;
  pending.phoneId = "p";
  pending.pairId = "pending-1";
  pending.state = PhoneRecordState::pending;
  // Created 100 s ago with 120 s to activate, so it is still valid and must get a deadline 20 s
  // from now, not a full new period.
  pending.createdAtMs = clock->nowMs() - 100'000;
  PairedPhoneRecord active = pending;
  active.pairId = "active-1";
  active.state = PhoneRecordState::active;
  PairedPhoneRecord second = active;
  second.pairId = "active-2";
  // Of the two active records the first in the list wins. Because one was dropped, the shortened
  // list of one pending and one active record is written back.
  test::await(controller->restore({pending, active, second}, 5));
  EXPECT_EQ(controller->pendingDeadlineMs(), clock->nowMs() + 20'000);
  EXPECT_EQ(controller->active()->pairId, "active-1");
  EXPECT_EQ(controller->lastForgetAtMs(), 5);
  ASSERT_EQ(saves.size(), 1u);  // the second active record is gone from storage
  EXPECT_EQ(saves[0].size(), 2u);

  saves.clear();
  // This second controller has no earlier state and sets just the save callback and the clock.
  PairingController fresh({.saveRecords = [this](auto list) -> QCoro::Task<void> {
                             saves.push_back(list);
                             co_return;
                           },
                           .clock = clock});
  // 130 s is past the 120 s limit, so the record is dropped on restore and storage is rewritten
  // with an empty list.
  pending.createdAtMs = clock->nowMs() - 130'000;
  test::await(fresh.restore({pending}, std::nullopt));
  EXPECT_FALSE(fresh.pending());
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_TRUE(saves[0].empty());
}

TEST_F(ControllerFixture, LastSeenReachesStorageOncePerMinute) {
  controller->openWindow();
  const auto answer = pair(ann, *controller->currentToken());
  hello(answer);
  // Writes out whatever the hello left waiting, so that the count taken next is a steady starting
  // point.
  test::await(controller->flush());
  const size_t before = saves.size();
  // The calls come at 0, 5 and so on up to 45 s, and the clock ends at 50 s. None of them causes a
  // save of its own; they share the one due 60 s after the first.
  for (int i = 0; i < 10; ++i) {
    controller->authenticate(TestPhone::header(answer));
    clock->advance(5s);
  }
  settle();
  EXPECT_EQ(saves.size(), before);
  clock->advance(10s);  // 60 s after the first
  settle();
  ASSERT_EQ(saves.size(), before + 1);
  // The save at 60 s stores the newest contact, made at 45 s, and not the one that started the
  // delay: 60 - 45 = 15 s ago.
  EXPECT_EQ(saves.back()[0].lastSeenMs, clock->nowMs() - 15'000);
}

TEST_F(ControllerFixture, AFailedSaveIsReportedAndTheNextSaveWritesEverything) {
  controller->openWindow();
  failSaves = true;
  // The save fails, but the phone still gets its answer and the error goes to the error callback.
  const auto answer = pair(ann, *controller->currentToken());
  EXPECT_EQ(saveErrors, std::vector<QString>{"keyring locked"});
  EXPECT_TRUE(controller->pending());  // memory keeps the pairing
  failSaves = false;
  // A save writes the whole list and not a change, so the one caused by this hello makes up for
  // the failed one.
  hello(answer);
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.back().size(), 1u);
  EXPECT_EQ(saves.back()[0].state, PhoneRecordState::active);
}

// A link token lives 900 s and holds the window open without the view, while the code shown in the
// view is withdrawn. When the link runs out, the window closes without a notice.
TEST_F(ControllerFixture, ALinkKeepsTheWindowAfterTheViewIsLeftUntilItExpires) {
  controller->openWindow();
  const QString link = *controller->renewLinkToken();
  controller->leaveView();
  EXPECT_TRUE(controller->windowOpen());
  EXPECT_FALSE(controller->currentToken());
  clock->advance(899s);
  EXPECT_TRUE(controller->windowOpen());
  clock->advance(1s);
  EXPECT_FALSE(controller->windowOpen());
  EXPECT_FALSE(controller->notice());

  // With the view shown and nothing done, the window closes after 600 s.
  controller->openWindow();
  clock->advance(599s);
  // Counts as activity and restarts the 600 s idle time, so the window lives 599 s before this
  // call and 600 s after it.
  controller->touch();
  clock->advance(599s);
  EXPECT_TRUE(controller->windowOpen());
  clock->advance(1s);
  EXPECT_FALSE(controller->windowOpen());
  EXPECT_EQ(controller->notice(), PairingNotice::idleClosed);
  // The closed window is checked before the token, so an old link gets the window error and not
  // the one for an expired token.
  EXPECT_EQ(refusal(controller->pairWithToken(ann.withToken(link), kPhoneAddress)).code,
            PairingErrorCode::pairWindowClosed);
}

TEST_F(ControllerFixture, CompareConfirmedPairsThePhone) {
  controller->openWindow();
  const auto started = test::await(controller->startSas(ann.sasStart(), kPhoneAddress));
  EXPECT_EQ(started.nonceD.size(), 16);
  EXPECT_EQ(controller->stage(), WindowStage::code);  // no numbers before the reveal
  // A QCoro task starts running when called, so both reveals are registered here although their
  // answers are awaited after the confirmation. Awaiting one now would block, as nobody has
  // confirmed yet.
  auto first = controller->revealSas(ann.reveal(started.sasSessionId), kPhoneAddress);
  auto second = controller->revealSas(ann.reveal(started.sasSessionId), kPhoneAddress);
  ASSERT_TRUE(controller->compare());
  // The digits come from the desktop's fingerprint, both nonces and the phone's key, so a
  // difference in any of these between the two sides is meant to show up as different numbers.
  EXPECT_EQ(controller->compare()->digits, sync::computeSas(identity().fingerprint().bytes(), started.nonceD,
                                                            ann.nonce, ann.key));
  EXPECT_EQ(controller->compare()->phoneName, "ann phone");
  EXPECT_EQ(controller->stage(), WindowStage::comparing);
  test::await(controller->confirmSas());
  const auto a = test::await(std::move(first));
  const auto b = test::await(std::move(second));
  EXPECT_EQ(a, b);  // every waiting reveal gets the one answer
  EXPECT_EQ(controller->stage(), WindowStage::finishing);
  // The pending record remembers its session, which is how a later abort from the phone finds it.
  EXPECT_EQ(controller->pending()->sasSessionId, started.sasSessionId);
  hello(a);
  EXPECT_EQ(controller->active()->phoneId, "ann");
}

// Walks one controller through the refusals and endings in sequence. The counts of stops add up
// along the way, so the order of the sections matters.
TEST_F(ControllerFixture, CompareRefusalsAndEndings) {
  controller->openWindow();
  const auto started = test::await(controller->startSas(ann.sasStart(), kPhoneAddress));
  // Busy, wrong phone, wrong nonce, unknown session.
  const auto busy = refusal(controller->startSas(bob.sasStart(), QHostAddress("192.168.1.21")));
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.message, "another compare is live");
  EXPECT_EQ(refusal(controller->revealSas(bob.reveal(started.sasSessionId), kPhoneAddress)).message,
            "not the phone that began");
  // The nonce no longer matches the hash sent at the start. The reveal is refused, but the session
  // lives on, as the correct reveal further down shows.
  TestPhone lying = ann;
  lying.nonce = QByteArray(16, 'z');
  const auto commit = refusal(controller->revealSas(lying.reveal(started.sasSessionId), kPhoneAddress));
  EXPECT_EQ(commit.status, 400);
  EXPECT_EQ(commit.code, PairingErrorCode::sasCommitMismatch);
  EXPECT_EQ(refusal(controller->revealSas(ann.reveal("other"), kPhoneAddress)).code,
            PairingErrorCode::sasSessionUnknown);

  // "Don't match".
  auto waiting = controller->revealSas(ann.reveal(started.sasSessionId), kPhoneAddress);
  // Ends the compare from the desktop side. The reveal that is still waiting receives the refusal,
  // and the stop is counted.
  controller->rejectSas();
  const auto rejected = refusal(std::move(waiting));
  EXPECT_EQ(rejected.status, 403);
  EXPECT_EQ(rejected.message, "the PC said no");
  EXPECT_EQ(controller->notice(), PairingNotice::stopped);
  EXPECT_EQ(controller->compareStops(), 1);

  // Extensions: two within a second count once, the eleventh is refused.
  clock->advance(1s);
  const auto next = test::await(controller->startSas(ann.sasStart(), kPhoneAddress));
  // An extension sets the expiry to 120 s from now. The call 500 ms later is accepted but changes
  // nothing, so it reports 119,500 ms.
  EXPECT_EQ(controller->extendSas(next.sasSessionId).expiresInMs, 120'000);
  clock->advance(500ms);
  EXPECT_EQ(controller->extendSas(next.sasSessionId).expiresInMs, 119'500);
  // The first call counted as one extension and the one after 500 ms did not, so these nine bring
  // the total to ten.
  for (int i = 1; i < 10; ++i) {
    clock->advance(1s);
    controller->extendSas(next.sasSessionId);
  }
  clock->advance(1s);
  // extendSas() throws directly, while refusal() expects a task, so the call is wrapped in a small
  // coroutine that carries the exception.
  EXPECT_EQ(refusal([&]() -> QCoro::Task<void> {
              controller->extendSas(next.sasSessionId);
              co_return;
            }()).code,
            PairingErrorCode::sasExtendLimit);
  // The desktop's own extension falls under the same limit and reports it by returning false
  // instead of throwing.
  EXPECT_FALSE(controller->extendSasLocally());
  // Expiry with numbers shown counts a stop; the waiting reveal times out.
  auto late = controller->revealSas(ann.reveal(next.sasSessionId), kPhoneAddress);
  clock->advance(120s);
  const auto timedOut = refusal(std::move(late));
  EXPECT_EQ(timedOut.status, 408);
  EXPECT_EQ(controller->compareStops(), 2);
}

// Each start is aborted at once, since a live compare would get the next start refused as busy
// before the limits could be seen. The fourth start from one address is refused.
TEST_F(ControllerFixture, CompareStartsAreLimitedPerAddressAndInAll) {
  controller->openWindow();
  for (int i = 0; i < 3; ++i) {
    const auto s = test::await(controller->startSas(ann.sasStart(), kPhoneAddress));
    test::await(controller->abortSas(s.sasSessionId));
  }
  EXPECT_EQ(refusal(controller->startSas(ann.sasStart(), kPhoneAddress)).code, PairingErrorCode::pairRateLimited);
  // Seven starts from seven other addresses bring the total to ten. The next one comes from an
  // address not used before, so its refusal can come just from the limit over all addresses.
  for (int i = 0; i < 7; ++i) {
    const auto s = test::await(controller->startSas(ann.sasStart(), QHostAddress(QString("10.0.0.%1").arg(i + 1))));
    test::await(controller->abortSas(s.sasSessionId));
  }
  const auto global = refusal(controller->startSas(ann.sasStart(), QHostAddress("10.0.0.99")));
  EXPECT_EQ(global.status, 429);
  EXPECT_GT(*global.retryAfterMs, 0);
}

// After the confirmation the compare is over, but the phone can still back out. An abort with the
// matching session id removes the pending pairing; an unknown id is ignored without an error.
TEST_F(ControllerFixture, AbortAfterConfirmEndsThePendingPairing) {
  controller->openWindow();
  const auto started = test::await(controller->startSas(ann.sasStart(), kPhoneAddress));
  auto revealed = controller->revealSas(ann.reveal(started.sasSessionId), kPhoneAddress);
  test::await(controller->confirmSas());
  test::await(std::move(revealed));
  ASSERT_TRUE(controller->pending());
  test::await(controller->abortSas("unknown"));
  EXPECT_TRUE(controller->pending());
  test::await(controller->abortSas(started.sasSessionId));
  EXPECT_FALSE(controller->pending());
  EXPECT_EQ(controller->notice(), PairingNotice::stoppedOnPhone);
}

// Closing the window must answer a waiting reveal, or the phone's request would hang. Unlike a
// rejection or an expiry with numbers shown, this ending is not counted as a stopped compare.
TEST_F(ControllerFixture, ClosingTheWindowEndsALiveCompare) {
  controller->openWindow();
  const auto started = test::await(controller->startSas(ann.sasStart(), kPhoneAddress));
  auto revealed = controller->revealSas(ann.reveal(started.sasSessionId), kPhoneAddress);
  controller->closeWindow();
  const auto closed = refusal(std::move(revealed));
  EXPECT_EQ(closed.status, 403);
  EXPECT_EQ(closed.message, "pairing closed");
  EXPECT_EQ(controller->compareStops(), 0);
}

}  // namespace
}  // namespace vn::phonelink
