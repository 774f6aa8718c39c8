// The failure of a playback step that the player's state does not allow: a
// seek that could not land, an engine whose duration contradicts the book.
#pragma once

#include <QString>

#include <stdexcept>

namespace vn::player {

class PlaybackStateError : public std::runtime_error {
 public:
  explicit PlaybackStateError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace vn::player
