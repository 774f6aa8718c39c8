// The place exchange over a real library database with its session tables,
// a real place store file, the hybrid clock and a hand-driven clock: which
// side's place wins, what is written, held or ignored, finished times,
// sessions both ways, and the pairing ending or being forgotten meanwhile.
#include "desktop/data/phone/jobs/phone_progress.h"

#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/sync/link/place_rules.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/features/analytics/session_exchange.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/support/await_task.h"

#include "tests/support/data_folder/fixed_paths.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vn::phoneengine {
namespace {

using sync::ProgressStatus;
using vn::test::await;

// A whole second, so times derived from it survive the database's rounding to seconds unless a
// test adds milliseconds on purpose.
constexpr qint64 kNow = 1'717'000'000'000;
// Ten minutes. A position in the whole book splits by it into chapter and offset: 700,000 is
// chapter c1 at 100,000.
constexpr qint64 kChapterMs = 600'000;
// The desktop's own device id, which decides when both sides carry the same stamp.
const QString kDesk = QStringLiteral("desk-id");

// One exchange touches three places: the book row with its chapters, the place store with its
// file, and the session table. The tests set these up directly, send records through exchange(),
// and then look at both the answer and what was left behind.
class PhoneProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(dir.filePath("library.sqlite")));
    store = std::make_shared<PlaceStore>(file(), stamps, clock);
    // The store is loaded before the service gets it, so the tests start from the file's state,
    // here a file that does not exist yet.
    await(store->load());
    PhoneProgressParts parts;
    parts.database = db;
    parts.paths = vn::test::pathsIn(dir.filePath("data"));
    parts.store = store;
    // A plain pointer: the service does not own the clock of stamps. `stamps` is declared ahead of
    // `service` and therefore outlives it.
    parts.stamps = &stamps;
    parts.isInPlayer = [this](const QString& id) {
      // The hook runs before `loaded` is looked at, so a test can start playback in the middle of
      // an exchange and have this very question already answer differently.
      if (onPlayerAsked) onPlayerAsked();
      return loaded.count(id) > 0;
    };
    parts.livePositionMs = [this](const QString& id) -> std::optional<qint64> {
      const auto it = live.find(id);
      // No entry means that the book is not playing, which differs from playing at position 0.
      if (it == live.end()) return std::nullopt;
      return it->second;
    };
    parts.openSessionId = [this] { return openSession; };
    parts.onSessionsApplied = [this]() -> QCoro::Task<void> {
      // Counts how often listeners would refresh their figures. Finished times taken from the
      // phone count here as well as sessions.
      ++refreshes;
      co_return;
    };
    parts.clock = clock;
    parts.log = [this](const QString& tag, std::exception_ptr) { logged << tag; };
    service = std::make_shared<PhoneProgress>(std::move(parts));
    caller.phoneId = QStringLiteral("phone-a");
    caller.name = QStringLiteral("Pat's phone");
  }

  QString file() const { return dir.filePath(QStringLiteral("phone/progress.json")); }

  // Three chapters of 600 s on three files, at `positionMs`.
  void addBook(const QString& id, qint64 positionMs = 0, std::optional<qint64> finishedAtMs = std::nullopt) {
    db::BooksCompanion row = db::BooksCompanion::insert(id, "Title " + id, id + "-0.mp3", 3 * kChapterMs,
                                                        QDateTime::fromMSecsSinceEpoch(kNow - 86'400'000));
    // Only the position in the whole book is set. The chapters keep their own position of 0, which
    // lets a test see whether a place was written down to its chapter.
    row.lastPositionMs = positionMs;
    if (finishedAtMs) row.finishedAt = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*finishedAtMs));
    await(db->insert(db->books(), row));
    for (qint64 i = 0; i < 3; ++i) {
      db::BookChaptersCompanion::InsertOptions options;
      options.chapterId = "c" + QString::number(i);
      await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert(id, i, "Part " + QString::number(i),
                                                                           id + "-" + QString::number(i) + ".mp3",
                                                                           kChapterMs, options)));
    }
  }
  // Must list the same chapter ids and lengths as addBook, as a record whose digest differs is
  // answered with `rebind` before its place is considered.
  static QString layout() { return sync::pcLayoutDigest({{"c0", kChapterMs}, {"c1", kChapterMs}, {"c2", kChapterMs}}); }
  // A phone place at global `globalMs` of a book made by addBook.
  static sync::ProgressRecord record(const QString& bookId, qint64 globalMs, qint64 stampMs) {
    sync::ProgressRecord r;
    r.desktopBookId = bookId;
    r.layout = layout();
    // Division gives the chapter and the remainder the offset: 1,300,000 becomes c2 at 100,000.
    // Keep globalMs below 1,800,000, or it names a chapter that addBook does not make.
    r.place = sync::WirePlace{"c" + QString::number(globalMs / kChapterMs), globalMs % kChapterMs, stampMs};
    return r;
  }
  // Desktop sessions of the book, `count` of them a minute apart, the last
  // one ending an hour ago.
  void storeSessions(const QString& bookId, int count, const QString& prefix) {
    // One transaction for the whole batch, as the budget test stores hundreds of rows.
    await(db->transaction([this, bookId, count, prefix](db::SqlExecutor& tx) -> QCoro::Task<void> {
      for (int i = 0; i < count; ++i) {
        // Starts are in ascending order. With a count of 3, session 0 starts 63 minutes before
        // kNow and session 2 starts 61 minutes before it.
        const qint64 start = kNow - 3'600'000 - qint64(count - i) * 60'000;
        db::ListeningSessionsCompanion::InsertOptions options;
        options.totalPlayedMs = 30'000;
        options.endedAt = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(start + 30'000));
        const db::ListeningSessionsCompanion row = db::ListeningSessionsCompanion::insert(
            prefix + QString::number(i), bookId, QDateTime::fromMSecsSinceEpoch(start), options);
        auto inserting = tx.insert(db->listeningSessions(), row);
        co_await std::move(inserting);
      }
    }));
  }
  sync::SyncExchangeResponse exchange(std::vector<sync::ProgressRecord> records, qint64 phoneNowMs = kNow,
                                      QString deviceId = QStringLiteral("phone-a")) {
    sync::SyncExchangeRequest request;
    request.deviceId = std::move(deviceId);
    request.nowMs = phoneNowMs;
    request.records = std::move(records);
    // The caller stays phone-a even when a test sends another deviceId: the id in the request
    // takes part in the tie of stamps, while holds are filed under the caller. `paired` is read
    // when the service asks, not when the request is built.
    return await(service->exchange(caller, request, kDesk, [this] { return paired; }));
  }
  // Dereferences without a check, so the book must exist.
  db::Book book(const QString& id) { return *await(db->bookDao().findById(id)); }
  qint64 chapterPosition(const QString& id, int index) { return await(db->bookDao().chaptersFor(id)).at(index).lastPositionMs; }
  // Reads the file on disk and not the store in memory, so a check through it proves that the
  // change was saved.
  sync::WireJson fileJson() const { return testing::parse(testing::readAll(file())); }

  QTemporaryDir dir;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kNow);
  // The lambda holds its own reference to the manual clock, so stamps follow any move of that
  // clock.
  sync::HybridClock stamps{[c = clock] { return c->nowMs(); }};
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PlaceStore> store;
  std::shared_ptr<PhoneProgress> service;
  phonelink::PairedPhoneRecord caller;
  std::set<QString> loaded;
  std::map<QString, qint64> live;
  std::optional<QString> openSession;
  std::function<void()> onPlayerAsked;
  bool paired = true;
  int refreshes = 0;
  QStringList logged;
};

