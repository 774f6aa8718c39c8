// AudioProbe from FFprobe's JSON: durations and starts, stream choice, covers
// and videos, tag lookup, years and numbers, chapters and the OverDrive
// fallback.
#include "shared/core/audio_ingest/audio_probe.h"

#include "tests/support/audio/ingest_fixtures.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vn::audioingest {
namespace {

using Json = nlohmann::ordered_json;

// Feeds hand-written FFprobe JSON to AudioProbe::fromJson and compares the fields it fills, with
// no process or audio file involved. Plain cases go through this helper as text, while chapter and
// control character cases build the JSON with withChapters and chapter, which describe one aac
// stream of 10 s unless told otherwise. The inputs mix numbers with strings and include blank,
// missing and wrongly typed values, since the parser has to give a default for these and not
// throw. Chapter expectations list end, start and title in that order.
AudioProbe probeOf(const char* text) { return AudioProbe::fromJson("in.mp3", Json::parse(text)); }

TEST(AudioProbeJsonTest, DurationAndStartFallBackToTheChosenStream) {
  // 12.3456 s is 12345.6 ms and is rounded to 12346, not cut to 12345.
  const AudioProbe noFormat = probeOf(R"({"format":{},"streams":[{"index":0,"codec_type":"audio","codec_name":"mp3","duration":"12.3456"}]})");
  EXPECT_EQ(noFormat.durationMs, 12346);
  // A "0" in the format counts as unknown, so both values come from the stream: the number 5 gives
  // 5000 ms and the string "0.5" gives 500 ms.
  const AudioProbe zeroFormat = probeOf(
      R"({"format":{"duration":"0","start_time":"0"},"streams":[{"index":0,"codec_type":"audio","codec_name":"aac","duration":5,"start_time":"0.5"}]})");
  EXPECT_EQ(zeroFormat.durationMs, 5000);
  EXPECT_EQ(zeroFormat.startTimeMs, 500);
  // Text that is no number, a null and a string in place of the stream array all end as zero or
  // empty values.
  const AudioProbe odd = probeOf(R"({"format":{"duration":"abc","start_time":null},"streams":"no"})");
  EXPECT_EQ(odd.durationMs, 0);
  EXPECT_FALSE(odd.hasAudio);
  EXPECT_EQ(odd.audioStreamIndex, std::nullopt);
}

TEST(AudioProbeJsonTest, ChoosesTheDefaultAudioStreamThenTheLowestIndex) {
  // Stream 0 has the lowest index and the default flag but is marked to be discarded, and stream 1
  // has a blank codec name. Of the two left, stream 2 is the default and beats stream 3. Codec and
  // format names are put in lower case, while the profile keeps its spelling.
  const AudioProbe probe = probeOf(R"({"format":{"duration":"10","format_name":"MOV,MP4,m4a"},"streams":[
    {"index":3,"codec_type":"audio","codec_name":"opus"},
    {"index":1,"codec_type":"audio","codec_name":"  "},
    {"index":2,"codec_type":"audio","codec_name":"AAC","profile":"LC","sample_rate":"44100","channels":2,"disposition":{"default":1}},
    {"index":0,"codec_type":"audio","codec_name":"mp3","discard":"all","disposition":{"default":true}}]})");
  EXPECT_TRUE(probe.hasAudio);
  EXPECT_EQ(probe.audioStreamIndex, 2);
  EXPECT_EQ(probe.codecName, "aac");
  EXPECT_EQ(probe.profile, "LC");
  EXPECT_EQ(probe.formatName, "mov,mp4,m4a");
  EXPECT_EQ(probe.sampleRate, 44100);
  EXPECT_EQ(probe.channels, 2);
  // With no default flag the lower index wins although it is listed second, and the index "4" is
  // read as a number despite its quotes. Stream 1 has no channels entry, so the field stays empty.
  const AudioProbe byIndex = probeOf(R"({"streams":[{"index":"4","codec_type":"audio","codec_name":"a","channels":0},
    {"index":1,"codec_type":"audio","codec_name":"b"}]})");
  EXPECT_EQ(byIndex.audioStreamIndex, 1);
  EXPECT_EQ(byIndex.channels, std::nullopt);
}

