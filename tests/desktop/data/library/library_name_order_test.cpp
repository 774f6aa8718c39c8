// Title and author keys, folding, letters and the in-memory name order.
#include <gtest/gtest.h>

#include "desktop/data/library/library_name_order.h"

namespace vn::desktoplibrary {
namespace {

using O = LibraryNameOrder;

TEST(LibraryNameKeys, TitleAndAuthorKeys) {
  // One leading article is dropped when more words follow it, so "The  The Sea" gives "the sea"
  // and a lone "A" stays "a". "Theory" and "Anew" only begin with an article's letters and keep
  // them.
  const std::pair<QString, QString> titles[] = {
      {"The Garden", "garden"},   {"Garden", "garden"},  {"An Orchard", "orchard"},
      {"A Letter", "letter"},     {"A", "a"},            {"Theory", "theory"},
      {"Anew", "anew"},           {QStringLiteral("  Élan Vital  "), "elan vital"},
      {"The  The Sea", "the sea"}};
  for (const auto& [title, key] : titles) EXPECT_EQ(O::titleKey(title), key) << title.toStdString();

  // With a comma, the name before it is the key; without one, the last word is, after skipping a
  // suffix such as III or Jr. A suffix standing alone is kept, and ", Lead" falls back to the text
  // after the comma. Null and blank authors both give an empty key.
  const std::pair<std::optional<QString>, QString> authors[] = {
      {std::nullopt, ""},         {"   ", ""},           {"Surname, Given", "surname"}, {"Given Surname", "surname"},
      {"Given Surname III", "surname"}, {"Given Surname Jr.", "surname"}, {"Jr.", "jr."}, {"Plato", "plato"},
      {QStringLiteral("Émile Zola"), "zola"}, {", Lead", "lead"}};
  for (const auto& [author, key] : authors) EXPECT_EQ(O::authorKey(author), key) << author.value_or("-").toStdString();
}

TEST(LibraryNameKeys, FoldingAndLetters) {
  // Each ligature here folds to one letter, not two: Æ to a, Œ to o and ß to s.
  EXPECT_EQ(O::fold(QStringLiteral("ÆŒßÞÅÇĐĞĦİĴĶŁÑØŘŠŢÜŴŸŽ")).left(3), "aos");
  EXPECT_EQ(O::fold(QStringLiteral("Þorn Æsir")), "torn asir");
  EXPECT_EQ(O::fold(QStringLiteral("Ωmega")), QStringLiteral("ωmega")) << "outside the table stays";
  EXPECT_EQ(O::letterOf("elan"), "E");
  EXPECT_EQ(O::letterOf(""), "#");
  EXPECT_EQ(O::letterOf("1984"), "#");
  EXPECT_EQ(O::letterOf(QStringLiteral("ωmega")), "#");
}

// Books 1 and 2 share the title key "garden", 6 and 7 match in title and author so that the id
// decides, and 4 and 5 have no author, one null and one blank.
std::vector<NameRow> rows() {
  return {{"1", "The Garden", "Ann Zed"}, {"2", "Garden", "Bob Young"}, {"3", "1984", "George Orwell"},
          {"4", "Apple", std::nullopt},  {"5", QStringLiteral("Élan"), "  "}, {"6", "Zoo", "Carl Adams"},
          {"7", "Zoo", "Carl Adams"}};
}

TEST(LibraryNameOrdered, TitleOrderBothWays) {
  const NameOrdered up = NameOrdered::of(rows(), false, LibrarySort::title);
  // The two gardens tie on title, so the author keys "young" and "zed" put 2 before 1.
  EXPECT_EQ(up.ids, (QStringList{"3", "4", "5", "2", "1", "6", "7"}));
  EXPECT_EQ(up.letters, (QStringList{"#", "A", "E", "G", "G", "Z", "Z"}));
  const NameOrdered down = NameOrdered::of(rows(), true, LibrarySort::title);
  EXPECT_EQ(down.ids, (QStringList{"6", "7", "2", "1", "5", "4", "3"})) << "ties ascend by author, then id";
  EXPECT_FALSE(down.letters.contains("?"));
}

TEST(LibraryNameOrdered, AuthorOrderPutsNoAuthorLast) {
  const NameOrdered up = NameOrdered::of(rows(), false, LibrarySort::author);
  // The author keys run adams, adams, orwell, young, zed. Books 4 and 5 follow, ordered between
  // themselves by title, "apple" before "elan".
  EXPECT_EQ(up.ids, (QStringList{"6", "7", "3", "2", "1", "4", "5"}));
  EXPECT_EQ(up.letters, (QStringList{"A", "A", "O", "Y", "Z", "?", "?"}));
  const NameOrdered down = NameOrdered::of(rows(), true, LibrarySort::author);
  // Turning the direction round reverses the named authors, but the two books without one stay at
  // the end in the same order.
  EXPECT_EQ(down.ids, (QStringList{"1", "2", "3", "6", "7", "4", "5"}));

  const LibrarySections s = up.sections(LibrarySort::author);
  ASSERT_EQ(s.sections.size(), 5u);
  // A section holds key, label, count and start index. Starts add up the counts before them: A 0,
  // O 2, Y 3, Z 4 and "?" 5.
  EXPECT_EQ(s.sections[0], (LibrarySection{"A", "A", 2, 0, LibrarySectionKind::letter}));
  EXPECT_EQ(s.sections[4].key, "?");
  EXPECT_EQ(s.sections[4].label, "No author");
  EXPECT_EQ(s.sections[4].start, 5);

  const NameOrdered digits = NameOrdered::of({{"a", "x", "Zed"}, {"b", "y", "9lives"}}, true, LibrarySort::author);
  EXPECT_EQ(digits.letters, (QStringList{"Z", "#"})) << "descending puts # after the letters";
}

}  // namespace
}  // namespace vn::desktoplibrary
