// WordTiming: one word of a speech-recognition transcript with its start, end
// and confidence, and the rules that strip the recogniser's control tokens.
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>

namespace vn::ebook {

struct WordTiming {
  QString word;                    // as displayed; empty when the source had none
  std::chrono::milliseconds start{0};
  std::chrono::milliseconds end{0};
  double confidence = 1.0;         // not clamped

  bool operator==(const WordTiming&) const = default;

  // Start at least 0 and strictly before the end.
  bool hasValidTiming() const;

  // Lenient: every field has a fallback (empty text, zero duration,
  // confidence 1.0), so a map never fails. Anything but an object reads as
  // an empty one.
  static WordTiming fromJson(const nlohmann::json& map);
  // Keys in the order w, s, e, c; times as whole milliseconds.
  nlohmann::ordered_json toJson() const;
};

// True when the whole word is one control token such as "[_BEG_]" or "[SOT]".
bool isSpecialToken(const QString& word);

// Removes every control token with a leading underscore inside its bracket
// ("[_TT_150]") and trims white space from both ends.
QString clean(const QString& text);

}  // namespace vn::ebook
