// The player session fixture.
#include "tests/support/player/player_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace vn::player::test {

using audio::ProcessingState;

// Set only between SetUpTestSuite and TearDownTestSuite; templateFile() dereferences it unchecked,
// so it must not be called outside that span.
QTemporaryDir* PlayerFixture::templateDir_ = nullptr;

QString PlayerFixture::templateFile() { return templateDir_->filePath(QStringLiteral("library.sqlite")); }

void PlayerFixture::SetUpTestSuite() {
  templateDir_ = new QTemporaryDir();
  const QString file = templateFile();
  std::unique_ptr<db::AppDatabase> db =
      std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([file] { return file; }));
  // The result of the lookup is ignored. It is there to put the database to work on the file, and
  // the close that follows finishes with the file before any test copies it.
  vn::test::await(db->bookDao().findById(QStringLiteral("none")));
  vn::test::await(db->close());
}

void PlayerFixture::TearDownTestSuite() {
  delete templateDir_;
  templateDir_ = nullptr;
}

// The order matters: the log comes first because the paths are taken from it, and prepare() runs
// after the defaults are in place but before the session is built, so that a suite's replacements
// are the ones the session gets.
void PlayerFixture::SetUp() {
  log_.emplace(dir_.path());
  paths_ = log_->paths();
  const QString file = dir_.filePath(QStringLiteral("library.sqlite"));
  ASSERT_TRUE(QFile::copy(templateFile(), file));
  db_ = std::shared_ptr<db::AppDatabase>(
      std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([file] { return file; })));
  // This pointer shares ownership with db_ but points at the DAO inside it. Holding dao_ therefore
  // keeps the whole database alive, and the DAO is never deleted on its own.
  dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
  player_ = std::make_shared<vn::test::FakeAudioPlayer>();
  player_->stateNow = ProcessingState::idle;
  player_->indexNow.reset();
  prefs_ = prefs::PreferenceStore::inMemory();
  clock_ = std::make_shared<clock::ManualClock>(kStartMs);
  // engine_ is what the session plays on, while player_ stays the handle for scripting the fake.
  // They differ once prepare() puts in another engine.
  engine_ = player_;
  sessionClock_ = clock_;
  prepare();
  startSession();
}

// Builds a new registry from the current parts and takes the session out of it. The hooks only
// record their arguments and finish at once, and they write to this fixture, so the registry must
// not outlive it.
void PlayerFixture::startSession() {
  PlayerSessionHooks hooks;
  hooks.maybeAutoComplete = [this](QString bookId, QString title) -> QCoro::Task<void> {
    completions_.emplace_back(bookId, title);
    co_return;
  };
  hooks.queueUpload = [this](ProgressUpload upload) -> QCoro::Task<void> {
    uploads_.push_back(upload);
    co_return;
  };
  // The override captures this copy, so the registry holds its own share of the database.
  auto db = db_;
  std::vector<services::Override> overrides{
      db::databaseProvider.overrideWith([db](services::Ref&) { return db; }),
      audio::audioPlayerProvider.overrideWithValue(engine_),
      prefs::sharedPrefsProvider.overrideWithValue(prefs_),
      playerClockProvider.overrideWithValue(sessionClock_),
      hooksOverride(hooks),
      vn::test::pathsOverride(paths_),
  };
  for (services::Override& more : moreOverrides()) overrides.push_back(std::move(more));
  registry_ = std::make_unique<services::Registry>(std::move(overrides));
  session_ = registry_->notifier(playerSessionProvider);
  // With context_ as the receiver, restartSession() can cut this link alone. Every change appends
  // the full state, so published_ keeps the order in which states appeared.
  QObject::connect(session_.get(), &services::NotifierBase::changed, &context_,
                   [this] { published_.push_back(session_->state()); });
}

// Saving needs the old session, so the flush comes before anything is released. The link to
// published_ is cut next, so that the teardown adds no states to it. The recorded completions,
// uploads and states are not cleared and run on across the restart.
void PlayerFixture::restartSession() {
  vn::test::await(session_->flushNow());
  QObject::disconnect(session_.get(), nullptr, &context_, nullptr);
  session_.reset();
  registry_.reset();
  settle();
  vn::test::await(engine_->stop());
  // The scripted engine is put back to idle at position 0 with no index. An engine chosen by a
  // suite gets only the stop() above.
  if (engine_ == player_) {
    player_->playingNow = false;
    player_->stateNow = ProcessingState::idle;
    player_->positionNow = Ms{0};
    player_->indexNow.reset();
  }
  startSession();
}

