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
  const Case cases[] = {{LibrarySort::recentActivity, "Recently played", true},
                        {LibrarySort::title, "Title", false},
                        {LibrarySort::author, "Author", false},
                        {LibrarySort::progress, "Progress", true},
                        {LibrarySort::length, "Length", true},
                        {LibrarySort::dateAdded, "Recently added", true}};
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
  EXPECT_EQ(base, (LibraryQuery{.search = " dune herbert\t"}));
  EXPECT_NE(base, (LibraryQuery{.search = "Herbert Dune"})) << "word order counts";
  EXPECT_NE(base, (LibraryQuery{.search = "Dune Herbert", .filter = LibraryFilter::finished}));
  EXPECT_EQ(LibraryQuery{}, (LibraryQuery{.descending = true})) << "the default direction of recently played";
  EXPECT_NE(LibraryQuery{}, (LibraryQuery{.descending = false}));
  EXPECT_EQ((LibraryQuery{.sort = LibrarySort::title, .descending = true}).withSort(LibrarySort::author),
            (LibraryQuery{.sort = LibrarySort::author, .descending = false}));
  EXPECT_FALSE(LibraryQuery{.search = " \t "}.hasSearch());
  EXPECT_TRUE(LibraryQuery{.search = " a "}.hasSearch());
}

TEST(LibraryRecords, QueryTextForm) {
  EXPECT_EQ((LibraryQuery{.search = "dune", .filter = LibraryFilter::inProgress, .sort = LibrarySort::title}).toString(),
            "LibraryQuery(\"dune\", inProgress, any source, title, asc)");
  EXPECT_EQ(LibraryQuery{}.toString(), "LibraryQuery(\"\", all, any source, recentActivity, desc)");
}

std::vector<LibraryEntry> entriesFrom(int first, int count) {
  std::vector<LibraryEntry> entries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) entries[static_cast<std::size_t>(i)].book.id = QString::number(first + i);
  return entries;
}

TEST(LibraryRecords, EntriesStopAtTheFirstGapAndEntryAtReadsAnyLoadedPage) {
  LibraryListState state;
  state.total = 130;
  state.pages[0] = entriesFrom(0, 60);
  state.pages[2] = entriesFrom(120, 10);
  EXPECT_EQ(state.entries().size(), 60u) << "page 1 is not loaded";
  ASSERT_NE(state.entryAt(125), nullptr);
  EXPECT_EQ(state.entryAt(125)->book.id, "125");
  for (const int index : {-1, 60, 119, 130, 131}) EXPECT_FALSE(state.isLoaded(index)) << index;

  state.pages[1] = entriesFrom(60, 60);
  EXPECT_EQ(state.entries().size(), 130u);
  state.pages[1] = entriesFrom(60, 30);
  EXPECT_EQ(state.entries().size(), 90u) << "a short page ends the list";
  EXPECT_FALSE(state.isLoaded(95)) << "beyond the end of a short page";
}

TEST(LibraryRecords, EmptyLibraryAndNoResultsAreExclusive) {
  LibraryListState state;
  EXPECT_FALSE(state.libraryEmpty()) << "still loading";
  state.load = LibraryLoad::ready;
  EXPECT_TRUE(state.libraryEmpty());
  EXPECT_FALSE(state.noResults());
  state.counts.libraryTotal = 4;
  state.counts.byFilter[LibraryFilter::missingFile] = 2;
  EXPECT_FALSE(state.libraryEmpty());
  EXPECT_TRUE(state.noResults());
  EXPECT_EQ(state.missingCount(), 2);
  EXPECT_FALSE(state.hasSelection());
  state.selection = {"a", "b"};
  EXPECT_EQ(state.selectedCount(), 2);
}

}  // namespace
}  // namespace vn::desktoplibrary
