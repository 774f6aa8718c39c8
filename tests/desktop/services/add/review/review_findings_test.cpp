// Base titles, duplicate messages and merge proposals.
#include "desktop/services/add/review/review_findings.h"

#include <gtest/gtest.h>

#include "desktop/services/add/review/merge_proposals.h"
#include "desktop/services/add/review/review_set.h"

namespace vn::review {
namespace {

// A bare trailing number or an unbracketed "Book 2" is part of the title and stays, while a
// bracketed "[Book 3/4]" is a suffix. A title that is nothing but a suffix yields an empty base.
TEST(ReviewFindingsTest, BaseTitleStripsOnePartSuffix) {
  const std::vector<std::pair<QString, QString>> cases{
      {"Harbor Lights, Part 1", "Harbor Lights"},
      {"  Harbor Lights - Disc 2  ", "Harbor Lights"},
      {"Harbor Lights (2 of 5)", "Harbor Lights"},
      {"Harbor Lights [Book 3/4]", "Harbor Lights"},
      {"Harbor Lights vol. 2", "Harbor Lights"},
      {"Harbor Lights CD1", "Harbor Lights"},
      {"Harbor Lights 2", "Harbor Lights 2"},
      {"Harbor Lights Book 2", "Harbor Lights Book 2"},
      {"Part 1", ""},
      {"Harbor Lights", "Harbor Lights"},
  };
  for (const auto& [title, base] : cases) EXPECT_EQ(baseTitle(title), base) << title.toStdString();
}

// The title reason names the folder when one is known. The fingerprint case without a folder
// speaks of the library instead, and the path case needs no details of the copy at all.
TEST(ReviewFindingsTest, DuplicateMessagesNameTheCopy) {
  EXPECT_EQ((DuplicateInfo{DuplicateReason::title, "1", "T", "/m/T"}).message(),
            "Same title, author and length as the copy in /m/T. It is skipped unless you add it again.");
  EXPECT_EQ((DuplicateInfo{DuplicateReason::fingerprint, "1", "T", std::nullopt}).message(),
            "The audio is the same as the copy in your library. It is skipped unless you add it again.");
  EXPECT_EQ((DuplicateInfo{DuplicateReason::path, {}, {}, {}}).message(),
            "These files are already in your library. They are skipped unless you add them again.");
}

// Ids are the 1-based positions as text, so "2" in a `mergeWith` list means the second pair passed
// in.
ReviewSet setOf(const std::vector<std::pair<QString, QString>>& titlesAndAuthors) {
  std::vector<importscanner::ScanCandidate> candidates;
  int n = 0;
  for (const auto& [title, author] : titlesAndAuthors) {
    importscanner::ScanCandidate c;
    c.id = QString::number(++n);
    c.title = title;
    // An empty author stays unset on the candidate, which stands for a book whose author is
    // unknown.
    if (!author.isEmpty()) c.author = author;
    importscanner::ScanFile file;
    file.path = file.name = c.id + ".mp3";
    c.audio.push_back(file);
    candidates.push_back(c);
  }
  return ReviewSet::fromScan(candidates);
}

// Authors are compared without case and outer spaces, so "Ann" and "ann " agree. An unknown author
// conflicts with nobody, so part 3 joins both; two different known authors block the proposal.
TEST(ReviewFindingsTest, MergeProposalsNeedAPartSuffixAndOneAuthor) {
  auto parts = setOf({{"Harbor Lights, Part 1", "Ann"}, {"Harbor Lights, Part 2", "ann "}, {"Other", ""},
                      {"Harbor Lights, Part 3", ""}});
  suggestMerges(parts.items);
  EXPECT_EQ(parts.items[0]->mergeWith, (QStringList{"2", "4"}));
  EXPECT_EQ(parts.items[1]->mergeWith, (QStringList{"1", "4"}));
  EXPECT_EQ(parts.items[3]->mergeWith, (QStringList{"1", "2"}));
  EXPECT_TRUE(parts.items[2]->mergeWith.isEmpty());
  EXPECT_EQ(parts.items[0]->group(), ReviewGroup::needsDecision);

  auto twoAuthors = setOf({{"Harbor Lights, Part 1", "Ann"}, {"Harbor Lights, Part 2", "Bob"}});
  suggestMerges(twoAuthors.items);
  EXPECT_TRUE(twoAuthors.items[0]->mergeWith.isEmpty());

  // All three have no part suffix, so no merge is proposed, even between two titles that differ
  // only in case.
  auto noSuffix = setOf({{"Harbor Lights", ""}, {"Harbor Lights 2", ""}, {"harbor lights", ""}});
  suggestMerges(noSuffix.items);
  for (const auto& item : noSuffix.items) EXPECT_TRUE(item->mergeWith.isEmpty());
}

// When tags give several parts one common title, the scanned titles are what tells them apart, so
// they come back. A title set through `setTitle` counts as edited and stays, even if its text
// equals the tags' title.
TEST(ReviewFindingsTest, PartsTaggedAlikeGetTheirScannedTitlesBack) {
  auto set = setOf({{"Harbor Lights, Part 1", ""}, {"Harbor Lights, Part 2", ""}, {"Harbor Lights, Part 3", ""}});
  set.items[0]->title = set.items[1]->title = "Harbor Lights";  // as the tags said
  set.setTitle(*set.items[2], "Harbor Lights");
  suggestMerges(set.items);
  EXPECT_EQ(set.items[0]->title, "Harbor Lights, Part 1");
  EXPECT_EQ(set.items[1]->title, "Harbor Lights, Part 2");
  EXPECT_EQ(set.items[2]->title, "Harbor Lights");  // edited by the user

  auto pair = setOf({{"Harbor Lights, Part 1", ""}, {"Harbor Lights, Part 2", ""}});
  pair.items[0]->title = pair.items[1]->title = "Harbor Lights";
  suggestMerges(pair.items);
  EXPECT_EQ(pair.items[0]->title, "Harbor Lights, Part 1");
  EXPECT_EQ(pair.items[1]->title, "Harbor Lights, Part 2");
}

}  // namespace
}  // namespace vn::review
