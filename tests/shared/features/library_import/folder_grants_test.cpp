// Folder grants over a grants file of the test's own: coverage and keys,
// the file's exact form and atomic writes, unreadable and newer files, and
// paths the permission layer cannot remember; path rules, taking a grant,
// following a moved folder, the launch resolution with its cap, the one
// migration and the sweep.
#include "shared/features/library_import/folder_grants.h"

#include "shared/core/storage/async_queue.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vn::libraryimport {
namespace {

using vn::test::await;

// Refuses one path, remembers the others as themselves.
class RefusingAccess : public FolderAccess {
 public:
  // The co_return below makes this a coroutine, so the throw is carried by the task and surfaces
  // where it is awaited, not at the call to remember.
  QCoro::Task<QString> remember(QString path) override {
    if (path.endsWith("refused")) throw std::runtime_error("the permission layer refused");
    co_return path;
  }
};

// The log and the grants file share the "support" folder inside a temporary directory, so a test
// can check both what was saved and what was logged about it.
class FolderGrantsTest : public ::testing::Test {
 protected:
  void SetUp() override { log_.emplace(dir_.filePath("support")); }
  QString file() const { return dir_.filePath("support/folder-grants.json"); }
  // Each call builds a fresh store on the same path. Reading through a second store therefore
  // shows what reached the disk, not what the first one held in memory. The path is captured by
  // value, so the lambda does not depend on the fixture.
  std::shared_ptr<FolderGrantStore> fileStore() {
    const QString path = file();
    return std::make_shared<FolderGrantStore>([path] { return path; });
  }
  FolderGrants grantsOver(std::shared_ptr<FolderGrantStore> store) {
    // The clock steps before it answers, so the first grant of a test gets 1714557600001 and each
    // further reading is one millisecond later. Tests rely on this to know the exact times.
    return FolderGrants(std::make_shared<RefusingAccess>(), std::move(store), [this] { return ++now_; });
  }
  // The folder is made first, because opening a file for writing does not create its parents. A
  // failed ASSERT here leaves only this helper; the test goes on.
  void writeFile(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray fileText() {
    QFile f(file());
    // A missing file and an empty one both read as empty bytes, so a check for exact text also
    // proves that the file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList paths(const FolderGrants& grants) {
    QStringList out;
    for (const FolderGrant& g : grants.grants()) out << g.path;
    return out;
  }
  // Sorting by name puts "folder-grants.json" ahead of any longer name that starts with it.
  // Subfolders are not listed.
  QStringList folderEntries() { return QDir(dir_.filePath("support")).entryList(QDir::Files, QDir::Name); }

  // Members are destroyed in reverse order, so the log declared below goes before the directory it
  // was set up in.
  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
  qint64 now_ = 1714557600000;
};

TEST_F(FolderGrantsTest, CoveredPathsAddNothingButAreTouched) {
  FolderGrants grants = grantsOver(fileStore());
  await(grants.grantAll({"/media/Books"}));
  // The second path cleans up to the same folder as the first, the empty one is skipped, and both
  // real ones lie under "/media/Books".
  await(grants.grantAll({"/media/Books/Author", "/media/Books/./Author//", ""}));
  EXPECT_EQ(paths(grants), QStringList{"/media/Books"});
  // Touching records the key of the grant that covers a path, not the path that was asked for. The
  // sweep later spares grants by these keys.
  EXPECT_EQ(grants.touchedKeys(), (std::set<QString>{"/media/Books"}));

  // A narrower folder first, then the broader: both; the other way round: one.
  FolderGrants second = grantsOver(FolderGrantStore::memoryOnly());
  // Paths are taken in order and checked against the grants held so far, including those added by
  // the same call. A broader folder does not remove a narrower one already stored.
  await(second.grantAll({"/d/Books/Author", "/d/Books"}));
  EXPECT_EQ(paths(second), (QStringList{"/d/Books/Author", "/d/Books"}));
  FolderGrants third = grantsOver(FolderGrantStore::memoryOnly());
  await(third.grantAll({"/d/Books", "/d/Books/Author"}));
  EXPECT_EQ(paths(third), QStringList{"/d/Books"});
}

TEST_F(FolderGrantsTest, KeysFollowThisFileSystemsRules) {
  // Doubled and trailing slashes and "." segments vanish from a key, and ".." removes the segment
  // before it, so different spellings of one folder meet in one key.
  EXPECT_EQ(grantKey("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(grantKey("/a/b/../c"), "/a/c");
  EXPECT_NE(grantKey("/media/books"), grantKey("/media/Books"));  // case-sensitive: two folders
  FolderGrants grants = grantsOver(FolderGrantStore::memoryOnly());
  await(grants.grantAll({"/media/books", "/media/Books"}));
  EXPECT_EQ(paths(grants).size(), 2);
}

TEST_F(FolderGrantsTest, TheFileIsCompactVersionOneAndWrittenWhole) {
  FolderGrants grants = grantsOver(fileStore());
  // The refusal sits in the middle on purpose: the path after it must still be granted.
  await(grants.grantAll({"/music/a", "/music/refused", "/music/b"}));
  // The comparison is byte for byte, so key order and the absence of spaces are part of the
  // format. The times end in 001 and 002 with no gap, which shows that the refused path never read
  // the clock.
  EXPECT_EQ(fileText(),
            R"({"version":1,"migrated":false,"grants":[{"token":"/music/a","path":"/music/a","createdAtMs":1714557600001},)"
            R"({"token":"/music/b","path":"/music/b","createdAtMs":1714557600002}]})");
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains("\"feature\":\"folder grants: remember\""));
  EXPECT_EQ(folderEntries(), QStringList{"folder-grants.json"});  // no temporary file left

  // A new store reads it back; entries that do not qualify are dropped.
  writeFile(R"({"version":1,"migrated":true,"grants":[{"token":"","path":"/x","createdAtMs":1},)"
            R"({"token":"/y","path":"/y","createdAtMs":"2"},{"token":"/z","path":"/z","createdAtMs":3}]})");
  // The first entry fails for its empty token and the second because its time is a string, which
  // is not converted. Only "/z" qualifies, and the dropped entries do not cost the file its
  // migrated flag.
  auto store = fileStore();
  await(store->load());
  // An ASSERT, because the next line indexes the list and must not run on an empty one.
  ASSERT_EQ(store->grants().size(), 1u);
  EXPECT_EQ(store->grants()[0], (FolderGrant{"/z", "/z", 3}));
  EXPECT_TRUE(store->migrated());
}

TEST_F(FolderGrantsTest, ANewerFileIsLeftAsItIs) {
  writeFile(R"({ "version": 2 })");
  auto store = fileStore();
  FolderGrants grants = grantsOver(store);
  // Nothing has called load on this store; grantAll reads the file itself before it decides
  // whether it may write.
  await(grants.grantAll({"/music"}));
  EXPECT_TRUE(store->readOnly());
  // The file says nothing about migration, yet the store reports it as done, so migrate, which
  // returns at once for a marked store, adds nothing here.
  EXPECT_TRUE(store->migrated());
  EXPECT_EQ(paths(grants), QStringList{"/music"});
  EXPECT_EQ(fileText(), R"({ "version": 2 })");
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains(
      "the grants file is version 2, newer than 1: left as it is, grants kept in memory for this launch"));
}

TEST_F(FolderGrantsTest, AnUnreadableFileIsMovedAsideBeforeTheFirstWrite) {
  writeFile("this is not json");
  auto store = fileStore();
  // Text that is not JSON does not make load throw. The store starts empty and unmigrated, and the
  // failure goes to the log.
  await(store->load());
  EXPECT_TRUE(store->grants().empty());
  EXPECT_FALSE(store->migrated());
  EXPECT_EQ(fileText(), "this is not json");  // kept until a write
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains("\"feature\":\"folder grants: load\""));
  FolderGrants grants = grantsOver(store);
  await(grants.grantAll({"/music"}));
  const QStringList entries = folderEntries();
  // The new file and the one moved aside; an ASSERT because entries[1] is read next.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_TRUE(entries[1].startsWith("folder-grants.json.damaged-")) << entries.join(", ").toStdString();
  QFile aside(dir_.filePath("support/" + entries[1]));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  // The old bytes survive the move unchanged, so nothing the user had is lost to the new file.
  EXPECT_EQ(aside.readAll(), "this is not json");
  EXPECT_TRUE(fileText().startsWith(R"({"version":1,"migrated":false,"grants":[{"token":"/music")"));

