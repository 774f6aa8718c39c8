// Every table of the schema list on a real in-memory database: its place in
// the list, the columns an insert requires, the defaults it stores, and the
// keys, checks and JSON forms the tables rely on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/shared/core/db/db_test_support.h"

namespace vn::db {
namespace {

using test::await;
using test::memoryDatabase;

// An expected description of the whole schema is held in one hand-written list, which the first
// two tests compare with the table metadata and with what SQLite stores. Those two walk the list
// by position and by name; the remaining tests pick single tables and write to them through
// partial rows, full rows or plain SQL, then read the result back. They share the fixture's
// database member, which GoogleTest builds anew for each test, so rows do not carry over from one
// test to the next. Within a test the statements are awaited one after another, and later checks
// often depend on rows that earlier statements left behind.
struct Expectation {
  const char* table;
  // These are field names such as "createdAt", not column names such as "created_at". Their order
  // counts, because the insert test compares them with the reported failures as an ordered vector.
  std::vector<const char*> required;  // fields an insert must give
  // Keyed by field name. The number's type matters as well as its value: write 0.0 for a real
  // column and 0 for an integer one. A field found neither here nor in the required list is
  // expected to be NULL.
  Json defaults;                      // what an insert of only those stores elsewhere
};

// The columns each table requires on insert and the defaults it stores.
const std::vector<Expectation>& expectations() {
  // Built on the first call and then reused. The entries must stay in the order of
  // allSchemaEntities(), so a new table needs its entry at the same position there and here. A
  // braced list of pairs that start with a string, such as {{"id", 1}}, becomes a JSON object.
  static const std::vector<Expectation> all{
      {"audio_sources", {"id", "sourceKind", "locator", "displayName", "createdAt"},
       {{"metadataInspected", false}, {"accessState", "available"}}},
      {"books", {"id", "title", "audioPath", "durationMs", "addedAt"},
       {{"category", "audiobook"}, {"lastPositionMs", 0}, {"transcriptReady", false}, {"autoTranscribePending", false},
        {"postImportIntent", "auto_transcribe"}, {"audioImportState", "ready"}, {"audioImportProgress", 100},
        {"readAlongSource", "transcript"}, {"ebookAlignmentState", "none"}, {"isSaved", false}, {"notForMe", false}}},
      {"bookmarks", {"id", "bookId", "positionMs", "createdAt"}, Json::object()},
      {"notes", {"id", "bookId", "startMs", "endMs", "quoted", "createdAt"}, Json::object()},
      {"listening_sessions", {"id", "bookId", "startedAt"},
       {{"startPositionMs", 0}, {"totalPlayedMs", 0}, {"thresholdReached", false}, {"pauseCount", 0},
        {"seekBackCount", 0}, {"readAlongMs", 0}, {"playbackSpeed", 1.0}, {"coverMs", 0}, {"lyricsMs", 0}}},
      {"progress_events", {"sessionId", "bookId", "recordedAt", "positionMs", "totalDurationMs"}, {{"id", 1}}},
      {"comprehension_checkpoints", {"id", "bookId", "sessionId", "askedAt", "sectionStartMs", "sectionEndMs"},
       Json::object()},
      {"read_marks", {"bookId", "date", "createdAt"}, {{"id", 1}}},
      {"activity_hours", {"hourOfDay"}, {{"sessionCount", 0}}},
      {"user_goals", {"type", "targetValue", "updatedAt"}, Json::object()},
      {"book_word_counts", {"bookId", "updatedAt"}, {{"totalWords", 0}, {"wordsTranscribed", 0}}},
      {"daily_word_stats", {"date"},
       {{"wordsRead", 0}, {"wordsTranscribed", 0}, {"readAlongMs", 0}, {"minutesListened", 0}}},
      {"neuron_scores",
       {"date", "plasticityScore", "streakComponent", "wordsComponent", "comprehensionComponent", "consistencyComponent"},
       {{"completionComponent", 0.0}, {"branchCount", 0}, {"scoreVersion", 1}}},
      {"book_characters", {"id", "bookId", "name", "createdAt", "updatedAt"},
       {{"posX", 0.0}, {"posY", 0.0}, {"colorSeed", 0}, {"stampMs", 0}}},
      {"character_relationships", {"id", "bookId", "characterId1", "characterId2", "createdAt"},
       {{"relationshipType", ""}, {"reverseRelationshipType", ""}, {"stampMs", 0}}},  // updatedAt: the insert time
      {"catalog_books", {"id", "title", "author", "coverUrl", "sourceUrl", "section", "fetchedAt", "sortIndex"},
       Json::object()},
      {"store_cache_entries", {"providerId", "kind", "cacheKey", "page", "payloadJson", "fetchedAt"}, Json::object()},
      {"streak_snapshot", {"updatedAt"},
       {{"id", 1}, {"currentStreak", 0}, {"longestStreak", 0}, {"freezesAvailable", 2}}},
      {"milestones", {"code", "title", "iconKey"}, Json::object()},
      {"earned_milestones", {"code", "earnedAt"}, Json::object()},
      {"notification_log", {"channel", "ruleCode", "firedAt"}, {{"id", 1}, {"tapped", false}}},
      {"book_events", {"id", "bookId", "eventType", "source", "occurredAt"}, Json::object()},
      {"app_focus_sessions", {"openedAt", "closedAt", "focusMs"}, {{"id", 1}}},
      {"book_chapters", {"bookId", "chapterIndex", "title", "audioPath", "durationMs"},
       {{"chapterId", ""}, {"startMs", 0}, {"lastPositionMs", 0}}},
      {"audiobookshelf_servers", {"id", "name", "baseUrl", "username", "remoteUserId", "addedAt", "lastVerifiedAt"},
       Json::object()},
      {"audiobookshelf_import_jobs",
       {"id", "serverId", "libraryId", "itemId", "title", "queueOrder", "createdAt", "updatedAt"},
       {{"postImportIntent", "auto_transcribe"}, {"state", "queued"}, {"trackIndex", 0}, {"receivedBytes", 0},
        {"totalBytes", 0}}},
      {"ebook_sync_jobs",
       {"id", "bookId", "mode", "status", "ebookHash", "pipelineVersion", "stage", "createdAt", "updatedAt"},
       {{"progress", 0.0}}},
      {"audiobookshelf_progress_sync", {"bookId", "serverId", "itemId"},
       {{"enabled", true}, {"basePositionMs", 0}, {"status", "idle"}}},
      {"paired_desktops", {"id", "name", "platform", "fpSpkiSha256", "pairId", "createdAt"},
       {{"hostsJson", "[]"}, {"port", 53917}, {"lastPeerStampMs", 0}, {"protoMax", 1}, {"state", "active"}}},
      {"desktop_jobs", {"id", "desktopId", "kind", "origin", "state", "createdAt", "updatedAt"},
       {{"language", "auto"}, {"replaceConfirmed", false}, {"pct", 0.0}}},
      {"desktop_transfers", {"id", "jobId", "direction", "role", "size", "sha256", "updatedAt"},
       {{"chunkSize", 8388608}, {"state", "queued"}}},
      {"desktop_book_sync", {"bookId", "desktopId"}, {{"chapterMapJson", "{}"}}},
      {"applied_remote_sessions", {"sessionId", "desktopId", "appliedAt"}, Json::object()},
      {"desktop_offers", {"offerId", "desktopId", "title", "manifestSha", "receivedAt"},
       {{"hasAudio", false}, {"sizeBytes", 0}, {"state", "new"}}},
      {"desktop_library_cache", {"desktopId", "itemsJson", "fetchedAt"}, Json::object()},
      {"book_canonical_hashes", {"chapterId", "bookId", "sha256", "size", "mtimeMs", "computedAt"}, Json::object()},
      {"character_tombstones", {"id", "entity", "bookId", "deletedAtMs"}, Json::object()},
  };
  return all;
}

// Gives a column a storable value of its own type. Text values carry the column name, for example
// "t-book_id", so two text columns of a row never hold the same value.
SqlValue sample(const ColumnInfo& c) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a newly added SqlType. The text case leaves the switch and reaches the return below it.
  switch (c.type) {
    case SqlType::integer:
      return qint64{7};
    case SqlType::real:
      return 2.5;
    case SqlType::boolean:
      // A boolean is stored as an integer, and 7 would not do here: the CHECK tested in
      // KeysAndChecksAreSqlitesOwn refuses a 2 for such columns.
      return qint64{1};
    case SqlType::dateTime:
      // Whole seconds since the epoch, the same number that a later test passes to
      // QDateTime::fromSecsSinceEpoch.
      return qint64{1714557600};
    case SqlType::blob:
      return QByteArray("b");
    case SqlType::text:
      break;
  }
  return QStringLiteral("t-") + c.name;
}

// Builds the smallest insert the metadata accepts, keyed by column name. It trusts
// requiredOnInsert(), so the caller still has to compare the outcome with the hand-written list.
ColumnMap requiredColumns(const TableInfo& table) {
  ColumnMap map;
  for (const ColumnInfo& c : table.columns()) {
    if (c.requiredOnInsert()) map.set(c.name, sample(c));
  }
  return map;
}

class SchemaTables : public ::testing::Test {
 protected:
  std::unique_ptr<AppDatabase> db = memoryDatabase();
};

TEST_F(SchemaTables, TheSchemaListHoldsTheTablesInCreationOrder) {
  const auto tables = db->allSchemaEntities();
  // Ends the test on a length mismatch, because the loop uses one index for both lists and would
  // read past the end of a shorter expectation list.
  ASSERT_EQ(tables.size(), expectations().size());
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i]->actualTableName().toStdString(), expectations()[i].table) << i;
  }
  EXPECT_EQ(&db->books(), &db->books());  // made once and kept
}

