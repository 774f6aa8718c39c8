// A player session over the scripted engine, a library database file of the
// test's own, an in-memory preference store and a hand-driven clock, built
// through the real providers.
#pragma once

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/player/sleep_timer.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace vn::player::test {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// One chapter row to insert.
struct ChapterRow {
  qint64 durationMs = 60000;
  QString path;  // none: "<bookId>-<index>.mp3"
  qint64 lastPositionMs = 0;
  qint64 startMs = 0;
  std::optional<qint64> endMs;
  bool completed = false;
  std::optional<QString> audioSourceId;
};

class PlayerFixture : public ::testing::Test {
 protected:
  static constexpr qint64 kStartMs = 1'700'000'000'000;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;
  // Runs before the registry is built: a suite may put another engine,
  // clock or data folder in engine_, sessionClock_ and paths_.
  virtual void prepare() {}
  // The player session's hooks: by default the recording ones below.
  virtual services::Override hooksOverride(PlayerSessionHooks recording) {
    return playerSessionHooksProvider.overrideWithValue(std::move(recording));
  }
  // Further cells a suite replaces, built after prepare().
  virtual std::vector<services::Override> moreOverrides() { return {}; }

  // A new start of the program: the close sequence's save, then a new
  // session over the same library file, preferences, clock and engine
  // (stopped, as a fresh one is).
  void restartSession();

  // ---- the library ----
  void addBook(const QString& id, qint64 durationMs, qint64 lastPositionMs, const std::vector<ChapterRow>& chapters,
               const QString& title = QStringLiteral("The Book"), std::optional<QString> author = QStringLiteral("Ann"));
  // `count` chapters of `durationMs` each, one file apiece.
  static std::vector<ChapterRow> separate(int count, qint64 durationMs = 60000);
  // `count` chapters of `durationMs` each, back to back in one file.
  static std::vector<ChapterRow> embedded(int count, qint64 durationMs = 60000);
  std::vector<db::BookChapter> chapterRows(const QString& bookId);
  db::Book bookRow(const QString& bookId);

  // ---- driving ----
  // Loads and waits until the load has returned.
  void load(const QString& bookId, std::optional<qint64> chapterIdx = std::nullopt);
  // Loads without playing (as the start-up restore does) and waits.
  void loadPaused(const QString& bookId);
  // Runs a task to its end, moving the hand-driven clock on in small steps
  // whenever the task waits (verified seeks poll on it).
  template <class T>
  T drive(QCoro::Task<T>&& task);
  // Runs the event loop until `condition` holds (false after a generous limit).
  static bool waitFor(const std::function<bool()>& condition);
  // The engine changes its state the way the real one reports it.
  void engineState(bool playing, audio::ProcessingState state = audio::ProcessingState::ready);
  // Lets queued publications (the transport) through.
  static void settle();

  // ---- reading ----
  const PlayerSessionState& state() const { return session_->state(); }
  std::vector<nlohmann::json> logLines() const { return vn::test::appLogLines(dir_.path()); }
  bool logged(const QString& feature, const QString& contains = {}) const;
  static QStringList crumbs() { return diagnostics::AppLog::breadcrumbs(); }
  std::optional<qint64> pausedAt(const QString& bookId) const;

 private:
  // The registry over the fixture's parts and the session it holds.
  void startSession();

 protected:

  // A migrated library file made once per suite; each test plays on a copy,
  // so the schema is not built (and synced) again for every case.
  static QTemporaryDir* templateDir_;
  static QString templateFile();

  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
  std::shared_ptr<storage::AppPaths> paths_;  // the test's data folder, the registry's too
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<vn::test::FakeAudioPlayer> player_;
  std::shared_ptr<prefs::PreferenceStore> prefs_;
  std::shared_ptr<clock::ManualClock> clock_;
  // What the session runs on: the scripted engine and the hand-driven clock
  // unless prepare() chose others.
  std::shared_ptr<audio::AudioPlayer> engine_;
  std::shared_ptr<clock::Clock> sessionClock_;
  std::unique_ptr<services::Registry> registry_;
  std::shared_ptr<PlayerSessionNotifier> session_;

  // What the injected operations were called with.
  std::vector<std::pair<QString, QString>> completions_;
  std::vector<ProgressUpload> uploads_;
  std::vector<PlayerSessionState> published_;
  QObject context_;
};

template <class T>
T PlayerFixture::drive(QCoro::Task<T>&& task) {
  auto done = std::make_shared<bool>(false);
  auto runner = [](QCoro::Task<T> inner, std::shared_ptr<bool> flag) -> QCoro::Task<T> {
    struct Flag {
      std::shared_ptr<bool> f;
      ~Flag() { *f = true; }
    } mark{flag};
    co_return co_await inner;
  }(std::move(task), done);
  // Between steps the loop runs briefly, so database answers arrive first.
  for (int i = 0; i < 2000 && !*done; ++i) {
    if (!QTest::qWaitFor([&] { return *done; }, 2)) clock_->advance(10ms);
  }
  return vn::test::await(std::move(runner));
}

}  // namespace vn::player::test
