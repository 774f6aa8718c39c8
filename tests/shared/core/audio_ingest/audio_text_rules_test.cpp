// Pure rules over texts: OverDrive markers, audio file names and titles, and
// cover image names.
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/audio_ingest/audio_probe.h"
#include "shared/core/audio_ingest/book_covers.h"
#include "shared/core/audio_ingest/overdrive_markers.h"

#include <gtest/gtest.h>

namespace vn::audioingest {
namespace {

// Feeds literal texts to pure functions and compares their results, without files, processes or an
// event loop. Marker texts become a list ordered by start, file names and tags become book and
// chapter titles, and image names become ranks from which one cover is picked. The helper builds
// one well-formed marker, so most marker tests need to vary only its name and time.
QString marker(const QString& name, const QString& time) {
  return QStringLiteral("<Marker><Name>%1</Name><Time>%2</Time></Marker>").arg(name, time);
}

TEST(OverDriveMarkersTest, ReadsClockTextsInWholeMilliseconds) {
  // Two parts are minutes and seconds, three add hours: 12:34.500 is 754.5 s, so 754500 ms, and
  // 1:02:03 is 3600 + 120 + 3 = 3723 s.
  const QString text = "<Markers>" + marker("One", "0:00.000") + marker("Two", "12:34.500") +
                       marker("Three", "1:02:03") + "</Markers>";
  const std::vector<OverDriveMarker> expected{{"One", 0}, {"Two", 754500}, {"Three", 3723000}};
  EXPECT_EQ(parseOverDriveMarkers(text), expected);
  // Without an hours part the minutes may pass 59: 75 * 60 + 30 = 4530 s.
  EXPECT_EQ(parseOverDriveMarkers(marker("Long", "75:30")), (std::vector<OverDriveMarker>{{"Long", 4530000}}));
  // The digits after the point are a decimal fraction, so .25 is 250 ms and not 25.
  EXPECT_EQ(parseOverDriveMarkers(marker("Half", "0:01.25")), (std::vector<OverDriveMarker>{{"Half", 1250}}));
}

TEST(OverDriveMarkersTest, SortsByStartAndKeepsTheFirstOfEqualStarts) {
  // Both "B" markers start at 60000 ms; the one that stands first in the text wins, although the
  // list is sorted afterwards.
  const QString text = marker("B", "1:00") + marker("A", "0:00") + marker("B again", "1:00");
  EXPECT_EQ(parseOverDriveMarkers(text), (std::vector<OverDriveMarker>{{"A", 0}, {"B", 60000}}));
}

TEST(OverDriveMarkersTest, OneUnreadableTimeEmptiesTheWholeList) {
  // Minutes of 75 are refused here because an hours part is present, unlike "75:30" above. The
  // good marker A is lost as well: the result is the full list or nothing.
  for (const QString& bad : {QStringLiteral("1:75:00"), QStringLiteral("0:60"), QStringLiteral("soon"), QString()}) {
    EXPECT_TRUE(parseOverDriveMarkers(marker("A", "0:00") + marker("B", bad)).empty()) << bad.toStdString();
  }
  // A marker without a time element counts as one with an unreadable time.
  EXPECT_TRUE(parseOverDriveMarkers(marker("A", "0:00") + "<Marker><Name>B</Name></Marker>").empty());
  EXPECT_TRUE(parseOverDriveMarkers("<Markers></Markers> no markers").empty());
}

TEST(OverDriveMarkersTest, DecodesReferencesOutsideCdataOnlyAndFoldsWhiteSpace) {
  // Tag names match in any case. In the first name, the CDATA part keeps its "&amp;" literally,
  // while outside it the hexadecimal 41 becomes A and the decimal 66 becomes B. The unknown name
  // and the reference to character 0 stay as written.
  const QString text =
      "<marker><name><![CDATA[Tom &amp; Jerry]]> &amp; &#x41;&#66; &bogus; &#0;</name><TIME>0:00</TIME></marker>"
      "<Marker><Name>\n   Chapter\n\tTwo  </Name><Time> 0:05 </Time></Marker>";
  const std::vector<OverDriveMarker> markers = parseOverDriveMarkers(text);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].name, "Tom &amp; Jerry & AB &bogus; &#0;");
  EXPECT_EQ(markers[1].name, "Chapter Two");
  EXPECT_EQ(markers[1].startMs, 5000);
}

TEST(AudioFileNamesTest, KnowsImportableAndProtectedExtensions) {
  // The counts pin the lists, so adding or removing an extension means changing the number here
  // too.
  EXPECT_EQ(importableAudioExtensions().size(), 17);
  EXPECT_EQ(drmProtectedAudioExtensions().size(), 4);
  EXPECT_TRUE(isSupportedAudioFileName("track01.MP3"));
  EXPECT_TRUE(isSupportedAudioFileName("C:\\books\\a.webma"));
  // A protected extension is known but not supported; the two questions are answered separately.
  EXPECT_FALSE(isSupportedAudioFileName("book.AAX"));
  EXPECT_TRUE(isDrmProtectedAudioFileName("book.AAX"));
  EXPECT_FALSE(isDrmProtectedAudioFileName("book.m4b"));
  EXPECT_FALSE(isSupportedAudioFileName("noextension"));
  // Without an extension the MIME type given as second argument decides, in any letter case, and a
  // video type does not qualify.
  EXPECT_TRUE(isSupportedAudioFileName("noextension", QStringLiteral("Audio/MPEG")));
  EXPECT_FALSE(isSupportedAudioFileName("noextension", QStringLiteral("video/mp4")));
}