  // A wrong version or shape is unreadable too.
  writeFile(R"({"version":1,"grants":{}})");
  // Here the JSON is valid and the version is right, but "grants" is an object where a list is
  // required.
  auto other = fileStore();
  await(other->load());
  EXPECT_TRUE(other->grants().empty());
}

TEST_F(FolderGrantsTest, AFailedWriteIsLoggedAndTheGrantStaysInMemory) {
  // The grants file's folder is a file: every write fails.
  QFile blocker(dir_.filePath("blocked"));
  // Opening for writing creates the file, so "blocked" exists as a plain file and no folder of
  // that name can be made.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString path = dir_.filePath("blocked/folder-grants.json");
  auto store = std::make_shared<FolderGrantStore>([path] { return path; });
  FolderGrants grants = grantsOver(store);
  await(grants.grantAll({"/one"}));
  EXPECT_EQ(paths(grants), QStringList{"/one"});
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains("\"feature\":\"folder grants: save\""));
  // The store's own save does throw. The quiet outcome above comes from grantAll, which keeps the
  // grant and finishes normally when saving fails.
  EXPECT_THROW(await(store->save(store->grants())), std::runtime_error);
}

TEST(GrantPaths, WindowsAndPosixRules) {
  constexpr auto win = GrantPathRules::windows;
  struct Under {
    const char* path;
    const char* folder;
    GrantPathRules rules;
    bool under;
  };
  // Windows rules ignore letter case and the kind of slash; posix rules compare exactly. A folder
  // counts as under itself, but "BooksOld" is not under "Books", because a match must end at a
  // segment boundary. The root "/" is its own case: it already ends in a separator.
  for (const Under& c : {Under{R"(D:\Books\A\1.mp3)", "d:/books", win, true},
                         Under{R"(D:\BooksOld\1.mp3)", R"(D:\Books)", win, false},
                         Under{R"(D:\Books)", R"(d:\BOOKS\)", win, true}, Under{R"(D:\)", R"(D:\Books)", win, false},
                         Under{R"(\\server\share\a\b.mp3)", "//SERVER/share", win, true},
                         Under{R"(E:\Books\1.mp3)", R"(D:\Books)", win, false},
                         Under{"/media/Books/a.mp3", "/media/Books/", GrantPathRules::posix, true},
                         Under{"/media/Books/a.mp3", "/media/books", GrantPathRules::posix, false},
                         Under{"/media/BooksOld/a.mp3", "/media/Books", GrantPathRules::posix, false},
                         Under{"/anything", "/", GrantPathRules::posix, true}}) {
    EXPECT_EQ(atOrUnder(c.path, c.folder, c.rules), c.under) << c.path << " under " << c.folder;
  }
  // The part below the old folder, A\1.mp3, is kept and joined to the new one. A path outside the
  // old folder gives no result instead of coming back unchanged.
  EXPECT_EQ(rebasedPath(R"(D:\Books\A\1.mp3)", R"(D:\Books)", R"(E:\Audio)", win), QString(R"(E:\Audio\A\1.mp3)"));
  EXPECT_EQ(rebasedPath(R"(D:\Other\1.mp3)", R"(D:\Books)", R"(E:\Audio)", win), std::nullopt);
  // The trailing slash of the target must not be doubled in the join, and the folder itself maps
  // to the bare target.
  EXPECT_EQ(rebasedPath("/media/old/A/1.mp3", "/media/old", "/mnt/new/"), QString("/mnt/new/A/1.mp3"));
  EXPECT_EQ(rebasedPath("/media/old", "/media/old", "/mnt/new"), QString("/mnt/new"));

  // The rules are read from the shape of the path: a drive letter, a colon and a separator, or two
  // leading backslashes.
  for (const char* path : {R"(C:\Audio\a.mp3)", "c:/audio/a.mp3", R"(\\nas\share\a.mp3)"}) {
    EXPECT_EQ(pathRulesOf(path), win) << path;
  }
  // "C:" and "C:a.mp3" have no separator after the colon, and in the first path the drive is not
  // at the start. Whatever does not look like Windows, the empty path included, is posix.
  for (const char* path : {"/media/C:/a.mp3", "C:", "C:a.mp3", "relative/a.mp3", ""}) {
    EXPECT_EQ(pathRulesOf(path), GrantPathRules::posix) << path;
  }

  // Traced: slashes become backslashes, "." drops out, B and ".." cancel, the last separator goes,
  // and lower case gives d:\books\a. The normalized path below goes through the same cleaning but
  // keeps its letter case.
  EXPECT_EQ(grantKey(R"(D:/Books\A\.\B\..\)", win), R"(d:\books\a)");
  EXPECT_EQ(normalizedGrantPath(R"(D:/Books\A\)", win), R"(D:\Books\A)");
  EXPECT_EQ(parentGrantKey(R"(d:\books)", win), R"(d:\)");
  // A root is its own parent. A walk upwards must stop once the parent equals the key, or it would
  // never end.
  EXPECT_EQ(parentGrantKey(R"(d:\)", win), R"(d:\)");
  EXPECT_EQ(parentGrantKey(R"(\\server\share)", win), R"(\\server\share)") << "a share is a volume root";
  EXPECT_EQ(parentGrantKey("/media"), "/");
  EXPECT_EQ(parentGrantKey("/"), "/");

  EXPECT_EQ((FolderGrant{"bm1:x", "/m", 5}).toString(), "FolderGrant(/m, bm1:x, 5)");
  EXPECT_EQ((ResolvedAccess{"/m", false}).toString(), "ResolvedAccess(/m)");
  EXPECT_EQ((ResolvedAccess{"/m", true}).toString(), "ResolvedAccess(/m, stale)");
}

