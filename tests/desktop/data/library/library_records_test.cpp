// The list's value rules: sort labels and directions, query equality and
// text form, and the entries a state derives from its loaded pages.
#include "desktop/data/library/library_records.h"

#include <gtest/gtest.h>

namespace vn::desktoplibrary {
namespace {

TEST(LibraryRecords, SortLabelsAndDefaultDirections) {
  struct Case {
    LibrarySort sort;
    const char* label;
    bool descending;
  };
  // The rows follow the declaration order of the sorts, because the loop compares them with
  // kAllSorts index by index. Names start ascending, while dates, progress and length start with
  // the largest value.
  const Case cases[] = {{LibrarySort::recentActivity, "Recently played", true},
                        {LibrarySort::title, "Title", false},
                        {LibrarySort::author, "Author", false},
                        {LibrarySort::progress, "Progress", true},
                        {LibrarySort::length, "Length", true},
                        {LibrarySort::dateAdded, "Recently added", true}};
  // This must stop the test on a mismatch, since the loop indexes both arrays up to this size.
  ASSERT_EQ(std::size(cases), std::size(kAllSorts));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(kAllSorts[i], cases[i].sort) << "declaration order";
    EXPECT_EQ(sortLabel(cases[i].sort), QString::fromLatin1(cases[i].label));
    EXPECT_EQ(defaultDescending(cases[i].sort), cases[i].descending) << cases[i].label;
  }
  EXPECT_EQ(std::size(kAllFilters), 9u);
}

TEST(LibraryRecords, QueriesCompareByTermsIgnoringCaseAndSpacingAndByEffectiveDirection) {
  const LibraryQuery base{.search = "Dune  Herbert"};
  // Search texts are compared as lists of terms, so the doubled space, the trailing tab and the
  // capitals make no difference.
  EXPECT_EQ(base, (LibraryQuery{.search = " dune herbert\t"}));
  EXPECT_NE(base, (LibraryQuery{.search = "Herbert Dune"})) << "word order counts";
  EXPECT_NE(base, (LibraryQuery{.search = "Dune Herbert", .filter = LibraryFilter::finished}));
  // An unset direction is resolved from the sort before comparing. Recently played defaults to
  // descending, so unset equals true and differs from false.
  EXPECT_EQ(LibraryQuery{}, (LibraryQuery{.descending = true})) << "the default direction of recently played";
  EXPECT_NE(LibraryQuery{}, (LibraryQuery{.descending = false}));
  // Changing the sort drops the chosen direction: title descending becomes author in its own
  // default, ascending.
  EXPECT_EQ((LibraryQuery{.sort = LibrarySort::title, .descending = true}).withSort(LibrarySort::author),
            (LibraryQuery{.sort = LibrarySort::author, .descending = false}));
  EXPECT_FALSE(LibraryQuery{.search = " \t "}.hasSearch());
  EXPECT_TRUE(LibraryQuery{.search = " a "}.hasSearch());
}

TEST(LibraryRecords, QueryTextForm) {
  // The text shows the direction in effect, so a title query with none set prints "asc".
  EXPECT_EQ((LibraryQuery{.search = "dune", .filter = LibraryFilter::inProgress, .sort = LibrarySort::title}).toString(),
            "LibraryQuery(\"dune\", inProgress, any source, title, asc)");
  EXPECT_EQ(LibraryQuery{}.toString(), "LibraryQuery(\"\", all, any source, recentActivity, desc)");
}

// Each id equals the entry's index in the whole list, so a test can tell from the id which
// position it was given: entriesFrom(120, 10) makes "120" to "129".
std::vector<LibraryEntry> entriesFrom(int first, int count) {
  std::vector<LibraryEntry> entries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) entries[static_cast<std::size_t>(i)].book.id = QString::number(first + i);
  return entries;
}

TEST(LibraryRecords, EntriesStopAtTheFirstGapAndEntryAtReadsAnyLoadedPage) {
  LibraryListState state;
  // Pages are keyed by number and hold 60 entries, so 130 books fill pages 0 and 1 and leave 10
  // for page 2, which starts at index 120.
  state.total = 130;
  state.pages[0] = entriesFrom(0, 60);
  state.pages[2] = entriesFrom(120, 10);
  EXPECT_EQ(state.entries().size(), 60u) << "page 1 is not loaded";
  ASSERT_NE(state.entryAt(125), nullptr);
  // Index 125 is entry 5 of page 2, which can be read although page 1 is absent.
  EXPECT_EQ(state.entryAt(125)->book.id, "125");
  // 60 and 119 are the two ends of the absent page 1; -1, 130 and 131 lie outside the list.
  for (const int index : {-1, 60, 119, 130, 131}) EXPECT_FALSE(state.isLoaded(index)) << index;

  state.pages[1] = entriesFrom(60, 60);
  EXPECT_EQ(state.entries().size(), 130u);
  state.pages[1] = entriesFrom(60, 30);
  // 60 and 30 entries give 90. The 10 on page 2 are still loaded but not appended, because their
  // indexes would no longer match their positions.
  EXPECT_EQ(state.entries().size(), 90u) << "a short page ends the list";
  // Index 95 is position 35 of page 1, which now holds 30 entries.
  EXPECT_FALSE(state.isLoaded(95)) << "beyond the end of a short page";
}

