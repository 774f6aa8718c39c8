// The rules' copy pools and the notification copy: picks that avoid the last
// three, placeholders, the stored order of the pools, and the catalogue texts
// of each kind of notification.
#include "shared/core/notifications/copy_pool.h"

#include "shared/core/notifications/notification_ledger.h"
#include "shared/core/prefs/preference_store.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <set>

namespace vn::notifications {
namespace {

using test::await;

// Drives copy picking through a NotificationLedger over an in-memory preference store, then checks
// the filling, sizes and wording of the texts on their own. A pick reads the remembered indexes of
// its pool from the ledger and writes its own index back, so the tests seed that memory through
// the store and read the outcome from recentCopy. Those indexes are positions in a pool, which
// ties the picking tests to the ones that pin the order of the pools. The last test compares the
// English wording with the copy built from a stored locale.
struct PoolTest : ::testing::Test {
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::inMemory();
  NotificationLedger ledger{store};
  void remember(const QString& pool, QStringList indexes) {
    await(store->setStringList(QStringLiteral("notif_ledger.copy.") + pool, indexes));
  }
};

// With 3, 1 and 0 remembered, index 2 is the only variant of four left, so the result is certain
// however the choice is made. Afterwards 2 stands in front and the oldest entry, 0, has dropped
// out.
TEST_F(PoolTest, AFourVariantPoolAfterThreePicksHasOneChoice) {
  for (int round = 0; round < 8; ++round) {
    // The memory is seeded again in each round because the pick below changes it.
    remember("welcome_back_2d", {"3", "1", "0"});
    const CopyText text = await(CopyPool::pick("welcome_back_2d", pools::welcomeBack2d(), ledger, {}));
    EXPECT_EQ(text, pools::welcomeBack2d()[2]);
    EXPECT_EQ(ledger.recentCopy("welcome_back_2d"), (std::vector<int>{2, 3, 1}));
  }
}

TEST_F(PoolTest, LargerPoolsNeverRepeatTheLastThreeAndSmallOnesMay) {
  // Holds the memory as it stood before the current pick. It starts empty, so the first round
  // can't fail.
  std::vector<int> last;
  for (int round = 0; round < 40; ++round) {
    await(CopyPool::pick("evening", pools::evening(), ledger, {}));
    const std::vector<int> now = ledger.recentCopy("evening");
    // Stops the test before now[0] would read from an empty vector.
    ASSERT_FALSE(now.empty());
    // now[0] is the index just picked. It is compared with the memory from before the pick, since
    // the new memory already contains it.
    EXPECT_EQ(std::find(last.begin(), last.end(), now[0]), last.end()) << "round " << round;
    last = now;
  }
  // Three variants with three remembered: any of them may come.
  remember("welcome_back_21d", {"0", "1", "2"});
  // Collects the picked indexes. If the three variants were equally likely, 60 rounds would miss
  // one of them with a chance of about one in ten billion, so the check on the size is stable in
  // practice.
  std::set<int> seen;
  for (int round = 0; round < 60; ++round) {
    remember("welcome_back_21d", {"0", "1", "2"});
    await(CopyPool::pick("welcome_back_21d", pools::welcomeBack21d(), ledger, {}));
    seen.insert(ledger.recentCopy("welcome_back_21d")[0]);
  }
  EXPECT_EQ(seen.size(), 3u);
}

// The filler only inserts strings: the caller chooses between "1 day" and "5 days" and passes the
// result as days, while n carries the bare number for wording such as "5-day". A placeholder
// without a value stays in the text, so {title} would be visible to a reader if no title were
// passed.
TEST(CopyPoolFill, FillsEveryPlaceholderGivenAndLeavesTheOthers) {
  const CopyValues streak{{"n", "5"}, {"days", "5 days"}};
  EXPECT_EQ(CopyPool::fill(pools::evening()[0], streak).title, "5 days running");
  EXPECT_EQ(CopyPool::fill(pools::evening()[0], {{"n", "1"}, {"days", "1 day"}}).title, "1 day running");
  EXPECT_EQ(CopyPool::fill(pools::evening()[1], streak).body,
            "Your 5-day streak is still alive. A short listen keeps it that way.");
  EXPECT_EQ(CopyPool::fill(pools::milestoneNear()[1], {{"n", "6"}, {"days", "6 days"}, {"next", "7"}}).body,
            "You are on 6. Today gets you to 7.");
  EXPECT_EQ(CopyPool::fill(pools::welcomeBack21dWithTitle()[0], {}).title, "Still thinking about {title}?");
  EXPECT_EQ(CopyPool::fill(pools::welcomeBack21dWithTitle()[0], {{"title", "Emma"}}).title,
            "Still thinking about Emma?");
}

// The ledger stores positions, not texts. Inserting or moving a variant would make a remembered
// index point at another text, so a changed pool has to be weighed against memories already
// stored.
TEST(CopyPools, KeepTheirSizesAndOrderForTheStoredIndexes) {
  struct Case {
    // A reference, so the pool it is bound to must outlive the loop.
    const CopyVariants& pool;
    size_t size;
    const char* first;
    const char* last;
  };
  for (const Case& c : std::vector<Case>{
           {pools::evening(), 7, "{days} running", "Wind-down listen"},
           {pools::eveningWeekend(), 4, "{days} and counting", "One small listen"},
           {pools::milestoneNear(), 4, "One day from {next}", "Nearly there"},
           {pools::streakLost(), 6, "Streaks break. People keep going.", "Fresh page"},
           {pools::welcomeBack2d(), 4, "Missed you", "Quick return?"},
           {pools::welcomeBack7d(), 4, "It has been a week", "A week away"},
           {pools::welcomeBack21d(), 3, "Long time", "Whenever you are ready"},
           {pools::welcomeBack21dWithTitle(), 3, "Still thinking about {title}?", "Your shelf misses you"},
       }) {
    // A wrong size ends the test here, which also keeps front() and back() away from an empty
    // pool.
    ASSERT_EQ(c.pool.size(), c.size) << c.first;
    EXPECT_EQ(c.pool.front().title, c.first);
    EXPECT_EQ(c.pool.back().title, c.last);
  }
}

TEST(NotificationCopy, WordsEachKindInTheCopysLanguage) {
  const NotificationCopy en = NotificationCopy::english();
  EXPECT_EQ(en.engagement("Well done").title, "Reading Achievement 🎉");
  // The first argument is the number of finished books and the second the goal. A goal of 0 drops
  // the goal sentence, and a count of 1 takes the singular "book".
  EXPECT_EQ(en.yearly(1, 0).body, "You finished 1 book this year.");
  EXPECT_EQ(en.yearly(12, 10).body, "You finished 12 books this year. Your goal was 10.");
  EXPECT_EQ(en.goal(2, 3), (CopyText{"Weekly Goal Check-in 📖",
                                     "You have finished 2 of 3 books this week. Every one counts."}));
  EXPECT_EQ(en.unplayed("Emma"), (CopyText{"Still here for you 🎧", "\"Emma\" is ready whenever you are."}));
  EXPECT_EQ(en.completed("Emma").body, "🎉 Emma — complete. Another world explored.");

  EXPECT_EQ(en.milestone("streak_7"),
            (CopyText{"One whole week 🔥", "Seven days straight. Your future self is already thanking you for this."}));
  EXPECT_EQ(en.milestone("neuron_80")->title, "Strong habits");
  for (const char* code : {"streak_3", "streak_14", "streak_30", "streak_100", "streak_365", "first_perfect_week",
                           "neuron_50"}) {
    const std::optional<CopyText> text = en.milestone(code);
    // The optional must hold a text before the next line dereferences it; an unknown code such as
    // books_5 below gives nullopt.
    ASSERT_TRUE(text) << code;
    EXPECT_FALSE(text->title.isEmpty() || text->body.isEmpty()) << code;
  }
  EXPECT_EQ(en.milestone("books_5"), std::nullopt);

  auto german = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("de")}});
  const NotificationCopy de = NotificationCopy::fromPrefs(german.get());
  // Checks only that the wording differs from the English, so the German text can be reworded
  // without touching this test.
  EXPECT_NE(de.milestone("streak_7")->title, en.milestone("streak_7")->title) << "the kept language wins";
  EXPECT_NE(de.goal(2, 3).body, en.goal(2, 3).body);
}

}  // namespace
}  // namespace vn::notifications
