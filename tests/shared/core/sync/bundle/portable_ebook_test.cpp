// The portable e-book rules over decoded JSON.
#include "shared/core/sync/bundle/portable_ebook.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/wire_errors.h"

#include "shared/core/ebook/ebook_document.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace vn::sync {
namespace {

// Runs the e-book rules on small JSON literals: the digest of the block ids, whether an artifact
// may be used, the size limit on stored files, asset names and the parser revision. The later
// tests give portArtifact an artifact and an EbookRestampInput that match each other, change one
// side, and look at the refusal text or at the ported copy. Helpers build these inputs anew for
// each case, so no change carries over to the next. The stored-file test alone touches the disk
// and reads the peak memory of the whole process.
WireJson parse(const char* text) { return WireJson::parse(text); }

// The parts are spliced in as raw JSON text, so a case can make sync a plain string instead of an
// object. The defaults, version 5 with the ids a and b, match the digest of "a\nb" that the test
// compares with.
WireJson artifact(const char* sync, const char* blocks = R"([{"id":"a"},{"id":"b"}])", int version = 5) {
  return parse((std::string(R"({"version":)") + std::to_string(version) + R"(,"blocks":)" + blocks + R"(,"sync":)" +
                sync + "}")
                   .c_str());
}

TEST(PortableEbook, BlockIdsDigestJoinsTheIdsWithLineFeeds) {
  // The line feed stands between the ids and not after the last one, and other fields such as text
  // do not change the digest. An empty list is valid and hashes no bytes.
  EXPECT_EQ(blockIdsDigest(parse(R"({"blocks":[{"id":"a"},{"id":"b","text":"x"}]})")), storage::sha256Hex("a\nb"));
  EXPECT_EQ(blockIdsDigest(parse(R"({"blocks":[]})")), storage::sha256Hex(""));
  // A missing id, a numeric id, blocks that are not a list and absent blocks must throw; skipping
  // the bad block would give a digest that could match a different document.
  for (const char* broken : {R"({"blocks":[{"id":"a"},{"text":"b"}]})", R"({"blocks":[{"id":3}]})", R"({"blocks":{}})",
                             R"({})"}) {
    EXPECT_THROW(blockIdsDigest(parse(broken)), FormatError) << broken;
  }
}

TEST(PortableEbook, AnArtifactIsUsableOnlyWhenPublishableAndBuiltOnTheDocument) {
  const QString digest = storage::sha256Hex("a\nb");
  const QString hash = QStringLiteral("h");
  EXPECT_TRUE(checkArtifact(artifact(R"({"ebookHash":"h","publicationBlocker":null})"), digest, hash));
  struct Case {
    WireJson value;
    const char* why;
  };
  // Each row departs from the accepted artifact above in one respect. In the fifth the ids a and c
  // hash to something other than the digest of a and b, though the e-book hash still fits.
  const std::vector<Case> refused{
      {artifact(R"({"ebookHash":"h","partial":true})"), "partial"},
      {artifact(R"({"ebookHash":"h","previewOnly":true})"), "preview"},
      {artifact(R"({"ebookHash":"h","publicationBlocker":"quality"})"), "blocked"},
      {artifact(R"({"ebookHash":"other"})"), "another e-book"},
      {artifact(R"({"ebookHash":"h"})", R"([{"id":"a"},{"id":"c"}])"), "other blocks"},
      {artifact(R"({"ebookHash":"h"})", R"([{"id":"a"},{"id":"b"}])", 4), "version 4"},
      {artifact(R"("sync")"), "sync not an object"},
      {parse(R"([1,2])"), "not an object"},
  };
  for (const Case& c : refused) EXPECT_FALSE(checkArtifact(c.value, digest, hash)) << c.why;
  // Without a digest of the document there is nothing to compare the blocks with, so even a good
  // artifact is refused.
  EXPECT_FALSE(checkArtifact(artifact(R"({"ebookHash":"h"})"), std::nullopt, hash));
}

// ru_maxrss is a high-water mark for the whole process, in kilobytes on Linux. It never falls, so
// the difference of two readings shows just the growth beyond the earlier peak.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A stored aligned or document file larger than any document may be is
// refused from its size, as a bundle's members are, and never read into
// memory; one at the cap is read as usual.
TEST(PortableEbook, AStoredFileOverTheCapIsRefusedUnread) {
  QTemporaryDir dir;
  const QString small = dir.filePath("small.json");
  QFile file(small);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"version":5,"blocks":[]})");
  file.close();
  // The small file shows that the reader takes such content, so the refusal below is not about the
  // path or the version.
  ASSERT_TRUE(readEbookJsonFile(small));

  // Sparse: it takes no room on the disk, only its length is large.
  const QString huge = dir.filePath("huge.json");
  QFile big(huge);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(R"({"version":5,"blocks":[)");
  // One byte over the cap. The text also ends in the middle of the list, so a parser would refuse
  // it too; the memory check below is what shows that the size was looked at first.
  ASSERT_TRUE(big.resize(ebook::EbookDocument::kMaxBytes + 1));
  big.close();
  const long before = peakKilobytes();
  EXPECT_FALSE(readEbookJsonFile(huge));
  EXPECT_LT(peakKilobytes() - before, 64 * 1024) << "the file was read whole before its size was looked at";
}

