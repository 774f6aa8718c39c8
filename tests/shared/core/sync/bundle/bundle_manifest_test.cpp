// The manifest parser's rules, each failure with its field path and kind,
// and the manifest's JSON form.
#include "shared/core/sync/bundle/bundle_manifest.h"
#include "shared/core/sync/canonical_json.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

// Starts from one valid manifest, breaks it one edit at a time and compares the parser's verdict
// as a short string. baseManifest builds a fresh copy for each table case, a Change edits it in
// place, and parsed turns success or the thrown exception into text. The edits address files by
// index, so the order in which baseManifest pushes them matters: audio at 0 to 2, transcripts at 3
// and 4, the cover at 5. The parser reports a single field, so a case that breaks two rules also
// pins which one is reported first.
const std::string kSha(64, 'a');

Json file(const char* path, const char* role, qint64 size = 10) {
  return Json{{"path", path}, {"role", role}, {"size", size}, {"sha256", kSha}};
}

// Three chapters in separate MP3 files, their audio, two transcripts and a cover.
Json baseManifest() {
  Json m = Json::object();
  m["bundleVersion"] = 1;
  m["bundleId"] = "bundle-1";
  m["createdAtMs"] = 5;
  m["createdBy"] = Json{{"app", "varnolet-desktop"}, {"appVersion", "1.0.1"}, {"platform", "windows"}};
  m["requires"] = Json{{"minPhoneApp", "1.0.0"}, {"minDesktopApp", "1.2.0"}};
  m["producer"] = Json{{"app", "varnolet-desktop"}, {"appVersion", "1.0.1"}, {"whisperModel", "base.en"}, {"timingVersion", 3}};
  Json chapters = Json::array();
  for (int i = 0; i < 3; ++i) {
    // The chapters tile the book without gaps: chapter 1 runs from 1000 to 2000, and the three
    // together end at 3000, the book's durationMs. Each one names its own file, as separateFiles
    // needs.
    chapters.push_back(Json{{"chapterId", "c" + std::to_string(i)}, {"ordinal", i}, {"startMs", i * 1000},
                            {"endMs", (i + 1) * 1000}, {"durationMs", 1000}, {"fileId", "f" + std::to_string(i)}});
  }
  m["book"] = Json{{"title", "Book"}, {"category", "fiction"}, {"durationMs", 3000}, {"topology", "separateFiles"},
                   {"chapters", chapters}};
  Json files = Json::array();
  for (int i = 0; i < 3; ++i) {
    // The temporary string behind c_str() lives until the end of the statement, and file copies
    // its text into the Json, so no pointer is left dangling.
    Json audio = file(("audio/" + std::to_string(i) + ".mp3").c_str(), "audio");
    audio["fileId"] = "f" + std::to_string(i);
    audio["mime"] = "audio/mpeg";
    files.push_back(audio);
  }
  // Only c0 and c1 get a transcript. The transcript offset case depends on c2 having none.
  for (int i = 0; i < 2; ++i) {
    Json transcript = file(("transcripts/" + std::to_string(i) + ".json").c_str(), "transcript");
    transcript["chapterId"] = "c" + std::to_string(i);
    files.push_back(transcript);
  }
  Json cover = file("cover.png", "cover");
  cover["mime"] = "image/png";
  files.push_back(cover);
  m["files"] = files;
  return m;
}

// "ok" or "<problem>: <field>".
std::string parsed(const Json& m, BundleReaderApp app = BundleReaderApp::desktop,
                   std::optional<QString> own = std::nullopt) {
  // Only BundleManifestException becomes text. Another exception, such as a JSON type error
  // leaking out of the parser, would escape and fail the test instead of passing as a verdict.
  try {
    BundleManifest::parse(m, app, own);
    return "ok";
  } catch (const BundleManifestException& e) {
    return (problemName(e.problem()) + QStringLiteral(": ") + e.field()).toStdString();
  }
}

