// Name hints: every example of the naming rules, as tables.
#include "desktop/services/add/import_scanner/name_hints.h"

#include <gtest/gtest.h>

namespace vn::importscanner {
namespace {

TEST(ParseNameHints, TitlesNarratorsYearsAndVolumes) {
  // Typed empty values for the hints a row does not expect. The hints are listed as title,
  // narrator, year and volume.
  const std::optional<QString> none;
  const std::optional<int> noNumber;
  // Underscores become spaces only when the name has no space already. The first narrator in
  // braces wins over a later one, also over a "read by" note. Text in square brackets is dropped
  // unread, even when it names a narrator. "1.5" gives volume 1, and five digits are not a year.
  // If removing the tags would leave nothing, the whole name stays as the title, though "(2011)"
  // still yields its year.
  const struct {
    QString name;
    NameHints hints;
  } cases[] = {
      {"The_Silent_Harbor", {"The Silent Harbor", none, noNumber, noNumber}},
      {"The Silent_Harbor", {"The Silent_Harbor", none, noNumber, noNumber}},
      {"The Silent Harbor [Unabridged] {Mara Quill} (2011)", {"The Silent Harbor", "Mara Quill", 2011, noNumber}},
      {"Book 3 - The Long Road (Narrated by Ada Finch)", {"The Long Road", "Ada Finch", noNumber, 3}},
      {"Vol. 2: Night Trains", {"Night Trains", none, noNumber, 2}},
      {QString::fromUtf8("Volume 1.5 \u2013 Interlude"), {"Interlude", none, noNumber, 1}},
      {"Night Trains (Unabridged)", {"Night Trains (Unabridged)", none, noNumber, noNumber}},
      {"Night Trains (1999 edition)", {"Night Trains", none, 1999, noNumber}},
      {"Night Trains (12345)", {"Night Trains (12345)", none, noNumber, noNumber}},
      {"(2011)", {"(2011)", none, 2011, noNumber}},
      {"{  } Harbor", {"Harbor", none, noNumber, noNumber}},
      {"{A} {B} Harbor", {"Harbor", "A", noNumber, noNumber}},
      {"[Narrated by Ada Finch] Harbor", {"Harbor", none, noNumber, noNumber}},
      {"Harbor {Mara Quill} (read by Ada Finch)", {"Harbor", "Mara Quill", noNumber, noNumber}},
      {"  Harbor  --  ", {"Harbor", none, noNumber, noNumber}},
      {"[Only tags]", {"[Only tags]", none, noNumber, noNumber}},
      {"", {"", none, noNumber, noNumber}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNameHints(c.name), c.hints) << c.name.toStdString();
}

TEST(CommonTitlePrefix, TheSharedTitleOfNumberedFiles) {
  // Case is ignored while comparing and the first stem's spelling is returned. Numbers and words
  // such as "Part" or "Chapter" are cut from the end, so "Chapter 1" and "Chapter 10" leave just
  // the book. A shared start such as "Track" or "Ab" is no title, and neither is an empty list. A
  // single stem stands for itself.
  const struct {
    QStringList stems;
    std::optional<QString> title;
  } cases[] = {
      {{"Harbor Lights - Part 01", "Harbor Lights - Part 02"}, "Harbor Lights"},
      {{"HARBOR lights 1", "Harbor Lights 2"}, "HARBOR lights"},
      {{"01 - Intro", "02 - Intro"}, std::nullopt},
      {{"Track01", "Track02"}, std::nullopt},
      {{"Abc 1", "Abd 1"}, std::nullopt},
      {{"Intro"}, "Intro"},
      {{"  "}, std::nullopt},
      {{}, std::nullopt},
      {{"Moby Dick (Chapter 1)", "Moby Dick (Chapter 2)", "Moby Dick (Chapter 3)"}, "Moby Dick"},
      {{"Moby Dick - Chapter 1", "Moby Dick - Chapter 10"}, "Moby Dick"},
  };
  for (const auto& c : cases) EXPECT_EQ(commonTitlePrefix(c.stems), c.title) << c.stems.join('|').toStdString();
}

TEST(JunkStemsAndGenericFolders, NamesThatSayNothing) {
  // Case and outer spaces do not matter, and the number may be joined to the word. "Chapter 1"
  // below is not junk.
  for (const char* stem : {"01", "7", "ab", "track 05", "Part3", "audiobook", "file 2", " CD 1 "}) {
    EXPECT_TRUE(isJunkStem(stem)) << stem;
  }
  for (const char* stem : {"Foreword", "Chapter 1", "Book One"}) EXPECT_FALSE(isJunkStem(stem)) << stem;
  // The whole name has to match: "Audio Files" is made of generic words and is still not generic.
  for (const char* name : {"MP3", "Audiobooks", "Files", " tracks ", "m4a"}) EXPECT_TRUE(isGenericFolderName(name)) << name;
  for (const char* name : {"Audio Files", "My Book", "mp3s2"}) EXPECT_FALSE(isGenericFolderName(name)) << name;
}

}  // namespace
}  // namespace vn::importscanner
