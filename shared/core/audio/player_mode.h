// What the player shows: the cover or the read-along lyrics. The listening
// recorder sets it from the read-along view's visibility.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::audio {

enum class PlayerMode { cover, lyrics };

class PlayerModeNotifier : public services::Notifier<PlayerMode> {
 public:
  PlayerModeNotifier() : Notifier<PlayerMode>(PlayerMode::cover) {}
  void set(PlayerMode mode) { setState(mode); }
};

// Cover at first; kept for the life of the process.
extern const services::NotifierProvider<PlayerModeNotifier> playerModeProvider;

}  // namespace vn::audio
