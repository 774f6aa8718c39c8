// The provenance block's JSON form, its lenient parsing, and the recording of
// stretches without words.
#include "shared/core/sync/transcript_provenance.h"

#include "shared/core/sync/app_version.h"
#include "shared/core/sync/wire_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace vn::sync {

namespace {

using Json = nlohmann::ordered_json;

// Accepts a range only as a whole: "m" must be present, as null for a hole or as a text, and the
// stretch must not be empty. {"s":0,"e":500,"m":null,"t":"none"} passes; without "m" it is
// refused.
std::optional<ProvenanceRange> parseRange(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto s = integerIn(value, "s");
  const auto e = integerIn(value, "e");
  const auto m = value.find("m");
  const auto t = textIn(value, "t");
  if (!s || !e || *s < 0 || *s >= *e || m == value.end() || !t) return std::nullopt;
  if (!m->is_null() && !m->is_string()) return std::nullopt;
  ProvenanceRange range{*s, *e, std::nullopt, *t};
  if (m->is_string()) range.model = QString::fromStdString(m->get<std::string>());
  return range;
}

// Absent when either is absent, the value when both agree, else "mixed".
std::optional<QString> mergeText(const std::optional<QString>& a, const std::optional<QString>& b) {
  if (!a || !b) return std::nullopt;
  if (*a == *b) return a;
  return QStringLiteral("mixed");
}

bool before(const ProvenanceRange& a, const ProvenanceRange& b) {
  return a.startMs != b.startMs ? a.startMs < b.startMs : a.endMs < b.endMs;
}

// Puts `added` into `ranges`, cutting what it overlaps, then joins
// neighbours of one model and timing that are at most 100 ms apart.
std::vector<ProvenanceRange> insertRange(const std::vector<ProvenanceRange>& ranges, const ProvenanceRange& added) {
  std::vector<ProvenanceRange> out{added};
  for (const ProvenanceRange& r : ranges) {
    // Ranges are half-open, so two that merely touch, such as 0-4000 and 4000-6000, do not overlap
    // and are kept whole.
    if (!(added.startMs < r.endMs && r.startMs < added.endMs)) {
      out.push_back(r);
      continue;
    }
    // A range can leave a piece on both sides: inserting 4000-6000 into 0-10000 leaves 0-4000 and
    // 6000-10000, each with its old model and timing.
    if (r.startMs < added.startMs) out.push_back({r.startMs, added.startMs, r.model, r.timing});
    if (r.endMs > added.endMs) out.push_back({added.endMs, r.endMs, r.model, r.timing});
  }
  // Sorted through an index list: the ranges themselves are not swapped.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The joining below compares a range only with the last joined one, so it needs this order.
  std::stable_sort(order.begin(), order.end(), [&out](std::size_t a, std::size_t b) { return before(out[a], out[b]); });
  std::vector<ProvenanceRange> joined;
  for (const std::size_t at : order) {
    const ProvenanceRange& r = out[at];
    if (!joined.empty()) {
      ProvenanceRange& last = joined.back();
      // 0-4000 and 4100-9000 of one model and timing become 0-9000, while a start at 4101 stays
      // separate. Two absent models compare equal, so neighbouring holes join too.
      if (last.model == r.model && last.timing == r.timing &&
          r.startMs <= last.endMs + TranscriptProvenance::kJoinGapMs) {
        // The maximum matters when the next range ends inside the last one; taking its end would
        // shorten the joined range.
        last.endMs = std::max(last.endMs, r.endMs);
        continue;
      }
    }
    joined.push_back(r);
  }
  return joined;
}

}  // namespace

// tryParse uses this to decide whether anything usable was found, so a new field has to be tested
// here as well or a block holding only that field is lost.
bool TranscriptProvenance::isEmpty() const {
  return !app && !appVersion && !models && !language && !languageMode && !timing && !guard && !captions &&
         !ranges && !holes;
}

bool TranscriptProvenance::hasHoles() const {
  // The flag stands for holes whose ranges are not kept, so both forms have to be asked.
  if (holes) return true;
  if (!ranges) return false;
  return std::any_of(ranges->begin(), ranges->end(), [](const ProvenanceRange& r) { return !r.model; });
}