using Change = std::function<void(Json&)>;

TEST(BundleManifest, ParsesTheBaseAndRoundTripsItsJson) {
  // The reader's own version equals minDesktopApp, so this also shows that an equal version is
  // enough.
  const BundleManifest m = BundleManifest::parse(baseManifest(), BundleReaderApp::desktop, QStringLiteral("1.2.0"));
  EXPECT_EQ(m.audio().size(), 3u);
  EXPECT_EQ(m.transcripts().size(), 2u);
  EXPECT_EQ(m.cover()->path, "cover.png");
  // The second parse reads as a phone without a version and must still give an equal manifest, so
  // the reader's identity leaves no trace in the parsed value.
  EXPECT_EQ(BundleManifest::parse(m.toJson(), BundleReaderApp::phone, std::nullopt), m);
  // ordered_json counts key order when it compares objects, so both sides go through canonicalJson
  // first.
  EXPECT_EQ(canonicalJson(m.toJson()), canonicalJson(baseManifest()));
  EXPECT_EQ(BundleManifestException(BundleProblem::damaged, "book.chapters.time").toString(),
            "BundleManifestException(damaged: book.chapters.time)");
}

TEST(BundleManifest, EachRuleNamesItsFieldAndKind) {
  // Appends n optional files at x/0 up to x/(n-1). Their role is unknown to the parser, and the
  // optional flag is what makes it acceptable: without it the same role gives "newer: files.role".
  // With n = 65 the last path is x/64 and the count is refused.
  const auto extra = [](Json& m, int n) {
    for (int i = 0; i < n; ++i) {
      Json x = file(("x/" + std::to_string(i)).c_str(), "notes");
      x["optional"] = true;
      m["files"].push_back(x);
    }
  };
  const struct {
    // Printed only when the case fails, to tell the table rows apart.
    const char* name;
    Change change;
    std::string result;
  } cases[] = {
      {"bundleVersion 2", [](Json& m) { m["bundleVersion"] = 2; }, "newer: bundleVersion"},
      {"bundleVersion 0", [](Json& m) { m["bundleVersion"] = 0; }, "damaged: bundleVersion"},
      {"bundleVersion text", [](Json& m) { m["bundleVersion"] = "1"; }, "damaged: bundleVersion"},
      {"createdAtMs 5.0", [](Json& m) { m["createdAtMs"] = 5.0; }, "damaged: createdAtMs"},
      {"createdAtMs past 64 bits", [](Json& m) { m["createdAtMs"] = Json::parse("18446744073709551615"); },
       "damaged: createdAtMs"},
      {"book durationMs 3000.0", [](Json& m) { m["book"]["durationMs"] = 3000.0; }, "damaged: book.durationMs"},
      {"book title missing", [](Json& m) { m["book"].erase("title"); }, "damaged: book.title"},
      {"minDesktopApp 0.1.10", [](Json& m) { m["requires"]["minDesktopApp"] = "0.1.10"; }, "ok"},
      {"minDesktopApp 0.1", [](Json& m) { m["requires"]["minDesktopApp"] = "0.1"; }, "damaged: requires.minDesktopApp"},
      {"minDesktopApp suffix", [](Json& m) { m["requires"]["minDesktopApp"] = "0.1.0+1"; }, "damaged: requires.minDesktopApp"},
      {"timingVersion 2", [](Json& m) { m["producer"]["timingVersion"] = 2; }, "damaged: producer.timingVersion"},
      {"no producer", [](Json& m) { m.erase("producer"); }, "damaged: producer.timingVersion"},
      {"producer without transcripts",
       [](Json& m) {
         // Drops the transcripts but leaves the producer block, which is then refused. Together
         // with the "no producer" case this ties the two both ways: transcripts need a producer,
         // and a producer needs transcripts.
         Json files = Json::array();
         for (const Json& f : m["files"]) {
           if (f["role"] != "transcript") files.push_back(f);
         }
         m["files"] = files;
       },
       "damaged: producer"},
      {"producer app missing", [](Json& m) { m["producer"].erase("app"); }, "damaged: producer"},
      {"unknown role", [](Json& m) { m["files"].push_back(file("x/0", "notes")); }, "newer: files.role"},
      {"unknown role after a non-object",
       [](Json& m) {
         // The malformed entry comes first and the unknown role last, yet the unknown role is
         // reported. A manifest from a newer app is thus recognised as newer even when an earlier
         // entry makes no sense to this parser. Alone, a non-object entry gives "damaged: files".
         m["files"].insert(m["files"].begin(), 5);
         m["files"].push_back(file("x/0", "notes"));
       },
       "newer: files.role"},
      {"a non-object file", [](Json& m) { m["files"].push_back(5); }, "damaged: files"},
      {"one optional extra", [&](Json& m) { extra(m, 1); }, "ok"},
      {"extra at x/01",
       [](Json& m) {
         // The leading zero is the point: index 1 is written x/1, so x/01 is not an accepted
         // spelling of it.
         Json x = file("x/01", "notes");
         x["optional"] = true;
         m["files"].push_back(x);
       },
       "damaged: files.optional.path"},
      {"second extra at x/0",
       [](Json& m) {
         // The report is files.path and not files.path.unique, so the second entry already fails
         // on its own path, before the duplicate counts.
         for (int i = 0; i < 2; ++i) {
           Json x = file("x/0", "notes");
           x["optional"] = true;
           m["files"].push_back(x);
         }
       },
       "damaged: files.path"},
      {"65 extras", [&](Json& m) { extra(m, 65); }, "damaged: files.optional.count"},
      {"1-byte transcript", [](Json& m) { m["files"][3]["size"] = 1; }, "damaged: files.size"},
      {"empty cover", [](Json& m) { m["files"][5]["size"] = 0; }, "damaged: files.size"},
      {"chapter ids in two cases", [](Json& m) { m["book"]["chapters"][1]["chapterId"] = "C0"; }, "damaged: book.chapters.chapterId"},
      {"device chapter id", [](Json& m) { m["book"]["chapters"][1]["chapterId"] = "NUL"; }, "damaged: book.chapters.id"},
      {"device file id", [](Json& m) { m["book"]["chapters"][1]["fileId"] = "Com7"; }, "damaged: book.chapters.id"},
      {"chapter not a wire id", [](Json& m) { m["book"]["chapters"][1]["chapterId"] = "a b"; }, "damaged: book.chapters"},
      {"ordinal out of place", [](Json& m) { m["book"]["chapters"][1]["ordinal"] = 2; }, "damaged: book.chapters.ordinal"},
      {"title of spaces", [](Json& m) { m["book"]["title"] = "   "; }, "damaged: book.title"},
      {"title 500 with spaces", [](Json& m) { m["book"]["title"] = "  " + std::string(500, 't') + "  "; }, "ok"},
      {"title 501", [](Json& m) { m["book"]["title"] = std::string(501, 't'); }, "damaged: book.title"},
      {"release year 10000", [](Json& m) { m["book"]["releaseYear"] = 10000; }, "damaged: book.releaseYear"},
      {"author null", [](Json& m) { m["book"]["author"] = nullptr; }, "ok"},
      {"unknown identity scheme", [](Json& m) { m["book"]["identity"] = Json{{"scheme", "x"}, {"value", "v"}}; },
       "damaged: book.identity.scheme"},
      {"identity value with a space", [](Json& m) { m["book"]["identity"] = Json{{"scheme", "src1"}, {"value", "a b"}}; },
       "damaged: book.identity.value"},
      {"a gap in separate files", [](Json& m) { m["book"]["chapters"][1]["startMs"] = 1001; m["book"]["chapters"][1]["endMs"] = 2001; },
       "damaged: book.chapters.time"},
      // The end a sum past the integer range would wrap to is no end at all.
      {"a duration at the integer limit", [](Json& m) {
         // Here start is 1000 and the duration is the largest 64-bit value. Their sum would wrap
         // to the smallest value plus 999, which is exactly the endMs set below. A check that
         // simply added and compared would find the times consistent, so this case needs one that
         // notices the overflow.
         const std::int64_t start = m["book"]["chapters"][1]["startMs"].get<std::int64_t>();
         m["book"]["chapters"][1]["durationMs"] = std::numeric_limits<std::int64_t>::max();
         // The start is added before 1 is subtracted. Taking 1 from the smallest value first would
         // itself overflow.
         m["book"]["chapters"][1]["endMs"] = std::numeric_limits<std::int64_t>::min() + start - 1;
       },
       "damaged: book.chapters.time"},
      {"separate files sharing an id in two cases", [](Json& m) { m["book"]["chapters"][1]["fileId"] = "F0"; },
       "damaged: book.topology"},
      {"single file with three chapters", [](Json& m) { m["book"]["topology"] = "singleFile"; }, "damaged: book.topology"},
      {"unknown topology", [](Json& m) { m["book"]["topology"] = "single"; }, "damaged: book.topology"},
      {"only a cover",
       [](Json& m) {
         // Without this the missing transcripts would make the producer the reported field, as in
         // the case above, and files.content would not be reached.
         m.erase("producer");
         // The cover is copied out before the array that holds it is replaced.
         Json cover = m["files"][5];
         m["files"] = Json::array({cover});
       },
       "damaged: files.content"},
      {"two transcripts of one chapter",
       [](Json& m) {
         // Chapter and path change together, so the entry agrees with itself and only the clash
         // with the first transcript is left to report.
         m["files"][4]["chapterId"] = "c0";
         m["files"][4]["path"] = "transcripts/0.json";
       },
       "damaged: files.path.unique"},
      {"audio for no chapter", [](Json& m) { m["files"].erase(2); }, "damaged: audio.fileId"},
      {"a transcript offset for a chapter without transcript",
       [](Json& m) { m["transcriptOffset"] = Json{{"offsetMs", 100}, {"chapterId", "c2"}, {"stamp", "0123456789abcdef"}, {"words", 5}, {"speed", 1.0}}; },
       "ok"},
      {"wrong sha", [](Json& m) { m["files"][0]["sha256"] = std::string(64, 'A'); }, "damaged: files.sha256"},
      {"negative creation time", [](Json& m) { m["createdAtMs"] = -1; }, "damaged: createdAtMs"},
      {"bundle id with a dot", [](Json& m) { m["bundleId"] = "a.b"; }, "damaged: bundleId"},
      {"empty creator app", [](Json& m) { m["createdBy"]["app"] = ""; }, "damaged: createdBy.app"},
  };
  for (const auto& c : cases) {
    // A new base for each case keeps one edit from leaking into the next.
    Json m = baseManifest();
    c.change(m);
    EXPECT_EQ(parsed(m), c.result) << c.name;
  }
}

