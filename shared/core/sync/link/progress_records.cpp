// The library pull and progress exchange records: readers in the order the
// phone app checks keys, writers in the tables' key order.
#include "shared/core/sync/link/progress_records.h"

#include "shared/core/sync/bundle/bundle_paths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::sync {

namespace {

// The most a recorder credits per millisecond of wall time.
constexpr qint64 kMaxPlayedPerWallMs = 5;

// No counter holds more than the session's own span allows (a recorder
// credits at most five times the wall time, the fastest speed), nor more
// than a day: the sums that Insights and the badges build over every
// session a phone sends then stay far from the integer limit.
void capCounters(WireSession& session) {
  // Both readers of a session keep the end at or after the start, but the struct's fields are
  // public, so a session filled in by hand with a reversed span counts as 0 here.
  const qint64 spanMs = std::max<qint64>(session.endedAtMs - session.startedAtMs, 0);
  // The span is compared with the day limit before it is multiplied, so the product cannot
  // overflow. A span of 10,000 ms allows 50,000; one of 20,000,000 ms would allow 100,000,000 and
  // is clamped to 86,400,000. The lower bound of 1 keeps "totalPlayedMs" at the least value the
  // reader accepts, even for a span of 0.
  const qint64 most = std::clamp<qint64>(spanMs > WireSession::kMaxCountedMs ? WireSession::kMaxCountedMs
                                                                           : spanMs * kMaxPlayedPerWallMs,
                                         1, WireSession::kMaxCountedMs);
  // Each counter is cut on its own against the same limit and is only ever lowered; their sum may
  // still exceed it. The pause and seek counts are not times and stay as they were sent.
  for (qint64* counter : {&session.totalPlayedMs, &session.readAlongMs, &session.coverMs, &session.lyricsMs}) {
    *counter = std::min(*counter, most);
  }
}

WireJson integerOrNull(const std::optional<qint64>& value) { return value ? WireJson(*value) : WireJson(nullptr); }

WireJson text(const QString& value) { return value.toStdString(); }

// Works for any record type with a toJson() and keeps the vector's order. An empty vector gives an
// empty array, never null.
template <class Record>
WireJson listJson(const std::vector<Record>& records) {
  WireJson list = WireJson::array();
  for (const Record& record : records) list.push_back(record.toJson());
  return list;
}

}  // namespace

qint64 integerAtLeast(const WireJson& object, const char* key, qint64 floor) {
  const WireJson* value = findKey(object, key);
  // The order of the tests matters: the value is converted only once it is known to exist and to
  // be an integer. All three failures share one message, which names the floor, so a value that is
  // too low reads the same as a missing one.
  if (!value || !isJsonInteger(*value) || jsonInteger(*value) < floor) {
    throw FormatError(QStringLiteral("Missing, non-integer or below %1 \"%2\"").arg(floor).arg(QLatin1String(key)));
  }
  return jsonInteger(*value);
}

std::optional<qint64> optionalIntegerAtLeast(const WireJson& object, const char* key, qint64 floor) {
  const WireJson* value = findKey(object, key);
  // Only an absent key or an explicit null counts as "no value". Text, a fraction or a number
  // below the floor still throws, through the strict reader.
  if (!value || value->is_null()) return std::nullopt;
  return integerAtLeast(object, key, floor);
}

bool requiredBool(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || !value->is_boolean()) throw FormatError(QStringLiteral("Missing or non-bool \"%1\"").arg(QLatin1String(key)));
  return value->get<bool>();
}

QString layoutDigest(const WireJson& object) {
  const QString layout = requiredText(object, "layout");
  // Upper-case digits are refused, so a digest has one spelling and can be compared as plain text.
  // The length matches the 16 characters that pcLayoutDigest keeps.
  const bool hex = layout.size() == 16 && std::all_of(layout.begin(), layout.end(), [](QChar c) {
                     return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                   });
  if (!hex) throw FormatError(QStringLiteral("\"layout\" is not 16 lowercase hex"), layout);
  return layout;
}

double playbackSpeed(const WireJson& object) {
  const WireJson* value = findKey(object, "playbackSpeed");
  // A missing or non-numeric value becomes 0.0 and so falls into the same error as a speed of zero
  // or less. A JSON integer is accepted too: 2 is read as 2.0.
  const double speed = value && value->is_number() ? value->get<double>() : 0.0;
  if (!std::isfinite(speed) || speed <= 0.0) {
    throw FormatError(QStringLiteral("Missing, non-finite or non-positive \"playbackSpeed\""));
  }
  return speed;
}

