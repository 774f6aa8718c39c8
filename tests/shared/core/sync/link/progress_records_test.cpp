// The library pull and progress exchange records, and the place rules both
// programs must answer alike.
#include "shared/core/sync/link/place_rules.h"
#include "shared/core/sync/link/progress_records.h"

#include <nlohmann/json.hpp>
#include <cstdint>
#include <limits>
#include <gtest/gtest.h>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

// The value is passed separately from the reader, so one table can feed different record types
// through it. As only FormatError is caught, another exception fails the test.
template <class Read>
std::string refusal(Read read, const Json& value) {
  try {
    read(value);
  } catch (const FormatError& e) {
    return e.message().toStdString();
  }
  return "accepted";
}

// The base session spans 4000 ms and played 4000 ms, well inside the limits, so a case that
// changes one key sees only that key's effect. A null end position is valid.
Json sessionJson() {
  return Json::parse(R"({"sessionId":"s1","startedAtMs":1000,"endedAtMs":5000,"startPositionMs":0,
    "endPositionMs":null,"totalPlayedMs":4000,"thresholdReached":true,"pauseCount":0,"seekBackCount":1,
    "readAlongMs":0,"playbackSpeed":1.25,"coverMs":0,"lyricsMs":0})");
}

// The layout is the digest that the last test computes for one chapter "book-0" of 1000 ms. Both
// null times are valid and mean no value; a finish time of 0 does not and is refused below.
Json recordJson() {
  return Json{{"desktopBookId", "b1"},
              {"layout", "967cb0b6d436d131"},
              {"place", {{"chapterId", "book-0"}, {"chapterMs", 500}, {"stampMs", 9}}},
              {"finishedAtMs", nullptr},
              {"pcSessionsThroughMs", nullptr},
              {"sessions", Json::array({sessionJson()})}};
}

// Works on a copy. An existing key keeps its position when its value is replaced, so the result
// differs from the base only in that value.
Json with(Json json, const char* key, Json value) {
  json[key] = std::move(value);
  return json;
}

// The cap on a counter is five times the span, at most 86,400,000 ms and at least 1. A counter
// under the cap is kept and one above it is cut, not refused. For example, a span of 3,600,000
// gives 18,000,000.
TEST(ProgressRecords, ASessionHoldsNoMoreTimeThanItsOwnSpanAllowsNorMoreThanADay) {
  // The largest 64-bit value serves both as counter and as end time. Five times such a span does
  // not fit in 64 bits, so the cap has to be settled without that multiplication overflowing.
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t startedAtMs;
    std::int64_t endedAtMs;
    std::int64_t counters;
    std::int64_t kept;
  } cases[] = {
      {1000, 5000, 4000, 4000},                     // what a recorder writes stays as it is
      {1000, 5000, 20'000, 20'000},                 // five times the span, the fastest speed
      {1000, 5000, top, 20'000},                    // a value at the limit is cut to the span
      {1000, 1000, top, 1},                         // no span: the played time keeps its floor
      {0, 20'000'000, top, 86'400'000},             // five times the span is more than a day: a day
      {0, top, top, 86'400'000},                    // a span past a fifth of the range: still a day
      {1'800'000'000'000, 1'800'003'600'000, top - 1, 18'000'000},
  };
  for (const auto& c : cases) {
    Json json = sessionJson();
    json["startedAtMs"] = c.startedAtMs;
    json["endedAtMs"] = c.endedAtMs;
    // All four counters get the same value because they share one cap; with a span of zero each of
    // them comes out as 1.
    for (const char* key : {"totalPlayedMs", "readAlongMs", "coverMs", "lyricsMs"}) json[key] = c.counters;
    const WireSession session = WireSession::fromJson(json);
    SCOPED_TRACE(c.counters);
    EXPECT_EQ(session.totalPlayedMs, c.kept);
    EXPECT_EQ(session.readAlongMs, c.kept);
    EXPECT_EQ(session.coverMs, c.kept);
    EXPECT_EQ(session.lyricsMs, c.kept);
  }
}

