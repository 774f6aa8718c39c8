// The offset notifier over an in-memory preference store, through its provider.
#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::transcriptoffset {
namespace {

using vn::test::await;

// Runs the offset notifier for one book, b1, and checks after each call both its state and what
// the preference store holds. The offset and its origin (the chapter and word stamp it was set on)
// are kept under two keys, and clearing the offset removes both. The origin decides when an offset
// is dropped: when the words of its chapter change or the chapter is removed. A separate counter
// tells listeners that the stored origin changed.
const QString kOffsetKey = QStringLiteral("transcript_narration_offset_b1");
const QString kOriginKey = QStringLiteral("transcript_narration_offset_origin_b1");

class OffsetNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }
  // Starts over with a store holding the given values; a test calls it again to begin from
  // existing preferences. The old notifier and registry are released first, so nothing from the
  // earlier store carries over.
  void make(prefs::PrefMap initial = {}) {
    notifier_.reset();
    registry_.reset();
    store_ = prefs::PreferenceStore::inMemory(std::move(initial));
    registry_ = std::make_unique<services::Registry>(
        std::vector<services::Override>{prefs::sharedPrefsProvider.overrideWithValue(store_)});
    notifier_ = registry_->notifier(transcriptNarrationOffsetProvider(QStringLiteral("b1")));
  }

  // Word i starts at i * 300 + shift and lasts 200 ms, so a shift changes the start times, and
  // with them the stamp, but not the texts.
  static Words words(int count, qint64 shift = 0) {
    Words out;
    for (int i = 0; i < count; ++i) {
      out.push_back({QStringLiteral("word%1").arg(i), std::chrono::milliseconds(i * 300 + shift),
                     std::chrono::milliseconds(i * 300 + 200 + shift), 0.9});
    }
    return out;
  }
  // Takes the stamp from the same function the production code offers, so the origin matches these
  // words exactly.
  static TranscriptOffsetOrigin originOn(qint64 chapter, const Words& w) {
    const TranscriptOffsetIdentity id = transcriptOffsetIdentity(w);
    return {chapter, id.stamp, id.words, 1.25};
  }
  static db::BookChapter chapter(const QString& id, qint64 index) {
    db::BookChapter c;
    c.bookId = QStringLiteral("b1");
    c.chapterId = id;
    c.chapterIndex = index;
    return c;
  }

  std::shared_ptr<prefs::PreferenceStore> store_;
  std::unique_ptr<services::Registry> registry_;
  std::shared_ptr<TranscriptNarrationOffsetNotifier> notifier_;
};

// The offset is held to 15,000 either way before it is stored. The counter follows the stored
// origin text, not the calls: an equal origin leaves it at 1, removing it makes 2, and removing
// nothing leaves it at 2.
TEST_F(OffsetNotifierTest, SetClampsStoresAndCountsOriginChanges) {
  await(notifier_->set(20000, originOn(2, words(5))));
  EXPECT_EQ(notifier_->state(), 15000);
  EXPECT_EQ(store_->getInt(kOffsetKey), 15000);
  EXPECT_EQ(notifier_->origin(), originOn(2, words(5)));
  EXPECT_EQ(notifier_->originChanges()->state(), 1);
  await(notifier_->set(15000, originOn(2, words(5))));  // the same origin text
  EXPECT_EQ(notifier_->originChanges()->state(), 1);
  await(notifier_->set(0, originOn(2, words(5))));
  EXPECT_EQ(notifier_->state(), 0);
  EXPECT_FALSE(store_->containsKey(kOffsetKey));
  EXPECT_FALSE(store_->containsKey(kOriginKey));
  EXPECT_EQ(notifier_->originChanges()->state(), 2);
  await(notifier_->set(0, originOn(2, words(5))));  // nothing was stored
  EXPECT_EQ(notifier_->originChanges()->state(), 2);
  // A call without an origin also removes the one stored before, so an offset never stays paired
  // with words it was not set on.
  await(notifier_->set(-700));
  EXPECT_EQ(store_->getInt(kOffsetKey), -700);
  EXPECT_FALSE(store_->containsKey(kOriginKey));
}

