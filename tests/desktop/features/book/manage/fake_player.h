// A player the book page's services hand books to and take them from: it
// holds one snapshot and records every command.
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <QString>

#include <vector>

namespace vn::bookmanage::test {

class FakePlayer final : public repositories::NowPlayingController {
 public:
  struct Load {
    QString bookId;
    bool autoplay = false;
    bool withChapter = false;
    std::chrono::milliseconds position{0};
  };
  repositories::PlaybackSnapshot snapshot;
  std::vector<Load> loads;
  int pauses = 0;
  int unloads = 0;

  // The book loaded at `chapter` (start `start`) and `position`, playing or not.
  void hold(const QString& bookId, int chapter, std::chrono::milliseconds start, std::chrono::milliseconds position,
            bool playing) {
    repositories::Book book;
    book.id = bookId;
    repositories::Chapter c;
    c.index = chapter;
    c.start = start;
    c.duration = std::chrono::minutes(10);
    snapshot = {};
    snapshot.book = book;
    snapshot.chapter = c;
    snapshot.position = position;
    snapshot.playing = playing;
  }

  repositories::PlaybackSnapshot current() const override { return snapshot; }
  void play() override { snapshot.playing = true; }
  void pause() override {
    ++pauses;
    snapshot.playing = false;
  }
  void toggle() override { snapshot.playing = !snapshot.playing; }
  void seekBy(std::chrono::milliseconds) override {}
  void setVolume(double) override {}
  void setSpeed(double) override {}
  void load(const repositories::Book& book, const std::optional<repositories::Chapter>& chapter,
            bool autoplay) override {
    loads.push_back({book.id, autoplay, chapter.has_value(), book.position});
    snapshot = {};
    snapshot.book = book;
    snapshot.position = book.position;
    snapshot.playing = autoplay;
  }
  void unload() override {
    ++unloads;
    snapshot = {};
  }
};

}  // namespace vn::bookmanage::test
