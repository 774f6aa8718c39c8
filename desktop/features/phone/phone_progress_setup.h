// The place exchange as the real program builds it when the link starts:
// over the library database, the place store of its cell and the hybrid
// clock, with the player, the playback snapshot, the listening recorder and
// the badge backfill behind it. Without a bundle exporter there is none.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/data/phone/link/link_services.h"
#include "desktop/features/phone/phone_host_hooks.h"
#include "shared/core/player/player_session_state.h"
#include "shared/core/services/registry.h"

#include <QString>

#include <optional>

namespace vn::phone {

// Built with the phone link's cell (`ref`). None when the host has no bundle
// exporter; its create gives none without a place store or once that cell
// is gone.
phonelink::PlaceExchangeSetup realPhoneProgressSetup(services::Ref& ref, const PhoneHostHooks& host);

// The player holds the book: its session is about it, or its transport is
// on it (loaded or loading).
bool playerHoldsBook(const player::PlayerSessionState& session, const QString& bookId);

// The playback position of the book while the session has it loaded and
// the playback snapshot shows it too; none otherwise.
std::optional<qint64> livePositionOf(const player::PlayerSessionState& session,
                                     const repositories::PlaybackSnapshot& playback, const QString& bookId);

}  // namespace vn::phone
