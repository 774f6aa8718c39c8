// The one route for a change of a book's transcript files, over a real
// library file and real transcript files: every cached view follows it, and
// what the views read afterwards is the new file.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include "shared/core/analytics/words_read_calculator.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/transcripts/lines/transcript_line_providers.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/transcript_views/transcript_views_probe.h"
#include "tests/support/wait_until.h"

namespace vn::transcription::test {
namespace {

using transcriptlines::chapterTranscriptProvider;

// Puts a provider registry over the fixture's database, preferences and folder, so the cached
// views read the same book that the helpers write.
class TranscriptViewsTest : public TranscribeJobsTest {
 protected:
  // The base set-up comes first, because the overrides take over its members. Chapter 1 is written
  // for older audio, which makes the book start out incomplete and leaves a later rewrite
  // something to change.
  void SetUp() override {
    TranscribeJobsTest::SetUp();
    registry_ = std::make_unique<services::Registry>(std::vector<services::Override>{
        db::databaseProvider.overrideWithValue(db_), prefs::sharedPrefsProvider.overrideWithValue(prefs_),
        vn::test::pathsOverride(paths_),
        audio::audioPlayerProvider.overrideWithValue(
            std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>()))});
    addChapteredBook(kA, 2);
    writeComplete(kA, 0, 60'000, "f0", "separateFiles");
    writeComplete(kA, 1, 60'000, "older-audio", "separateFiles");
  }
  void TearDown() override {
    // The registry shares the database and the preferences, so it is released before the base
    // class takes them down.
    registry_.reset();
    TranscribeJobsTest::TearDown();
  }
  // Empty while the view is still loading, which is different from false, a finished answer.
  std::optional<bool> completion() { return registry_->read(transcriptCompletionProvider(kA)).value; }
  // Gives 0 while the lines are not loaded yet, so a count above 0 also means that the view has
  // its file.
  std::size_t wordsOf(int chapter) {
    const auto lines = registry_->read(chapterTranscriptProvider({kA, chapter})).value;
    std::size_t count = 0;
    if (lines) {
      for (const auto& line : *lines) count += line.words.size();
    }
    return count;
  }
  // Waits until the probe's views hold the files as they are now.
  void settleViews() {
    ASSERT_TRUE(vn::test::waitUntil([&] { return completion().has_value() && wordsOf(0) > 0 && wordsOf(1) > 0; }));
  }

  std::unique_ptr<services::Registry> registry_;
};

TEST_F(TranscriptViewsTest, AChapterWrittenAgainReachesEveryViewAndTheyReadTheNewFile) {
  vn::test::TranscriptViewsProbe probe(*registry_, kA, {0, 1});
  settleViews();
  EXPECT_EQ(completion(), false) << "chapter 1 was written for other audio";
  EXPECT_EQ(wordsOf(1), 2u);

  // The third word tells the new file from the old one, which had two. The files are written
  // before the change is announced, because the announcement makes the views read again.
  writeComplete(kA, 1, 60'000, "f1", "separateFiles", 3);
  transcripts::chapterTranscriptsChanged(*registry_, kA, {1});
  // The probe records what was dropped or reloaded by the announcement. Only chapter 1 may appear,
  // since a reload of chapter 0 would be needless work.
  EXPECT_EQ(probe.wordsEvicted(), std::set<int>{1}) << "chapter 0 keeps its counts";
  EXPECT_EQ(probe.linesReloaded(), std::set<int>{1});
  EXPECT_TRUE(probe.playingLinesReloaded());
  EXPECT_TRUE(probe.completionComputedAgain());
  EXPECT_TRUE(vn::test::waitUntil([&] { return completion() == true && wordsOf(1) == 3u; }))
      << "the views read the new file";
}

TEST_F(TranscriptViewsTest, TheWholeBookFormAndAnEmptySetReachTheirViews) {
  struct Case {
    const char* name;
    std::function<void(services::Registry&)> change;
    std::set<int> chapters;
  };
  const Case cases[] = {
      {"the whole book", [](services::Registry& r) { transcripts::bookTranscriptsChanged(r, kA); }, {0, 1}},
      {"an empty set", [](services::Registry& r) { transcripts::chapterTranscriptsChanged(r, kA, {}); }, {}},
  };
  for (const Case& c : cases) {
    // A new probe for each case, so that nothing recorded in the one before is counted. With the
    // empty set no chapter view reacts, but the lines being played and the completion belong to
    // the whole book and still do.
    vn::test::TranscriptViewsProbe probe(*registry_, kA, {0, 1});
    settleViews();
    c.change(*registry_);
    EXPECT_EQ(probe.wordsEvicted(), c.chapters) << c.name;
    EXPECT_EQ(probe.linesReloaded(), c.chapters) << c.name;
    EXPECT_TRUE(probe.playingLinesReloaded()) << c.name << ": the book's own views always";
    EXPECT_TRUE(probe.completionComputedAgain()) << c.name;
  }
}

TEST_F(TranscriptViewsTest, AnotherBooksViewsStayAsTheyAre) {
  addBook(kB, 60'000);
  // The probe watches chapter 0 of kB while chapter 0 of kA changes: with equal chapter numbers,
  // only the book id can keep the two apart.
  vn::test::TranscriptViewsProbe other(*registry_, kB, {0});
  transcripts::chapterTranscriptsChanged(*registry_, kA, {0});
  EXPECT_TRUE(other.wordsEvicted().empty());
  EXPECT_TRUE(other.linesReloaded().empty());
  EXPECT_FALSE(other.playingLinesReloaded());
  EXPECT_FALSE(other.completionComputedAgain());
}

}  // namespace
}  // namespace vn::transcription::test
