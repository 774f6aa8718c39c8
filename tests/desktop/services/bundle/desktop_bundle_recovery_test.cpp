// The start-up pass over a real import root, books folder and database.
#include "desktop/services/bundle/desktop_bundle_recovery.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/read_file.h"
#include "tests/support/bundle/bundle_export_fixture.h"
#include "tests/support/data_folder/app_log_lines.h"

#include <cerrno>

namespace vn::bundle {
namespace {

using test::BundleExportFixture;
using vn::test::await;

// Each test lays out journals and extracted files under an import root, runs DesktopBundleRecovery
// over it and checks what is left on disk, what was logged and what the user was told. The fixture
// feeds recovery the real database and books folder but puts a recorder in place of the commit,
// which can be made to fail. A second run within a test stands for the next program start. The log
// is not emptied between runs, so a later check of outcomes() also lists the lines of the earlier
// runs.
class DesktopBundleRecoveryTest : public BundleExportFixture {
 protected:
  // Names the folder without creating it; the first test runs recovery before anything has been
  // put there.
  QString root() const { return dir.filePath(QStringLiteral("bundle-import")); }
  QString inRoot(const QString& name) const { return QDir(root()).filePath(name); }
  void putInRoot(const QString& name, const QByteArray& bytes) { write(inRoot(name), bytes); }
  // Builds the journal in memory only. The bundle id follows from the import id ("f" gives
  // "bundle-f") and the time is fixed, so equal arguments give equal journals.
  DesktopBundleJournal journal(const QString& id, const QString& phase, std::optional<QString> bookId = std::nullopt,
                               bool newBook = false) {
    DesktopBundleJournal j;
    j.importId = id;
    j.createdAtMs = 1714557600000;
    j.phase = phase;
    j.bundleId = QStringLiteral("bundle-") + id;
    j.bookId = std::move(bookId);
    j.newBook = newBook;
    return j;
  }
  // The file name and the journal's own id are passed separately, so that a test can make them
  // disagree. The work folder follows the id: "d.json" holding the id "other" leaves a folder
  // "other" beside it.
  void putJournal(const QString& name, const DesktopBundleJournal& j) {
    putInRoot(name, QByteArray::fromStdString(j.toJson().dump()));
    putInRoot(j.importId + QStringLiteral("/x/manifest.json"), R"({"bundleId":"x"})");
  }
  // Gives a new object for each start, so a count that has to last from one start to the next
  // can't live in the object. The gate and the locks are shared between them.
  DesktopBundleRecovery recovery() { return DesktopBundleRecovery(services()); }
  // The callbacks hold the fixture's this pointer, so the services must not outlive the test. A
  // test that needs another clock or file reader changes the returned copy before it builds the
  // recovery.
  DesktopBundleRecoveryServices services() {
    DesktopBundleRecoveryServices s;
    // The pointer leads to the DAO inside the database but shares ownership of the database
    // itself, so the DAO can't be left dangling while the services hold it.
    s.dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
    s.gate = gate;
    s.importRoot = [this] { return root(); };
    s.booksFolder = [this] { return books; };
    s.locks = locks;
    s.commitFromJournal = [this](DesktopBundleJournal j) -> QCoro::Task<DesktopImportOutcome> {
      // Recorded before the failure switch is looked at, so committed counts attempts and not
      // successes.
      committed.push_back(j.importId);
      // A failed commit leaves the journal and the work folder alone, which is what gives the next
      // start something to try again.
      if (failCommit) co_return DesktopImportOutcome::error(QStringLiteral("Couldn't add this book."));
      // A successful commit clears its own import from the root. The tests that expect an empty
      // root after a roll forward depend on this.
      discardImport(root(), j.importId);
      co_return DesktopImportOutcome{QStringLiteral("Added"), std::nullopt, kit::VnToastTone::success, j.bookId};
    };
    s.tellUser = [this](const DesktopImportOutcome& o) { told.push_back(o); };
    return s;
  }
  // Returns the recovery results in the order they were logged. Lines of the same feature whose
  // text starts with neither prefix are left out, so the tests compare results only.
  QStringList outcomes() {
    // The log has to be on disk before it is read back, or the last lines of a run could be
    // missing.
    diagnostics::AppLog::waitForWrites();
    QStringList lines;
    for (const auto& line : vn::test::appLogLines(dir.path())) {
      // The object check must come first, because value() throws on JSON that is not an object.
      if (!line.is_object() || line.value("feature", "") != "bundle.recover") continue;
      const QString text = QString::fromStdString(line.value("error", ""));
      if (text.startsWith(QLatin1String("phase=")) || text.startsWith(QLatin1String("restored="))) lines << text;
    }
    return lines;
  }
  // Hidden entries are listed too: a name such as "..json" begins with a dot and would otherwise
  // slip past the checks for an empty root.
  QStringList rootEntries() const {
    return QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

  // Shared with the recovery, so a test can hold the gate while a run goes on.
  std::shared_ptr<BundleBusyGate> gate = std::make_shared<BundleBusyGate>();
  std::vector<QString> committed;
  std::vector<DesktopImportOutcome> told;
  bool failCommit = false;
};

TEST_F(DesktopBundleRecoveryTest, AMissingRootOrAHeldGateChangesNothing) {
  await(recovery().run());
  EXPECT_TRUE(outcomes().isEmpty());
  putJournal(QStringLiteral("a.json"), journal(QStringLiteral("a"), kPhaseChecking));
  // The gate is released only after the run has been awaited, so recovery has to give up at once;
  // if it waited for the gate, the test would hang.
  ASSERT_TRUE(gate->tryEnter());
  await(recovery().run());
  gate->release();
  EXPECT_TRUE(QFile::exists(inRoot(QStringLiteral("a.json"))));
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains(QStringLiteral("bundle recover: skipped, a .varnolet file is open")));
}

TEST_F(DesktopBundleRecoveryTest, JournalsBeforeTheCommitAndStrayFilesGo) {
  putJournal(QStringLiteral("a.json"), journal(QStringLiteral("a"), kPhaseChecking));
  putJournal(QStringLiteral("b.json"), journal(QStringLiteral("b"), kPhaseDone));
  putInRoot(QStringLiteral("c.json"), "not a journal");
  // The file is named d but its journal says "other". That mismatch is treated as corrupt,
  // although the JSON is good and the phase is known.
  putJournal(QStringLiteral("d.json"), journal(QStringLiteral("other"), kPhaseChecking));
  putInRoot(QStringLiteral("stray.bin"), "x");
  // A work folder that no journal belongs to. Neither it nor the stray file adds an outcome line:
  // six items are put down and four lines are expected.
  putInRoot(QStringLiteral("orphan/x/audio/0.mp3"), "x");
  await(recovery().run());
  EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("phase=checking outcome=deleted"), QStringLiteral("phase=done outcome=deleted"),
                                     QStringLiteral("phase=corrupt outcome=deleted"), QStringLiteral("phase=corrupt outcome=deleted")}));
  EXPECT_EQ(rootEntries(), QStringList{});
  EXPECT_TRUE(committed.empty());
}

