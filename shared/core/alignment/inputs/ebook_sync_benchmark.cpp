// The canonical digest.
#include "shared/core/alignment/inputs/ebook_sync_benchmark.h"

#include "shared/core/sync/canonical_json.h"

#include <nlohmann/json.hpp>

namespace vn::alignmentinputs {

// Passes the JSON value to the shared canonical SHA-256 function, so the digest follows that
// function's canonical form.
QString EbookSyncBenchmark::digest(const nlohmann::ordered_json& value) { return sync::canonicalSha256(value); }

}  // namespace vn::alignmentinputs
