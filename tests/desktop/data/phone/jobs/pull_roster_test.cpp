// The pull roster over a real file: what it loads, what it sets aside, when
// it writes and the five-phone limit.
#include "desktop/data/phone/jobs/pull_roster.h"

#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::phoneengine {
namespace {

constexpr qint64 kStartMs = 1'700'000'000'000;

// The id and name are inserted without escaping, so they must not hold quotes. The last time goes
// in as raw JSON, which lets a case pass a quoted text or 2.0 in place of a plain number.
QByteArray phoneJson(const QString& id, const QString& name = QStringLiteral("Pixel"), const QString& last = "2") {
  return QStringLiteral(R"({"phoneId":"%1","name":"%2","firstPullAtMs":1,"lastPullAtMs":%3})")
      .arg(id, name, last)
      .toUtf8();
}

QByteArray rosterJson(const QList<QByteArray>& phones) {
  return "{\"version\":1,\"phones\":[" + phones.join(',') + "]}";
}

// Each test starts without a phone folder, so a roster loaded without a prior writeFile is empty.
// Save and load failures do not reach the caller but are collected as tags.
class PullRosterTest : public ::testing::Test {
 protected:
  QString file() const { return dir.filePath(QStringLiteral("phone/pull-roster.json")); }
  void writeFile(const QByteArray& bytes) {
    QDir().mkpath(dir.filePath(QStringLiteral("phone")));
    testing::writeAll(file(), bytes);
  }
  QByteArray readFile() const { return testing::readAll(file()); }
  std::unique_ptr<PullRoster> loaded() {
    auto roster = std::make_unique<PullRoster>(
        file(), clock, [this](const QString& tag, std::exception_ptr) { tags.push_back(tag); });
    test::await(roster->load());
    return roster;
  }
  QStringList ids(const PullRoster& roster) const {
    QStringList out;
    for (const auto& phone : roster.phones()) out << phone.phoneId;
    return out;
  }
  // Matches by pattern, since the end of the name varies.
  QStringList setAside() const {
    return QDir(dir.filePath(QStringLiteral("phone"))).entryList({QStringLiteral("pull-roster.json.corrupt-*")});
  }

  QTemporaryDir dir;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kStartMs);
  QStringList tags;
};

TEST_F(PullRosterTest, LoadKeepsTheFirstFiveAndTheFirstEntryOfADuplicate) {
  // Seven entries hold six different ids. The second "a" is skipped without using up a place, so
  // "e" is still the fifth phone and only "f" falls off.
  writeFile(rosterJson({phoneJson("a", "First"), phoneJson("b"), phoneJson("a", "Second"), phoneJson("c"),
                        phoneJson("d"), phoneJson("e"), phoneJson("f")}));
  QFile::copy(file(), file() + QStringLiteral(".tmp"));
  auto roster = loaded();
  EXPECT_EQ(ids(*roster), QStringList({"a", "b", "c", "d", "e"}));
  EXPECT_EQ(roster->phones().front().name, QStringLiteral("First"));
  EXPECT_EQ(roster->phones().front().firstPullAt.toMSecsSinceEpoch(), 1);
  EXPECT_EQ(roster->phones().front().lastPullAt.toMSecsSinceEpoch(), 2);
  EXPECT_TRUE(roster->has(QStringLiteral("e")));
  EXPECT_FALSE(roster->has(QStringLiteral("f")));
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".tmp")));
  EXPECT_TRUE(tags.isEmpty());
}

TEST_F(PullRosterTest, AnUnreadableFileIsSetAsideAndTheRosterStartsEmpty) {
  // One bad entry discards the valid ones beside it, as with "a" in the first case. 2.0 is refused
  // although it equals 2, so times must be written as whole numbers.
  const QList<QByteArray> cases = {
      rosterJson({phoneJson("a"), phoneJson("b", "Pixel", "\"2\"")}),  // a text lastPullAtMs
      "{\"version\":2,\"phones\":[]}",
      "{\"version\":1,\"phones\":{}}",
      rosterJson({"[]"}),
      rosterJson({phoneJson("a", "Pixel", "2.0")}),
      "{\"version\":1,",
  };
  for (const QByteArray& text : cases) {
    // Each round starts with an empty folder, or the files set aside earlier would add to the
    // count.
    QDir(dir.filePath(QStringLiteral("phone"))).removeRecursively();
    tags.clear();
    writeFile(text);
    auto roster = loaded();
    EXPECT_TRUE(roster->phones().empty()) << text.constData();
    EXPECT_FALSE(QFileInfo::exists(file())) << text.constData();
    EXPECT_EQ(setAside().size(), 1) << text.constData();
    EXPECT_EQ(tags, QStringList({"phone.pullRoster.load"})) << text.constData();
  }
}

