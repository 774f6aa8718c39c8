// EbookSyncBenchmark: the canonical digest of a JSON value, which names a
// run's inputs and model: the digest of its canonical JSON.
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace vn::alignmentinputs {

class EbookSyncBenchmark {
 public:
  // Object keys in ascending code-unit order at every level, lists in order.
  static QString digest(const nlohmann::ordered_json& value);
};

}  // namespace vn::alignmentinputs