// The journal says committing and names a new book, but no row for that book is added to the
// database. Recovery therefore undoes the import and removes the half-filled audio folder from the
// books folder.
TEST_F(DesktopBundleRecoveryTest, ANewBookWhoseAudioNeverArrivedIsRolledBack) {
  const QString bookId = QStringLiteral("11111111-2222-4333-8444-555555555555");
  write(QDir(books).filePath(bookId + QStringLiteral("/f1.mp3")), "half");
  putJournal(QStringLiteral("e.json"), journal(QStringLiteral("e"), kPhaseCommitting, bookId, true));
  await(recovery().run());
  EXPECT_EQ(outcomes(), QStringList{QStringLiteral("phase=committing outcome=rolled-back")});
  EXPECT_FALSE(QFileInfo::exists(QDir(books).filePath(bookId)));
  EXPECT_EQ(rootEntries(), QStringList{});
  EXPECT_TRUE(committed.empty());
}

TEST_F(DesktopBundleRecoveryTest, ACommitThatReachedTheLibraryIsRolledForwardOrKept) {
  // This row is what differs from the roll-back case: the phase and the new-book flag are the
  // same, but the book is in the library, so recovery finishes the import and doesn't undo it.
  addBook(QStringLiteral("b1"), {1000});
  putJournal(QStringLiteral("f.json"), journal(QStringLiteral("f"), kPhaseCommitting, QStringLiteral("b1"), true));
  failCommit = true;
  await(recovery().run());
  EXPECT_EQ(committed, std::vector<QString>{QStringLiteral("f")});
  EXPECT_TRUE(QFile::exists(inRoot(QStringLiteral("f.json"))));
  // The journal alone would not do: the extracted files have to survive as well for the second run
  // to finish from them.
  EXPECT_TRUE(QFile::exists(inRoot(QStringLiteral("f/x/manifest.json"))));
  EXPECT_TRUE(told.empty()) << "a finish that failed is tried again at the next start before anything is said";
  failCommit = false;
  await(recovery().run());
  EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("phase=committing outcome=kept"),
                                     QStringLiteral("phase=committing outcome=rolled-forward")}));
  EXPECT_EQ(rootEntries(), QStringList{});
  // The import the last run was closed in the middle of is finished now, and said so.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, QStringLiteral("Added"));
}

