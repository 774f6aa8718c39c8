// The rules both programs apply to two listening places: which is newer,
// when two are the same, how far a stamp may lie ahead, whether a phone's
// place is written, held for the listener or ignored, when a held place is
// still worth offering, and the digest of a book's chapter layout.
#pragma once

#include "shared/core/util/clock/hybrid_clock.h"

#include <QString>

#include <utility>
#include <vector>

namespace vn::sync {

struct WirePlace;

// What the desktop does with a phone place it accepted (never on the wire).
enum class PlaceApply { write, hold, ignore };
QString toString(PlaceApply apply);  // "PlaceApply.write"

inline constexpr qint64 kPlaceNearMs = 30'000;
inline constexpr qint64 kSamePlaceMs = 1'000;
// The same one-day limit the hybrid clock puts on a peer's stamps.
inline constexpr qint64 kStampFutureSlackMs = HybridClock::kMaxPeerLeadMs;

// Place A is newer than B: the greater stamp wins; equal stamps go to the
// device id that is greater in lower case (UTF-16 code units), so two
// devices that stamp the same millisecond agree on one winner.
bool isNewerPlace(const QString& idA, qint64 stampA, const QString& idB, qint64 stampB);

// Same chapter, at most 1,000 ms apart; stamps play no part.
bool isSamePlace(const WirePlace& a, const WirePlace& b);

// A stamp more than a day ahead of `nowMs` becomes 1, so it loses to every
// real stamp.
qint64 sanitizeStamp(qint64 stampMs, qint64 nowMs);

// Positions are global milliseconds on the desktop's timeline of the book.
PlaceApply decidePlaceApply(qint64 desktopMs, bool openInPlayer, qint64 phoneMs);

// The listener has not moved on since the place was held (within 30 s of
// the position then) and going there would still be a jump (more than 30 s).
bool heldPlaceStillOffered(qint64 heldMs, qint64 desktopAtHoldMs, qint64 desktopNowMs);

// One entry of a layout: a chapter id and its duration.
using LayoutEntry = std::pair<QString, qint64>;

// The first 16 hex digits of the SHA-256 of "<id>:<duration>\n" per entry,
// in order.
QString pcLayoutDigest(const std::vector<LayoutEntry>& entries);

// The id a desktop chapter takes in its layout: its stable id with every
// colon as a hyphen, or "idx-<index>" when that is not a wire id.
QString layoutChapterId(const QString& stableChapterId, int chapterIndex);

}  // namespace vn::sync
