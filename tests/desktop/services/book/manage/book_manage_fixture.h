// A real library database file and books folder in a temporary data folder,
// with books whose chapters play the app's own copies, the user's files kept
// in place, or stretches of one shared file, and transcript files beside them.
#pragma once

#include "desktop/services/book/manage/db_chapter_editor.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_file_writer.h"
#include "shared/core/transcripts/transcript_files.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vn::bookmanage::test {

using vn::test::await;

// The two ids differ in their first four characters, which is all that userFile and sourceOf keep
// of a book id. Another book with kept files needs its own first four, or its files and source ids
// would collide.
inline const QString kBook = "11111111-1111-4111-8111-111111111111";
inline const QString kOther = "22222222-2222-4222-8222-222222222222";

// The chapter id of chapter `i` of a seeded book.
inline QString chapterId(int i) { return QString("c%1-0000-4000-8000-000000000000").arg(i, 7, 10, QChar('0')); }

// Text of the error that editor() throws from its chaptersMoved hook, shared so that a test can
// recognise that very error.
inline const std::string kOffsetGone = "offset store gone";

// ownCopies writes a file per chapter into the books folder and adds no source records.
// keptInPlace writes a file and adds a record per chapter. oneSharedFile adds a single record that
// all chapters point at, and writes no audio file.
enum class Audio { ownCopies, keptInPlace, oneSharedFile };

