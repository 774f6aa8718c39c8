// The pure parts of a run: its segments, the search window and the model identity.
#include "shared/core/alignment/inputs/ebook_sync_benchmark.h"
#include "shared/core/alignment/pipeline/ebook_sync_pipeline.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vn::alignmentpipeline {

// Segments stay within one source, since offsets restart at 0 for each. A source of 45,000 ms
// gives lengths 20,000, 20,000 and 5,000; one without a positive duration gives none.
std::vector<EbookSyncSegment> ebookSyncSegments(const std::vector<alignmentinputs::EbookSyncSource>& sources) {
  std::vector<EbookSyncSegment> segments;
  for (size_t s = 0; s < sources.size(); ++s) {
    for (qint64 offset = 0; offset < sources[s].durationMs; offset += EbookSyncSettings::kSegmentMs) {
      segments.push_back({s, offset, std::min(EbookSyncSettings::kSegmentMs, sources[s].durationMs - offset)});
    }
  }
  return segments;
}

std::pair<int, int> ebookSyncSearchWindow(int nextToken, int consecutiveMisses, int tokenCount) {
  int end = tokenCount;
  // At token 0 or after three misses the window runs to the document's end. Otherwise, with 50,000
  // tokens and nextToken 1,000, a hit gives [968, 3500) and one miss [968, 11000).
  if (nextToken != 0 && consecutiveMisses < 3) {
    const int after = consecutiveMisses == 0 ? EbookSyncSettings::kWindowAfterHit : EbookSyncSettings::kWindowAfterMiss;
    end = std::min(tokenCount, nextToken + after);
  }
  return {std::max(nextToken - EbookSyncSettings::kWindowBefore, 0), end};
}

QString ebookSyncModelIdentity(const QString& modelSha256) {
  nlohmann::ordered_json map;
  // Lower-cased so that the letter case of the given digest cannot change the identity.
  map["ctcSha256"] = modelSha256.toLower().toStdString();
  map["algorithm"] = "bounded-ctc-ransac-v2";
  return alignmentinputs::EbookSyncBenchmark::digest(map);
}

}  // namespace vn::alignmentpipeline