// A permission layer whose answers the test scripts: resolutions may wait
// for a latch, remembered paths may get tokens of their own, releases are
// recorded.
class ScriptedAccess : public FolderAccess {
 public:
  // Three cases: no entry resolves to the token itself, an entry holding nullopt means
  // unreachable, and a value is the scripted answer.
  std::map<QString, std::optional<ResolvedAccess>> answers;  // absent: the token as the path
  std::map<QString, std::shared_ptr<storage::Latch>> holds;
  std::map<QString, QString> tokens;
  QStringList released;
  QStringList resolved;

  QCoro::Task<std::optional<ResolvedAccess>> resolve(QString token) override {
    // Recorded before any wait, so a token shows up here even while its resolution is still held.
    resolved << token;
    if (const auto hold = holds.find(token); hold != holds.end()) {
      // The coroutine keeps its own reference, so the latch outlives the suspension whatever
      // happens to the map.
      auto latch = hold->second;
      co_await latch->wait();
    }
    if (const auto found = answers.find(token); found != answers.end()) co_return found->second;
    co_return ResolvedAccess{token, false};
  }
  QCoro::Task<QString> remember(QString path) override {
    const auto found = tokens.find(path);
    co_return found == tokens.end() ? path : found->second;
  }
  QCoro::Task<void> release(QString token) override {
    released << token;
    co_return;
  }
};

