// The shapes of the player session's state and its copies.
#include "shared/core/player/player_session_state.h"

namespace vn::player {

// Builds session states as whole values: factories for the idle, loading and failed stages, and
// two copiers that leave their source untouched. Loading and failed states leave ready false and
// carry the book id both on the state and in its transport. copyWith cannot touch the error;
// withTransport replaces it along with the transport.
PlayerSessionState PlayerSessionState::idle() { return {}; }

PlayerSessionState PlayerSessionState::loading(const QString& bookId) {
  PlayerSessionState s;
  s.bookId = bookId;
  s.transport = {bookId, true, false, false, nullptr};
  return s;
}

PlayerSessionState PlayerSessionState::failed(const QString& bookId, std::exception_ptr error) {
  PlayerSessionState s;
  s.bookId = bookId;
  s.error = error;
  s.transport = {bookId, false, false, false, error};
  return s;
}

PlayerSessionState PlayerSessionState::copyWith(const Changes& changes) const {
  PlayerSessionState s = *this;
  if (changes.activeChapterOrdinal) s.activeChapterOrdinal = *changes.activeChapterOrdinal;
  // A double optional: the outer level says whether to change the author, and an inner none clears
  // it.
  if (changes.author) s.author = *changes.author;
  if (changes.chapterPosition) s.chapterPosition = *changes.chapterPosition;
  if (changes.sourcePosition) s.sourcePosition = *changes.sourcePosition;
  if (changes.title) s.title = *changes.title;
  return s;
}

PlayerSessionState PlayerSessionState::withTransport(BookTransportState next) const {
  PlayerSessionState s = *this;
  // Taken before the next line moves `next` away.
  s.error = next.error;
  s.transport = std::move(next);
  return s;
}

}  // namespace vn::player