// Checks each table twice: first the validation that works on the metadata alone, then a real
// insert whose row is read back. The second part shows that the defaults are also in force in the
// database.
TEST_F(SchemaTables, InsertsRequireExactlyTheirColumnsAndStoreTheDefaults) {
  for (const Expectation& e : expectations()) {
    SCOPED_TRACE(e.table);
    // The table is looked up by name, so a wrong order in the schema list fails the order test
    // above without also confusing this one.
    const TableInfo* table = nullptr;
    for (const TableInfo* t : db->allSchemaEntities()) {
      if (t->actualTableName() == QLatin1String(e.table)) table = t;
    }
    // Must be fatal, since the pointer is dereferenced right after it.
    ASSERT_NE(table, nullptr);
    const ColumnMap required = requiredColumns(*table);
    EXPECT_TRUE(table->validateColumnMap(required, true).isSuccess());

    // Leaving out any one required column fails, naming that field alone.
    std::vector<std::string> reported;
    // Traced for earned_milestones: leaving out "code" reports the field code, leaving out
    // "earned_at" reports earnedAt, and the collected list {code, earnedAt} has to equal the
    // expected one.
    for (const auto& [column, value] : required.entries()) {
      ColumnMap missing;
      for (const auto& entry : required.entries()) {
        if (entry.first != column) missing.set(entry.first, entry.second);
      }
      const VerificationResult r = table->validateColumnMap(missing, true);
      // Exactly one failure shows that the other columns are still accepted; it is fatal because
      // failures[0] is read next.
      ASSERT_EQ(r.failures.size(), 1u) << column.toStdString();
      EXPECT_EQ(r.failures[0].failure, IntegrityFailure::requiredButNotPresent);
      reported.push_back(r.failures[0].field.toStdString());
      // The same incomplete map passes when the second argument is false, so a missing column
      // counts as an error for inserts but not for other writes.
      EXPECT_TRUE(table->validateColumnMap(missing, false).isSuccess());
    }
    // Catches differences both ways: a column that became required adds a name to the reported
    // list, and one that gained a default or became nullable drops out of it.
    EXPECT_EQ(reported, std::vector<std::string>(e.required.begin(), e.required.end()));

    // An insert of only those stores the defaults, and NULL everywhere else
    // (seed rows of a new file are cleared first).
    await(db->customStatement(QStringLiteral("DELETE FROM ") + quoted(table->actualTableName())));
    // The statement is built from the required columns alone, which leaves SQLite to fill in the
    // others from the table definition.
    await(db->execute(insertStatement(*table, required)));
    const auto rows = await(db->customSelect(QStringLiteral("SELECT * FROM ") + quoted(table->actualTableName())));
    // Relies on the table having been emptied just before; a leftover row would make the count 2
    // and leave it open which row is being checked.
    ASSERT_EQ(rows.size(), 1u);
    const Json json = table->mapToJson(rows[0]);
    for (const ColumnInfo& c : table->columns()) {
      // Two kinds of name are in play: the JSON and the expected defaults use the field name,
      // while the map of required columns uses the column name.
      const std::string key = c.field.toStdString();
      if (required.contains(c.name)) continue;
      // A column that was not supplied must hold its listed default or else be NULL. The exception
      // is an updated_at whose default is an expression: its value depends on the clock, so it is
      // left to the next test.
      if (e.defaults.contains(key)) {
        // This comparison alone is not enough, because nlohmann's JSON treats 0 and 0.0 as equal;
        // the type check after it tells them apart.
        EXPECT_EQ(json[key], e.defaults[key]) << key;
        EXPECT_EQ(json[key].type(), e.defaults[key].type()) << key;  // 0.0 stays a real, 0 an integer
      } else if (!(c.name == QLatin1String("updated_at") && c.defaultValue.kind == SqlDefault::Kind::expression)) {
        EXPECT_TRUE(json[key].is_null()) << key << " = " << json[key].dump();
      }
    }
  }
}

