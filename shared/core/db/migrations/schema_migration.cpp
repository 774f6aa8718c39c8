// The creation step and the upgrade steps of the library database.
#include "shared/core/db/migrations/schema_migration.h"

#include <QDateTime>
#include <QHash>
#include <cmath>

#include "shared/core/db/date_str.h"
#include "shared/core/db/migrations/indexes_and_triggers.h"
#include "shared/core/db/migrations/library_order_keys.h"
#include "shared/core/db/migrations/seed_rows.h"
#include "shared/core/db/typed/codec.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/uuid/uuid_v4.h"

namespace vn::db {

namespace {

// What every upgrade step works with. Two GCC 12 coroutine faults shape the
// code below: temporaries inside a co_await expression can be destroyed twice,
// so arguments are named locals; and `if (co_await ...)` resumes a dead frame
// once the awaited task really suspends, so each result is stored first.
struct Upgrade {
  // Both references are borrowed and must stay valid until the last step has finished.
  Migrator& migrator;
  // The steps create tables from these shared descriptions, not from a copy frozen per version. A
  // table made by an early step may therefore already have columns that a later step adds.
  AppDatabaseTables& tables;

  SqlExecutor& ex() { return migrator.executor(); }
  // Safe to call for a column that is already there, but the table must exist: steps that cannot
  // be sure of it ask exists first.
  QCoro::Task<void> add(const char* table, const char* column, const char* definition) {
    const QString t = QString::fromLatin1(table);
    const QString c = QString::fromLatin1(column);
    const QString d = QString::fromLatin1(definition);
    co_await addColumnIfMissing(ex(), t, c, d);
  }
  QCoro::Task<bool> exists(const char* table) {
    const QString t = QString::fromLatin1(table);
    co_return co_await tableExists(ex(), t);
  }
  // Used where an earlier run or step may have made the table already; createTable is then not
  // called.
  QCoro::Task<void> createMissing(const TableInfo& table) {
    const bool exists = co_await tableExists(ex(), table.actualTableName());
    if (!exists) co_await migrator.createTable(table);
  }
  QCoro::Task<void> run(const char* sql) { co_await ex().customStatement(QString::fromLatin1(sql)); }
};

QCoro::Task<QStringList> columnNames(SqlExecutor& ex, const QString& pragma) {
  const auto rows = co_await ex.customSelect(pragma);
  QStringList names;
  for (const ResultRow& r : rows) names << Codec<QString>::fromSql(r.value(QStringLiteral("name")));
  co_return names;
}

// Step 9: a book's characters evenly on a circle of radius 200 around (400, 400), the first at the top.
QCoro::Task<void> layOutCharactersOnACircle(SqlExecutor& ex) {
  const auto rows = co_await ex.customSelect(QStringLiteral("SELECT id, book_id FROM book_characters"));
  // QHash has no fixed order, so this list remembers the books in the order they were first met.
  QStringList bookOrder;
  QHash<QString, QStringList> byBook;
  for (const ResultRow& r : rows) {
    const QString book = Codec<QString>::fromSql(r.value(QStringLiteral("book_id")));
    // The test must come before byBook[book], which inserts the key.
    if (!byBook.contains(book)) bookOrder << book;
    byBook[book] << Codec<QString>::fromSql(r.value(QStringLiteral("id")));
  }
  const QString update = QStringLiteral("UPDATE book_characters SET pos_x=?, pos_y=?, color_seed=? WHERE id=?");
  for (const QString& book : bookOrder) {
    // The reference is held across the awaits below; that works because byBook is no longer
    // changed.
    const QStringList& ids = byBook[book];
    // Never zero, since a book is listed only once it has a character.
    const double n = static_cast<double>(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
      // A full turn is split into n parts and moved back a quarter turn. With four characters the
      // points are (400, 200), (600, 400), (400, 600) and (200, 400); a single one lands at (400,
      // 200).
      const double angle = static_cast<double>(i) * 6.2831853 / n - 1.570796325;
      // The colour seed runs from 0 to 6 and then repeats, so the eighth character gets 0 again.
      SqlArgs args = sqlArgs(400 + 200 * std::cos(angle), 400 + 200 * std::sin(angle), qint64{i % 7}, ids[i]);
      co_await ex.customStatement(update, std::move(args));
    }
  }
}

// Step 15: the quoted passage's column is called quoted now.
QCoro::Task<void> renameNotesText(SqlExecutor& ex) {
  const QStringList names = co_await columnNames(ex, QStringLiteral("PRAGMA table_info(notes)"));
  const bool hasText = names.contains(QStringLiteral("text"));
  const bool hasQuoted = names.contains(QStringLiteral("quoted"));
  // With only the old column, a rename keeps all the data. With both, the old text is copied just
  // where the new column has none, and the old column stays. With only the new one, or with no
  // notes table at all, nothing happens.
  if (hasText && !hasQuoted) {
    co_await ex.customStatement(QStringLiteral("ALTER TABLE notes RENAME COLUMN \"text\" TO \"quoted\""));
  } else if (hasText && hasQuoted) {
    // The "" is an empty text to SQLite, since it names no column.
    co_await ex.customStatement(
        QStringLiteral("UPDATE notes SET quoted = text WHERE (quoted IS NULL OR quoted = \"\") AND text IS NOT NULL"));
  }
}

// NULL is handed back before any decoding, so a book without a cover, say, keeps NULL in that
// column and does not gain a text value.
SqlValue reducedPath(const SqlValue& stored) {
  if (isNull(stored)) return stored;
  return storage::lastPathComponent(Codec<QString>::fromSql(stored));
}

// Step 30: path columns keep bare file names.
QCoro::Task<void> reducePathsToFileNames(SqlExecutor& ex) {
  // All rows are read into memory first, then each is written back by id with its three paths
  // reduced together.
  const auto books = co_await ex.customSelect(QStringLiteral("SELECT id, audio_path, cover_path, transcript_path FROM books"));
  const QString updateBook = QStringLiteral("UPDATE books SET audio_path=?, cover_path=?, transcript_path=? WHERE id=?");
  for (const ResultRow& r : books) {
    SqlArgs args = sqlArgs(reducedPath(r.value(QStringLiteral("audio_path"))), reducedPath(r.value(QStringLiteral("cover_path"))),
                           reducedPath(r.value(QStringLiteral("transcript_path"))), r.value(QStringLiteral("id")));
    co_await ex.customStatement(updateBook, std::move(args));
  }
  // A chapter is found by its book and index, the pair that the update below matches.
  const auto chapters = co_await ex.customSelect(QStringLiteral("SELECT book_id, chapter_index, audio_path FROM book_chapters"));
  const QString updateChapter = QStringLiteral("UPDATE book_chapters SET audio_path=? WHERE book_id=? AND chapter_index=?");
  for (const ResultRow& r : chapters) {
    SqlArgs args = sqlArgs(reducedPath(r.value(QStringLiteral("audio_path"))), r.value(QStringLiteral("book_id")),
                           r.value(QStringLiteral("chapter_index")));
    co_await ex.customStatement(updateChapter, std::move(args));
  }
}

// Step 33: every chapter without a stable id gets a new random one.
QCoro::Task<void> giveChaptersIds(SqlExecutor& ex) {
  SqlArgs empty = sqlArgs(QString(QLatin1String("")));
  const auto rows = co_await ex.customSelect(QStringLiteral("SELECT book_id, chapter_index FROM book_chapters WHERE chapter_id = ?"),
                                             std::move(empty));
  const QString update = QStringLiteral("UPDATE book_chapters SET chapter_id = ? WHERE book_id = ? AND chapter_index = ?");
  // Each row needs its own random value made in the application, hence one update per chapter
  // instead of a single statement for all.
  for (const ResultRow& r : rows) {
    SqlArgs args = sqlArgs(uuid::uuidV4(), r.value(QStringLiteral("book_id")),
                           r.value(QStringLiteral("chapter_index")));
    co_await ex.customStatement(update, std::move(args));
  }
}

// Sums for one day. The zero defaults matter, because QHash creates an entry on first access and
// the loop then adds to it.
struct DayTotals {
  qint64 wordsRead = 0;
  qint64 readAlongMs = 0;
  qint64 minutesListened = 0;
};

// Step 6: daily word statistics from the stored sessions; days with a row keep it.
QCoro::Task<void> backfillDailyWordStats(SqlExecutor& ex) {
  // read_along_ms is a column of step 5, so this must run after that step.
  const auto rows = co_await ex.customSelect(QStringLiteral("SELECT started_at, total_played_ms, read_along_ms FROM listening_sessions"));
  QStringList dayOrder;
  QHash<QString, DayTotals> days;
  for (const ResultRow& r : rows) {
    const QString day = dateStr(Codec<QDateTime>::fromSql(r.value(QStringLiteral("started_at"))));
    const double minutes = static_cast<double>(Codec<qint64>::fromSql(r.value(QStringLiteral("total_played_ms")))) / 60000.0;
    // Asked before days[day] below, which would insert the day and make the test always true.
    if (!days.contains(day)) dayOrder << day;
    DayTotals& t = days[day];
    // Words are estimated at 150 a minute, and each session is rounded before it is added. A
    // session of 90000 ms is 1.5 minutes: 225 words and 2 minutes. Two sessions of 20000 ms give
    // 50 words each but 0 minutes each, so the day shows 100 words and 0 minutes.
    t.wordsRead += static_cast<qint64>(std::round(minutes * 150));
    t.minutesListened += static_cast<qint64>(std::round(minutes));
    t.readAlongMs += Codec<qint64>::fromSql(r.value(QStringLiteral("read_along_ms")));
  }
  const QString insert = QStringLiteral(
      "INSERT OR IGNORE INTO daily_word_stats(date, words_read, words_transcribed, read_along_ms, minutes_listened)\n"
      "VALUES(?, ?, 0, ?, ?)");
  // Words transcribed are written as 0, since sessions say nothing of them. OR IGNORE is what lets
  // a day that already has a row keep it.
  for (const QString& day : dayOrder) {
    const DayTotals& t = days[day];
    SqlArgs args = sqlArgs(day, t.wordsRead, t.readAlongMs, t.minutesListened);
    co_await ex.customStatement(insert, std::move(args));
  }
}

// SQLite gives an added column's default to the rows already stored, so existing books read as
// 'audiobook'. A NOT NULL column can only be added with such a default.
QCoro::Task<void> step2(Upgrade& u) { co_await u.add("books", "category", "TEXT NOT NULL DEFAULT 'audiobook'"); }

// Books already stored come out as 'ready' at 100. The check is needed because ALTER TABLE fails
// on a missing table.
QCoro::Task<void> step36(Upgrade& u) {
  const bool hasBooks = co_await u.exists("books");
  if (!hasBooks) co_return;
  co_await u.add("books", "audio_import_state", "TEXT NOT NULL DEFAULT 'ready'");
  co_await u.add("books", "audio_import_progress", "INTEGER NOT NULL DEFAULT 100");
  co_await u.add("books", "audio_import_error", "TEXT");
}

QCoro::Task<void> step3(Upgrade& u) {
  co_await u.migrator.createTable(u.tables.listeningSessions());
  co_await u.migrator.createTable(u.tables.progressEvents());
  co_await u.migrator.createTable(u.tables.comprehensionCheckpoints());
}

// The table has to exist before its rows can be seeded.
QCoro::Task<void> step4(Upgrade& u) {
  co_await u.migrator.createTable(u.tables.readMarks());
  co_await u.migrator.createTable(u.tables.activityHours());
  co_await seedActivityHours(u.ex());
}

// Coming from version 2, step 3 has just made listening_sessions from its current description; any
// of these columns it already has are skipped.
QCoro::Task<void> step5(Upgrade& u) {
  co_await u.add("listening_sessions", "pause_count", "INTEGER NOT NULL DEFAULT 0");
  co_await u.add("listening_sessions", "seek_back_count", "INTEGER NOT NULL DEFAULT 0");
  co_await u.add("listening_sessions", "read_along_ms", "INTEGER NOT NULL DEFAULT 0");
  co_await u.add("listening_sessions", "playback_speed", "REAL NOT NULL DEFAULT 1.0");
  co_await u.migrator.createTable(u.tables.userGoals());
  co_await u.migrator.createTable(u.tables.bookCharacters());
  co_await u.migrator.createTable(u.tables.characterRelationships());
}

// The statistics table must be there before the backfill writes to it.
QCoro::Task<void> step6(Upgrade& u) {
  co_await u.migrator.createTable(u.tables.bookWordCounts());
  co_await u.migrator.createTable(u.tables.dailyWordStats());
  co_await u.migrator.createTable(u.tables.neuronScores());
  co_await backfillDailyWordStats(u.ex());
}

QCoro::Task<void> step7(Upgrade& u) { co_await u.migrator.createTable(u.tables.catalogBooks()); }

QCoro::Task<void> step8(Upgrade& u) { co_await u.add("books", "synopsis", "TEXT"); }

// The three columns are added first, because the layout writes all of them.
QCoro::Task<void> step9(Upgrade& u) {
  co_await u.add("book_characters", "pos_x", "REAL NOT NULL DEFAULT 0.0");
  co_await u.add("book_characters", "pos_y", "REAL NOT NULL DEFAULT 0.0");
  co_await u.add("book_characters", "color_seed", "INTEGER NOT NULL DEFAULT 0");
  co_await layOutCharactersOnACircle(u.ex());
}

// The streak row is seeded with false here and with true in createSchema; keep the two calls
// apart. Step 43 later sets rest_days_since on the row with id 1 if it is still NULL.
QCoro::Task<void> step10(Upgrade& u) {
  co_await u.migrator.createTable(u.tables.streakSnapshot());
  co_await u.migrator.createTable(u.tables.milestones());
  co_await u.migrator.createTable(u.tables.earnedMilestones());
  co_await u.migrator.createTable(u.tables.notificationLog());
  co_await seedStreakRow(u.ex(), false);
  co_await seedMilestones(u.ex());
}

QCoro::Task<void> step11(Upgrade& u) {
  co_await u.add("books", "source_provider", "TEXT");
  co_await u.add("books", "source_id", "TEXT");
  co_await u.add("books", "source_url", "TEXT");
  co_await u.migrator.createTable(u.tables.storeCacheEntries());
}

QCoro::Task<void> step12(Upgrade& u) {
  co_await u.add("books", "is_saved", "INTEGER NOT NULL DEFAULT 0");
  co_await u.add("books", "finished_at", "INTEGER");
}

// Without a default, both columns read NULL for books already stored.
QCoro::Task<void> step13(Upgrade& u) {
  co_await u.add("books", "release_year", "INTEGER");
  co_await u.add("books", "chapter_count", "INTEGER");
}

QCoro::Task<void> step14(Upgrade& u) { co_await u.add("books", "genre", "TEXT"); }

QCoro::Task<void> step15(Upgrade& u) { co_await renameNotesText(u.ex()); }

QCoro::Task<void> step16(Upgrade& u) {
  co_await u.add("listening_sessions", "cover_ms", "INTEGER NOT NULL DEFAULT 0");
  co_await u.add("listening_sessions", "lyrics_ms", "INTEGER NOT NULL DEFAULT 0");
  co_await u.migrator.createTable(u.tables.bookEvents());
  co_await createIndex(u.ex(), schema_index::kBookEventsOccurredAt);
}

QCoro::Task<void> step17(Upgrade& u) { co_await u.migrator.createTable(u.tables.appFocusSessions()); }

// The index names audio_fingerprint, so the column comes first.
QCoro::Task<void> step18(Upgrade& u) {
  co_await u.add("books", "audio_fingerprint", "TEXT");
  co_await u.add("books", "deleted_at", "INTEGER");
  co_await createIndex(u.ex(), schema_index::kBooksAudioFingerprint);
}

// Later steps build on the rows made here: 20 and 21 add chapter times and progress, 30 shortens
// the copied audio path and 33 gives each chapter its id.
QCoro::Task<void> step19(Upgrade& u) {
  co_await u.migrator.createTable(u.tables.bookChapters());
  // One chapter per book, index 0, from the book's own title, audio and length.
  co_await u.run("INSERT OR IGNORE INTO book_chapters(book_id, chapter_index, title, audio_path, duration_ms) "
                 "SELECT id, 0, title, audio_path, duration_ms FROM books");
}

// A chapter already stored starts at 0 and has a NULL end.
QCoro::Task<void> step20(Upgrade& u) {
  co_await u.add("book_chapters", "start_ms", "INTEGER NOT NULL DEFAULT 0");
  co_await u.add("book_chapters", "end_ms", "INTEGER");
}

QCoro::Task<void> step21(Upgrade& u) {
  co_await u.add("book_chapters", "last_position_ms", "INTEGER NOT NULL DEFAULT 0");
  co_await u.add("book_chapters", "completed_at", "INTEGER");
}

QCoro::Task<void> step22(Upgrade& u) { co_await u.add("neuron_scores", "engagement_depth", "REAL"); }

QCoro::Task<void> step24(Upgrade& u) { co_await createIndex(u.ex(), schema_index::kListeningSessionsStartedAt); }

QCoro::Task<void> step25(Upgrade& u) { co_await u.add("books", "user_notes", "TEXT"); }

QCoro::Task<void> step26(Upgrade& u) { co_await u.add("neuron_scores", "completion_component", "REAL NOT NULL DEFAULT 0"); }

// An upgrade from below 10 seeds the milestones in step 10 and again here, so seedMilestones has
// to bear being repeated.
QCoro::Task<void> step29(Upgrade& u) { co_await seedMilestones(u.ex()); }

QCoro::Task<void> step30(Upgrade& u) { co_await reducePathsToFileNames(u.ex()); }

// Existing pairs start out with the same type in both directions. The update has no condition, so
// running it again later would overwrite reverse types that had been changed since.
QCoro::Task<void> step31(Upgrade& u) {
  co_await u.add("character_relationships", "reverse_relationship_type", "TEXT NOT NULL DEFAULT ''");
  co_await u.run("UPDATE character_relationships SET reverse_relationship_type = relationship_type");
}

// Both import-job indexes need the table made just above them; the unique one allows a single job
// per server and item.
QCoro::Task<void> step32(Upgrade& u) {
  co_await u.add("notification_log", "sent_title", "TEXT");
  co_await u.add("notification_log", "sent_body", "TEXT");
  co_await u.add("notification_log", "sent_locale", "TEXT");
  co_await u.migrator.createTable(u.tables.audiobookshelfServers());
  co_await u.migrator.createTable(u.tables.audiobookshelfImportJobs());
  co_await createIndex(u.ex(), schema_index::kAbsJobsQueue);
  co_await createIndex(u.ex(), schema_index::kAbsJobsSource);
}

// The column must exist before the chapters without an id can be looked up.
QCoro::Task<void> step33(Upgrade& u) {
  const bool hasBookChapters = co_await u.exists("book_chapters");
  if (!hasBookChapters) co_return;
  co_await u.add("book_chapters", "chapter_id", "TEXT NOT NULL DEFAULT ''");
  co_await giveChaptersIds(u.ex());
}

QCoro::Task<void> step34(Upgrade& u) {
  const bool hasBooks = co_await u.exists("books");
  if (hasBooks) co_await u.add("books", "cover_template_id", "TEXT");
}

// The order counts: audio_sources first, then the columns that refer to it, then the indexes over
// those columns. The added references have no default and so start as NULL, which SQLite demands
// for such a column while foreign keys are enforced.
QCoro::Task<void> step35(Upgrade& u) {
  co_await u.createMissing(u.tables.audioSourceRecords());
  co_await u.add("audio_sources", "metadata_inspected", "INTEGER NOT NULL DEFAULT 0");
  const bool hasBooks = co_await u.exists("books");
  if (hasBooks) {
    co_await u.add("books", "audio_source_id", "TEXT REFERENCES audio_sources(id) ON DELETE SET NULL");
    co_await u.add("books", "auto_transcribe_pending", "INTEGER NOT NULL DEFAULT 0");
  }
  const bool hasBookChapters = co_await u.exists("book_chapters");
  if (hasBookChapters) {
    co_await u.add("book_chapters", "audio_source_id", "TEXT REFERENCES audio_sources(id) ON DELETE SET NULL");
  }
  co_await createAudioSourceIndexes(u.ex());
}

QCoro::Task<void> step37(Upgrade& u) {
  const bool hasBooks = co_await u.exists("books");
  if (hasBooks) co_await u.add("books", "post_import_intent", "TEXT NOT NULL DEFAULT 'auto_transcribe'");
}

// Stored books start with 'transcript' as their source and 'none' as alignment state; the path,
// format, hash and quality read NULL.
QCoro::Task<void> step38(Upgrade& u) {
  const bool hasBooks = co_await u.exists("books");
  if (!hasBooks) co_return;
  co_await u.add("books", "ebook_path", "TEXT");
  co_await u.add("books", "ebook_format", "TEXT");
  co_await u.add("books", "ebook_hash", "TEXT");
  co_await u.add("books", "read_along_source", "TEXT NOT NULL DEFAULT 'transcript'");
  co_await u.add("books", "ebook_alignment_state", "TEXT NOT NULL DEFAULT 'none'");
  co_await u.add("books", "ebook_alignment_quality", "REAL");
}

QCoro::Task<void> step40(Upgrade& u) { co_await u.createMissing(u.tables.audiobookshelfProgressSync()); }

QCoro::Task<void> step41(Upgrade& u) {
  const bool hasAudiobookshelfImportJobs = co_await u.exists("audiobookshelf_import_jobs");
  if (hasAudiobookshelfImportJobs) {
    co_await u.add("audiobookshelf_import_jobs", "post_import_intent", "TEXT NOT NULL DEFAULT 'auto_transcribe'");
  }
}

// The job table is made whether or not books exists; only the added column depends on it.
QCoro::Task<void> step42(Upgrade& u) {
  const bool hasBooks = co_await u.exists("books");
  if (hasBooks) co_await u.add("books", "ebook_alignment_artifact_path", "TEXT");
  co_await u.createMissing(u.tables.ebookSyncJobs());
}

// Existing scores are marked version 1, and their component columns stay NULL, which keeps "not
// stored" apart from a real 0.
QCoro::Task<void> step43(Upgrade& u) {
  const bool hasNeuronScores = co_await u.exists("neuron_scores");
  if (hasNeuronScores) {
    co_await u.add("neuron_scores", "score_version", "INTEGER NOT NULL DEFAULT 1");
    static const char* const kComponents[] = {"listening_component", "read_along_component", "progress_component",
                                              "rhythm_component", "reflection_component"};
    for (const char* c : kComponents) co_await u.add("neuron_scores", c, "REAL");
  }
  const bool hasStreakSnapshot = co_await u.exists("streak_snapshot");
  if (hasStreakSnapshot) {
    co_await u.add("streak_snapshot", "rest_days_since", "INTEGER");
    // The time of the upgrade, in seconds. Only a row that still has NULL takes it, so a value
    // already stored is kept.
    SqlArgs now = sqlArgs(QDateTime::currentSecsSinceEpoch());
    co_await u.ex().customStatement(
        QStringLiteral("UPDATE streak_snapshot SET rest_days_since = ? WHERE id = 1 AND rest_days_since IS NULL"), std::move(now));
  }
  const bool hasMilestones = co_await u.exists("milestones");
  if (hasMilestones) co_await updateMilestoneTitles(u.ex());
}

// The tables of the phone's side of the sync protocol and its caches, in creation order.
std::vector<const TableInfo*> phoneSideTables(AppDatabaseTables& t) {
  // The pointers refer to objects held by `t`; the list owns none of them and must not outlive it.
  return {&t.pairedDesktops(),      &t.desktopJobs(),   &t.desktopTransfers(),    &t.desktopBookSync(),
          &t.appliedRemoteSessions(), &t.desktopOffers(), &t.desktopLibraryCache(), &t.bookCanonicalHashes(),
          &t.characterTombstones()};
}

// The tables come first because the triggers made at the end are written against desktop_jobs.
QCoro::Task<void> step44(Upgrade& u) {
  const std::vector<const TableInfo*> tables = phoneSideTables(u.tables);
  for (const TableInfo* table : tables) co_await u.createMissing(*table);
  const bool hasBookCharacters = co_await u.exists("book_characters");
  if (hasBookCharacters) {
    co_await u.add("book_characters", "stamp_ms", "INTEGER NOT NULL DEFAULT 0");
    // Seconds become milliseconds: 1700000000 turns into 1700000000000. The zero test limits the
    // update to rows that have no stamp yet.
    co_await u.run("UPDATE book_characters SET stamp_ms = updated_at * 1000 WHERE stamp_ms = 0");
  }
  const bool hasCharacterRelationships = co_await u.exists("character_relationships");
  if (hasCharacterRelationships) {
    // Relationships get updated_at from created_at, and their stamp from created_at as well, again
    // times 1000.
    co_await u.add("character_relationships", "updated_at", "INTEGER NOT NULL DEFAULT 0");
    co_await u.run("UPDATE character_relationships SET updated_at = created_at WHERE updated_at = 0");
    co_await u.add("character_relationships", "stamp_ms", "INTEGER NOT NULL DEFAULT 0");
    co_await u.run("UPDATE character_relationships SET stamp_ms = created_at * 1000 WHERE stamp_ms = 0");
  }
  co_await createDesktopSyncIndexesAndTriggers(u.ex());
}

QCoro::Task<void> step45(Upgrade& u) {
  const bool hasNotes = co_await u.exists("notes");
  if (hasNotes) co_await u.add("notes", "chapter_index", "INTEGER");
  const bool hasBooks = co_await u.exists("books");
  if (hasBooks) co_await u.add("books", "not_for_me", "INTEGER NOT NULL DEFAULT 0");
  const bool hasUserGoals = co_await u.exists("user_goals");
  if (hasUserGoals) co_await u.add("user_goals", "started_at", "INTEGER");
  const bool hasListeningSessions = co_await u.exists("listening_sessions");
  // The index function does not look for its table, so the check is made here.
  if (hasListeningSessions) co_await createListeningSessionsBookIdIndex(u.ex());
}

QCoro::Task<void> step46(Upgrade& u) { co_await createLibraryOrderIndexes(u.ex()); }

// Runs after the steps that add the books columns its keys read, such as finished_at from step 12.
QCoro::Task<void> step47(Upgrade& u) { co_await createLibraryOrderKeys(u.ex()); }

// One entry of the upgrade list: the step runs when an upgrade crosses `version`. The function
// borrows the Upgrade until its task is done.
struct UpgradeStep {
  int version;
  QCoro::Task<void> (*run)(Upgrade&);
};

// In the order they run, which is not quite the order of their numbers: 36 follows 2.
const std::vector<UpgradeStep>& upgradeSteps() {
  // The list order is the running order and the number only decides whether a step runs. From 33
  // to 36 the steps run as 36, 34, 35. Numbers 23, 27, 28 and 39 have no entry, so crossing them
  // does nothing. A new step needs its function, an entry here and a target version that reaches
  // it.
  static const std::vector<UpgradeStep> steps{
      {2, step2},   {36, step36}, {3, step3},   {4, step4},   {5, step5},   {6, step6},   {7, step7},
      {8, step8},   {9, step9},   {10, step10}, {11, step11}, {12, step12}, {13, step13}, {14, step14},
      {15, step15}, {16, step16}, {17, step17}, {18, step18}, {19, step19}, {20, step20}, {21, step21},
      {22, step22}, {24, step24}, {25, step25}, {26, step26}, {29, step29}, {30, step30}, {31, step31},
      {32, step32}, {33, step33}, {34, step34}, {35, step35}, {37, step37}, {38, step38}, {40, step40},
      {41, step41}, {42, step42}, {43, step43}, {44, step44}, {45, step45}, {46, step46},
      {47, step47},
  };
  return steps;
}

}  // namespace

// Makes a repeated upgrade step harmless by reading the table's columns before altering it. For a
// missing table the list is empty, so the ALTER TABLE is still sent and fails.
QCoro::Task<void> addColumnIfMissing(SqlExecutor& ex, const QString& table, const QString& column,
                                     const QString& definition) {
  const QString pragma = QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')');
  const QStringList names = co_await columnNames(ex, pragma);
  // The comparison is case-sensitive while SQLite's column names are not, so `column` must be
  // spelled as in the table.
  if (names.contains(column)) co_return;
  // Both names are quoted, but `definition` goes in as raw SQL and must be a complete type with
  // its constraints.
  const QString alter = QStringLiteral("ALTER TABLE ") + quoted(table) + QStringLiteral(" ADD COLUMN ") + quoted(column) +
                        QLatin1Char(' ') + definition;
  co_await ex.customStatement(alter);
}

