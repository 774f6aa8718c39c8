// EbookSyncBenchmark: the canonical digest of a JSON value, which names a
// run's inputs and model: keys sorted, no whitespace, UTF-8, lowercase
// hexadecimal SHA-256.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace vn::alignmentinputs {

class EbookSyncBenchmark {
 public:
  // Object keys in ascending code-unit order at every level, lists in order.
  static QString digest(const nlohmann::ordered_json& value);
};

// Lowercase hexadecimal SHA-256 of bytes.
QString sha256Hex(const QByteArray& bytes);

}  // namespace vn::alignmentinputs
