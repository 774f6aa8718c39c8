// Installing a bundle's e-book into a real books folder and database: the
// misuse errors, a full install with its images filtered, a port that is
// refused, a record the database refuses, a job already recorded, and the
// settling of what an interrupted install left.
#include "shared/core/library_sync/bundle_ebook/bundle_ebook_installer.h"

#include "shared/core/alignment/jobs/ebook_sync_job_files.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/file_digest.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::sync {
namespace {

using vn::test::await;

// The id is also the prefix of each installed name, as in bk.ebook.epub, which is how files in the
// shared books folder are told apart.
const QString kBook = QStringLiteral("bk");
// The read-along artifacts below spell out these 64 letters as sync.ebookHash. Change both
// together, or the artifact no longer belongs to the e-book.
const QString kHash = QString(64, QLatin1Char('e'));
const QString kPng = QStringLiteral("0000000000000001.png");

// The block ids a and b, in this order, are what the read-along artifacts repeat and what the
// documentStamp check hashes. The image path still has the bundle's images/ form, which the
// install rewrites.
QByteArray documentText(const QString& asset = QStringLiteral("images/0000000000000001.png")) {
  return QStringLiteral(R"({"version":1,"format":"epub","blocks":[)"
                        R"({"id":"a","chapter":0,"order":0,"type":"paragraph","text":"One"},)"
                        R"({"id":"b","chapter":0,"order":1,"type":"image","asset":"%1"}]})")
      .arg(asset)
      .toUtf8();
}

// Each test gets its own temporary folder, holding the database, the books folder and the
// extracted bundle files. The requests are consistent as built, and a test then breaks the one
// thing it is about.
class BundleEbookInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    books = paths->initBooksDir();
    db = vn::test::openNewLibrary(dir.filePath(QStringLiteral("lib.sqlite")));
    // The book starts without an e-book, so the first full install has nothing local to keep.
    await(db->insert(db->books(), db::BooksCompanion::insert(kBook, QStringLiteral("Book"), QStringLiteral("bk.mp3"), 10'000,
                                                             QDateTime::fromSecsSinceEpoch(1000))));
  }
  // Extracted files go under x/ and not into the books folder, so building a request leaves that
  // folder as it was. Writing the same name again replaces the bytes.
  QString put(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("x/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // The manifest entry and the extracted file are made from the same bytes, so size and digest
  // agree. The bundle path is the key that joins the two.
  void file(EbookInstallRequest& r, const QString& path, const QString& role, const QByteArray& bytes) {
    BundleFile f;
    f.path = path;
    f.role = role;
    f.size = bytes.size();
    f.sha256 = storage::sha256Hex(bytes);
    r.manifest.files.push_back(f);
    r.extracted[path] = put(path, bytes);
  }
  // A full install of source, document and the given assets.
  EbookInstallRequest request(const std::vector<std::pair<QString, QByteArray>>& assets = {{kPng, QByteArray(64, 'p')}}) {
    // The order of the files matters: the source is files[0] and the document files[1], and the
    // SVG test reaches the document by that index.
    EbookInstallRequest r;
    r.bookId = kBook;
    r.action = EbookAction::full;
    r.manifest.bundleId = QStringLiteral("bun");
    BundleEbook block;
    block.hash = kHash;
    block.format = QStringLiteral("epub");
    block.sourceExt = QStringLiteral("epub");
    r.manifest.ebook = block;
    file(r, QStringLiteral("ebook/source.epub"), QStringLiteral("ebook_source"), "EPUB");
    file(r, QStringLiteral("ebook/document.json"), QStringLiteral("ebook_document"), documentText());
    for (const auto& [name, bytes] : assets) file(r, QStringLiteral("ebook/assets/") + name, QStringLiteral("ebook_asset"), bytes);
    return r;
  }
  // The request is taken by value and moved into the coroutine, so a test can pass the same one
  // twice to try a repeated install.
  EbookInstallResult install(EbookInstallRequest r) {
    return await(installBundleEbook(std::move(r), db, paths, locks));
  }
  // The row is read anew on each call, so a result held from before an install does not change
  // with it. The book must exist, as the optional is dereferenced unchecked.
  db::Book book() { return *await(db->bookDao().findById(kBook)); }
  QStringList booksEntries() const { return QDir(books).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name); }
  QString inBooks(const QString& name) const { return QDir(books).filePath(name); }
  // A file that cannot be opened reads as empty bytes, so comparing with known content also proves
  // that the file is there.
  QByteArray read(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // dir has to be declared before paths, whose initializer uses it. Members are destroyed in
  // reverse order, so the fixture lets go of the database before the temporary folder is deleted.
  QTemporaryDir dir;
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.path());
  std::shared_ptr<storage::BookLifecycleLock> locks = std::make_shared<storage::BookLifecycleLock>();
  QString books;
  std::shared_ptr<db::AppDatabase> db;
};

