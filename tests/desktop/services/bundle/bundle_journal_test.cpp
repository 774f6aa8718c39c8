// Import journals on a real import root: the record's JSON both ways, the
// scan for another import, the extraction paths and discarding.
#include "desktop/services/bundle/bundle_journal.h"

#include "shared/core/sync/wire_errors.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vn::bundle {
namespace {

using Json = nlohmann::ordered_json;
using vn::test::await;

// Tests the journal record and the files around it in a temporary import root. The helper here
// makes a minimal record whose bundle id follows from its import id, so "b" belongs to "bundle-b",
// and tests change only the fields they are about. The record tests go from struct to JSON and
// back, while the scan tests lay out journals, left-over copies and work folders and ask whether
// another import matches. The remaining tests cover where extracted files may go and what
// discarding removes. Files must be in place before a scan, as each scan judges what it then finds
// on disk.
DesktopBundleJournal journal(const QString& id, const QString& phase = kPhaseCommitting) {
  DesktopBundleJournal j;
  j.importId = id;
  j.createdAtMs = 1714557600000;
  j.phase = phase;
  j.bundleId = QStringLiteral("bundle-") + id;
  return j;
}

TEST(DesktopBundleJournalRecord, WritesItsKeysInOrderAndReadsThemBack) {
  DesktopBundleJournal j = journal(QStringLiteral("a"));
  j.plan.transcripts = {{QStringLiteral("c1"), QStringLiteral("l1")}};
  j.plan.ebook = sync::EbookAction::artifact;
  j.plan.notes = {sync::BundleNote::keptLocalTranscript};
  // Given in the reverse of the written order; the set sorts them, so the JSON has cover before
  // year however they were added.
  j.steps.landed = {DesktopBundleDetail::year, DesktopBundleDetail::cover};
  const Json json = j.toJson();
  std::vector<std::string> keys;
  // ordered_json keeps the order of insertion, so this sees the order in which toJson writes its
  // keys. The default json type would sort them by name.
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "importId", "createdAtMs", "phase", "bundleId", "bookId", "newBook", "plan",
                                            "artifactJobId", "steps"}));
  // A field without a value is written as null, so its key is still present.
  EXPECT_TRUE(json["bookId"].is_null());
  EXPECT_TRUE(json["artifactJobId"].is_null());
  EXPECT_EQ(json["steps"]["landed"], Json::parse(R"(["cover","year"])"));
  EXPECT_EQ(DesktopBundleJournal::fromJson(json), j);
}

