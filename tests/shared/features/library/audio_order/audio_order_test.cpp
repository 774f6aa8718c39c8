// Audio order: natural path order, the order key, sorting with keys computed
// once, and track numbers from names or tags.
#include "shared/features/library/audio_order/audio_order.h"

#include <gtest/gtest.h>

#include <string>

namespace vn::audioorder {
namespace {

int signOf(int v) { return (v > 0) - (v < 0); }

TEST(CompareAudioPaths, NaturalOrderSegmentBySegment) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"Chapter 2.mp3", "Chapter 10.mp3", -1},
      {"track01.mp3", "track1.mp3", -1},  // equal tokens; plain text puts "0" first
      {"B/1.mp3", "b/1.mp3", -1},         // equal lower-cased; plain text puts "B" first
      {"x/1.mp3", "x/a/1.mp3", -1},       // digit run "1" against the letter "a" as text
      {"x/a", "x/a/1.mp3", -1},           // fewer segments
      {"a/b.mp3", "a\\b.mp3", -1},        // equal segments; "/" is below "\"
      {"/books//a/", "books/a", -1},      // empty segments dropped; plain text decides
      {"0000000000000000000000012.mp3", "011.mp3", 1},  // by value at any length
      {"1000000000000000000000000.mp3", "999.mp3", 1},
      {"000.mp3", "0.mp3", 1},           // both zero; plain text puts "." below "0"
      {"Disc 1/10.mp3", "Disc 2/01.mp3", -1},
      {"a.mp3", "a.mp3", 0},
      {"", "", 0},
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signOf(compareAudioPaths(c.a, c.b)), c.order) << c.a << " | " << c.b;
    EXPECT_EQ(signOf(compareAudioPaths(c.b, c.a)), -c.order) << c.b << " | " << c.a;
  }
}

TEST(CompareAudioOrder, DiscThenTracksWhenBothDifferThenPaths) {
  EXPECT_LT(compareAudioOrder({"z.mp3", 1, 9}, {"a.mp3", 2, 1}), 0);
  EXPECT_LT(compareAudioOrder({"z.mp3", 1, 2}, {"a.mp3", 1, 3}), 0);
  EXPECT_GT(compareAudioOrder({"z.mp3", 1, std::nullopt}, {"a.mp3", 1, 3}), 0);  // one track only: path
  EXPECT_LT(compareAudioOrder({"a 2.mp3", 0, 4}, {"a 10.mp3", 0, 4}), 0);       // equal tracks: path
}

TEST(SortByAudioOrder, ComputesEachKeyOnceAndKeepsTheItems) {
  struct Item {
    std::string name;
    int disc;
  };
  const std::vector<Item> items = {{"Chapter 10", 1}, {"Chapter 2", 1}, {"Intro", 0}, {"Chapter 1", 2}};
  int calls = 0;
  const std::vector<Item> sorted = sortByAudioOrder(items, [&calls](const Item& item) {
    ++calls;
    return AudioOrderKey{QString::fromStdString(item.name), item.disc, std::nullopt};
  });
  EXPECT_EQ(calls, 4);
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].name, "Intro");
  EXPECT_EQ(sorted[1].name, "Chapter 2");
  EXPECT_EQ(sorted[2].name, "Chapter 10");
  EXPECT_EQ(sorted[3].name, "Chapter 1");
  EXPECT_TRUE(sortByAudioOrder(std::vector<Item>{}, [](const Item&) { return AudioOrderKey{}; }).empty());
}

TEST(ResolveTrackNumbers, NamesOrTagsWhicheverIdentifiesEveryFile) {
  using T = TrackNumbers;
  const std::optional<int> none;
  EXPECT_EQ(resolveTrackNumbers({"a/01 Intro.mp3", "a/02 Part.mp3", "a/03 End.mp3"}), (T{1, 2, 3}));
  // "Book 5 - 01" and "Book 5 - 02" both give 5: the tags decide, or nothing does.
  EXPECT_EQ(resolveTrackNumbers({"Book 5 - 01.mp3", "Book 5 - 02.mp3"}, T{1, 2}), (T{1, 2}));
  EXPECT_EQ(resolveTrackNumbers({"Book 5 - 01.mp3", "Book 5 - 02.mp3"}, T{1, none}), (T{none, none}));
  EXPECT_EQ(resolveTrackNumbers({"Book 5 - 01.mp3", "Book 5 - 02.mp3"}), (T{none, none}));
  // A tag list of the wrong length is ignored.
  EXPECT_EQ(resolveTrackNumbers({"x.mp3", "y.mp3"}, T{1, 2, 3}), (T{none, none}));
  // More distinct tag numbers are tried first; a tie prefers the names.
  EXPECT_EQ(resolveTrackNumbers({"7.mp3", "8.mp3"}, T{1, 2}), (T{7, 8}));
  EXPECT_EQ(resolveTrackNumbers({"7.mp3", "x.mp3"}, T{1, 2}), (T{1, 2}));
  // Only the file name's stem counts, and at most 9 digits of its first run.
  EXPECT_EQ(resolveTrackNumbers({"Disc 1\\01.mp3", "Disc 2/02.mp3"}), (T{1, 2}));
  EXPECT_EQ(resolveTrackNumbers({"track 1234567890.mp3", "track 2.mp3"}), (T{123456789, 2}));
  EXPECT_EQ(resolveTrackNumbers({"Intro.mp3", "Outro.mp3"}), (T{none, none}));
  EXPECT_TRUE(resolveTrackNumbers({}).empty());
}

}  // namespace
}  // namespace vn::audioorder
