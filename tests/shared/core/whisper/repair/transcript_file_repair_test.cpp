// The start-up repair on a real books folder: restores from a cut between
// renames, deletions of other leftovers, journals and skip sets, e-book
// backups and their hold marker, bad numbers, and the listing helpers.
#include "shared/core/whisper/repair/transcript_file_repair.h"
#include "shared/core/whisper/transcript_leftovers.h"

#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::whisperrepair {
using namespace vn::whisper;
namespace {

using vn::test::await;

// Each test gets its own temporary folder, whose log and books folder come from one set of app
// paths. A test lays out files with make, runs the repair to its end, then compares what left
// lists. File names carry the whole scenario, because the repair works from names and numbers.
// Contents only serve to show which sibling ended up under the target's name.
class TranscriptFileRepairTest : public ::testing::Test {
 protected:
  // The log has to be opened first, since the books folder is read from the paths it owns.
  void SetUp() override {
    log.emplace(dir.filePath(QStringLiteral("support")));
    books = log->paths()->books();
  }
  void TearDown() override { log.reset(); }
  // The file's own name is appended to the content, so it survives a rename: a backup restored as
  // b1.3.transcript.json still reads "xb1.3.transcript.json.backup-200". A failed open ends only
  // this helper, not the calling test.
  void make(const QStringList& names, const QByteArray& content = "x") {
    for (const QString& name : names) {
      QFile file(books + QLatin1Char('/') + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(content + name.toUtf8());
    }
  }
  // Sorted by name and including folders, so expected lists must be written in name order and a
  // folder in a target's place shows up too.
  QStringList left() const { return QDir(books).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name); }
  // A file that can't be opened gives an empty array, which fails against the non-empty contents
  // expected by the tests.
  QByteArray content(const QString& name) const {
    QFile file(books + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Runs one repair to completion. The first set holds books with an unfinished job, the second
  // books being deleted, and the runs of one test share the same locks.
  RestoredChapters repair(std::set<QString> unfinished = {}, std::set<QString> deleted = {}) {
    return await(repairTranscriptFiles(log->paths(), std::move(unfinished), std::move(deleted), locks));
  }
  // The whole log since SetUp, so in a test with several repairs a match or count covers all of
  // them.
  QString logText() const { return QString::fromUtf8(vn::test::appLogText(dir.filePath(QStringLiteral("support")))); }

  QTemporaryDir dir;
  std::optional<vn::test::ScopedAppLog> log;
  QString books;
  std::shared_ptr<storage::BookLifecycleLock> locks = std::make_shared<storage::BookLifecycleLock>();
};

TEST_F(TranscriptFileRepairTest, ACutBetweenRenamesRestoresTheBackup) {
  // Both targets are missing, and each has a backup plus a temporary whose number is not above the
  // backup's: 150 against 200, and 5 against 5. That pair marks a replace cut between its renames,
  // so the backup is the last good file.
  make({"b1.3.transcript.json.backup-200", "b1.3.transcript.json.tmp-150", "b1.3.transcript.state.json.backup-5",
        "b1.3.transcript.state.json.tmp-5"});
  const RestoredChapters restored = repair();
  // The transcript and its state file both belong to chapter 3, so the result names that chapter
  // once while the log counts two files.
  EXPECT_EQ(restored, (RestoredChapters{{QStringLiteral("b1"), {3}}}));
  EXPECT_EQ(left(), (QStringList{QStringLiteral("b1.3.transcript.json"), QStringLiteral("b1.3.transcript.state.json")}));
  // Proves that the backup came back and not the temporary, which would have ended under the same
  // name.
  EXPECT_EQ(content(QStringLiteral("b1.3.transcript.json")), QByteArray("xb1.3.transcript.json.backup-200"));
  EXPECT_TRUE(logText().contains(QStringLiteral("TranscriptBackupRestored")));
  EXPECT_TRUE(logText().contains(QStringLiteral("files=2")));
}

// The repair reads the siblings as the replace's own recovery does, so the
// plain temporary a writer without a number leaves counts with the others:
// it lets the backup stand in, and it goes once the target is back.
TEST_F(TranscriptFileRepairTest, APlainTemporaryOfACutReplaceGoesWithTheOtherSiblings) {
  struct Case {
    QStringList before;
    QStringList after;
    RestoredChapters restored;
    QByteArray content;
  };
  const RestoredChapters chapter3{{QStringLiteral("b1"), {3}}};
  // In the second case tmp-250 is newer than backup-200 and would not allow a restore by itself;
  // the plain .tmp is what lets the backup return. In the third the target exists, so both
  // temporaries go and no chapter is reported.
  const Case cases[] = {
      {{"b1.3.transcript.json.backup-200", "b1.3.transcript.json.tmp-150", "b1.3.transcript.json.tmp"},
       {"b1.3.transcript.json"}, chapter3, "xb1.3.transcript.json.backup-200"},
      {{"b1.3.transcript.json.backup-200", "b1.3.transcript.json.tmp-250", "b1.3.transcript.json.tmp"},
       {"b1.3.transcript.json"}, chapter3, "xb1.3.transcript.json.backup-200"},
      {{"b1.3.transcript.json", "b1.3.transcript.json.tmp-150", "b1.3.transcript.json.tmp"}, {"b1.3.transcript.json"}, {},
       "xb1.3.transcript.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.join(' ').toStdString());
    // Clears the previous case's files, so that each case starts from an empty folder.
    for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
    make(c.before);
    EXPECT_EQ(repair(), c.restored);
    EXPECT_EQ(left(), c.after);
    EXPECT_EQ(content(QStringLiteral("b1.3.transcript.json")), c.content);
  }
}

TEST_F(TranscriptFileRepairTest, OtherLeftoversAreDeletedAndNothingIsReported) {
  struct Case {
    QStringList before;
    QStringList after;
  };
  // A backup returns only with a fitting temporary beside it. Backup-200 alone, or with the newer
  // tmp-250, is deleted and leaves no target, and a target already in place makes both siblings
  // obsolete. Names outside the known patterns, such as .part, .park-1 and notes.txt, are not
  // touched.
  const Case cases[] = {
      {{"b1.3.transcript.json", "b1.3.transcript.json.backup-200", "b1.3.transcript.json.tmp-150"},
       {"b1.3.transcript.json"}},
      {{"b1.3.transcript.json.tmp-150"}, {}},
      {{"b1.3.transcript.json.backup-200", "b1.3.transcript.json.tmp-250"}, {}},
      {{"b1.3.transcript.json.backup-200"}, {}},
      {{"b1.3.transcript.json.part", "b1.3.transcript.json.park-1"},
       {"b1.3.transcript.json.park-1", "b1.3.transcript.json.part"}},
      {{"notes.txt", "b1.3.transcript.json"}, {"b1.3.transcript.json", "notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.join(' ').toStdString());
    for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
    make(c.before);
    EXPECT_TRUE(repair().empty());
    EXPECT_EQ(left(), c.after);
  }
  // Checked once after the loop, as the log gathers the lines of every case.
  EXPECT_FALSE(logText().contains(QStringLiteral("TranscriptBackupRestored")));
}

TEST_F(TranscriptFileRepairTest, JournaledAndSkippedBooksStay) {
  // Without a journal or a skip set this pair would be restored, as in the first test, so an
  // unchanged folder shows that the book was passed over.
  const QStringList leftovers{"b1.3.transcript.json.backup-200", "b1.3.transcript.json.tmp-150"};
  // Even the temporary of a journal counts as a journal, since it too means that another recovery
  // has a claim on the book's files.
  for (const char* journal : {"b1.reorder.json", "b1.desktop-import.json.tmp-9", "b1.desktop-import.json"}) {
    SCOPED_TRACE(journal);
    for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
    make(leftovers + QStringList{QString::fromLatin1(journal)});
    EXPECT_TRUE(repair().empty());
    // The two leftovers and the journal itself.
    EXPECT_EQ(left().size(), 3);
  }
  for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
  make(leftovers);
  // Either set alone is enough to hold the book back. One count after both calls will do, because
  // a restore or deletion in the first would still show.
  EXPECT_TRUE(repair({QStringLiteral("b1")}, {}).empty());
  EXPECT_TRUE(repair({}, {QStringLiteral("b1")}).empty());
  EXPECT_EQ(left().size(), 2);
}

// A restart of a book's transcript sets its files aside as
// "<file>.retranscribe-<stamp>" and removes them once the new run is queued;
// a crash in between leaves them. Before the restart queued its run the old
// transcript is still the book's, so it goes back where nothing took its
// name; once it queued (an unfinished job) or the book is being deleted,
// they are obsolete. A journal's owner keeps everything.
TEST_F(TranscriptFileRepairTest, FilesSetAsideByACutOffRestartGoBackOrGo) {
  struct Case {
    const char* what;
    QStringList before;
    std::set<QString> unfinished;
    std::set<QString> deleted;
    QStringList after;
  };
  // Stamps decide between restarts: 20 beats 10. A temporary that was set aside is dropped instead
  // of returning as tmp-5. For a queued run the set-aside file goes but tmp-150 stays, because the
  // skip sets protect ordinary leftovers and not files set aside. The same holds for a book being
  // deleted.
  const Case cases[] = {
      {"put back",
       {"b1.3.transcript.json.retranscribe-10", "b1.3.transcript.state.json.retranscribe-10",
        "b1.transcript.state.json.retranscribe-10"},
       {},
       {},
       {"b1.3.transcript.json", "b1.3.transcript.state.json", "b1.transcript.state.json"}},
      {"the newest of two restarts, and never a temporary",
       {"b1.3.transcript.json.retranscribe-10", "b1.3.transcript.json.retranscribe-20",
        "b1.3.transcript.json.tmp-5.retranscribe-20"},
       {},
       {},
       {"b1.3.transcript.json"}},
      {"a file in its place stays",
       {"b1.3.transcript.json", "b1.3.transcript.json.retranscribe-10"}, {}, {}, {"b1.3.transcript.json"}},
      {"the new run was queued",
       {"b1.3.transcript.json.retranscribe-10", "b1.3.transcript.json.tmp-150"},
       {"b1"},
       {},
       {"b1.3.transcript.json.tmp-150"}},
      {"the book is being deleted", {"b1.3.transcript.json.retranscribe-10"}, {}, {"b1"}, {}},
      {"a journal's owner decides",
       {"b1.3.transcript.json.retranscribe-10", "b1.reorder.json"},
       {},
       {},
       {"b1.3.transcript.json.retranscribe-10", "b1.reorder.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
    make(c.before);
    // The returned chapters are not looked at here; the folder's state is the whole check.
    repair(c.unfinished, c.deleted);
    EXPECT_EQ(left(), c.after);
  }
  for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
  // Either stamp would end under the same target name, so the listing in the table can't tell
  // which one won. The content can: it must be that of stamp 20.
  make({"b1.3.transcript.json.retranscribe-10", "b1.3.transcript.json.retranscribe-20"});
  repair();
  EXPECT_EQ(content(QStringLiteral("b1.3.transcript.json")), QByteArray("xb1.3.transcript.json.retranscribe-20"));

  // Two books with the same chapter and stamp show that the lookup goes by book. It returns full
  // paths, not bare names.
  make({"b2.1.transcript.json.retranscribe-7", "b3.1.transcript.json.retranscribe-7"});
  EXPECT_EQ(setAsideLeftovers(books, QStringLiteral("b2")), QStringList{books + "/b2.1.transcript.json.retranscribe-7"});
}

TEST_F(TranscriptFileRepairTest, EbookBackupsRestoreTheNewestUnlessHeld) {
  // The highest number wins, 9 over 7 for b1. Unlike a transcript's backup, an e-book's needs no
  // temporary beside it to be restored.
  make({"b1.ebook.epub.backup-7", "b1.ebook.epub.backup-9", "b2.job1.ebook-sync.aligned.json.backup-3"});
  EXPECT_TRUE(repair().empty());  // e-books are not chapters
  EXPECT_EQ(left(), (QStringList{QStringLiteral("b1.ebook.epub"), QStringLiteral("b2.job1.ebook-sync.aligned.json")}));
  EXPECT_EQ(content(QStringLiteral("b1.ebook.epub")), QByteArray("xb1.ebook.epub.backup-9"));
  EXPECT_TRUE(logText().contains(QStringLiteral("EbookBackupRestored")));

  for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
  // The .prev file is the hold marker: with it present neither backup is restored or deleted, and
  // the target stays missing.
  make({"b1.ebook.epub.backup-7", "b1.ebook.epub.backup-9", "b1.ebook.epub.prev"});
  repair();
  EXPECT_EQ(left().size(), 3);

  for (const QString& name : left()) QFile::remove(books + QLatin1Char('/') + name);
  // A folder occupies the target's name, so the backup can't be renamed there. It must survive, as
  // it may be the only copy.
  make({"b1.ebook.pdf.backup-7"});
  ASSERT_TRUE(QDir(books).mkdir(QStringLiteral("b1.ebook.pdf")));  // not a file: left alone
  repair();
  EXPECT_EQ(left(), (QStringList{QStringLiteral("b1.ebook.pdf"), QStringLiteral("b1.ebook.pdf.backup-7")}));
}

TEST_F(TranscriptFileRepairTest, UnparseableNumbersAreBadNamesLoggedOnce) {
  // All digits, so it looks like a number, but at 23 digits it is too large for a 64-bit integer.
  const QString huge = QStringLiteral("99999999999999999999999");
  // The oversized number stands once as a chapter and twice as a temporary's suffix, over two
  // books. All three files are deleted, yet the log gets a single line for the run.
  make({QStringLiteral("b1.3.transcript.json.tmp-") + huge, QStringLiteral("b1.") + huge + QStringLiteral(".transcript.json.backup-1"),
        QStringLiteral("b2.1.transcript.json.tmp-") + huge});
  EXPECT_TRUE(repair().empty());
  EXPECT_TRUE(left().isEmpty());
  EXPECT_EQ(logText().count(QStringLiteral("FormatException")), 1);
}

TEST_F(TranscriptFileRepairTest, AnEmptyOrMissingFolderGivesNothingAndNoLog) {
  EXPECT_TRUE(repair().empty());
  // Calls the folder-level function directly, because the app's own books folder exists and can't
  // stand for a missing one.
  EXPECT_TRUE(await(repairBooksFolder(dir.filePath(QStringLiteral("missing")), {}, locks)).empty());
  EXPECT_FALSE(logText().contains(QStringLiteral("transcript-boot-repair")));
}

TEST_F(TranscriptFileRepairTest, LeftoverListsOfOneBook) {
  // The b10 file guards against matching by bare prefix, since "b10" also starts with "b1". The
  // finished b1.3.transcript.json is a target and must not be listed as a leftover.
  make({"b1.3.transcript.json.tmp-1", "b1.4.transcript.state.json.backup-2", "b10.3.transcript.json.tmp-1",
        "b1.ebook.txt.backup-4", "b1.j.ebook-sync.aligned.json.backup-5", "b1.3.transcript.json"});
  QStringList all = transcriptLeftovers(books, QStringLiteral("b1"));
  // Paths are cut to names and sorted, so the check depends on neither the folder nor the listing
  // order.
  for (QString& path : all) path = QFileInfo(path).fileName();
  all.sort();
  EXPECT_EQ(all, (QStringList{QStringLiteral("b1.3.transcript.json.tmp-1"), QStringLiteral("b1.4.transcript.state.json.backup-2")}));
  // A chapter set narrows the list: only the state backup of chapter 4 remains.
  EXPECT_EQ(transcriptLeftovers(books, QStringLiteral("b1"), std::set<int>{4}).size(), 1);
  // The two are the text e-book's backup and the aligned sync file's backup; neither appears in
  // the transcript list above.
  EXPECT_EQ(ebookLeftovers(books, QStringLiteral("b1")).size(), 2);
  EXPECT_TRUE(transcriptLeftovers(dir.filePath(QStringLiteral("missing")), QStringLiteral("b1")).isEmpty());
  // Only chapter 3 of b1 may go. Chapter 4 of the same book and chapter 3 of b10 each match just
  // half of the request.
  await(deleteTranscriptLeftovers(books, QStringLiteral("b1"), std::set<int>{3}));
  EXPECT_FALSE(QFile::exists(books + QStringLiteral("/b1.3.transcript.json.tmp-1")));
  EXPECT_TRUE(QFile::exists(books + QStringLiteral("/b1.4.transcript.state.json.backup-2")));
  EXPECT_TRUE(QFile::exists(books + QStringLiteral("/b10.3.transcript.json.tmp-1")));
}

}  // namespace
}  // namespace vn::whisperrepair
