// A window on a registry for the reader's screens: the light theme, motion
// off, a preference file in a temp folder, an idle player session and a
// now-playing controller the test drives by hand.
#pragma once

#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/reading/typeset/reader_text.h"
#include "shared/core/player/player_session_providers.h"
#include "tests/desktop/features/library/screen_rig.h"

#include <QTemporaryDir>

namespace vn::reader::test {

// Builds a reader window whose player is a recorder, so a test can see what the screens ask for
// and decide what playback does. ReaderRig puts the controller and library into the registry as
// overrides, then lets the base rig open the window. Commands only append to calls or loads and
// leave the snapshot as it was; playback moves when the test passes a new snapshot to publish. The
// text and snapshot helpers at the end make input with round, predictable times.
class HandController final : public repositories::NowPlayingController {
 public:
  repositories::PlaybackSnapshot snapshot;
  QStringList calls;
  // Each load as "<book id> playing" or "<book id> paused", with " ch<index>"
  // after the id when a chapter is given; apart from the other calls.
  QStringList loads;

  repositories::PlaybackSnapshot current() const override { return snapshot; }
  void play() override { calls << "play"; }
  void pause() override { calls << "pause"; }
  void toggle() override { calls << "toggle"; }
  // Durations are logged in milliseconds, so a jump of 15 seconds back reads "seekBy -15000".
  void seekBy(std::chrono::milliseconds d) override { calls << QString("seekBy %1").arg(d.count()); }
  // Doubles go through QString::arg in its short form: 0.5 gives "volume 0.5" and 1.0 gives
  // "volume 1".
  void setVolume(double v) override { calls << QString("volume %1").arg(v); }
  void setSpeed(double s) override { calls << QString("speed %1").arg(s); }
  void seekInChapter(std::chrono::milliseconds o) override { calls << QString("seekInChapter %1").arg(o.count()); }
  void setSleepTimer(std::optional<std::chrono::milliseconds> l) override {
    // Tests whether a limit is present, not its value, so a zero limit reads "sleep 0" and only an
    // absent one "sleep off".
    calls << (l ? QString("sleep %1").arg(l->count()) : QString("sleep off"));
  }
  void load(const repositories::Book& book, const std::optional<repositories::Chapter>& chapter, bool autoplay) override {
    loads << book.id + (chapter ? QStringLiteral(" ch%1").arg(chapter->index) : QString()) +
                 (autoplay ? QStringLiteral(" playing") : QStringLiteral(" paused"));
  }
  void publish(repositories::PlaybackSnapshot s) {
    // Stored before the signal goes out, so a listener that calls current() from its handler gets
    // the new state.
    snapshot = std::move(s);
    emit changes(snapshot);
  }
};

// Chapters the reader's panel counts.
class ChapterLibrary final : public vn::test::HandFedLibrary {
 public:
  int count = 12;
  // One stream serves every book id; a screen shows a book once the test feeds it here.
  std::shared_ptr<services::ValueStream<repositories::Book>> book =
      std::make_shared<services::ValueStream<repositories::Book>>();
  std::shared_ptr<services::ValueStream<repositories::Book>> watchBook(const QString&) override { return book; }
  QCoro::Task<std::vector<repositories::Chapter>> chapters(QString) override {
    std::vector<repositories::Chapter> out;
    // Indexes start at 0 while titles start at 1, so index 2 is "Chapter 3". A count of 0 gives an
    // empty list.
    for (int i = 0; i < count; ++i) out.push_back({i, QString("Chapter %1").arg(i + 1), {}, std::chrono::minutes(10)});
    co_return out;
  }
};

struct ReaderRig : vn::test::ScreenRig {
  QTemporaryDir dir;
  std::shared_ptr<HandController> controller = std::make_shared<HandController>();
  std::shared_ptr<ChapterLibrary> library = std::make_shared<ChapterLibrary>();

  void build(std::vector<services::Override> extra = {}, QSize size = {1280, 900}) {
    prefs = prefs::PreferenceStore::openFile(dir.filePath("preferences.json"));
    extra.push_back(repositories::nowPlayingControllerProvider.overrideWithValue(controller));
    extra.push_back(repositories::libraryRepositoryProvider.overrideWithValue(library));
    // Made by a factory on default services, unlike the two values above, which the rig shares
    // with the test.
    extra.push_back(player::playerSessionProvider.overrideWith(
        [](services::Ref&) { return std::make_shared<player::PlayerSessionNotifier>(player::PlayerSessionServices{}); }));
    ScreenRig::build(std::move(extra), size);
  }
  // This body runs before the members and the base are destroyed. The window goes before the
  // registry, and pending preference writes finish while the temp folder still exists, since dir
  // is removed right after this body.
  ~ReaderRig() {
    window.reset();
    registry.reset();
    prefs->waitForWrites();
  }
};

// `words` words 400 ms apart, a sentence every 12 and a paragraph every 60.
inline std::shared_ptr<const ReaderText> timedText(int words) {
  auto t = std::make_shared<ReaderText>();
  for (int i = 0; i < words; ++i) {
    const QString w = QString("word%1%2").arg(i).arg(i % 12 == 11 ? "." : "");
    t->words << w;
    // Each word lasts 300 ms and leaves 100 ms of silence: word 5 runs from 2000 to 2300 ms.
    t->timings.push_back({w, std::chrono::milliseconds(i * 400), std::chrono::milliseconds(i * 400 + 300), 1});
    // 60 is a multiple of 12, so a new paragraph follows a full stop: word 59 ends a sentence and
    // word 60 starts the next paragraph.
    if (i % 60 == 0) t->paragraphStarts.push_back(i);
  }
  return t;
}

inline repositories::PlaybackSnapshot playingSnapshot(const QString& bookId, double speed = 1.0) {
  repositories::PlaybackSnapshot s;
  repositories::Book b;
  b.id = bookId;
  b.title = "A Book";
  b.duration = std::chrono::minutes(120);
  s.book = b;
  s.chapter = repositories::Chapter{2, "The Third Chapter", std::chrono::minutes(20), std::chrono::minutes(10)};
  // Three minutes into a chapter that starts at 20, so a time in the book and a time in the
  // chapter cannot be confused unnoticed.
  s.position = std::chrono::minutes(23);
  s.playing = true;
  s.speed = speed;
  return s;
}

}  // namespace vn::reader::test