bool isValidLibraryCursor(QStringView text) {
  // The empty text needs its own test, because all_of is true for an empty range.
  if (text.isEmpty() || text.size() > 128) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    // The ranges are spelled out in ASCII; QChar's own letter and digit tests would also let
    // through characters from other scripts.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
  });
}

QString wireName(LibraryTranscript transcript) {
  switch (transcript) {
    case LibraryTranscript::none: return QStringLiteral("none");
    case LibraryTranscript::partial: return QStringLiteral("partial");
    case LibraryTranscript::complete: return QStringLiteral("complete");
  }
  // Reached only by a value outside the enumeration, for instance one made by a cast; it gives an
  // empty name instead of undefined behaviour.
  return {};
}

QString toString(LibraryTranscript transcript) { return QStringLiteral("LibraryTranscript.") + wireName(transcript); }

QString wireName(ProgressStatus status) {
  switch (status) {
    case ProgressStatus::accepted: return QStringLiteral("accepted");
    case ProgressStatus::newer: return QStringLiteral("newer");
    case ProgressStatus::same: return QStringLiteral("same");
    case ProgressStatus::rebind: return QStringLiteral("rebind");
    case ProgressStatus::unknown: return QStringLiteral("unknown");
  }
  return {};
}

QString toString(ProgressStatus status) { return QStringLiteral("ProgressStatus.") + wireName(status); }

WireJson LibraryItem::toJson() const {
  WireJson json = WireJson::object();
  json["desktopBookId"] = text(desktopBookId);
  // Trimming comes before cutting, so leading white space does not use up the 500 code points.
  json["title"] = text(cutBundleText(title.trimmed(), kLibraryItemTextMaxRunes));
  // An absent author is turned into an empty one, so that it and an author of nothing but spaces
  // are left out by the same test.
  const QString trimmedAuthor = author.value_or(QString()).trimmed();
  if (!trimmedAuthor.isEmpty()) json["author"] = text(cutBundleText(trimmedAuthor, kLibraryItemTextMaxRunes));
  json["durationMs"] = std::max<qint64>(durationMs, 0);
  if (coverSha256) json["coverSha256"] = text(*coverSha256);
  json["transcript"] = text(wireName(transcript));
  json["sizeBytes"] = sizeBytes;
  json["addedAtMs"] = addedAtMs;
  return json;
}

WireJson LibraryPage::toJson() const {
  WireJson json = WireJson::object();
  json["items"] = listJson(items);
  // The key is omitted when there is no further page, unlike the optional figures of the progress
  // records, which are written as null.
  if (next) json["next"] = text(*next);
  json["pullAllowed"] = pullAllowed;
  return json;
}

WirePlace WirePlace::fromJson(const WireJson& object) {
  WirePlace place;
  place.chapterId = requiredWireId(object, "chapterId");
  place.chapterMs = integerAtLeast(object, "chapterMs", 0);
  place.stampMs = integerAtLeast(object, "stampMs", 0);
  return place;
}

WireJson WirePlace::toJson() const {
  WireJson json = WireJson::object();
  json["chapterId"] = text(chapterId);
  json["chapterMs"] = chapterMs;
  json["stampMs"] = stampMs;
  return json;
}

WireSession WireSession::fromJson(const WireJson& object) {
  WireSession session;
  // The start has to be read before the end, since it serves as the floor there: with a start of
  // 1,000 an end of 999 throws, while an end of 1,000 passes as a session of no length. In a body
  // with several faults, the order of these reads also decides which error is reported.
  session.startedAtMs = integerAtLeast(object, "startedAtMs", 0);
  // The qualified name is needed: inside the struct, plain playbackSpeed means the field, not the
  // reader function.
  session.playbackSpeed = vn::sync::playbackSpeed(object);
  session.sessionId = requiredWireId(object, "sessionId");
  session.endedAtMs = integerAtLeast(object, "endedAtMs", session.startedAtMs);
  session.startPositionMs = integerAtLeast(object, "startPositionMs", 0);
  session.endPositionMs = optionalIntegerAtLeast(object, "endPositionMs", 0);
  session.totalPlayedMs = integerAtLeast(object, "totalPlayedMs", 1);
  session.thresholdReached = requiredBool(object, "thresholdReached");
  session.pauseCount = integerAtLeast(object, "pauseCount", 0);
  session.seekBackCount = integerAtLeast(object, "seekBackCount", 0);
  session.readAlongMs = integerAtLeast(object, "readAlongMs", 0);
  session.coverMs = integerAtLeast(object, "coverMs", 0);
  session.lyricsMs = integerAtLeast(object, "lyricsMs", 0);
  // Must follow the reads of both times and all four counters. A counter that is too high is
  // lowered quietly here, whereas a negative or malformed one has already thrown.
  capCounters(session);
  return session;
}