TEST(AudioProbeJsonTest, TellsCoversFromRealVideo) {
  // The attached_pic flag makes even an h264 stream a cover, and it may be written as a string.
  const AudioProbe cover = probeOf(R"({"streams":[{"index":0,"codec_type":"audio","codec_name":"mp3"},
    {"index":1,"codec_type":"video","codec_name":"h264","disposition":{"attached_pic":"1"}}]})");
  EXPECT_TRUE(cover.hasEmbeddedCover);
  EXPECT_FALSE(cover.isVideo);
  // An MJPEG stream counts as a cover without any flag, whatever the case of its name.
  const AudioProbe mjpeg = probeOf(R"({"streams":[{"index":1,"codec_type":"video","codec_name":"MJPEG"}]})");
  EXPECT_TRUE(mjpeg.hasEmbeddedCover);
  EXPECT_FALSE(mjpeg.isVideo);
  const AudioProbe video = probeOf(R"({"streams":[{"index":0,"codec_type":"audio","codec_name":"aac"},
    {"index":1,"codec_type":"video","codec_name":"h264","disposition":{"attached_pic":0}}]})");
  EXPECT_TRUE(video.isVideo);
}

TEST(AudioProbeJsonTest, TagsTryEveryWrittenKeyBeforeAnyCaseInsensitiveMatch) {
  // "album_artist" matches a key as written, so it beats "ARTIST", which matches only when case is
  // ignored. The loose match is used in the next probe, where nothing else is present.
  const AudioProbe both = probeOf(R"({"format":{"tags":{"ARTIST":"Loud","album_artist":"Quiet"}},
    "streams":[{"index":0,"codec_type":"audio","codec_name":"mp3"}]})");
  EXPECT_EQ(both.author, "Quiet");
  const AudioProbe loud = probeOf(R"({"format":{"tags":{"ARTIST":" Loud "}}})");
  EXPECT_EQ(loud.author, "Loud");
  // The chosen stream's title goes before the format's. The format's blank genre is no value, so
  // the stream's GENRE is found although its case differs.
  const AudioProbe streamWins = probeOf(R"({"format":{"tags":{"title":"Format","genre":"  "}},
    "streams":[{"index":0,"codec_type":"audio","codec_name":"mp3","tags":{"title":"Stream","GENRE":"Drama"}}]})");
  EXPECT_EQ(streamWins.title, "Stream");
  EXPECT_EQ(streamWins.genre, "Drama");
}

TEST(AudioProbeJsonTest, YearsAndLeadingNumbers) {
  struct Case {
    const char* date;
    std::optional<int> year;
  };
  // A year is four digits standing alone in a plausible range: 2004 is taken from a full date,
  // 12345 has a digit too many and 3000 is out of range.
  for (const Case& c : {Case{"2004-05-01", 2004}, Case{"12345", std::nullopt}, Case{"c. 1999", 1999},
                        Case{"3000", std::nullopt}}) {
    const AudioProbe probe = AudioProbe::fromJson("x", Json{{"format", {{"tags", {{"date", c.date}}}}}});
    EXPECT_EQ(probe.year, c.year) << c.date;
  }
  // Only the number in front counts, so "07/12" gives track 7, and a leading space does no harm.
  const AudioProbe numbers = probeOf(R"({"format":{"tags":{"track":"07/12","disc":" 2","TDRC":"1987"}}})");
  EXPECT_EQ(numbers.trackNumber, 7);
  EXPECT_EQ(numbers.discNumber, 2);
  EXPECT_EQ(numbers.year, 1987);
}

// Times are strings, as FFprobe writes them. The defaults put the audio at 0 to 10 s, the frame
// against which the chapter cases are judged.
Json withChapters(Json chapters, const char* duration = "10", const char* start = "0") {
  return Json{{"format", {{"duration", duration}, {"start_time", start}}},
              {"streams", Json::array({{{"index", 0}, {"codec_type", "audio"}, {"codec_name", "aac"}}})},
              {"chapters", std::move(chapters)}};
}

Json chapter(const char* start, const char* end, const char* title = nullptr) {
  Json c{{"start_time", start}, {"end_time", end}};
  // Without a title the chapter gets no tags object at all, the case of an untitled chapter.
  if (title) c["tags"] = {{"title", title}};
  return c;
}

TEST(AudioProbeJsonTest, ControlCharactersInTagsAreDroppedAndOnlyTheDescriptionKeepsItsLines) {
  // Only the escape character itself is dropped from "\x1b[31m"; the printable "[31m" after it
  // stays in the title.
  Json json = withChapters(Json::array({chapter("0", "4", "One\x1b[31m"), chapter("4", "10", "\x07")}));
  // The length 10 is given so that the trailing zero byte becomes part of the string; without it
  // the text would end before that byte.
  json["format"]["tags"] = {{"title", std::string("The\x07 Bell\0", 10)},
                            {"artist", "Ann\tLee\r\nSmith\x7f"},
                            {"album", "\x01\x02"},
                            {"description", "First line\r\nSecond\tline\x08\rThird"}};
  const AudioProbe probe = AudioProbe::fromJson("x", json);
  EXPECT_EQ(probe.title, "The Bell");
  EXPECT_EQ(probe.author, "Ann Lee Smith") << "a one-line field gets a space for a tab or a break";
  EXPECT_EQ(probe.album, std::nullopt) << "nothing but controls is no value";
  // Both "\r\n" and a lone "\r" become one "\n", the tab is kept and the backspace is dropped.
  EXPECT_EQ(probe.description, "First line\nSecond\tline\nThird");
  ASSERT_EQ(probe.chapters.size(), 2u);
  EXPECT_EQ(probe.chapters[0].title, "One[31m");
  EXPECT_EQ(probe.chapters[1].title, "");
}