TEST_F(BundleEbookInstallerTest, MisuseFailsBeforeAnythingIsTouched) {
  EbookInstallRequest none = request();
  none.action = EbookAction::none;
  // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
  // exception and checks its type.
  EXPECT_THROW(
      {
        try {
          install(none);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "No e-book to install");
          throw;
        }
      },
      std::invalid_argument);
  EbookInstallRequest sync = request();
  // The request is complete but for artifactJobId, so the missing job id is the only thing that
  // can stop it.
  sync.action = EbookAction::artifact;
  try {
    install(sync);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "A sync install needs its job id");
  }
  // Both requests had already written their files under x/, so an empty books folder shows that
  // the installer itself placed nothing.
  EXPECT_TRUE(booksEntries().isEmpty());
}

TEST_F(BundleEbookInstallerTest, AFullInstallPlacesSourceDocumentAndTheImagesThatPass) {
  // Each asset tries one rule: a plain image, an SVG with a data reference, an empty file, one
  // byte over the size limit, exactly at the limit, and a name of the wrong form. Only the first
  // and the one at the limit are installed, and the others do not fail the install.
  const std::vector<std::pair<QString, QByteArray>> assets{
      {kPng, QByteArray(64, 'p')},
      {QStringLiteral("1_1.svg"), R"(<svg><image href="data:image/png;base64,AAAA"/></svg>)"},
      {QStringLiteral("1_2.png"), QByteArray()},
      {QStringLiteral("1_3.png"), QByteArray(kMaxInstalledAssetBytes + 1, 'x')},
      {QStringLiteral("1_4.png"), QByteArray(kMaxInstalledAssetBytes, 'x')},
      {QStringLiteral("not-a-name.png"), QByteArray(8, 'x')},
  };
  const auto result = install(request(assets));
  EXPECT_EQ(result.toString(), QStringLiteral("EbookInstalled()"));
  EXPECT_EQ(booksEntries(), (QStringList{"bk.ebook.assets", "bk.ebook.document.json", "bk.ebook.epub"}))
      << "no .part or .prev is left";
  EXPECT_EQ(QDir(inBooks(QStringLiteral("bk.ebook.assets"))).entryList(QDir::Files, QDir::Name),
            (QStringList{kPng, QStringLiteral("1_4.png")}));
  EXPECT_EQ(read(inBooks(QStringLiteral("bk.ebook.epub"))), "EPUB");
  const auto document = nlohmann::json::parse(read(inBooks(QStringLiteral("bk.ebook.document.json"))).toStdString());
  // The reference now starts from the books folder, where the assets folder has the book's prefix.
  EXPECT_EQ(document["blocks"][1]["asset"], "bk.ebook.assets/0000000000000001.png");
  const db::Book after = book();
  EXPECT_EQ(after.ebookHash, kHash);
  EXPECT_EQ(after.ebookPath, QStringLiteral("bk.ebook.epub"));
  EXPECT_EQ(after.ebookAlignmentState, QStringLiteral("reader_only")) << "no read-along file came";

  // The same e-book again settles; another one keeps the local.
  EXPECT_EQ(install(request()).toString(), QStringLiteral("EbookInstalled()"));
  // Only the hash differs here. A full install does not replace an e-book the book already has, it
  // reports the local one as kept.
  EbookInstallRequest other = request();
  other.manifest.ebook->hash = QString(64, QLatin1Char('f'));
  EXPECT_EQ(install(other).toString(), QStringLiteral("EbookSkipped(keptLocalEbook)"));
}

TEST_F(BundleEbookInstallerTest, AnSvgWithADataReferenceIsNotInstalledAndItsReferenceGoes) {
  // The scheme is in capitals, so the filter has to ignore case to catch it.
  EbookInstallRequest r = request({{QStringLiteral("1_1.svg"), R"(<svg><image href="DATA:image/png;base64,AA"/></svg>)"}});
  r.manifest.files[1].size = documentText(QStringLiteral("1_1.svg")).size();
  // The document built by request() names the PNG. This one replaces it at the same path and names
  // the SVG, so the filtered asset is one that a block really uses.
  r.extracted[QStringLiteral("ebook/document.json")] = put(QStringLiteral("ebook/document.json"), documentText(QStringLiteral("1_1.svg")));
  ASSERT_TRUE(install(r).installed);
  EXPECT_TRUE(QDir(inBooks(QStringLiteral("bk.ebook.assets"))).entryList(QDir::Files).isEmpty());
  const auto document = nlohmann::json::parse(read(inBooks(QStringLiteral("bk.ebook.document.json"))).toStdString());
  // The image block stays in place with a null asset, so the document never points at a file that
  // was not installed.
  EXPECT_TRUE(document["blocks"][1]["asset"].is_null());
}

