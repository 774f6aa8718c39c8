// The canonical digest.
#include "shared/core/alignment/inputs/ebook_sync_benchmark.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace vn::alignmentinputs {

namespace {

// Code-unit order of the keys' UTF-16 forms, which byte order of UTF-8 does
// not give for characters beyond the basic plane.
bool utf16Less(const std::string& a, const std::string& b) {
  return QString::fromStdString(a) < QString::fromStdString(b);
}

nlohmann::ordered_json canonical(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end(), utf16Less);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const std::string& key : keys) out[key] = canonical(value.at(key));
    return out;
  }
  if (value.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& element : value) out.push_back(canonical(element));
    return out;
  }
  return value;
}

}  // namespace

QString EbookSyncBenchmark::digest(const nlohmann::ordered_json& value) {
  const std::string text = canonical(value).dump();
  return sha256Hex(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace vn::alignmentinputs