// An import already in the set-aside phase is only tidied up: no further commit, no second
// message, and both the journal and the work folder are removed, even though its book is in the
// library.
TEST_F(DesktopBundleRecoveryTest, AnImportSetAsideByAnEarlierRunLeavesNoFilesBehind) {
  addBook(QStringLiteral("b1"), {1000});
  putJournal(QStringLiteral("f.json"), journal(QStringLiteral("f"), kPhaseSetAside, QStringLiteral("b1")));
  ASSERT_TRUE(QFile::exists(inRoot(QStringLiteral("f/x/manifest.json"))));
  await(recovery().run());
  EXPECT_TRUE(committed.empty());
  EXPECT_TRUE(told.empty()) << "the user was told by the run that set it aside";
  EXPECT_EQ(rootEntries(), QStringList{});
}

TEST_F(DesktopBundleRecoveryTest, AFinishThatFailsAtThreeStartsIsSetAsideOnceAndNoLongerInTheWay) {
  addBook(QStringLiteral("b1"), {1000});
  putJournal(QStringLiteral("f.json"), journal(QStringLiteral("f"), kPhaseCommitting, QStringLiteral("b1")));
  failCommit = true;
  // Starts one and two keep the import, the third sets it aside, and the last two find nothing to
  // do. That gives three attempts, three log lines and one message.
  for (int start = 0; start < 5; ++start) await(recovery().run());
  EXPECT_EQ(committed.size(), 3u) << "never retried once set aside";
  EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("phase=committing outcome=kept"),
                                     QStringLiteral("phase=committing outcome=kept"),
                                     QStringLiteral("phase=committing outcome=set-aside")}));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], DesktopImportOutcome::error(importcopy::setAside(QStringLiteral("Title b1"))));
  EXPECT_EQ(rootEntries(), QStringList{}) << "once told, the journal is settled and the extracted files go";
  // Asks, on behalf of another import id, whether a committing journal still stands in the root.
  // One left behind would make this true.
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("new"), [](const DesktopBundleJournal& j) {
    return j.phase == kPhaseCommitting;
  })) << "a new import of the bundle is not held back";
}

// There is no "g.json", only the two leftovers of a rewrite. The temp file holds the newer phase,
// committing, and must win: had the backup with its checking phase been restored, the import would
// have been deleted and never committed.
TEST_F(DesktopBundleRecoveryTest, ACutJournalRewriteIsPutBackBeforeItIsRecovered) {
  addBook(QStringLiteral("b1"), {1000});
  DesktopBundleJournal committing = journal(QStringLiteral("g"), kPhaseCommitting, QStringLiteral("b1"));
  putInRoot(QStringLiteral("g.json.tmp-100"), QByteArray::fromStdString(committing.toJson().dump()));
  putInRoot(QStringLiteral("g.json.backup-200"), QByteArray::fromStdString(journal(QStringLiteral("g"), kPhaseChecking).toJson().dump()));
  putInRoot(QStringLiteral("g/x/manifest.json"), R"({"bundleId":"x"})");
  await(recovery().run());
  EXPECT_EQ(committed, std::vector<QString>{QStringLiteral("g")});
  EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("restored=journal source=temp"),
                                     QStringLiteral("phase=committing outcome=rolled-forward")}));
  EXPECT_EQ(rootEntries(), QStringList{});
}

TEST_F(DesktopBundleRecoveryTest, AManifestCopyCutInItsRewriteComesBackFromItsBackup) {
  // A successful commit would discard the work folder, and with it the restored file that is read
  // at the end.
  failCommit = true;
  addBook(QStringLiteral("b1"), {1000});
  // Written directly, since putJournal would also put down a whole manifest.json and leave nothing
  // to restore.
  putInRoot(QStringLiteral("h.json"), QByteArray::fromStdString(journal(QStringLiteral("h"), kPhaseCommitting, QStringLiteral("b1")).toJson().dump()));
  // The opposite of the journal case: the temp copy parses but has no bundle id, so the backup is
  // the one to come back.
  putInRoot(QStringLiteral("h/x/manifest.json.tmp-5"), "{}");
  putInRoot(QStringLiteral("h/x/manifest.json.backup-9"), R"({"bundleId":"x"})");
  await(recovery().run());
  EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("restored=manifest"), QStringLiteral("phase=committing outcome=kept")}));
  QFile copy(inRoot(QStringLiteral("h/x/manifest.json")));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray(R"({"bundleId":"x"})"));
}

