// Folding chapter provenances into the producer's.
#include "desktop/data/phone/jobs/producer_provenance.h"

#include <algorithm>

namespace vn::phoneengine {

// Merges the chapters' provenances front to back, starting from the first with its ranges
// stripped, or describes a run of `model` when the list is empty or an entry is missing.
sync::TranscriptProvenance desktopProducerProvenance(const std::vector<std::optional<sync::TranscriptProvenance>>& provenances,
                                                     const QString& language, const QString& model) {
  // The empty check is needed because all_of is true for an empty list, and front() on one is
  // undefined.
  const bool allPresent =
      !provenances.empty() && std::all_of(provenances.begin(), provenances.end(), [](const auto& p) { return p.has_value(); });
  if (allPresent) {
    sync::TranscriptProvenance merged = provenances.front()->withoutRanges();
    for (std::size_t i = 1; i < provenances.size(); ++i) {
      merged = sync::TranscriptProvenance::mergeBook(merged, provenances[i]->withoutRanges());
    }
    return merged.withDefaults();
  }
  const QString mode = language == QLatin1String("auto") ? QStringLiteral("auto") : QStringLiteral("fixed");
  return sync::TranscriptProvenance{}.withDefaults(language, mode, QStringList{model});
}

}  // namespace vn::phoneengine