// Builds a new database directly, without going through the upgrade steps. A change made in a step
// must therefore also be reflected in the table descriptions or in the calls here, or new and
// upgraded databases will differ.
QCoro::Task<void> createSchema(Migrator& migrator) {
  SqlExecutor& ex = migrator.executor();
  // Everything below writes to these tables or puts indexes and triggers on them, so they are made
  // first.
  co_await migrator.createAll();
  co_await seedActivityHours(ex);
  co_await seedStreakRow(ex, true);
  co_await seedMilestones(ex);
  co_await createIndex(ex, schema_index::kListeningSessionsStartedAt);
  co_await createListeningSessionsBookIdIndex(ex);
  co_await createAudioSourceIndexes(ex);
  co_await createDesktopSyncIndexesAndTriggers(ex);
  co_await createLibraryOrderIndexes(ex);
  co_await createLibraryOrderKeys(ex);
}

// Runs the steps above `from` up to and including `to`, one at a time, so each sees the result of
// those before it. If `to` is not above `from`, nothing runs. An exception from a step ends the
// loop and reaches the caller; this function itself opens no transaction and stores no version
// number.
QCoro::Task<void> upgradeSchema(Migrator& migrator, AppDatabaseTables& tables, int from, int to) {
  // Lives in this coroutine's frame, so the reference given to each step stays valid while that
  // step is suspended.
  Upgrade upgrade{migrator, tables};
  for (const UpgradeStep& step : upgradeSteps()) {
    if (step.version > from && step.version <= to) co_await step.run(upgrade);
  }
}

}  // namespace vn::db
