// Stamping the desktop's own listening place.
#include "desktop/data/phone/jobs/place_stamper.h"

#include "shared/core/diagnostics/error_hooks.h"

namespace vn::phoneengine {

namespace {

// Follows the player's book from snapshot to snapshot and stamps the store when its position
// moves. onSnapshot() stamps first, so the flush on a change from playing to paused includes the
// newest position.
qint64 distance(qint64 a, qint64 b) { return a > b ? a - b : b - a; }

}  // namespace

void PlaceStamper::onSnapshot(const StamperSnapshot& snapshot) {
  stamp(snapshot);
  if (wasPlaying_ && !snapshot.playing) diagnostics::runDetached(store_->flush());
  wasPlaying_ = snapshot.playing;
}

void PlaceStamper::stamp(const StamperSnapshot& snapshot) {
  if (!snapshot.bookId || !snapshot.sessionLoaded || snapshot.bookId != snapshot.sessionBookId) {
    following_.reset();
    return;
  }
  const QString& bookId = *snapshot.bookId;
  const qint64 position = snapshot.positionMs;
  const std::optional<PlaceRecord> stored = store_->place(bookId);
  if (following_ == bookId) {
    // Measured from the stored position, so small steps add up: from 5,000, a snapshot at 6,000 is
    // left alone and one at 6,001 is stamped.
    const qint64 reference = stored ? stored->positionMs : firstSeenMs_;
    if (distance(position, reference) > kMoveMs) store_->stampLocal(bookId, position);
    return;
  }
  following_ = bookId;
  firstSeenMs_ = position;
  // Loading a book without a stored place does not stamp it; it must first move away from
  // firstSeenMs_.
  if (!stored) return;
  // The player resumed near the stored place: the place moves, its stamp stays.
  if (distance(stored->positionMs, position) <= kResumeSlackMs) {
    store_->setPlace(bookId, PlaceRecord{stored->stampMs, position});
  } else {
    store_->stampLocal(bookId, position);
  }
}

}  // namespace vn::phoneengine