TEST_F(PhoneProgressTest, EachRecordGetsItsStatusInRequestOrder) {
  for (const char* id : {"same", "accepted", "newer", "rebind", "stranger"}) addBook(id, 700'000);
  const qint64 desktopStamp = kNow - 60'000;
  // The stored place equals the book row. If they differed, the service would give the desktop a
  // fresh stamp and the comparison with the phone's stamps would come out otherwise.
  for (const char* id : {"same", "accepted", "newer", "rebind", "stranger"}) store->setPlace(id, {desktopStamp, 700'000});
  sync::ProgressRecord wrongDigest = record("rebind", 700'000, kNow);
  wrongDigest.layout = QStringLiteral("0123456789abcdef");
  sync::ProgressRecord unknownChapter = record("stranger", 700'000, kNow);
  // The digest is right but there is no chapter c9. A matching layout alone is not enough to place
  // the phone's position.
  unknownChapter.place.chapterId = QStringLiteral("c9");
  // "same" lies 900 ms away and has the newer stamp, so closeness is decided before the stamps
  // are. "accepted" is 10 s back with a newer stamp. "newer" is a single millisecond older than
  // the desktop, enough to lose.
  const auto answer = exchange({record("gone", 0, kNow), record("same", 700'900, kNow), record("accepted", 690'000, kNow - 1'000),
                                record("newer", 650'000, desktopStamp - 1), wrongDigest, unknownChapter});
  std::vector<std::pair<QString, ProgressStatus>> got;
  for (const auto& a : answer.records) got.emplace_back(a.desktopBookId, a.status);
  const std::vector<std::pair<QString, ProgressStatus>> expected{
      {"gone", ProgressStatus::unknown},  {"same", ProgressStatus::same},     {"accepted", ProgressStatus::accepted},
      {"newer", ProgressStatus::newer},   {"rebind", ProgressStatus::rebind}, {"stranger", ProgressStatus::rebind}};
  EXPECT_EQ(got, expected);
  // The losing phone gets the desktop's place in chapter terms: 700,000 is c1 at 100,000.
  EXPECT_EQ(answer.records[3].place, (sync::WirePlace{"c1", 100'000, desktopStamp}));
  // The unknown book and the two rebinds. With no shared layout there is no place to state, and
  // nothing is said about sessions either.
  for (int i : {0, 4, 5}) {
    EXPECT_FALSE(answer.records[i].place) << i;
    EXPECT_FALSE(answer.records[i].phoneSessionsThroughMs) << i;
    EXPECT_FALSE(answer.records[i].moreSessions) << i;
  }
  EXPECT_EQ(book("accepted").lastPositionMs, 690'000);
  EXPECT_EQ(book("newer").lastPositionMs, 700'000);
}

TEST_F(PhoneProgressTest, EqualStampsGoToTheLargerLowerCasedDeviceId) {
  struct Case {
    QString deviceId;
    ProgressStatus status;
  };
  // "desk-id" sorts after "apple" and before "zed", whatever the case.
  for (const Case& c : {Case{"Zed", ProgressStatus::accepted}, Case{"APPLE", ProgressStatus::newer}}) {
    const QString id = "b-" + c.deviceId;
    addBook(id, 100'000);
    store->setPlace(id, {kNow - 5'000, 100'000});
    // The places are 100 s apart, so they cannot count as the same, and the phone's place lies
    // ahead of the desktop's. Nothing but the tie of stamps decides.
    const auto answer = exchange({record(id, 200'000, kNow - 5'000)}, kNow, c.deviceId);
    EXPECT_EQ(answer.records.at(0).status, c.status) << c.deviceId.toStdString();
  }
}

TEST_F(PhoneProgressTest, APhoneClockBehindIsCorrectedByTheOffsetBothWays) {
  addBook("ahead", 100'000);
  addBook("behind", 100'000);
  const qint64 desktopStamp = kNow - 60'000;
  store->setPlace("ahead", {desktopStamp, 100'000});
  store->setPlace("behind", {desktopStamp, 100'000});
  // The offset is the desktop's time minus the phone's nowMs. It is added to incoming stamps: for
  // "ahead", desktopStamp - 600,000 + 5,000 becomes desktopStamp + 5,000 and wins, while "behind"
  // ends 5,000 below and loses.
  const qint64 offset = 600'000;  // the phone's clock is 10 minutes slow
  // In the phone's own clock both stamps are older than the desktop's.
  const auto answer = exchange({record("ahead", 200'000, desktopStamp - offset + 5'000),
                                record("behind", 200'000, desktopStamp - offset - 5'000)},
                               kNow - offset);
  EXPECT_EQ(answer.records[0].status, ProgressStatus::accepted);
  // Stored in desktop time, so the next comparison needs no knowledge of the phone's clock.
  EXPECT_EQ(store->place("ahead"), (PlaceRecord{desktopStamp + 5'000, 200'000}));
  EXPECT_EQ(answer.records[1].status, ProgressStatus::newer);
  // The way back subtracts the offset, so the phone receives the stamp in its own time and can
  // compare it with its own places.
  EXPECT_EQ(answer.records[1].place, (sync::WirePlace{"c0", 100'000, desktopStamp - offset}));
  // The second record's corrected stamp is lower, at desktopStamp - 5,000, and does not pull this
  // value down.
  EXPECT_EQ(stamps.lastPeerStampMs(), desktopStamp + 5'000);
}

TEST_F(PhoneProgressTest, ANewerPhonePlaceIsWrittenOrHeldByHowFarItIsFromTheDesktop) {
  struct Case {
    const char* book;
    qint64 phoneMs;  // relative to the desktop's 1,000,000 ms
    bool playing;
    bool written;
    bool held;
  };
  // Without playback, a place 10 s back or 5 minutes ahead is written, while 31 s back is held so
  // that progress is not lost unasked. During playback nothing is written: 20 s away is dropped
  // and 40 s away is held.
  const std::vector<Case> cases{
      {"10s-behind", -10'000, false, true, false}, {"5min-ahead", 300'000, false, true, false},
      {"31s-behind", -31'000, false, false, true}, {"20s-away-live", 20'000, true, false, false},
      {"40s-away-live", -40'000, true, false, true},
  };
  std::vector<sync::ProgressRecord> records;
  for (const Case& c : cases) {
    addBook(c.book, 1'000'000);
    store->setPlace(c.book, {kNow - 60'000, 1'000'000});
    // Only the live position is set and `loaded` stays empty, so a live position is enough to keep
    // a book from being written.
    if (c.playing) live[c.book] = 1'000'000;
    records.push_back(record(c.book, 1'000'000 + c.phoneMs, kNow - 1'000));
  }
  const auto answer = exchange(records);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const qint64 phoneMs = 1'000'000 + c.phoneMs;
    SCOPED_TRACE(c.book);
    // The phone's stamp won in each case. Whether the desktop wrote, held or dropped the place is
    // not shown in the status.
    EXPECT_EQ(answer.records[i].status, ProgressStatus::accepted);
    EXPECT_EQ(book(c.book).lastPositionMs, c.written ? phoneMs : 1'000'000);
    // A written place also reaches its chapter: 990,000 sets chapter 1 to 390,000, and 1,300,000
    // sets chapter 2 to 100,000. Unwritten cases leave the 0 from addBook.
    EXPECT_EQ(chapterPosition(c.book, int(phoneMs / kChapterMs)), c.written ? phoneMs % kChapterMs : 0);
    EXPECT_EQ(store->place(c.book)->positionMs, c.written ? phoneMs : 1'000'000);
    const std::optional<HeldPlace> held = store->held(c.book);
    EXPECT_EQ(held.has_value(), c.held);
    if (held) {
      // The hold keeps the phone's position and stamp, who sent it and under what name, and last
      // the desktop position it was weighed against.
      EXPECT_EQ(*held, (HeldPlace{phoneMs, kNow - 1'000, "phone-a", "Pat's phone", 1'000'000}));
      EXPECT_EQ(fileJson()["held"][c.book]["phoneName"], "Pat's phone");
    }
  }
}

TEST_F(PhoneProgressTest, PlaybackStartingDuringTheExchangeTurnsAWriteIntoAHoldOrNothing) {
  addBook("near", 1'000'000);
  addBook("far", 1'000'000);
  store->setPlace("near", {kNow - 60'000, 1'000'000});
  store->setPlace("far", {kNow - 60'000, 1'000'000});
  int asked = 0;
  // Asked once per book while deciding; from the first write on both are loaded.
  onPlayerAsked = [&] {
    // Questions 1 and 2 belong to the decisions, when both places are still fit to be written
    // because they lie ahead. From question 3 on the player has the books, so the service must ask
    // again right before writing or it would move a book that is playing.
    if (++asked == 3) loaded = {"near", "far"};
  };
  const auto answer = exchange({record("near", 1'010'000, kNow - 1'000), record("far", 1'200'000, kNow - 1'000)});
  EXPECT_EQ(answer.records[0].status, ProgressStatus::accepted);
  EXPECT_EQ(book("near").lastPositionMs, 1'000'000);
  EXPECT_EQ(book("far").lastPositionMs, 1'000'000);
  // 10 s away is too little to hold, so this place is dropped. The other book is 200 s away and
  // becomes a hold.
  EXPECT_FALSE(store->held("near"));
  ASSERT_TRUE(store->held("far"));
  EXPECT_EQ(store->held("far")->positionMs, 1'200'000);
}

TEST_F(PhoneProgressTest, TheDesktopStampWithoutAStoredPlace) {
  // Never played here: stamp 0, so any stamped phone place wins.
  addBook("fresh");
  // Played here with no stored place: the end of the last listening.
  addBook("listened", 500'000);
  storeSessions("listened", 1, "s");
  const qint64 lastEnd = await(analytics::lastLocalListenMs(*db, "listened")).value();
  // Stamp 1 beats the 0 of a book never played. For "listened", the desktop's stamp is the end of
  // its session, and the phone is one millisecond older, so it loses although its position is
  // further on.
  const auto answer = exchange({record("fresh", 42'000, 1), record("listened", 900'000, lastEnd - 1)});
  EXPECT_EQ(answer.records[0].status, ProgressStatus::accepted);
  EXPECT_EQ(book("fresh").lastPositionMs, 42'000);
  EXPECT_EQ(answer.records[1].status, ProgressStatus::newer);
  EXPECT_EQ(answer.records[1].place, (sync::WirePlace{"c0", 500'000, lastEnd}));
}

TEST_F(PhoneProgressTest, AStoredPlaceTheBookRowLeftBehindIsStampedAfresh) {
  addBook("moved", 400'000);
  // The book row says 400,000 but the store 100,000, as when the position was moved without the
  // store hearing of it. The old stamp no longer describes the current position.
  store->setPlace("moved", {kNow - 60'000, 100'000});
  // Newer than the stored stamp, older than a fresh one.
  const auto answer = exchange({record("moved", 800'000, kNow - 30'000)});
  EXPECT_EQ(answer.records[0].status, ProgressStatus::newer);
  EXPECT_EQ(answer.records[0].place->chapterMs, 400'000);
  EXPECT_EQ(store->place("moved")->positionMs, 400'000);
  // The fresh stamp is written back to the store, so a later exchange compares with it and does
  // not stamp again.
  EXPECT_GE(store->place("moved")->stampMs, kNow);
}

TEST_F(PhoneProgressTest, SessionsShareOneBudgetEarlierRecordsFirst) {
  addBook("first");
  addBook("second");
  storeSessions("first", 400, "f");
  storeSessions("second", 300, "s");
  // The two books hold 700 sessions, but one answer carries 500 in total. The first record takes
  // its 400 and the second gets the remaining 100.
  const auto answer = exchange({record("first", 0, 0), record("second", 0, 0)});
  ASSERT_EQ(answer.records.size(), 2u);
  EXPECT_EQ(answer.records[0].sessions.size(), 400u);
  EXPECT_FALSE(answer.records[0].moreSessions);
  EXPECT_EQ(answer.records[1].sessions.size(), 100u);
  EXPECT_TRUE(answer.records[1].moreSessions);
  // The oldest sessions go first, so a phone that moves its mark forward after each answer does
  // not skip the ones still waiting.
  EXPECT_EQ(answer.records[1].sessions.front().sessionId, "s0");
}

TEST_F(PhoneProgressTest, SessionsAreSentAgainFromADayBeforeWhatThePhoneHasAndThePhonesAreTaken) {
  addBook("b");
  storeSessions("b", 3, "d");  // started 63, 62 and 61 minutes ago
  openSession = QStringLiteral("d2");
  sync::ProgressRecord r = record("b", 0, 0);
  // Less the one-day overlap this lands exactly on the start of d1, at 62 minutes ago. Sessions
  // must start later than that point, so d1 itself is left out.
  r.pcSessionsThroughMs = kNow - 3'600'000 - 2 * 60'000 + 86'400'000;  // "d1" started a day before
  sync::WireSession mine;
  mine.sessionId = QStringLiteral("phone-s1");
  mine.startedAtMs = kNow - 7'200'000 + 750;  // not on a whole second
  mine.endedAtMs = mine.startedAtMs + 60'000;
  mine.totalPlayedMs = 60'000;
  r.sessions = {mine};
  const auto answer = exchange({r});
  ASSERT_EQ(answer.records[0].sessions.size(), 0u) << "d0 is before the overlap, d1 at its edge, d2 open";
  // The answer holds the record's start to the millisecond, though the
  // database keeps whole seconds: cut, it would lie below the session the
  // phone just sent, and the phone would send it again and again.
  EXPECT_EQ(answer.records[0].phoneSessionsThroughMs, mine.startedAtMs);
  EXPECT_EQ(await(analytics::newestRemoteSessionStartMs(*db, "b", "phone-a")), mine.startedAtMs / 1000 * 1000);
  EXPECT_EQ(refreshes, 1);

  // A second exchange without sessions still reports what was taken.
  r.sessions.clear();
  // A day before this mark is 64 minutes ago, earlier than d0 at 63. With no session open any
  // more, d2 counts too, which makes three.
  r.pcSessionsThroughMs = kNow - 3'600'000 - 4 * 60'000 + 86'400'000;
  openSession.reset();
  const auto again = exchange({r});
  ASSERT_EQ(again.records[0].sessions.size(), 3u);
  EXPECT_EQ(again.records[0].phoneSessionsThroughMs, mine.startedAtMs / 1000 * 1000) << "what the database holds";
  // The second exchange brought no session and no finished time, so nothing is refreshed.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(PhoneProgressTest, TheEarlierFinishedTimeWinsAsTheDatabaseStoresIt) {
  const qint64 desktopFinished = kNow - 3'600'000;
  // Stored, the 456 ms are cut off. The answer must give the cut value, or phone and desktop would
  // keep different times for the same event.
  const qint64 phoneEarlier = kNow - 7'200'000 + 456;  // the database keeps whole seconds
  addBook("phone-first", 0, desktopFinished);
  addBook("desktop-first", 0, desktopFinished);
  addBook("phone-only");
  addBook("neither");
  // Takes the record by value and returns the copy, so it can wrap record() inside the list.
  auto finished = [](sync::ProgressRecord r, std::optional<qint64> at) {
    r.finishedAtMs = at;
    return r;
  };
  const auto answer = exchange({finished(record("phone-first", 0, 0), phoneEarlier),
                                finished(record("desktop-first", 0, 0), desktopFinished + 60'000),
                                finished(record("phone-only", 0, 0), phoneEarlier), record("neither", 0, 0)});
  const qint64 stored = phoneEarlier / 1000 * 1000;
  EXPECT_EQ(answer.records[0].finishedAtMs, stored);
  EXPECT_EQ(book("phone-first").finishedAt->toMSecsSinceEpoch(), stored);
  // The phone's time is a minute later, so the desktop's stands and is sent back for the phone to
  // take over.
  EXPECT_EQ(answer.records[1].finishedAtMs, desktopFinished);
  EXPECT_EQ(book("desktop-first").finishedAt->toMSecsSinceEpoch(), desktopFinished);
  EXPECT_EQ(answer.records[2].finishedAtMs, stored);
  EXPECT_EQ(answer.records[3].finishedAtMs, std::nullopt);
  EXPECT_FALSE(book("neither").finishedAt);
  // Two books took a time from the phone, yet the refresh comes once per exchange, not once per
  // book.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(PhoneProgressTest, APhoneUnpairedMeanwhileIsRefusedWithNothingWritten) {
  addBook("b", 100'000);
  store->setPlace("b", {kNow - 60'000, 100'000});
  sync::ProgressRecord r = record("b", 900'000, kNow - 1'000);
  // The record carries a place, a finished time and a session, so the checks below cover the three
  // kinds of write at once.
  r.finishedAtMs = kNow - 10'000;
  sync::WireSession s;
  s.sessionId = QStringLiteral("p1");
  s.startedAtMs = kNow - 100'000;
  s.endedAtMs = kNow - 50'000;
  r.sessions = {s};
  paired = false;
  try {
    exchange({r});
    FAIL() << "no refusal";
  } catch (const phonelink::ProtocolRefusal& refusal) {
    EXPECT_EQ(refusal.error().status, 401);
    EXPECT_EQ(refusal.error().code, sync::PairingErrorCode::unauthorized);
  }
  EXPECT_EQ(book("b").lastPositionMs, 100'000);
  EXPECT_FALSE(book("b").finishedAt);
  EXPECT_EQ(await(analytics::newestRemoteSessionStartMs(*db, "b", "phone-a")), std::nullopt);
  // The stamp is checked along with the position: a stamp touched by the refused request would
  // distort the next comparison.
  EXPECT_EQ(store->place("b"), (PlaceRecord{kNow - 60'000, 100'000}));

  // The chain goes on after a refusal.
  paired = true;
  // The very same record goes through now, so the refused exchange neither blocked the ones after
  // it nor left a trace that turns the record away.
  EXPECT_EQ(exchange({r}).records[0].status, ProgressStatus::accepted);
}

TEST_F(PhoneProgressTest, AnUnknownBookLosesItsPlacesAndOtherAnswersDropOnlyThisPhonesHold) {
  addBook("b", 100'000);
  store->setPlace("gone", {5, 10});
  store->setHeld("gone", HeldPlace{1, 2, "phone-a", "Pat", 3});
  store->setPlace("b", {kNow - 60'000, 100'000});
  store->setHeld("b", HeldPlace{900'000, kNow - 90'000, "phone-a", "Pat", 100'000});
  // "gone" has places in the store but no book row, so it is unknown and both are cleared. "b" is
  // 500 ms away and counts as the same, which settles phone-a's older hold.
  exchange({record("gone", 0, 1), record("b", 100'500, kNow)});
  EXPECT_FALSE(store->place("gone"));
  EXPECT_FALSE(store->held("gone"));
  EXPECT_FALSE(store->held("b"));
  EXPECT_FALSE(fileJson()["places"].contains("gone"));

  // Now the hold comes from phone-b while phone-a sends the matching place. One phone's agreement
  // says nothing about another's open question, so the hold stays.
  store->setHeld("b", HeldPlace{900'000, kNow - 90'000, "phone-b", "Other", 100'000});
  exchange({record("b", 100'500, kNow)});
  EXPECT_TRUE(store->held("b"));
}

TEST_F(PhoneProgressTest, ForgettingThePhoneDuringAnExchangeLeavesNoHeldPlace) {
  addBook("b", 1'000'000);
  store->setPlace("b", {kNow - 60'000, 1'000'000});
  std::optional<QCoro::Task<void>> forgetting;
  onPlayerAsked = [&] {
    // Called while the exchange is still deciding, so the two overlap. The check keeps a later
    // question from starting it a second time. The task is kept and awaited after the exchange, as
    // awaiting it inside this callback could block the exchange that it may be waiting for.
    if (!forgetting) forgetting.emplace(service->forgetPhone(QStringLiteral("phone-a")));
  };
  // The place lies 900 s behind the desktop's, far enough to be held, so there is a hold for the
  // forgetting to remove.
  const auto answer = exchange({record("b", 100'000, kNow - 1'000)});
  ASSERT_EQ(answer.records[0].status, ProgressStatus::accepted);
  ASSERT_TRUE(forgetting);
  await(std::move(*forgetting));
  EXPECT_FALSE(store->held("b"));
  // The file is checked too, since a hold left there would come back at the next load under a
  // phone that has been forgotten.
  EXPECT_TRUE(fileJson()["held"].empty());
}

}  // namespace
}  // namespace vn::phoneengine