// The stored time cannot be known in advance, so it is held between two clock readings, one before
// the insert and one after it. Both bounds are inclusive because the values have a resolution of
// one second and all three may be equal.
TEST_F(SchemaTables, RelationshipChangeTimeDefaultsToTheInsertTime) {
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  // Plain SQL that leaves out updated_at, so the value must come from the default in the table
  // itself and not from the C++ side.
  await(db->customInsert(QStringLiteral("INSERT INTO character_relationships(id, book_id, character_id1, character_id2, created_at) VALUES('r', 'b', 'c1', 'c2', 0)")));
  const CharacterRelationship r = await(db->selectFirst(db->characterRelationships())).value();
  EXPECT_GE(r.updatedAt.toSecsSinceEpoch(), before);
  EXPECT_LE(r.updatedAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
  const Json json = r.toJson();
  EXPECT_TRUE(json.contains("characterId1") && json.contains("characterId2"));
}

TEST_F(SchemaTables, PartialRowsExistWhereTheTablesAreWrittenThroughThem) {
  // Checked at compile time: giving one of the tables in this block a companion stops the build
  // instead of failing a test run.
  static_assert(std::is_same_v<BookmarksTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<NotesTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<ReadMarksTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<BookCanonicalHashesTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<BookCharactersTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<CharacterRelationshipsTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<CharacterTombstonesTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<MilestonesTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<ActivityHoursTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<AudiobookshelfServersTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<AudiobookshelfImportJobsTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<DesktopTransfersTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<DesktopBookSyncTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<DesktopOffersTable::Companion, NoCompanion>);
  static_assert(std::is_same_v<DesktopLibraryCacheTable::Companion, NoCompanion>);

  // A trailing rowid only where the key is not one integer column.
  const auto endsWithRowid = [](const QString& text) { return text.endsWith(QStringLiteral(", rowid: Value.absent())")); };
  // In an empty companion every field is absent, so the text shows the full set of fields, with
  // rowid last where there is one.
  EXPECT_TRUE(endsWithRowid(EarnedMilestonesCompanion{}.toString()));
  EXPECT_TRUE(endsWithRowid(EbookSyncJobsCompanion{}.toString()));
  EXPECT_TRUE(endsWithRowid(StoreCacheEntriesCompanion{}.toString()));
  // In SQLite a single INTEGER PRIMARY KEY column is an alias of the rowid, so a separate rowid
  // field would name the same value twice.
  EXPECT_FALSE(ProgressEventsCompanion{}.toString().contains(QStringLiteral("rowid")));
  EXPECT_FALSE(NotificationLogCompanion{}.toString().contains(QStringLiteral("rowid")));
  EXPECT_FALSE(AppFocusSessionsCompanion{}.toString().contains(QStringLiteral("rowid")));
  EXPECT_FALSE(StreakSnapshotCompanion{}.toString().contains(QStringLiteral("rowid")));

  const QDateTime now = QDateTime::fromSecsSinceEpoch(1714557600);
  // Without this delete, the selectFirst below could return the seeded row instead of the one
  // inserted here.
  await(db->deleteWhere(db->streakSnapshot(), Where{}));  // the seeded row
  await(db->insert(db->streakSnapshot(), StreakSnapshotCompanion::insert(now)));
  const StreakSnapshotData streak = await(db->selectFirst(db->streakSnapshot())).value();
  // The insert was given only the update time, so the id 1 and the 2 freezes come from defaults.
  EXPECT_EQ(streak.id, 1);
  EXPECT_EQ(streak.freezesAvailable, 2);
  EXPECT_FALSE(streak.lastActiveDate || streak.restDaysSince);

  // The arguments line up with the required list in expectations(): mode "initial", status
  // "queued", hash "h", pipeline version 3 and stage "queued". Status and stage share a value here
  // but are separate columns.
  await(db->insert(db->ebookSyncJobs(),
                   EbookSyncJobsCompanion::insert(QStringLiteral("j"), QStringLiteral("b"), QStringLiteral("initial"),
                                                  QStringLiteral("queued"), QStringLiteral("h"), 3,
                                                  QStringLiteral("queued"), now, now)));
  const EbookSyncJob job = await(db->selectFirst(db->ebookSyncJobs())).value();
  EXPECT_DOUBLE_EQ(job.progress, 0.0);
  EXPECT_FALSE(job.sourceIdentity || job.checkpointPath || job.artifactPath || job.errorCode);
  EXPECT_TRUE(job.toString().endsWith(QStringLiteral(", errorCode: null)")));

  // Required fields are positional, while optional ones follow in a braced group by name. The
  // speed of 1.5 differs from the default of 1.0, so the check below proves that the given value
  // was stored.
  const auto session = ListeningSessionsCompanion::insert(QStringLiteral("s"), QStringLiteral("b"), now, {.playbackSpeed = 1.5});
  await(db->insert(db->listeningSessions(), session));
  const ListeningSession s = await(db->selectFirst(db->listeningSessions())).value();
  EXPECT_DOUBLE_EQ(s.playbackSpeed, 1.5);
  EXPECT_FALSE(s.endedAt || s.endPositionMs);
}

// On a fresh table the ids run 1, 2, then 2 is deleted and the next insert must get 3. A plain
// INTEGER PRIMARY KEY would take the highest remaining id plus one and hand out 2 again;
// AUTOINCREMENT remembers the highest id ever used.
TEST_F(SchemaTables, AutoincrementIdsOnlyGrow) {
  struct Case {
    QString table;
    QString insert;
  } cases[] = {
      {QStringLiteral("read_marks"), QStringLiteral("INSERT INTO read_marks(book_id, date, created_at) VALUES('b', '2024-03-07', 0)")},
      {QStringLiteral("progress_events"), QStringLiteral("INSERT INTO progress_events(session_id, book_id, recorded_at, position_ms, total_duration_ms) VALUES('s', 'b', 0, 0, 1)")},
      {QStringLiteral("notification_log"), QStringLiteral("INSERT INTO notification_log(channel, rule_code, fired_at) VALUES('c', 'r', 0)")},
  };
  for (const Case& c : cases) {
    const qint64 first = await(db->customInsert(c.insert));
    const qint64 second = await(db->customInsert(c.insert));
    // Compared with the first id rather than with a fixed 2, so the check does not depend on where
    // the numbering starts.
    EXPECT_EQ(second, first + 1) << c.table.toStdString();
    // It has to be the newest row that goes, since deleting an older one would not show whether a
    // freed id is reused.
    await(db->customUpdate(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(c.table), {second}));
    EXPECT_EQ(await(db->customInsert(c.insert)), second + 1) << c.table.toStdString();
  }
  // Restoring a deleted notification brings back its former id.
  NotificationLogCompanion restored{.id = qint64{2}, .channel = QStringLiteral("c"), .ruleCode = QStringLiteral("r"),
                                    .firedAt = QDateTime::currentDateTime()};
  // Depends on the loop above, which leaves notification_log with ids 1 and 3 and a gap at 2. An
  // explicitly given id is used as it is, so the insert returns 2 and not the next number, 4.
  EXPECT_EQ(await(db->insert(db->notificationLog(), restored, InsertMode::insertOrReplace)), 2);
}

TEST_F(SchemaTables, KeysAndChecksAreSqlitesOwn) {
  const QDateTime now = QDateTime::currentDateTime();
  // Awaits a statement that must be refused. The task is created by the caller, so only what is
  // thrown while awaiting it is caught here; an exception of another type passes through and fails
  // the test.
  const auto expectConstraint = [](auto&& task, int code) {
    try {
      await(std::move(task));
      ADD_FAILURE() << "accepted";
    } catch (const SqliteException& e) {
      // The expected values are SQLite's extended result codes, which tell a primary key conflict
      // from a failed CHECK. The general SQLITE_CONSTRAINT would not match either of them.
      EXPECT_EQ(e.code(), code) << e.what();
    }
  };
  await(db->insert(db->earnedMilestones(), EarnedMilestonesCompanion{.code = QStringLiteral("streak_3"), .earnedAt = now}));
  expectConstraint(db->insert(db->earnedMilestones(), EarnedMilestonesCompanion{.code = QStringLiteral("streak_3"), .earnedAt = now}),
                   SQLITE_CONSTRAINT_PRIMARYKEY);

  const DesktopBookSyncRow a{.bookId = QStringLiteral("b"), .desktopId = QStringLiteral("d1"), .chapterMapJson = QStringLiteral("{}")};
  DesktopBookSyncRow b = a;
  b.desktopId = QStringLiteral("d2");
  // Both rows are for book "b" and differ only in the desktop, so accepting them shows that the
  // book alone is not the key. Repeating the first row exactly is then refused.
  await(db->insert(db->desktopBookSync(), a));
  await(db->insert(db->desktopBookSync(), b));
  expectConstraint(db->insert(db->desktopBookSync(), a), SQLITE_CONSTRAINT_PRIMARYKEY);
  // No order is given, so either row may come back; that does not matter, because baseFinished was
  // left unset in both.
  const DesktopBookSyncRow stored = await(db->selectFirst(db->desktopBookSync())).value();
  EXPECT_FALSE(stored.baseFinished.has_value());
  EXPECT_TRUE(stored.toJson()["baseFinished"].is_null());

  // Plain SQL carries the 2 past the typed rows, so the refusal has to come from the CHECK in the
  // table.
  expectConstraint(db->customUpdate(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, threshold_reached) VALUES('s', 'b', 0, 2)")),
                   SQLITE_CONSTRAINT_CHECK);
  expectConstraint(db->customUpdate(QStringLiteral("INSERT INTO audiobookshelf_progress_sync(book_id, server_id, item_id, enabled) VALUES('b', 's', 'i', 2)")),
                   SQLITE_CONSTRAINT_CHECK);

  // Replacing a merged session keeps one row per session.
  AppliedRemoteSessionsCompanion applied{.sessionId = QStringLiteral("s"), .desktopId = QStringLiteral("phone1"), .appliedAt = now};
  await(db->insert(db->appliedRemoteSessions(), applied, InsertMode::insertOrReplace));
  // Same session, different desktop: the second insert conflicts on the session, removes the row
  // of "phone1" and leaves the one of "phone2". Were the desktop part of the key, two rows would
  // remain.
  applied.desktopId = QStringLiteral("phone2");
  await(db->insert(db->appliedRemoteSessions(), applied, InsertMode::insertOrReplace));
  const auto sessions = await(db->select(db->appliedRemoteSessions()));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].desktopId, QStringLiteral("phone2"));
}

