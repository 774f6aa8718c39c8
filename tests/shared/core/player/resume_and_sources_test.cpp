// The session's pure pieces: resume points, the smart-rewind table, the
// state's shapes, content types, engine sources and their retagging.
#include "shared/core/player/engine_sources.h"
#include "shared/core/player/player_session_state.h"
#include "shared/core/player/resume_points.h"
#include "shared/core/player/smart_rewind.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::player {
namespace {

using namespace std::chrono_literals;

// Builds a row whose title and path follow from its index. That index is the stored chapter number
// and not the position in a list; tests below use rows numbered 3, 7 and 12 on purpose.
db::BookChapter chapter(qint64 index, qint64 durationMs, qint64 lastPositionMs = 0, bool completed = false) {
  db::BookChapter c;
  c.bookId = QStringLiteral("b");
  c.chapterIndex = index;
  c.title = QStringLiteral("Chapter %1").arg(index);
  c.audioPath = QStringLiteral("b-%1.mp3").arg(index);
  c.durationMs = durationMs;
  c.lastPositionMs = lastPositionMs;
  if (completed) c.completedAt = QDateTime::fromSecsSinceEpoch(1714557600);
  return c;
}

TEST(ResumePointsTest, GlobalPositionsFindTheirChapterAndOffset) {
  const std::vector<db::BookChapter> three{chapter(0, 1000), chapter(1, 1000), chapter(2, 1000)};
  struct Case {
    qint64 global;
    int ordinal;
    qint64 offset;
  };
  // A boundary belongs to the later chapter: 1000 is chapter 1 at 0. The end of the book and all
  // beyond it stay in the last chapter at its full length, so 5000 gives chapter 2 at 1000.
  for (const Case& c : {Case{0, 0, 0}, Case{999, 0, 999}, Case{1000, 1, 0}, Case{2500, 2, 500}, Case{3000, 2, 1000},
                        Case{5000, 2, 1000}}) {
    EXPECT_EQ(resumeIndex(three, c.global), c.ordinal) << c.global;
    EXPECT_EQ(resumeOffset(three, c.global), c.offset) << c.global;
  }
  // Without chapters both answer 0, so the caller must not take the index as proof that a chapter
  // exists.
  EXPECT_EQ(resumeIndex({}, 500), 0);
  EXPECT_EQ(resumeOffset({}, 500), 0);
  // The way back: two chapters of 1000 before it, plus 250.
  EXPECT_EQ(globalMs(three, 2, 250), 2250);
}

TEST(ResumePointsTest, AChapterResumesWhereItWasLeftUnlessItIsHeard) {
  EXPECT_EQ(chapterResumeOffset(chapter(0, 60000, 58500)), 0) << "within 2000 ms of its end";
  // The limit is inclusive: 60000 - 2000 = 58000 already starts over, while 57000 is kept.
  EXPECT_EQ(chapterResumeOffset(chapter(0, 60000, 58000)), 0) << "exactly 2000 ms before it";
  EXPECT_EQ(chapterResumeOffset(chapter(0, 60000, 57000)), 57000);
  EXPECT_EQ(chapterResumeOffset(chapter(0, 60000, 57000, true)), 0) << "completed";
  EXPECT_EQ(chapterResumeOffset(chapter(0, 0, 500)), 0) << "no length";
  // A negative stored place is treated as the start.
  EXPECT_EQ(chapterResumeOffset(chapter(0, 60000, -5)), 0);
  // The lookup is by stored number. Of two rows with the same number the first wins, and a number
  // that is missing gives -1, which cannot be confused with the first row.
  const std::vector<db::BookChapter> rows{chapter(3, 10), chapter(7, 10), chapter(7, 10)};
  EXPECT_EQ(playlistIndexForChapterIndex(rows, 7), 1);
  EXPECT_EQ(playlistIndexForChapterIndex(rows, 4), -1);
}

TEST(ResumePointsTest, LoggedFileTypes) {
  // The extension is matched without regard to case and logged in lower case; an unknown one and a
  // missing one both become "other".
  EXPECT_EQ(loggedFileType("a/b/Track.MP3"), "mp3");
  EXPECT_EQ(loggedFileType("book.webma"), "webma");
  EXPECT_EQ(loggedFileType("book.txt"), "other");
  EXPECT_EQ(loggedFileType("noextension"), "other");
}

TEST(SmartRewindTest, PausesMapToRewinds) {
  struct Case {
    qint64 pauseMs;
    qint64 rewindMs;
  };
  // Each threshold belongs to the longer rewind: below 3000 nothing, from 3000 it is 3000, from
  // 60000 it is 10000 and from 3600000 it is 20000. The values come in pairs around each step.
  for (const Case& c : {Case{2000, 0}, Case{2999, 0}, Case{3000, 3000}, Case{30000, 3000}, Case{59999, 3000},
                        Case{60000, 10000}, Case{300000, 10000}, Case{3599999, 10000}, Case{3600000, 20000},
                        Case{7200000, 20000}}) {
    EXPECT_EQ(smartRewindAmountForPause(c.pauseMs), c.rewindMs) << c.pauseMs;
  }
  // The arguments are position, duration and pause. A pause too short gives no plan at all, not a
  // plan of 0.
  EXPECT_EQ(smartRewindPlanForPause(50000, 100000, 2000), std::nullopt);
  EXPECT_EQ(smartRewindPlanForPause(50000, 100000, 30000), (SmartRewindPlan{3000, 47000}));
  // The first field is the amount from the table and stays 20000 even where only 1000 can be taken
  // back; only the target is clamped.
  EXPECT_EQ(smartRewindPlanForPause(1000, 100000, 7200000), (SmartRewindPlan{20000, 0})) << "clamped at 0";
  // 200000 - 3000 = 197000 is still past the end, so the target becomes the duration.
  EXPECT_EQ(smartRewindPlanForPause(200000, 100000, 30000), (SmartRewindPlan{3000, 100000})) << "clamped at the end";
  // A duration of 0 means unknown and must not clamp the target to 0. The subtraction gives
  // 149997000, which the fixed cap cuts down.
  EXPECT_EQ(smartRewindPlanForPause(150000000, 0, 30000), (SmartRewindPlan{3000, 99999999}))
      << "an unknown duration caps at 99999999";
}

TEST(SmartRewindTest, EventsCountFromOne) {
  SmartRewindEventNotifier events;
  events.publish("a", 100);
  EXPECT_EQ(events.state(), (SmartRewindEvent{"a", 100, 1}));
  // The rising sequence makes two events with the same book and place unequal, so code that
  // compares values still notices the second.
  events.publish("a", 100);
  EXPECT_EQ(events.state()->sequence, 2) << "the same place again is a new event";
}

TEST(PlayerSessionStateTest, TheFourShapes) {
  const auto idle = PlayerSessionState::idle();
  EXPECT_FALSE(idle.bookId);
  EXPECT_EQ(idle.title, "");
  EXPECT_EQ(idle.durationMs, 0);
  EXPECT_FALSE(idle.ready);
  EXPECT_EQ(idle.topology, audio::AudioTopology::singleFile);
  EXPECT_EQ(idle.transport, BookTransportState{});

  const auto loading = PlayerSessionState::loading("b");
  EXPECT_EQ(loading.bookId, "b");
  // Of the three flags only the first is set while loading; a failed state has none set and
  // carries the error.
  EXPECT_EQ(loading.transport, (BookTransportState{"b", true, false, false, nullptr}));
  EXPECT_FALSE(loading.ready);

  const auto error = std::make_exception_ptr(std::runtime_error("no"));
  const auto failed = PlayerSessionState::failed("b", error);
  EXPECT_EQ(failed.error, error);
  EXPECT_EQ(failed.transport, (BookTransportState{"b", false, false, false, error}));
  EXPECT_TRUE(failed.chapters.empty());

  // Only the named fields of the change are set; those left out mean "keep", not "clear".
  const auto moved = loading.copyWith({.activeChapterOrdinal = 3, .title = QStringLiteral("T")});
  EXPECT_EQ(moved.activeChapterOrdinal, 3);
  EXPECT_EQ(moved.title, "T");
  EXPECT_EQ(moved.bookId, "b") << "the rest is kept";
  const auto withError = moved.withTransport({"b", false, false, false, error});
  EXPECT_EQ(withError.error, error) << "the state's error follows the transport's";
  // A transport without an error also clears the earlier one, so a state does not go on showing a
  // failure after the engine has recovered.
  EXPECT_EQ(withError.withTransport({"b", false, true, false, nullptr}).error, nullptr);
}

TEST(EngineSourcesTest, ContentTypesByExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  // The extension is matched in any case, and several share one type. Unknown and missing
  // extensions fall back to the general binary type.
  for (const Case& c : {Case{"a.MP3", "audio/mpeg"}, Case{"a.mp2", "audio/mpeg"}, Case{"a.M4B", "audio/mp4"},
                        Case{"a.m4a", "audio/mp4"}, Case{"a.mp4", "audio/mp4"}, Case{"a.aac", "audio/aac"},
                        Case{"a.flac", "audio/flac"}, Case{"a.opus", "audio/ogg"}, Case{"a.oga", "audio/ogg"},
                        Case{"a.ogg", "audio/ogg"}, Case{"a.wav", "audio/wav"}, Case{"a.aif", "audio/aiff"},
                        Case{"a.aiff", "audio/aiff"}, Case{"a.webm", "audio/webm"}, Case{"a.mkv", "audio/x-matroska"},
                        Case{"a.mka", "audio/x-matroska"}, Case{"a.wma", "audio/x-ms-wma"},
                        Case{"noextension", "application/octet-stream"},
                        Case{"notes.txt", "application/octet-stream"}}) {
    EXPECT_EQ(audioContentTypeForName(c.name), c.type) << c.name;
  }
  EXPECT_TRUE(playbackSourceOptionsFor("a.mp3").preciseTiming);
  EXPECT_TRUE(playbackSourceOptionsFor("a.aac").preciseTiming);
  // A name without a type gets precise timing as well: only a known type such as .m4b turns it
  // off.
  EXPECT_TRUE(playbackSourceOptionsFor("content-without-type").preciseTiming);
  EXPECT_FALSE(playbackSourceOptionsFor("a.m4b").preciseTiming);
}

TEST(EngineSourcesTest, ChapterAndWholeFileTags) {
  db::BookChapter c = chapter(12, 0);
  // The stored path has an extension and the URI passed below has none, so the test can tell which
  // of the two the options come from.
  c.audioPath = QStringLiteral("stored.m4b");
  const auto source = buildChapterAudioSource(QStringLiteral("Ann"), "b", c, QStringLiteral(""),
                                              QUrl(QStringLiteral("content://provider/doc/77")), "Book");
  ASSERT_TRUE(source.tag);
  // The part after "#" is the stored chapter index. Retagging reads it back to find the chapter,
  // so this form must not change on one side alone.
  EXPECT_EQ(source.tag->id, "b#12");
  EXPECT_EQ(source.tag->title, "Chapter 12");
  EXPECT_EQ(source.tag->album, "Book");
  EXPECT_EQ(source.tag->artist, "Ann");
  EXPECT_EQ(source.tag->duration, std::nullopt) << "a chapter of 0 ms has no duration";
  EXPECT_EQ(source.tag->artUri, std::nullopt) << "an empty cover path has no art";
  EXPECT_FALSE(source.options.preciseTiming) << "options from the stored .m4b path, not the bare URI";
  // 36 characters is the text length of a UUID with hyphens and without braces.
  EXPECT_EQ(source.id.size(), 36);

  const auto whole = buildWholeFileAudioSource(std::nullopt, "b", QStringLiteral("/covers/b.jpg"),
                                               QUrl::fromLocalFile("/books/b.mp3"), 90000, "Book");
  EXPECT_EQ(whole.tag->id, "b#source");
  EXPECT_EQ(whole.tag->title, "Book");
  EXPECT_EQ(whole.tag->duration, 90000ms);
  EXPECT_EQ(whole.tag->artUri, QUrl::fromLocalFile("/covers/b.jpg"));
  EXPECT_TRUE(whole.options.preciseTiming);
  // The id belongs to the built source and not to the file: building again from the same uri gives
  // another one.
  EXPECT_NE(whole.id, buildWholeFileAudioSource(std::nullopt, "b", std::nullopt, whole.uri, 0, "Book").id);
}

TEST(EngineSourcesTest, RetaggedSourcesFindTheirChapterByTagId) {
  // Chapter 12 stands at position 1 in the list, so a lookup by position instead of by stored
  // index would miss it.
  const std::vector<db::BookChapter> chapters{chapter(3, 1000), chapter(12, 2000)};
  auto withTag = [](const QString& id) {
    audio::EngineSource s{QStringLiteral("old"), QUrl::fromLocalFile("/x.mp3"), audio::MediaTag{}, {}};
    s.tag->id = id;
    // Differs from both chapter lengths, 1000 and 2000, so a duration that was kept can be told
    // from one taken from a chapter.
    s.tag->duration = 5000ms;
    return s;
  };
  audio::EngineSource untagged{QStringLiteral("plain"), QUrl::fromLocalFile("/y.mp3"), std::nullopt, {}};
  // One source for each way a tag can be read: a known index, no number, an unknown index, the
  // whole file, and no tag.
  const std::vector<audio::EngineSource> current{withTag("b#12"), withTag("b#x"), withTag("b#99"),
                                                 withTag("b#source"), untagged};
  const auto next = retagPlaybackSources(QStringLiteral("Bo"), "b", chapters, std::nullopt, current, "New");
  ASSERT_EQ(next.size(), 5u);
  EXPECT_EQ(next[0].tag->title, "Chapter 12");
  EXPECT_EQ(next[1].tag->title, "Chapter 3") << "not a number: the first chapter";
  EXPECT_EQ(next[2].tag->title, "Chapter 3") << "no such index: the first chapter";
  EXPECT_EQ(next[3].tag->id, "b#source");
  // A whole-file source has no chapter row to take its length from, so the old tag's duration is
  // carried over.
  EXPECT_EQ(next[3].tag->duration, 5000ms);
  EXPECT_EQ(next[3].tag->title, "New");
  // A source without a tag comes back equal in all fields, its id included.
  EXPECT_EQ(next[4], untagged);
  EXPECT_EQ(next[0].uri, current[0].uri);
  EXPECT_TRUE(playbackSourcesNeedPlayerReplace(current, next));
  EXPECT_FALSE(playbackSourcesNeedPlayerReplace(current, current));
  // A different number of sources also calls for a replacement, here five against none.
  EXPECT_TRUE(playbackSourcesNeedPlayerReplace(current, {}));
  // With no chapters there is not even a first one to fall back on, so the source is returned with
  // its old id.
  EXPECT_EQ(retagPlaybackSources(std::nullopt, "b", {}, std::nullopt, {withTag("b#3")}, "T")[0].id, "old")
      << "without chapters a chapter source stays";
}

TEST(EngineSourcesTest, OnlyTitleAuthorOrCoverCountAsArtwork) {
  const std::optional<QString> none;
  // The old title, author and cover come first, then the new ones. No value and an empty one count
  // as equal, for the author and the cover alike.
  EXPECT_FALSE(sessionArtworkChanged("T", none, none, "T", QStringLiteral(""), QStringLiteral("")));
  EXPECT_TRUE(sessionArtworkChanged("T", QStringLiteral(""), none, "T", QStringLiteral("Ann"), none));
  EXPECT_TRUE(sessionArtworkChanged("T", none, none, "U", none, none));
  // The cover is compared by its path, so a new image shows up as a change only if it has a new
  // path.
  EXPECT_TRUE(sessionArtworkChanged("T", none, QStringLiteral("/a.jpg"), "T", none, QStringLiteral("/b.jpg")));
  EXPECT_FALSE(sessionArtworkChanged("T", QStringLiteral("Ann"), QStringLiteral("/a.jpg"), "T", QStringLiteral("Ann"),
                                     QStringLiteral("/a.jpg")));
}

}  // namespace
}  // namespace vn::player