class FolderGrantOpsTest : public FolderGrantsTest {
 protected:
  // Each call replaces store_, so store_ is the store of the latest grants object. access_ is
  // shared by all of them, and its released list grows over the whole test.
  std::shared_ptr<FolderGrants> over(std::vector<FolderGrant> stored, bool migrated = true,
                                     std::chrono::milliseconds cap = std::chrono::seconds(5)) {
    store_ = std::make_shared<FolderGrantStore>(nullptr);
    await(store_->save(std::move(stored), migrated));
    FolderGrants::Options options;
    options.clock = [this] { return ++now_; };
    options.resolveCap = cap;
    return std::make_shared<FolderGrants>(access_, store_, options);
  }
  // The list now, for unchanged() later.
  void keepList(const FolderGrants& grants) { before_ = grants.grants(); }
  // Compares order, tokens, paths and times, so a grant that was rewritten or moved in the list
  // counts as a change.
  bool unchanged(const FolderGrants& grants) const { return grants.grants() == before_; }

  std::shared_ptr<ScriptedAccess> access_ = std::make_shared<ScriptedAccess>();
  std::shared_ptr<FolderGrantStore> store_;
  std::vector<FolderGrant> before_;
};

// The times lie far below the fixture's clock, so a grant that was wrongly stamped anew would not
// compare equal.
const FolderGrant kBooks{"/d/Books", "/d/Books", 10};
const FolderGrant kMusic{"/d/Music", "/d/Music", 11};