TEST_F(SchemaTables, CachesUpsertByTheirWholeKey) {
  const auto entry = [](int page, const char* payload, std::optional<QString> etag) {
    StoreCacheEntriesCompanion c{.providerId = QStringLiteral("librivox"), .kind = QStringLiteral("browse"),
                                 .cacheKey = QStringLiteral("v4|sort:popular"), .page = qint64{page},
                                 .payloadJson = QString::fromLatin1(payload), .fetchedAt = qint64{1000 + page}};
    // Set only when given, so that without an etag the field stays absent, which is different from
    // writing NULL: an absent column is left out of the update.
    if (etag) c.etag = *etag;
    return c;
  };
  // Page 1 is written twice: its payload goes from v 1 to v 2, while its etag stays "e1" because
  // the second write does not mention it. Page 2 differs in one key part and becomes a row of its
  // own, without an etag.
  await(db->insertOnConflictUpdate(db->storeCacheEntries(), entry(1, "{\"v\":1}", QStringLiteral("e1"))));
  await(db->insertOnConflictUpdate(db->storeCacheEntries(), entry(1, "{\"v\":2}", std::nullopt)));
  await(db->insertOnConflictUpdate(db->storeCacheEntries(), entry(2, "{\"v\":3}", std::nullopt)));
  // Ordered by page, so that rows[0] is surely page 1 and rows[1] page 2.
  const auto rows = await(db->select(db->storeCacheEntries(), Query{{}, QStringLiteral("\"page\""), {}, {}}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].payloadJson, QStringLiteral("{\"v\":2}"));
  EXPECT_EQ(rows[0].etag, QStringLiteral("e1"));  // left absent, kept
  EXPECT_FALSE(rows[1].etag.has_value());

  // The id is the same in every entry, which leaves the section as the part that separates the
  // rows.
  const auto catalog = [](const char* section, const char* title) {
    return CatalogBooksCompanion{.id = QStringLiteral("item_p1"), .title = QString::fromLatin1(title), .author = QStringLiteral("A"),
                                 .coverUrl = QStringLiteral("c"), .sourceUrl = QStringLiteral("s"),
                                 .section = QString::fromLatin1(section), .fetchedAt = qint64{1}, .sortIndex = qint64{0}};
  };
  Batch batch;
  // The first and third entries share id and section, so the title "One" is overwritten by "Two"
  // within the same batch. The entry for "other" stays separate, which gives two rows from three
  // entries.
  batch.insertAllOnConflictUpdate(db->catalogBooks(), std::vector{catalog("free_paged", "One"), catalog("other", "One"),
                                                                  catalog("free_paged", "Two")});
  await(db->batch(batch));
  const auto books = await(db->select(db->catalogBooks(), Query{{}, QStringLiteral("\"section\""), {}, {}}));
  ASSERT_EQ(books.size(), 2u);
  // "free_paged" sorts before "other", so the first row is the one that was updated.
  EXPECT_EQ(books[0].title, QStringLiteral("Two"));
}

