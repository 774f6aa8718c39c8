// Fitting a transcript word list to a chapter length.
#include "shared/core/sync/transcript_fit.h"

#include "shared/core/ebook/word_timing.h"
#include "shared/core/sync/wire_fields.h"

#include <QString>

#include <cmath>

namespace vn::sync {

namespace {

using Json = nlohmann::ordered_json;

// "c" present and not null must be a number, or a text that reads as one,
// that is finite and within [0, 1].
bool confidenceIsUsable(const Json& word) {
  const auto it = word.find("c");
  if (it == word.end() || it->is_null()) return true;
  double value = 0;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    bool ok = false;
    // Surrounding spaces are tolerated, so " 0.5 " reads as 0.5, while an empty text fails the
    // conversion and is refused.
    value = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return false;
  } else {
    return false;
  }
  return std::isfinite(value) && value >= 0 && value <= 1;
}

std::optional<qint64> timeOf(const Json& word, const char* key) {
  const auto value = integralNumberIn(word, key);
  // A negative time is treated like a missing one, so both end as badTime; 0 is valid.
  if (!value || *value < 0) return std::nullopt;
  return value;
}

}  // namespace

FitResult fitTranscriptToDuration(const Json& decoded, qint64 sourceMs, qint64 targetMs) {
  if (sourceMs < 1 || targetMs < 1) return FitRefused{FitRefusal::badDuration};
  if (!decoded.is_array()) return FitRefused{FitRefusal::notList};
  // With a source of 60000 and a target of 50000 the limit is 60100: a word starting at 55000 is
  // dropped further down, one starting at 60100 refuses the list.
  const qint64 limit = std::max(sourceMs, targetMs) + 100;

  Json fitted = Json::array();
  // Kept across lines, so starts must not decrease over the whole chapter. With -1, a first word
  // at 0 passes.
  qint64 lastStart = -1;
  qint64 lastEnd = -1;
  bool changed = false;
  for (int li = 0; li < int(decoded.size()); ++li) {
    const Json& line = decoded[std::size_t(li)];
    if (!line.is_array()) return FitRefused{FitRefusal::lineNotList, li};
    Json kept = Json::array();
    for (int wi = 0; wi < int(line.size()); ++wi) {
      const Json& word = line[std::size_t(wi)];
      if (!word.is_object()) return FitRefused{FitRefusal::wordNotMap, li, wi};
      const auto w = word.find("w");
      if (w == word.end() || !w->is_string()) return FitRefused{FitRefusal::wordNotString, li, wi};
      const auto s = timeOf(word, "s");
      const auto e = timeOf(word, "e");
      if (!s || !e) return FitRefused{FitRefusal::badTime, li, wi};
      if (!confidenceIsUsable(word)) return FitRefused{FitRefusal::badConfidence, li, wi};
      if (*s >= limit || *e > limit) return FitRefused{FitRefusal::pastLimit, li, wi};

      const QString text = QString::fromStdString(w->get<std::string>()).trimmed();
      // Words are dropped only after passing the checks above, so a malformed control token still
      // refuses the list. Dropped words do not update lastStart and so take no part in the order
      // check.
      if (text.isEmpty() || ebook::isSpecialToken(text) || *s >= targetMs) {
        changed = true;
        continue;
      }
      if (*s < lastStart) return FitRefused{FitRefusal::outOfOrder, li, wi};
      qint64 end = *e;
      // Must precede the cut to targetMs: with a target of 50000, a word at 49990 with no length
      // first ends at 50030, then at 50000.
      if (end <= *s) {
        end = *s + 40;
        changed = true;
      }
      if (end > targetMs) {
        end = targetMs;
        changed = true;
      }
      // Words sharing a start must not end earlier than the one before: after 1000-1500, a word
      // 1000-1200 becomes 1000-1500. lastEnd was already cut to targetMs, so this cannot pass the
      // end.
      if (*s == lastStart && end < lastEnd) {
        end = lastEnd;
        changed = true;
      }
      lastStart = *s;
      lastEnd = end;
      // Copying the whole word keeps its other keys, such as "c".
      Json copy = word;
      copy["s"] = *s;
      copy["e"] = end;
      kept.push_back(std::move(copy));
    }
    if (!kept.empty()) fitted.push_back(std::move(kept));
  }
  // No lines are returned here; the caller goes on using its own input. Empty lines alone do not
  // count as a change.
  if (!changed) return Fitted{};
  return Fitted{true, std::move(fitted)};
}

}  // namespace vn::sync
