// The coverage record: reading and writing the state object, and every
// operation on the stretches.
#include "shared/core/transcripts/transcript_coverage.h"

#include "shared/core/sync/wire_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vn::transcripts {

namespace {

using Json = nlohmann::ordered_json;

// A non-empty string member, else none.
std::optional<QString> text(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  QString value = QString::fromStdString(it->get<std::string>());
  if (value.isEmpty()) return std::nullopt;
  return value;
}

// A range list: valid elements are kept; a member that is not a list, or any
// element that is not a valid range, sets `invalid`.
TranscriptRanges rangeList(const Json& map, const char* key, bool& invalid) {
  TranscriptRanges out;
  const auto it = map.find(key);
  // A missing or null list is simply empty and leaves `invalid` alone. The flag is only ever set,
  // so both calls in fromJson can share it.
  if (it == map.end() || it->is_null()) return out;
  if (!it->is_array()) {
    invalid = true;
    return out;
  }
  for (const Json& element : *it) {
    if (auto range = TranscriptRange::fromJson(element)) {
      out.push_back(*range);
    } else {
      invalid = true;
    }
  }
  return out;
}

Json rangesJson(const TranscriptRanges& ranges) {
  Json out = Json::array();
  for (const TranscriptRange& r : ranges) out.push_back(r.toJson());
  return out;
}

void putText(Json& out, const char* key, const std::optional<QString>& value) {
  if (value) out[key] = value->toStdString();
}

// Equal bounds count as inside, as both stretches are half-open.
bool contains(const TranscriptRange& outer, qint64 startMs, qint64 endMs) {
  return outer.startMs <= startMs && outer.endMs >= endMs;
}

}  // namespace

// The end comes before the start in the arguments; both are qint64, so the compiler won't notice a
// swap.
TranscriptCoverage TranscriptCoverage::empty(std::optional<QString> canonicalFingerprint, qint64 chapterEndMs,
                                             qint64 chapterStartMs, std::optional<QString> sourceFingerprint,
                                             std::optional<QString> sourceTopology, qint64 totalMs) {
  TranscriptCoverage c;
  c.totalMs = totalMs;
  c.canonicalFingerprint = std::move(canonicalFingerprint);
  c.sourceFingerprint = std::move(sourceFingerprint);
  c.sourceTopology = std::move(sourceTopology);
  c.chapterStartMs = chapterStartMs;
  c.chapterEndMs = chapterEndMs;
  return c;
}

TranscriptCoverage TranscriptCoverage::fromJson(const Json& map) {
  TranscriptCoverage c;
  if (!map.is_object()) {
    // A version of -1 never equals the current one, so matches() and isComplete() both refuse such
    // a value.
    c.version = -1;
    c.timingVersion = -1;
    c.chapterStartMs = -1;
    c.chapterEndMs = -1;
    return c;
  }
  const auto intOr = [&map](const char* key, qint64 fallback) { return sync::integralNumberIn(map, key).value_or(fallback); };
  const qint64 version = intOr("version", -1);
  const qint64 timingVersion = intOr("timingVersion", -1);
  // The range is checked before narrowing to int. Without that, 4,294,967,299 could wrap to 3 and
  // pass for the current version.
  c.version = version >= INT_MIN && version <= INT_MAX ? int(version) : -1;
  c.timingVersion = timingVersion >= INT_MIN && timingVersion <= INT_MAX ? int(timingVersion) : -1;
  c.totalMs = intOr("totalMs", 0);
  c.completedRanges = rangeList(map, "completedRanges", c.hadInvalidRanges);
  c.failedRanges = rangeList(map, "failedRanges", c.hadInvalidRanges);
  c.canonicalFingerprint = text(map, "canonicalFingerprint");
  c.sourceFingerprint = text(map, "sourceFingerprint");
  c.sourceTopology = text(map, "sourceTopology");
  c.chapterStartMs = intOr("chapterStartMs", -1);
  c.chapterEndMs = intOr("chapterEndMs", -1);
  c.chapterId = text(map, "chapterId");
  if (const auto it = map.find("provenance"); it != map.end()) c.provenance = sync::TranscriptProvenance::tryParse(*it);

  // totalMs must be read before this point, because it bounds both lists below. Attempts are cut
  // to the total, and unusable ones are dropped without setting hadInvalidRanges.
  if (const auto it = map.find("failedAttempts"); it != map.end() && it->is_array() && c.totalMs > 0) {
    for (const Json& element : *it) {
      auto attempt = FailedAttempt::fromJson(element);
      if (!attempt) continue;
      attempt->startMs = std::clamp<qint64>(attempt->startMs, 0, c.totalMs);
      attempt->endMs = std::clamp<qint64>(attempt->endMs, 0, c.totalMs);
      if (attempt->startMs < attempt->endMs) c.failedAttempts.push_back(*attempt);
    }
  }
  if (const auto it = map.find("skippedRanges"); it != map.end() && it->is_array()) {
    for (const Json& element : *it) {
      const auto range = TranscriptRange::fromJson(element);
      // Unlike an attempt, a range past the total is dropped whole. With a total of 60,000, an
      // attempt from 50,000 to 70,000 shrinks to 60,000, while a skipped range with those bounds
      // disappears.
      if (range && range->endMs <= c.totalMs) c.skippedRanges.push_back(*range);
    }
  }
  return c;
}

