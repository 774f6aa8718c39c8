// The place store over a real file and a hand-driven clock: its debounced
// writes and their retry, the stamps it reads and issues, and what it sets
// aside.
#include "desktop/data/phone/jobs/place_store.h"

#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::phoneengine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr qint64 kStartMs = 1'700'000'000'000;

// Tests build their stores as locals, so each store is gone before the fixture whose tags its
// error handler fills. Time passes only through the manual clock, which makes the write delay and
// the retry exact.
class PlaceStoreTest : public ::testing::Test {
 protected:
  QString folder() const { return dir.filePath(QStringLiteral("phone")); }
  QString file() const { return dir.filePath(QStringLiteral("phone/progress.json")); }
  // The phone folder does not exist in a fresh temporary directory, so it is made before the file
  // is written.
  void writeFile(const QByteArray& bytes) {
    QDir().mkpath(folder());
    testing::writeAll(file(), bytes);
  }
  QByteArray readFile() const { return testing::readAll(file()); }
  // Returns the store unloaded, for tests that change it before load. Failures reach the handler
  // as a tag and are collected in order.
  std::unique_ptr<PlaceStore> makeStore() {
    return std::make_unique<PlaceStore>(file(), stamps, clock,
                                        [this](const QString& tag, std::exception_ptr) { tags.push_back(tag); });
  }
  std::unique_ptr<PlaceStore> loaded() {
    auto store = makeStore();
    test::await(store->load());
    return store;
  }
  // Puts a plain file where the folder should be, so no file can be created below that path until
  // a test removes it.
  void blockFolder() {
    QDir(folder()).removeRecursively();
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }

  QTemporaryDir dir;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kStartMs);
  sync::HybridClock stamps{[c = clock] { return c->nowMs(); }};
  QStringList tags;
};

TEST_F(PlaceStoreTest, ABurstOfChangesIsWrittenOnce5sAfterTheFirst) {
  auto store = loaded();
  store->setPlace("b1", PlaceRecord{10, 1000});
  clock->advance(seconds(1));
  store->setPlace("b2", PlaceRecord{11, 2000});
  // 1'000 + 3'999 is 4'999 ms after the first change, so nothing is written yet. The next
  // millisecond completes the 5 s. Had the second change restarted the wait, the write would come
  // at 6 s.
  clock->advance(milliseconds(3999));
  EXPECT_FALSE(QFileInfo::exists(file()));
  clock->advance(milliseconds(1));
  // Compares the exact bytes, so field order and the lack of spaces count too. The file is read
  // straight after the advance, so the write has to be finished by then.
  EXPECT_EQ(readFile(),
            QByteArray(R"({"version":1,"places":{"b1":{"stampMs":10,"positionMs":1000},)"
                       R"("b2":{"stampMs":11,"positionMs":2000}},"held":{}})"));
  EXPECT_EQ(clock->activeTimers(), 0);

  // The same record again is no change.
  QFile::remove(file());
  store->setPlace("b1", PlaceRecord{10, 1000});
  EXPECT_EQ(clock->activeTimers(), 0);
}

TEST_F(PlaceStoreTest, StampsFarAheadReadAs1AndLaterStampsPassTheNewestStored) {
  // One day in milliseconds is the furthest a stored stamp may lie ahead: "edge" at exactly one
  // day keeps its stamp, "far" at one millisecond more reads as 1 and keeps its position.
  const qint64 day = 86'400'000;
  writeFile(QStringLiteral(R"({"version":1,"places":{"far":{"stampMs":%1,"positionMs":5},)"
                           R"("edge":{"stampMs":%2,"positionMs":6},"soon":{"stampMs":%3,"positionMs":7}},)"
                           R"("held":{"h":{"positionMs":1,"stampMs":%1,"phoneId":"p","phoneName":"Pixel","localAtMs":2}}})")
                .arg(kStartMs + day + 1)
                .arg(kStartMs + day)
                .arg(kStartMs + 10'000)
                .toUtf8());
  // A leftover temporary file next to the real one is removed by loading and is not reported as an
  // error.
  QFile::copy(file(), file() + QStringLiteral(".tmp"));
  auto store = loaded();
  EXPECT_EQ(store->place("far"), (PlaceRecord{1, 5}));
  EXPECT_EQ(store->place("edge"), (PlaceRecord{kStartMs + day, 6}));
  // The first 1 is the stored position, the second the stamp, which was as far ahead as that of
  // "far".
  EXPECT_EQ(store->held("h"), (HeldPlace{1, 1, "p", "Pixel", 2}));
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".tmp")));
  EXPECT_TRUE(tags.isEmpty());

  // The clock still reads kStartMs, a day behind the stamp of "edge", so the new stamp has to come
  // from the newest stored one and not from the time alone.
  store->stampLocal("b", 42);
  EXPECT_GT(store->place("b")->stampMs, kStartMs + day);
  EXPECT_EQ(store->place("b")->positionMs, 42);
}

