// A real library database, books folder and phone folder in a temporary
// data folder, with books whose audio ffmpeg makes and whose transcripts and
// coverage files are written as the transcription service writes them.
#pragma once

#include "desktop/services/bundle/desktop_bundle_exporter.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vn::bundle::test {

using vn::test::await;

// Builds a small real library in one temporary folder, so that a test can export books from it.
// SetUp opens the log, the paths, the books folder and the database there; addBook then stores
// rows and audio, and addTranscript adds the word and coverage files of one chapter. services()
// gives an exporter the same database, paths and locks, and exportTo runs it to its end.
// manifestOf and unzipTest look into the finished file from outside, through the unzip program.
class BundleExportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    log.emplace(dir.path());
    paths = vn::test::pathsIn(dir.path());
    books = paths->initBooksDir();
    db = std::make_shared<db::AppDatabase>(
        std::make_unique<db::InlineConnection>(dir.filePath(QStringLiteral("library.sqlite"))));
  }
  // Lets go of the log while its folder still exists; the folder itself goes later, when the
  // members are destroyed.
  void TearDown() override { log.reset(); }

  QString inBooks(const QString& name) const { return QDir(books).filePath(name); }
  QString out(const QString& name) const { return dir.filePath(name); }
  QString phoneDir() const { return dir.filePath(QStringLiteral("phone")); }

  void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE returns from this helper alone: after a failed open the test counts as failed,
    // but the caller runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // A ready book; with `chapterMs` one chapter row (and audio file) per entry.
  void addBook(const QString& id, const std::vector<int>& chapterMs, const QString& ext = QStringLiteral(".mp3")) {
    qint64 total = 0;
    for (int ms : chapterMs) total += ms;
    // The book row names its first file without a folder, such as "b1__0.mp3", while the chapter
    // rows below hold full paths. Chapters of {1500, 1200} give the row a total of 2700 ms.
    const QString first = id + QStringLiteral("__0") + ext;
    db::BooksCompanion row = db::BooksCompanion::insert(id, QStringLiteral("Title ") + id, first, total,
                                                        QDateTime::fromSecsSinceEpoch(1714557600));
    row.author = std::optional<QString>(QStringLiteral("Ann Author"));
    await(db->insert(db->books(), row));
    for (std::size_t i = 0; i < chapterMs.size(); ++i) {
      const QString audio = id + QStringLiteral("__") + QString::number(i) + ext;
      // These two extensions get a tone of the chapter's length. Another one gets 2048 filler
      // bytes, so there the duration stands in the rows alone.
      if (ext == QLatin1String(".mp3") || ext == QLatin1String(".wav")) {
        vn::test::makeSineFile(inBooks(audio), chapterMs[i]);
      } else {
        write(inBooks(audio), QByteArray(2048, 'a'));
      }
      db::BookChaptersCompanion::InsertOptions options;
      options.chapterId = QStringLiteral("c") + QString::number(i);
      // Index and id count from 0 and the title from 1, so the first row is 0, "c0", "Chapter 1".
      await(db->insert(db->bookChapters(),
                       db::BookChaptersCompanion::insert(id, qint64(i), QStringLiteral("Chapter %1").arg(i + 1),
                                                         inBooks(audio), chapterMs[i], options)));
    }
  }

  // A transcript of chapter `index` and its coverage, complete over
  // `coveredMs` unless `complete` is false.
  void addTranscript(const QString& id, int index, qint64 coveredMs, bool complete = true,
                     std::optional<QString> model = QStringLiteral("base")) {
    // The same two words for every chapter, ending at 900 ms; `coveredMs` shapes the coverage file
    // alone.
    write(paths->chapterTranscript(id, index),
          R"([[{"w":"Hello","s":0,"e":400,"c":1.0},{"w":"there","s":450,"e":900,"c":1.0}]])");
    auto coverage = transcripts::TranscriptCoverage::empty(QStringLiteral("canon"), coveredMs, 0, QStringLiteral("src"),
                                                           QStringLiteral("separateFiles"), coveredMs);
    // An incomplete transcript has its first half marked: 1500 ms gives 0 to 750, while the length
    // stays 1500.
    coverage = coverage.markCompleted(0, complete ? coveredMs : coveredMs / 2);
    if (model) {
      sync::TranscriptProvenance provenance;
      provenance.models = QStringList{*model};
      coverage = coverage.withProvenance(provenance.withDefaults());
    }
    write(paths->chapterTranscriptState(id, index), QByteArray::fromStdString(coverage.toJson().dump()));
  }

  DesktopBundleExporterServices services() {
    DesktopBundleExporterServices s;
    // Points at the DAO inside the database but shares ownership of the database, which therefore
    // lives as long as the exporter holds this pointer.
    s.dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
    s.paths = paths;
    s.locks = locks;
    // Captures the fixture, so the services must not be used after it is gone.
    s.phoneJobsDir = [this] { return phoneDir(); };
    s.transcriptionLanguage = [] { return QStringLiteral("en"); };
    s.appVersion = QStringLiteral("1.0.1");
    s.freeDiskBytes = [](const QString&) { return std::optional<qint64>(); };
    // A fixed clock, at the same moment as the added date addBook stores: 1714557600 s times 1000.
    s.nowMs = [] { return qint64(1714557600000); };
    return s;
  }

  DesktopExportOutcome exportTo(DesktopBundleExporter& exporter, const QString& bookId, const QString& file,
                                CancelSignal cancel = {}, ExportProgress progress = {}) {
    // Blocks in a nested event loop until the export ends; an exception it throws comes out here,
    // in the test.
    return await(exporter.exportBook(bookId, QStringLiteral("0b1d2c3e-1111-4222-8333-444455556666"), cancel,
                                     std::move(progress), file));
  }

  // `unzip -p file manifest.json`, parsed.
  static nlohmann::json manifestOf(const QString& file) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("manifest.json")});
    // Also false when unzip could not be started. The expectation doesn't stop the helper, so the
    // parse below then throws on the empty output.
    EXPECT_TRUE(unzip.waitForFinished(30000));
    return nlohmann::json::parse(unzip.readAllStandardOutput().toStdString());
  }
  static int unzipTest(const QString& file) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), file});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    // unzip -t checks each entry against its stored checksum and exits with 0 when it finds no
    // error.
    return unzip.exitCode();
  }

  // Declared first and so destroyed last, after the database whose file lies in it.
  QTemporaryDir dir;
  std::optional<vn::test::ScopedAppLog> log;
  std::shared_ptr<storage::AppPaths> paths;  // of the folder the test works in
  QString books;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<storage::BookLifecycleLock> locks = std::make_shared<storage::BookLifecycleLock>();
};

}  // namespace vn::bundle::test