TEST_F(PullRosterTest, ASixthPhoneIsRefusedWithoutAWriteUntilOneIsRemoved) {
  auto roster = loaded();
  for (const char* id : {"a", "b", "c", "d", "e"}) EXPECT_TRUE(test::await(roster->admit(id, "Pixel")));
  const QByteArray five = readFile();
  // With the file deleted, any write would bring it back, so its absence after the refusal shows
  // that none took place.
  QFile::remove(file());
  EXPECT_FALSE(test::await(roster->admit("f", "Pixel")));
  EXPECT_FALSE(QFileInfo::exists(file()));
  test::await(roster->remove("b"));
  EXPECT_TRUE(test::await(roster->admit("f", "Pixel")));
  // Removing "b" frees a place, and "f" joins at the end while the others keep their order.
  EXPECT_EQ(ids(*roster), QStringList({"a", "c", "d", "e", "f"}));
  EXPECT_TRUE(five.startsWith("{\"version\":1,\"phones\":[{\"phoneId\":\"a\",\"name\":\"Pixel\",\"firstPullAtMs\":"));

  // The file holds what memory holds, and reads back the same.
  auto again = std::make_unique<PullRoster>(file(), clock);
  test::await(again->load());
  // Compares whole entries, so the times must survive the file to the millisecond.
  EXPECT_EQ(again->phones(), roster->phones());
}

TEST_F(PullRosterTest, TheSameNameWritesNothingAndANewNameKeepsBothTimes) {
  auto roster = loaded();
  ASSERT_TRUE(test::await(roster->admit("a", "Pixel")));
  QFile::remove(file());
  // A minute passes so that a time taken anew would differ from kStartMs in the checks below.
  clock->advance(std::chrono::minutes(1));
  EXPECT_TRUE(test::await(roster->admit("a", "Pixel")));
  EXPECT_FALSE(QFileInfo::exists(file()));

  // The new name is saved, but admitting a known phone does not count as a pull: both times stay
  // at kStartMs.
  EXPECT_TRUE(test::await(roster->admit("a", "Pixel 8")));
  const auto phone = roster->phones().front();
  EXPECT_EQ(phone.name, QStringLiteral("Pixel 8"));
  EXPECT_EQ(phone.firstPullAt.toMSecsSinceEpoch(), kStartMs);
  EXPECT_EQ(phone.lastPullAt.toMSecsSinceEpoch(), kStartMs);
  EXPECT_TRUE(QFileInfo::exists(file()));

  // Only touch moves the last pull, here by the 60'000 ms of the minute above, and leaves the
  // first one alone.
  test::await(roster->touch("a"));
  EXPECT_EQ(roster->phones().front().lastPullAt.toMSecsSinceEpoch(), kStartMs + 60'000);
  EXPECT_EQ(roster->phones().front().firstPullAt.toMSecsSinceEpoch(), kStartMs);
  // Unknown ids are passed over: touch adds no entry and remove takes none away.
  test::await(roster->touch("absent"));
  test::await(roster->remove("absent"));
  EXPECT_EQ(ids(*roster), QStringList({"a"}));
}

TEST_F(PullRosterTest, AFailedSaveKeepsTheChangeForTheNextSave) {
  // The phone folder is a plain file, so no write can succeed.
  QFile blocker(dir.filePath(QStringLiteral("phone")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto roster = loaded();
  // The result tells whether the phone was admitted, not whether it was saved. The failure shows
  // only as a tag, and the phone stays in memory.
  EXPECT_TRUE(test::await(roster->admit("a", "Pixel")));
  EXPECT_EQ(tags, QStringList({"phone.pullRoster.save"}));
  EXPECT_TRUE(roster->has("a"));

  QFile::remove(dir.filePath(QStringLiteral("phone")));
  // A save writes the whole roster, so the one for "b" also brings "a" to disk. The folder is gone
  // at this point and is made again by the save.
  EXPECT_TRUE(test::await(roster->admit("b", "Pixel")));
  EXPECT_TRUE(readFile().contains("\"phoneId\":\"a\""));
  EXPECT_TRUE(readFile().contains("\"phoneId\":\"b\""));
}

}  // namespace
}  // namespace vn::phoneengine