TEST_F(PlaceStoreTest, AStampLocalAfterAStampTenSecondsAheadIsLarger) {
  writeFile(QStringLiteral(R"({"version":1,"places":{"a":{"stampMs":%1,"positionMs":5}},"held":{}})")
                .arg(kStartMs + 10'000)
                .toUtf8());
  auto store = loaded();
  // The stamp ahead belongs to another book, so the order of stamps holds across the whole store
  // and not per book.
  store->stampLocal("b", 1);
  EXPECT_GT(store->place("b")->stampMs, kStartMs + 10'000);
}

TEST_F(PlaceStoreTest, HeldPlacesAreAdoptedKeptAndDropped) {
  auto store = loaded();
  QSignalSpy events(store.get(), &PlaceStore::changes);
  // With nothing held, adopting and clearing are no changes: no event is sent and no write is
  // scheduled.
  EXPECT_EQ(store->adoptHeld("none"), std::nullopt);
  store->setHeld("none", std::nullopt);
  EXPECT_EQ(events.count(), 0);
  EXPECT_EQ(clock->activeTimers(), 0);

  // HeldPlace lists the position first and PlaceRecord the stamp first, so 90'000 and 500 swap
  // places once this one is adopted.
  const HeldPlace a{90'000, 500, "p1", "Pixel", 1000};
  store->setHeld("a", a);
  store->setHeld("b", HeldPlace{1, 2, "p2", "Other", 3});
  store->setHeld("c", HeldPlace{1, 2, "p1", "Pixel", 3});
  EXPECT_EQ(events.count(), 3);
  store->setHeld("a", a);
  EXPECT_EQ(events.count(), 3);

  EXPECT_EQ(store->adoptHeld("a"), a);
  EXPECT_EQ(store->place("a"), (PlaceRecord{500, 90'000}));
  EXPECT_EQ(store->held("a"), std::nullopt);

  // Keeping the local place drops the held one and stamps position 7 anew, above the 500 adopted
  // just before.
  store->keepLocal("c", 7);
  EXPECT_EQ(store->held("c"), std::nullopt);
  EXPECT_EQ(store->place("c")->positionMs, 7);
  EXPECT_GT(store->place("c")->stampMs, 500);

  const int before = events.count();
  // Only "b" from p2 is still held, as "a" was adopted and "c" settled. Dropping p1 finds nothing
  // and sparing p2 leaves "b", so neither sends an event. The empty list spares no phone and drops
  // it.
  store->dropHeldFrom("p1");
  store->dropHeldExcept({"p2"});
  EXPECT_EQ(events.count(), before);
  store->dropHeldExcept({});
  EXPECT_EQ(store->held("b"), std::nullopt);
  EXPECT_EQ(events.count(), before + 1);

  store->removeBook("a");
  EXPECT_EQ(store->place("a"), std::nullopt);
  // The book is already gone, so of the two removals only the first adds an event.
  store->removeBook("a");
  EXPECT_EQ(events.count(), before + 2);

  test::await(store->flush());
  auto again = loaded();
  EXPECT_EQ(again->place("c"), store->place("c"));
  EXPECT_EQ(again->place("a"), std::nullopt);
}

TEST_F(PlaceStoreTest, AnUnreadableFileIsSetAsideWhole) {
  // In turn: held is a list, the version is 2, a place is a list, a stamp is text, a held place
  // lacks its phoneName, and the text is no JSON. One bad part rejects the whole file, even the
  // valid place "a" in the first case.
  const QList<QByteArray> cases = {
      R"({"version":1,"places":{"a":{"stampMs":1,"positionMs":2}},"held":[]})",
      R"({"version":2,"places":{},"held":{}})",
      R"({"version":1,"places":{"a":[]},"held":{}})",
      R"({"version":1,"places":{"a":{"stampMs":"1","positionMs":2}},"held":{}})",
      R"({"version":1,"places":{},"held":{"a":{"positionMs":1,"stampMs":2,"phoneId":"p","localAtMs":3}}})",
      "not json",
  };
  for (const QByteArray& text : cases) {
    // Clears the file set aside in the previous round, so the count of one below belongs to this
    // round.
    QDir(folder()).removeRecursively();
    tags.clear();
    writeFile(text);
    auto store = makeStore();
    store->setPlace("mem", PlaceRecord{3, 4});  // set before loading: kept
    test::await(store->load());
    EXPECT_EQ(store->place("a"), std::nullopt) << text.constData();
    EXPECT_EQ(store->place("mem"), (PlaceRecord{3, 4})) << text.constData();
    EXPECT_EQ(tags, QStringList({"phone.placeStore.load"})) << text.constData();
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("progress.json.corrupt-*")}).size(), 1) << text.constData();
  }
}

TEST_F(PlaceStoreTest, APlaceSetBeforeLoadingWinsOverTheFile) {
  writeFile(R"({"version":1,"places":{"a":{"stampMs":1,"positionMs":2},"b":{"stampMs":5,"positionMs":6}},"held":{}})");
  auto store = makeStore();
  // Memory wins per book: "a" keeps 9 and 9, while "b", which only the file has, is still taken
  // from it.
  store->setPlace("a", PlaceRecord{9, 9});
  test::await(store->load());
  EXPECT_EQ(store->place("a"), (PlaceRecord{9, 9}));
  EXPECT_EQ(store->place("b"), (PlaceRecord{5, 6}));
}

TEST_F(PlaceStoreTest, AFailedWriteIsRetriedOnceAndThenWaitsForTheNextChange) {
  auto store = loaded();
  blockFolder();
  store->setPlace("a", PlaceRecord{1, 2});
  // The write at 5 s fails and leaves one timer for the retry. That fails at 10 s and leaves none,
  // so a further minute adds no third tag.
  clock->advance(seconds(5));
  EXPECT_EQ(tags, QStringList({"phone.placeStore.save"}));
  EXPECT_EQ(clock->activeTimers(), 1);
  clock->advance(seconds(5));
  EXPECT_EQ(tags.size(), 2);
  EXPECT_EQ(clock->activeTimers(), 0);
  clock->advance(seconds(60));
  EXPECT_EQ(tags.size(), 2);

  // The folder can be written again: the next change writes everything.
  QFile::remove(folder());
  store->setPlace("b", PlaceRecord{3, 4});
  clock->advance(seconds(5));
  // "a" stayed in memory through both failures and goes out together with "b".
  EXPECT_TRUE(readFile().contains("\"a\":{\"stampMs\":1,\"positionMs\":2}"));
  EXPECT_TRUE(readFile().contains("\"b\""));
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".tmp")));
}

TEST_F(PlaceStoreTest, FlushAndDisposeWriteAtOnce) {
  auto store = loaded();
  store->setHeld("a", HeldPlace{1, 2, "p", "Pixel", 3});
  // The clock does not move, so the flush writes by itself and also ends the pending 5 s timer.
  test::await(store->flush());
  EXPECT_EQ(readFile(), QByteArray(R"({"version":1,"places":{},"held":{"a":{"positionMs":1,"stampMs":2,)"
                                   R"("phoneId":"p","phoneName":"Pixel","localAtMs":3}}})"));
  EXPECT_EQ(clock->activeTimers(), 0);

  QSignalSpy events(store.get(), &PlaceStore::changes);
  store->setPlace("b", PlaceRecord{4, 5});
  // Dispose is not awaited and the file is read right after it, so this last write must be done
  // before the call returns.
  store->dispose();
  EXPECT_TRUE(readFile().contains("\"b\""));
  // After dispose a change is ignored: the one event counted is that of "b", and no timer starts.
  store->setPlace("c", PlaceRecord{6, 7});
  EXPECT_EQ(events.count(), 1);
  EXPECT_EQ(clock->activeTimers(), 0);
}

}  // namespace
}  // namespace vn::phoneengine