// The name is what follows the last slash or backslash, and a slash at the end is ignored, so
// "x/1_2.jpg/" gives 1_2.jpg. The raw literal's double backslashes are single ones once decoded.
// cover.png does not have the form of an asset name, and the number 7 is passed over without an
// error.
TEST(PortableEbook, AssetNamesAreTheValidBaseNamesOfTheReferences) {
  const auto names = assetNamesOf(parse(R"({"blocks":[
      {"id":"1","asset":"book.ebook.assets/12_345.png"},
      {"id":"2","asset":"C:\\old\\0123456789abcdef.svg"},
      {"id":"3","asset":"cover.png"},
      {"id":"4","asset":7},
      {"id":"5","asset":"x/1_2.jpg/"}]})"));
  EXPECT_EQ(names, (std::set<QString>{QStringLiteral("0123456789abcdef.svg"), QStringLiteral("12_345.png"),
                                      QStringLiteral("1_2.jpg")}));
}

TEST(PortableEbook, ParserRevisionIsAnIntegerAboveOneOrOne) {
  // 2.0 is a floating-point number and so not a revision. 18446744073709551615 is 2^64 - 1, which
  // does not fit in qint64 and must fall back to 1 instead of wrapping to -1.
  const std::vector<std::pair<const char*, qint64>> cases{{R"({"parserRevision":2})", 2}, {R"({"parserRevision":0})", 1},
                                                          {R"({"parserRevision":-3})", 1}, {R"({"parserRevision":2.0})", 1},
                                                          {R"({"parserRevision":18446744073709551615})", 1},
                                                          {R"({})", 1}};
  for (const auto& [text, revision] : cases) EXPECT_EQ(parserRevisionOf(parse(text)), revision) << text;
}

}  // namespace
}  // namespace vn::sync

