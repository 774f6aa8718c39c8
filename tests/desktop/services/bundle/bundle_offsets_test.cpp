// The offsets a bundle may carry, read from a real preference store, and the
// e-book offset an import takes over a real books folder and database.
#include "desktop/services/bundle/bundle_offsets.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/core/prefs/desktop_pref_keys.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::bundle {
namespace {

using vn::test::await;

// Each row of the table writes a preference pair into the same store and registry and checks what
// is read back, so a held offset depends on the value and on its origin together. The e-book half
// at the end follows the same idea, with a sync hash in the place of the origin.
TEST(HeldOffsets, OnlyOffsetsWorthExportingAreHeld) {
  auto store = prefs::PreferenceStore::inMemory();
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(store)});
  const QString book = QStringLiteral("b1");
  const QString origin = QStringLiteral(R"({"chapter":2,"stamp":"0123456789abcdef","words":12,"speed":1.0})");
  struct Case {
    std::optional<qint64> offset;
    std::optional<QString> origin;
    std::optional<qint64> held;
  };
  // 30 and -49 are dropped although their origin is valid, because they are too small to count.
  // 300 is large enough but is dropped without an origin, and again with an origin that does not
  // parse. -300 passes with its sign kept, and 20000 is held as 15000, so a large value is clamped
  // and not refused.
  const std::vector<Case> cases{{30, origin, std::nullopt},     {-49, origin, std::nullopt}, {300, std::nullopt, std::nullopt},
                                {300, QStringLiteral("{"), std::nullopt}, {-300, origin, -300}, {20000, origin, 15000}};
  for (const Case& c : cases) {
    // Both keys are cleared before each row, since a row that leaves a field empty writes nothing.
    // Without this the third row, which has no origin, would still find the valid one stored by
    // the second.
    await(store->remove(prefs::PrefsKeys::transcriptNarrationOffsetFor(book)));
    await(store->remove(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(book)));
    if (c.offset) await(store->setInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(book), *c.offset));
    if (c.origin) await(store->setString(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(book), *c.origin));
    const auto held = heldTranscriptOffset(registry, book);
    // The held struct is reduced to its offset, so a missing result and a wrong number fail
    // through the same comparison; the row's input is printed to tell which one it was.
    EXPECT_EQ(held ? std::optional<qint64>(held->offsetMs) : std::nullopt, c.held) << c.offset.value_or(0);
    if (held) {
      EXPECT_EQ(held->origin.chapter, 2);
    }
  }

  // The book's transcript keys are still filled from the last row here, so this also shows that
  // they do not count as an e-book offset.
  EXPECT_FALSE(heldEbookOffset(registry, book));
  await(store->setInt(prefs::PrefsKeys::ebookNarrationOffsetFor(book), 120));
  EXPECT_FALSE(heldEbookOffset(registry, book));
  // The value has the length of a SHA-256 in hex. With the offset already stored, adding this
  // second key is what turns the result from nothing to 120.
  await(store->setString(prefs::DesktopPrefKeys::ebookOffsetSyncFor(book), QString(64, QLatin1Char('a'))));
  ASSERT_TRUE(heldEbookOffset(registry, book));
  EXPECT_EQ(heldEbookOffset(registry, book)->offsetMs, 120);
  // The sync key stays in place, so the zero alone makes the offset not worth holding.
  await(store->setInt(prefs::PrefsKeys::ebookNarrationOffsetFor(book), 0));
  EXPECT_FALSE(heldEbookOffset(registry, book));
}

