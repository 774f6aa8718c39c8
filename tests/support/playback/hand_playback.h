// Playback whose snapshot the test sets: the controls do nothing unless a
// test overrides them, and each snapshot handed over is told to the watchers.
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <QString>

#include <chrono>

namespace vn::test {

class HandPlayback : public repositories::NowPlayingController {
 public:
  repositories::PlaybackSnapshot snapshot;

  repositories::PlaybackSnapshot current() const override { return snapshot; }
  void play() override {}
  void pause() override {}
  void toggle() override {}
  void seekBy(std::chrono::milliseconds) override {}
  void setVolume(double) override {}
  void setSpeed(double) override {}

  // Takes `next` as the snapshot and tells it.
  void show(repositories::PlaybackSnapshot next);
  // Book `bookId` at `position`, playing or paused, the rest of the snapshot
  // as it was.
  void showBook(const QString& bookId, bool playing, std::chrono::milliseconds position = {});
};

}  // namespace vn::test