// Session and registry go before the database closes, so nothing of theirs still uses it by then.
// The log goes last, because late failures are still written to it.
void PlayerFixture::TearDown() {
  session_.reset();
  registry_.reset();
  settle();
  vn::test::await(db_->close());
  // A statement that was waiting for the database when it closed resumes
  // from the event queue and fails; let it fail now, into this test's own
  // log, rather than inside the next test's first wait.
  settle();
  log_.reset();
}

// Without chapters the book gets a file of its own, such as "b1.mp3"; with chapters its path is
// empty and the rows carry the files. For "b1" with two default rows, the ids are "b1-c0" and
// "b1-c1", the files "b1-0.mp3" and "b1-1.mp3", and the titles "Chapter 1" and "Chapter 2".
void PlayerFixture::addBook(const QString& id, qint64 durationMs, qint64 lastPositionMs,
                            const std::vector<ChapterRow>& chapters, const QString& title,
                            std::optional<QString> author) {
  db::BooksCompanion::InsertOptions options;
  options.author = author;
  options.lastPositionMs = lastPositionMs;
  const QString bookPath = chapters.empty() ? id + QStringLiteral(".mp3") : QString();
  auto book = db::BooksCompanion::insert(id, title, bookPath, durationMs, QDateTime::fromSecsSinceEpoch(1714557600),
                                         options);
  vn::test::await(db_->insert(db_->books(), book));
  for (size_t i = 0; i < chapters.size(); ++i) {
    const ChapterRow& c = chapters[i];
    db::BookChaptersCompanion::InsertOptions chapterOptions;
    chapterOptions.chapterId = QStringLiteral("%1-c%2").arg(id).arg(i);
    chapterOptions.startMs = c.startMs;
    chapterOptions.endMs = c.endMs;
    chapterOptions.audioSourceId = c.audioSourceId;
    const QString path = c.path.isEmpty() ? QStringLiteral("%1-%2.mp3").arg(id).arg(i) : c.path;
    auto row = db::BookChaptersCompanion::insert(id, static_cast<qint64>(i), QStringLiteral("Chapter %1").arg(i + 1),
                                                 path, c.durationMs, chapterOptions);
    row.lastPositionMs = c.lastPositionMs;
    if (c.completed) row.completedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1714557600));
    vn::test::await(db_->insert(db_->bookChapters(), row));
  }
}

std::vector<ChapterRow> PlayerFixture::separate(int count, qint64 durationMs) {
  std::vector<ChapterRow> rows(count);
  for (auto& r : rows) r.durationMs = durationMs;
  return rows;
}

// Each chapter ends where the next one starts: with the default length, index 1 runs from 60000 to
// 120000. The file name is the same for every book built this way.
std::vector<ChapterRow> PlayerFixture::embedded(int count, qint64 durationMs) {
  std::vector<ChapterRow> rows(count);
  for (int i = 0; i < count; ++i) {
    rows[i].durationMs = durationMs;
    rows[i].path = QStringLiteral("whole.m4b");
    rows[i].startMs = i * durationMs;
    rows[i].endMs = (i + 1) * durationMs;
  }
  return rows;
}

std::vector<db::BookChapter> PlayerFixture::chapterRows(const QString& bookId) {
  return vn::test::await(dao_->chaptersFor(bookId));
}

// The book must exist, because the result is dereferenced without a check.
db::Book PlayerFixture::bookRow(const QString& bookId) { return *vn::test::await(dao_->findById(bookId)); }

void PlayerFixture::load(const QString& bookId, std::optional<qint64> chapterIdx) {
  vn::test::await(session_->load(bookId, chapterIdx));
  settle();
}

void PlayerFixture::loadPaused(const QString& bookId) {
  vn::test::await(session_->load(bookId, std::nullopt, false));
  settle();
}

bool PlayerFixture::waitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 10000);
}

// Both values are set before publishing, so watchers never see a new playing flag with the old
// state.
void PlayerFixture::engineState(bool playing, ProcessingState state) {
  player_->playingNow = playing;
  player_->stateNow = state;
  player_->publish();
}

// Handling one event may queue another, hence several passes. None of them waits for events still
// to come, so results that arrive later need waitFor().
void PlayerFixture::settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// With an empty text, any line of the feature counts. Otherwise the line's error must contain the
// text, and a line without an error is treated as having an empty one.
bool PlayerFixture::logged(const QString& feature, const QString& contains) const {
  for (const auto& line : logLines()) {
    if (!line.is_object() || line.value("feature", "") != feature.toStdString()) continue;
    if (contains.isEmpty() || QString::fromStdString(line.value("error", "")).contains(contains)) return true;
  }
  return false;
}

std::optional<qint64> PlayerFixture::pausedAt(const QString& bookId) const {
  return prefs_->getInt(QStringLiteral("paused_at_") + bookId);
}

}  // namespace vn::player::test
