// The typed row layer on its own: table SQL, column maps, JSON, text form,
// equality, validation and mapping, over a small table declared here.
#include <gtest/gtest.h>

#include "shared/core/db/typed/statements.h"
#include "shared/core/db/typed/table.h"

namespace vn::db {
namespace {

// A table with one column of every kind the layer must spell out.
struct Probe {
  // The empty braces give every field a defined value, so a test can set just the fields it needs
  // and still convert the whole row.
  qint64 id{};
  QString label{};
  // An optional member makes its column NULL in the table SQL, a plain one makes it NOT NULL.
  // Changing a member's type therefore changes the schema text expected below.
  std::optional<QString> note{};
  double weight{};
  bool flag{};
  std::optional<bool> maybe{};
  // Date-times are stored as whole seconds in an INTEGER column.
  QDateTime seenAt{};
  std::optional<QDateTime> stampedAt{};
  std::optional<QByteArray> payload{};
  // Only declared here: the bodies need ProbeSchema, and ProbeSchema needs Probe to be complete.
  ColumnMap toColumns() const;
  QString toString() const;
  Json toJson() const;
};

// What Table needs to know about a record: its row type, its companion type and its description.
// The probe uses NoCompanion, so these tests pass column maps directly.
struct ProbeSchema {
  using Row = Probe;
  using Companion = NoCompanion;
  // Built on first use and then shared. Callers receive a reference to the one static object.
  static const RecordDescription<Probe, NoCompanion>& description() {
    static const RecordDescription<Probe, NoCompanion> d = [] {
      RecordDescription<Probe, NoCompanion> r;
      r.sqlName = QStringLiteral("probes");
      r.rowName = QStringLiteral("Probe");
      // Names the SQL column, not the member. Upserts take their conflict target from this key,
      // hence ON CONFLICT("id").
      r.primaryKey = {QStringLiteral("id")};
      // The order here is the order of columns in CREATE TABLE and of fields in the text form. The
      // arguments of column() after the name are the default, extra constraint text and the
      // auto-increment flag. The label's default contains a quote to exercise escaping.
      r.fields = {
          field<&Probe::id>(column("id", {}, {}, true)),
          field<&Probe::label>(column("label", SqlDefault::constant(QStringLiteral("it's")))),
          field<&Probe::note>(column("note")),
          field<&Probe::weight>(column("weight", SqlDefault::constant(1.0))),
          field<&Probe::flag>(column("flag", SqlDefault::constant(qint64{0}))),
          field<&Probe::maybe>(column("maybe")),
          field<&Probe::seenAt>(column("seen_at", SqlDefault::sql(QStringLiteral("CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)")))),
          field<&Probe::stampedAt>(column("stamped_at")),
          field<&Probe::payload>(column("payload", {}, QStringLiteral("REFERENCES blobs (id) ON DELETE SET NULL"))),
      };
      return r;
    }();
    return d;
  }
};
using ProbesTable = Table<ProbeSchema>;

// The three members only forward to functions that walk the description, so a field missing from
// it would be missing from all three forms.
ColumnMap Probe::toColumns() const { return rowToColumns(ProbeSchema::description(), *this); }
QString Probe::toString() const { return rowText(ProbeSchema::description(), *this); }
Json Probe::toJson() const { return rowToJson(ProbeSchema::description(), *this); }

TEST(TypedLayer, CreateTableStatementSpellsEveryColumnKind) {
  // Constants become literals: it's is written 'it''s' and 1.0 keeps its decimal point. An SQL
  // default is put in parentheses, which SQLite requires for expressions. Both bool columns get a
  // CHECK for 0 and 1, and the payload's constraint text follows its NULL.
  EXPECT_EQ(ProbesTable().createTableStatement().toStdString(),
            "CREATE TABLE IF NOT EXISTS \"probes\" ("
            "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"label\" TEXT NOT NULL DEFAULT 'it''s', "
            "\"note\" TEXT NULL, "
            "\"weight\" REAL NOT NULL DEFAULT 1.0, "
            "\"flag\" INTEGER NOT NULL DEFAULT 0 CHECK (\"flag\" IN (0, 1)), "
            "\"maybe\" INTEGER NULL CHECK (\"maybe\" IN (0, 1)), "
            "\"seen_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "
            "\"stamped_at\" INTEGER NULL, "
            "\"payload\" BLOB NULL REFERENCES blobs (id) ON DELETE SET NULL);");
}

TEST(TypedLayer, FieldNamesAreLowerCamelCaseOfColumns) {
  // Only an underscore starts a new capital. Digits stay where they are, so character_id1 becomes
  // characterId1, and a name without underscores is unchanged.
  const std::pair<const char*, const char*> cases[] = {{"audio_source_id", "audioSourceId"},
                                                       {"character_id1", "characterId1"},
                                                       {"fp_spki_sha256", "fpSpkiSha256"},
                                                       {"id", "id"}};
  // Converting to std::string compares the characters rather than pointers, and makes a failure
  // readable.
  for (const auto& [column, field] : cases) EXPECT_EQ(fieldNameOf(QString::fromLatin1(column)).toStdString(), field);
}

TEST(TypedLayer, ValidationNamesFieldsAndChecksOnlyWhatAnUpdateSets) {
  const ProbesTable table;
  // Nothing is required on insert here: every NOT NULL column has a default or is the key.
  EXPECT_TRUE(table.validateColumnMap(ColumnMap{}, true).isSuccess());
  // The flag false means update: columns missing from the map are not reported. Null is a failure
  // for label, which is NOT NULL, but fine for note, so exactly one failure is expected.
  const VerificationResult nulls =
      table.validateColumnMap(ColumnMap{{QStringLiteral("label"), SqlValue{}}, {QStringLiteral("note"), SqlValue{}}}, false);
  ASSERT_EQ(nulls.failures.size(), 1u);
  EXPECT_EQ(nulls.failures[0], (FieldFailure{QStringLiteral("label"), IntegrityFailure::notNullable}));
  // An expression passes whatever it yields.
  EXPECT_TRUE(table.validateColumnMap(ColumnMap{{QStringLiteral("label"), SqlExpr{QStringLiteral("NULL"), {}}}}, false)
                  .isSuccess());
}

TEST(TypedLayer, CodecsReadStoredValuesByTheStorageRules) {
  // Any non-zero integer reads as true, not just 1.
  EXPECT_TRUE(Codec<bool>::fromSql(qint64{5}));
  EXPECT_FALSE(Codec<bool>::fromSql(qint64{0}));
  // An integer is accepted where a double is wanted, but text is not parsed as a number, and null
  // is refused for a type that is not optional.
  EXPECT_DOUBLE_EQ(Codec<double>::fromSql(qint64{3}), 3.0);
  EXPECT_THROW(Codec<qint64>::fromSql(QStringLiteral("abc")), ConversionError);
  EXPECT_THROW(Codec<QString>::fromSql(SqlValue{}), ConversionError);
  const QDateTime read = Codec<QDateTime>::fromSql(qint64{1714557600});
  // Seconds read from the database come back as local time. The instant is the same, only its
  // representation follows the machine's zone.
  EXPECT_EQ(read.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(read.toSecsSinceEpoch(), 1714557600);
  // The fraction of a second is dropped on the way in.
  EXPECT_EQ(Codec<QDateTime>::toSql(QDateTime::fromMSecsSinceEpoch(1714557600999)), SqlValue(qint64{1714557600}));
}

TEST(TypedLayer, JsonReadersTellIntegersFromTextsAndReals) {
  EXPECT_THROW(Codec<qint64>::fromJson(Json("5")), ConversionError);
  // A real is refused for an integer even when it has no fraction. The other direction is allowed:
  // 5 reads as 5.0.
  EXPECT_THROW(Codec<qint64>::fromJson(Json(5.0)), ConversionError);
  EXPECT_EQ(Codec<qint64>::fromJson(Json(5)), 5);
  EXPECT_DOUBLE_EQ(Codec<double>::fromJson(Json(5)), 5.0);
  // Stricter than the SQL codec, which takes integers for a bool. From JSON only true and false
  // are accepted.
  EXPECT_THROW(Codec<bool>::fromJson(Json(1)), ConversionError);
  // A number in JSON counts milliseconds, whereas the SQL column counts seconds. Mixing the two
  // would be off by a factor of 1000. The trailing 123 ms survive here.
  EXPECT_EQ(Codec<QDateTime>::fromJson(Json(1714557600123)).toMSecsSinceEpoch(), 1714557600123);
  const QDateTime iso = Codec<QDateTime>::fromJson(Json("2024-05-01T10:00:00Z"));
  // A text ending in Z stays in UTC and is not converted to local time, unlike a value read from
  // the database.
  EXPECT_EQ(iso.timeSpec(), Qt::UTC);
  EXPECT_THROW(Codec<QDateTime>::fromJson(Json("not a date")), ConversionError);
  // Bytes travel as an array of numbers, one per byte, so 255 becomes the byte ff.
  EXPECT_EQ(Codec<QByteArray>::fromJson(Json::array({1, 255})), QByteArray("\x01\xff", 2));
}

TEST(TypedLayer, RowColumnMapLeavesOutNullNullableFields) {
  // Only note, maybe, stampedAt and payload are null here. The flag is false and the weight 0, yet
  // those are values and not nulls, so they are kept.
  Probe p;
  p.label = QStringLiteral("x");
  p.seenAt = QDateTime::fromSecsSinceEpoch(100);
  const ColumnMap map = p.toColumns();
  EXPECT_TRUE(map.contains(QStringLiteral("label")));
  EXPECT_TRUE(map.contains(QStringLiteral("flag")));
  EXPECT_FALSE(map.contains(QStringLiteral("note")));
  EXPECT_FALSE(map.contains(QStringLiteral("maybe")));
  // A map entry holds either a plain value or an SQL expression. A row produces plain values,
  // which is why the entry is read as SqlValue.
  EXPECT_EQ(*std::get_if<SqlValue>(map.find(QStringLiteral("seen_at"))), SqlValue(qint64{100}));
}

TEST(TypedLayer, TextFormWritesEachKindOfValue) {
  Probe p;
  p.id = 7;
  p.label = QStringLiteral("plain");
  p.weight = 2.0;
  p.flag = true;
  // Set to false on purpose: it must print as false, while an unset optional prints as null.
  p.maybe = false;
  // Local time, because the text form prints the clock time without a zone. Milliseconds are
  // always written, here as .000.
  p.seenAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
  p.payload = QByteArray("\x01\x02", 2);
  EXPECT_EQ(p.toString().toStdString(),
            "Probe(id: 7, label: plain, note: null, weight: 2.0, flag: true, maybe: false, "
            "seenAt: 2024-05-01 10:00:00.000, stampedAt: null, payload: [1, 2])");
}

TEST(TypedLayer, StatementsQuoteNamesAndBindEveryValue) {
  const ProbesTable table;
  // Two of the nine columns are given. A statement names just those, leaving the others to their
  // defaults.
  const ColumnMap values{{QStringLiteral("label"), SqlValue(QStringLiteral("a"))}, {QStringLiteral("weight"), SqlValue(2.5)}};
  const Statement insert = insertStatement(table, values, InsertMode::insertOrIgnore);
  EXPECT_EQ(insert.sql.toStdString(), "INSERT OR IGNORE INTO \"probes\" (\"label\", \"weight\") VALUES (?, ?)");
  EXPECT_EQ(insert.args.size(), 2u);

  // Without an explicit update set, every given column is overwritten with the value from the row
  // that failed to insert, which SQLite calls "excluded".
  const Statement upsert = upsertStatement(table, values, std::nullopt);
  EXPECT_EQ(upsert.sql.toStdString(),
            "INSERT INTO \"probes\" (\"label\", \"weight\") VALUES (?, ?) ON CONFLICT(\"id\") DO UPDATE SET "
            "\"label\" = \"excluded\".\"label\", \"weight\" = \"excluded\".\"weight\"");

  // The expression goes into the SQL as written and brings no arguments. A stored weight of 1.0
  // and a new one of 2.5 would give 3.5, and label keeps its stored value because only weight is
  // listed.
  const ColumnMap add{{QStringLiteral("weight"), SqlExpr{QStringLiteral("\"weight\" + \"excluded\".\"weight\""), {}}}};
  EXPECT_EQ(upsertStatement(table, values, add).sql.toStdString(),
            "INSERT INTO \"probes\" (\"label\", \"weight\") VALUES (?, ?) ON CONFLICT(\"id\") DO UPDATE SET "
            "\"weight\" = \"weight\" + \"excluded\".\"weight\"");

  // Placeholders are bound by position: the SET values come first and the Where arguments after
  // them, so 3 must be last.
  const Statement update = updateStatement(table, values, Where{QStringLiteral("\"id\" = ?"), {qint64{3}}});
  EXPECT_EQ(update.sql.toStdString(), "UPDATE \"probes\" SET \"label\" = ?, \"weight\" = ? WHERE \"id\" = ?");
  EXPECT_EQ(update.args.back(), SqlValue(qint64{3}));

  // The limit of 1 is bound as an argument, not written into the text. The empty condition and the
  // missing offset leave no WHERE or OFFSET behind.
  const Statement select = selectStatement(table, Query{{}, QStringLiteral("\"id\" DESC"), 1, std::nullopt});
  EXPECT_EQ(select.sql.toStdString(), "SELECT * FROM \"probes\" ORDER BY \"id\" DESC LIMIT ?");
}

TEST(TypedLayer, AliasQualifiesColumnsByItsOwnName) {
  const ProbesTable table;
  // Creates a second table object and leaves the first one's name alone. Its columns are qualified
  // with the alias, as upsert expressions on "excluded" need, while actualTableName() still gives
  // the real table.
  const ProbesTable excluded = table.createAlias(QStringLiteral("excluded"));
  EXPECT_EQ(table.aliasedName(), QStringLiteral("probes"));
  EXPECT_EQ(excluded.aliasedName(), QStringLiteral("excluded"));
  EXPECT_EQ(excluded.actualTableName(), QStringLiteral("probes"));
  EXPECT_EQ(excluded.column(QStringLiteral("label"))->qualified(), QStringLiteral("\"excluded\".\"label\""));
}

}  // namespace
}  // namespace vn::db
