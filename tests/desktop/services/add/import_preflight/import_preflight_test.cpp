// The preflight check on real temporary files and through a fake file
// information service that answers with Windows attribute bits and drive kinds.
#include "desktop/services/add/import_preflight/import_preflight.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/await_task.h"

namespace vn::importpreflight {
namespace {

using importerrors::ImportProblem;
using importscanner::ScanCandidate;
using importscanner::ScanFile;
using importscanner::ScanFlag;
using libraryimport::DriveKind;

// Attributes, drive kinds and free space by path prefix, counting drive questions.
class FakeInfo : public libraryimport::OsFileInfo {
 public:
  // Looked up by the exact path, unlike kinds, so a path that is not listed here answers with no
  // attributes at all.
  std::map<QString, std::uint32_t> attrs;
  std::map<QString, DriveKind> kinds;  // by prefix
  // Unset unless a test fills it, and then the free space counts as unknown. The folder asked
  // about is ignored, so every path gets the same answer.
  std::optional<qint64> free;
  // Mutable because driveKind is const. Tests read it through the shared pointer they also hand to
  // the preflight.
  mutable int driveQuestions = 0;

  std::optional<std::uint32_t> attributes(const QString& path) const override {
    const auto it = attrs.find(path);
    return it == attrs.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
  }
  std::optional<qint64> freeBytes(const QString&) const override { return free; }
  // The count goes up before the lookup, so a question that ends in the fixed fallback counts too.
  // Prefixes are tried in the map's key order and the first match wins, which matters only if one
  // prefix starts with another.
  DriveKind driveKind(const QString& path) const override {
    ++driveQuestions;
    for (const auto& [prefix, kind] : kinds) {
      if (path.startsWith(prefix)) return kind;
    }
    return DriveKind::fixed;
  }
};

// The name is whatever follows the last slash or backslash, so "C:\a\1.mp3" gives "1.mp3" even
// where the backslash is not a path separator. The size is only claimed here; nothing is written
// to disk.
ScanFile file(const QString& path, qint64 size) {
  ScanFile f;
  f.path = path;
  f.name = path.section(QRegularExpression("[\\\\/]"), -1);
  f.size = size;
  return f;
}

// The id doubles as the title. Ids within one test should differ, because reports and flags are
// matched to candidates by id.
ScanCandidate candidate(const QString& id, std::vector<ScanFile> audio) {
  ScanCandidate c;
  c.id = id;
  c.title = id;
  c.audio = std::move(audio);
  return c;
}

// An entry probe that calls every path a file. With it, tests can use Windows paths that do not
// exist on the machine without getting missing-file issues.
EntryType allFiles(const QString&) { return EntryType::file; }

TEST(ImportPreflightTest, PathLengthAndNetworkSharePaths) {
  auto info = std::make_shared<FakeInfo>();
  const ImportPreflight preflight(info, allFiles);
  const QString base = "D:\\";
  // The filler is 240 - 3 - 4 = 233 letters, so "D:\" plus filler plus ".mp3" is exactly 240
  // characters.
  const QString at240 = base + QString(240 - base.size() - 4, 'x') + ".mp3";
  ASSERT_EQ(at240.size(), 240);
  EXPECT_FALSE(preflight.checkOne(candidate("a", {file(at240, 10)})).hasLongPath);
  // One more character makes 241 and sets the flag: 240 itself is still allowed, and the limit
  // applies to the whole file path.
  EXPECT_TRUE(preflight.checkOne(candidate("a", {file(at240 + "3", 10)})).hasLongPath);
  // Two leading backslashes do not settle the question. The "\\?\" prefix can stand before a
  // share, written with UNC, or before a local drive, and only the first is a share. Two forward
  // slashes count as a share, while one is an ordinary absolute path.
  const struct {
    const char* path;
    bool share;
  } cases[] = {{"\\\\?\\UNC\\server\\share\\a.mp3", true}, {"\\\\server\\share\\a.mp3", true},
               {"//server/share/a.mp3", true},             {"\\\\?\\D:\\Books\\a.mp3", false},
               {"D:\\Books\\a.mp3", false},                 {"/home/books/a.mp3", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(preflight.checkOne(candidate("a", {file(c.path, 10)})).onNetworkShare, c.share) << c.path;
  }
}

TEST(ImportPreflightTest, MissingEmptyOnlineOnlyAndProtectedFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString empty = dir.filePath("empty.mp3");
  // Opening for writing creates the file with zero bytes, and the temporary QFile closes it at the
  // end of the statement.
  QFile(empty).open(QIODevice::WriteOnly);
  const QString gone = dir.filePath("gone.mp3");
  auto info = std::make_shared<FakeInfo>();
  // The first two values must each make their file online-only on their own; the third is an
  // attribute value that must not.
  info->attrs["C:\\cloud0.mp3"] = 0x1000;
  info->attrs["C:\\cloud1.mp3"] = 0x400000;
  info->attrs["C:\\local0.mp3"] = 0x20;
  const ImportPreflight preflight(info);  // the real entry probe
  // cloud0 and local0 both claim size 0. Only local0 may be reported as empty, since an
  // online-only file is counted instead of being judged by its size. The cloud files are not on
  // the test's disk either, and still must not be reported as missing.
  ScanCandidate c = candidate("a", {file(gone, 500), file(empty, 0), file("C:\\cloud0.mp3", 0),
                                    file("C:\\cloud1.mp3", 9), file("C:\\local0.mp3", 0)});
  // Protected files travel in their own list. This one was not created on disk, yet the expected
  // problem is drm and not missing.
  c.drm = {file(dir.filePath("locked.aa"), 10)};
  const CandidateCheck check = preflight.checkOne(c);
  EXPECT_EQ(check.onlineOnlyCount, 2);
  // Issues follow the order of the audio list, with the protected files after them. The two
  // online-only files do not appear, because they lead to a warning and not to an issue.
  EXPECT_EQ(check.issues, (std::vector<FileIssue>{{gone, ImportProblem::missing, std::nullopt},
                                                  {empty, ImportProblem::empty, std::nullopt},
                                                  {"C:\\local0.mp3", ImportProblem::empty, std::nullopt},
                                                  {dir.filePath("locked.aa"), ImportProblem::drm, std::nullopt}}));
  // One path for each of the four issues, so online-only files are not among the bad paths.
  EXPECT_EQ(check.badPaths().size(), 4);
  EXPECT_EQ(check.issues[0].fileName(), "gone.mp3");
  EXPECT_EQ(check.issues[0].toException().problem(), ImportProblem::missing);
  // The exception carries the bare file name, while the issue itself keeps the full path.
  EXPECT_EQ(check.issues[0].toException().path(), "gone.mp3");
  EXPECT_EQ(check.warnings().first(),
            "2 files are online-only (OneDrive). The first time you open this book, Windows may download it.");
}

TEST(ImportPreflightTest, DriveKindAskedOncePerVolumeRun) {
  auto info = std::make_shared<FakeInfo>();
  info->kinds["E:"] = DriveKind::removable;
  info->kinds["N:"] = DriveKind::network;
  const ImportPreflight preflight(info, allFiles);
  // The files form two runs, two on C: and then two on E:. The kind is asked at the start of each
  // run and reused for the next file, which gives 2 questions and not 4.
  const CandidateCheck check = preflight.checkOne(
      candidate("a", {file("C:\\a\\1.mp3", 1), file("C:\\a\\2.mp3", 1), file("E:\\3.mp3", 1), file("E:\\4.mp3", 1)}));
  // Must be read before the second checkOne below, which asks about drives through the same
  // counter.
  EXPECT_EQ(info->driveQuestions, 2);
  EXPECT_TRUE(check.onRemovableDrive);
  EXPECT_FALSE(check.onNetworkDrive);
  // E: is removable and N: is a network drive, yet a single warning is expected: the network text
  // takes the place of the removable one.
  const CandidateCheck both = preflight.checkOne(candidate("b", {file("E:\\3.mp3", 1), file("N:\\4.mp3", 1)}));
  EXPECT_EQ(both.warnings(), QStringList{"On a network drive. The book shows \"file missing\" while that drive "
                                         "isn't reachable."});
}

TEST(ImportPreflightTest, WarningsInOrder) {
  CandidateCheck check;
  // A count of one selects the singular wording; the plural form is covered by the test of
  // online-only files above.
  check.onlineOnlyCount = 1;
  check.onNetworkShare = true;
  // Set together with the share flag to show that the share warning replaces the drive warning:
  // four conditions give three texts.
  check.onNetworkDrive = true;
  check.hasLongPath = true;
  EXPECT_EQ(check.warnings(),
            (QStringList{"1 file is online-only (OneDrive). The first time you open this book, Windows may download it.",
                         "On a network share, which the player cannot open in place: Varnolet copies this book into "
                         "your library instead.",
                         "A folder path is over 240 characters. Moving the folder closer to the top of the drive "
                         "avoids problems."}));
  CandidateCheck removable;
  removable.onRemovableDrive = true;
  EXPECT_EQ(removable.warnings(), QStringList{"On a removable drive. The book shows \"file missing\" while that drive "
                                              "isn't connected."});
  EXPECT_TRUE(CandidateCheck().warnings().isEmpty());
}

TEST(ImportPreflightTest, BytesToCopyAndRoom) {
  auto info = std::make_shared<FakeInfo>();
  // Exactly what a copy of 1000 bytes needs with a tenth on top: 1000 + 100 = 1100.
  info->free = 1100;
  QTemporaryDir dir;
  const ImportPreflight preflight(info);
  // Both files are zero bytes on disk. The sums below use the sizes claimed by the candidates, so
  // a.mp3 counts as 600 and is not reported as empty.
  QFile(dir.filePath("a.mp3")).open(QIODevice::WriteOnly);
  QFile(dir.filePath("b.mp3")).open(QIODevice::WriteOnly);
  // Despite its id this book is copied too, because the plan callback below answers copy for every
  // candidate. Its 600 and the 400 of the next one make the 1000 expected.
  ScanCandidate kept = candidate("kept", {file(dir.filePath("a.mp3"), 600), file(dir.filePath("gone.mp3"), 77)});
  ScanCandidate copied = candidate("copied", {file(dir.filePath("b.mp3"), 400)});
  copied.flags.insert(ScanFlag::pickedFiles);
  ScanCandidate unselected = candidate("unselected", {file(dir.filePath("b.mp3"), 9999)});
  unselected.selected = false;
  ScanCandidate noAudio = candidate("noAudio", {});
  noAudio.drm = {file(dir.filePath("x.aax"), 5)};
  const PreflightReport report = test::await(preflight.check(
      {kept, copied, unselected, noAudio}, dir.path(),
      [](const ScanCandidate&, const CandidateCheck&) { return StoragePlan::copyFor(CopyReason::userChoice); }));
  EXPECT_EQ(report.bytesToCopy, 1000);  // the missing file and the unselected book do not count
  // Every candidate gets a check, in input order, including the unselected one and the one without
  // audio. Selection matters for the byte sum only.
  EXPECT_EQ(report.checks.size(), 4u);
  EXPECT_EQ(report.checks[3].first, "noAudio");
  EXPECT_EQ(report.checkFor(noAudio).issues.size(), 1u);
  // An id that is not in the report yields an empty check, so callers need not test for presence
  // first.
  EXPECT_TRUE(report.checkFor(candidate("other", {})).issues.empty());
  EXPECT_TRUE(report.enoughSpace());
  PreflightReport tight = report;
  // One byte below the 1100 needed, so the comparison has to be exact at the edge.
  tight.freeBytes = 1099;
  EXPECT_FALSE(tight.enoughSpace());
  // Unknown free space must not block an import, however large the copy is.
  tight.freeBytes = std::nullopt;
  tight.bytesToCopy = 1'000'000'000;
  EXPECT_TRUE(tight.enoughSpace());
  // The extra tenth is rounded up: 1.1 becomes 2, while 10 gives exactly 11 and nothing to copy
  // needs nothing.
  EXPECT_EQ(PreflightReport::neededFor(1), 2);
  EXPECT_EQ(PreflightReport::neededFor(10), 11);
  EXPECT_EQ(PreflightReport::neededFor(0), 0);
  // Without a plan callback no book is known to be copied, so the sum stays 0 although a.mp3 is
  // present.
  const PreflightReport noPlan = test::await(preflight.check({kept}, dir.path()));
  EXPECT_EQ(noPlan.bytesToCopy, 0);
}

TEST(ImportPreflightTest, ManyCandidatesAndTheRealSystem) {
  QTemporaryDir dir;
  QFile(dir.filePath("a.mp3")).open(QIODevice::WriteOnly);
  std::vector<ScanCandidate> many;
  for (int i = 0; i < 120; ++i) many.push_back(candidate(QString::number(i), {file(dir.filePath("a.mp3"), 5)}));
  const ImportPreflight preflight(libraryimport::createOsFileInfo());
  // The target folder does not exist yet, nor do its parents, and the free space must still be
  // found.
  const PreflightReport report = test::await(preflight.check(many, dir.filePath("books/not/made")));
  EXPECT_EQ(report.checks.size(), 120u);
  EXPECT_TRUE(report.freeBytes.has_value());
  EXPECT_TRUE(report.checkFor(many[7]).issues.empty());
  const ImportPreflight nothing(std::make_shared<libraryimport::NoOsFileInfo>());
  // The issues do not depend on operating system information: a.mp3 has size 0 and b.mp3 was not
  // created, which makes the two expected below.
  ScanCandidate c = candidate("c", {file(dir.filePath("a.mp3"), 0), file(dir.filePath("b.mp3"), 3)});
  const PreflightReport blind = test::await(nothing.check({c}, dir.path()));
  EXPECT_TRUE(blind.enoughSpace());
  const CandidateCheck& check = blind.checkFor(c);
  EXPECT_EQ(check.onlineOnlyCount, 0);
  EXPECT_FALSE(check.onNetworkDrive || check.onRemovableDrive);
  EXPECT_EQ(check.issues.size(), 2u);
}

TEST(ImportPreflightTest, FlagsAreOnlyAdded) {
  auto info = std::make_shared<FakeInfo>();
  const ImportPreflight preflight(info, allFiles);
  std::vector<ScanCandidate> cs{candidate("a", {}), candidate("b", {}), candidate("c", {})};
  // The third candidate has no entry in the report. Its earlier flag must survive, so applyFlags
  // may neither clear flags nor fail on an absent id.
  cs[2].flags.insert(ScanFlag::hasCue);
  PreflightReport report;
  CandidateCheck a;
  a.onlineOnlyCount = 1;
  a.onRemovableDrive = true;
  CandidateCheck b;
  b.hasLongPath = true;
  // A network share has no part in the flags: the second candidate ends with longPath alone, while
  // a removable drive does set networkOrRemovable on the first.
  b.onNetworkShare = true;
  report.checks = {{"a", a}, {"b", b}};
  preflight.applyFlags(cs, report);
  EXPECT_EQ(cs[0].flags, (importscanner::ScanFlags{ScanFlag::onlineOnly, ScanFlag::networkOrRemovable}));
  EXPECT_EQ(cs[1].flags, (importscanner::ScanFlags{ScanFlag::longPath}));
  EXPECT_EQ(cs[2].flags, (importscanner::ScanFlags{ScanFlag::hasCue}));
}

TEST(ImportPreflightTest, StorageDecision) {
  ScanCandidate folder = candidate("f", {});
  ScanCandidate picked = candidate("p", {});
  picked.flags.insert(ScanFlag::pickedFiles);
  CandidateCheck share;
  share.onNetworkShare = true;
  const CandidateCheck plain;
  // The share rule comes first: the explicit false asks to keep the files in place, and the book
  // is copied anyway.
  EXPECT_EQ(decideStorage(folder, share, {}, false), StoragePlan::copyFor(CopyReason::networkPath));
  // Next comes the user's explicit choice, which beats settings that would both copy. Here false
  // means keep in place and true means copy.
  EXPECT_EQ(decideStorage(folder, plain, {true, true}, false), StoragePlan::keepInPlace());
  EXPECT_EQ(decideStorage(folder, plain, {}, true), StoragePlan::copyFor(CopyReason::userChoice));
  // With no explicit choice, the second setting decides for picked files and the first for
  // folders. The four lines from here on set one and clear the other, so reading the wrong one
  // would fail.
  EXPECT_EQ(decideStorage(picked, plain, {false, true}), StoragePlan::copyFor(CopyReason::pickedFilesDefault));
  EXPECT_EQ(decideStorage(picked, plain, {true, false}), StoragePlan::keepInPlace());
  EXPECT_EQ(decideStorage(folder, plain, {true, false}), StoragePlan::copyFor(CopyReason::settings));
  EXPECT_EQ(decideStorage(folder, plain, {false, true}), StoragePlan::keepInPlace());
}

}  // namespace
}  // namespace vn::importpreflight
