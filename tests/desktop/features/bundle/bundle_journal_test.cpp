// Import journals on a real import root: the record's JSON both ways, the
// scan for another import, the extraction paths and discarding.
#include "desktop/features/bundle/bundle_journal.h"

#include "shared/core/sync/wire_errors.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vn::bundle {
namespace {

using Json = nlohmann::ordered_json;
using vn::test::await;

// Checks the import journal at three levels: the record's JSON, the search of an import root for
// another import's journal, and the paths an import may write to or delete. An import with the id
// "e" owns e.json in the root, the work folder e beside it and the extracted files under e/x, and
// the tests lay out these names by hand. Records made here get a bundle id derived from their
// import id, so "b" gives the "bundle-b" that the scan tests look for.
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
  // Given as year, cover but expected below as cover, year: the details are kept in a sorted set,
  // so the written order doesn't depend on the order they landed in.
  j.steps.landed = {DesktopBundleDetail::year, DesktopBundleDetail::cover};
  const Json json = j.toJson();
  std::vector<std::string> keys;
  // The keys are compared in file order, which works because ordered_json keeps insertion order;
  // plain nlohmann::json would sort them by name.
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "importId", "createdAtMs", "phase", "bundleId", "bookId", "newBook", "plan",
                                            "artifactJobId", "steps"}));
  // A missing id is written as null, so the key itself is always there.
  EXPECT_TRUE(json["bookId"].is_null());
  EXPECT_TRUE(json["artifactJobId"].is_null());
  EXPECT_EQ(json["steps"]["landed"], Json::parse(R"(["cover","year"])"));
  EXPECT_EQ(DesktopBundleJournal::fromJson(json), j);
}

TEST(DesktopBundleJournalRecord, ReadingNamesTheFirstBrokenRule) {
  const Json good = journal(QStringLiteral("a")).toJson();
  // Copies the good record and changes one key, so that each case breaks a single rule. A
  // discarded value means the key is to be removed.
  const auto with = [&](const char* key, Json value) {
    Json copy = good;
    if (value.is_discarded()) {
      copy.erase(key);
    } else {
      copy[key] = value;
    }
    return copy;
  };
  // The version must be a number and a known one, so both 2 and "1" fail. 1.5 fails because the
  // time has to be a whole number.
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
      // Reached only if the broken record was accepted. An exception of another type isn't caught
      // here and fails the test as well.
      ADD_FAILURE() << message.toStdString();
    } catch (const sync::FormatError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
  // These flaws are tolerated: "true" as a string reads as false, a missing restart reads as true,
  // and an unknown landed detail is dropped while its neighbours are kept.
  Json lenient = good;
  lenient["newBook"] = "true";
  lenient["plan"]["followUp"] = true;
  lenient["plan"].erase("restart");
  lenient["steps"]["landed"] = Json::parse(R"(["year","cover","nonsense"])");
  const auto read = DesktopBundleJournal::fromJson(lenient);
  EXPECT_FALSE(read.newBook);
  EXPECT_TRUE(read.plan.restart);
  EXPECT_EQ(read.steps.landed, (std::set<DesktopBundleDetail>{DesktopBundleDetail::cover, DesktopBundleDetail::year}));
  // An unknown e-book action is not tolerated, and it surfaces as std::invalid_argument where the
  // cases above give a FormatError.
  Json unknownAction = good;
  unknownAction["plan"]["ebook"] = "everything";
  EXPECT_THROW(DesktopBundleJournal::fromJson(unknownAction), std::invalid_argument);
  // The record says "a" but is read as the journal of "b": the mismatch gives an empty result, not
  // an exception.
  EXPECT_FALSE(DesktopBundleJournal::parseFor(QByteArray::fromStdString(good.dump()), QStringLiteral("b")));
}

