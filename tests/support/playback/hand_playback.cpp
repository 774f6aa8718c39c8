// Hands each snapshot over to the watchers of the playback.
#include "tests/support/playback/hand_playback.h"

#include <utility>

namespace vn::test {

void HandPlayback::show(repositories::PlaybackSnapshot next) {
  snapshot = std::move(next);
  emit changes(snapshot);
}

void HandPlayback::showBook(const QString& bookId, bool playing, std::chrono::milliseconds position) {
  repositories::PlaybackSnapshot next = snapshot;
  repositories::Book book;
  book.id = bookId;
  next.book = book;
  next.playing = playing;
  next.position = position;
  show(std::move(next));
}

}  // namespace vn::test
