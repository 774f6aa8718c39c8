// The local e-book facts a bundle import plans against, and the e-book
// narration offset it may adopt, over a real books folder and database: the
// hash that must match, the aligned file hashed only without an imported
// identity, its pipeline version, the document digest, the same-asset test,
// and every input that turns the offset down.
#include "shared/core/library_sync/bundle_ebook/local_ebook_facts.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_import_plan.h"
#include "shared/core/sync/bundle/portable_ebook.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::sync::ebookfacts {
namespace {

using vn::test::await;

const QString kBook = QStringLiteral("bk");
const QString kHash = QString(64, QLatin1Char('e'));
// This is both the name on disk and the path stored in the book row, except where a test puts a
// folder in front of it.
const QString kAligned = QStringLiteral("bk.ebook.aligned.json");
const QByteArray kDocument = R"({"version":1,"blocks":[{"id":"a","type":"paragraph"},{"id":"b","type":"paragraph"}]})";
// The pipeline version is 5 because the facts report 3 when the file gives none. The number
// therefore shows whether the file was read.
const QByteArray kArtifact = R"({"version":5,"sync":{"pipelineVersion":5}})";

// The book row, the job rows and the files are set up separately, so a test can make them
// disagree. No helper checks that they fit together.
class LocalEbookFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    books = paths->initBooksDir();
    db = vn::test::openNewLibrary(dir.filePath(QStringLiteral("lib.sqlite")));
    await(db->insert(db->books(), db::BooksCompanion::insert(kBook, QStringLiteral("Book"), QStringLiteral("bk.mp3"), 10'000,
                                                             QDateTime::fromSecsSinceEpoch(1000))));
  }
  // The database is closed here, while the temporary folder still exists; the folder is removed
  // later, when the members are destroyed.
  void TearDown() override {
    await(db->close());
  }
  // A missing optional is written as NULL, while an empty string is written as an empty text, and
  // the offset tests need both. The update has no WHERE, which is fine with a single book, and the
  // values must not contain a quote.
  void ebook(const std::optional<QString>& hash, const QString& state, const std::optional<QString>& artifact) {
    await(db->customStatement(QStringLiteral("UPDATE books SET ebook_hash = %1, ebook_alignment_state = '%2', "
                                             "ebook_alignment_artifact_path = %3")
                                  .arg(hash ? QStringLiteral("'") + *hash + QStringLiteral("'") : QStringLiteral("NULL"), state,
                                       artifact ? QStringLiteral("'") + *artifact + QStringLiteral("'") : QStringLiteral("NULL"))));
  }
  // The row's own hash column holds kHash for each job. A job for another e-book is told apart
  // only by its identity.
  void job(const QString& id, const QString& status, const std::optional<QString>& identity,
           const std::optional<QString>& artifact) {
    db::EbookSyncJobsCompanion::InsertOptions options;
    options.sourceIdentity = identity;
    options.artifactPath = artifact;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(2000);
    await(db->insert(db->ebookSyncJobs(), db::EbookSyncJobsCompanion::insert(id, kBook, QStringLiteral("initial"), status, kHash,
                                                                             3, status, at, at, options)));
  }
  // Unlike the books database helpers, this touches only the disk: the file goes straight into the
  // books folder, and an existing one is overwritten.
  QString put(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(books).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // By default the block describes the e-book the tests give the book, with an aligned version.
  // Passing nullopt makes a bundle that carries no aligned file version.
  BundleEbook block(std::optional<qint64> alignedVersion = 5) const {
    BundleEbook b;
    b.hash = kHash;
    b.format = QStringLiteral("epub");
    b.alignedVersion = alignedVersion;
    return b;
  }
  // Each call reads the database and the files again, so changes made between two calls show up in
  // the second.
  LocalEbookFacts facts(std::optional<BundleEbook> b, std::set<QString> assets = {}) {
    return await(readLocalEbookFacts(db, kBook, std::move(b), std::move(assets), paths));
  }

  QTemporaryDir dir;
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.path());
  QString books;
  std::shared_ptr<db::AppDatabase> db;
};