// Sets up one book whose alignment columns, aligned file on disk and bundle manifest can each be
// changed apart from the others, so that a test can break one link at a time.
class AdoptEbookOffsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    books = paths->initBooksDir();
    db = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(dir.filePath(QStringLiteral("lib.sqlite"))));
    await(db->insert(db->books(), db::BooksCompanion::insert(kBook, QStringLiteral("Book"), QStringLiteral("bk.mp3"), 10'000,
                                                             QDateTime::fromSecsSinceEpoch(1000))));
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        prefs::sharedPrefsProvider.overrideWithValue(store), db::databaseProvider.overrideWithValue(db),
        vn::test::pathsOverride(paths)});
  }
  // The registry goes first because its overrides hold the database, which must not be closed
  // under a live user.
  void TearDown() override {
    registry.reset();
    await(db->close());
  }
  // The insert in SetUp gives none of these three columns, so before the first call the book has
  // neither hash nor alignment. The hash is the one the manifest names. A null QString becomes an
  // empty SQL string here, not NULL, which makes "no path" and "empty path" two separate cases.
  void artifactPath(const QString& path) {
    await(db->customStatement(QStringLiteral("UPDATE books SET ebook_hash = '%1', ebook_alignment_state = 'complete', "
                                             "ebook_alignment_artifact_path = '%2'")
                                  .arg(kHash, path)));
  }
  // Opening for writing truncates, so a later call replaces the earlier bytes in full. An ASSERT
  // in a helper ends the helper and not the test that called it.
  void putAligned(const QByteArray& bytes) {
    QFile f(QDir(books).filePath(QStringLiteral("bk.ebook.aligned.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Describes a bundle whose e-book and aligned file match what the tests put on disk. It is
  // always built from kAligned, whatever putAligned last wrote, which is how a mismatch arises.
  sync::BundleManifest manifest() const {
    sync::BundleManifest m;
    m.bundleId = QStringLiteral("bun");
    sync::BundleEbook block;
    block.hash = kHash;
    block.format = QStringLiteral("epub");
    m.ebook = block;
    sync::BundleFile file;
    file.path = QStringLiteral("ebook/aligned.json");
    file.role = QStringLiteral("ebook_aligned");
    file.size = kAligned.size();
    file.sha256 = storage::sha256Hex(kAligned);
    m.files.push_back(file);
    // The offset carries the same digest as the file entry above, so it is tied to those exact
    // bytes.
    m.ebookNarrationOffset = sync::BundleEbookOffset{-1200, file.sha256};
    return m;
  }
  bool adopt() { return await(adoptBundleEbookOffset(*registry, kBook, manifest())); }
  std::optional<qint64> savedOffset() const { return store->getInt(prefs::PrefsKeys::ebookNarrationOffsetFor(kBook)); }

  const QString kBook = QStringLiteral("bk");
  const QString kHash = QString(64, QLatin1Char('e'));
  const QByteArray kAligned = R"({"version":5,"sync":{}})";
  QTemporaryDir dir;
  // Initialised from dir, so dir has to stay declared before it; members are built in order of
  // declaration.
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.path());
  QString books;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::inMemory();
  std::unique_ptr<services::Registry> registry;
};

TEST_F(AdoptEbookOffsetTest, TakesTheOffsetForTheAlignedFileTheBookHasAndTiesItToThatFile) {
  // Read once before anything is adopted, so that the read at the end checks a value the registry
  // has already given out, and not a first look at the store.
  EXPECT_EQ(registry->read(prefs::ebookNarrationOffsetProvider(kBook)), 0);
  // No aligned file on the book, then one of other bytes: nothing is taken.
  putAligned(kAligned);
  EXPECT_FALSE(adopt()) << "no artifact path";
  artifactPath(QString());
  EXPECT_FALSE(adopt()) << "an empty artifact path";
  artifactPath(QStringLiteral("bk.ebook.aligned.json"));
  // The replacement has the same length as the real file, so a comparison of sizes would let it
  // pass and the bytes themselves have to be compared.
  putAligned(QByteArray(kAligned.size(), 'x'));
  EXPECT_FALSE(adopt()) << "another file";
  // Three refusals have gone by, and neither the offset nor its sync key may have been left behind
  // by them.
  EXPECT_FALSE(savedOffset());
  EXPECT_FALSE(store->getString(prefs::DesktopPrefKeys::ebookOffsetSyncFor(kBook)));

  // Restoring the bytes is the one change since the last refusal; path, hash and state are as they
  // were.
  putAligned(kAligned);
  EXPECT_TRUE(adopt());
  EXPECT_EQ(savedOffset(), -1200);
  EXPECT_EQ(store->getString(prefs::DesktopPrefKeys::ebookOffsetSyncFor(kBook)), storage::sha256Hex(kAligned));
  EXPECT_EQ(registry->read(prefs::ebookNarrationOffsetProvider(kBook)), -1200) << "views read the new offset";
  // Closes the circle: what adoption stored satisfies the same check that decides whether an
  // export may carry an offset.
  ASSERT_TRUE(heldEbookOffset(*registry, kBook));
  EXPECT_EQ(heldEbookOffset(*registry, kBook)->syncSha256, storage::sha256Hex(kAligned)) << "the next export carries it";
}

}  // namespace
}  // namespace vn::bundle