TEST(BundleManifest, EmbeddedTimelinesMayEndFiftyMsPastTheBook) {
  Json m = baseManifest();
  // The only file kept below is an audio file, and a producer without transcripts is refused.
  m.erase("producer");
  m["book"]["topology"] = "embeddedTimeline";
  m["book"]["durationMs"] = 60000;
  Json chapters = Json::array();
  chapters.push_back(Json{{"chapterId", "a"}, {"ordinal", 0}, {"startMs", 0}, {"endMs", 30000}, {"durationMs", 30000}, {"fileId", "f0"}});
  // Both chapters share f0, one after the other on the same timeline. The last ends at 60050,
  // exactly 50 ms past the book's 60000, which is still accepted.
  chapters.push_back(Json{{"chapterId", "b"}, {"ordinal", 1}, {"startMs", 30000}, {"endMs", 60050}, {"durationMs", 30050}, {"fileId", "f0"}});
  m["book"]["chapters"] = chapters;
  // The one audio entry serves both chapters through its fileId f0.
  Json audio = m["files"][0];
  audio["path"] = "audio/0.mp3";
  m["files"] = Json::array({audio});
  EXPECT_EQ(parsed(m), "ok");
  // End and duration move together, so start plus duration still equals the end (30000 + 30051 =
  // 60051). Only the limit is broken, by one millisecond.
  m["book"]["chapters"][1]["endMs"] = 60051;
  m["book"]["chapters"][1]["durationMs"] = 30051;
  EXPECT_EQ(parsed(m), "damaged: book.chapters.time");
  // The end is still 51 ms past the book, yet the topology is reported, so that rule is checked
  // before the times. F0 and f0 do not count as the one shared file here.
  m["book"]["chapters"][1]["fileId"] = "F0";
  EXPECT_EQ(parsed(m), "damaged: book.topology");
  // A single remaining chapter does not qualify as an embedded timeline either.
  m["book"]["chapters"].erase(1);
  EXPECT_EQ(parsed(m), "damaged: book.topology");
}

