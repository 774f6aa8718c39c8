// The records of the library pull (pages of desktop books a phone may
// download) and of the progress exchange (listening places, finishes and
// sessions per book), with the field readers they add.
#pragma once

#include "shared/core/sync/wire_fields.h"

#include <QString>

#include <optional>
#include <vector>

namespace vn::sync {

// Readers these records add. Floors are written in decimal in the message:
// "Missing, non-integer or below 0 \"chapterMs\"".
qint64 integerAtLeast(const WireJson& object, const char* key, qint64 floor);
std::optional<qint64> optionalIntegerAtLeast(const WireJson& object, const char* key, qint64 floor);
// "Missing or non-bool \"<key>\"".
bool requiredBool(const WireJson& object, const char* key);
// The key "layout": required text, then "\"layout\" is not 16 lowercase hex".
QString layoutDigest(const WireJson& object);
// The key "playbackSpeed": any finite number above 0.
double playbackSpeed(const WireJson& object);

// "^[A-Za-z0-9_-]{1,128}$": an opaque page cursor.
bool isValidLibraryCursor(QStringView text);

enum class LibraryTranscript { none, partial, complete };
QString wireName(LibraryTranscript transcript);
QString toString(LibraryTranscript transcript);  // "LibraryTranscript.none"

enum class ProgressStatus { accepted, newer, same, rebind, unknown };
QString wireName(ProgressStatus status);
QString toString(ProgressStatus status);  // "ProgressStatus.accepted"

inline constexpr int kLibraryItemTextMaxRunes = 500;

// One desktop book offered to the phone (written only).
struct LibraryItem {
  QString desktopBookId;
  QString title;
  std::optional<QString> author;
  qint64 durationMs = 0;
  std::optional<QString> coverSha256;
  LibraryTranscript transcript = LibraryTranscript::none;
  qint64 sizeBytes = 0;
  qint64 addedAtMs = 0;

  bool operator==(const LibraryItem&) const = default;
  // Title and author trimmed and cut to 500 code points; an author empty
  // after trimming is left out, as is an unknown cover; a negative duration
  // is written as 0.
  WireJson toJson() const;
};

struct LibraryPage {
  std::vector<LibraryItem> items;
  std::optional<QString> next;  // left out on the last page
  bool pullAllowed = false;

  bool operator==(const LibraryPage&) const = default;
  WireJson toJson() const;
};

struct WirePlace {
  QString chapterId;
  qint64 chapterMs = 0;
  qint64 stampMs = 0;

  bool operator==(const WirePlace&) const = default;
  static WirePlace fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct WireSession {
  QString sessionId;
  qint64 startedAtMs = 0;
  qint64 endedAtMs = 0;
  qint64 startPositionMs = 0;
  std::optional<qint64> endPositionMs;  // written as null when absent
  qint64 totalPlayedMs = 1;
  bool thresholdReached = false;
  qint64 pauseCount = 0;
  qint64 seekBackCount = 0;
  qint64 readAlongMs = 0;
  double playbackSpeed = 1.0;
  qint64 coverMs = 0;
  qint64 lyricsMs = 0;

  // The most time one session can credit: a day.
  static constexpr qint64 kMaxCountedMs = 86'400'000;
  // How far past the desktop's clock a phone's session may end, for a phone
  // whose clock runs ahead.
  static constexpr qint64 kClockSlackMs = 86'400'000;

  bool operator==(const WireSession&) const = default;
  // Reads "startedAtMs" first (it is the floor of "endedAtMs"), then
  // "playbackSpeed", then the other keys in table order. The time counters
  // are cut to what the session's span allows, and to a day.
  static WireSession fromJson(const WireJson& object);
  WireJson toJson() const;
  // The session with its start and end no later than `latestMs`, and its
  // counters cut again to the span that leaves.
  WireSession endingBy(qint64 latestMs) const;
};

struct ProgressRecord {
  QString desktopBookId;
  QString layout;
  WirePlace place;
  std::optional<qint64> finishedAtMs;         // null when absent
  std::optional<qint64> pcSessionsThroughMs;  // null when absent
  std::vector<WireSession> sessions;

  bool operator==(const ProgressRecord&) const = default;
  // Reads "layout" first; absent or null "sessions" is an empty list.
  static ProgressRecord fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct SyncExchangeRequest {
  QString deviceId;
  qint64 nowMs = 0;
  std::vector<ProgressRecord> records;

  bool operator==(const SyncExchangeRequest&) const = default;
  static SyncExchangeRequest fromJson(const WireJson& object);
  WireJson toJson() const;

  // Sessions over all records.
  qint64 sessionCount() const;
};

// The desktop's answer for one record (written only).
struct ProgressAnswer {
  QString desktopBookId;
  ProgressStatus status = ProgressStatus::unknown;
  std::optional<WirePlace> place;  // written only with status newer
  std::optional<qint64> finishedAtMs;
  std::optional<qint64> phoneSessionsThroughMs;
  std::vector<WireSession> sessions;
  bool moreSessions = false;

  bool operator==(const ProgressAnswer&) const = default;
  // "finishedAtMs" and "phoneSessionsThroughMs" are null when absent, and
  // always null for rebind and unknown.
  WireJson toJson() const;
};

struct SyncExchangeResponse {
  std::vector<ProgressAnswer> records;

  bool operator==(const SyncExchangeResponse&) const = default;
  WireJson toJson() const;
};

}  // namespace vn::sync