// A session that ends past the latest time the exchange allows ends there:
// a start past it moves back with it, and the counters follow the span left.
TEST(ProgressRecords, ASessionEndsNoLaterThanTheExchangeAllows) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t latest = 1'800'000'000'000;
  // Inputs come first, then the start, end and played time expected after the cut. In the second
  // row the span shrinks to 60,000, whose cap of 300,000 still leaves 65,000 alone. In the third,
  // 2000 ms remain, so 10,000 is kept.
  const struct {
    std::int64_t startedAtMs;
    std::int64_t endedAtMs;
    std::int64_t played;
    std::int64_t start;
    std::int64_t end;
    std::int64_t kept;
  } cases[] = {
      {latest - 60'000, latest - 1'000, 59'000, latest - 60'000, latest - 1'000, 59'000},  // within: unchanged
      {latest - 60'000, latest + 5'000, 65'000, latest - 60'000, latest, 65'000},          // the end moves back
      {latest - 2'000, top, top, latest - 2'000, latest, 10'000},                          // the span left counts
      {top, top, top, latest, latest, 1},                                                  // nothing left
  };
  for (const auto& c : cases) {
    Json json = sessionJson();
    json["startedAtMs"] = c.startedAtMs;
    json["endedAtMs"] = c.endedAtMs;
    json["totalPlayedMs"] = c.played;
    // Two cuts follow each other: reading first limits the played time by the span as sent, then
    // endingBy limits it again by the shortened span. The third row is a day after the first step
    // and 10,000 after the second.
    const WireSession session = WireSession::fromJson(json).endingBy(latest);
    SCOPED_TRACE(c.startedAtMs);
    EXPECT_EQ(session.startedAtMs, c.start);
    EXPECT_EQ(session.endedAtMs, c.end);
    EXPECT_EQ(session.totalPlayedMs, c.kept);
  }
}

TEST(ProgressRecords, ReadersRefuseWithTheMessagesThePhoneCompares) {
  const auto session = [](const Json& v) { return WireSession::fromJson(v); };
  const auto record = [](const Json& v) { return ProgressRecord::fromJson(v); };
  // Each row carries its own reader, since sessions and records share the table. The bound in a
  // message can come from the data: "below 1000" is the session's own start. A count of 1.0 is
  // refused although it is whole, because its JSON type is not integer. With two bad keys,
  // "layout" is reported before "desktopBookId".
  const struct {
    std::function<std::string(const Json&)> read;
    Json value;
    std::string says;
  } cases[] = {
      {[&](const Json& v) { return refusal(session, v); }, with(sessionJson(), "endedAtMs", 999),
       "Missing, non-integer or below 1000 \"endedAtMs\""},
      {[&](const Json& v) { return refusal(session, v); }, with(sessionJson(), "totalPlayedMs", 0),
       "Missing, non-integer or below 1 \"totalPlayedMs\""},
      {[&](const Json& v) { return refusal(session, v); }, with(sessionJson(), "pauseCount", 1.0),
       "Missing, non-integer or below 0 \"pauseCount\""},
      {[&](const Json& v) { return refusal(session, v); }, with(sessionJson(), "playbackSpeed", 0),
       "Missing, non-finite or non-positive \"playbackSpeed\""},
      {[&](const Json& v) { return refusal(session, v); }, with(sessionJson(), "playbackSpeed", -1.5),
       "Missing, non-finite or non-positive \"playbackSpeed\""},
      {[&](const Json& v) { return refusal(session, v); }, with(sessionJson(), "playbackSpeed", "1"),
       "Missing, non-finite or non-positive \"playbackSpeed\""},
      {[&](const Json& v) { return refusal(session, v); }, with(sessionJson(), "thresholdReached", 1),
       "Missing or non-bool \"thresholdReached\""},
      // The start is read first, then the speed, whatever else is wrong.
      {[&](const Json& v) { return refusal(session, v); },
       with(with(sessionJson(), "playbackSpeed", 0), "startedAtMs", -1),
       "Missing, non-integer or below 0 \"startedAtMs\""},
      {[&](const Json& v) { return refusal(session, v); }, with(with(sessionJson(), "playbackSpeed", 0), "sessionId", 7),
       "Missing, non-finite or non-positive \"playbackSpeed\""},
      {[&](const Json& v) { return refusal(record, v); }, with(recordJson(), "layout", "967CB0B6D436D131"),
       "\"layout\" is not 16 lowercase hex"},
      {[&](const Json& v) { return refusal(record, v); }, with(with(recordJson(), "layout", 5), "desktopBookId", 5),
       "Missing or non-string \"layout\""},
      {[&](const Json& v) { return refusal(record, v); }, with(recordJson(), "finishedAtMs", 0),
       "Missing, non-integer or below 1 \"finishedAtMs\""},
      {[&](const Json& v) { return refusal(record, v); }, with(recordJson(), "place", "x"),
       "Missing or non-object \"place\""},
      {[&](const Json& v) { return refusal(record, v); }, with(recordJson(), "sessions", "x"),
       "Missing or non-list \"sessions\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.value), c.says) << c.value.dump();
}

TEST(ProgressRecords, RoundTripAndLenientSessions) {
  const ProgressRecord record = ProgressRecord::fromJson(recordJson());
  // Key order counts in this comparison, so the writer must follow the order of recordJson as well
  // as its values, nulls included.
  EXPECT_EQ(record.toJson(), recordJson());
  EXPECT_EQ(ProgressRecord::fromJson(record.toJson()), record);

  Json noSessions = recordJson();
  noSessions.erase("sessions");
  // A missing or null list reads as no sessions, whereas any other type, such as the string in the
  // table above, refuses the whole record.
  EXPECT_TRUE(ProgressRecord::fromJson(noSessions).sessions.empty());
  EXPECT_TRUE(ProgressRecord::fromJson(with(recordJson(), "sessions", nullptr)).sessions.empty());

  // An integral speed is a speed, written back as a double.
  const WireSession speedOne = WireSession::fromJson(with(sessionJson(), "playbackSpeed", 1));
  EXPECT_EQ(speedOne.playbackSpeed, 1.0);
  // The number's type is checked as well as its value, since 1 and 1.0 compare equal in JSON but
  // are written differently.
  EXPECT_TRUE(speedOne.toJson()["playbackSpeed"].is_number_float());

  // The same record is sent twice: the reader neither merges nor refuses a repeated book id, and
  // the count adds up the sessions of both, one each.
  const Json request{{"deviceId", "phone-1"}, {"nowMs", 5}, {"records", Json::array({recordJson(), recordJson()})}};
  const SyncExchangeRequest read = SyncExchangeRequest::fromJson(request);
  EXPECT_EQ(read.sessionCount(), 2);
  EXPECT_EQ(read.toJson(), request);
}

TEST(ProgressRecords, WrittenOnlyRecordsLeaveOutWhatIsUnknown) {
  // Values are tidied on writing, not in the struct: the title is trimmed, the blank author and
  // the unset cover hash leave no key, and a duration of -5 becomes 0.
  LibraryItem item{"b1", "  Title  ", QStringLiteral("   "), -5, std::nullopt, LibraryTranscript::partial, 10, 20};
  EXPECT_EQ(item.toJson().dump(),
            R"({"desktopBookId":"b1","title":"Title","durationMs":0,"transcript":"partial","sizeBytes":10,"addedAtMs":20})");
  // The title is cut to 500 characters, not refused, so one long title cannot spoil a whole page.
  item.title = QString(600, u'x');
  item.author = QStringLiteral(" Ann ");
  item.coverSha256 = QString(64, u'a');
  const Json cut = item.toJson();
  EXPECT_EQ(cut["title"].get<std::string>().size(), 500u);
  EXPECT_EQ(cut["author"], "Ann");
  EXPECT_TRUE(cut.contains("coverSha256"));

  // The absence of "next" is what marks the final page, so it is left out and not written as null.
  LibraryPage last{{}, std::nullopt, true};
  EXPECT_EQ(last.toJson().dump(), R"({"items":[],"pullAllowed":true})");
  last.next = QStringLiteral("c2");
  EXPECT_EQ(last.toJson()["next"], "c2");

  const WirePlace place{"c1", 5, 6};
  // The answer holds a place and both times from the start, and only its status changes below.
  // What is written therefore depends on the status, not on which fields are filled.
  ProgressAnswer answer{"b1", ProgressStatus::accepted, place, 7, 8, {}, false};
  EXPECT_FALSE(answer.toJson().contains("place"));  // a place travels only with "newer"
  EXPECT_EQ(answer.toJson()["finishedAtMs"], 7);
  answer.status = ProgressStatus::newer;
  EXPECT_EQ(answer.toJson()["place"], place.toJson());
  // The finish time 7 and the sessions time 8 are still set in the struct, yet both go out as null
  // and the place is dropped: a rebind answer carries no progress.
  answer.status = ProgressStatus::rebind;
  EXPECT_EQ(answer.toJson().dump(),
            R"({"desktopBookId":"b1","status":"rebind","finishedAtMs":null,"phoneSessionsThroughMs":null,"sessions":[],"moreSessions":false})");
}

// A cursor has 1 to 128 characters out of letters, digits, "-" and "_"; 129 characters, none at
// all, or a dot are refused.
TEST(ProgressRecords, LibraryCursor) {
  EXPECT_TRUE(isValidLibraryCursor(u"abc_DEF-09"));
  EXPECT_TRUE(isValidLibraryCursor(QString(128, u'a')));
  EXPECT_FALSE(isValidLibraryCursor(QString(129, u'a')));
  EXPECT_FALSE(isValidLibraryCursor(u""));
  EXPECT_FALSE(isValidLibraryCursor(u"a.b"));
}

TEST(PlaceRules, NewerAndSame) {
  // The stamp decides first, whatever the ids are; ids matter only on a tie, and then without
  // regard to case. Both programs thus pick the same winner.
  EXPECT_TRUE(isNewerPlace("a", 5000, "z", 4999));
  EXPECT_FALSE(isNewerPlace("z", 4999, "a", 5000));
  EXPECT_TRUE(isNewerPlace("B", 7, "a", 7));  // "b" > "a" once lower-cased
  EXPECT_FALSE(isNewerPlace("a", 7, "B", 7));
  // Equal stamps and ids differing only in case: neither side is newer, so a device's own place
  // coming back does not replace itself.
  EXPECT_FALSE(isNewerPlace("Phone", 7, "pHONE", 7));

  // Positions up to 1000 ms apart in one chapter count as the same place. The stamps, 1 and 99,
  // play no part.
  EXPECT_TRUE(isSamePlace({"c", 10'000, 1}, {"c", 11'000, 99}));
  EXPECT_FALSE(isSamePlace({"c", 10'000, 1}, {"c", 11'001, 1}));
  EXPECT_FALSE(isSamePlace({"c", 10'000, 1}, {"d", 10'000, 1}));
}

TEST(PlaceRules, StampsApplyAndHeldPlaces) {
  const qint64 now = 1'700'000'000'000;
  // A stamp may lie up to exactly one day ahead. One millisecond more drops it to 1, not to the
  // current time, so a wrong clock loses to practically any real stamp.
  EXPECT_EQ(sanitizeStamp(now + 86'400'000, now), now + 86'400'000);
  EXPECT_EQ(sanitizeStamp(now + 86'400'001, now), 1);
  // Subtracting the smallest 64-bit value from the largest overflows, and so does a careless sum
  // near the limit; the comparison has to avoid both.
  EXPECT_EQ(sanitizeStamp(INT64_MAX, INT64_MIN), 1);  // no overflow at the extremes

  const qint64 desk = 100'000;
  // "d" is how far the incoming position lies from the desktop's. With the book closed, a jump
  // forward is written, and so is a step back of up to 30,000 ms; a larger step back is held. With
  // the book open nothing is written: up to 30,000 ms either way is ignored, more is held.
  const struct {
    bool open;
    qint64 d;
    PlaceApply apply;
  } cases[] = {
      {false, -30'000, PlaceApply::write}, {false, -30'001, PlaceApply::hold}, {false, 600'000, PlaceApply::write},
      {true, 30'000, PlaceApply::ignore},  {true, -30'000, PlaceApply::ignore}, {true, 30'001, PlaceApply::hold},
      {true, -30'001, PlaceApply::hold},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decidePlaceApply(desk, c.open, desk + c.d), c.apply) << c.open << " " << c.d;
  }

  // The offer lasts while the third position is within 30,000 of the second: 40,000 passes and
  // 40,001 does not. The last row fails for another reason: the held place is itself only 30,000
  // away, the distance an open book ignores.
  EXPECT_TRUE(heldPlaceStillOffered(100'000, 10'000, 10'000));
  EXPECT_TRUE(heldPlaceStillOffered(100'000, 10'000, 40'000));
  EXPECT_FALSE(heldPlaceStillOffered(100'000, 10'000, 40'001));
  EXPECT_FALSE(heldPlaceStillOffered(30'000, 0, 0));
}

TEST(PlaceRules, LayoutDigest) {
  // A fixed value, not one computed twice, so a change to the digest shows up here before the two
  // programs stop agreeing on layouts.
  EXPECT_EQ(pcLayoutDigest({{"book-0", 1000}}), "967cb0b6d436d131");
  // The order of the chapters enters the digest, so the same chapters rearranged count as another
  // layout.
  EXPECT_NE(pcLayoutDigest({{"a", 1}, {"b", 2}}), pcLayoutDigest({{"b", 2}, {"a", 1}}));
  // Colons are turned into hyphens, but an id with a space is given up and replaced by one built
  // from the index, here 3.
  EXPECT_EQ(layoutChapterId("u:1:2", 3), "u-1-2");
  EXPECT_EQ(layoutChapterId("bad id", 3), "idx-3");
}

}  // namespace
}  // namespace vn::sync