TEST(BundleManifest, TheReadersOwnVersionAgainstTheRequiredOne) {
  const Json m = baseManifest();  // minDesktopApp 1.2.0
  // 1.1.9 is below 1.2.0, and the kind is "newer": the manifest is sound, but this reader is too
  // old for it.
  EXPECT_EQ(parsed(m, BundleReaderApp::desktop, QStringLiteral("1.1.9")), "newer: requires");
  // An own version that is not three plain numbers does not block the import: "unknown" and "1.2"
  // pass. The manifest's own minimum is held to a stricter form, where "0.1" and "0.1.0+1" are
  // damaged.
  for (const char* own : {"1.2.0+7", "unknown", "1.2", "2.0.0"}) {
    EXPECT_EQ(parsed(m, BundleReaderApp::desktop, QString::fromLatin1(own)), "ok") << own;
  }
  EXPECT_EQ(parsed(m, BundleReaderApp::desktop, std::nullopt), "ok");
  // The phone is measured against minPhoneApp 1.0.0, so 1.1.9 is enough even though the desktop
  // minimum is higher.
  EXPECT_EQ(parsed(m, BundleReaderApp::phone, QStringLiteral("1.1.9")), "ok");
}

Json withEbook() {
  Json m = baseManifest();
  // The hash must equal the sha256 of the ebook_source entry, which file sets to the same kSha.
  // The sourceExt decides that entry's path, so changing it alone makes files.path fail.
  m["ebook"] = Json{{"hash", kSha}, {"format", "epub"}, {"sourceExt", "epub"}, {"readerOnly", false}, {"documentVersion", 1}};
  m["files"].push_back(file("ebook/source.epub", "ebook_source"));
  // Pushed last on purpose: the "no document" case erases the last file.
  m["files"].push_back(file("ebook/document.json", "ebook_document"));
  return m;
}