TEST(LibraryRecords, EmptyLibraryAndNoResultsAreExclusive) {
  LibraryListState state;
  EXPECT_FALSE(state.libraryEmpty()) << "still loading";
  // An empty total means nothing until loading has finished, so the same zero counts read as an
  // empty library only from here on.
  state.load = LibraryLoad::ready;
  EXPECT_TRUE(state.libraryEmpty());
  EXPECT_FALSE(state.noResults());
  // The library now has four books while the query's own total is still zero, which is what
  // separates no results from an empty library.
  state.counts.libraryTotal = 4;
  state.counts.byFilter[LibraryFilter::missingFile] = 2;
  EXPECT_FALSE(state.libraryEmpty());
  EXPECT_TRUE(state.noResults());
  EXPECT_EQ(state.missingCount(), 2);
  EXPECT_FALSE(state.hasSelection());
  state.selection = {"a", "b"};
  EXPECT_EQ(state.selectedCount(), 2);
}

TEST(LibraryRecords, FoundFilesMatchBySizeThenByTheirFoldersAndNeverServeTwoFilesSilently) {
  // Keyed by lower-case file name, with the candidates in the order they were met, which decides
  // when neither size nor folders do.
  const std::map<QString, std::vector<FoundFile>> found{
      {"01.mp3", {{"/new/Book/CD1/01.mp3", 100}, {"/new/Book/CD2/01.mp3", 200}}},
      {"intro.mp3", {{"/new/a/intro.mp3", 5}, {"/new/b/intro.mp3", 7}}},
      {"solo.mp3", {{"/new/solo.mp3", 9}}}};
  struct Case {
    const char* what;
    MissingFile missing;
    const char* path;  // none: no match
    bool confirmed;
  };
  // A recorded size outranks the folders: the first file's old path says CD1, yet its 200 bytes
  // pick CD2. The second shows that backslashes and capitals do not hinder the folder comparison.
  // Size 6 fits neither intro file, so the first one is offered unconfirmed.
  const Case cases[] = {
      {"the recorded size picks", {"b", "s1", "/old/Book/CD1/01.mp3", 200}, "/new/Book/CD2/01.mp3", true},
      {"no size: the trailing folders pick", {"b", "s2", "D:\\Old\\Book\\CD2\\01.MP3", std::nullopt}, "/new/Book/CD2/01.mp3", true},
      {"no size and no folder agrees: the first met", {"b", "s3", "/x/y/01.mp3", std::nullopt}, "/new/Book/CD1/01.mp3", true},
      {"a wrong size is a name-only match", {"b", "s4", "/old/intro.mp3", 6}, "/new/a/intro.mp3", false},
      {"no file of that name", {"b", "s5", "/old/other.mp3", std::nullopt}, nullptr, false},
  };
  for (const Case& c : cases) {
    const std::vector<RelocationMatch> matches = matchFound({c.missing}, found);
    // An unmatched file yields no entry at all, so the list must be empty and there is nothing
    // further to compare.
    if (!c.path) {
      EXPECT_TRUE(matches.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(matches.size(), 1u) << c.what;
    EXPECT_EQ(matches[0].path, QString::fromLatin1(c.path)) << c.what;
    EXPECT_EQ(matches[0].confirmed, c.confirmed) << c.what;
    EXPECT_EQ(matches[0].sourceId, c.missing.sourceId) << c.what;
  }

  // Two discs' first tracks without sizes go to their own discs.
  const std::vector<RelocationMatch> discs =
      matchFound({{"b", "d1", "/old/Book/CD1/01.mp3"}, {"b", "d2", "/old/Book/CD2/01.mp3"}}, found);
  // Both files are matched in one call, and the folders CD1 and CD2 keep them from claiming the
  // same candidate.
  ASSERT_EQ(discs.size(), 2u);
  EXPECT_EQ(discs[0].path, "/new/Book/CD1/01.mp3");
  EXPECT_EQ(discs[1].path, "/new/Book/CD2/01.mp3");
  EXPECT_TRUE(discs[0].confirmed && discs[1].confirmed);
  // The size is that of the found file, since the missing one had none recorded.
  EXPECT_EQ(discs[1].sizeBytes, 200);

  // Two missing files that can only take one found file take it as a guess.
  const std::vector<RelocationMatch> shared =
      matchFound({{"b", "x1", "/old/one/solo.mp3"}, {"c", "x2", "/old/two/solo.mp3"}}, found);
  ASSERT_EQ(shared.size(), 2u);
  // Both matches are returned, but sharing one path costs each its confirmation. Compare the case
  // without size or agreeing folder above, which is confirmed because it has its file to itself.
  EXPECT_FALSE(shared[0].confirmed || shared[1].confirmed);
}

}  // namespace
}  // namespace vn::desktoplibrary
