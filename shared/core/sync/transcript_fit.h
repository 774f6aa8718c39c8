// fitTranscriptToDuration: checks a chapter transcript's decoded word list
// against a chapter length, and repairs what can be repaired (words past the
// end, zero-length words, control tokens) or says where and why it cannot.
#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace vn::sync {

enum class FitRefusal {
  badDuration,
  notList,
  lineNotList,
  wordNotMap,
  wordNotString,
  badTime,
  badConfidence,
  pastLimit,
  outOfOrder,
};

// Where the list was refused; -1 where the refusal concerns the whole list or
// a whole line.
struct FitRefused {
  FitRefusal reason;
  int line = -1;
  int word = -1;

  bool operator==(const FitRefused&) const = default;
};

struct Fitted {
  bool changed = false;
  std::optional<nlohmann::ordered_json> lines;  // only when changed; no empty lines

  bool operator==(const Fitted&) const = default;
};

using FitResult = std::variant<Fitted, FitRefused>;

// Fits `decoded` (lines of words with "w", "s", "e" and optionally "c") made
// for a chapter of `sourceMs` to one of `targetMs`; callers with one length
// pass it twice. Never throws on bad input.
FitResult fitTranscriptToDuration(const nlohmann::ordered_json& decoded, qint64 sourceMs, qint64 targetMs);

}  // namespace vn::sync