std::optional<QStringList> TranscriptProvenance::normaliseModels(const QStringList& models) {
  std::set<QString> unique;
  for (const QString& model : models) {
    if (!model.isEmpty()) unique.insert(model);
  }
  if (unique.empty()) return std::nullopt;
  QStringList out;
  for (const QString& model : unique) {
    // The cut comes after the set has sorted the names, so which 16 survive does not depend on the
    // order of the input.
    if (out.size() == kMaxModels) break;
    out.append(model);
  }
  return out;
}

Json TranscriptProvenance::toJson() const {
  // ordered_json keeps insertion order, so the order of the statements below is the order of the
  // keys in the output.
  Json out = Json::object();
  const auto put = [&out](const char* key, const std::optional<QString>& value) {
    if (value) out[key] = value->toStdString();
  };
  put("app", app);
  put("appVersion", appVersion);
  if (models) {
    Json list = Json::array();
    for (const QString& model : *models) list.push_back(model.toStdString());
    out["models"] = std::move(list);
  }
  put("language", language);
  put("languageMode", languageMode);
  put("timing", timing);
  put("guard", guard);
  if (captions) out["captions"] = *captions;
  if (ranges) {
    Json list = Json::array();
    for (const ProvenanceRange& r : *ranges) {
      Json entry = Json::object();
      entry["s"] = r.startMs;
      entry["e"] = r.endMs;
      // A hole is written as an explicit null, because parseRange refuses an entry without "m".
      entry["m"] = r.model ? Json(r.model->toStdString()) : Json(nullptr);
      entry["t"] = r.timing.toStdString();
      list.push_back(std::move(entry));
    }
    out["ranges"] = std::move(list);
  }
  if (holes && !ranges) out["holes"] = true;
  return out;
}

std::optional<TranscriptProvenance> TranscriptProvenance::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  TranscriptProvenance p;
  p.app = textIn(value, "app");
  p.appVersion = textIn(value, "appVersion");
  p.language = textIn(value, "language");
  p.languageMode = textIn(value, "languageMode");
  p.timing = textIn(value, "timing");
  p.guard = textIn(value, "guard");
  if (const auto it = value.find("models"); it != value.end() && it->is_array()) {
    QStringList texts;
    for (const Json& entry : *it) {
      if (entry.is_string()) texts.append(QString::fromStdString(entry.get<std::string>()));
    }
    p.models = normaliseModels(texts);
  }
  if (const auto it = value.find("captions"); it != value.end() && it->is_boolean()) p.captions = it->get<bool>();
  // The list is taken whole or not at all: an empty one, one of 33 entries or one with a single
  // bad entry leaves ranges unset, while the other members are still read.
  if (const auto it = value.find("ranges");
      it != value.end() && it->is_array() && !it->empty() && it->size() <= std::size_t(kMaxRanges)) {
    std::vector<ProvenanceRange> parsed;
    for (const Json& entry : *it) {
      auto range = parseRange(entry);
      if (!range) {
        parsed.clear();
        break;
      }
      parsed.push_back(std::move(*range));
    }
    if (!parsed.empty()) p.ranges = std::move(parsed);
  }
  // Has to follow the parsing of ranges, since the flag counts only when no ranges were accepted.
  // If the list was refused, the flag is still honoured.
  if (const auto it = value.find("holes"); it != value.end() && it->is_boolean() && it->get<bool>() && !p.ranges) {
    p.holes = true;
  }
  if (p.isEmpty()) return std::nullopt;
  return p;
}