TEST(DesktopBundleJournalRecord, ReadingNamesTheFirstBrokenRule) {
  const Json good = journal(QStringLiteral("a")).toJson();
  // Returns a copy of the good record with one key changed. A discarded value means that the key
  // is removed, since null is itself a valid value for some keys.
  const auto with = [&](const char* key, Json value) {
    Json copy = good;
    if (value.is_discarded()) {
      copy.erase(key);
    } else {
      copy[key] = value;
    }
    return copy;
  };
  // Each row breaks one rule, so the message shows which check answered. Types are strict here:
  // the text "1" is no version and 1.5 is no time in milliseconds.
  const std::vector<std::pair<Json, QString>> cases{
      {with("v", 2), QStringLiteral("bundle journal version")},
      {with("v", "1"), QStringLiteral("bundle journal version")},
      {with("plan", Json(Json::value_t::discarded)), QStringLiteral("bundle journal plan")},
      {with("createdAtMs", 1.5), QStringLiteral("bundle journal fields")},
      {with("bookId", 3), QStringLiteral("bundle journal fields")},
      {with("steps", "x"), QStringLiteral("journal steps")},
  };
  for (const auto& [value, message] : cases) {
    try {
      (void)DesktopBundleJournal::fromJson(value);
      // Reached only when reading succeeds. An exception other than FormatError is not caught here
      // and fails the test as well.
      ADD_FAILURE() << message.toStdString();
    } catch (const sync::FormatError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
  Json lenient = good;
  // Some fields give way instead of failing: a newBook that is not a boolean reads as false, a
  // missing restart reads as true, and an unknown landed detail is dropped.
  lenient["newBook"] = "true";
  lenient["plan"]["followUp"] = true;
  lenient["plan"].erase("restart");
  lenient["steps"]["landed"] = Json::parse(R"(["year","cover","nonsense"])");
  const auto read = DesktopBundleJournal::fromJson(lenient);
  EXPECT_FALSE(read.newBook);
  EXPECT_TRUE(read.plan.restart);
  EXPECT_EQ(read.steps.landed, (std::set<DesktopBundleDetail>{DesktopBundleDetail::cover, DesktopBundleDetail::year}));
  Json unknownAction = good;
  // An unknown e-book action is refused, unlike an unknown landed detail, so no plan is read with
  // an action it does not name.
  unknownAction["plan"]["ebook"] = "everything";
  EXPECT_THROW(DesktopBundleJournal::fromJson(unknownAction), std::invalid_argument);
  // The record is valid but belongs to import "a", so asking for "b" gives nothing.
  EXPECT_FALSE(DesktopBundleJournal::parseFor(QByteArray::fromStdString(good.dump()), QStringLiteral("b")));
}

class ImportRootTest : public ::testing::Test {
 protected:
  QString root() const { return dir.path(); }
  // Creates the parent folders too, so a name such as b/x/manifest.json works at once. The file
  // closes when f goes out of scope, so the bytes are written before the caller goes on.
  void put(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void putJournal(const QString& name, const DesktopBundleJournal& j) { put(name, QByteArray::fromStdString(j.toJson().dump())); }
  static bool sameBundle(const DesktopBundleJournal& j) { return j.bundleId == QStringLiteral("bundle-b"); }

  QTemporaryDir dir;
};

TEST_F(ImportRootTest, TheScanSkipsItsOwnJournalAndLeftoversOfPresentOnes) {
  // The record names bundle-b and would satisfy sameBundle, yet the scan made for "own" must not
  // report it.
  putJournal(QStringLiteral("own.json"), journal(QStringLiteral("b")));
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  putJournal(QStringLiteral("b.json"), journal(QStringLiteral("b")));
  EXPECT_TRUE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  // The journal itself is gone after this, and only its temporary copy remains.
  QFile::rename(dir.filePath(QStringLiteral("b.json")), dir.filePath(QStringLiteral("b.json.tmp-5")));
  // A leftover counts only with its work folder's manifest copy.
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  // The work folder b now has a manifest for the same bundle, which is what lets the left-over
  // copy count.
  put(QStringLiteral("b/x/manifest.json"), R"({"bundleId":"bundle-b"})");
  EXPECT_TRUE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  // A temporary copy without a number after its suffix is recognised in the same way.
  QFile::rename(dir.filePath(QStringLiteral("b.json.tmp-5")), dir.filePath(QStringLiteral("b.json.tmp")));
  EXPECT_TRUE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
}

TEST_F(ImportRootTest, AnUnreadableJournalCountsUnlessItIsTiedElsewhere) {
  ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("c.json")));  // not a regular file: never looked at
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  // A readable journal is judged by the caller's test alone: this one is still checking, and the
  // test asks for committing.
  putJournal(QStringLiteral("d.json"), journal(QStringLiteral("d"), kPhaseChecking));
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), [](const auto& j) { return j.phase == kPhaseCommitting; }));
  // A journal cut short cannot be parsed: it is passed over, with or without a tie, and never tie-checked.
  QByteArray cut = QByteArray::fromStdString(journal(QStringLiteral("t")).toJson().dump());
  cut.chop(cut.size() / 2);
  put(QStringLiteral("t.json"), cut);
  put(QStringLiteral("t/x/manifest.json"), R"({"bundleId":"bundle-b"})");
  const auto always = [](const DesktopBundleJournal&) { return true; };
  // The scan runs as "d" because d.json is still there and readable, and a test that accepts
  // everything would report it. Only the cut t.json is then left to decide the answer.
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("d"), always));
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("d"), always, JournalTie{QStringLiteral("book-1"), QStringLiteral("bundle-b")}));
}