// Gives each test its own temporary folder with a new library, then lets it seed rows and files
// and read them back. Rows go through the database and transcripts straight to disk, so a test can
// check that the two still agree after an edit. The helpers wait for their tasks, so a seeded book
// is complete when addBook returns.
class BookManageTest : public ::testing::Test {
 protected:
  // A fixed moment in milliseconds since the epoch, so seeded rows carry the same date on every
  // run.
  static constexpr qint64 kAdded = 1'714'557'600'000;

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The paths are taken from the log, so it has to be set up first.
    log_.emplace(support());
    paths_ = log_->paths();
    paths_->initBooksDir();
    const QString file = dir_.filePath(QStringLiteral("library.sqlite"));
    db_ = vn::test::openNewLibrary(file);
    // Shares ownership of the whole database while pointing at its DAO, so whoever keeps dao_ also
    // keeps the database alive.
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
  }
  void TearDown() override {
    // Closed while its folder is still there: dir_ removes the folder only when the fixture is
    // destroyed, after this.
    await(db_->close());
    log_.reset();
  }

  QString support() const { return dir_.filePath(QStringLiteral("support")); }
  QString books() const { return paths_->books(); }
  // The user's own file of chapter `i`, kept where it is.
  QString userFile(int i, const QString& bookId = kBook) const {
    return dir_.filePath(QString("user/%1-%2.mp3").arg(bookId.left(4)).arg(i));
  }
  QString ownCopy(const QString& bookId, int i) const { return QDir(books()).filePath(bookId + QString("__%1.mp3").arg(i)); }

  // A book of chapters "Chapter 0", "Chapter 1", ... of the given lengths.
  void addBook(const QString& id, std::vector<qint64> durations, Audio audio = Audio::ownCopies,
               qint64 positionMs = 0) {
    qint64 total = 0;
    for (qint64 d : durations) total += d;
    if (audio == Audio::keptInPlace) QDir().mkpath(dir_.filePath("user"));
    // Files and source records come before the book and chapter rows, so no row names a source
    // that is not there yet.
    for (std::size_t i = 0; i < durations.size(); ++i) {
      const int n = int(i);
      if (audio == Audio::ownCopies) writeFile(ownCopy(id, n), "audio");
      if (audio == Audio::keptInPlace) {
        writeFile(userFile(n, id), "audio");
        addSource(sourceOf(id, n), userFile(n, id));
      }
    }
    if (audio == Audio::oneSharedFile) addSource(sourceOf(id, 0), userFile(0, id));
    db::BooksCompanion::InsertOptions options;
    options.lastPositionMs = positionMs;
    // The book row points at the source of chapter 0. For own copies it stays unset, as it does in
    // the chapter rows.
    if (audio != Audio::ownCopies) options.audioSourceId = sourceOf(id, 0);
    await(db_->insert(db_->books(), db::BooksCompanion::insert(id, "Book", pathOf(id, 0, audio), total,
                                                               QDateTime::fromMSecsSinceEpoch(kAdded), options)));
    for (std::size_t i = 0; i < durations.size(); ++i) {
      const int n = int(i);
      db::BookChaptersCompanion::InsertOptions chapter;
      // Made from the index alone, so two seeded books have the same chapter ids and only the book
      // id tells their chapters apart.
      chapter.chapterId = chapterId(n);
      if (audio == Audio::keptInPlace) chapter.audioSourceId = sourceOf(id, n);
      if (audio == Audio::oneSharedFile) chapter.audioSourceId = sourceOf(id, 0);
      await(db_->insert(db_->bookChapters(), db::BookChaptersCompanion::insert(id, n, QString("Chapter %1").arg(n),
                                                                               pathOf(id, n, audio), durations[i],
                                                                               chapter)));
    }
  }
  static QString sourceOf(const QString& bookId, int i) { return bookId.left(4) + QString("-s%1").arg(i); }
  QString pathOf(const QString& bookId, int i, Audio audio) const {
    // Own copies are stored as a bare file name without the books folder. The other kinds get a
    // plain name such as "1.mp3", while the real location is in the source record.
    if (audio == Audio::ownCopies) return QFileInfo(ownCopy(bookId, i)).fileName();
    return QString("%1.mp3").arg(audio == Audio::oneSharedFile ? 0 : i);
  }
  void addSource(const QString& id, const QString& locator) {
    db::AudioSourceRecordsCompanion::InsertOptions options;
    // The length of the word "audio", which addBook writes as the content of each file.
    options.sizeBytes = 5;
    await(db_->insert(db_->audioSourceRecords(),
                      db::AudioSourceRecordsCompanion::insert(id, "desktop_path", locator, QFileInfo(locator).fileName(),
                                                              QDateTime::fromMSecsSinceEpoch(kAdded), options)));
  }

  // Chapter `index` of the book has a transcript and a complete coverage file reading `tag`.
  void writeTranscript(const QString& bookId, int index, const QByteArray& tag, qint64 durationMs = 60'000) {
    const storage::AppPaths& paths = *paths_;
    // The tag goes into the JSON unescaped, so it has to be a plain word without quotes or
    // backslashes.
    writeFile(*transcripts::chapterTranscriptFile(paths, bookId, index), "[[{\"w\":\"" + tag + "\",\"s\":0,\"e\":5,\"c\":0.9}]]");
    const QString canonical = "reference-content:" + QString::fromUtf8(tag);
    // Starts empty and is then marked from 0 to the end, which makes it complete. The length is
    // the one passed in, not the one in the chapter's row.
    const auto coverage =
        transcripts::TranscriptCoverage::empty(canonical, durationMs, 0, canonical, "separateFiles", durationMs)
            .markCompleted(0, durationMs);
    writeFile(*transcripts::chapterStateFile(paths, bookId, index), transcripts::encodeCoverage(coverage));
  }
  // The word a chapter's transcript file holds, or none without the file.
  std::optional<QString> transcriptWord(const QString& bookId, int index) const {
    QFile f(*transcripts::chapterTranscriptFile(*paths_, bookId, index));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = f.readAll();
    // Skips the five characters of the marker and reads up to the next quote. With the tag "one"
    // the marker is at 3, the word starts at 8 and the quote is at 11, which gives three
    // characters.
    const int at = text.indexOf("\"w\":\"") + 5;
    return QString::fromUtf8(text.mid(at, text.indexOf('"', at) - at));
  }
  bool coverageExists(const QString& bookId, int index) const {
    // Asks only whether the name is taken, so a folder standing there counts as well.
    return QFile::exists(*transcripts::chapterStateFile(*paths_, bookId, index));
  }
  QStringList reorderLeftovers() const {
    // Matches the copies made for a move but not the journal, whose name goes on with a dot after
    // "reorder".
    return QDir(books()).entryList({QStringLiteral("*.reorder-*")}, QDir::Files);
  }
  static void writeFile(const QString& path, const QByteArray& bytes) { vn::test::writeFile(path, bytes); }

  std::vector<db::BookChapter> chapters(const QString& bookId) { return await(dao_->chaptersFor(bookId)); }
  QStringList order(const QString& bookId) {
    QStringList ids;
    for (const auto& c : chapters(bookId)) ids << c.chapterId;
    return ids;
  }
  // The book has to exist, since the row found is used without a check. Rows marked as deleted are
  // found too.
  db::Book book(const QString& bookId) { return *await(dao_->findByIdIncludingDeleted(bookId)); }

  // The editor over this folder, with a phone lock and the two hooks the test watches.
  std::shared_ptr<DbChapterEditor> editor() {
    ChapterEditorParts parts;
    parts.books = dao_;
    parts.booksFolder = [paths = paths_] { return paths->books(); };
    parts.resolve = [paths = paths_](const std::optional<QString>& stored) { return paths->resolve(stored); };
    // Reads the flag at each call, so a test can change phoneBusy_ after the editor is made. This
    // hook and the two below capture the fixture, so the editor must not outlive it.
    parts.phoneJobLive = [this](QString) -> QCoro::Task<bool> {
      ++phoneChecks_;
      co_return phoneBusy_;
    };
    parts.chaptersMoved = [this](QString, std::vector<db::BookChapter>, std::vector<db::BookChapter>) -> QCoro::Task<void> {
      // Counted before the throw, so a failing call shows up in moves_ as well.
      ++moves_;
      if (movedFails_) throw std::out_of_range(kOffsetGone);
      co_return;
    };
    parts.edited = [this](QString, std::set<int>) { ++edits_; };
    return std::make_shared<DbChapterEditor>(std::move(parts), ChapterSidecars::standard(paths_));
  }

  // Declared first and so destroyed last, after the members that work inside the folder.
  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
  std::shared_ptr<storage::AppPaths> paths_;  // the data folder's, its books folder remembered
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
  bool phoneBusy_ = false;
  bool movedFails_ = false;
  int phoneChecks_ = 0;
  int moves_ = 0;
  int edits_ = 0;
};

}  // namespace vn::bookmanage::test