TEST_F(DesktopBundleRecoveryTest, JournalsNamedByNoWireIdAreDroppedBeforeAnyPathIsMadeOfThem) {
  // With the book in the library, a committing journal would normally go on to the commit. An
  // empty committed list therefore shows that the id itself was refused.
  addBook(QStringLiteral("b1"), {1000});
  write(dir.filePath(QStringLiteral("keep.txt")), "the data folder's own");
  // "..json" and "...json" hold journals of the ids "." and "..": as work
  // folders they would be the import root and the data folder.
  for (const char* id : {".", ".."}) {
    putInRoot(QString::fromLatin1(id) + QStringLiteral(".json"),
              QByteArray::fromStdString(journal(QString::fromLatin1(id), kPhaseCommitting, QStringLiteral("b1")).toJson().dump()));
  }
  failCommit = true;
  // Four starts are more than the three after which a failing finish is set aside, yet only two
  // lines are logged, because the first start already drops both journals.
  for (int start = 0; start < 4; ++start) await(recovery().run());
  EXPECT_TRUE(committed.empty());
  EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("phase=corrupt outcome=deleted"), QStringLiteral("phase=corrupt outcome=deleted")}));
  EXPECT_TRUE(QFileInfo(root()).isDir());
  EXPECT_EQ(rootEntries(), QStringList{});
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("keep.txt"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("library.sqlite"))));
  // The work folder of ".." would be the data folder, so a file kept there for that import would
  // turn up at this path.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("failed-finishes"))));
}

// Recovery can't tell what an unreadable journal holds, so it keeps the import and counts the
// starts. It gives up only when there have been at least three starts and a day has passed since
// the first.
TEST_F(DesktopBundleRecoveryTest, AnUnreadableJournalIsCountedAndGivenUpOnlyAfterThreeStartsOverADay) {
  const QString id = QStringLiteral("0f0f0f0f-0000-4000-8000-0000000000aa");
  putJournal(id + QStringLiteral(".json"), journal(id, kPhaseCommitting, QStringLiteral("b1")));
  const qint64 first = 1'760'000'000'000;
  qint64 now = first;
  const auto start = [&] {
    DesktopBundleRecoveryServices s = services();
    s.nowMs = [&now] { return now; };
    s.readBytes = [id](const QString& path) -> QByteArray {
      // Only this journal fails to read. Other paths, the counter among them, go through the real
      // reader.
      if (path.endsWith(id + QStringLiteral(".json"))) {
        throw platform::FileSystemError(QStringLiteral("Cannot read"), path, platform::OsError::fromErrno(EIO));
      }
      return platform::readFileBytes(path);
    };
    await(DesktopBundleRecovery(s).run());
  };
  // The counter lies in the import's own work folder, so removing that folder removes the count
  // too.
  const QString counter = inRoot(id + QStringLiteral("/unread-boots"));
  const auto counted = [&] { return nlohmann::json::parse(platform::readFileBytes(counter).toStdString()); };

  start();
  EXPECT_EQ(platform::readFileBytes(counter), QByteArray(R"({"boots":1,"firstMs":1760000000000})"));
  // One and two hours after the first start. The count reaches three here, but the age is only
  // 7,200,000 ms.
  for (const qint64 later : {qint64(3'600'000), qint64(7'200'000)}) {
    now = first + later;
    start();
  }
  EXPECT_EQ(counted()["boots"], 3) << "three starts within hours are not enough";
  // Exactly 86,400,000 ms after the first start, so a full day is already enough. It is measured
  // from the stored firstMs and not from the latest start.
  now = first + 86'400'000;
  start();
  EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("phase=unreadable outcome=kept"), QStringLiteral("phase=unreadable outcome=kept"),
                                     QStringLiteral("phase=unreadable outcome=kept"),
                                     QStringLiteral("phase=unreadable outcome=given-up")}));
  EXPECT_EQ(rootEntries(), QStringList{}) << "the journal, its counter and its work folder are gone";
  EXPECT_TRUE(committed.empty());

  // A counter from before 2025, from the future or with negative boots
  // counts again from one.
  putJournal(id + QStringLiteral(".json"), journal(id, kPhaseCommitting, QStringLiteral("b1")));
  // The clock now stands at 1760086400000. Taken at its word, the first counter has five boots and
  // is well over a day old, so the journal would be given up at once instead of kept.
  for (const char* stale : {R"({"boots":5,"firstMs":1700000000000})", R"({"boots":5,"firstMs":1999999999999})",
                            R"({"boots":-1,"firstMs":1760000000000})"}) {
    putInRoot(id + QStringLiteral("/unread-boots"), stale);
    start();
    EXPECT_EQ(counted()["boots"], 1) << stale;
    EXPECT_EQ(counted()["firstMs"], now) << stale;
  }
}

}  // namespace
}  // namespace vn::bundle