TEST_F(LocalEbookFactsTest, FileFactsAreReadOnlyForTheSameAlignedEbook) {
  ebook(kHash, QStringLiteral("complete"), kAligned);
  put(kAligned, kArtifact);
  put(kBook + QStringLiteral(".ebook.document.json"), kDocument);
  const QString artifactSha = storage::sha256Hex(kArtifact);
  // The digest covers the block ids and comes from the same function the reader is compared with,
  // so the test does not fix its format.
  const QString digest = blockIdsDigest(WireJson::parse(kDocument.toStdString()));

  const LocalEbookFacts full = facts(block());
  EXPECT_EQ(full.ebookHash, kHash);
  EXPECT_EQ(full.alignmentState, "complete");
  EXPECT_EQ(full.pipelineVersion, 5);
  EXPECT_EQ(full.artifactSha, artifactSha);
  EXPECT_EQ(full.documentDigest, digest);
  EXPECT_TRUE(full.assetsMatch) << "no asset to test";

  BundleEbook otherHash = block();
  otherHash.hash = QString(64, QLatin1Char('f'));
  struct Case {
    // Each case misses one condition for reading files. The aligned file stays on disk throughout,
    // so version 3 instead of 5 shows that it was not consulted.
    const char* name;
    std::optional<BundleEbook> block;
  } cases[] = {{"no e-book block", std::nullopt}, {"another e-book", otherHash}, {"no aligned version", block(std::nullopt)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LocalEbookFacts f = facts(c.block);
    EXPECT_EQ(f.ebookHash, kHash) << "the book's own facts are always read";
    EXPECT_EQ(f.alignmentState, "complete");
    EXPECT_EQ(f.pipelineVersion, 3);
    EXPECT_FALSE(f.artifactSha);
    EXPECT_FALSE(f.documentDigest);
    // No asset names were passed here either, yet the answer is false. An empty set counts as a
    // match only once the e-books are known to be the same.
    EXPECT_FALSE(f.assetsMatch);
  }

  // An alignment that is not complete has no aligned file to read.
  ebook(kHash, QStringLiteral("failed"), kAligned);
  // The artifact path and the file are still there, so only the failed state keeps the aligned
  // file from being read.
  const LocalEbookFacts failed = facts(block());
  EXPECT_EQ(failed.pipelineVersion, 3);
  EXPECT_FALSE(failed.artifactSha);
  EXPECT_EQ(failed.documentDigest, digest) << "the document is read all the same";

  // No book row: nothing but the defaults.
  await(db->customStatement(QStringLiteral("DELETE FROM books")));
  // A deleted book gives empty facts and no exception, so the caller has to read a missing hash as
  // no e-book.
  const LocalEbookFacts gone = facts(block());
  EXPECT_FALSE(gone.ebookHash);
  EXPECT_FALSE(gone.artifactSha);
}

TEST_F(LocalEbookFactsTest, AnImportedIdentitySparesTheHashAndOnlyReadyJobsCount) {
  ebook(kHash, QStringLiteral("complete"), kAligned);
  put(kAligned, kArtifact);
  // The digest in this identity is not that of kArtifact. What spares the hashing is that the
  // identity names this e-book, not that it matches the local file.
  const QString imported = importedSyncIdentity(QString(64, QLatin1Char('a')), kHash);
  const QString otherEbook = importedSyncIdentity(QString(64, QLatin1Char('a')), QString(64, QLatin1Char('f')));
  // Each of these three jobs fails one test: the first is not ready, the second belongs to another
  // e-book and the third has no identity.
  job(QStringLiteral("j1"), QStringLiteral("running"), imported, std::nullopt);
  job(QStringLiteral("j2"), QStringLiteral("ready"), otherEbook, std::nullopt);
  job(QStringLiteral("j3"), QStringLiteral("ready"), std::nullopt, std::nullopt);
  LocalEbookFacts f = facts(block());
  EXPECT_EQ(f.syncIdentities, std::set<QString>{otherEbook}) << "ready jobs with an identity only";
  EXPECT_EQ(f.artifactSha, storage::sha256Hex(kArtifact)) << "another e-book's identity does not answer for this one";
  job(QStringLiteral("j4"), QStringLiteral("ready"), imported, std::nullopt);
  f = facts(block());
  EXPECT_EQ(f.syncIdentities, (std::set<QString>{otherEbook, imported}));
  EXPECT_FALSE(f.artifactSha) << "an imported identity of this e-book answers without hashing";
  EXPECT_EQ(f.pipelineVersion, 5) << "the version is read all the same";
}

TEST_F(LocalEbookFactsTest, APipelineVersionCountsOnlyAsAnIntegerOfAtLeastOneAndAnAssetOnlyWhenItsBytesFit) {
  ebook(kHash, QStringLiteral("complete"), kAligned);
  // A version of 1 is the lowest accepted. Zero, a string, a fraction, a sync that is no object, a
  // version outside sync and text that is no JSON all fall back to 3.
  const struct {
    QByteArray artifact;
    qint64 version;
  } cases[] = {
      {R"({"sync":{"pipelineVersion":7}})", 7},   {R"({"sync":{"pipelineVersion":1}})", 1},
      {R"({"sync":{"pipelineVersion":0}})", 3},   {R"({"sync":{"pipelineVersion":"7"}})", 3},
      {R"({"sync":{"pipelineVersion":7.5}})", 3}, {R"({"sync":7})", 3},
      {R"({"pipelineVersion":7})", 3},            {"not json", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.artifact.toStdString());
    put(kAligned, c.artifact);
    const LocalEbookFacts f = facts(block());
    EXPECT_EQ(f.pipelineVersion, c.version);
    EXPECT_EQ(f.artifactSha, storage::sha256Hex(c.artifact)) << "an undecodable file is hashed all the same";
  }
  // A missing file is no error: the hash stays unset and the version falls back, although the row
  // still says complete.
  QFile::remove(QDir(books).filePath(kAligned));
  const LocalEbookFacts missing = facts(block());
  EXPECT_FALSE(missing.artifactSha);
  EXPECT_EQ(missing.pipelineVersion, 3);

  // An asset is the same when it is there and its key, if it has one, fits its bytes.
  const QString assets = kBook + QStringLiteral(".ebook.assets/");
  const QByteArray bytes(40, 'p');
  // An asset key is the first 16 hex digits of the SHA-256 of its bytes, so a name of that form
  // can be checked against the content.
  const QString key = storage::sha256Hex(bytes).left(16);
  put(assets + key + QStringLiteral(".png"), bytes);
  // The bytes are the same as above but do not hash to this key, so the file counts as a different
  // asset.
  put(assets + QStringLiteral("0000000000000000.png"), bytes);
  // A name of two numbers carries no key, so being there is enough. cover.png has neither form and
  // is refused although it exists.
  put(assets + QStringLiteral("3_17.png"), bytes);
  put(assets + QStringLiteral("cover.png"), bytes);
  QDir().mkpath(QDir(books).filePath(assets + QStringLiteral("folder.png")));
  struct Case {
    QString name;
    bool same;
  } assetCases[] = {
      {key + QStringLiteral(".png"), true},
      {QStringLiteral("0000000000000000.png"), false},
      {QStringLiteral("3_17.png"), true},
      {QStringLiteral("cover.png"), false},
      {QStringLiteral("absent.png"), false},
      {QStringLiteral("folder.png"), false},
      {QStringLiteral("../escape.png"), false},
  };
  for (const Case& c : assetCases) {
    SCOPED_TRACE(c.name.toStdString());
    // Each name is asked alone, so one refusal cannot hide behind another.
    EXPECT_EQ(facts(block(), {c.name}).assetsMatch, c.same);
  }
  EXPECT_FALSE(facts(block(), {key + QStringLiteral(".png"), QStringLiteral("absent.png")}).assetsMatch) << "every name must pass";
}

// Here the manifest, the aligned bytes and the book fit together from the start, and each refusal
// comes from breaking one link between them.
class EbookOffsetToAdoptTest : public LocalEbookFactsTest {
 protected:
  const QByteArray aligned = R"({"version":5,"sync":{}})";
  BundleManifest manifest() const {
    BundleManifest m;
    m.bundleId = QStringLiteral("bun");
    m.ebook = block();
    BundleFile file;
    file.path = QStringLiteral("ebook/aligned.json");
    file.role = QStringLiteral("ebook_aligned");
    file.size = aligned.size();
    file.sha256 = storage::sha256Hex(aligned);
    m.files.push_back(file);
    // The offset names the digest of the aligned file it was made for. That digest ties it to the
    // manifest entry and, through the size and bytes, to the file on disk.
    m.ebookNarrationOffset = BundleEbookOffset{1200, file.sha256};
    return m;
  }
  std::optional<BundleEbookOffset> adopt(BundleManifest m) {
    return await(bundleEbookOffsetToAdopt(kBook, books, db, std::move(m)));
  }
};

TEST_F(EbookOffsetToAdoptTest, TheOffsetIsAdoptedOnlyForTheAlignedFileTheBookHas) {
  // The row puts the file in a nested folder, while it really lies directly in the books folder.
  // It is found because only the base name of the stored path is used.
  ebook(kHash, QStringLiteral("complete"), QStringLiteral("nested/") + kAligned);
  put(kAligned, aligned);
  const BundleEbookOffset offset = *manifest().ebookNarrationOffset;
  EXPECT_EQ(adopt(manifest()), offset) << "the file of the same base name has the digest";

  BundleManifest noOffset = manifest();
  noOffset.ebookNarrationOffset.reset();
  BundleManifest noEbook = manifest();
  noEbook.ebook.reset();
  BundleManifest noAligned = manifest();
  noAligned.files.clear();
  // The offset now names a digest that the manifest's aligned file does not have, so it belongs to
  // some other alignment.
  BundleManifest otherDigest = manifest();
  otherDigest.ebookNarrationOffset->syncSha256 = QString(64, QLatin1Char('0'));
  BundleManifest otherEbook = manifest();
  otherEbook.ebook->hash = QString(64, QLatin1Char('f'));
  // The digest still fits the file on disk, so the length alone is enough to refuse it.
  BundleManifest otherSize = manifest();
  otherSize.files[0].size += 1;
  const struct {
    const char* name;
    BundleManifest manifest;
  } refused[] = {{"no offset", noOffset},         {"no e-book", noEbook},       {"no aligned file", noAligned},
                 {"offset of another file", otherDigest}, {"another e-book", otherEbook}, {"another length", otherSize}};
  // The book row and the file on disk stay correct for the whole loop, so each refusal comes from
  // the manifest.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(adopt(c.manifest), std::nullopt);
  }

  // The same length with other bytes is another file.
  put(kAligned, QByteArray(aligned.size(), 'x'));
  // The length check passes for these bytes, so it is the digest that refuses them.
  EXPECT_EQ(adopt(manifest()), std::nullopt);
  QFile::remove(QDir(books).filePath(kAligned));
  EXPECT_EQ(adopt(manifest()), std::nullopt);
  // The book's own state turns it down too.
  put(kAligned, aligned);
  // QString() is a value and not a missing one, so the row gets an empty text here and NULL in the
  // next case.
  ebook(kHash, QStringLiteral("complete"), QString());
  EXPECT_EQ(adopt(manifest()), std::nullopt) << "an empty artifact path";
  ebook(kHash, QStringLiteral("complete"), std::nullopt);
  EXPECT_EQ(adopt(manifest()), std::nullopt) << "no artifact path";
  // The right file is on disk and its path is in the row, but without a hash nothing says that the
  // book has the bundle's e-book.
  ebook(std::nullopt, QStringLiteral("complete"), kAligned);
  EXPECT_EQ(adopt(manifest()), std::nullopt) << "no e-book on the book";
}

