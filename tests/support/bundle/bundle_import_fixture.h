// Bundles made by the real exporter in one data folder, imported into a
// second, fresh one with its own database, books folder and phone folder.
#pragma once

#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "desktop/services/bundle/desktop_bundle_recovery.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/bundle/bundle_export_fixture.h"
#include "tests/support/data_folder/app_log_lines.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <vector>

namespace vn::bundle::test {

// Carries bundles from one library into another within a single test. The helpers first fill the
// inherited folder and export from it; moveToFreshFolder then points paths, books, database and
// DAO at the second folder, and importerServices and recovery work on that one. The order matters,
// since `dao` and `target` are empty before the move, and addBook or services() called after it
// would work on the new library. Importer and recovery share one gate and one set of locks, and
// what their callbacks report is collected in members the test can read.
class BundleImportFixture : public BundleExportFixture {
 protected:
  void SetUp() override {
    BundleExportFixture::SetUp();
    ASSERT_TRUE(fresh.isValid());
    // Makes the folder the exports and their renamed copies are written to.
    QDir().mkpath(out(QStringLiteral("outbox")));
  }
  void TearDown() override {
    // The registry goes first, while the log and the database it was built over are still there.
    views.reset();
    BundleExportFixture::TearDown();
  }

  // Exports the book of the first folder to "outbox/<id>.varnolet".
  QString exported(const QString& bookId) {
    DesktopBundleExporter exporter(services());
    const QString file = out(QStringLiteral("outbox/") + bookId + QStringLiteral(".varnolet"));
    const auto outcome = exportTo(exporter, bookId, file);
    // A differing outcome fails the test with the exporter's message, yet the path is still
    // returned, so it may name a file that isn't there.
    EXPECT_EQ(outcome, DesktopExportOutcome::written(QFileInfo(file).fileName())) << outcome.message.value_or(QString()).toStdString();
    return file;
  }

  // "b1" of two chapters exported twice: without transcripts, then with
  // both (and with an e-book when `ebook` holds).
  std::pair<QString, QString> bareAndTranscribed(bool ebook = false) {
    addBook(QStringLiteral("b1"), {1500, 1200});
    const QString bare = out(QStringLiteral("outbox/bare.varnolet"));
    // Both exports of "b1" go to "outbox/b1.varnolet", so the first is moved aside before the
    // second is made.
    EXPECT_TRUE(QFile::rename(exported(QStringLiteral("b1")), bare));
    // Added after the first export, which is what keeps that bundle bare. The covered lengths
    // equal the chapter lengths, so both transcripts count as complete.
    addTranscript(QStringLiteral("b1"), 0, 1500);
    addTranscript(QStringLiteral("b1"), 1, 1200);
    if (ebook) giveEbook(QStringLiteral("b1"));
    return {bare, exported(QStringLiteral("b1"))};
  }

  // A small picture as the book's cover.
  void giveCover(const QString& bookId) {
    QImage cover(8, 8, QImage::Format_RGB32);
    cover.fill(Qt::darkRed);
    EXPECT_TRUE(cover.save(inBooks(bookId + QStringLiteral("_cover.png"))));
    db::BookMetadataUpdate update;
    // Stored as a full path, unlike the e-book path below, which is a bare file name.
    update.coverPath = inBooks(bookId + QStringLiteral("_cover.png"));
    await(db->bookDao().updateMetadata(bookId, update));
  }

  // An e-book for the book of the first folder: its EPUB, the installed
  // document and one picture the document shows.
  void giveEbook(const QString& bookId) {
    // Not a readable EPUB, just bytes that differ by book: "epub bytes of b1" for "b1". The hash
    // stored below is taken over the same bytes, so it matches the file.
    const QByteArray epub("epub bytes of ");
    write(inBooks(bookId + QStringLiteral(".epub")), epub + bookId.toUtf8());
    // Eight bytes of PNG signature and four dots, 12 in all; there is no image data behind them.
    const QByteArray png("\x89PNG\r\n\x1A\n....", 12);
    write(inBooks(bookId + QStringLiteral(".ebook.assets/1_1.png")), png);
    const nlohmann::ordered_json text{{"id", "p1"}, {"chapter", 0}, {"order", 0}, {"type", "paragraph"}, {"text", "words"}};
    // The asset is named relative to the books folder, as in "b1.ebook.assets/1_1.png", which is
    // where the picture was just written.
    const nlohmann::ordered_json picture{{"id", "i1"},
                                         {"chapter", 0},
                                         {"order", 1},
                                         {"type", "image"},
                                         {"asset", (bookId + QStringLiteral(".ebook.assets/1_1.png")).toStdString()}};
    const nlohmann::ordered_json document{
        {"version", 1}, {"format", "epub"}, {"blocks", nlohmann::ordered_json::array({text, picture})}};
    write(inBooks(bookId + QStringLiteral(".ebook.document.json")), QByteArray::fromStdString(document.dump()));
    // An UPDATE changes nothing when the row is missing, so the book must have been added before.
    await(db->customStatement(QStringLiteral("UPDATE books SET ebook_path = ?, ebook_format = 'epub', ebook_hash = ? WHERE id = ?"),
                              {bookId + QStringLiteral(".epub"), storage::sha256Hex(epub + bookId.toUtf8()), bookId}));
  }

