// The place exchange as the real program builds it when the link starts:
// over the library database, the place store of its cell and the hybrid
// clock, with the player session and its listening place, the listening
// recorder and the badge backfill behind it. Without a bundle exporter there
// is none.
#pragma once

#include "desktop/data/phone/link/link_services.h"
#include "shared/core/player/listening_place.h"
#include "shared/core/player/player_session_state.h"
#include "shared/core/services/registry.h"

#include <QString>

#include <optional>

namespace vn::phone {

// Built with the phone link's cell (`ref`). None when there is no bundle
// exporter; its create gives none without a place store or once that cell
// is gone.
phonelink::PlaceExchangeSetup realPhoneProgressSetup(services::Ref& ref);

// The player holds the book: its session is about it, or its transport is
// on it (loaded or loading).
bool playerHoldsBook(const player::PlayerSessionState& session, const QString& bookId);

// The position of the book while the player session holds it loaded;
// none otherwise.
std::optional<qint64> livePositionOf(const player::ListeningPlace& place, const QString& bookId);

}  // namespace vn::phone
