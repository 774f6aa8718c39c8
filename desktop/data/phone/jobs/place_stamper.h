// The place stamper: follows the book in the player and stamps the desktop's
// own place into the place store whenever its position moves, so the place
// exchange can tell which side moved last. A pause writes the store at once.
#pragma once

#include "desktop/data/phone/jobs/place_store.h"

#include <QString>

#include <memory>
#include <optional>

namespace vn::phoneengine {

// One playback snapshot with the player session's state beside it.
struct StamperSnapshot {
  std::optional<QString> bookId;  // the snapshot's book
  qint64 positionMs = 0;          // global, on the book's timeline
  bool playing = false;
  bool sessionLoaded = false;
  std::optional<QString> sessionBookId;
};

class PlaceStamper {
 public:
  // Moves up to this far are not a new place.
  static constexpr qint64 kMoveMs = 1'000;
  // A stored place this close to where a book starts playing keeps its stamp.
  static constexpr qint64 kResumeSlackMs = 21'000;

  explicit PlaceStamper(std::shared_ptr<PlaceStore> store) : store_(std::move(store)) {}

  void onSnapshot(const StamperSnapshot& snapshot);

 private:
  void stamp(const StamperSnapshot& snapshot);

  std::shared_ptr<PlaceStore> store_;
  std::optional<QString> following_;
  qint64 firstSeenMs_ = 0;
  bool wasPlaying_ = false;
};

}  // namespace vn::phoneengine