// Takes from this thread the rights that let the superuser read any file, so
// a file without read permission cannot be read even when the tests run as root.
class NoReadOverride {
 public:
  // Uses the raw system calls, which change the calling thread only. If either call fails,
  // lowered_ stays false and the thread keeps its rights.
  NoReadOverride() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    // Version 3 of the interface passes the capability sets as two 32-bit halves, so both have to
    // be handed over. The two rights cleared below lie in the first half.
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Only the effective set is lowered. The permitted set keeps both rights, and that is what
    // allows the destructor to raise them again.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~NoReadOverride() {
    // Restores the saved sets only if they were really lowered; otherwise saved_ may hold nothing
    // that was read.
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  // A copy would put the rights back at the end of its own life, while the first object still
  // counts on their absence.
  NoReadOverride(const NoReadOverride&) = delete;
  NoReadOverride& operator=(const NoReadOverride&) = delete;

 private:
  // The process id 0 stands for the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

TEST_F(ImportRootTest, TheTieCheckDecidesAboutAJournalThatCannotBeRead) {
  // A tie holds when either the book or the bundle is the same, so the records below share one of
  // them or neither.
  const JournalTie tie{QStringLiteral("book-1"), QStringLiteral("bundle-b")};
  DesktopBundleJournal sameBook = journal(QStringLiteral("u"));
  sameBook.bundleId = QStringLiteral("bundle-other");
  // With a different bundle id, the book id is the only thing that can tie this record.
  sameBook.bookId = QStringLiteral("book-1");
  DesktopBundleJournal otherBoth = journal(QStringLiteral("u"));
  otherBoth.bundleId = QStringLiteral("bundle-other");
  otherBoth.bookId = QStringLiteral("book-2");
  const QByteArray bytes = [](const DesktopBundleJournal& j) { return QByteArray::fromStdString(j.toJson().dump()); }(sameBook);
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> files;  // beside the unreadable u.json
    // The expected answer when u.json cannot be read and the scan has to go by what lies beside
    // it. Only copies of u.json itself and u's own manifest count, so the same bundle in a copy of
    // w.json does not.
    bool tied;
  } cases[] = {
      {"nothing beside it", {}, false},
      {"a backup of the same bundle", {{"u.json.backup-1", QByteArray::fromStdString(journal("b").toJson().dump())}}, true},
      {"a temporary copy of the same book", {{"u.json.tmp-3", bytes}}, true},
      {"a copy of other bundles and books", {{"u.json.tmp", QByteArray::fromStdString(otherBoth.toJson().dump())}}, false},
      {"a copy that does not parse", {{"u.json.backup-2", "{\"v\":"}}, false},
      {"another journal's copy of the same bundle", {{"w.json.backup-1", QByteArray::fromStdString(journal("b").toJson().dump())}},
       false},
      {"its manifest copy names the bundle", {{"u/x/manifest.json", R"({"bundleId":"bundle-b"})"}}, true},
      {"its manifest copy names another", {{"u/x/manifest.json", R"({"bundleId":"bundle-c"})"}}, false},
      {"its manifest copy is no object", {{"u/x/manifest.json", R"(["bundle-b"])"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, so no copy from an earlier row can tie a later one.
    QTemporaryDir fresh;
    const QString here = fresh.path();
    const auto write = [&](const QString& name, const QByteArray& content) {
      QDir().mkpath(QFileInfo(QDir(here).filePath(name)).absolutePath());
      QFile f(QDir(here).filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(content);
    };
    write(QStringLiteral("u.json"), QByteArray::fromStdString(journal(QStringLiteral("u")).toJson().dump()));
    for (const auto& [name, content] : c.files) write(name, content);
    // The permissions go only after the content is written. Removing the file later needs rights
    // on its folder, not on the file, so the temporary folder can still be cleaned up.
    ASSERT_TRUE(QFile::setPermissions(QDir(here).filePath(QStringLiteral("u.json")), QFileDevice::Permissions{}));
    // The test on readable journals passes none, so only an unreadable file can answer.
    const auto none = [](const DesktopBundleJournal&) { return false; };
    // Declared after fresh, so it is destroyed first and the rights are back before the folder is
    // deleted.
    NoReadOverride noOverride;
    // Tries the read directly, because lowering the rights may have failed or the file system may
    // not enforce permissions. The cases would then prove nothing.
    if (QFile probe(QDir(here).filePath(QStringLiteral("u.json"))); probe.open(QIODevice::ReadOnly)) {
      GTEST_SKIP() << "a file without read permission can still be read here";
    }
    // Without a tie there is nothing to compare, so the unreadable journal is taken as another
    // import.
    EXPECT_TRUE(journalElsewhere(here, QStringLiteral("own"), none)) << "without a tie an unreadable journal counts";
    EXPECT_EQ(journalElsewhere(here, QStringLiteral("own"), none, tie), c.tied);
    EXPECT_FALSE(journalElsewhere(here, QStringLiteral("u"), none, tie)) << "its own journal is never looked at";
  }
}

TEST(ExtractedPath, StaysInsideTheWorkFolder) {
  EXPECT_EQ(extractedPathOf(QStringLiteral("/r/id"), QStringLiteral("audio/1.mp3")), QStringLiteral("/r/id/x/audio/1.mp3"));
  // Each entry breaks a rule for relative paths: empty, absolute, with a "." or ".." part, with an
  // empty part, or with a backslash or colon. "a/../../b" would end beside x, not in it.
  for (const char* bad : {"", "/etc/passwd", "a/../../b", "./a", "a//b", "a\\b", "c:a", "..", "a/."}) {
    EXPECT_FALSE(extractedPathOf(QStringLiteral("/r/id"), QString::fromLatin1(bad))) << bad;
  }
}

TEST_F(ImportRootTest, AnExtractedFileLandsOnlyInAFolderThatReallyLiesUnderX) {
  const QString work = dir.filePath(QStringLiteral("id"));
  put(QStringLiteral("id/x/audio/keep"), "");
  put(QStringLiteral("outside/keep"), "");
  // By its text, cover/cover.png lies under x, but the folder leads outside. Only looking at the
  // real folder shows that.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("id/x/cover"))));
  // The file need not exist yet; only its folder must. For manifest.json that folder is x itself.
  EXPECT_TRUE(liesInExtractionFolder(work, *extractedPathOf(work, QStringLiteral("audio/1.mp3"))));
  EXPECT_TRUE(liesInExtractionFolder(work, *extractedPathOf(work, QStringLiteral("manifest.json"))));
  EXPECT_FALSE(extractedPathOf(work, QStringLiteral("cover/cover.png"))) << "a folder that links out is no path";
  // The path is put together by hand because extractedPathOf already refuses it, so the second
  // check is tested on its own.
  EXPECT_FALSE(liesInExtractionFolder(work, work + QStringLiteral("/x/cover/cover.png"))) << "through a link";
  // The path is well formed, but its folder is not there. The folder must therefore be created
  // before this check is made.
  EXPECT_FALSE(liesInExtractionFolder(work, *extractedPathOf(work, QStringLiteral("ebook/document.json")))) << "no folder";
}

TEST_F(ImportRootTest, WritesAtomicallyAndDiscardsOnlyWireIds) {
  await(writeJournal(root(), journal(QStringLiteral("e"))));
  // The second write replaces the first under the same name. The listing below also shows that no
  // temporary file is left behind.
  await(writeJournal(root(), journal(QStringLiteral("e"), kPhaseDone)));
  EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("e.json")});
  put(QStringLiteral("e/x/manifest.json"), "{}");
  put(QStringLiteral("keep/file"), "data");
  // Deleting the work folder must remove this link and not follow it, or the file in keep would go
  // too.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("keep")), dir.filePath(QStringLiteral("e/link"))));
  discardImport(root(), QStringLiteral("e"));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("e"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("e.json"))));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keep/file"))));
  // Joined to the root, "." would mean the root itself, ".." its parent and "a/b" something
  // deeper, so such ids must delete nothing.
  for (const char* crafted : {".", "..", "a/b"}) discardImport(root(), QString::fromLatin1(crafted));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keep/file"))));
}

}  // namespace
}  // namespace vn::bundle