  // From here on the paths, the books folder and the database are the
  // second folder's (or `folder`'s); the log stays in the first.
  void moveToFreshFolder(const QString& folder = {}) {
    target = folder.isEmpty() ? fresh.path() : folder;
    paths = vn::test::pathsIn(target);
    books = paths->initBooksDir();
    // The registry was bound to the old paths and may have handed out the old database; dropping
    // it makes transcriptViews build a new one over the new folder.
    views.reset();
    db = std::make_shared<db::AppDatabase>(
        std::make_unique<db::InlineConnection>(QDir(target).filePath(QStringLiteral("library.sqlite"))));
    // Replaces the last hold the fixture has on the previous database, which the old DAO pointer
    // kept open.
    dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
  }

  // The registry whose transcript views the imports keep fresh, over the
  // database imported into.
  services::Registry* transcriptViews() {
    // Built on the first call and kept until the next move or TearDown; the fixture owns it, so
    // callers must not delete it or hold on to it past those points.
    if (!views) {
      views = std::make_unique<services::Registry>(std::vector<services::Override>{
          db::databaseProvider.overrideWith([this](services::Ref&) { return db; }),
          prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory()),
          audio::audioPlayerProvider.overrideWithValue(
              std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>())),
          vn::test::pathsOverride(paths)});
    }
    return views.get();
  }

  QString root() const { return QDir(target).filePath(QStringLiteral("bundle-import")); }
  QStringList rootEntries() const {
    // Hidden entries are listed too, so leftovers with a dot name show up. A root that doesn't
    // exist gives an empty list, just like an empty one.
    return QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

  DesktopBundleImporterServices importerServices() {
    DesktopBundleImporterServices s;
    // Database, DAO and paths are copied as they are now, so call this after moveToFreshFolder,
    // and again after another move.
    s.commit.database = db;
    s.commit.dao = dao;
    s.commit.resolver = std::make_shared<audio::AudioSourceResolver>(dao, paths);
    s.commit.paths = paths;
    s.commit.locks = locks;
    // Records the id and finishes at once; no transcription is touched. Starting one, below, works
    // the same way.
    s.commit.cancelTranscription = [this](QString id) -> QCoro::Task<void> {
      cancelled << id;
      co_return;
    };
    s.commit.startTranscription = [this](QString id) -> QCoro::Task<void> {
      started << id;
      co_return;
    };
    s.commit.views = transcriptViews();
    s.commit.afterStep = [this](const QString& step) {
      // Noted before the hook runs, so a hook that throws to break off the import still leaves its
      // step in the list.
      steps << step;
      if (stepHook) stepHook(step);
    };
    s.gate = gate;
    // Put together when asked for, from the fixture's members at that time.
    s.phoneSide = [this] {
      PhoneSideSources sources;
      sources.dao = dao;
      sources.paths = paths;
      sources.locks = locks;
      sources.phoneFolder = [this] { return QDir(target).filePath(QStringLiteral("phone")); };
      sources.probe = probe();
      sources.readyLimit = std::chrono::milliseconds(0);
      return phoneSideFor(std::move(sources));
    };
    // This flag, the next one and `freeBytes` are read at each call, so a test can change them
    // after the importer is built.
    s.boardActive = [this](QString) -> QCoro::Task<bool> { co_return boardActive; };
    s.boardLive = [this](QString) -> QCoro::Task<bool> { co_return boardLive; };
    s.freeBytes = [this](const QString&) { return freeBytes; };
    return s;
  }

  DesktopBundleRecovery recovery(DesktopBundleImporter& importer) {
    DesktopBundleRecoveryServices s;
    s.dao = dao;
    s.gate = gate;
    s.importRoot = [this] { return root(); };
    s.booksFolder = [this] { return books; };
    s.locks = locks;
    // Holds the importer by reference, so it must outlive the recovery returned here.
    s.commitFromJournal = [&importer](DesktopBundleJournal j) { return importer.commitFromJournal(std::move(j)); };
    s.tellUser = [this](const DesktopImportOutcome& outcome) { told.push_back(outcome); };
    return DesktopBundleRecovery(s);
  }

  static std::shared_ptr<audioingest::AudioIngestService> ownIngest() {
    audioingest::AudioIngestService::Options probing;
    probing.lease = std::make_shared<audioingest::AudioProcessingLease>();
    return std::make_shared<audioingest::AudioIngestService>(std::move(probing));
  }
  // The phone side's audio probe: real FFprobe in the fixture's own lease.
  std::function<QCoro::Task<audioingest::AudioProbe>(QString)> probe() const {
    // The copied pointer keeps the ingest service alive for as long as the probe is held, even
    // without the fixture.
    return [ingest = ingest](QString path) { return ingest->probeInput(std::move(path)); };
  }

  // The recovery outcome lines of the log.
  QStringList recoveryLines() {
    diagnostics::AppLog::waitForWrites();
    QStringList lines;
    for (const auto& line : vn::test::appLogLines(dir.path())) {
      // A line that didn't parse is a discarded value and not an object; it has to be skipped
      // before value(), which throws on such a value.
      if (!line.is_object() || line.value("feature", "") != "bundle.recover") continue;
      const QString text = QString::fromStdString(line.value("error", ""));
      if (text.startsWith(QLatin1String("phase="))) lines << text;
    }
    return lines;
  }

  QTemporaryDir fresh;
  QString target;  // the folder imported into
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<BundleBusyGate> gate = std::make_shared<BundleBusyGate>();
  std::shared_ptr<audioingest::AudioIngestService> ingest = ownIngest();
  bool boardActive = false;
  bool boardLive = false;
  // Empty unless a test sets it, and then the importer is told no figure for free space.
  std::optional<qint64> freeBytes;
  QStringList cancelled;
  QStringList started;
  QStringList steps;
  std::function<void(const QString&)> stepHook;
  std::unique_ptr<services::Registry> views;
  std::vector<DesktopImportOutcome> told;  // by recovery
};

}  // namespace vn::bundle::test
