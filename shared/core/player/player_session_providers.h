// The registry cells of playback: the one player session, the clock it and
// the sleep timer run on, and the notices it publishes.
#pragma once

#include "shared/core/player/player_session.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <memory>

namespace vn::player {

// The wall clock; tests put a hand-driven one in its place.
extern const services::Provider<std::shared_ptr<clock::Clock>> playerClockProvider;

// Made on first read and kept for the life of the process; its disposal
// stops every step and releases the leases.
extern const services::NotifierProvider<PlayerSessionNotifier> playerSessionProvider;

}  // namespace vn::player