TEST_F(EbookOffsetToAdoptTest, AJobThatInstalledThatFileAnswersWithoutTheFile) {
  ebook(kHash, QStringLiteral("complete"), kAligned);
  // The identity joins the digest of the aligned file with the hash of the e-book, so a job that
  // carries it can stand in for hashing the file.
  const QString identity = importedSyncIdentity(storage::sha256Hex(aligned), kHash);
  // No file in the books folder: only a job can vouch for it.
  job(QStringLiteral("j1"), QStringLiteral("ready"), identity, QStringLiteral("other.json"));
  // Each of the two jobs has one half right: j1 has the identity but another artifact, and j2 has
  // the artifact but the identity of another e-book. Halves from different jobs do not add up.
  job(QStringLiteral("j2"), QStringLiteral("ready"), importedSyncIdentity(storage::sha256Hex(aligned), QString(64, 'f')),
      kAligned);
  EXPECT_EQ(adopt(manifest()), std::nullopt) << "the identity with another file, and another e-book's identity";
  // One job now has both halves. Unlike the facts above, which count ready jobs only, this lookup
  // accepts a failed one.
  job(QStringLiteral("j3"), QStringLiteral("failed"), identity, QStringLiteral("dir/") + kAligned);
  EXPECT_EQ(adopt(manifest()), manifest().ebookNarrationOffset) << "any status, the base name counts";
}

}  // namespace
}  // namespace vn::sync::ebookfacts
