// The library database object: its connection, opening step and change rules.
#include "shared/core/db/app_database.h"

#include "shared/core/db/database_environment.h"
#include "shared/core/db/migrations/schema_migration.h"

namespace vn::db {

namespace {

constexpr auto kClockTag = "desktop-clock";

}  // namespace

std::unique_ptr<Connection> openDefault(const storage::AppPaths& paths, std::shared_ptr<WriteRefusals> refusals) {
  // Asked once, as the connection is set up; the worker opens the file.
  const QString path = defaultDatabasePath(paths);
  return std::make_unique<WorkerConnection>([path] { return path; }, std::move(refusals));
}

AppDatabase::AppDatabase(std::unique_ptr<Connection> connection) : AppDatabaseTables(std::move(connection)) {}

AppDatabase::~AppDatabase() = default;

BookDao& AppDatabase::bookDao() {
  if (!bookDao_) bookDao_ = std::make_unique<BookDao>(*this);
  return *bookDao_;
}

QCoro::Task<void> AppDatabase::onCreate(Migrator& migrator) { co_await createSchema(migrator); }

QCoro::Task<void> AppDatabase::onUpgrade(Migrator& migrator, int from, int to) {
  co_await upgradeSchema(migrator, *this, from, to);
}

QCoro::Task<void> AppDatabase::beforeOpen(SqlExecutor& executor, const OpeningDetails&) {
  // Ties the clock to the stored peer stamp; a failure here never fails the opening.
  try {
    const auto first = co_await executor.selectFirst(pairedDesktops());
    if (first) clock_.observePeer(first->lastPeerStampMs);
  } catch (const std::exception& e) {
    logDatabaseError(QLatin1String(kClockTag), QString::fromUtf8(e.what()));
  }
  clock_.onPeerStamp = [this](qint64 stampMs) { writeBackPeerStamp(stampMs); };
}

QCoro::Task<void> AppDatabase::writeBackPeerStamp(qint64 stampMs) {
  try {
    const auto first = co_await selectFirst(pairedDesktops());
    if (!first) co_return;
    DesktopSyncDao dao = desktopSyncDao();
    co_await dao.setLastPeerStampMs(first->id, stampMs);
  } catch (const std::exception& e) {
    // The clock keeps the stamp in memory; the next accepted one tries again.
    logDatabaseError(QLatin1String(kClockTag), QString::fromUtf8(e.what()));
  }
}

void AppDatabase::onNewerSchema(int storedVersion) {
  logDatabaseEvent(QStringLiteral("database"),
                   QStringLiteral("The library database has schema version %1, newer than %2; opened as it is")
                       .arg(storedVersion)
                       .arg(kSchemaVersion));
}

std::vector<ChangeRule> AppDatabase::changeRules() const {
  // One rule per reference with an ON DELETE action: a delete in the referred
  // table also counts as a write in the referring one.
  static const std::vector<ChangeRule> rules{
      {QStringLiteral("audio_sources"), QStringLiteral("books"), UpdateKind::update},
      {QStringLiteral("books"), QStringLiteral("bookmarks"), UpdateKind::remove},
      {QStringLiteral("books"), QStringLiteral("notes"), UpdateKind::remove},
      {QStringLiteral("books"), QStringLiteral("book_word_counts"), UpdateKind::remove},
      {QStringLiteral("books"), QStringLiteral("book_characters"), UpdateKind::remove},
      {QStringLiteral("book_characters"), QStringLiteral("character_relationships"), UpdateKind::remove},
      {QStringLiteral("book_characters"), QStringLiteral("character_relationships"), UpdateKind::remove},
      {QStringLiteral("books"), QStringLiteral("book_chapters"), UpdateKind::remove},
      {QStringLiteral("audio_sources"), QStringLiteral("book_chapters"), UpdateKind::update},
      {QStringLiteral("audiobookshelf_servers"), QStringLiteral("audiobookshelf_import_jobs"), UpdateKind::remove},
      {QStringLiteral("books"), QStringLiteral("audiobookshelf_progress_sync"), UpdateKind::remove},
      {QStringLiteral("audiobookshelf_servers"), QStringLiteral("audiobookshelf_progress_sync"), UpdateKind::remove},
  };
  return rules;
}

}  // namespace vn::db