TEST_F(FolderGrantOpsTest, GrantReturnsTheCoveringGrantOrStoresANewOne) {
  auto grants = over({kBooks});
  keepList(*grants);
  EXPECT_EQ(await(grants->grant("/d/Books/Author/Title")), kBooks);
  EXPECT_TRUE(unchanged(*grants)) << "a covered path saves nothing";
  EXPECT_TRUE(grants->touchedKeys().count("/d/Books"));
  EXPECT_EQ(await(grants->grant("")), std::nullopt);

  const std::optional<FolderGrant> fresh = await(grants->grant("/e/Audio"));
  ASSERT_TRUE(fresh);
  // now_ still holds the last reading of the clock, which must be the one stamped on this grant.
  EXPECT_EQ(*fresh, (FolderGrant{"/e/Audio", "/e/Audio", now_}));
  EXPECT_EQ(grants->grants(), (std::vector<FolderGrant>{kBooks, *fresh}));

  // Replacing an unreachable grant whose folder gives the same token again:
  // the grant itself comes back and nothing is saved.
  keepList(*grants);
  // The grant passed second is being replaced, so it does not count as cover and the folder is
  // remembered again. That yields the token "/d/Books", which is already stored.
  EXPECT_EQ(await(grants->grant("/d/Books", kBooks)), kBooks);
  EXPECT_TRUE(unchanged(*grants));
  // Given another token, the new grant is stored beside it.
  access_->tokens["/d/Books/A"] = "bm1:fresh";
  // kBooks lies above this path but is the one being replaced, so a new grant is made. The old one
  // stays: kBooks, "/e/Audio" and the fresh token make three.
  const std::optional<FolderGrant> replaced = await(grants->grant("/d/Books/A", kBooks));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->token, "bm1:fresh");
  EXPECT_EQ(grants->grants().size(), 3u);
}

TEST_F(FolderGrantOpsTest, CoveringLooksUpFromThePathToTheRoot) {
  auto root = over({FolderGrant{"/", "/", 1}, kBooks});
  // The nearest grant wins over the root, although the root comes first in the list.
  EXPECT_EQ(root->covering("/d/Books/x/y.mp3"), kBooks);
  EXPECT_EQ(root->covering("/elsewhere/y.mp3"), (FolderGrant{"/", "/", 1}));
  auto plain = over({kBooks});
  EXPECT_EQ(plain->covering("/d/Other"), std::nullopt);
  EXPECT_EQ(plain->covering("/d/books/x"), std::nullopt) << "this system's keys keep letter case";

  FolderGrants::Options windows;
  windows.rules = GrantPathRules::windows;
  auto store = std::make_shared<FolderGrantStore>(nullptr);
  await(store->save({FolderGrant{R"(D:\)", R"(D:\)", 1}}));
  FolderGrants drive(access_, store, windows);
  EXPECT_EQ(drive.covering(R"(d:\books\a.mp3)"), (FolderGrant{R"(D:\)", R"(D:\)", 1}));
  EXPECT_EQ(drive.covering(R"(E:\books\a.mp3)"), std::nullopt);
}