// The addition is done by SQLite during the conflict update, so the caller does not have to read
// the old totals first.
TEST_F(SchemaTables, DailyTotalsAddUpInTheStatementItself) {
  const auto add = [&](qint64 wordsRead, qint64 minutes) {
    DailyWordStatsCompanion day{.date = QStringLiteral("2024-03-07"), .wordsRead = wordsRead, .wordsTranscribed = qint64{0},
                                .readAlongMs = qint64{0}, .minutesListened = minutes};
    ColumnMap sums;
    for (const char* c : {"words_read", "words_transcribed", "read_along_ms", "minutes_listened"}) {
      const QString name = QString::fromLatin1(c);
      // Yields, for instance, "words_read" + "excluded"."words_read". In an upsert the bare name
      // is the value already stored, and excluded is the row that could not be inserted.
      sums.set(name, SqlExpr{quoted(name) + QStringLiteral(" + \"excluded\".") + quoted(name), {}});
    }
    return db->upsert(db->dailyWordStats(), day, sums);
  };
  // The first call finds no row for the day and simply inserts 100 words and 1 minute; the sums do
  // not apply yet. The second meets that row and stores 100 + 50 = 150 words and 1 + 0 = 1 minute.
  await(add(100, 1));
  await(add(50, 0));
  const DailyWordStat stat = await(db->selectFirst(db->dailyWordStats())).value();
  EXPECT_EQ(stat.wordsRead, 150);
  EXPECT_EQ(stat.minutesListened, 1);
  EXPECT_EQ(stat.wordsTranscribed, 0);
}

// The event time is a plain 64-bit number and not a QDateTime. Passing it through whole seconds
// would lose the last three digits, turning 1714557600123 into 1714557600000.
TEST_F(SchemaTables, EventTimesThatAreMillisecondsStayIntegers) {
  BookEventsCompanion e{.id = QStringLiteral("e"), .bookId = QStringLiteral("b"), .eventType = QStringLiteral("added"),
                        .source = QStringLiteral("local_import"), .occurredAt = qint64{1714557600123}};
  await(db->insert(db->bookEvents(), e));
  const Json json = await(db->selectFirst(db->bookEvents())).value().toJson();
  // Equality alone would also accept a real number of the same value, so the integer type is
  // checked separately.
  EXPECT_TRUE(json["occurredAt"].is_number_integer());
  EXPECT_EQ(json["occurredAt"], 1714557600123);
}

}  // namespace
}  // namespace vn::db