WireSession WireSession::endingBy(qint64 latestMs) const {
  WireSession bounded = *this;
  // The end is cut first and the start is then held to the new end, which keeps the start from
  // passing it. For a session from 5,000 to 9,000, a limit of 6,000 leaves 5,000 to 6,000 and
  // counters of at most 5,000; a limit of 4,000 puts both at 4,000 and allows counters of 1.
  bounded.endedAtMs = std::min(endedAtMs, latestMs);
  bounded.startedAtMs = std::min(startedAtMs, bounded.endedAtMs);
  capCounters(bounded);
  return bounded;
}

WireJson WireSession::toJson() const {
  WireJson json = WireJson::object();
  json["sessionId"] = text(sessionId);
  json["startedAtMs"] = startedAtMs;
  json["endedAtMs"] = endedAtMs;
  json["startPositionMs"] = startPositionMs;
  json["endPositionMs"] = integerOrNull(endPositionMs);
  json["totalPlayedMs"] = totalPlayedMs;
  json["thresholdReached"] = thresholdReached;
  json["pauseCount"] = pauseCount;
  json["seekBackCount"] = seekBackCount;
  json["readAlongMs"] = readAlongMs;
  json["playbackSpeed"] = playbackSpeed;
  json["coverMs"] = coverMs;
  json["lyricsMs"] = lyricsMs;
  return json;
}

ProgressRecord ProgressRecord::fromJson(const WireJson& object) {
  ProgressRecord record;
  record.layout = layoutDigest(object);
  record.desktopBookId = requiredWireId(object, "desktopBookId");
  record.place = WirePlace::fromJson(requiredObject(object, "place"));
  // The floor of 1 means that 0 is refused and cannot stand for "not finished"; only null or a
  // missing key says that.
  record.finishedAtMs = optionalIntegerAtLeast(object, "finishedAtMs", 1);
  record.pcSessionsThroughMs = optionalIntegerAtLeast(object, "pcSessionsThroughMs", 0);
  const WireJson* sessions = findKey(object, "sessions");
  // The list reader is called only when there is something to read, so a null or missing key
  // leaves the vector empty, and any other value is left to that reader to judge.
  if (sessions && !sessions->is_null()) record.sessions = listOfObjects(object, "sessions", WireSession::fromJson);
  return record;
}

WireJson ProgressRecord::toJson() const {
  WireJson json = WireJson::object();
  json["desktopBookId"] = text(desktopBookId);
  json["layout"] = text(layout);
  json["place"] = place.toJson();
  json["finishedAtMs"] = integerOrNull(finishedAtMs);
  json["pcSessionsThroughMs"] = integerOrNull(pcSessionsThroughMs);
  json["sessions"] = listJson(sessions);
  return json;
}

SyncExchangeRequest SyncExchangeRequest::fromJson(const WireJson& object) {
  SyncExchangeRequest request;
  request.deviceId = requiredWireId(object, "deviceId");
  request.nowMs = integerAtLeast(object, "nowMs", 0);
  request.records = listOfObjects(object, "records", ProgressRecord::fromJson);
  return request;
}

WireJson SyncExchangeRequest::toJson() const {
  WireJson json = WireJson::object();
  json["deviceId"] = text(deviceId);
  json["nowMs"] = nowMs;
  json["records"] = listJson(records);
  return json;
}

qint64 SyncExchangeRequest::sessionCount() const {
  qint64 count = 0;
  for (const ProgressRecord& record : records) count += static_cast<qint64>(record.sessions.size());
  return count;
}

WireJson ProgressAnswer::toJson() const {
  // A record the desktop cannot place carries no figures of its own.
  const bool placed = status != ProgressStatus::rebind && status != ProgressStatus::unknown;
  WireJson json = WireJson::object();
  json["desktopBookId"] = text(desktopBookId);
  json["status"] = text(wireName(status));
  // A place set alongside another status is silently dropped, and a newer answer without a place
  // omits the key instead of writing null.
  if (status == ProgressStatus::newer && place) json["place"] = place->toJson();
  json["finishedAtMs"] = placed ? integerOrNull(finishedAtMs) : WireJson(nullptr);
  json["phoneSessionsThroughMs"] = placed ? integerOrNull(phoneSessionsThroughMs) : WireJson(nullptr);
  // The sessions and the flag after them are written for every status, including the two whose
  // figures are forced to null, so whoever fills in the answer decides what those carry.
  json["sessions"] = listJson(sessions);
  json["moreSessions"] = moreSessions;
  return json;
}

WireJson SyncExchangeResponse::toJson() const {
  WireJson json = WireJson::object();
  json["records"] = listJson(records);
  return json;
}

}  // namespace vn::sync
