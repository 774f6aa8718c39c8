// Catalogue records: their JSON forms (key order, omitted options, lenient
// numbers, type errors), the filters' cache key and copies, and the genre map.
#include "shared/core/catalog/catalog_records.h"

#include "shared/core/catalog/catalog_errors.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vn::catalog {
namespace {

// Walks the object in its own iteration order, so comparing the result with a list checks the
// order of the keys as well as which ones are present.
std::vector<std::string> keysOf(const Json& json) {
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Sets the four texts and nothing else: both URLs stay empty and each option stays unset. The
// tests then change one field of a record that otherwise reads back.
StoreCatalogBook bareBook() {
  StoreCatalogBook book;
  book.sourceId = "tales_1";
  book.providerId = "librivox";
  book.title = "Tales";
  book.author = "A. Writer";
  return book;
}

TEST(CatalogRecordsTest, WritesKeysInTableOrderAndOmitsAbsentOptions) {
  StoreCatalogBook book = bareBook();
  // The two URLs are plain texts, so they are written even when empty, while an unset option
  // leaves out its key instead of writing null.
  EXPECT_EQ(keysOf(book.toJson()),
            (std::vector<std::string>{"sourceId", "providerId", "title", "author", "coverUrl", "sourceUrl"}));
  book.durationSecs = 60;
  book.releaseYear = 1923;
  book.language = "English";
  book.genre = "Poetry";
  book.rating = 4.5;
  book.ratingCount = 7;
  // Comparing the dumped text also pins how values are written: 60 and 4.5 as bare numbers, with
  // the options following sourceUrl.
  EXPECT_EQ(book.toJson().dump(),
            R"({"sourceId":"tales_1","providerId":"librivox","title":"Tales","author":"A. Writer","coverUrl":"",)"
            R"("sourceUrl":"","durationSecs":60,"releaseYear":1923,"language":"English","genre":"Poetry",)"
            R"("rating":4.5,"ratingCount":7})");
  EXPECT_EQ(StoreCatalogBook::fromJson(book.toJson()), book);

  CatalogBookDetail detail;
  detail.sourceId = "x";
  detail.providerId = "internet_archive";
  // A list is not an option: chapters is written as [] when empty, while the unset synopsis leaves
  // no key.
  EXPECT_EQ(detail.toJsonString(),
            R"({"sourceId":"x","providerId":"internet_archive","title":"","author":"","coverUrl":"","sourceUrl":"","chapters":[]})");
  detail.synopsis = "<p>Hi</p>";
  // This chapter has a length and no fifth value, and the next one the reverse, so the round trip
  // below covers the absence of each.
  detail.chapters.push_back({0, "One", "https://h/download/x/1.mp3", 61, std::nullopt});
  detail.chapters.push_back({1, "Two", "https://h/download/x/2.mp3", std::nullopt, "Reader"});
  EXPECT_EQ(keysOf(detail.toJson()["chapters"][0]), (std::vector<std::string>{"index", "title", "mp3Url", "durationSecs"}));
  EXPECT_EQ(CatalogBookDetail::fromJson(detail.toJson()), detail);
}

TEST(CatalogRecordsTest, ReadsLooseNumbersAndRefusesMistypedFields) {
  Json json = bareBook().toJson();
  // The fraction is cut, not rounded: 3600.9 must read as 3600, not 3601.
  json["durationSecs"] = 3600.9;
  json["rating"] = 4;
  // An option that is present but null reads the same as one whose key is missing.
  json["releaseYear"] = nullptr;
  const StoreCatalogBook book = StoreCatalogBook::fromJson(json);
  EXPECT_EQ(book.durationSecs, 3600);
  ASSERT_TRUE(book.rating.has_value());
  EXPECT_DOUBLE_EQ(*book.rating, 4.0);
  EXPECT_FALSE(book.releaseYear.has_value());

  Json missing = bareBook().toJson();
  // A required text may be empty, as the URLs are, but its key must be there.
  missing.erase("title");
  EXPECT_THROW(StoreCatalogBook::fromJson(missing), CatalogFormatError);
  Json wrong = bareBook().toJson();
  // Leniency covers the kind of number, not its type: digits inside a string are refused.
  wrong["durationSecs"] = "60";
  EXPECT_THROW(StoreCatalogBook::fromJson(wrong), CatalogFormatError);
  EXPECT_THROW(StoreCatalogBook::fromJson(Json::array()), CatalogFormatError);

  // A record without the chapters key reads as an empty list. Once the key is there its content is
  // checked: an entry without an index throws, and so does a text in place of the list.
  Json detail = Json::parse(R"({"sourceId":"x","providerId":"p","title":"t","author":"a","coverUrl":"","sourceUrl":""})");
  EXPECT_TRUE(CatalogBookDetail::fromJson(detail).chapters.empty());
  detail["chapters"] = Json::parse(R"([{"title":"no index","mp3Url":""}])");
  EXPECT_THROW(CatalogBookDetail::fromJson(detail), CatalogFormatError);
  detail["chapters"] = "none";
  EXPECT_THROW(CatalogBookDetail::fromJson(detail), CatalogFormatError);
}

TEST(CatalogRecordsTest, FilterCacheKeyAndCopies) {
  CatalogFilters filters;
  // The sort has a default and is written even when no filter is set; an unset filter adds no
  // part.
  EXPECT_EQ(filters.cacheKey(), "sort:popular");
  filters.genre = LibraryGenre::mystery;
  EXPECT_EQ(filters.cacheKey(), "sort:popular|genre:mystery");
  filters.language = LibraryLanguage::german;
  filters.duration = DurationBand{"long", 36000, std::nullopt};
  filters.sort = CatalogSort::titleAz;
  // The parts keep a fixed order whatever order the fields were set in: genre was set before
  // language, yet lang comes first. The duration adds its band's name, not its bounds.
  EXPECT_EQ(filters.cacheKey(), "sort:titleAz|lang:deu|genre:mystery|dur:long");

  CatalogFiltersChange change;
  change.language = LibraryLanguage::french;
  // An unset field in a change means "keep", as duration and sort show below, so emptying a filter
  // needs its own flag.
  change.clearGenre = true;
  const CatalogFilters copy = filters.copyWith(change);
  EXPECT_EQ(copy.language, LibraryLanguage::french);
  EXPECT_FALSE(copy.genre.has_value());
  EXPECT_EQ(copy.duration, filters.duration);
  EXPECT_EQ(copy.sort, CatalogSort::titleAz);
  // The change still holds french here, so this shows that the clear flag wins over a value given
  // with it.
  change.clearLanguage = true;
  EXPECT_FALSE(filters.copyWith(change).language.has_value());
  EXPECT_EQ(valueName(LibraryGenre::scienceFiction), "scienceFiction");
  EXPECT_EQ(queryTermsFor(LibraryLanguage::portuguese, "internet_archive"), (QStringList{"Portuguese", "por", "pt"}));
  EXPECT_EQ(queryTermsFor(LibraryLanguage::portuguese, "librivox"), QStringList{"por"});
}

TEST(CatalogRecordsTest, PhoneGenreTakesTheFirstKnownPart) {
  // Parts are split at semicolons and commas, trimmed, and tried from the left: "Space opera" is
  // unknown, so "Science" decides. "Fantasy" alone gives nothing, although it occurs inside the
  // label "Thriller/Fantasy".
  const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases{
      {"Poetry; Drama", "Poetry"},
      {" Mystery & Detective Stories , Fiction", "Thriller/Fantasy"},
      {"Space opera, Science", "Science"},
      {"Sci-Fi", "Sci-fi"},
      {"Fantasy", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [text, label] : cases) EXPECT_EQ(phoneGenreOf(text), label) << text.value_or("<none>").toStdString();
}

}  // namespace
}  // namespace vn::catalog
