// Natural audio order and track numbers from names or tags.
#include "shared/features/library_import/audio_order.h"

#include <gtest/gtest.h>

namespace vn::libraryimport {
namespace {

using Tracks = std::vector<std::optional<int>>;

TEST(AudioOrderTest, PathsCompareSegmentBySegmentWithDigitRunsByValue) {
  // a before b, each pair; equal texts tie.
  const std::vector<std::pair<QString, QString>> before{
      {"Chapter 2.mp3", "Chapter 10.mp3"},
      {"track01.mp3", "track1.mp3"},  // tie by value, then plain text
      {"B/1.mp3", "b/1.mp3"},
      {"x/1.mp3", "x/a/1.mp3"},
      {"x/a", "x/a/1.mp3"},
      {"a/b.mp3", "a\\b.mp3"},
      {"/a//b/", "a/c"},
      {"part 999.mp3", "part 0000000000000000000001000.mp3"},
      {"part 9999999999999999999999998", "part 9999999999999999999999999"},
      {"disc 1/track 2", "disc 1/track 10"},
  };
  for (const auto& [a, b] : before) {
    EXPECT_LT(compareAudioPaths(a, b), 0) << a.toStdString() << " < " << b.toStdString();
    EXPECT_GT(compareAudioPaths(b, a), 0) << b.toStdString() << " > " << a.toStdString();
  }
  EXPECT_EQ(compareAudioPaths("a/1.mp3", "a/1.mp3"), 0);
  EXPECT_EQ(compareAudioPaths("000", "0"), 1);  // equal by value, then plain text
}

TEST(AudioOrderTest, DiscsThenTracksThenPaths) {
  EXPECT_LT(compareAudioOrder({"z.mp3", 1, 9}, {"a.mp3", 2, 1}), 0);
  EXPECT_LT(compareAudioOrder({"z.mp3", 1, 1}, {"a.mp3", 1, 2}), 0);
  EXPECT_GT(compareAudioOrder({"z.mp3", 1, 1}, {"a.mp3", 1, std::nullopt}), 0);  // one track only: by path
  const std::vector<QString> files{"Chapter 10.mp3", "Chapter 2.mp3", "Chapter 1.mp3"};
  const std::vector<QString> sorted =
      sortByAudioOrder<QString>(files, [](const QString& p) { return AudioOrderKey{p, 0, std::nullopt}; });
  EXPECT_EQ(sorted, (std::vector<QString>{"Chapter 1.mp3", "Chapter 2.mp3", "Chapter 10.mp3"}));
}

TEST(AudioOrderTest, TrackNumbersFromNamesOrTags) {
  EXPECT_EQ(resolveTrackNumbers({"a/01 Intro.mp3", "a/02 Part.mp3", "a/03 End.mp3"}), (Tracks{1, 2, 3}));
  // Names that do not identify every file give way to tags that do.
  EXPECT_EQ(resolveTrackNumbers({"Book 5 - 01.mp3", "Book 5 - 02.mp3"}, {7, 8}), (Tracks{7, 8}));
  EXPECT_EQ(resolveTrackNumbers({"Book 5 - 01.mp3", "Book 5 - 02.mp3"}), (Tracks{std::nullopt, std::nullopt}));
  // Tags with more distinct values are tried first; a tie prefers names.
  EXPECT_EQ(resolveTrackNumbers({"x1.mp3", "y1.mp3", "z2.mp3"}, {4, 3, 5}), (Tracks{4, 3, 5}));
  EXPECT_EQ(resolveTrackNumbers({"x1.mp3", "y2.mp3"}, {4, 3}), (Tracks{1, 2}));
  // A tag list of the wrong length is ignored.
  EXPECT_EQ(resolveTrackNumbers({"1.mp3", "2.mp3"}, {5}), (Tracks{1, 2}));
  EXPECT_EQ(resolveTrackNumbers({}), Tracks{});
  // A run longer than nine digits gives its first nine; the extension does not count.
  EXPECT_EQ(resolveTrackNumbers({"1234567890123.mp3", "x.mp3"}, {}), (Tracks{std::nullopt, std::nullopt}));
  EXPECT_EQ(resolveTrackNumbers({"1234567890123.mp3", "7.mp3"}), (Tracks{123456789, 7}));
  EXPECT_EQ(resolveTrackNumbers({"a.mp3", "b.mp4"}), (Tracks{std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace vn::libraryimport