TEST_F(FolderGrantOpsTest, RebaseFollowsAMovedFolder) {
  QStringList relocated;
  // A coroutine lambda reads its captures through the lambda object, so it is kept in a named
  // local that outlives every await. The 3 is a marker that rebase must pass on as its own result.
  const FolderGrants::Relocate relocate = [&](QString from, QString to) -> QCoro::Task<qint64> {
    relocated << from + "->" + to;
    co_return 3;
  };
  auto grants = over({kBooks, kMusic});
  EXPECT_EQ(await(grants->rebase(FolderGrant{"/gone", "/gone", 1}, "/x", relocate)), 0);
  EXPECT_TRUE(relocated.isEmpty()) << "a grant that is not stored changes nothing";

  // The grant keeps its token and time and takes the new path in its place.
  EXPECT_EQ(await(grants->rebase(kBooks, "/e/Books", relocate)), 3);
  EXPECT_EQ(relocated, QStringList{"/d/Books->/e/Books"});
  EXPECT_EQ(grants->grants(), (std::vector<FolderGrant>{{kBooks.token, "/e/Books", 10}, kMusic}));
  EXPECT_TRUE(grants->touchedKeys().count("/e/Books"));

  // Onto a folder another grant has: the moved one goes last, winning lookups.
  auto shared = over({kBooks, kMusic});
  await(shared->rebase(kBooks, "/d/Music", relocate));
  EXPECT_EQ(shared->grants(), (std::vector<FolderGrant>{kMusic, {kBooks.token, "/d/Music", 10}}));
  // Both grants now have the same key, and the later entry in the list answers the lookup.
  EXPECT_EQ(shared->covering("/d/Music/a").value().token, kBooks.token);

  // An unreachable grant is dropped and its token given back.
  auto dropped = over({kBooks, kMusic});
  // With the last argument true the grant is not carried along, yet relocate still runs and its
  // count is returned.
  EXPECT_EQ(await(dropped->rebase(kBooks, "/d/Music/Sub", relocate, true)), 3);
  EXPECT_EQ(dropped->grants(), std::vector<FolderGrant>{kMusic});
  // The list holds a single token although two moves came before on the same access object: a
  // grant that is kept does not release its token.
  EXPECT_EQ(access_->released, QStringList{kBooks.token});
  EXPECT_TRUE(dropped->touchedKeys().count("/d/Music")) << "the grant covering the new path is in use";
}

TEST_F(FolderGrantOpsTest, ResolveAllReportsMovedAndUnreachableFoldersAndRenewsStaleTokens) {
  EXPECT_EQ(await(over({})->resolveAll()), FolderAccessReport{}) << "no grants, no wait";

  const FolderGrant moved{"bm1:moved", "/d/Old", 1};
  const FolderGrant refused{"bm1:refused", "/d/Refused", 2};
  const FolderGrant stale{"bm1:stale", "/d/Stale", 3};
  const FolderGrant caseMoved{"/d/case", "/d/case", 4};
  // One answer of each kind: moved, unreachable, stale but in place, and moved by letter case
  // alone, which is a real move under case-sensitive keys. kBooks has no entry and resolves to
  // itself.
  access_->answers["bm1:moved"] = ResolvedAccess{"/e/New", false};
  access_->answers["bm1:refused"] = std::nullopt;
  access_->answers["bm1:stale"] = ResolvedAccess{"/d/Stale", true};
  access_->tokens["/d/Stale"] = "bm1:renewed";
  access_->answers["/d/case"] = ResolvedAccess{"/d/Case", false};
  auto grants = over({moved, refused, stale, caseMoved, kBooks});
  const FolderAccessReport report = await(grants->resolveAll());
  EXPECT_EQ(report.unreachable, std::vector<FolderGrant>{refused});
  EXPECT_EQ(report.moved, (std::vector<libraryimport::MovedFolder>{{moved, "/e/New"}, {caseMoved, "/d/Case"}}));
  // Renewal swaps the token alone; the path and the original time stay.
  EXPECT_EQ(grants->grants()[2], (FolderGrant{"bm1:renewed", "/d/Stale", 3}));
  EXPECT_EQ(grants->grants()[0], moved) << "the stored path stays until the move is followed";
  // The old token may be given back after resolveAll has returned, so the test waits for it.
  EXPECT_TRUE(vn::test::waitUntil([&] { return access_->released.contains("bm1:stale"); }));
}

