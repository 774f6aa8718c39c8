// The uploaded book importer over a real library database, books folder and
// ffprobe: the layout checks, the rows of a new book, moving and copying the
// uploads, running an import again, and what each failure leaves behind.
#include "desktop/data/phone/jobs/uploaded_book_importer.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/util/async/promise.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/desktop/data/phone/jobs/library_fixture.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/mount.h>

namespace vn::phoneengine {
namespace {

using vn::test::await;
using Kind = UploadedImportOutcome::Kind;

// The book id that putJob gives its job and runLocal takes by default. It also names the book's
// folder under books, so the files of these tests lie in books/book-1. The UPDATE that marks the
// book deleted spells the same id out in its SQL and has to change with it.
const QString kBook = QStringLiteral("book-1");

// `n` code points outside the 16-bit range, two UTF-16 units each.
QString clefs(int n) {
  // Each char32_t is one clef, and fromUcs4 writes it as a surrogate pair: clefs(120) is 120 code
  // points but 240 QChars. A title limit counted in QChars would therefore give another string
  // than one counted in code points.
  const std::u32string points(std::size_t(n), U'\U0001D11E');
  return QString::fromUcs4(points.data(), qsizetype(points.size()));
}

// Fixture that drives the importer with real files while keeping its rename, copy and error report
// under the test's control. `files` ties it together: upload() enters a file id and its path,
// committed() takes a transfer's storedPath from it, and run() and runLocal() hand it to the
// importer as the place of each upload. Call upload() before committed() for the same id, as
// files.at throws for an id it does not hold.
class UploadedBookImporterTest : public testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    uploads = dir.filePath(QStringLiteral("uploads"));
    QDir().mkpath(uploads);
  }

