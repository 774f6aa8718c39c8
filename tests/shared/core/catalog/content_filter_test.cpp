// The content filter: identifiers, phrases inside words, whole-word tokens,
// accent folding, subject lists, and the explicit off switch.
#include "shared/core/catalog/content_filter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vn::catalog {
namespace {

TEST(ContentFilterTest, RefusesByPhraseWordOrIdentifier) {
  struct Case {
    const char* identifier;
    Json subject;
    const char* title;
    bool blocked;
  };
  // Essex and Sussex contain the letters "sex" and still pass, while the subject is refused with
  // either a hyphen or a space between its words. "Érotica" matches once its accent is folded, but
  // "ÉROTIQUE" folds to a different word. Identifiers are compared with their case: the
  // capitalised one passes. The number in a subject list does no harm.
  const std::vector<Case> cases{
      {"", nullptr, "Erotic Tales", true},
      {"", nullptr, "Essex Ghost Stories", false},
      {"", Json::array({"Poetry", "Érotica"}), "Anything", true},
      {"", nullptr, "The Kāma Sūtra of Vatsyayana", true},
      {"", "sex-worship", "", true},
      {"", "Sex Worship", "", true},
      {"", nullptr, "ÉROTIQUE", false},
      {"", Json::array({1, "Poetry"}), "Sussex Downs", false},
      {"kama_sutra_1008_librivox", nullptr, "", true},
      {"Kama_Sutra_1008_librivox", nullptr, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isBlockedContent(c.identifier, c.subject, QString::fromUtf8(c.title)), c.blocked)
        << c.title << " / " << c.subject.dump();
  }
  EXPECT_TRUE(isBlockedIdentifier("fanny_hill_librivox"));
  EXPECT_FALSE(isBlockedIdentifier("tales_1"));
}

TEST(ContentFilterTest, TheOffSwitchAllowsEverythingAndDropsTheClauses) {
  EXPECT_EQ(safetyQueryClauses(), (QStringList{"-subject:erotica", "-subject:eroticism", "-subject:erotic",
                                               "-subject:pornography"}));
  // True means the filter is off. The identifier used below is one that the default setting
  // refuses, so the switch alone makes the difference.
  const ContentSafety off{true};
  EXPECT_FALSE(isBlockedContent("kama_sutra_1008_librivox", nullptr, "", off));
  EXPECT_FALSE(isBlockedIdentifier("kama_sutra_1008_librivox", off));
  EXPECT_TRUE(safetyQueryClauses(off).isEmpty());
}

}  // namespace
}  // namespace vn::catalog
