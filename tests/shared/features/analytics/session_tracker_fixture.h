// The listening recorder over a real in-memory library database, with
// playback, the player session and the clock driven by the test.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "shared/core/analytics/words_read_calculator.h"
#include "shared/core/db/app_database.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/features/analytics/session_clock.h"
#include "shared/features/analytics/session_tracker.h"
#include "shared/core/db/app_database.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/scoped_time_zone.h"

namespace vn::analytics::test {

using vn::test::await;

// Playback as the test sets it; each change emits what the player would.
class FakeSignals final : public PlaybackSignals {
 public:
  // The getters return what the public fields hold. A test can therefore move the position
  // silently, as playFor() does, while jump(), changeSpeed() and a change of phase also emit.
  bool isPlaying() const override { return playing; }
  std::optional<PlaybackPhase> phase() const override { return phaseNow; }
  double currentSpeed() const override { return speed; }
  qint64 positionMs() const override { return position; }
  // The timeline is dropped, so a position reaches the recorder exactly as the test set it, with
  // no chapter offset added.
  void setTimeline(std::optional<audio::ChapterTimeline>) override {}

  void play() { setPhase(PlaybackPhase::playing); }
  void pause() { setPhase(PlaybackPhase::paused); }
  void stop() { setPhase(PlaybackPhase::idle); }
  void complete() { setPhase(PlaybackPhase::completed); }
  void jump(qint64 from, qint64 to) {
    // The position changes before the signal goes out, so a slot that reads positionMs() already
    // sees the target.
    position = to;
    emit jumped(SeekJump{from, to});
  }
  void changeSpeed(double s) {
    speed = s;
    emit speedChanged(s);
  }

  // setPhase() keeps this flag and phaseNow in step. Writing to either field directly emits
  // nothing.
  bool playing = false;
  std::optional<PlaybackPhase> phaseNow = PlaybackPhase::idle;
  double speed = 1.0;
  qint64 position = 0;

 private:
  void setPhase(PlaybackPhase p) {
    phaseNow = p;
    const bool now = p == PlaybackPhase::playing;
    // The phase is updated even when the flag stays the same. Going from paused to idle, or
    // calling play() twice, therefore emits no playingChanged.
    if (now == playing) return;
    playing = now;
    emit playingChanged(now);
  }
};

class FakePlayerSession final : public services::Notifier<player::PlayerSessionState> {
 public:
  FakePlayerSession() : Notifier(player::PlayerSessionState::idle()) {}
  void set(player::PlayerSessionState state) { setState(std::move(state)); }
};

class SessionTrackerFixture : public ::testing::Test {
 protected:
  // Monday 3 June 2024, 09:00 in Berlin.
  static qint64 startMs() { return QDateTime(QDate(2024, 6, 3), QTime(9, 0), Qt::LocalTime).toMSecsSinceEpoch(); }

  void SetUp() override {
    // If this fails, gtest skips the test body but still calls TearDown(), which is why that
    // checks for a missing tracker.
    ASSERT_TRUE(folder.isValid());
    appLog.emplace(folder.path());
    // The calculator takes its paths from the log, so the log has to exist first.
    words = std::make_shared<WordsReadCalculator>(appLog->paths());
    // Subscribed before the tracker starts, so that events from its start are collected too.
    subscription.emplace(bus->listen([this](const events::AppEvent& e) { posted.push_back(e); }));
    makeTracker();
  }
  void TearDown() override {
    // Disposed while the database, the clock and the bus are still alive. The refresh callback
    // also holds this fixture, so the tracker must be let go before the fixture is.
    if (tracker) tracker->dispose();
    tracker.reset();
  }

  void makeTracker(std::optional<lifecycle::AppLifecycleState> lifecycle = lifecycle::AppLifecycleState::resumed) {
    SessionTrackerParts parts;
    parts.db = db;
    parts.playback = playback;
    // The session clock runs on the manual clock, so timers and timestamps move when the test
    // advances it.
    parts.clock = std::make_shared<SessionClock>(clock);
    parts.playerSession = player;
    parts.playerMode = mode;
    parts.smartRewind = rewinds;
    parts.bus = bus;
    parts.words = words;
    parts.lifecycle = lifecycle;
    parts.refreshAnalytics = [this] { ++refreshes; };
    tracker = std::make_shared<SessionTrackerNotifier>(std::move(parts));
    tracker->start();
  }