Json TranscriptCoverage::toJson() const {
  Json out = Json::object();
  out["version"] = version;
  out["timingVersion"] = timingVersion;
  out["totalMs"] = totalMs;
  // This member is derived from the completed ranges; fromJson does not read it back.
  out["completedMs"] = completedMs();
  out["completedRanges"] = rangesJson(completedRanges);
  out["failedRanges"] = rangesJson(failedRanges);
  putText(out, "canonicalFingerprint", canonicalFingerprint);
  putText(out, "sourceFingerprint", sourceFingerprint);
  putText(out, "sourceTopology", sourceTopology);
  out["chapterStartMs"] = chapterStartMs;
  out["chapterEndMs"] = chapterEndMs;
  putText(out, "chapterId", chapterId);
  if (provenance && !provenance->isEmpty()) out["provenance"] = provenance->toJson();
  if (!failedAttempts.empty()) {
    Json list = Json::array();
    for (const FailedAttempt& a : failedAttempts) list.push_back(a.toJson());
    out["failedAttempts"] = std::move(list);
  }
  if (!skippedRanges.empty()) out["skippedRanges"] = rangesJson(skippedRanges);
  return out;
}

std::optional<TranscriptRange> TranscriptCoverage::clamp(qint64 startMs, qint64 endMs) const {
  // A negative total becomes 0, since std::clamp needs its lower bound to be no higher than its
  // upper one. With a total of 0 each stretch comes out empty, so the mark operations return the
  // coverage unchanged.
  const qint64 top = std::max<qint64>(totalMs, 0);
  const qint64 s = std::clamp<qint64>(startMs, 0, top);
  const qint64 e = std::clamp<qint64>(endMs, 0, top);
  if (s >= e) return std::nullopt;
  return TranscriptRange{s, e};
}

TranscriptCoverage TranscriptCoverage::markCompleted(qint64 startMs, qint64 endMs) const {
  const auto stretch = clamp(startMs, endMs);
  if (!stretch) return *this;
  TranscriptCoverage out = *this;
  TranscriptRanges completed = completedRanges;
  completed.push_back(*stretch);
  out.completedRanges = mergeRanges(std::move(completed));
  // Completion wins over earlier failures: whatever is now done leaves both the failed and the
  // skipped list. Otherwise covers() would still refuse the stretch because of the old failure.
  out.failedRanges = cutRanges(failedRanges, out.completedRanges);
  out.skippedRanges = cutRanges(skippedRanges, out.completedRanges);
  return out;
}

std::optional<TranscriptCoverage> TranscriptCoverage::failedWith(const TranscriptRange& stretch, qint64 startMs,
                                                                 qint64 endMs) const {
  // The bounds as the caller gave them are tested here, while the clamped stretch is what gets
  // recorded.
  if (covers(startMs, endMs)) return std::nullopt;
  TranscriptCoverage out = *this;
  TranscriptRanges failed = failedRanges;
  failed.push_back(stretch);
  // Done parts are taken out again, so a failure from 20,000 to 50,000 over a done stretch from 0
  // to 30,000 leaves only 30,000 to 50,000 failed.
  out.failedRanges = cutRanges(mergeRanges(std::move(failed)), mergedCompletedRanges());
  // A plain failure cancels an earlier skip over the same stretch; markSkipped puts the stretch
  // back afterwards. This is what lets awaitsRedoOnly() tell the two kinds apart.
  out.skippedRanges = cutRange(skippedRanges, stretch);
  return out;
}

TranscriptCoverage TranscriptCoverage::markFailed(qint64 startMs, qint64 endMs) const {
  const auto stretch = clamp(startMs, endMs);
  if (!stretch) return *this;
  auto out = failedWith(*stretch, startMs, endMs);
  return out ? *out : *this;
}

