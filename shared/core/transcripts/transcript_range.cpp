// Range records and the merge, cut and gap rules.
#include "shared/core/transcripts/transcript_range.h"

#include "shared/core/sync/wire_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vn::transcripts {

using Json = nlohmann::ordered_json;

Json TranscriptRange::toJson() const {
  Json out = Json::object();
  out["startMs"] = startMs;
  out["endMs"] = endMs;
  return out;
}

std::optional<TranscriptRange> TranscriptRange::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto s = sync::integralNumberIn(value, "startMs");
  const auto e = sync::integralNumberIn(value, "endMs");
  // A range of no length is refused as well, so every decoded range holds at least 1 ms.
  if (!s || !e || *s < 0 || *s >= *e) return std::nullopt;
  return TranscriptRange{*s, *e};
}

Json FailedAttempt::toJson() const {
  Json out = Json::object();
  out["startMs"] = startMs;
  out["endMs"] = endMs;
  out["runs"] = runs;
  return out;
}

std::optional<FailedAttempt> FailedAttempt::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto s = sync::integralNumberIn(value, "startMs");
  const auto e = sync::integralNumberIn(value, "endMs");
  const auto runs = sync::integralNumberIn(value, "runs");
  // The upper limit belongs to the cast below: a count that does not fit an int is refused instead
  // of being narrowed to a different number.
  if (!s || !e || !runs || *s < 0 || *s >= *e || *runs < 1 || *runs > INT_MAX) return std::nullopt;
  return FailedAttempt{*s, *e, int(*runs)};
}

// Sorting first means that a range can only join the last one in `out`. After [0, 1000) a range
// starting at 1100 is joined, while one starting at 1101 opens a new entry.
TranscriptRanges mergeRanges(TranscriptRanges ranges) {
  std::erase_if(ranges, [](const TranscriptRange& r) { return r.startMs >= r.endMs; });
  std::sort(ranges.begin(), ranges.end(), [](const TranscriptRange& a, const TranscriptRange& b) {
    return a.startMs != b.startMs ? a.startMs < b.startMs : a.endMs < b.endMs;
  });
  TranscriptRanges out;
  for (const TranscriptRange& r : ranges) {
    if (!out.empty() && r.startMs <= out.back().endMs + kMergeToleranceMs) {
      // The larger end is kept because a range may lie inside the current one: [1000, 2000) after
      // [0, 5000) must not shorten it.
      out.back().endMs = std::max(out.back().endMs, r.endMs);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

TranscriptRanges cutRange(const TranscriptRanges& list, const TranscriptRange& cut) {
  TranscriptRanges out;
  for (const TranscriptRange& r : list) {
    // Ends are exclusive, so ranges that merely touch do not overlap. An untouched range is kept
    // however short it is; the minimum applies to leftovers only.
    if (cut.startMs >= r.endMs || r.startMs >= cut.endMs) {
      out.push_back(r);
      continue;
    }
    // Cutting [1000, 2000) out of [0, 2050) keeps [0, 1000) and drops the 50 ms tail. When the cut
    // covers a side, the difference is zero or negative and nothing is kept there.
    if (cut.startMs - r.startMs >= kMinLeftoverMs) out.push_back({r.startMs, cut.startMs});
    if (r.endMs - cut.endMs >= kMinLeftoverMs) out.push_back({cut.endMs, r.endMs});
  }
  return out;
}

TranscriptRanges cutRanges(TranscriptRanges list, const TranscriptRanges& cuts) {
  for (const TranscriptRange& cut : cuts) list = cutRange(list, cut);
  return list;
}

// Needs `merged` sorted and without overlaps, as mergeRanges returns it. The cursor marks how far
// the stretch is accounted for: 0 to 1000 with [200, 400) and [600, 1200) gives the gaps [0, 200)
// and [400, 600).
TranscriptRanges gapsIn(qint64 startMs, qint64 endMs, const TranscriptRanges& merged) {
  TranscriptRanges gaps;
  qint64 cursor = startMs;
  for (const TranscriptRange& r : merged) {
    if (r.endMs <= cursor) continue;
    // Stops before a gap could run past endMs; the rest up to endMs is added after the loop.
    if (r.startMs >= endMs) break;
    if (r.startMs > cursor) gaps.push_back({cursor, r.startMs});
    cursor = r.endMs;
    if (cursor >= endMs) break;
  }
  if (cursor < endMs) gaps.push_back({cursor, endMs});
  return gaps;
}

}  // namespace vn::transcripts
