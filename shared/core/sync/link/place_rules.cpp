// The place rules; pure and total over their inputs.
#include "shared/core/sync/link/place_rules.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/link/progress_records.h"
#include "shared/core/sync/wire_patterns.h"

namespace vn::sync {

namespace {

// Differences in 128 bits, so the rules stay total over every 64-bit input.
__int128 diff(qint64 a, qint64 b) { return static_cast<__int128>(a) - b; }
// Negating is sound here because the difference of two 64-bit values, at most 2^64 - 1 in size,
// fits easily in 128 bits; in 64 bits the lowest value has no positive counterpart.
__int128 distance(qint64 a, qint64 b) {
  const __int128 d = diff(a, b);
  return d < 0 ? -d : d;
}

}  // namespace

QString toString(PlaceApply apply) {
  switch (apply) {
    case PlaceApply::write: return QStringLiteral("PlaceApply.write");
    case PlaceApply::hold: return QStringLiteral("PlaceApply.hold");
    case PlaceApply::ignore: return QStringLiteral("PlaceApply.ignore");
  }
  return {};
}

bool isNewerPlace(const QString& idA, qint64 stampA, const QString& idB, qint64 stampB) {
  if (stampA != stampB) return stampA > stampB;
  // With equal stamps and ids that differ only in case, neither place is newer, so calling this
  // with the arguments swapped can give false both times.
  return idA.toLower() > idB.toLower();
}

bool isSamePlace(const WirePlace& a, const WirePlace& b) {
  return a.chapterId == b.chapterId && distance(a.chapterMs, b.chapterMs) <= kSamePlaceMs;
}

qint64 sanitizeStamp(qint64 stampMs, qint64 nowMs) {
  return diff(stampMs, nowMs) <= kStampFutureSlackMs ? stampMs : 1;
}

PlaceApply decidePlaceApply(qint64 desktopMs, bool openInPlayer, qint64 phoneMs) {
  const __int128 d = diff(phoneMs, desktopMs);
  // With the player closed, only a jump back of more than 30 s is held: for a desktop at 100,000,
  // a phone at 70,000 is written and one at 69,999 is held, while a place further on is written
  // however far it lies.
  if (!openInPlayer) return d < -kPlaceNearMs ? PlaceApply::hold : PlaceApply::write;
  // An open player is never written over: a far place in either direction is held, a near one
  // ignored.
  return distance(phoneMs, desktopMs) > kPlaceNearMs ? PlaceApply::hold : PlaceApply::ignore;
}

bool heldPlaceStillOffered(qint64 heldMs, qint64 desktopAtHoldMs, qint64 desktopNowMs) {
  return distance(desktopNowMs, desktopAtHoldMs) <= kPlaceNearMs && distance(desktopNowMs, heldMs) > kPlaceNearMs;
}

QString pcLayoutDigest(const std::vector<LayoutEntry>& entries) {
  QString text;
  for (const auto& [id, durationMs] : entries) text += id + u':' + QString::number(durationMs) + u'\n';
  return storage::sha256Hex(text).left(16);
}

QString layoutChapterId(const QString& stableChapterId, int chapterIndex) {
  QString id = stableChapterId;
  // The colon separates id from duration in the digest text, so it may not appear inside an id:
  // "a:b" becomes "a-b".
  id.replace(u':', u'-');
  return isValidWireId(id) ? id : QStringLiteral("idx-%1").arg(chapterIndex);
}

}  // namespace vn::sync