TranscriptCoverage TranscriptCoverage::markSkipped(qint64 startMs, qint64 endMs) const {
  const auto stretch = clamp(startMs, endMs);
  if (!stretch) return *this;
  auto out = failedWith(*stretch, startMs, endMs);
  if (!out) return *this;
  TranscriptRanges skipped = out->skippedRanges;
  skipped.push_back(*stretch);
  out->skippedRanges = cutRanges(mergeRanges(std::move(skipped)), mergedCompletedRanges());
  return *out;
}

TranscriptCoverage TranscriptCoverage::markCompletedBy(qint64 startMs, qint64 endMs) const {
  const auto stretch = clamp(startMs, endMs);
  if (!stretch) return *this;
  std::optional<sync::TranscriptProvenance> recorded = provenance;
  if (recorded) {
    // recordChunk gets the ranges that were done before this stretch, so the list is built ahead
    // of markCompleted.
    std::vector<std::pair<qint64, qint64>> done;
    for (const TranscriptRange& r : mergedCompletedRanges()) done.emplace_back(r.startMs, r.endMs);
    recorded = recorded->recordChunk(done, stretch->startMs, stretch->endMs);
  }
  TranscriptCoverage out = markCompleted(stretch->startMs, stretch->endMs);
  out.provenance = std::move(recorded);
  return out;
}

// Merges the stored attempts with this pass's results, then forgets, counts up or gives up each
// merged stretch. A redone stretch enters with 0 runs and leaves with 1; next time its stored 1
// meets a new failure and becomes 2, and the third failure gives it up. A hole enters with 2, so
// one pass is enough.
TranscriptCoverage TranscriptCoverage::settleFailedRuns(const TranscriptRanges& redone,
                                                        const TranscriptRanges& holes) const {
  struct Record {
    qint64 s;
    qint64 e;
    bool failedNow;
    int runs;
  };
  std::vector<Record> records;
  const qint64 top = std::max<qint64>(totalMs, 0);
  for (const FailedAttempt& a : failedAttempts) {
    const qint64 s = std::clamp<qint64>(a.startMs, 0, top);
    const qint64 e = std::clamp<qint64>(a.endMs, 0, top);
    if (s < e) records.push_back({s, e, false, a.runs});
  }
  for (const TranscriptRange& r : redone) {
    if (const auto c = clamp(r.startMs, r.endMs)) records.push_back({c->startMs, c->endMs, true, 0});
  }
  for (const TranscriptRange& r : holes) {
    if (const auto c = clamp(r.startMs, r.endMs)) records.push_back({c->startMs, c->endMs, true, 2});
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.s < b.s; });
  std::vector<Record> folded;
  for (const Record& r : records) {
    // Only a real overlap folds; stretches that merely touch keep separate counts. A stored 10,000
    // to 30,000 with 1 run and a redone 25,000 to 45,000 become 10,000 to 45,000 with 2 runs.
    // Sorting by start is what makes comparing with the last entry sufficient.
    if (!folded.empty() && r.s < folded.back().e) {
      Record& last = folded.back();
      last.e = std::max(last.e, r.e);
      last.failedNow = last.failedNow || r.failedNow;
      last.runs = std::max(last.runs, r.runs);
    } else {
      folded.push_back(r);
    }
  }

  // Taken before the loop, because giving a stretch up marks it as done, and that must not make a
  // later record look transcribed.
  const TranscriptRanges doneBefore = mergedCompletedRanges();
  TranscriptCoverage out = *this;
  std::vector<FailedAttempt> attempts;
  for (const Record& r : folded) {
    const bool inside = std::any_of(doneBefore.begin(), doneBefore.end(),
                                    [&r](const TranscriptRange& done) { return contains(done, r.s, r.e); });
    // A stretch that is now wholly done and was not given up needs no more counting. One already
    // given up stays listed even though it is done, since hasHoles() looks for it here.
    if (r.runs <= 2 && inside) continue;
    const int runs = std::min(r.runs + (r.failedNow ? 1 : 0), FailedAttempt::kGivenUpRuns);
    attempts.push_back({r.s, r.e, runs});
    if (runs == FailedAttempt::kGivenUpRuns) {
      // Only the parts not yet done are given up, so words already transcribed inside the stretch
      // are not recorded as a hole. The gaps are taken from `out`, which includes what earlier
      // rounds of this loop closed.
      for (const TranscriptRange& gap : gapsIn(r.s, r.e, out.mergedCompletedRanges())) {
        out = out.markCompletedBy(gap.startMs, gap.endMs);
      }
    }
  }
  out.failedAttempts = std::move(attempts);
  return out;
}

TranscriptCoverage TranscriptCoverage::withProvenance(std::optional<sync::TranscriptProvenance> value) const {
  TranscriptCoverage out = *this;
  out.provenance = std::move(value);
  return out;
}