  // The lambdas capture the fixture, so an importer built from these parts must not outlive the
  // test. probe and fingerprint are left unset here. The parts come back by value, so a test can
  // replace single ones before it builds its importer.
  UploadedImporterParts parts() {
    UploadedImporterParts p;
    p.dao = dao;
    p.store = store;
    p.matcher = std::make_shared<BookMatcher>(dao, paths, store);
    p.lease = lease;
    p.booksFolder = [this] { return books; };
    p.locks = locks;
    p.onError = [this](const QString& tag, const UploadedImportFailure& f) { reports << tag + QStringLiteral(": ") + f.toString(); };
    p.rename = [this](const QString& from, const QString& to) {
      // Counted before anything can fail, so a refused attempt counts too. A copy's rename from
      // its .tmp- name into place also passes through here, which is why a copied file adds one to
      // both counters.
      ++renames;
      // Only moves of uploads fail on cue, not a copy's own rename.
      if (renameFailure && !from.contains(QStringLiteral(".tmp-"))) {
        // The exchange clears the failure as it is used: one upload move fails and the next goes
        // to the real rename, so a test can retry without resetting anything. The errno travels in
        // the OsError, the part of the exception that tells a full disk from another drive.
        const int error = std::exchange(renameFailure, 0);
        throw platform::FileSystemError(QStringLiteral("Cannot move"), from, platform::OsError::fromErrno(error));
      }
      // std::rename and not QFile::rename, which refuses an existing target and quietly falls back
      // to a copy when a plain rename fails. Here the importer has to see the failure itself.
      if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw platform::FileSystemError(QStringLiteral("Cannot move"), from, platform::OsError::fromErrno(errno));
      }
    };
    // The paths are taken by value because this is a coroutine: its frame then owns them for as
    // long as the task lives, whatever the caller does with its own strings.
    p.copy = [this](QString from, QString to) -> QCoro::Task<void> {
      ++copies;
      // One failure per setting, as with renameFailure. It is thrown before copyFileFlushed runs,
      // so the failing attempt writes no bytes of its own.
      if (copyFailure) {
        const int error = std::exchange(copyFailure, 0);
        throw platform::FileSystemError(QStringLiteral("Cannot write"), to, platform::OsError::fromErrno(error));
      }
      storage::copyFileFlushed(from, to);
      co_return;
    };
    return p;
  }

  // A WAV upload of `ms` and its source record.
  sync::JobSource upload(const QString& fileId, int ms, const QString& name = {}, int hz = 440) {
    // The default name ends in .up, which says nothing of the format. A book file called f1.wav
    // must therefore have taken its extension from the source's mime type.
    const QString path = QDir(uploads).filePath(name.isEmpty() ? fileId + QStringLiteral(".up") : name);
    // QFile::rename does not replace an existing file, so a file left by an earlier upload of the
    // same id has to go first. Several tests upload f1 more than once.
    QFile::remove(path);
    test::makeSineFile(path + QStringLiteral(".wav"), ms, hz);
    EXPECT_TRUE(QFile::rename(path + QStringLiteral(".wav"), path)) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
    files[fileId] = path;
    // Hash and size come from the finished file, so the record agrees with the disk until a test
    // changes one of them. `hz` changes the sound and leaves the length alone, for tests that need
    // audio with another fingerprint.
    return {QStringLiteral("audio"), fileId, storage::sha256Hex(testing::readAll(path)), QFileInfo(path).size(),
            QStringLiteral("audio/wav")};
  }

  // The end is derived from start and length: a 2'500 ms chapter that starts at 1'500 ends at
  // 4'000. With the default start of 0 the chapter covers the first `ms` of its file, as a chapter
  // with a file of its own does.
  static sync::WireChapter chapter(const QString& id, qint64 ordinal, qint64 ms, const QString& fileId,
                                   std::optional<QString> title = std::nullopt, qint64 startMs = 0) {
    sync::WireChapter c;
    c.chapterId = id;
    c.ordinal = ordinal;
    c.startMs = startMs;
    c.endMs = startMs + ms;
    c.durationMs = ms;
    c.fileId = fileId;
    c.title = std::move(title);
    return c;
  }

  // Two files of 3 s, one chapter each, listed out of order.
  sync::JobBook twoFileBook() {
    sync::JobBook book;
    // The spaces around title and author are there to be trimmed; the book's row is expected to
    // hold "The Book" and "An Author".
    book.title = QStringLiteral("  The Book  ");
    book.author = QStringLiteral(" An Author ");
    book.category = QStringLiteral("fiction");
    book.topology = sync::WireTopology::separateFiles;
    book.durationMs = 6'000;
    book.coverTemplateId = QStringLiteral("tpl-3");
    book.claimedIdentity = sync::WireIdentity{QStringLiteral("isbn"), QStringLiteral("978-1")};
    // Ordinal 1 is listed before ordinal 0, so an importer that went by list position would put p2
    // first. The titles try both edges: 120 clefs are over the length limit, and three spaces
    // count as no title.
    book.chapters = {chapter(QStringLiteral("p2"), 1, 3'000, QStringLiteral("f2"), clefs(120)),
                     chapter(QStringLiteral("p1"), 0, 3'000, QStringLiteral("f1"), QStringLiteral("   "))};
    return book;
  }

  // The identity a phone computes from the audio files at `paths`, each of
  // `eachMs`.
  static sync::WireIdentity identityOfFiles(const QStringList& paths, qint64 eachMs) {
    // One file gives its own print under scheme src1, several give one combined print under
    // src-multi1. `eachMs` is passed for every path, so the files of one call must be equally
    // long.
    QStringList prints;
    for (const QString& path : paths) prints << await(audio::computeAudioFingerprint(path, eachMs));
    if (prints.size() == 1) return {QStringLiteral("src1"), prints.front()};
    return {QStringLiteral("src-multi1"), audioingest::bookFingerprintOfSources(prints)};
  }

  // The job is put in the store because the importer refuses one the store does not hold, with
  // job_ended. The id is j1 every time, so transfers meant to belong to this job must name j1.
  // Tests go on changing the job through the returned pointer.
  std::shared_ptr<PhoneJob> putJob(sync::JobBook book, std::vector<sync::JobSource> sources) {
    auto job = testing::sharedJob(QStringLiteral("j1"));
    job->book = std::move(book);
    job->sources = std::move(sources);
    job->desktopBookId = kBook;
    job->state = PhoneJobState::queued;
    store->putJob(job);
    return job;
  }

  // The two-file book as job j1 whose uploads t1 and t2 are both committed.
  std::shared_ptr<PhoneJob> twoFileJob() {
    const sync::JobSource f1 = upload(QStringLiteral("f1"), 3'000);
    const sync::JobSource f2 = upload(QStringLiteral("f2"), 3'000);
    auto job = putJob(twoFileBook(), {f1, f2});
    committed(QStringLiteral("t1"), QStringLiteral("j1"), f1);
    committed(QStringLiteral("t2"), QStringLiteral("j1"), f2);
    return job;
  }
  // `jobId` decides who owns the upload. A transfer of j1 belongs to the job under import and its
  // file may be moved; one of j0 stands for an earlier job, whose file has to stay where it is and
  // is passed as a copy id.
  std::shared_ptr<PhoneTransfer> committed(const QString& tid, const QString& jobId, const sync::JobSource& source) {
    auto t = std::make_shared<PhoneTransfer>(tid, jobId, source.fileId, source.sha256, source.size, 8'388'608,
                                             sync::WireTransferState::committed, 100, 0);
    t->storedPath = files.at(source.fileId);
    store->putTransfer(t);
    return t;
  }

  // The files are handed over as a function, not a map, so the importer sees `files` as it stands
  // at the moment it asks. `copyIds` names the uploads to copy instead of move.
  UploadedImportOutcome run(UploadedBookImporter& importer, std::shared_ptr<PhoneJob> job, std::set<QString> copyIds = {}) {
    return await(importer.import(std::move(job), [this] { return files; }, std::move(copyIds)));
  }
  // The import without a job: no store entry and no transfer takes part, and the paths are handed
  // over directly. A file moved by such an import has no transfer that could remember its new
  // place, which changes what a failure must clean up.
  UploadedImportOutcome runLocal(UploadedBookImporter& importer, const sync::JobBook& book,
                                 const std::vector<sync::JobSource>& sources, const QString& bookId = kBook) {
    return await(importer.importLocal(book, bookId, files, sources));
  }

  // Hidden files are listed too, so a leftover cannot go unnoticed, and sorting by name keeps
  // comparisons stable. A folder that does not exist also gives an empty list; tests that need the
  // folder itself gone ask QFileInfo::exists.
  QStringList bookFolderEntries() const {
    return QDir(QDir(books).filePath(kBook)).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

  QString uploads;
  std::shared_ptr<audioingest::AudioProcessingLease> lease = std::make_shared<audioingest::AudioProcessingLease>();
  std::map<QString, QString> files;
  QStringList reports;
  int renames = 0;
  int copies = 0;
  // The errno that the next move of an upload fails with, or 0 for none. It is back at 0 once
  // used.
  int renameFailure = 0;
  int copyFailure = 0;
};

// The check is a static function of the declared book and sources, so no importer is built and no
// upload is written. It answers nullopt for a layout that can be imported and otherwise the reason
// code.
TEST_F(UploadedBookImporterTest, LayoutsThatCannotBeImportedAreNamed) {
  const sync::JobSource one{QStringLiteral("audio"), QStringLiteral("f1"), QString(64, QLatin1Char('a')), 10, QStringLiteral("audio/mpeg")};
  sync::JobBook single;
  single.title = QStringLiteral("T");
  single.durationMs = 1'000;
  single.chapters = {chapter(QStringLiteral("c1"), 0, 1'000, QStringLiteral("f1"))};
  sync::JobBook separate = single;
  separate.topology = sync::WireTopology::separateFiles;
  separate.chapters.push_back(chapter(QStringLiteral("c2"), 1, 1'000, QStringLiteral("f2")));
  // The second source differs in its id alone. Two sources with equal hash and size are still an
  // acceptable layout, as the first case shows.
  sync::JobSource two = one;
  two.fileId = QStringLiteral("f2");
  sync::JobBook embedded = single;
  embedded.topology = sync::WireTopology::embeddedTimeline;
  embedded.durationMs = 2'000;
  // The two ranges, 0 to 1'000 and 1'000 to 2'000, meet without a gap in the one file f1 and add
  // up to the book's 2'000 ms.
  embedded.chapters = {chapter(QStringLiteral("c1"), 0, 1'000, QStringLiteral("f1")),
                       chapter(QStringLiteral("c2"), 1, 1'000, QStringLiteral("f1"), std::nullopt, 1'000)};

  struct Case {
    const char* what;
    std::function<void(sync::JobBook&, std::vector<sync::JobSource>&)> change;
    std::optional<QString> problem;
  };
  // Renames the source and the chapter that refers to it together. Changing one alone would break
  // the link between them, and the case would no longer test the id by itself. `id` is captured by
  // value because the returned function outlives this call.
  const auto sourceId = [](QString id) {
    return [id](sync::JobBook& b, std::vector<sync::JobSource>& s) {
      s[0].fileId = id;
      b.chapters[0].fileId = id;
    };
  };
  // Ids become file names, and con, prn, aux, nul and com or lpt with one digit are device names
  // on Windows whatever their case or extension; com10 has two digits and passes. Ids that differ
  // only in case, f1 and F1, would be one file on a file system that ignores case. Every other
  // case breaks one rule of the layout, such as ordinals running 0, 1 without a gap.
  const std::vector<Case> cases{
      {"separate files as given", [](auto&, auto&) {}, std::nullopt},
      {"reserved source id", sourceId(QStringLiteral("con")), QStringLiteral("bad_id")},
      {"reserved id, capitals", sourceId(QStringLiteral("PRN")), QStringLiteral("bad_id")},
      {"reserved id, mixed case", sourceId(QStringLiteral("Aux")), QStringLiteral("bad_id")},
      {"reserved com", sourceId(QStringLiteral("COM0")), QStringLiteral("bad_id")},
      {"reserved lpt", sourceId(QStringLiteral("lpt9")), QStringLiteral("bad_id")},
      {"com with two digits is a name", sourceId(QStringLiteral("com10")), std::nullopt},
      {"reserved chapter id", [](auto& b, auto&) { b.chapters[1].chapterId = QStringLiteral("Nul"); }, QStringLiteral("bad_id")},
      {"chapter id with a slash", [](auto& b, auto&) { b.chapters[1].chapterId = QStringLiteral("a/b"); }, QStringLiteral("bad_id")},
      {"no extension for the type", [](auto&, auto& s) { s[1].mime = QStringLiteral("audio/x-nope"); }, QStringLiteral("mime")},
      {"file ids differing in case", [](auto& b, auto& s) { s[1].fileId = QStringLiteral("F1"); b.chapters[1].fileId = QStringLiteral("F1"); },
       QStringLiteral("bad_layout")},
      {"chapter ids differing in case", [](auto& b, auto&) { b.chapters[1].chapterId = QStringLiteral("C1"); }, QStringLiteral("bad_layout")},
      {"a source no chapter uses", [](auto& b, auto&) { b.chapters[1].fileId = QStringLiteral("f1"); }, QStringLiteral("bad_layout")},
      {"a 0 ms chapter", [](auto& b, auto&) { b.chapters[1].durationMs = 0; }, QStringLiteral("bad_layout")},
      {"ordinals 0 and 2", [](auto& b, auto&) { b.chapters[1].ordinal = 2; }, QStringLiteral("bad_layout")},
      {"a blank title", [](auto& b, auto&) { b.title = QStringLiteral("  "); }, QStringLiteral("bad_layout")},
      {"no length", [](auto& b, auto&) { b.durationMs = 0; }, QStringLiteral("bad_layout")},
      {"an empty source", [](auto&, auto& s) { s[1].size = 0; }, QStringLiteral("bad_layout")},
      {"a cover, not audio", [](auto&, auto& s) { s[1].role = QStringLiteral("cover"); }, QStringLiteral("bad_layout")},
      {"single file with two chapters", [](auto& b, auto& s) { b.topology = sync::WireTopology::singleFile; s.pop_back(); b.chapters[1].fileId = QStringLiteral("f1"); },
       QStringLiteral("bad_layout")},
  };
  for (const Case& c : cases) {
    // Each case starts from new copies, so one change cannot leak into the next.
    sync::JobBook book = separate;
    std::vector<sync::JobSource> sources{one, two};
    c.change(book, sources);
    EXPECT_EQ(UploadedBookImporter::uploadLayoutProblem(*paths, book, sources), c.problem) << c.what;
  }
  EXPECT_EQ(UploadedBookImporter::uploadLayoutProblem(*paths, single, {one}), std::nullopt);
  EXPECT_EQ(UploadedBookImporter::uploadLayoutProblem(*paths, embedded, {one}), std::nullopt);
  // The length is cut along with the chapter, so the book still adds up. What is left to refuse is
  // a timeline of one chapter.
  sync::JobBook shortTimeline = embedded;
  shortTimeline.chapters.pop_back();
  shortTimeline.durationMs = 1'000;
  EXPECT_EQ(UploadedBookImporter::uploadLayoutProblem(*paths, shortTimeline, {one}), QStringLiteral("bad_layout"));
  sync::JobBook overlapping = embedded;
  overlapping.chapters[1].startMs = 500;  // ranges that overlap are no timeline
  EXPECT_EQ(UploadedBookImporter::uploadLayoutProblem(*paths, overlapping, {one}), QStringLiteral("bad_layout"));
}

// These refusals have to come before any work on files or rows. They are ordinary answers, given
// in the outcome and not through onError, so `reports` stays empty as well.
TEST_F(UploadedBookImporterTest, RefusedJobsTouchNothing) {
  const sync::JobSource f1 = upload(QStringLiteral("f1"), 3'000);
  const sync::JobSource f2 = upload(QStringLiteral("f2"), 3'000);
  UploadedBookImporter importer(parts());
  auto job = putJob(twoFileBook(), {f1, f2});

  struct Case {
    const char* what;
    std::function<void(PhoneJob&)> change;
    std::set<QString> copyIds;
    QString reason;
  };
  // The book id names a folder, so "../x" would lead out of the books folder. It gets the same
  // reason as a missing id. f9 in the copy ids matches neither f1 nor f2.
  const std::vector<Case> cases{
      {"no book id", [](PhoneJob& j) { j.desktopBookId.reset(); }, {}, QStringLiteral("no_book_id")},
      {"a book id with a slash", [](PhoneJob& j) { j.desktopBookId = QStringLiteral("../x"); }, {}, QStringLiteral("no_book_id")},
      {"a finished job", [](PhoneJob& j) { j.state = PhoneJobState::cancelled; }, {}, QStringLiteral("job_ended")},
      {"a bad layout", [](PhoneJob& j) { j.book.chapters[0].durationMs = 0; }, {}, QStringLiteral("bad_layout")},
      {"a copy id of no source", [](PhoneJob&) {}, {QStringLiteral("f9")}, QStringLiteral("bad_layout")},
  };
  for (const Case& c : cases) {
    // The job object is shared with the store, so it is changed in place and restored from this
    // copy afterwards. Otherwise a later case could be refused for the fault of an earlier one.
    const PhoneJob saved = *job;
    c.change(*job);
    EXPECT_EQ(run(importer, job, c.copyIds), UploadedImportOutcome::failed(c.reason)) << c.what;
    *job = saved;
  }
  // This job never went into the store. It gets the same answer as one that has ended.
  auto gone = testing::sharedJob(QStringLiteral("j-unknown"));
  gone->desktopBookId = kBook;
  EXPECT_EQ(run(importer, gone), UploadedImportOutcome::failed(QStringLiteral("job_ended")));

  EXPECT_EQ(renames + copies, 0);
  EXPECT_FALSE(QFileInfo::exists(QDir(books).filePath(kBook)));
  EXPECT_TRUE(QFile::exists(files[QStringLiteral("f1")]));
  EXPECT_FALSE(await(dao->findByIdIncludingDeleted(kBook)));
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
}

TEST_F(UploadedBookImporterTest, ALibraryThatCannotBeReadLeavesEverythingAsItWas) {
  const sync::JobSource f1 = upload(QStringLiteral("f1"), 3'000);
  const sync::JobSource f2 = upload(QStringLiteral("f2"), 3'000);
  auto job = putJob(twoFileBook(), {f1, f2});
  const auto t1 = committed(QStringLiteral("t1"), QStringLiteral("j1"), f1);
  // With its table renamed, the importer's reading of books fails in the database itself. The
  // outcome says no more than "internal", and the failure goes to onError.
  await(db->customStatement(QStringLiteral("ALTER TABLE books RENAME TO books_away")));
  UploadedBookImporter importer(parts());
  EXPECT_EQ(run(importer, job), UploadedImportOutcome::failed(QStringLiteral("internal")));
  await(db->customStatement(QStringLiteral("ALTER TABLE books_away RENAME TO books")));
  EXPECT_EQ(renames + copies, 0);
  EXPECT_TRUE(QFile::exists(files[QStringLiteral("f1")]));
  EXPECT_EQ(t1->storedPath, files[QStringLiteral("f1")]);
  EXPECT_FALSE(QFileInfo::exists(QDir(books).filePath(kBook)));
  // Reported by its type alone.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].startsWith(QStringLiteral("phone.import: UploadedImportFailure("))) << reports[0].toStdString();
  // SQLite's message for a missing table names the table, so the word "books" would appear here if
  // the error's text were passed on.
  EXPECT_FALSE(reports[0].contains(QStringLiteral("books")));
}

// The whole successful path for a job: f1 is the job's own upload and moves, f2 belongs to job j0
// and is copied. After the rows come the store on disk, the matcher, a second run and a run after
// the book was deleted, each building on the state before it.
TEST_F(UploadedBookImporterTest, AJobsUploadsBecomeABookAndItsTransfersPointAtTheBookFolder) {
  const sync::JobSource f1 = upload(QStringLiteral("f1"), 3'000);
  const sync::JobSource f2 = upload(QStringLiteral("f2"), 3'000);
  auto job = putJob(twoFileBook(), {f1, f2});
  // The phone claims the identity of the very files it sent.
  const sync::WireIdentity claimed = identityOfFiles({files[QStringLiteral("f1")], files[QStringLiteral("f2")]}, 3'000);
  // Replaces the isbn claim of twoFileBook, which no audio file can prove. The identity had to be
  // computed before the import, since f1 leaves its upload path during it.
  job->book.claimedIdentity = claimed;
  const auto own = committed(QStringLiteral("t1"), QStringLiteral("j1"), f1);
  const auto earlier = committed(QStringLiteral("t0"), QStringLiteral("j0"), f2);  // deduplicated: f2 is copied
  // A copy a crash cut short is cleared away.
  const QString folder = QDir(books).filePath(kBook);
  write(QDir(folder).filePath(QStringLiteral("f2.wav.tmp-123")), "half");

  UploadedBookImporter importer(parts());
  const auto outcome = run(importer, job, {QStringLiteral("f2")});
  const QString d1 = QDir(folder).filePath(QStringLiteral("f1.wav"));
  const QString d2 = QDir(folder).filePath(QStringLiteral("f2.wav"));
  ASSERT_EQ(outcome, UploadedImportOutcome::inserted({{QStringLiteral("f1"), d1}, {QStringLiteral("f2"), d2}}));
  EXPECT_EQ(bookFolderEntries(), (QStringList{QStringLiteral("f1.wav"), QStringLiteral("f2.wav")}));
  EXPECT_FALSE(QFile::exists(files[QStringLiteral("f1")]));  // moved
  EXPECT_TRUE(QFile::exists(files[QStringLiteral("f2")]));   // copied: it belongs to the earlier transfer
  EXPECT_EQ(own->storedPath, d1);
  // The time is renewed together with the path, from the file in its new place, so the transfer
  // describes the file it now points at.
  EXPECT_EQ(own->storedMtimeMs, QFileInfo(d1).lastModified().toMSecsSinceEpoch());
  EXPECT_EQ(earlier->storedPath, files[QStringLiteral("f2")]);

  const auto book = await(dao->findById(kBook));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->title, QStringLiteral("The Book"));
  EXPECT_EQ(book->author, QStringLiteral("An Author"));
  EXPECT_EQ(book->category, QStringLiteral("fiction"));
  // The row holds a name relative to the book's folder, while the audio source's locator further
  // down is the full path.
  EXPECT_EQ(book->audioPath, QStringLiteral("f1.wav"));
  EXPECT_EQ(book->durationMs, 6'000);
  EXPECT_EQ(book->postImportIntent, QStringLiteral("manual"));
  EXPECT_FALSE(book->autoTranscribePending);
  EXPECT_EQ(book->chapterCount, 2);
  EXPECT_EQ(book->coverTemplateId, QStringLiteral("tpl-3"));
  // The prints are computed afresh from the placed files, so the values in the rows are compared
  // with something the importer did not supply.
  const auto p1 = await(audio::AudioSourceResolver::fingerprintFile(d1));
  const auto p2 = await(audio::AudioSourceResolver::fingerprintFile(d2));
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(book->audioFingerprint, audioingest::bookFingerprintOfSources({*p2, *p1}));

  const auto chapters = await(dao->chaptersFor(kBook));
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0].chapterId, QStringLiteral("p1"));
  // The blank title of p1 falls back to its ordinal plus one: ordinal 0 becomes "Chapter 1".
  EXPECT_EQ(chapters[0].title, QStringLiteral("Chapter 1"));
  EXPECT_EQ(chapters[0].audioPath, QStringLiteral("f1.wav"));
  // The book's own source is that of its first chapter by ordinal, f1.wav, although p2 was listed
  // first.
  EXPECT_EQ(chapters[0].audioSourceId, book->audioSourceId);
  // 120 clefs are cut to 100 code points, which are 200 UTF-16 units. A cut at 100 units would
  // have left only 50 clefs.
  EXPECT_EQ(chapters[1].title, clefs(100));
  EXPECT_EQ(chapters[1].durationMs, 3'000);
  EXPECT_EQ(chapters[1].startMs, 0);
  // The upload gave an end of 3'000, but a chapter that is a whole file is stored without one.
  // Only chapters that share a file need their range.
  EXPECT_EQ(chapters[1].endMs, std::nullopt);
  ASSERT_TRUE(chapters[1].audioSourceId);
  const auto source = await(dao->audioSources().findAudioSource(*chapters[1].audioSourceId));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->sourceKind, QStringLiteral("desktop_path"));
  EXPECT_EQ(source->locator, d2);
  EXPECT_EQ(source->displayName, QStringLiteral("f2.wav"));
  EXPECT_EQ(source->sizeBytes, f2.size);
  EXPECT_EQ(source->mimeType, QStringLiteral("audio/wav"));
  // The revision is the placed file's modification time in milliseconds, written as text.
  EXPECT_EQ(source->revision, QString::number(QFileInfo(d2).lastModified().toMSecsSinceEpoch()));
  EXPECT_EQ(source->fingerprint, p2);
  EXPECT_TRUE(source->metadataInspected);

  // What the store keeps reaches the disk: the alias, the moved file's place.
  auto reloaded = std::make_shared<PhoneJobStore>(dir.filePath(QStringLiteral("phone")));
  await(reloaded->load());
  EXPECT_EQ(reloaded->aliasFor(claimed.scheme, claimed.value), kBook);
  EXPECT_EQ(reloaded->transfer(QStringLiteral("t1"))->storedPath, d1);
  // The matcher knows the book by its alias and by the phone's file ids.
  BookMatcher matcher(dao, paths, store);
  // The other arguments are empty or 0, so the claimed identity is all the matcher has to go by.
  const auto hit = await(matcher.match(job->book.claimedIdentity, {}, {}, 0));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->desktopBookId, kBook);
  const auto pc = await(matcher.pcChaptersOf(kBook));
  ASSERT_EQ(pc.size(), 2u);
  EXPECT_EQ(pc[1].chapter.fileId, QStringLiteral("f2"));

  // Again: the same answer, one book, nothing moved or copied.
  const int moved = renames;
  const int copied = copies;
  // `files` still gives f1's old path, where nothing lies any more. The second run must therefore
  // find the finished book before it asks for uploads, or it could not give the same answer.
  EXPECT_EQ(run(importer, job, {QStringLiteral("f2")}), outcome);
  EXPECT_EQ(renames, moved);
  EXPECT_EQ(copies, copied);
  EXPECT_EQ(await(dao->listLiveBooks()).size(), 1u);

  // After the user deleted the book nothing is made again.
  await(db->customStatement(QStringLiteral("UPDATE books SET deleted_at = 100 WHERE id = 'book-1'")));
  // The deletion only sets deleted_at and the row stays. That row is how the importer knows that
  // the user removed the book and that a repeated job must not bring it back.
  EXPECT_EQ(run(importer, job, {QStringLiteral("f2")}), UploadedImportOutcome::failed(QStringLiteral("book_deleted")));
  EXPECT_EQ(renames, moved);
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
}

// A phone may claim only the identity of the files it sent: a claim of
// another book's audio, or of a kind that no file shows, leaves no alias,
// and a later match of that identity still finds the book whose files have
// it.
TEST_F(UploadedBookImporterTest, OnlyAClaimTheUploadedFilesBearBecomesAnAlias) {
  UploadedBookImporter importer(parts());
  const sync::JobSource own = upload(QStringLiteral("f1"), 3'000);
  // Taken while f1 still lies in uploads; the import that follows moves it away.
  const sync::WireIdentity desktops = identityOfFiles({files[QStringLiteral("f1")]}, 3'000);
  sync::JobBook book;
  book.title = QStringLiteral("The Desktop's Own");
  book.durationMs = 3'000;
  book.chapters = {chapter(QStringLiteral("c1"), 0, 3'000, QStringLiteral("f1"))};
  ASSERT_TRUE(runLocal(importer, book, {own}, QStringLiteral("desk-book")).isInserted());

  const struct {
    const char* what;
    sync::WireIdentity claim;
  } claims[] = {
      {"another book's audio", desktops},
      {"a kind no file shows", {QStringLiteral("isbn"), QStringLiteral("978-1")}},
  };
  int n = 0;
  for (const auto& c : claims) {
    // The same file id and length but 880 Hz instead of 440, so this audio does not have the
    // identity of the first book. The upload path is free again because the import before it moved
    // the file.
    const sync::JobSource unrelated = upload(QStringLiteral("f1"), 3'000, {}, 880);
    book.title = QStringLiteral("A Phone's Upload");
    book.claimedIdentity = c.claim;
    const QString bookId = QStringLiteral("upload-") + QString::number(++n);
    // A claim that is not borne out does not refuse the upload. The book is inserted and only the
    // alias is left out.
    ASSERT_TRUE(runLocal(importer, book, {unrelated}, bookId).isInserted()) << c.what;
    EXPECT_EQ(store->aliasFor(c.claim.scheme, c.claim.value), std::nullopt) << c.what;
  }
  BookMatcher matcher(dao, paths, store);
  // No alias exists for this identity, so the hit has to come from the fingerprint of the book's
  // own file. Had the first claim been kept as an alias, it could have led to upload-1 instead.
  const auto hit = await(matcher.match(desktops, {}, {}, 3'000));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->desktopBookId, QStringLiteral("desk-book"));
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
}

// One file, two chapters: both rows share one audio source and differ in their ranges. Chapter b
// starts at 1'500 and lasts 2'500, so it ends at 4'000, and here the end is stored.
TEST_F(UploadedBookImporterTest, AnEmbeddedTimelineGetsOneSourceAndChapterRanges) {
  const QString m4b = QDir(uploads).filePath(QStringLiteral("whole.m4b"));
  test::makeSineFile(m4b, 4'000);
  files[QStringLiteral("whole")] = m4b;
  const sync::JobSource source{QStringLiteral("audio"), QStringLiteral("whole"), QString(64, QLatin1Char('b')),
                               QFileInfo(m4b).size(), QStringLiteral("audio/mp4")};
  sync::JobBook book;
  book.title = QStringLiteral("Timeline");
  book.category = QStringLiteral("audiobook");
  book.topology = sync::WireTopology::embeddedTimeline;
  book.durationMs = 4'000;
  book.chapters = {chapter(QStringLiteral("a"), 0, 1'500, QStringLiteral("whole"), QStringLiteral("Opening")),
                   chapter(QStringLiteral("b"), 1, 2'500, QStringLiteral("whole"), std::nullopt, 1'500)};
  UploadedBookImporter importer(parts());
  const auto outcome = runLocal(importer, book, {source});
  ASSERT_TRUE(outcome.isInserted()) << outcome.toString().toStdString();
  // The name in the book folder is the file id with the extension for the mime type: audio/mp4
  // gives .m4b.
  EXPECT_EQ(outcome.placed().at(QStringLiteral("whole")), QDir(books).filePath(kBook + QStringLiteral("/whole.m4b")));
  const auto rows = await(dao->chaptersFor(kBook));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].audioSourceId, rows[1].audioSourceId);
  EXPECT_EQ(rows[1].startMs, 1'500);
  EXPECT_EQ(rows[1].endMs, 4'000);
  EXPECT_EQ(rows[1].title, QStringLiteral("Chapter 2"));
  // The book came without an author. The row then has no value, not an empty string.
  EXPECT_EQ(await(dao->findById(kBook))->author, std::nullopt);
  EXPECT_EQ(store->aliasFor(QStringLiteral("isbn"), QStringLiteral("978-1")), std::nullopt);
}

TEST_F(UploadedBookImporterTest, FilesThatAreNotWhatTheyClaimLeaveNothingBehind) {
  // The film carries a real audio track next to its video, so finding sound in a file is not
  // enough to accept it.
  const QString film = QDir(uploads).filePath(QStringLiteral("film.up"));
  test::makeFfmpegFile({"-f", "lavfi", "-i", "testsrc=duration=3:size=64x64:rate=10", "-f", "lavfi", "-i",
                        "sine=duration=3", "-c:v", "mpeg4", "-c:a", "aac", "-f", "mp4", film});
  const QString junk = QDir(uploads).filePath(QStringLiteral("junk.up"));
  write(junk, QByteArray(4096, 'z'));

  struct Case {
    const char* what;
    std::function<void(sync::JobBook&, sync::JobSource&)> change;
    Kind kind;
  };
  // The file plays 3'000 ms and a claim may exceed that by up to 5'000: 8'000 is accepted and
  // 8'001 is not. In the third case the book says 3'000 but the entry for f1 says 9'000, which is
  // 6'000 over. The film and the junk get their true sizes, so they pass the size check and fail
  // on their content.
  const std::vector<Case> cases{
      {"5 s longer than it plays", [](auto& b, auto&) { b.durationMs = 8'000; b.chapters[0].durationMs = 8'000; }, Kind::inserted},
      {"5.001 s longer", [](auto& b, auto&) { b.durationMs = 8'001; b.chapters[0].durationMs = 8'001; }, Kind::durationMismatch},
      {"a file hash entry decides the length",
       [](auto& b, auto&) { b.canonical = {{QStringLiteral("f1"), QString(64, QLatin1Char('c')), 9'000}}; }, Kind::durationMismatch},
      {"another size", [](auto&, auto& s) { s.size += 1; }, Kind::importSourceMissing},
      {"no upload at all", [this](auto&, auto&) { files.erase(QStringLiteral("f1")); }, Kind::importSourceMissing},
      {"a folder, not a file", [this](auto&, auto&) { files[QStringLiteral("f1")] = uploads; }, Kind::importSourceMissing},
      {"a video", [this, film](auto&, auto& s) { files[QStringLiteral("f1")] = film; s.size = QFileInfo(film).size(); }, Kind::audioUnreadable},
      {"not audio", [this, junk](auto&, auto& s) { files[QStringLiteral("f1")] = junk; s.size = 4096; }, Kind::audioUnreadable},
  };
  for (const Case& c : cases) {
    // Uploaded anew for each case, since an inserted book takes the file away and other cases drop
    // or redirect its entry in `files`.
    const sync::JobSource good = upload(QStringLiteral("f1"), 3'000);
    sync::JobSource source = good;
    sync::JobBook book;
    book.title = QStringLiteral("One");
    book.durationMs = 3'000;
    book.chapters = {chapter(QStringLiteral("c1"), 0, 3'000, QStringLiteral("f1"))};
    c.change(book, source);
    UploadedBookImporter importer(parts());
    // The distance from the first element is the case's index, so the cases use b-0, b-1 and so
    // on, and a folder left behind belongs to one known case. This works only because the loop
    // takes `c` by reference.
    const auto outcome = runLocal(importer, book, {source}, QStringLiteral("b-") + QString::number(&c - cases.data()));
    EXPECT_EQ(outcome.kind(), c.kind) << c.what << ": " << outcome.toString().toStdString();
    if (c.kind == Kind::inserted) continue;
    EXPECT_FALSE(QFileInfo::exists(QDir(books).filePath(QStringLiteral("b-") + QString::number(&c - cases.data())))) << c.what;
  }
  // The one book is that of the accepted first case.
  EXPECT_EQ(await(dao->listLiveBooks()).size(), 1u);
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
}

TEST_F(UploadedBookImporterTest, MovesAcrossDrivesCopyAndAnExistingNameIsNoDriveChange) {
  auto job = twoFileJob();
  UploadedBookImporter importer(parts());

  // errno 17 is "exists" here, not the other drive: the move fails.
  renameFailure = EEXIST;
  // Number 17 means "exists" on Linux but "not the same device" among Windows error codes, so the
  // number alone must not start a copy. The failed move leaves the upload in place, which lets the
  // next attempt use the same job.
  EXPECT_EQ(run(importer, job), UploadedImportOutcome::failed(QStringLiteral("move_failed")));
  EXPECT_EQ(copies, 0);
  EXPECT_TRUE(QFile::exists(files[QStringLiteral("f1")]));

  // Another drive: copied in, then the upload goes.
  renameFailure = EXDEV;
  const auto outcome = run(importer, job);
  ASSERT_TRUE(outcome.isInserted()) << outcome.toString().toStdString();
  // The failure is used up by f1, the first upload to move. f2 then goes by a plain rename, so
  // there is one copy, not two.
  EXPECT_EQ(copies, 1);
  EXPECT_FALSE(QFile::exists(files[QStringLiteral("f1")]));
  EXPECT_EQ(bookFolderEntries(), (QStringList{QStringLiteral("f1.wav"), QStringLiteral("f2.wav")}));
  EXPECT_EQ(store->transfer(QStringLiteral("t2"))->storedPath, outcome.placed().at(QStringLiteral("f2")));
}

// One job is tried four times with the same importer: the copy fails, the move fails, the insert
// is refused, and then it succeeds. f1 is the job's own and f2 belongs to j0, so f2 is copied, and
// copies are made before moves. A copy can simply be deleted again, while a moved file is the only
// one there is.
TEST_F(UploadedBookImporterTest, AFullDiskKeepsAJobsMovedFilesForTheNextAttempt) {
  const sync::JobSource f1 = upload(QStringLiteral("f1"), 3'000);
  const sync::JobSource f2 = upload(QStringLiteral("f2"), 3'000);
  auto job = putJob(twoFileBook(), {f1, f2});
  committed(QStringLiteral("t1"), QStringLiteral("j1"), f1);
  committed(QStringLiteral("t2"), QStringLiteral("j0"), f2);
  UploadedBookImporter importer(parts());

  // The copy of f2 finds the disk full; f1 was not moved yet.
  copyFailure = ENOSPC;
  EXPECT_EQ(run(importer, job, {QStringLiteral("f2")}).kind(), Kind::importStorageFull);
  EXPECT_TRUE(bookFolderEntries().isEmpty());
  // The move of f1 finds it full.
  renameFailure = EDQUOT;
  // A used-up quota counts as a full disk, like ENOSPC before it. By now f2 has been copied, so
  // this attempt has something to undo.
  EXPECT_EQ(run(importer, job, {QStringLiteral("f2")}).kind(), Kind::importStorageFull);
  EXPECT_EQ(bookFolderEntries(), QStringList{});  // the copy went with the undo
  EXPECT_TRUE(QFile::exists(files[QStringLiteral("f1")]));

  // f1 moved, then the insert is refused: f1 stays in the folder and its
  // transfer points at it, on disk too.
  const QString clash = QDir(books).filePath(kBook + QStringLiteral("/f2.wav"));
  // This row already holds the path that f2 is about to get. The clash shows only when the rows
  // are inserted, after both files have been placed.
  await(db->insert(db->audioSourceRecords(), db::AudioSourceRecordsCompanion::insert(
                                                 QStringLiteral("s-old"), QStringLiteral("desktop_path"), clash,
                                                 QStringLiteral("f2.wav"), QDateTime::currentDateTime())));
  EXPECT_EQ(run(importer, job, {QStringLiteral("f2")}), UploadedImportOutcome::failed(QStringLiteral("duplicate_reference")));
  // The copy of f2 is deleted because its upload still exists. f1 stays, since its transfer now
  // points here and the next attempt can go on from it.
  EXPECT_EQ(bookFolderEntries(), QStringList{QStringLiteral("f1.wav")});
  auto reloaded = std::make_shared<PhoneJobStore>(dir.filePath(QStringLiteral("phone")));
  await(reloaded->load());
  EXPECT_EQ(reloaded->transfer(QStringLiteral("t1"))->storedPath, QDir(books).filePath(kBook + QStringLiteral("/f1.wav")));
  // The duplicate's text names a path: only its type is reported, and only
  // failures other than a duplicate are reported at all.
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();

  // The next attempt finds f1 in place.
  await(db->customStatement(QStringLiteral("DELETE FROM audio_sources WHERE id = 's-old'")));
  const int moved = renames;
  // `files` still names f1's old path, yet the import succeeds because f1 already lies in the book
  // folder. f2 is copied again, and its rename from the temporary name is the one that gets
  // counted.
  ASSERT_TRUE(run(importer, job, {QStringLiteral("f2")}).isInserted());
  EXPECT_EQ(renames, moved + 1);  // only the copy's rename into place
}

// The counterpart of the job's case: no transfer can record where a moved file went, so a failed
// import removes the whole folder, moved uploads included.
TEST_F(UploadedBookImporterTest, WithoutAJobAFailedImportLeavesNoFileOfTheBook) {
  const sync::JobSource f1 = upload(QStringLiteral("f1"), 3'000);
  const sync::JobSource f2 = upload(QStringLiteral("f2"), 3'000);
  sync::JobBook book = twoFileBook();
  book.claimedIdentity.reset();
  const QString clash = QDir(books).filePath(kBook + QStringLiteral("/f2.wav"));
  await(db->insert(db->audioSourceRecords(), db::AudioSourceRecordsCompanion::insert(
                                                 QStringLiteral("s-old"), QStringLiteral("desktop_path"), clash,
                                                 QStringLiteral("f2.wav"), QDateTime::currentDateTime())));
  UploadedBookImporter importer(parts());
  EXPECT_EQ(runLocal(importer, book, {f1, f2}), UploadedImportOutcome::failed(QStringLiteral("duplicate_reference")));
  EXPECT_FALSE(QFileInfo::exists(QDir(books).filePath(kBook)));
  EXPECT_FALSE(QFile::exists(files[QStringLiteral("f1")]));  // the caller must provide every file anew

  // A database that refuses the insert for another reason is reported by type.
  await(db->customStatement(QStringLiteral("DELETE FROM audio_sources WHERE id = 's-old'")));
  // The failed import used up both uploads, so they are made again before the next try.
  upload(QStringLiteral("f1"), 3'000);
  upload(QStringLiteral("f2"), 3'000);
  // The trigger aborts every insert into books, and that is no clash of paths, so the reason is
  // insert_failed instead of duplicate_reference. Its text "refused" must not turn up in the
  // report.
  await(db->customStatement(QStringLiteral("CREATE TRIGGER no_books BEFORE INSERT ON books BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  EXPECT_EQ(runLocal(importer, book, {f1, f2}), UploadedImportOutcome::failed(QStringLiteral("insert_failed")));
  // One report after two failed imports: the duplicate before this one was not reported.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].startsWith(QStringLiteral("phone.import.insert: UploadedImportFailure("))) << reports[0].toStdString();
  EXPECT_FALSE(reports[0].contains(QStringLiteral("refused")));
  EXPECT_FALSE(QFileInfo::exists(QDir(books).filePath(kBook)));
}

TEST_F(UploadedBookImporterTest, TheAggregateFingerprintNeedsEveryFilesPrint) {
  const sync::JobSource f1 = upload(QStringLiteral("f1"), 3'000);
  const sync::JobSource f2 = upload(QStringLiteral("f2"), 3'000);
  sync::JobBook book = twoFileBook();
  auto p = parts();
  // Answers for f2.wav with no print and for anything else with a fixed one. It looks for the name
  // in the book folder; the upload is called f2.up and would not match.
  p.fingerprint = [](QString path) -> QCoro::Task<std::optional<QString>> {
    if (path.endsWith(QStringLiteral("f2.wav"))) co_return std::nullopt;
    co_return QStringLiteral("reference-v2:x");
  };
  UploadedBookImporter importer(p);
  ASSERT_TRUE(runLocal(importer, book, {f1, f2}).isInserted());
  const auto row = await(dao->findById(kBook));
  // A print over some of the files would stand for a different book, so the book gets none at all.
  // The missing print does not fail the import.
  EXPECT_EQ(row->audioFingerprint, std::nullopt);
  // The book's source is f1, the file of chapter 0, and it keeps its own print even though the
  // book has none.
  const auto source = await(dao->audioSources().findAudioSource(*row->audioSourceId));
  EXPECT_EQ(source->fingerprint, QStringLiteral("reference-v2:x"));
}

// A books folder on a small drive of its own: the uploads lie on another
// one, so every move is a copy, and the copy runs out of room.
TEST_F(UploadedBookImporterTest, ARealFullDriveIsStorageFull) {
  const QString small = dir.filePath(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(small));
  // Mounting needs rights that a test run often lacks, so the test is skipped where it is refused.
  // The 256 KB drive cannot hold the upload of about 530 KB.
  if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  const sync::JobSource f1 = upload(QStringLiteral("f1"), 12'000);  // about 530 KB
  sync::JobBook book;
  book.title = QStringLiteral("Big");
  book.durationMs = 12'000;
  book.chapters = {chapter(QStringLiteral("c1"), 0, 12'000, QStringLiteral("f1"))};
  auto p = parts();
  // Emptying both parts drops the fixture's counting versions, so the importer works with its own
  // rename and copy and meets the real errors of the two drives.
  p.rename = {};
  p.copy = {};
  p.booksFolder = [small] { return small; };
  UploadedBookImporter importer(p);
  const auto outcome = runLocal(importer, book, {f1});
  // Listed while the drive is still mounted, as its content is gone after umount. The checks wait
  // until it is unmounted.
  const QStringList left = QDir(small).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  ::umount(QFile::encodeName(small).constData());
  EXPECT_EQ(outcome.kind(), Kind::importStorageFull) << outcome.toString().toStdString();
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
  // The upload may go only once its copy is complete, and this copy never was.
  EXPECT_TRUE(QFile::exists(files[QStringLiteral("f1")]));
}

// An importer that goes while an import waits on its probe: the import ends
// touching nothing of the importer (no move, no report, no book) and keeps
// the upload where it was.
TEST_F(UploadedBookImporterTest, AnImportWhoseImporterWentTouchesNothingOfIt) {
  // Two uploads, so the import would have a second file to probe if it carried on after the first.
  auto job = twoFileJob();
  async::Promise<std::monostate> probed;
  int probes = 0;
  UploadedImporterParts p = parts();
  p.probe = [&probes, probed](QString path) -> QCoro::Task<audioingest::AudioProbe> {
    ++probes;
    // The wait is made into a local task before the coroutine suspends. Destroying the importer
    // may destroy this lambda and the `probed` it captured; after resuming, the body uses only
    // what lies in its own frame, the task and `path`.
    QCoro::Task<void> waiting = probed.wait();
    co_await std::move(waiting);
    audioingest::AudioProbe probe;
    probe.input = path;
    probe.hasAudio = true;
    probe.durationMs = 3'000;
    co_return probe;
  };
  auto importer = std::make_unique<UploadedBookImporter>(std::move(p));
  std::optional<UploadedImportOutcome> outcome;
  // Connected and not awaited, because the test has to go on while the import is suspended. The
  // callback writes to a local of the test, so the test must not end before the outcome has
  // arrived.
  QCoro::connect(importer->import(job, [this] { return files; }, {}), QCoreApplication::instance(),
                 [&outcome](const UploadedImportOutcome& o) { outcome = o; });
  // Waiting for the first probe makes sure the import is suspended inside it. Only then is the
  // importer destroyed and, after that, the probe released; the other way round the import could
  // finish with its importer still there.
  ASSERT_TRUE(test::waitUntil([&] { return probes == 1; }));
  importer.reset();
  probed.complete({});
  ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, UploadedImportOutcome::failed(QStringLiteral("importer_gone")));
  // The probe of f1 ended with a good result, but the one for f2 was not started: the import
  // notices that its importer is gone as soon as it resumes.
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(renames, 0);
  EXPECT_EQ(copies, 0);
  EXPECT_TRUE(reports.isEmpty()) << reports.join("; ").toStdString();
  EXPECT_FALSE(await(dao->findById(kBook)).has_value());
  EXPECT_TRUE(QFile::exists(files[QStringLiteral("f1")]));
}

}  // namespace
}  // namespace vn::phoneengine