TEST(AudioFileNamesTest, BookTitleFromDisplayNames) {
  struct Case {
    QStringList names;
    QString title;
  };
  // Names that differ in their number give the shared part, without the trailing dash or bracket.
  // Where too little is shared, as with "01" and "02", the first name serves without folder and
  // extension. A leading dot does not start an extension, so ".hidden" stays whole, and blank
  // names fall back to "Audiobook".
  const std::vector<Case> cases{
      {{"Book Title - 01.mp3", "Book Title - 02.mp3", "Book Title - 10.mp3"}, "Book Title"},
      {{"Part1.mp3", "Intro.mp3"}, "Part1"},
      {{"folder/Only One.m4b"}, "Only One"},
      {{"", "  "}, "Audiobook"},
      {{".hidden"}, ".hidden"},
      {{}, "Audiobook"},
      {{"01.mp3", "02.mp3"}, "01"},
      {{"Saga (1).mp3", "Saga (2).mp3"}, "Saga"},
  };
  for (const Case& c : cases) EXPECT_EQ(titleFromAudioDisplayNames(c.names), c.title) << c.names.join("|").toStdString();
}

TEST(AudioFileNamesTest, ChapterTitlesFromFileNames) {
  // One absent tag title for each of the five files, so the titles come from the file names alone.
  const std::vector<std::optional<QString>> none(5);
  // The book title and track number are stripped when a name follows them. A bare number becomes
  // the chapter number, so "01.mp3" in third place is still Chapter 1. "--" has nothing better to
  // offer and stays.
  EXPECT_EQ(chapterTitlesForFiles("My Book", {"My Book - 03 - The Storm.mp3", "007.mp3", "01.mp3", "Side_A.mp3", "--.mp3"},
                                  none),
            (QStringList{"The Storm", "Chapter 7", "Chapter 1", "Side A", "--"}));
  // A blank name has no number either, so the file's position supplies it.
  EXPECT_EQ(chapterTitlesForFiles("", {"   .mp3"}, {std::nullopt}), QStringList{"Chapter 1"});
}

TEST(AudioFileNamesTest, TagTitlesOnlyWhenAllPresentDistinctAndNotTheBookTitle) {
  const QStringList files{"a.mp3", "b.mp3", "c.mp3"};
  EXPECT_EQ(chapterTitlesForFiles("Book", files, {" One ", "Two", "Three"}), (QStringList{"One", "Two", "Three"}));
  // The first and third tags are equal when case is ignored. One clash discards all the tags, not
  // just the repeated ones, and the file names take over.
  EXPECT_EQ(chapterTitlesForFiles("Book", files, {"Chapter 1", "Chapter 2", "chapter 1"}), (QStringList{"a", "b", "c"}));
  // " book " equals the book title once trimmed and compared without case.
  EXPECT_EQ(chapterTitlesForFiles("Book", files, {"One", " book ", "Three"}), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(chapterTitlesForFiles("Book", files, {"One", std::nullopt, "Three"}), (QStringList{"a", "b", "c"}));
}

TEST(AudioFileNamesTest, BookTitleFromProbeTags) {
  AudioProbe probe;
  probe.title = "Track Title";
  // The track title serves as book title only with 1 as second argument. With 2 there is no title
  // until an album is set.
  EXPECT_EQ(bookTitleFromProbe(probe, 1), "Track Title");
  EXPECT_EQ(bookTitleFromProbe(probe, 2), std::nullopt);
  probe.album = " The Album ";
  EXPECT_EQ(bookTitleFromProbe(probe, 2), "The Album");
}

TEST(CoverNamesTest, RanksCoverNamesIgnoringCase) {
  EXPECT_EQ(folderCoverRank("Cover.JPG"), 0);
  EXPECT_EQ(folderCoverRank("folder.webp"), 1);
  EXPECT_EQ(folderCoverRank("front.jpeg"), 2);
  EXPECT_EQ(folderCoverRank("AlbumArt_{ABC}_Large.jpg"), 3);
  // Album art needs the large variant; the small one gets no rank at all, so it is not even a last
  // resort.
  EXPECT_EQ(folderCoverRank("AlbumArtSmall.jpg"), std::nullopt);
  EXPECT_EQ(folderCoverRank("artwork.png"), 4);
  EXPECT_EQ(folderCoverRank("album.png"), 5);
  // A matching name is not enough without an accepted extension, and the next line shows the
  // reverse.
  EXPECT_EQ(folderCoverRank("cover.gif"), std::nullopt);
  EXPECT_EQ(folderCoverRank("scan.jpg"), std::nullopt);
}

TEST(CoverNamesTest, PicksTheBestRankFirstInCodeUnitOrder) {
  // Rank decides before list order: Cover.JPG has rank 0 and folder.png rank 1.
  EXPECT_EQ(pickFolderCover({"back.jpg", "folder.png", "Cover.JPG"}), "Cover.JPG");
  EXPECT_EQ(pickFolderCover({"AlbumArtSmall.jpg", "AlbumArt_large.jpg"}), "AlbumArt_large.jpg");
  EXPECT_EQ(pickFolderCover({"AlbumArtSmall.jpg"}), std::nullopt);
  // Both have the same rank, so the names are compared: "front.jpg" sorts before "front.png"
  // although it is listed second.
  EXPECT_EQ(pickFolderCover({"front.png", "front.jpg"}), "front.jpg");
  EXPECT_EQ(pickFolderCover({"scan.jpg", "booklet.pdf"}), std::nullopt);
}

}  // namespace
}  // namespace vn::audioingest