TranscriptCoverage TranscriptCoverage::withChapterId(std::optional<QString> value) const {
  TranscriptCoverage out = *this;
  out.chapterId = std::move(value);
  return out;
}

bool TranscriptCoverage::covers(qint64 startMs, qint64 endMs) const {
  if (startMs < 0 || startMs >= endMs) return false;
  for (const TranscriptRange& f : failedRanges) {
    // Half-open overlap: a failure from 30,000 to 40,000 does not block a query from 20,000 to
    // 30,000.
    if (f.startMs < endMs && startMs < f.endMs) return false;
  }
  const TranscriptRanges merged = mergedCompletedRanges();
  return std::any_of(merged.begin(), merged.end(),
                     [&](const TranscriptRange& r) { return contains(r, startMs, endMs); });
}

// Failed ranges are not consulted here, unlike in covers(). The end is exclusive, so 30,000 is
// outside a stretch from 0 to 30,000.
bool TranscriptCoverage::coversPoint(qint64 ms) const {
  const TranscriptRanges merged = mergedCompletedRanges();
  return std::any_of(merged.begin(), merged.end(),
                     [ms](const TranscriptRange& r) { return r.startMs <= ms && ms < r.endMs; });
}

bool TranscriptCoverage::matches(const std::optional<QString>& canonical, qint64 chapterEnd, qint64 chapterStart,
                                 qint64 total, const std::optional<QString>& source,
                                 const std::optional<QString>& topology) const {
  if (version != kVersion || timingVersion != kTimingVersion || hadInvalidRanges) return false;
  if (totalMs <= 0 || totalMs != total) return false;
  // The canonical fingerprint and the topology must be present, as two missing values would
  // otherwise compare equal. The source fingerprint may be missing, provided it is missing on both
  // sides.
  if (!canonical || canonical->isEmpty() || !topology || topology->isEmpty()) return false;
  return canonicalFingerprint == canonical && sourceFingerprint == source && sourceTopology == topology &&
         chapterStartMs == chapterStart && chapterEndMs == chapterEnd;
}

bool TranscriptCoverage::isComplete() const {
  if (version != kVersion || timingVersion != kTimingVersion || totalMs <= 0 || hadInvalidRanges) return false;
  if (!canonicalFingerprint || canonicalFingerprint->isEmpty()) return false;
  if (!sourceTopology || sourceTopology->isEmpty()) return false;
  if (chapterStartMs < 0 || chapterStartMs >= chapterEndMs) return false;
  // The stored ranges are checked as they are, before covers() merges them, so one with impossible
  // bounds rules out completeness.
  const auto inTotal = [this](const TranscriptRange& r) {
    return 0 <= r.startMs && r.startMs < r.endMs && r.endMs <= totalMs;
  };
  if (!std::all_of(completedRanges.begin(), completedRanges.end(), inTotal)) return false;
  if (!std::all_of(failedRanges.begin(), failedRanges.end(), inTotal)) return false;
  // Given-up stretches count as done, so a chapter can be complete and still have holes.
  return failedRanges.empty() && covers(0, totalMs);
}

qint64 TranscriptCoverage::completedMs() const {
  qint64 reach = 0;
  for (const TranscriptRange& r : mergedCompletedRanges()) {
    // The walk stops at the first gap wider than the tolerance, so later stretches don't count; a
    // chapter whose first done stretch starts beyond the tolerance gives 0. coveredMs() adds up
    // the lengths on both sides of such a gap instead.
    if (r.startMs > reach + kMergeToleranceMs) break;
    reach = std::max(reach, r.endMs);
  }
  return std::clamp<qint64>(reach, 0, std::max<qint64>(totalMs, 0));
}

qint64 TranscriptCoverage::coveredMs() const {
  qint64 sum = 0;
  for (const TranscriptRange& r : mergedCompletedRanges()) sum += r.lengthMs();
  return std::clamp<qint64>(sum, 0, std::max<qint64>(totalMs, 0));
}

bool TranscriptCoverage::awaitsRedoOnly() const {
  if (failedRanges.empty()) return false;
  // Merging first lets a failed range that spans two adjoining skipped ranges count as inside.
  const TranscriptRanges skipped = mergeRanges(skippedRanges);
  for (const TranscriptRange& f : mergedFailedRanges()) {
    const bool inside = std::any_of(skipped.begin(), skipped.end(),
                                    [&f](const TranscriptRange& s) { return contains(s, f.startMs, f.endMs); });
    if (!inside) return false;
  }
  return true;
}

bool TranscriptCoverage::hasHoles() const {
  return std::any_of(failedAttempts.begin(), failedAttempts.end(),
                     [](const FailedAttempt& a) { return a.runs > 2; });
}

}  // namespace vn::transcripts