  // A ready book of `durationMs` without chapters.
  void loadBook(const QString& id = QStringLiteral("book-1"), qint64 durationMs = 3'600'000,
                std::vector<db::BookChapter> chapters = {}) {
    player::PlayerSessionState state;
    state.bookId = id;
    state.title = QStringLiteral("Title of ") + id;
    state.durationMs = durationMs;
    state.chapters = std::move(chapters);
    state.ready = true;
    // Several chapters mean one file each here. With one or none the topology keeps its default.
    if (state.chapters.size() > 1) state.topology = audio::AudioTopology::separateFiles;
    player->set(std::move(state));
    settle();
  }

  void settle() {
    // Queued events go first, because they may give the tracker work that settled() then has to
    // wait for.
    QCoreApplication::processEvents();
    await(tracker->settled());
  }
  void play() {
    playback->play();
    settle();
  }
  void pause() {
    playback->pause();
    settle();
  }
  // Plays on for `ms` of wall time, the position following at the speed.
  void playFor(qint64 ms) {
    // Time passes in steps of at most 5 s, settling after each: 12,000 ms becomes 5,000, 5,000 and
    // 2,000. One big step would not give the recorder the regular samples of real playback.
    for (qint64 done = 0; done < ms;) {
      const qint64 step = std::min<qint64>(5'000, ms - done);
      // The position moves before the clock, since advancing the clock can fire a timer that
      // samples the position. At speed 1.5 a step of 5,000 moves it by 7,500.
      playback->position += std::llround(static_cast<double>(step) * playback->speed);
      clock->advance(std::chrono::milliseconds(step));
      settle();
      done += step;
    }
  }
  // Lets wall time pass without playback moving (a pause, a wait).
  void wait(qint64 ms) {
    clock->advance(std::chrono::milliseconds(ms));
    settle();
  }

  std::vector<db::ResultRow> rows(const QString& sql) { return await(db->customSelect(sql)); }
  // NULL, text and floating-point values all give -1, so an unexpected type fails a comparison
  // with a real count or time.
  static qint64 integer(const db::ResultRow& row, const char* column) {
    const db::SqlValue v = row.value(QString::fromLatin1(column));
    if (const qint64* i = std::get_if<qint64>(&v)) return *i;
    return -1;
  }
  std::vector<db::ResultRow> sessions() {
    // Start times are whole seconds, so two sessions can share one; the rowid then settles the
    // order.
    return rows(QStringLiteral("SELECT * FROM listening_sessions ORDER BY started_at, rowid"));
  }
  // The query must name its result "n" and return at least one row, because front() of an empty
  // list is undefined.
  int count(const QString& sql) { return static_cast<int>(integer(rows(sql).front(), "n")); }
  // Picks the events of one type in the order they were posted. The list is never cleared, so
  // counts cover the whole test so far.
  template <class E>
  std::vector<E> postedOf() {
    QCoreApplication::processEvents();
    std::vector<E> out;
    for (const auto& e : posted) {
      if (const E* found = std::get_if<E>(&e)) out.push_back(*found);
    }
    return out;
  }

  // Members are built in the order they are declared. The zone has to come before the clock, whose
  // start time is worked out from local time.
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  QTemporaryDir folder;
  // Optional because it needs the folder's path and is created in SetUp(), after the folder was
  // checked.
  std::optional<vn::test::ScopedAppLog> appLog;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(startMs());
  std::shared_ptr<db::AppDatabase> db = 
      vn::test::openMemoryLibrary();
  std::shared_ptr<FakeSignals> playback = std::make_shared<FakeSignals>();
  std::shared_ptr<FakePlayerSession> player = std::make_shared<FakePlayerSession>();
  std::shared_ptr<audio::PlayerModeNotifier> mode = std::make_shared<audio::PlayerModeNotifier>();
  std::shared_ptr<player::SmartRewindEventNotifier> rewinds = std::make_shared<player::SmartRewindEventNotifier>();
  std::shared_ptr<events::AppEventBus> bus = std::make_shared<events::AppEventBus>();
  std::shared_ptr<WordsReadCalculator> words;  // over the test's folder, from SetUp
  std::optional<events::AppEventSubscription> subscription;
  std::vector<events::AppEvent> posted;
  int refreshes = 0;
  std::shared_ptr<SessionTrackerNotifier> tracker;
};

}  // namespace vn::analytics::test