TEST_F(FolderGrantOpsTest, ResolutionsAfterTheCapChangeNothingAndLateTokensAreReleased) {
  const FolderGrant slow{"bm1:slow", "/d/Slow", 1};
  const FolderGrant staleSlow{"bm1:stale", "/d/Stale", 2};
  auto slowAnswer = std::make_shared<storage::Latch>();
  auto renewalAnswer = std::make_shared<storage::Latch>();
  access_->holds["bm1:slow"] = slowAnswer;
  // This late answer is both moved and stale. Arriving after the cap, it must cause neither a
  // report nor a renewal.
  access_->answers["bm1:slow"] = ResolvedAccess{"/e/Elsewhere", true};
  access_->answers["bm1:stale"] = ResolvedAccess{"/d/Stale", true};
  access_->tokens["/d/Stale"] = "bm1:late";
  access_->tokens["/e/Elsewhere"] = "bm1:never";
  // Holds act in resolve, so this one stalls the renewal after remember has handed out "bm1:late",
  // at the point where the new token is itself resolved.
  access_->holds["bm1:late"] = renewalAnswer;
  auto grants = over({slow, staleSlow}, true, std::chrono::milliseconds(50));
  const FolderAccessReport report = await(grants->resolveAll());
  // staleSlow is absent because its own token resolved in time; it was the renewal that did not
  // finish.
  EXPECT_EQ(report.unreachable, std::vector<FolderGrant>{slow}) << "not resolved within the cap";
  EXPECT_TRUE(report.moved.empty());
  EXPECT_EQ(grants->grants(), (std::vector<FolderGrant>{slow, staleSlow})) << "kept, not renewed";

  slowAnswer->open();
  renewalAnswer->open();
  EXPECT_TRUE(vn::test::waitUntil([&] { return access_->released.contains("bm1:late"); }))
      << "a token renewed after the cap is given back";
  // A renewal of the slow grant would have remembered "/e/Elsewhere" and then resolved the token
  // "bm1:never".
  EXPECT_FALSE(access_->resolved.contains("bm1:never")) << "a late answer is not renewed";
  EXPECT_EQ(grants->grants(), (std::vector<FolderGrant>{slow, staleSlow}));
}

FolderGrantSources sourcesOf(QStringList roots, std::optional<QString> download, QStringList audio,
                             std::optional<QString> books = std::nullopt) {
  FolderGrantSources sources;
  // The captures live in the returned object, so it must stay alive until the coroutines made from
  // it have finished.
  sources.libraryRoots = [roots]() -> QCoro::Task<QStringList> { co_return roots; };
  sources.downloadFolder = [download]() -> QCoro::Task<std::optional<QString>> { co_return download; };
  sources.audioFiles = [audio]() -> QCoro::Task<QStringList> { co_return audio; };
  sources.booksFolder = books;
  return sources;
}

