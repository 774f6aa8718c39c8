// Lenient word member reads.
#include "shared/core/transcripts/word_values.h"

#include <cmath>

namespace vn::transcripts {

QString wordText(const TranscriptWord& word) {
  if (!word.is_object()) return {};
  const auto it = word.find("w");
  if (it == word.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

qint64 wordMs(const TranscriptWord& word, const char* key) {
  if (!word.is_object()) return 0;
  const auto it = word.find(key);
  if (it == word.end()) return 0;
  // Returned without a detour through double, which would round integers beyond 2^53.
  if (it->is_number_integer()) return it->get<qint64>();
  double value = 0;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    bool ok = false;
    value = QString::fromStdString(it->get<std::string>()).toDouble(&ok);
    if (!ok) return 0;
  } else {
    return 0;
  }
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
  // Cuts toward zero: 1234.9 gives 1234 and -0.7 gives 0.
  return static_cast<qint64>(std::trunc(value));
}

}  // namespace vn::transcripts