TEST(AudioProbeJsonTest, DirectionOverridesGoAndALongTitleIsCut) {
  Json json = withChapters(Json::array());
  // U+202E (right-to-left override) and U+2066 (left-to-right isolate) in UTF-8.
  json["format"]["tags"] = {{"title", "Evil\xE2\x80\xAE" "txt.exe\xE2\x81\xA6"},
                            {"album", std::string(600'000, 'a')},
                            {"description", std::string(2'000, 'd')}};
  const AudioProbe probe = AudioProbe::fromJson("x", json);
  EXPECT_EQ(probe.title, "Eviltxt.exe");
  ASSERT_TRUE(probe.album);
  EXPECT_EQ(probe.album->size(), 500) << "a one-line field keeps what a book keeps";
  ASSERT_TRUE(probe.description);
  // 2000 characters lie well above the 500 kept for the album, so a limit shared by the two fields
  // would show here.
  EXPECT_EQ(probe.description->size(), 2'000) << "a description is not cut";
}

TEST(AudioProbeJsonTest, ValidChaptersAreShiftedByTheStartTime) {
  // The start time of 0.5 s is subtracted before the end is checked: 10.5 s becomes 10000 ms,
  // exactly the duration. Without the shift the second chapter would lie past the end and the list
  // would be emptied.
  const AudioProbe probe = AudioProbe::fromJson(
      "x", withChapters(Json::array({chapter("0.5", "4.5", "One"), chapter("4.5", "10.5")}), "10", "0.5"));
  const std::vector<AudioProbeChapter> expected{{4000, 0, "One"}, {10000, 4000, ""}};
  EXPECT_EQ(probe.chapters, expected);
  EXPECT_FALSE(probe.chaptersFromOverDrive);
}

TEST(AudioProbeJsonTest, OneBadChapterEmptiesTheWholeList) {
  // The start time is 0 and the duration 10 s in all of these. Chapters may touch, as 5 and 5 do
  // in the second case, so its extra millisecond alone is what spoils it.
  const std::vector<Json> bad{
      Json::array({chapter("0", "10")}),                                            // fewer than two
      Json::array({chapter("0", "5"), chapter("5", "10.001")}),                     // past the end by 1 ms
      Json::array({chapter("0", "6"), chapter("5", "10")}),                         // overlap
      Json::array({chapter("0", "5"), chapter("5", "5")}),                          // empty chapter
      Json::array({chapter("5", "10"), chapter("0", "5")}),                         // out of order
  };
  for (const Json& chapters : bad) EXPECT_TRUE(AudioProbe::fromJson("x", withChapters(chapters)).chapters.empty()) << chapters.dump();
}

TEST(AudioProbeJsonTest, OverDriveMarkersBecomeChaptersWhenTheContainerHasNone) {
  Json json = withChapters(Json::array());
  // A marker gives just a start, so each chapter ends where the next begins and the last at the 10
  // s duration. The first is pulled from 250 ms to 0, leaving no gap at the beginning.
  json["format"]["tags"] = {{"OverDrive MediaMarkers", test::overDriveMarkerText({{250, "Opening"}, {3000, "Middle"}, {7000, "End"}}).toStdString()}};
  const AudioProbe probe = AudioProbe::fromJson("x", json);
  const std::vector<AudioProbeChapter> expected{{3000, 0, "Opening"}, {7000, 3000, "Middle"}, {10000, 7000, "End"}};
  EXPECT_EQ(probe.chapters, expected);
  EXPECT_TRUE(probe.chaptersFromOverDrive);
  // The key is found in lower case too, but one marker makes a single chapter, which is too few
  // for a list, so the flag stays false.
  json["format"]["tags"] = {{"overdrive mediamarkers", test::overDriveMarkerText({{0, "Only"}}).toStdString()}};
  EXPECT_FALSE(AudioProbe::fromJson("x", json).chaptersFromOverDrive);
}

}  // namespace
}  // namespace vn::audioingest