TEST_F(OffsetNotifierTest, StoredValuesAreClampedAndCorruptOriginsReadAsNone) {
  // Reading clamps as well as writing, so -40,000 from the store shows as -15,000, and broken JSON
  // gives no origin instead of an error.
  make({{kOffsetKey, qint64{-40000}}, {kOriginKey, QStringLiteral("{broken")}});
  EXPECT_EQ(notifier_->state(), -15000);
  EXPECT_EQ(notifier_->origin(), std::nullopt);
  // Without a readable origin the offset is never dropped as stale.
  EXPECT_FALSE(await(notifier_->dropIfStale(0, {})));
  EXPECT_EQ(notifier_->state(), -15000);
}

TEST_F(OffsetNotifierTest, DropIfStaleOnlyForTheOriginChapterWhoseWordsChanged) {
  const Words original = words(150);
  await(notifier_->set(900, originOn(1, original)));
  EXPECT_FALSE(await(notifier_->dropIfStale(1, original)));
  EXPECT_FALSE(await(notifier_->dropIfStale(2, words(3))));  // another chapter
  Words longer = original;
  // This is word 151, outside the 100 words the stamp covers.
  longer.push_back(words(1, 99999).front());
  EXPECT_FALSE(await(notifier_->dropIfStale(1, longer)));  // the first 100 words still match
  // A shift of 5 ms in the start times is enough to change the stamp, though the texts are the
  // same.
  EXPECT_TRUE(await(notifier_->dropIfStale(1, words(150, 5))));
  EXPECT_EQ(notifier_->state(), 0);
  EXPECT_FALSE(store_->containsKey(kOffsetKey));
  EXPECT_FALSE(store_->containsKey(kOriginKey));
}

// Chapters are matched by their id between the new list, given first, and the old one. The origin
// stores only an index, so it has to be rewritten when a chapter moves.
TEST_F(OffsetNotifierTest, FollowChaptersMovesOrClearsTheOrigin) {
  const std::vector<db::BookChapter> before{chapter(QStringLiteral("c0"), 0), chapter(QStringLiteral("c1"), 1)};
  await(notifier_->set(1200, originOn(1, words(4))));
  // Moved: chapter c1 is now index 0.
  await(notifier_->followChapters({chapter(QStringLiteral("c1"), 0)}, before));
  EXPECT_EQ(notifier_->state(), 1200);
  EXPECT_EQ(notifier_->origin()->chapter, 0);
  // Only the index moves; the stamp stays, as the words are the same.
  EXPECT_EQ(notifier_->origin()->stamp, originOn(1, words(4)).stamp);
  // Unchanged index: nothing.
  const int changes = notifier_->originChanges()->state();
  await(notifier_->followChapters({chapter(QStringLiteral("c1"), 0)}, {chapter(QStringLiteral("c1"), 0)}));
  EXPECT_EQ(notifier_->originChanges()->state(), changes);
  // Removed: the offset goes with it.
  await(notifier_->followChapters({chapter(QStringLiteral("c9"), 0)}, {chapter(QStringLiteral("c1"), 0)}));
  EXPECT_EQ(notifier_->state(), 0);
  EXPECT_FALSE(store_->containsKey(kOffsetKey));
}

// Called on the class with a store and a book id, so a book's keys can be removed without a
// notifier for it.
TEST_F(OffsetNotifierTest, ForgetRemovesBothKeys) {
  await(notifier_->set(600, originOn(0, words(2))));
  await(TranscriptNarrationOffsetNotifier::forget(store_, QStringLiteral("b1")));
  EXPECT_FALSE(store_->containsKey(kOffsetKey));
  EXPECT_FALSE(store_->containsKey(kOriginKey));
}

// A set() that runs after disposal must still save the user's offset; only the counter stays
// still.
TEST_F(OffsetNotifierTest, DisposedNotifierNoLongerCountsOriginChanges) {
  notifier_->dispose();
  await(notifier_->set(600, originOn(0, words(2))));
  EXPECT_EQ(notifier_->originChanges()->state(), 0);
  EXPECT_TRUE(store_->containsKey(kOriginKey));
}

}  // namespace
}  // namespace vn::transcriptoffset