// Starts from the existing ranges or, if there are none, builds them from `completed`; then it
// inserts the hole and derives models and timing again from the result. When ranges exist,
// `completed` is ignored.
TranscriptProvenance TranscriptProvenance::recordChunk(const std::vector<std::pair<qint64, qint64>>& completed,
                                                       qint64 startMs, qint64 endMs) const {
  if (startMs < 0 || endMs <= startMs) return *this;
  std::vector<ProvenanceRange> starting;
  if (ranges) {
    starting = *ranges;
  } else {
    // The completed stretches can be credited to a model only if there is exactly one model and
    // one known timing. Otherwise just the holes flag is raised.
    const bool onePair = models && models->size() == 1 && timing && *timing != QStringLiteral("mixed");
    if (!onePair) {
      TranscriptProvenance out = *this;
      out.holes = true;
      out.ranges.reset();
      // An absent timing stays absent and "none" stays "none"; any other value becomes "mixed".
      out.timing = mergeText(timing, QStringLiteral("none"));
      return out;
    }
    for (const auto& [s, e] : completed) {
      if (s >= 0 && e > s) starting.push_back({s, e, models->front(), *timing});
    }
  }
  // The result contains at least the inserted hole, which is why list.front() below is valid.
  const std::vector<ProvenanceRange> list =
      insertRange(starting, {startMs, endMs, std::nullopt, QStringLiteral("none")});

  TranscriptProvenance out = *this;
  QStringList named;
  for (const ProvenanceRange& r : list) {
    if (r.model) named.append(*r.model);
  }
  // Rebuilt from the ranges that remain, so a model whose stretches were all replaced by the hole
  // disappears, and models becomes unset if only holes are left.
  out.models = normaliseModels(named);
  out.timing = list.front().timing;
  for (const ProvenanceRange& r : list) {
    if (r.timing != *out.timing) {
      out.timing = QStringLiteral("mixed");
      // Leaving at the first difference also keeps later ranges from being compared with "mixed"
      // instead of the first timing.
      break;
    }
  }
  // tryParse would refuse a list longer than kMaxRanges, so the detail is given up here and only
  // the holes flag is kept.
  if (list.size() > std::size_t(kMaxRanges)) {
    out.ranges.reset();
    out.holes = std::any_of(list.begin(), list.end(), [](const ProvenanceRange& r) { return !r.model; });
  } else {
    out.ranges = list;
    out.holes = false;
  }
  return out;
}

TranscriptProvenance TranscriptProvenance::withDefaults(std::optional<QString> language,
                                                        std::optional<QString> languageMode,
                                                        std::optional<QStringList> models) const {
  TranscriptProvenance out = *this;
  if (!out.app) out.app = QLatin1String(kDesktopAppName);
  if (!out.appVersion) out.appVersion = QLatin1String(kDesktopAppVersion);
  // A given list with no non-empty names leaves models unset.
  if (!out.models && models) out.models = normaliseModels(*models);
  if (!out.language) out.language = std::move(language);
  if (!out.languageMode) out.languageMode = std::move(languageMode);
  return out;
}

TranscriptProvenance TranscriptProvenance::withoutRanges() const {
  TranscriptProvenance out = *this;
  // Recorded holes are forgotten along with the ranges: hasHoles() on the result is false even if
  // it was true before.
  out.ranges.reset();
  out.holes = false;
  return out;
}

// A field absent on either side is absent in the result, so a fold over chapters has to start from
// the first chapter's provenance: starting from an empty one would leave every field unset. Once a
// text is "mixed", merging it with another present text keeps it "mixed".
TranscriptProvenance TranscriptProvenance::mergeBook(const TranscriptProvenance& a, const TranscriptProvenance& b) {
  TranscriptProvenance out;
  out.app = mergeText(a.app, b.app);
  // Differing versions leave the field unset; "mixed" is not used here.
  if (a.appVersion && a.appVersion == b.appVersion) out.appVersion = a.appVersion;
  if (a.models && b.models) out.models = normaliseModels(*a.models + *b.models);
  out.language = mergeText(a.language, b.language);
  out.languageMode = mergeText(a.languageMode, b.languageMode);
  out.timing = mergeText(a.timing, b.timing);
  out.guard = mergeText(a.guard, b.guard);
  if (a.captions && b.captions) out.captions = *a.captions || *b.captions;
  return out;
}

}  // namespace vn::sync

namespace vn::sync {

TranscriptProvenance desktopRunProvenance(const QString& modelId, const QString& appVersion) {
  TranscriptProvenance provenance;
  provenance.app = QStringLiteral("varnolet-desktop");
  provenance.appVersion = appVersion;
  // An empty modelId leaves models unset, since normaliseModels drops empty names.
  provenance.models = TranscriptProvenance::normaliseModels({modelId});
  const bool autoLanguage = modelId == QLatin1String("multilingual");
  provenance.language = autoLanguage ? QStringLiteral("auto") : QStringLiteral("en");
  provenance.languageMode = autoLanguage ? QStringLiteral("auto") : QStringLiteral("fixed");
  return provenance;
}

}  // namespace vn::sync