TEST_F(BundleEbookInstallerTest, AFullInstallWhoseReadAlongCannotBePortedIsReaderOnly) {
  EbookInstallRequest r = request();
  // The block ids fit the document, but ebookHash is not kHash, and that alone makes the port
  // fail.
  const QByteArray artifact = R"({"version":5,"blocks":[{"id":"a"},{"id":"b"}],"sync":{"ebookHash":"another","meanAcousticConfidence":0.5}})";
  file(r, QStringLiteral("ebook/aligned.json"), QStringLiteral("ebook_aligned"), artifact);
  r.artifactJobId = QStringLiteral("job1");
  r.timeline = Timeline{{0, 10'000}};
  // The source and document are installed all the same; the refused read-along file only adds a
  // note to the result.
  EXPECT_EQ(install(r).toString(), QStringLiteral("EbookInstalled(ebookSyncNotUsed)"));
  EXPECT_FALSE(QFile::exists(inBooks(QStringLiteral("bk.job1.ebook-sync.aligned.json"))));
  EXPECT_EQ(book().ebookAlignmentState, QStringLiteral("reader_only"));

  // Only the read-along file for the same e-book: nothing else to install.
  EbookInstallRequest sync = r;
  // With this action the read-along file is all there is to deliver, so its refusal turns the
  // result from installed into skipped.
  sync.action = EbookAction::artifact;
  sync.artifactJobId = QStringLiteral("job2");
  EXPECT_EQ(install(sync).toString(), QStringLiteral("EbookSkipped(ebookSyncNotUsed)"));
}

TEST_F(BundleEbookInstallerTest, AReadAlongFileThatPortsIsRecordedAndARepeatOnlySettles) {
  EbookInstallRequest r = request();
  // This artifact can be ported: its block ids are those of the document and its ebookHash equals
  // kHash.
  const QByteArray artifact =
      R"({"version":5,"format":"epub","blocks":[{"id":"a","chapter":0,"order":0,"type":"paragraph","text":"One","startMs":0,"endMs":900},)"
      R"({"id":"b","chapter":0,"order":1,"type":"image","asset":"images/0000000000000001.png"}],)"
      R"("sync":{"ebookHash":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","meanAcousticConfidence":0.8,"pipelineVersion":4}})";
  file(r, QStringLiteral("ebook/aligned.json"), QStringLiteral("ebook_aligned"), artifact);
  r.artifactJobId = QStringLiteral("job1");
  r.timeline = Timeline{{0, 10'000}};
  ASSERT_EQ(install(r).toString(), QStringLiteral("EbookInstalled()"));
  const QString aligned = inBooks(QStringLiteral("bk.job1.ebook-sync.aligned.json"));
  ASSERT_TRUE(QFile::exists(aligned));
  const auto ported = nlohmann::json::parse(read(aligned).toStdString());
  // Porting writes into the file: it gains the job id, a stamp of the document and asset paths
  // that hold in the books folder. The stamp is the SHA-256 of the block ids joined by a newline,
  // here a and b.
  EXPECT_EQ(ported["sync"]["jobId"], "job1");
  EXPECT_EQ(ported["sync"]["documentStamp"].get<std::string>(), storage::sha256Hex("a\nb").toStdString());
  EXPECT_EQ(ported["blocks"][1]["asset"], "bk.ebook.assets/0000000000000001.png");
  EXPECT_EQ(book().ebookAlignmentState, QStringLiteral("complete"));
  // The path is stored relative to the books folder, so the row does not depend on where that
  // folder lies.
  EXPECT_EQ(book().ebookAlignmentArtifactPath, QStringLiteral("bk.job1.ebook-sync.aligned.json"));

  EXPECT_EQ(install(r).toString(), QStringLiteral("EbookInstalled()")) << "the job is recorded: a repeat settles";
  await(db->insert(db->books(), db::BooksCompanion::insert(QStringLiteral("other"), QStringLiteral("Other"),
                                                           QStringLiteral("o.mp3"), 10'000, QDateTime::fromSecsSinceEpoch(1))));
  // The request keeps job1, which is already recorded for bk. A job id belongs to one book, so it
  // cannot settle an install for another.
  EbookInstallRequest elsewhere = r;
  elsewhere.bookId = QStringLiteral("other");
  EXPECT_EQ(install(elsewhere).toString(), QStringLiteral("EbookSkipped(bookChanged)")) << "the job is another book's";
}

TEST_F(BundleEbookInstallerTest, AReplacementWhoseRecordIsRefusedPutsThePreviousFilesBack) {
  ASSERT_TRUE(install(request()).installed);
  // Kept to compare byte for byte after the refused replacement.
  const QByteArray before = read(inBooks(QStringLiteral("bk.ebook.document.json")));
  // An alignment runs; while it is stopped the book's e-book changes, so
  // the record no longer fits.
  const QDateTime now = QDateTime::currentDateTime();
  // The running job is what gives the installer a reason to call stopAlignment before it replaces
  // anything.
  await(db->insert(db->ebookSyncJobs(), db::EbookSyncJobsCompanion::insert(QStringLiteral("running"), kBook,
                                                                           QStringLiteral("initial"), QStringLiteral("running"),
                                                                           kHash, 3, QStringLiteral("running"), now, now)));
  // The new asset has another name than the installed one, so the listing below tells whether the
  // old folder or the new one is in place.
  EbookInstallRequest r = request({{QStringLiteral("0000000000000002.png"), QByteArray(32, 'q')}});
  r.action = EbookAction::replaceDocumentAndArtifact;
  r.artifactJobId = QStringLiteral("job9");
  r.timeline = Timeline{{0, 10'000}};
  const QByteArray artifact =
      R"({"version":5,"format":"epub","blocks":[{"id":"a","chapter":0,"order":0,"type":"paragraph"},{"id":"b","chapter":0,"order":1,"type":"image"}],)"
      R"("sync":{"ebookHash":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","meanAcousticConfidence":0.8}})";
  file(r, QStringLiteral("ebook/aligned.json"), QStringLiteral("ebook_aligned"), artifact);
  int stops = 0;
  // The callback keeps a reference to stops and the fixture pointer. Both outlive it, because
  // install() waits for the whole task to end.
  r.stopAlignment = [this, &stops](QString) -> QCoro::Task<void> {
    ++stops;
    // The hash changes between the installer's plan and its record, which makes the record step
    // find a book it did not plan for.
    co_await db->customStatement(QStringLiteral("UPDATE books SET ebook_hash = 'changed' WHERE id = 'bk'"));
  };
  EXPECT_EQ(install(r).toString(), QStringLiteral("EbookSkipped(bookChanged)"));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(read(inBooks(QStringLiteral("bk.ebook.document.json"))), before);
  // The old image is back and the new one gone, so the folder was swapped back as a whole and not
  // merged.
  EXPECT_EQ(QDir(inBooks(QStringLiteral("bk.ebook.assets"))).entryList(QDir::Files), QStringList{kPng});
  EXPECT_EQ(booksEntries(), (QStringList{"bk.ebook.assets", "bk.ebook.document.json", "bk.ebook.epub"}));
}

TEST_F(BundleEbookInstallerTest, SettlingPutsASetAsideCopyBackOrDropsItOnceRecorded) {
  ASSERT_TRUE(install(request()).installed);
  const QString assets = inBooks(QStringLiteral("bk.ebook.assets"));
  // An install cut after the old folder was set aside and a new one staged.
  ASSERT_TRUE(QDir().rename(assets, assets + QStringLiteral(".prev")));
  QDir().mkpath(assets);
  // The e-book's bytes are only filler here and in the copies below; just the names matter to the
  // settling.
  QFile::copy(inBooks(QStringLiteral("bk.ebook.epub")), QDir(assets).filePath(QStringLiteral("new.png")));
  QDir().mkpath(inBooks(QStringLiteral("bk.ebook.assets.part")));
  QFile::copy(inBooks(QStringLiteral("bk.ebook.epub")), inBooks(QStringLiteral("bk.job3.ebook-sync.aligned.json.part")));
  // The name also begins with bk, so a match on the bare id without the dot would delete another
  // book's file.
  QFile::copy(inBooks(QStringLiteral("bk.ebook.epub")), inBooks(QStringLiteral("bkx.ebook.document.json.part")));  // another book's
  // The replacement was never recorded, so the set-aside folder wins: new.png goes with the folder
  // that held it, and the staged .part entries are removed.
  await(discardBundleEbookParts(books, kBook));
  EXPECT_EQ(QDir(assets).entryList(QDir::Files), QStringList{kPng}) << "the set-aside copy is back";
  EXPECT_EQ(booksEntries(), (QStringList{"bk.ebook.assets", "bk.ebook.document.json", "bk.ebook.epub", "bkx.ebook.document.json.part"}));

  ASSERT_TRUE(QDir().rename(assets, assets + QStringLiteral(".prev")));
  QDir().mkpath(assets);
  // The files are in the same state as before, but true says the install was recorded. Now the new
  // folder stays, though empty, and the set-aside one is dropped.
  settleBundleEbook(books, kBook, true);
  EXPECT_FALSE(QFileInfo::exists(assets + QStringLiteral(".prev"))) << "recorded: the copy goes";
  EXPECT_TRUE(QFileInfo::exists(assets));
}

}  // namespace
}  // namespace vn::sync
