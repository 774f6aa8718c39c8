// The pairing limiter, the paired phone record's JSON and its store over
// the serialised secure storage.
#include "desktop/data/phone/link/paired_phone_store.h"
#include "desktop/data/phone/link/sliding_window_limiter.h"
#include "desktop/platform/secrets/secret_backend.h"
#include "tests/support/await_task.h"
#include "tests/support/failing_secrets/failing_secret_backend.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vn::phonelink {
namespace {

using sync::WireJson;

// The limiter reads its time from the lambda, so moving the local variable moves its clock. With
// three hits at 0, 10 and 20 s the limit of 3 is reached, and the wait runs until the oldest
// leaves the window: 1,000,000 + 300,000 - 1,030,000 = 270,000 ms.
TEST(SlidingWindowLimiter, WindowsResetsSweepsAndClocksThatGoBack) {
  qint64 now = 1'000'000;
  SlidingWindowLimiter limiter(3, 300'000, [&] { return now; });
  for (qint64 at : {0, 10'000, 20'000}) {
    now = 1'000'000 + at;
    limiter.hit("a");
  }
  now = 1'030'000;
  EXPECT_EQ(limiter.retryAfter("a"), 270'000);
  now = 1'300'000;
  EXPECT_EQ(limiter.retryAfter("a"), std::nullopt);  // the hit at 0 s is exactly one window old: gone

  // Four hits land at 2,001,000 to 2,004,000 against a limit of 3. The first is dropped, so the
  // wait counts from 2,002,000 and comes to 298,000 ms.
  now = 2'000'000;
  for (int i = 0; i < 4; ++i) {
    now += 1'000;
    limiter.hit("b");
  }
  // Only the three newest stay: the oldest kept is the second hit.
  EXPECT_EQ(limiter.retryAfter("b"), 2'002'000 + 300'000 - now);
  limiter.reset("b");
  EXPECT_EQ(limiter.retryAfter("b"), std::nullopt);

  // A clock that went back pulls future hits to now, so they still expire.
  SlidingWindowLimiter back(1, 60'000, [&] { return now; });
  // The hit lies 1,000,000 ms ahead once the clock has gone back. Left at its own time it would
  // block the key for 1,060,000 ms; moved to now, it blocks for one window, 60,000 ms.
  now = 5'000'000;
  back.hit("c");
  now = 4'000'000;
  EXPECT_EQ(back.retryAfter("c"), 60'000);

  // 63 stale keys and one new hit make 64: the sweep leaves the new key alone.
  SlidingWindowLimiter many(5, 1'000, [&] { return now; });
  // Keys that are never asked about again would otherwise stay in memory. At 10,000 the 63 hits
  // made at 0 are well past the 1,000 ms window, so one entry is left and the threshold is still
  // 64.
  now = 0;
  for (int i = 0; i < 63; ++i) many.hit(QString::number(i));
  now = 10'000;
  many.hit("fresh");
  EXPECT_EQ(many.keyCount(), 1);
  EXPECT_EQ(many.sweepThreshold(), 64);
  EXPECT_THROW(SlidingWindowLimiter(0, 1), std::invalid_argument);
}

// The values are positional and must follow the member order of the record. The two 43-character
// strings have the length of 32 bytes in unpadded base64url, and createdAtMs is 100.
PairedPhoneRecord fullRecord() {
  return {"phone-1", "Ann's phone", "android", "2.1.0", "pair-1", QString(43, u'h'), QString(43, u'k'),
          PhoneRecordState::active, 100, 200, 300, QStringLiteral("tok"), std::nullopt, {"library", "sas"}};
}

// Returns the message of the format error, or "accepted" when the record was read, so a missing
// refusal shows up as a plain text difference in the calling check. Other exception types pass
// through and fail the test.
std::string refusal(const WireJson& json) {
  try {
    PairedPhoneRecord::fromJson(json);
  } catch (const sync::FormatError& e) {
    return e.message().toStdString();
  }
  return "accepted";
}

TEST(PairedPhoneRecord, RoundTripAndStrictReading) {
  const PairedPhoneRecord full = fullRecord();
  EXPECT_EQ(PairedPhoneRecord::fromJson(full.toJson()), full);
  // With the optional values absent, their keys must be left out of the JSON altogether, while an
  // empty feature list is still written as an array. The exact text comparison also fixes the
  // order of the keys.
  PairedPhoneRecord bare = full;
  bare.state = PhoneRecordState::pending;
  bare.activatedAtMs = bare.lastSeenMs = std::nullopt;
  bare.tokenId = std::nullopt;
  bare.features = {};
  EXPECT_EQ(PairedPhoneRecord::fromJson(bare.toJson()), bare);
  EXPECT_EQ(bare.toJson().dump(),
            R"({"phoneId":"phone-1","name":"Ann's phone","platform":"android","appVersion":"2.1.0","pairId":"pair-1",)"
            R"("secretHashB64":")" + std::string(43, 'h') + R"(","phonePubKeyB64":")" + std::string(43, 'k') +
                R"(","state":"pending","createdAtMs":100,"features":[]})");

  // Starts from a new valid record on each call and changes one key, so a refusal can come from
  // that key alone.
  const auto with = [](const char* key, WireJson value) {
    WireJson json = fullRecord().toJson();
    json[key] = std::move(value);
    return json;
  };
  // Two keys are missing, but the error names the state, which fixes the order of the checks.
  WireJson noState = fullRecord().toJson();
  noState.erase("state");
  noState.erase("pairId");
  EXPECT_EQ(refusal(noState), "paired phone: state");  // before any other key
  EXPECT_EQ(refusal(with("state", "Active")), "paired phone: state");
  EXPECT_EQ(refusal(with("createdAtMs", 100.5)), "paired phone: createdAtMs");
  EXPECT_EQ(refusal(with("createdAtMs", "100")), "paired phone: createdAtMs");
  // A whole number written as a floating-point value is refused too: the JSON number type counts,
  // not just the value.
  EXPECT_EQ(refusal(with("createdAtMs", 100.0)), "paired phone: createdAtMs");
  // This is the largest unsigned 64-bit value. It does not fit a signed 64-bit time, where a plain
  // conversion would turn it into -1.
  EXPECT_EQ(refusal(with("createdAtMs", WireJson::parse("18446744073709551615"))), "paired phone: createdAtMs");
  // An optional key may be absent, but when present with the wrong type it refuses the whole
  // record instead of being dropped.
  EXPECT_EQ(refusal(with("activatedAtMs", 5.0)), "paired phone: activatedAtMs");
  EXPECT_EQ(refusal(with("pairId", 5)), "paired phone: pairId");
  EXPECT_EQ(refusal(with("lastSeenMs", "1")), "paired phone: lastSeenMs");
  EXPECT_EQ(refusal(with("tokenId", 1)), "paired phone: tokenId");

  // Features are read leniently, unlike the other keys tested here: a value that is no array gives
  // an empty list, and entries that are not strings are skipped.
  EXPECT_TRUE(PairedPhoneRecord::fromJson(with("features", "library")).features.isEmpty());
  EXPECT_EQ(PairedPhoneRecord::fromJson(with("features", WireJson::array({"a", 1, nullptr, "b"}))).features,
            QStringList({"a", "b"}));
  // An explicit null reads the same as a missing key, and writing the record again leaves the key
  // out.
  const PairedPhoneRecord nullSeen = PairedPhoneRecord::fromJson(with("lastSeenMs", nullptr));
  EXPECT_FALSE(nullSeen.lastSeenMs);
  EXPECT_FALSE(nullSeen.toJson().contains("lastSeenMs"));
}

// Members not named in the change set keep their old values, so an empty set gives an equal
// record. Designated initialisers must follow declaration order, which is why the state comes last
// here.
TEST(PairedPhoneRecord, CopyWithKeepsWhatItIsNotGiven) {
  PairedPhoneRecord pending = fullRecord();
  pending.state = PhoneRecordState::pending;
  pending.activatedAtMs = std::nullopt;
  const PairedPhoneRecord active = pending.copyWith({.activatedAtMs = 900, .lastSeenMs = 900, .state = PhoneRecordState::active});
  EXPECT_EQ(active.state, PhoneRecordState::active);
  EXPECT_EQ(active.activatedAtMs, 900);
  EXPECT_EQ(active.tokenId, pending.tokenId);
  EXPECT_EQ(active.features, pending.features);
  EXPECT_EQ(active.createdAtMs, pending.createdAtMs);
  EXPECT_EQ(active.copyWith({}), active);
}

// The backend is shared with the store so that tests can read and plant the raw stored text.
// Members are initialised in declaration order, so backend, secrets and store must stay in this
// sequence.
struct StoreFixture : ::testing::Test {
  std::shared_ptr<test::FailingSecretBackend> backend = std::make_shared<test::FailingSecretBackend>();
  DeviceSecretStore secrets{backend};
  PairedPhoneStore store{secrets};
  QStringList errors;
  std::vector<PairedPhoneRecord> load() {
    // Loading reports problems through this callback and still returns a list. Format errors are
    // recorded by their own message, others by what().
    return test::await(store.load([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& error) {
        const auto* format = dynamic_cast<const sync::FormatError*>(&error);
        errors << (format ? format->message() : QString::fromUtf8(error.what()));
      }
    }));
  }
};

TEST_F(StoreFixture, SavesLoadsAndRefuses) {
  PairedPhoneRecord pending = fullRecord();
  pending.state = PhoneRecordState::pending;
  pending.pairId = "pair-2";
  test::await(store.save({fullRecord(), pending}));
  EXPECT_TRUE(backend->values.value(kPairedPhoneKey).startsWith(u'['));
  EXPECT_EQ(load(), (std::vector<PairedPhoneRecord>{fullRecord(), pending}));

  // The raw text is kept to show that a refused save changes nothing: the records are checked
  // before anything is written.
  const QString before = backend->values.value(kPairedPhoneKey);
  try {
    test::await(store.save({pending, pending}));
    ADD_FAILURE() << "saved two pending records";
  } catch (const sync::WireArgumentError& e) {
    EXPECT_EQ(e.name(), "records");
    EXPECT_EQ(e.message(), "at most one active and one pending record (AM21)");
  }
  EXPECT_THROW(test::await(store.save({fullRecord(), fullRecord()})), sync::WireArgumentError);
  EXPECT_EQ(backend->values.value(kPairedPhoneKey), before);

  // Saving an empty list removes the key instead of storing an empty array, and loading a missing
  // key is not an error.
  test::await(store.save({}));
  EXPECT_FALSE(backend->values.contains(kPairedPhoneKey));
  EXPECT_TRUE(load().empty());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StoreFixture, LoadsLenientlyAndReportsWhatItSkips) {
  backend->values[kPairedPhoneKey] = QString::fromStdString(fullRecord().toJson().dump());  // one object, no array
  EXPECT_EQ(load(), std::vector<PairedPhoneRecord>{fullRecord()});

  // One bad entry does not cost the others: the number and the record with an unknown state are
  // skipped with one report each, in list order, and the valid third record is loaded.
  WireJson broken = fullRecord().toJson();
  broken["state"] = "gone";
  backend->values[kPairedPhoneKey] =
      QString::fromStdString(WireJson::array({7, broken, fullRecord().toJson()}).dump());
  EXPECT_EQ(load(), std::vector<PairedPhoneRecord>{fullRecord()});
  EXPECT_EQ(errors, QStringList({"paired phone: not an object", "paired phone: state"}));

  errors.clear();
  backend->values[kPairedPhoneKey] = "{not json";
  EXPECT_TRUE(load().empty());
  EXPECT_EQ(errors.size(), 1);
  errors.clear();
  // A failed read gives an empty list plus a report, so a caller that must tell "no phones" from
  // "could not read" has to look at the callback.
  backend->failReads = {kPairedPhoneKey};
  EXPECT_TRUE(load().empty());
  EXPECT_EQ(errors, QStringList{"secure storage read failed"});
}

// The time is stored as decimal text. Missing, unreadable and failed reads all give no value and
// do not throw, so the caller cannot tell them apart.
TEST_F(StoreFixture, LastForgetTime) {
  EXPECT_EQ(test::await(store.loadLastForgetAtMs()), std::nullopt);
  test::await(store.saveLastForgetAtMs(1'700'000'000'123));
  EXPECT_EQ(backend->values.value(kLastForgetKey), "1700000000123");
  EXPECT_EQ(test::await(store.loadLastForgetAtMs()), 1'700'000'000'123);
  backend->values[kLastForgetKey] = "soon";
  EXPECT_EQ(test::await(store.loadLastForgetAtMs()), std::nullopt);
  backend->failReads = {kLastForgetKey};
  EXPECT_EQ(test::await(store.loadLastForgetAtMs()), std::nullopt);
  backend->failReads.clear();
  test::await(store.saveLastForgetAtMs(5));
  test::await(store.save({fullRecord()}));
  // Clearing the records and clearing the last-forget time are separate steps, and a caller that
  // wants both gone must ask for both.
  test::await(store.clearAll());
  EXPECT_FALSE(backend->values.contains(kPairedPhoneKey));
  EXPECT_TRUE(backend->values.contains(kLastForgetKey));  // the last-forget time stays
  test::await(store.clearLastForgetAtMs());
  EXPECT_FALSE(backend->values.contains(kLastForgetKey));
}

}  // namespace
}  // namespace vn::phonelink

namespace vn::phonelink {
namespace {

TEST(PairedPhoneStoreKeyring, RecordsSurviveInTheRealKeyring) {
  if (qEnvironmentVariableIsEmpty("VN_TEST_SECRET_SERVICE")) GTEST_SKIP() << "no test keyring in this run";
  // The process id in the service name keeps runs at the same time from sharing keyring entries.
  const QString service = QStringLiteral("varnolet-test-phones-%1").arg(QCoreApplication::applicationPid());
  DeviceSecretStore secrets(std::make_shared<platform::KeychainSecretBackend>(service));
  PairedPhoneStore store(secrets);
  test::await(store.save({fullRecord()}));
  // A second store has to get the records through the secret store, not from anything the first
  // one kept. The clearAll() below also removes the entry from the real keyring.
  PairedPhoneStore reopened(secrets);
  EXPECT_EQ(test::await(reopened.load({})), std::vector<PairedPhoneRecord>{fullRecord()});
  test::await(store.clearAll());
  EXPECT_TRUE(test::await(reopened.load({})).empty());
}

}  // namespace
}  // namespace vn::phonelink