TEST(BundleManifest, EbookBlockRules) {
  EXPECT_EQ(parsed(withEbook()), "ok");
  // Adds the three things an aligned book needs together: the file, its version and a timeline
  // with one span per chapter, here with the same starts and durations as the base chapters. The
  // failing cases call it first and then spoil one part.
  const auto aligned = [](Json& m) {
    m["files"].push_back(file("ebook/aligned.json", "ebook_aligned"));
    m["ebook"]["alignedVersion"] = 5;
    m["ebook"]["timeline"] = Json::array({Json{{"startMs", 0}, {"durationMs", 1000}}, Json{{"startMs", 1000}, {"durationMs", 1000}},
                                          Json{{"startMs", 2000}, {"durationMs", 1000}}});
  };
  const struct {
    const char* name;
    Change change;
    std::string result;
  } cases[] = {
      {"aligned", aligned, "ok"},
      {"alignedVersion 4", [&](Json& m) { aligned(m); m["ebook"]["alignedVersion"] = 4; }, "damaged: ebook.alignedVersion"},
      {"alignedVersion 6", [&](Json& m) { aligned(m); m["ebook"]["alignedVersion"] = 6; }, "newer: ebook.alignedVersion"},
      {"aligned without version", [&](Json& m) { aligned(m); m["ebook"].erase("alignedVersion"); }, "damaged: ebook.alignedVersion"},
      {"aligned but reader only", [&](Json& m) { aligned(m); m["ebook"]["readerOnly"] = true; }, "damaged: ebook.readerOnly"},
      {"aligned without timeline", [&](Json& m) { aligned(m); m["ebook"].erase("timeline"); }, "damaged: ebook.timeline"},
      {"timeline of two", [&](Json& m) { aligned(m); m["ebook"]["timeline"].erase(2); }, "damaged: ebook.timeline"},
      {"quality 1.5", [](Json& m) { m["ebook"]["quality"] = 1.5; }, "damaged: ebook.quality"},
      {"other read-along source", [](Json& m) { m["ebook"]["readAlongSource"] = "audio"; }, "ok"},
      {"source digest differs", [](Json& m) { m["ebook"]["hash"] = std::string(64, 'b'); }, "damaged: ebook.hash"},
      {"upper-case extension", [](Json& m) { m["ebook"]["sourceExt"] = "EPUB"; }, "damaged: files.path"},
      {"no document", [](Json& m) { m["files"].erase(m["files"].size() - 1); }, "damaged: ebook"},
      {"asset names", [](Json& m) { m["files"].push_back(file("ebook/assets/12_345.png", "ebook_asset")); }, "ok"},
      {"two assets of one name",
       [](Json& m) {
         // An asset's path follows from its name, so two assets of one name collide on the path.
         m["files"].push_back(file("ebook/assets/12_345.png", "ebook_asset"));
         m["files"].push_back(file("ebook/assets/12_345.png", "ebook_asset"));
       },
       "damaged: files.path.unique"},
      {"pipelineVersion 0", [](Json& m) { m["ebook"]["pipelineVersion"] = 0; }, "damaged: ebook.pipelineVersion"},
      {"documentVersion 2", [](Json& m) { m["ebook"]["documentVersion"] = 2; }, "newer: ebook.documentVersion"},
      {"no ebook block", [](Json& m) { m.erase("ebook"); }, "damaged: files.path"},
  };
  for (const auto& c : cases) {
    Json m = withEbook();
    c.change(m);
    EXPECT_EQ(parsed(m), c.result) << c.name;
  }
  Json other = withEbook();
  // An unknown source is no error, but it is not kept either: the parsed field stays empty.
  other["ebook"]["readAlongSource"] = "audio";
  EXPECT_FALSE(BundleManifest::parse(other, BundleReaderApp::desktop, std::nullopt).ebook->readAlongSource);
}

TEST(BundleManifest, RequiresRiseForNewerAudioTypes) {
  const BundleRequires base{"1.0.0", "0.1.0"};
  EXPECT_EQ(bundleRequiresFor(base, {"audio/mpeg"}), base);
  // One newer type in the list is enough to raise both minimums. The parentheses around the
  // expected value keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(bundleRequiresFor(base, {"audio/mpeg", "audio/webm"}), (BundleRequires{"1.3.4", "0.1.1"}));
  // A base that is already higher stays as it is: a type can raise a minimum but does not lower
  // it.
  EXPECT_EQ(bundleRequiresFor({"2.0.0", "0.2.0"}, {"audio/x-ms-wma"}), (BundleRequires{"2.0.0", "0.2.0"}));
}

}  // namespace
}  // namespace vn::sync
