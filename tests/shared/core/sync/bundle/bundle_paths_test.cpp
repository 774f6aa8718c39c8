// Entry paths by role, the MIME tables, name rules, the export file name and
// the cut of bundle texts at cluster boundaries.
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/wire_errors.h"

#include <gtest/gtest.h>

namespace vn::sync {
namespace {

// Checks the names a bundle gives its entries and its export file, and where its texts may be cut.
// Small builders make a chapter or a BundleEntryFields, and path hands them to bundleEntryPathFor,
// where an empty result means that the role and fields give no entry path. Tables hold the
// expected values, empty ones included. The chapter times are fixed, since ids, ordinals and file
// ids decide the results here.
WireChapter chapter(const char* id, qint64 ordinal, const char* fileId) {
  return WireChapter{id, ordinal, 0, 1000, 1000, fileId, std::nullopt};
}

std::optional<QString> path(const std::vector<WireChapter>& chapters, const char* role, BundleEntryFields fields,
                            WireTopology topology = WireTopology::separateFiles) {
  // The topology comes last with a default, so the table can leave it out. Only the m4a and m4b
  // checks pass another one.
  return bundleEntryPathFor(chapters, role, topology, fields);
}

// One field set; the rest absent.
template <class T>
BundleEntryFields with(std::optional<T> BundleEntryFields::*field, T value) {
  BundleEntryFields fields;
  // The member pointer picks which optional to fill, so one template serves string and integer
  // fields alike.
  fields.*field = std::move(value);
  return fields;
}
// The type is spelled out because it could not be deduced from both a QString member and a const
// char* argument.
BundleEntryFields chapterField(const char* id) { return with<QString>(&BundleEntryFields::chapterId, id); }
BundleEntryFields mimeField(const char* mime) { return with<QString>(&BundleEntryFields::mime, mime); }
BundleEntryFields extField(const char* ext) { return with<QString>(&BundleEntryFields::sourceExt, ext); }
BundleEntryFields assetField(const char* name) { return with<QString>(&BundleEntryFields::assetName, name); }
BundleEntryFields optionalField(int index) { return with<int>(&BundleEntryFields::optionalIndex, index); }
BundleEntryFields audioFields(const char* fileId, std::optional<QString> mime) {
  BundleEntryFields fields = with<QString>(&BundleEntryFields::fileId, fileId);
  // An absent mime stays absent, which lets the table test audio without one.
  fields.mime = std::move(mime);
  return fields;
}

TEST(BundleEntryPaths, FollowFromEachRole) {
  // Files f1 and f3 are each named by two chapters, so five chapters give three files, each listed
  // once. An audio path takes its number from that list (f2 is audio/1), while a transcript takes
  // the chapter's ordinal: c12 stands fourth here but gives transcripts/12.json. Ordinal 10000
  // gives no path.
  const std::vector<WireChapter> chapters{chapter("c2", 2, "f1"), chapter("c0", 0, "f1"), chapter("c1", 1, "f2"),
                                          chapter("c12", 12, "f3"), chapter("big", 10'000, "f3")};
  EXPECT_EQ(bundleAudioFileOrder(chapters), (QStringList{"f1", "f2", "f3"}));
  const struct {
    const char* role;
    BundleEntryFields fields;
    std::optional<QString> path;
  } cases[] = {
      {"transcript", chapterField("c12"), "transcripts/12.json"},
      {"transcript", chapterField("big"), std::nullopt},
      {"transcript", chapterField("nope"), std::nullopt},
      {"transcript", BundleEntryFields(), std::nullopt},
      {"audio", audioFields("f1", "audio/mpeg"), "audio/0.mp3"},
      {"audio", audioFields("f2", "audio/mpeg"), "audio/1.mp3"},
      {"audio", audioFields("f9", "audio/mpeg"), std::nullopt},
      {"audio", audioFields("f1", "audio/x-unknown"), std::nullopt},
      {"audio", audioFields("f1", std::nullopt), std::nullopt},
      {"cover", mimeField("image/png"), "cover.png"},
      {"cover", mimeField("image/gif"), std::nullopt},
      {"ebook_source", extField("azw3"), "ebook/source.azw3"},
      {"ebook_source", extField("EPUB"), std::nullopt},
      {"ebook_document", BundleEntryFields(), "ebook/document.json"},
      {"ebook_aligned", BundleEntryFields(), "ebook/aligned.json"},
      {"ebook_asset", assetField("12_345.png"), "ebook/assets/12_345.png"},
      {"ebook_asset", assetField("0123456789abcdef.svg"), "ebook/assets/0123456789abcdef.svg"},
      {"ebook_asset", assetField("0123456789ABCDEF.svg"), std::nullopt},
      {"ebook_asset", assetField("1234567_1.png"), std::nullopt},
      {"ebook_asset", assetField("cover.png"), std::nullopt},
      {"ebook_asset", assetField("1_1.gif"), "ebook/assets/1_1.gif"},
      {"notes", optionalField(2), "x/2"},
      {"notes", optionalField(64), std::nullopt},
      {"notes", BundleEntryFields(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path(chapters, c.role, c.fields), c.path) << c.role;
  const std::vector<WireChapter> one{chapter("c0", 0, "f0")};
  // File, MIME type and chapter are the same in both checks, so the topology alone turns m4a into
  // m4b.
  EXPECT_EQ(path(one, "audio", audioFields("f0", "audio/mp4"), WireTopology::singleFile), "audio/0.m4a");
  EXPECT_EQ(path(one, "audio", audioFields("f0", "audio/mp4"), WireTopology::embeddedTimeline), "audio/0.m4b");
}

TEST(BundleEntryPaths, MimeTablesAndIdRules) {
  // Extensions are accepted with a leading dot and in upper case. MIME types are matched exactly,
  // as the AUDIO/MPEG check below shows.
  EXPECT_EQ(mimeForBundleExtension(".M4B"), QString("audio/mp4"));
  EXPECT_EQ(mimeForBundleExtension("oga"), QString("audio/ogg"));
  EXPECT_FALSE(mimeForBundleExtension("mp2"));
  EXPECT_EQ(bundleExtensionForMime("audio/x-ms-wma", WireTopology::singleFile), QString("wma"));
  EXPECT_FALSE(bundleExtensionForMime("AUDIO/MPEG", WireTopology::singleFile));
  for (const char* device : {"con", "PRN", "Aux", "nul", "com1", "LPT9"}) EXPECT_TRUE(isWindowsDeviceName(device)) << device;
  // Only the whole name counts: "console" merely begins with a device name, and "com10" has one
  // digit too many.
  for (const char* id : {"console", "com10", "lpt", "c0"}) EXPECT_FALSE(isWindowsDeviceName(id)) << id;
}

TEST(ExportFileName, SlugsTheTitleWithinItsLimits) {
  // Each run of spaces and punctuation becomes one "-", so ", Vol. 1" turns into "-Vol-1". Only
  // the first eight characters of the bundle id are used.
  EXPECT_EQ(exportFileName("The Count of Monte Cristo, Vol. 1", "3f2a9c1e-0000-4000-8000-000000000000"),
            "Varnolet-The-Count-of-Monte-Cristo-Vol-1-3f2a9c1e.varnolet");
  // A title with nothing usable in it falls back to "Book", and an id shorter than eight
  // characters is used whole.
  EXPECT_EQ(exportFileName("?!, ...", "abc"), "Varnolet-Book-abc.varnolet");
  const auto slugOf = [](const QString& title) {
    const QString name = exportFileName(title, "12345678");
    // Strips the nine-character prefix and the fixed tail, leaving just the slug.
    return name.mid(9, name.size() - 9 - QStringLiteral("-12345678.varnolet").size());
  };
  EXPECT_EQ(slugOf(QString(70, QLatin1Char('a'))), QString(60, QLatin1Char('a')));
  // Sixty characters take 180 bytes, so the character limit applies. At four bytes each, 50
  // characters make 200 bytes and a 51st would make 204, so there the byte limit cuts first.
  EXPECT_EQ(slugOf(QString(70, QChar(0x4E2D))).size(), 60);                      // three bytes each
  EXPECT_EQ(slugOf(QString::fromUcs4(std::u32string(70, U'\U00020000').c_str())).toUcs4().size(), 50);  // four bytes each
  // A cut right after a "-" drops it.
  EXPECT_EQ(slugOf(QString(59, QLatin1Char('a')) + " bcd"), QString(59, QLatin1Char('a')));
  // A letter keeps its marks; a consonant, virama and consonant stay one cluster.
  const QString accented = QString(59, QLatin1Char('a')) + QStringLiteral(" e\u0301\u0301");
  // The "-" is the 60th character, so the accented letter no longer fits, and the "-" left at the
  // end goes too.
  EXPECT_EQ(slugOf(accented), QString(59, QLatin1Char('a')));
  const QString devanagari = QString(58, QLatin1Char('a')) + QStringLiteral(" \u0915\u094D\u0937");
  // One place is left after the "-", enough for the first consonant but not for the
  // three-character cluster. The cluster is left out whole.
  EXPECT_EQ(slugOf(devanagari), QString(58, QLatin1Char('a')));
  EXPECT_EQ(slugOf(QStringLiteral("\u0915\u094D\u0937")), QStringLiteral("\u0915\u094D\u0937"));
}

TEST(CutBundleText, NeverSplitsACluster) {
  // The limit counts code points, but the cut moves back to a cluster boundary: two flags are four
  // code points, so a limit of 3 keeps one flag, and "\r\n" is dropped as a pair. A joiner binds
  // "b" to "c", leaving only "a". If the very first cluster exceeds the limit, it is cut inside,
  // so limit 1 gives a bare "e".
  const struct {
    QString text;
    int maxRunes;
    QString cut;
  } cases[] = {
      {"abc", 5, "abc"},
      {QStringLiteral("e\u0301x"), 2, QStringLiteral("e\u0301")},
      {QStringLiteral("e\u0301x"), 1, "e"},
      {QString::fromUcs4(U"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"), 3, QString::fromUcs4(U"\U0001F1EB\U0001F1F7")},
      {"ab\r\ncd", 3, "ab"},
      {QStringLiteral("ab\u200Dc"), 3, "a"},
      {QStringLiteral("a\u0915\u094D\u0937b"), 3, "a"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cutBundleText(c.text, c.maxRunes), c.cut) << c.text.toStdString() << " " << c.maxRunes;
  try {
    cutBundleText("a", -1);
    // Without this a call that throws nothing would let the test pass.
    FAIL() << "no error";
  } catch (const WireRangeError& e) {
    EXPECT_EQ(e.name(), "maxRunes");
  }
}

}  // namespace
}  // namespace vn::sync
