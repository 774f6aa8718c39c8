// A library database file of the test's own with books whose audio files are
// kept in place, and an ingest service whose FFprobe and FFmpeg runs are real
// and counted (FFmpeg runs can be made to fail, repeated probes shared).
#pragma once

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/storage/app_paths.h"
#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QFileInfo>

#include <functional>
#include <memory>

namespace vn::audioingest::test {

using vn::test::await;

// Gives each test an open library database, an ingest service over real command runs, and helpers
// that seed books and read rows back. SetUp builds these in order: database, DAO, runner, service.
// Every probe or FFmpeg command the service issues passes through one runner, which counts it and
// then fails, shares or really runs it according to the flags. Tests seed with addBook, act
// through ingest_ or dao_, then check the rows and the two counters.
inline const QDateTime kBookAdded = QDateTime::fromSecsSinceEpoch(1714557600);

class LibraryBookFixture : public AudioIngestFixture {
 protected:
  void SetUp() override {
    AudioIngestFixture::SetUp();
    const QString file = at("library.sqlite");
    db_ = vn::test::openNewLibraryOnWorker(file);
    // An aliasing pointer: it points at the DAO inside the database object but shares ownership of
    // that object, so holding dao_ keeps the database object alive.
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
    AudioCommandRunner real = realRunner();
    AudioCommandRunner sharing = sharingProbes(real);
    AudioIngestService::Options options;
    options.paths = paths();
    // The lambda reads the flags through this on each call, so a test may switch them midway.
    // Counting comes first, so failed and shared runs are counted too.
    options.runner = [this, real, sharing](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
      (command.probe ? probes_ : ffmpegRuns_) += 1;
      if (!command.probe && failFfmpeg_) co_return AudioCommandResult{false, {}, "Conversion failed!"};
      const AudioCommandRunner& runner = shareProbes_ ? sharing : real;
      co_return co_await runner(std::move(command));
    };
    ingest_ = std::make_shared<AudioIngestService>(std::move(options));
  }
  void TearDown() override {
    await(db_->close());
    AudioIngestFixture::TearDown();
  }

  using BookEdit = std::function<void(db::BooksCompanion::InsertOptions&)>;

  // A book playing `files` kept in place, one source and one chapter each;
  // source ids are the book id, "-s" and the file's index.
  void addBook(const QString& id, const QString& title, const QStringList& files, const BookEdit& edit = {},
               bool importing = false) {
    std::vector<db::AudioSourceRecordsCompanion> sources;
    std::vector<db::BookChaptersCompanion> chapters;
    for (int i = 0; i < files.size(); ++i) {
      const QString sourceId = id + "-s" + QString::number(i);
      const QFileInfo file(files[i]);
      db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
      // A file that is not there still gets its source row, but without a size.
      if (file.isFile()) sourceOptions.sizeBytes = file.size();
      sources.push_back(db::AudioSourceRecordsCompanion::insert(sourceId, "desktop_path", files[i], file.fileName(),
                                                                kBookAdded, sourceOptions));
      db::BookChaptersCompanion::InsertOptions chapterOptions;
      chapterOptions.audioSourceId = sourceId;
      // Lengths are nominal: each chapter gets 1000 and the book 1000 per file, so three files
      // give 3000 whatever the audio really lasts.
      chapters.push_back(
          db::BookChaptersCompanion::insert(id, i, "Part " + QString::number(i + 1), file.fileName(), 1000, chapterOptions));
    }
    db::BooksCompanion::InsertOptions options;
    options.audioSourceId = std::optional<QString>(id + "-s0");
    // Runs after the defaults are set, so an edit can also override the source chosen above.
    if (edit) edit(options);
    // The first file names the book's file, so files must hold at least one path.
    const db::BooksCompanion book = db::BooksCompanion::insert(id, title, QFileInfo(files[0]).fileName(),
                                                               1000LL * files.size(), kBookAdded, options);
    if (importing) {
      await(dao_->imports().insertImportingReferencedBook(book, chapters, sources));
    } else {
      await(dao_->imports().insertReferencedBook(book, chapters, sources));
    }
  }
  // Finds soft-deleted books too. The result is dereferenced unchecked, so the id must exist.
  db::Book book(const QString& id) { return *await(dao_->findByIdIncludingDeleted(id)); }
  std::optional<db::AudioSourceRecord> findSource(const QString& id) {
    return await(dao_->audioSources().findAudioSource(id));
  }
  db::AudioSourceRecord source(const QString& id) { return *findSource(id); }
  std::vector<db::BookChapter> chapters(const QString& id) { return await(dao_->chaptersFor(id)); }

  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<AudioIngestService> ingest_;
  // Both counters run on for the whole test and are not reset between steps.
  int probes_ = 0;
  int ffmpegRuns_ = 0;
  bool failFfmpeg_ = false;
  // Repeated probes of an unchanged file run once (they are still counted).
  bool shareProbes_ = false;
};

}  // namespace vn::audioingest::test