TEST_F(FolderGrantOpsTest, MigrateRunsOncePerStore) {
  auto done = over({}, true);
  // The store is already marked, so even a root that no grant covers is not added.
  EXPECT_EQ(await(done->migrate(sourcesOf({"/r"}, {}, {}))), 0);
  EXPECT_TRUE(done->grants().empty());

  auto empty = over({}, false);
  EXPECT_EQ(await(empty->migrate(sourcesOf({}, {}, {}))), 0);
  EXPECT_TRUE(store_->migrated()) << "marked even when nothing was added";

  auto grants = over({kBooks}, false);
  const QStringList audio{"/d/Books/A/1.mp3", "/m/Kept/B/2.mp3", "/m/Kept/B/3.mp3", "", "/data/books/x__0.mp3"};
  // Three are new: the root, the download folder and "/m/Kept/B", the parent of two files but
  // added once. The file under kBooks is covered, the empty path is skipped and the last one lies
  // in the books folder.
  EXPECT_EQ(await(grants->migrate(sourcesOf({"/r/Library"}, "/dl", audio, "/data/books"))), 3);
  QStringList paths;
  for (const FolderGrant& g : grants->grants()) paths << g.path;
  EXPECT_EQ(paths, (QStringList{"/d/Books", "/r/Library", "/dl", "/m/Kept/B"}))
      << "no grant for the application's own books folder";
  EXPECT_TRUE(store_->migrated());
  EXPECT_TRUE(grants->touchedKeys().count("/d/Books")) << "an already covered folder counts as used";

  auto failing = over({}, false);
  FolderGrantSources broken = sourcesOf({}, "/dl", {"/m/a.mp3"});
  broken.libraryRoots = []() -> QCoro::Task<QStringList> {
    throw std::runtime_error("folder grants: the import index cannot be read");
    // The throw leaves first; co_return is what makes the lambda a coroutine, so the error arrives
    // through the awaited task.
    co_return {};
  };
  EXPECT_THROW(await(failing->migrate(broken)), std::runtime_error);
  // The download folder and the audio file could have been granted, yet nothing is: a failing
  // source stops the migration before any change. The store stays unmarked, so a later run can do
  // it all.
  EXPECT_TRUE(failing->grants().empty());
  EXPECT_FALSE(store_->migrated());
}

TEST_F(FolderGrantOpsTest, SweepGivesBackOnlyOldUnusedUnneededGrants) {
  const QDateTime launch = QDateTime::fromMSecsSinceEpoch(100);
  const FolderGrant wide{"/d", "/d", 1};
  const FolderGrant narrow{"/d/Books", "/d/Books", 2};
  const FolderGrant unused{"/u", "/u", 3};
  const FolderGrant used{"/used", "/used", 4};
  const FolderGrant fresh{"/fresh", "/fresh", 150};
  auto grants = over({wide, narrow, unused, used, fresh});
  // A path below "/used" touches that grant, which alone saves it from the sweep.
  await(grants->grantAll({"/used/sub"}));
  // Only "/u" meets all conditions: its time 3 is before the launch at 100, it was not touched,
  // and no source path lies under it. "/fresh" at 150 is too new.
  EXPECT_EQ(await(grants->sweep(sourcesOf({}, {}, {"/d/Books/A/1.mp3"}), launch)), 1);
  EXPECT_EQ(grants->grants(), (std::vector<FolderGrant>{wide, narrow, used, fresh}))
      << "every grant above a needed path is needed, not only the nearest";
  EXPECT_EQ(access_->released, QStringList{"/u"});

  auto failing = over({unused});
  FolderGrantSources broken = sourcesOf({}, {}, {});
  broken.libraryRoots = []() -> QCoro::Task<QStringList> {
    throw std::runtime_error("folder grants: no import engine for the roots");
    co_return {};
  };
  EXPECT_THROW(await(failing->sweep(broken, launch)), std::runtime_error);
  // Without a complete list of needed paths nothing may be removed, so a failing source leaves the
  // grants as they were.
  EXPECT_EQ(failing->grants(), std::vector<FolderGrant>{unused});

  auto spared = over({fresh});
  // The same broken sources would throw if they were asked, so the plain 0 proves that they were
  // not.
  EXPECT_EQ(await(spared->sweep(broken, launch)), 0) << "nothing to sweep asks no source";
}

}  // namespace
}  // namespace vn::libraryimport