class ImportRootTest : public ::testing::Test {
 protected:
  QString root() const { return dir.path(); }
  void put(const QString& name, const QByteArray& bytes) {
    // Creates the parent folders first, so a name such as b/x/manifest.json can be put in one
    // call.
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
  // This journal does satisfy sameBundle; it is passed over only because its id is the caller's
  // own.
  putJournal(QStringLiteral("own.json"), journal(QStringLiteral("b")));
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  putJournal(QStringLiteral("b.json"), journal(QStringLiteral("b")));
  EXPECT_TRUE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  // Now only a temporary file is left, as when a write stops before its final rename.
  QFile::rename(dir.filePath(QStringLiteral("b.json")), dir.filePath(QStringLiteral("b.json.tmp-5")));
  // A leftover counts only with its work folder's manifest copy.
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  // The copy in folder b names the same bundle, which ties the leftover to it. The suffix plays no
  // part: ".tmp" without a number counts just as ".tmp-5" does.
  put(QStringLiteral("b/x/manifest.json"), R"({"bundleId":"bundle-b"})");
  EXPECT_TRUE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  QFile::rename(dir.filePath(QStringLiteral("b.json.tmp-5")), dir.filePath(QStringLiteral("b.json.tmp")));
  EXPECT_TRUE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
}

TEST_F(ImportRootTest, AnUnreadableJournalCountsUnlessItIsTiedElsewhere) {
  ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("c.json")));  // not a regular file: never looked at
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), sameBundle));
  // A journal that can be read is judged by the predicate alone. This one is still checking, so a
  // search for committing imports passes over it.
  putJournal(QStringLiteral("d.json"), journal(QStringLiteral("d"), kPhaseChecking));
  EXPECT_FALSE(journalElsewhere(root(), QStringLiteral("own"), [](const auto& j) { return j.phase == kPhaseCommitting; }));
}

TEST(ExtractedPath, StaysInsideTheWorkFolder) {
  EXPECT_EQ(extractedPathOf(QStringLiteral("/r/id"), QStringLiteral("audio/1.mp3")), QStringLiteral("/r/id/x/audio/1.mp3"));
  // The test is on the spelling, not on where the path would end up: "./a" and "a//b" would stay
  // inside and are refused all the same, as are a backslash, a colon and the empty path.
  for (const char* bad : {"", "/etc/passwd", "a/../../b", "./a", "a//b", "a\\b", "c:a", "..", "a/."}) {
    EXPECT_FALSE(extractedPathOf(QStringLiteral("/r/id"), QString::fromLatin1(bad))) << bad;
  }
}

TEST_F(ImportRootTest, AnExtractedFileLandsOnlyInAFolderThatReallyLiesUnderX) {
  const QString work = dir.filePath(QStringLiteral("id"));
  // The "keep" files are there just to bring their folders into being.
  put(QStringLiteral("id/x/audio/keep"), "");
  put(QStringLiteral("outside/keep"), "");
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("id/x/cover"))));
  // The file itself needn't exist, but its folder must: audio/ is there and passes, ebook/ is not
  // and fails. A caller therefore has to create the folder before asking. For manifest.json the
  // folder is x itself.
  EXPECT_TRUE(liesInExtractionFolder(work, *extractedPathOf(work, QStringLiteral("audio/1.mp3"))));
  EXPECT_TRUE(liesInExtractionFolder(work, *extractedPathOf(work, QStringLiteral("manifest.json"))));
  EXPECT_FALSE(liesInExtractionFolder(work, *extractedPathOf(work, QStringLiteral("cover/cover.png")))) << "through a link";
  EXPECT_FALSE(liesInExtractionFolder(work, *extractedPathOf(work, QStringLiteral("ebook/document.json")))) << "no folder";
}

TEST_F(ImportRootTest, WritesAtomicallyAndDiscardsOnlyWireIds) {
  await(writeJournal(root(), journal(QStringLiteral("e"))));
  // The second write replaces the first, and the listing shows that no temporary file stays
  // behind.
  await(writeJournal(root(), journal(QStringLiteral("e"), kPhaseDone)));
  EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("e.json")});
  put(QStringLiteral("e/x/manifest.json"), "{}");
  put(QStringLiteral("keep/file"), "data");
  // A link inside the work folder leads to data outside it. Discarding has to remove the link
  // without following it, or keep/file would be lost.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("keep")), dir.filePath(QStringLiteral("e/link"))));
  discardImport(root(), QStringLiteral("e"));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("e"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("e.json"))));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keep/file"))));
  // Joined to the root, "." would be the root itself and ".." its parent, so deleting by such an
  // id would take other imports along. These calls must do nothing.
  for (const char* crafted : {".", "..", "a/b"}) discardImport(root(), QString::fromLatin1(crafted));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keep/file"))));
}

}  // namespace
}  // namespace vn::bundle
