// The speed-test store over an in-memory preference store and a real marker
// file: the document's exact form, loading what reads, the pick rules and
// the recovery after a test the process did not survive.
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/engine/speed_rules.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vn::whisper {
namespace {

using test::await;

// The tests read and write the preference directly under this key, so it must stay equal to the
// one the store uses.
constexpr char kKey[] = "desktop_speed_test_v2";
// 2024-05-01T10:20:30.456Z
constexpr qint64 kNowMs = 1714558830456;

// The 123 free bytes are there to be lost: the stored device has no such member. The total is 8
// GiB, which a fingerprint shows as 8192.
HardwareDevice card(qint64 ordinal, QString name = QStringLiteral("Card A")) {
  return HardwareDevice{std::move(name), false, false, ordinal, ordinal, 8589934592, 123};
}
// The processor has no card ordinal or Vulkan index, hence -1 for both, and its memory is given as
// 0.
HardwareDevice processor() { return HardwareDevice{QStringLiteral("Fake CPU"), true, false, -1, -1, 0, 0}; }

SpeedSetup setup(EngineModel model, HardwareDevice device, qint64 pieces, double speed, qint64 stateBytes = 0) {
  return SpeedSetup{model, std::move(device), pieces, 4, speed, stateBytes};
}

// The default fingerprint has the form SpeedKey::of builds for a processor with one card. The
// other parts become "#auto#gpu#e2" in the id.
SpeedKey keyOf(QString fingerprint = QStringLiteral("hw1|cpu=Z/16/8|gpu=0:Card A:8192")) {
  return SpeedKey{std::move(fingerprint), QStringLiteral("auto"), true, 2};
}

// Preferences, marker path and clock outlive each store, so opening a second store in a test plays
// the part of a restarted process. Each test gets a fresh fixture.
class SpeedStoreTest : public ::testing::Test {
 protected:
  // The docs folder does not exist at first, so a store that writes the marker has to create it.
  QString marker() const { return dir_.filePath(QStringLiteral("docs/speed_test_candidate.json")); }
  // Recovery runs inside open: when this returns, a marker has already been turned into a bad mark
  // and perhaps a result, and has been deleted.
  std::shared_ptr<SpeedTestStore> open() {
    return await(SpeedTestStore::open(prefs_, marker(), clock_));
  }
  void storeDocument(const QString& text) { await(prefs_->setString(QString::fromLatin1(kKey), text)); }
  // An absent preference reads as empty text, so comparing with "" checks that nothing was ever
  // saved.
  QString document() const { return prefs_->getString(QString::fromLatin1(kKey)).value_or(QString()); }
  // A failed ASSERT leaves only this helper, not the calling test. The file is closed and flushed
  // when f goes out of scope, before the caller opens a store.
  void writeMarker(const QByteArray& bytes, const QString& path = {}) {
    QDir().mkpath(QFileInfo(marker()).absolutePath());
    QFile f(path.isEmpty() ? marker() : path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The time in the marker is earlier than the manual clock, so a test can tell that a recovered
  // result is dated by the clock and not by the marker.
  QByteArray markerJson(const QString& candidate, const SpeedKey& key = keyOf()) const {
    // The three-argument arg() fills the places in one pass, so a percent sign in a value is not
    // taken for a place. Values are not escaped, so they must hold no quotes.
    return QStringLiteral("{\"key\":\"%1\",\"fingerprint\":\"%2\",\"candidate\":\"%3\",\"at\":\"2024-05-01T10:00:00.000Z\"}")
        .arg(key.id(), key.fingerprint, candidate)
        .toUtf8();
  }

  QTemporaryDir dir_;
  std::shared_ptr<prefs::PreferenceStore> prefs_ = prefs::PreferenceStore::inMemory();
  std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(kNowMs);
};

TEST(SpeedRecords, IdsAndTexts) {
  EXPECT_EQ(setup(EngineModel::turbo, card(0), 2, 10.0).id(), "turbo|gpu0|2");
  EXPECT_EQ(setup(EngineModel::large, processor(), 3, 4.5).id(), "large|cpu|3");
  // State memory is shown in whole MiB; the 5 extra bytes disappear.
  EXPECT_EQ(setup(EngineModel::turbo, card(1), 2, 10.0, 3 * 1048576 + 5).toString(),
            "SpeedSetup(turbo|gpu1|2, 10.0x, 4 threads, 3 MiB per state)");
  EXPECT_EQ(setup(EngineModel::base, processor(), 1, 0.1).toString(), "SpeedSetup(base|cpu|1, 0.1x, 4 threads, 0 MiB per state)");
  EXPECT_EQ(keyOf(QStringLiteral("fp")).id(), "fp#auto#gpu#e2");
  EXPECT_EQ((SpeedKey{"fp", "base", false, 2}).id(), "fp#base#nogpu#e2");
  EXPECT_EQ((SpeedKey{"fp", "base", false, 2}), (SpeedKey{"fp", "base", false, 2}));
}

TEST(SpeedRecords, KeyOfTheCurrentSituation) {
  // processorOnly supplies the name and the 16 threads; the lines after it add what a successful
  // probe would report. The 16 in the expected id still comes from here.
  HardwareRead read = HardwareRead::processorOnly(OsProcessor{"Z", 16});
  read.cpuOnly = false;
  read.probeOk = true;
  read.cpuName = QStringLiteral("Z");
  read.physical = 8;
  read.devices = {card(0)};
  const SpeedKey withCard = SpeedKey::of(read, DesktopEnginePrefs{std::nullopt, true}, false);
  EXPECT_EQ(withCard.id(), "hw1|cpu=Z/16/8|gpu=0:Card A:8192#auto#gpu#e2");
  // A true last argument overrides the preference for the card. The key then switches to the short
  // processor fingerprint, which names no card although the read still lists one.
  EXPECT_EQ(SpeedKey::of(read, DesktopEnginePrefs{EngineModel::base, true}, true).id(), "cpu1|Z/16#base#nogpu#e2");
  // Turning the card off in the preferences leads to the same processor fingerprint; only the
  // model part differs.
  EXPECT_EQ(SpeedKey::of(read, DesktopEnginePrefs{EngineModel::turbo, false}, false).id(), "cpu1|Z/16#turbo#nogpu#e2");
}

TEST(SpeedRules, PickSetupPrefersFewerPiecesWithinFivePerCent) {
  // Five per cent below the best speed of 10.0 is 9.5. One piece at 9.6 is close enough to win,
  // while 9.4 is not.
  const auto two = setup(EngineModel::turbo, card(0), 2, 10.0);
  EXPECT_EQ(SpeedRules::pickSetup({two, setup(EngineModel::turbo, card(0), 1, 9.6)})->pieces, 1);
  EXPECT_EQ(SpeedRules::pickSetup({two, setup(EngineModel::turbo, card(0), 1, 9.4)})->pieces, 2);
  EXPECT_FALSE(SpeedRules::pickSetup({}).has_value());
}

// In each pair the slower setup is within five per cent of 10.0 and the pieces are equal, so the
// later rules have to decide.
TEST(SpeedRules, PickSetupTieBreaks) {
  // Same pieces: the card before the processor.
  EXPECT_FALSE(SpeedRules::pickSetup({setup(EngineModel::large, processor(), 1, 10.0),
                                      setup(EngineModel::large, card(0), 1, 9.9)})
                   ->device.onProcessor);
  // Then less state memory in all, then faster, then the smaller ordinal.
  EXPECT_EQ(SpeedRules::pickSetup({setup(EngineModel::turbo, card(0), 2, 10.0, 900),
                                   setup(EngineModel::turbo, card(1), 2, 9.8, 400)})
                ->device.gpuOrdinal,
            1);
  // Pieces and state memory are equal, so the faster card wins over the smaller ordinal.
  EXPECT_EQ(SpeedRules::pickSetup({setup(EngineModel::turbo, card(0), 1, 9.8), setup(EngineModel::turbo, card(1), 1, 10.0)})
                ->device.gpuOrdinal,
            1);
  // Nothing but the ordinal differs. Card 1 is listed first, so a pick that merely kept the first
  // entry would fail.
  EXPECT_EQ(SpeedRules::pickSetup({setup(EngineModel::turbo, card(1), 1, 10.0), setup(EngineModel::turbo, card(0), 1, 10.0)})
                ->device.gpuOrdinal,
            0);
}

// With the floor on, turbo counts only from speed 4.0, the border included. At 3.9 it loses to
// large although large is slower, and if turbo was the only model there is no pick at all.
TEST(SpeedRules, PickResultFloorKeepsTurboOnlyFromFour) {
  const auto large = setup(EngineModel::large, processor(), 1, 2.0);
  EXPECT_EQ(SpeedRules::pickResult({setup(EngineModel::turbo, card(0), 1, 3.9), large}, true)->model, EngineModel::large);
  EXPECT_EQ(SpeedRules::pickResult({setup(EngineModel::turbo, card(0), 1, 4.0), large}, true)->model, EngineModel::turbo);
  EXPECT_FALSE(SpeedRules::pickResult({setup(EngineModel::turbo, card(0), 1, 3.0)}, true).has_value());
  // Without the floor the same 3.9 is compared by speed alone and beats 2.0.
  EXPECT_EQ(SpeedRules::pickResult({setup(EngineModel::turbo, card(0), 1, 3.9), large}, false)->model, EngineModel::turbo);
}

TEST_F(SpeedStoreTest, TheDocumentHasItsMembersInOrder) {
  auto store = open();
  EXPECT_EQ(document(), "") << "nothing to save at an empty start";
  SpeedResult result{setup(EngineModel::turbo, card(0), 2, 10.0, 1048576), true, false,
                     QDateTime::fromMSecsSinceEpoch(kNowMs)};
  await(store->saveResult(keyOf(QStringLiteral("fp")), result));
  // A partial run needs no beginRun first; the first measurement creates it. The other fingerprint
  // keeps it apart from the result saved above.
  await(store->recordMeasured(keyOf(QStringLiteral("fp2")), setup(EngineModel::large, processor(), 1, 4.0), true));
  // The ids are marked in reverse order so that the expected text proves they are sorted.
  await(store->markBad(QStringLiteral("fp"), QStringLiteral("turbo|gpu0|2")));
  await(store->markBad(QStringLiteral("fp"), QStringLiteral("large|cpu|1")));
  // askAgain is left out while false, speeds keep a decimal point, and free memory does not
  // appear. The comparison is on the exact text, so a change in member order fails here.
  EXPECT_EQ(document(),
            "{\"results\":{\"fp#auto#gpu#e2\":{\"setup\":{\"model\":\"turbo\",\"device\":{\"name\":\"Card A\","
            "\"onProcessor\":false,\"integrated\":false,\"gpuOrdinal\":0,\"vulkanIndex\":0,\"totalBytes\":8589934592},"
            "\"pieces\":2,\"threads\":4,\"speed\":10.0,\"stateBytes\":1048576},\"complete\":true,"
            "\"at\":\"2024-05-01T10:20:30.456Z\"}},"
            "\"bad\":{\"fp\":[\"large|cpu|1\",\"turbo|gpu0|2\"]},"
            "\"partial\":{\"fp2#auto#gpu#e2\":{\"floor\":true,\"setups\":[{\"model\":\"large\",\"device\":{\"name\":"
            "\"Fake CPU\",\"onProcessor\":true,\"integrated\":false,\"gpuOrdinal\":-1,\"vulkanIndex\":-1,"
            "\"totalBytes\":0},\"pieces\":1,\"threads\":4,\"speed\":4.0,\"stateBytes\":0}]}}}");

  // Now askAgain is written, and a missing setup becomes an explicit null instead of a missing
  // member. Saving under the same key replaces the first result.
  result.askAgain = true;
  result.setup.reset();
  await(store->saveResult(keyOf(QStringLiteral("fp")), result));
  EXPECT_TRUE(document().contains("{\"setup\":null,\"complete\":true,\"askAgain\":true,\"at\":")) << document().toStdString();
}

TEST_F(SpeedStoreTest, ReopeningReadsWhatWasSaved) {
  auto store = open();
  const SpeedResult result{setup(EngineModel::large, processor(), 3, 5.25), false, true,
                           QDateTime::fromMSecsSinceEpoch(kNowMs)};
  await(store->saveResult(keyOf(), result));
  await(store->markBad(QStringLiteral("fp"), QStringLiteral("b")));
  const auto again = open();
  ASSERT_TRUE(again->current(keyOf()).has_value());
  SpeedResult read = *again->current(keyOf());
  EXPECT_EQ(read.at.toMSecsSinceEpoch(), kNowMs);
  // The document holds the time in UTC, yet it must come back as local time. Comparing the
  // milliseconds alone would not notice the difference.
  EXPECT_EQ(read.at.timeSpec(), Qt::LocalTime);
  // The time has been checked by itself, so it is copied over to let the rest be compared as a
  // whole.
  read.at = result.at;
  SpeedResult expected = result;
  expected.setup->device.freeBytes = 0;  // never stored
  EXPECT_EQ(read, expected);
  EXPECT_EQ(again->badFor(QStringLiteral("fp")), (std::set<QString>{"b"}));
  EXPECT_TRUE(again->badFor(QStringLiteral("other")).empty());
}

TEST_F(SpeedStoreTest, AMalformedDocumentLoadsWhatReads) {
  // The device lacks its integrated flag, Vulkan index and memory, which have defaults. An ordinal
  // written as 1.0 is accepted, unlike the pieces written as 2.0 below.
  const QString device = "{\"name\":\"Card\",\"onProcessor\":false,\"gpuOrdinal\":1.0}";
  // Entries are looked up by the full key id, so a short label has to be expanded to the form
  // "good#auto#gpu#e2".
  auto id = [](const char* fp) { return keyOf(QString::fromLatin1(fp)).id(); };
  // Each entry under results breaks one rule or tests one tolerance, so a single unreadable entry
  // must not take its neighbours with it.
  storeDocument("{\"results\":{"
                "\"" + id("good") + "\":{\"setup\":null,\"complete\":true,\"at\":\"2024-05-01T10:20:30.123Z\"},"
                "\"" + id("no date") + "\":{\"setup\":null,\"complete\":true},"
                "\"" + id("bad date") + "\":{\"setup\":null,\"complete\":true,\"at\":\"yesterday\"},"
                "\"" + id("not bool") + "\":{\"setup\":null,\"complete\":1,\"at\":\"2024-05-01T10:20:30Z\"},"
                "\"" + id("bad setup") + "\":{\"setup\":{\"model\":\"huge\"},\"complete\":true,\"at\":\"2024-05-01T10:20:30Z\"},"
                "\"" + id("float pieces") + "\":{\"setup\":{\"model\":\"base\",\"device\":" + device +
                ",\"pieces\":2.0,\"threads\":1,\"speed\":1,\"stateBytes\":0},\"complete\":true,\"at\":\"2024-05-01T10:20:30Z\"},"
                "\"" + id("with setup") + "\":{\"setup\":{\"model\":\"base\",\"device\":" + device +
                ",\"pieces\":2,\"threads\":1,\"speed\":3,\"stateBytes\":0},\"complete\":false,\"askAgain\":\"yes\","
                "\"at\":\"2024-05-01T12:20:30+02:00\"},"
                "\"list\":[]},"
                "\"bad\":{\"fp\":[\"z\",\"a\",7,null],\"not a list\":\"a\",\"empty\":[]},"
                "\"partial\":{\"" + id("p") + "\":{\"floor\":1,\"setups\":[7,{\"model\":\"tiny\",\"device\":" + device +
                ",\"pieces\":1,\"threads\":0,\"speed\":0.5,\"stateBytes\":0}]},\"no setups\":{\"floor\":true}}}");
  // The marker makes open run a recovery as well. That changes the data and forces a save, which
  // is what lets the end of this test inspect the rewritten document.
  writeMarker(markerJson(QStringLiteral("large|cpu|1"), keyOf(QStringLiteral("p"))));
  auto store = open();

  // A null setup is valid as long as the flag and the date read.
  EXPECT_EQ(store->current(keyOf(QStringLiteral("good"))),
            (SpeedResult{std::nullopt, true, false, QDateTime::fromMSecsSinceEpoch(1714558830123)}));
  for (const char* dropped : {"no date", "bad date", "not bool", "bad setup", "float pieces"}) {
    EXPECT_FALSE(store->current(keyOf(QString::fromLatin1(dropped))).has_value()) << dropped;
  }
  // This entry also gives its speed as the whole number 3, which is accepted; only counts such as
  // pieces are strict about their form.
  const auto withSetup = store->current(keyOf(QStringLiteral("with setup")));
  ASSERT_TRUE(withSetup.has_value());
  EXPECT_FALSE(withSetup->askAgain) << "only the boolean true asks again";
  // 12:20:30 at +02:00 is the same moment as 10:20:30 UTC.
  EXPECT_EQ(withSetup->at.toMSecsSinceEpoch(), QDateTime::fromString("2024-05-01T10:20:30Z", Qt::ISODate).toMSecsSinceEpoch());
  EXPECT_EQ(withSetup->setup->device, (HardwareDevice{"Card", false, false, 1, -1, 0, 0}))
      << "1.0 reads ordinal 1; a missing index reads -1, missing memory 0";
  // The number and the null in the list are skipped one by one; the strings beside them stay.
  EXPECT_EQ(store->badFor(QStringLiteral("fp")), (std::set<QString>{"a", "z"}));
  EXPECT_TRUE(store->badFor(QStringLiteral("not a list")).empty());

  // The partial run that survived (its unreadable setup skipped) fed the recovery.
  const auto recovered = store->current(keyOf(QStringLiteral("p")));
  ASSERT_TRUE(recovered.has_value());
  ASSERT_TRUE(recovered->setup.has_value());
  // The crashed candidate was large on the processor, so the tiny setup remains to be picked. Its
  // run was read although its floor is the number 1 and not a boolean.
  EXPECT_EQ(recovered->setup->id(), "tiny|gpu1|1");

  // The rewrite keeps what read, sorts the bad ids and drops empty sets.
  EXPECT_TRUE(document().contains("\"bad\":{\"fp\":[\"a\",\"z\"],\"" + keyOf("p").fingerprint + "\":[\"large|cpu|1\"]}"))
      << document().toStdString();
  EXPECT_FALSE(document().contains("empty"));
  // The recovery used up the run of "p", and the entry without setups was never loaded, so no
  // partial run is left to write.
  EXPECT_TRUE(document().endsWith("\"partial\":{}}"));
}

TEST_F(SpeedStoreTest, ADocumentThatIsNotJsonLoadsEmpty) {
  // The last text is a valid object whose results member has the wrong type; it loads as empty
  // like the others.
  for (const char* text : {"not json", "[1,2,3]", "\"text\"", "{\"results\":[]}"}) {
    storeDocument(QString::fromLatin1(text));
    auto store = open();
    EXPECT_FALSE(store->current(keyOf()).has_value());
    EXPECT_EQ(document(), QString::fromLatin1(text)) << "nothing to save: left until the next save";
    // The first real change writes the complete new form over the unreadable text.
    await(store->markBad(QStringLiteral("fp"), QStringLiteral("x")));
    EXPECT_EQ(document(), "{\"results\":{},\"bad\":{\"fp\":[\"x\"]},\"partial\":{}}");
  }
}

TEST_F(SpeedStoreTest, OpenRemovesTheEarlierKey) {
  await(prefs_->setString(QStringLiteral("desktop_benchmarks_v1"), QStringLiteral("{}")));
  open();
  // The old key goes as soon as a store opens, without a save or a migration call.
  EXPECT_FALSE(prefs_->containsKey(QStringLiteral("desktop_benchmarks_v1")));
}

TEST_F(SpeedStoreTest, PartialRunsMeasureReplaceAndEnd) {
  auto store = open();
  const SpeedKey key = keyOf();
  await(store->beginRun(key));
  EXPECT_EQ(document(), "") << "beginRun without a partial run does not save";
  await(store->recordMeasured(key, setup(EngineModel::turbo, card(0), 1, 5.0), false));
  await(store->recordMeasured(key, setup(EngineModel::turbo, card(0), 2, 8.0), false));
  // Measuring one piece again replaces the first entry and moves it to the end, and the floor flag
  // follows the latest call.
  await(store->recordMeasured(key, setup(EngineModel::turbo, card(0), 1, 6.0), true));
  const auto run = store->partialFor(key);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->floor);
  ASSERT_EQ(run->setups.size(), 2u);
  EXPECT_EQ(run->setups[0].id(), "turbo|gpu0|2");
  EXPECT_EQ(run->setups[1].speed, 6.0) << "one setup per candidate, the newest last";
  // Starting a run anew drops what the previous one had measured for this key, so old and new
  // speeds are not mixed.
  await(store->beginRun(key));
  EXPECT_FALSE(store->partialFor(key).has_value());
  await(store->recordMeasured(key, setup(EngineModel::turbo, card(0), 1, 5.0), false));
  // Saving a result ends the run too; otherwise a later recovery could pick from measurements that
  // are already settled.
  await(store->saveResult(key, SpeedResult{std::nullopt, true, false, QDateTime::currentDateTime()}));
  EXPECT_FALSE(store->partialFor(key).has_value());
  EXPECT_TRUE(store->current(key)->complete);
}

TEST_F(SpeedStoreTest, TheMarkerIsWrittenThroughATempFileAndDeleted) {
  auto store = open();
  // The key id and the fingerprint are passed separately: the first finds the result and the
  // partial run, the second the list of bad candidates. They differ here to show that each lands
  // in its own member.
  await(store->beginCandidate(keyOf(), QStringLiteral("turbo|gpu0|2"), QStringLiteral("fp")));
  QFile f(marker());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the marker's folder was created";
  EXPECT_EQ(f.readAll(), QStringLiteral("{\"key\":\"%1\",\"fingerprint\":\"fp\",\"candidate\":\"turbo|gpu0|2\","
                                        "\"at\":\"2024-05-01T10:20:30.456Z\"}")
                             .arg(keyOf().id())
                             .toUtf8());
  // No temp file may remain once the marker is in place.
  EXPECT_FALSE(QFile::exists(marker() + ".tmp"));
  await(store->deleteMarker());
  EXPECT_FALSE(QFile::exists(marker()));
  // Deleting a marker that is already gone must be harmless.
  await(store->deleteMarker());
}

// A crash while measuring: the marker names the candidate under test.
class SpeedRecoveryTest : public SpeedStoreTest {
 protected:
  // Opens its own store and lets it go, leaving the measurements in the preferences. Call it
  // before writeMarker, since opening a store consumes the marker.
  void partialRun(std::vector<SpeedSetup> setups, bool floor = false) {
    auto store = open();
    for (const SpeedSetup& s : setups) await(store->recordMeasured(keyOf(), s, floor));
  }
  // Call this before partialRun for the same key, because saving a result clears the partial run,
  // and before writeMarker, because the open here would already recover.
  void result(const SpeedResult& r) {
    auto store = open();
    await(store->saveResult(keyOf(), r));
  }
};

TEST_F(SpeedRecoveryTest, TheCrashedCandidateBecomesBadAndTheRestArePicked) {
  // Two pieces had even been measured, at the higher speed of 9.0. Because the marker names them,
  // they are left out and one piece at 6.0 wins.
  partialRun({setup(EngineModel::turbo, card(0), 1, 6.0), setup(EngineModel::turbo, card(0), 2, 9.0)});
  writeMarker(markerJson(QStringLiteral("turbo|gpu0|2")));
  // Moving the clock shows that the result is dated by the recovery: kNowMs plus 60000.
  clock_->advance(std::chrono::minutes(1));
  auto store = open();
  EXPECT_EQ(store->badFor(keyOf().fingerprint), (std::set<QString>{"turbo|gpu0|2"}));
  const auto r = store->current(keyOf());
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->setup.has_value());
  EXPECT_EQ(r->setup->id(), "turbo|gpu0|1");
  EXPECT_FALSE(r->complete);
  EXPECT_FALSE(r->askAgain);
  EXPECT_EQ(r->at.toMSecsSinceEpoch(), kNowMs + 60000);
  EXPECT_FALSE(store->partialFor(keyOf()).has_value());
  EXPECT_FALSE(QFile::exists(marker()));
  // The marker is gone by now, so this open recovers nothing and has to read the result from the
  // document.
  EXPECT_EQ(open()->current(keyOf()), r) << "saved";
}

// The candidate is still marked bad, and an incomplete result without a setup records that the
// test was cut short.
TEST_F(SpeedRecoveryTest, WithoutAPartialRunTheResultHasNoSetup) {
  writeMarker(markerJson(QStringLiteral("turbo|gpu0|2")));
  auto store = open();
  EXPECT_TRUE(store->badFor(keyOf().fingerprint).contains("turbo|gpu0|2"));
  const auto r = store->current(keyOf());
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->setup.has_value());
  EXPECT_FALSE(r->complete);
  EXPECT_FALSE(r->askAgain);
}

TEST_F(SpeedRecoveryTest, ACompleteResultOfAnotherCandidateStays) {
  const SpeedResult complete{setup(EngineModel::large, processor(), 2, 4.0), true, false,
                             QDateTime::fromMSecsSinceEpoch(kNowMs)};
  // The order matters: the result is saved first, as saving it after partialRun would remove the
  // run that recovery must ignore.
  result(complete);
  partialRun({setup(EngineModel::turbo, card(0), 1, 6.0)});
  writeMarker(markerJson(QStringLiteral("turbo|gpu0|2")));
  auto store = open();
  EXPECT_TRUE(store->badFor(keyOf().fingerprint).contains("turbo|gpu0|2"));
  // The finished result names another candidate, so the crash says nothing against it. The
  // one-piece turbo from the partial run is faster but does not replace it.
  EXPECT_EQ(store->current(keyOf())->setup->id(), "large|cpu|2");
  EXPECT_TRUE(store->current(keyOf())->complete);
}

TEST_F(SpeedRecoveryTest, ResultsThatAreReplaced) {
  struct Case {
    const char* what;
    SpeedResult existing;
  };
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(kNowMs);
  const Case cases[] = {
      {"an incomplete result", {setup(EngineModel::large, processor(), 2, 4.0), false, true, at}},
      {"a complete result of the crashed candidate", {setup(EngineModel::turbo, card(0), 2, 9.0), true, false, at}},
  };
  for (const Case& c : cases) {
    // Fresh preferences for each case: the bad mark left by the previous one would make the
    // candidate already bad, and recovery would then write no result.
    prefs_ = prefs::PreferenceStore::inMemory();
    result(c.existing);
    writeMarker(markerJson(QStringLiteral("turbo|gpu0|2")));
    auto store = open();
    // There is no partial run to pick from, so the replacement has no setup.
    EXPECT_FALSE(store->current(keyOf())->setup.has_value()) << c.what;
    EXPECT_FALSE(store->current(keyOf())->complete) << c.what;
  }
  prefs_ = prefs::PreferenceStore::inMemory();
  // Without a setup the result cannot name the crashed candidate, so it counts as another one's
  // and is kept.
  result({std::nullopt, true, false, at});
  writeMarker(markerJson(QStringLiteral("turbo|gpu0|2")));
  EXPECT_TRUE(open()->current(keyOf())->complete) << "a complete result without a setup stays";
}

TEST_F(SpeedRecoveryTest, AnAlreadyBadCandidateWritesNoResult) {
  {
    // The block ends this store before the next one opens, so the bad mark reaches it through the
    // preferences alone.
    auto store = open();
    await(store->markBad(keyOf().fingerprint, QStringLiteral("turbo|gpu0|2")));
  }
  partialRun({setup(EngineModel::turbo, card(0), 1, 6.0)});
  writeMarker(markerJson(QStringLiteral("turbo|gpu0|2")));
  auto store = open();
  // The partial run holds a usable setup, but a crash that is already recorded does not turn it
  // into a result. The run and the marker are still cleared.
  EXPECT_FALSE(store->current(keyOf()).has_value());
  EXPECT_FALSE(store->partialFor(keyOf()).has_value());
  EXPECT_FALSE(QFile::exists(marker()));
  EXPECT_FALSE(document().contains("\"partial\":{\"")) << "the cleared partial runs were saved";
}

TEST_F(SpeedRecoveryTest, BadMarkersAreNoMarkerAndStillDeleted) {
  // In turn: no JSON, no object, no candidate, a key that is not text, and an empty file.
  for (const QByteArray& bytes : {QByteArray("not json"), QByteArray("[]"), QByteArray("{\"key\":\"k\",\"fingerprint\":\"f\"}"),
                                  QByteArray("{\"key\":1,\"fingerprint\":\"f\",\"candidate\":\"c\"}"), QByteArray()}) {
    // An empty store for each case keeps the final check strict: deleting the marker file must not
    // cause a save of the document.
    prefs_ = prefs::PreferenceStore::inMemory();
    writeMarker(bytes);
    auto store = open();
    EXPECT_FALSE(QFile::exists(marker())) << bytes.toStdString();
    EXPECT_EQ(document(), "") << "nothing changed, nothing saved: " << bytes.toStdString();
  }
}

TEST_F(SpeedRecoveryTest, ALeftoverTempMarkerIsDeletedUnread) {
  // The content is a valid marker under the temp name. Such a file may be cut off at any point, so
  // it must not lead to a bad mark, even when it happens to be readable.
  writeMarker(markerJson(QStringLiteral("turbo|gpu0|2")), marker() + ".tmp");
  auto store = open();
  EXPECT_FALSE(QFile::exists(marker() + ".tmp"));
  EXPECT_TRUE(store->badFor(keyOf().fingerprint).empty());
  EXPECT_FALSE(store->current(keyOf()).has_value());
}

}  // namespace
}  // namespace vn::whisper