namespace vn::sync {
namespace {

const QString kAsset = QStringLiteral("0123456789abcdef.png");

// The base input fits what aligned() builds: hash h and the ids a and b. A timeline pair is a
// chapter's start and its length, not its end, so {1000, 2000} runs from 1000 to 3000 ms.
EbookRestampInput portInput() {
  EbookRestampInput in;
  in.blockIds = {QStringLiteral("a"), QStringLiteral("b")};
  in.importedFrom = WireJson::parse(R"({"bundleId":"bun","app":"varnolet-phone","appVersion":"1.2.0"})");
  in.assetNames = {kAsset};
  in.ebookHash = QStringLiteral("h");
  in.jobId = QStringLiteral("job");
  in.bookId = QStringLiteral("book");
  in.sourceEbookPath = QStringLiteral("book.ebook.epub");
  in.sourceSnapshot = QStringLiteral("{}");
  in.bundleTimeline = {{0, 1000}, {1000, 2000}};
  in.localTimeline = in.bundleTimeline;
  in.sourceIdentity = QStringLiteral("imported:x:h");
  return in;
}

WireJson aligned(const char* blocks, const char* sync = R"({"ebookHash":"h","meanAcousticConfidence":0.5})") {
  return WireJson::parse(std::string(R"({"version":5,"blocks":)") + blocks + R"(,"sync":)" + sync + "}");
}

TEST(PortableEbook, APortIsRefusedForTheFirstRuleItBreaks) {
  // Block b has -1 as its start, which means no time, and the last row shows that this is accepted
  // even beside a real end.
  const char* good = R"([{"id":"a","startMs":0,"endMs":400},{"id":"b","startMs":-1,"endMs":100}])";
  struct Case {
    WireJson artifact;
    std::function<void(EbookRestampInput&)> change;
    QString text;
  };
  // The version rows have empty blocks and an empty sync, which would break later rules too, so
  // they also show that the version is checked first. A string or 5.0 is no integer version and
  // gets no verdict. In the first topology row a chapter is 100 ms longer than the bundle's and is
  // refused, while the next test accepts a difference of 40 ms. A confidence of exactly 1 passes.
  const std::vector<Case> cases{
      {WireJson::parse(R"({"version":6,"blocks":[],"sync":{}})"), {}, "EbookRestampRefused(artifact_version, VersionVerdict.readerMustUpdate)"},
      {WireJson::parse(R"({"version":4,"blocks":[],"sync":{}})"), {}, "EbookRestampRefused(artifact_version, VersionVerdict.producerMustUpdate)"},
      {WireJson::parse(R"({"version":"5","blocks":[],"sync":{}})"), {}, "EbookRestampRefused(artifact_version)"},
      {WireJson::parse(R"({"version":5.0,"blocks":[],"sync":{}})"), {}, "EbookRestampRefused(artifact_version)"},
      {aligned(good, R"({"ebookHash":"h","partial":true,"meanAcousticConfidence":0.5})"), {}, "EbookRestampRefused(not_publishable)"},
      {aligned(good, R"({"ebookHash":"h","publicationBlocker":"x","meanAcousticConfidence":0.5})"), {}, "EbookRestampRefused(not_publishable)"},
      {aligned(good, R"({"ebookHash":"other","meanAcousticConfidence":0.5})"), {}, "EbookRestampRefused(hash_mismatch)"},
      {aligned(R"([{"id":"b"},{"id":"a"}])"), {}, "EbookRestampRefused(block_mismatch)"},
      {aligned(good), [](EbookRestampInput& in) { in.localTimeline = {{0, 1000}, {1000, 2100}}; }, "EbookRestampRefused(topology)"},
      {aligned(good), [](EbookRestampInput& in) { in.localTimeline = {{0, 3000}}; }, "EbookRestampRefused(topology)"},
      {aligned(R"([{"id":"a","startMs":100,"endMs":-1},{"id":"b"}])"), {}, "EbookRestampRefused(time_invalid)"},
      {aligned(R"([{"id":"a","words":[{"startMs":5,"endMs":2}]},{"id":"b"}])"), {}, "EbookRestampRefused(time_invalid)"},
      // Past 64 signed bits is no time at all, not -1 (none) after wrapping.
      {aligned(R"([{"id":"a","startMs":18446744073709551615,"endMs":400},{"id":"b"}])"), {}, "EbookRestampRefused(time_invalid)"},
      {aligned(R"([{"id":"a","words":[{"startMs":0,"endMs":18446744073709551615}]},{"id":"b"}])"), {}, "EbookRestampRefused(time_invalid)"},
      {aligned(R"([{"id":"a","startMs":5.0,"endMs":400},{"id":"b"}])"), {}, "EbookRestampRefused(time_invalid)"},
      {aligned(good, R"({"ebookHash":"h","meanAcousticConfidence":1.01})"), {}, "EbookRestampRefused(metrics_invalid)"},
      {aligned(good, R"({"ebookHash":"h","meanAcousticConfidence":-0.01})"), {}, "EbookRestampRefused(metrics_invalid)"},
      {aligned(good, R"({"ebookHash":"h","meanAcousticConfidence":"0.5"})"), {}, "EbookRestampRefused(metrics_invalid)"},
      {aligned(good, R"({"ebookHash":"h","meanAcousticConfidence":1})"), {}, "EbookRestamped"},
  };
  for (const Case& c : cases) {
    EbookRestampInput in = portInput();
    // Rows with {} hold an empty std::function, and calling one would throw.
    if (c.change) c.change(in);
    EXPECT_EQ(portArtifact(c.artifact, in).toString(), c.text) << c.artifact.dump();
  }
}

TEST(PortableEbook, APortRetimesOntoTheLocalChaptersAndStampsTheCopy) {
  const WireJson artifact = aligned(
      R"([{"id":"a","startMs":100,"endMs":900,"asset":"images\\0123456789abcdef.png","words":[{"startMs":100,"endMs":300}]},)"
      R"({"id":"b","startMs":1500,"endMs":2990,"asset":"other.png"}])",
      R"({"ebookHash":"h","meanAcousticConfidence":0.5,"timedUntilMs":5,"previewOnly":false,"regions":[{"startMs":1000,"endMs":2950}]})");
  EbookRestampInput same = portInput();
  const auto unchanged = portArtifact(artifact, same);
  ASSERT_TRUE(unchanged.ported());
  EXPECT_EQ((*unchanged.artifact)["blocks"][1]["endMs"], 2990) << "identical timelines keep the times";

  EbookRestampInput in = portInput();
  // The second chapter now starts 40 ms later and is 40 ms shorter, so it still ends at 3000.
  in.localTimeline = {{0, 1040}, {1040, 1960}};
  const auto ported = portArtifact(artifact, in);
  ASSERT_TRUE(ported.ported()) << ported.toString().toStdString();
  const WireJson& out = *ported.artifact;
  // 1500 lies 500 ms into the bundle's second chapter, so it becomes 1040 + 500. The end at 2990
  // would become 3030, past the chapter's end at 1040 + 1960 = 3000.
  EXPECT_EQ(out["blocks"][1]["startMs"], 1540);
  EXPECT_EQ(out["blocks"][1]["endMs"], 3000) << "clipped to the local chapter's length";
  EXPECT_EQ(out["blocks"][0]["words"][0]["startMs"], 100);
  // A time exactly on the boundary, 1000, belongs to the chapter that starts there and moves with
  // it.
  EXPECT_EQ(out["sync"]["regions"][0]["startMs"], 1040);
  EXPECT_EQ(out["blocks"][0]["asset"], "book.ebook.assets/0123456789abcdef.png") << "a backslash separates too";
  EXPECT_TRUE(out["blocks"][1]["asset"].is_null()) << "not a valid asset name";
  const WireJson& sync = out["sync"];
  EXPECT_EQ(sync["jobId"], "job");
  EXPECT_EQ(sync["sourceEbookPath"], "book.ebook.epub");
  EXPECT_EQ(sync["sourceIdentity"], "imported:x:h");
  // The source has no partial field; the port writes it as false and drops the two fields checked
  // next, even though previewOnly was false.
  EXPECT_EQ(sync["partial"], false);
  EXPECT_FALSE(sync.contains("timedUntilMs"));
  EXPECT_FALSE(sync.contains("previewOnly"));
  EXPECT_EQ(sync["importedFrom"]["bundleId"], "bun");
  EXPECT_EQ(artifact["sync"]["timedUntilMs"], 5) << "the original is untouched";
}

TEST(PortableEbook, RewritingADocumentKeepsOnlyInstalledAssetNames) {
  const WireJson document = WireJson::parse(
      R"({"blocks":[{"id":"a","asset":"x/0123456789abcdef.png"},{"id":"b","asset":"1_2.svg"},{"id":"c","asset":7},{"id":"d"}]})");
  // The folder in the reference is replaced by one made from the given book name. A reference that
  // cannot be kept becomes null, so its key stays.
  const WireJson out = rewriteDocumentAssets(document, QStringLiteral("bk"), {kAsset});
  EXPECT_EQ(out["blocks"][0]["asset"], "bk.ebook.assets/0123456789abcdef.png");
  EXPECT_TRUE(out["blocks"][1]["asset"].is_null()) << "valid but not installed";
  EXPECT_TRUE(out["blocks"][2]["asset"].is_null());
  EXPECT_FALSE(out["blocks"][3].contains("asset")) << "no key is added";
}

}  // namespace
}  // namespace vn::sync
