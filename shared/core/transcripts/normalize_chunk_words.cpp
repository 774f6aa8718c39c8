// Raw word records to transcript words.
#include "shared/core/transcripts/normalize_chunk_words.h"

#include "shared/core/ebook/word_timing.h"

#include <algorithm>
#include <cmath>

namespace vn::transcripts {

namespace {

using Json = nlohmann::ordered_json;

// Null for a missing member and for a record that is not an object. The pointer refers into `word`
// and is valid only while that lives unchanged.
const Json* member(const Json& word, const char* key) {
  if (!word.is_object()) return nullptr;
  const auto it = word.find(key);
  return it == word.end() ? nullptr : &*it;
}

// A JSON value as text: a string as it is, null as nothing, anything else in
// its JSON form.
QString textOf(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump());
}

// Numbers written as text are accepted, so "1200" gives 1200. Null becomes empty text and true
// becomes "true"; neither parses, so both give none.
std::optional<double> numberOf(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  bool ok = false;
  const double parsed = textOf(value).toDouble(&ok);
  if (!ok) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<qint64> finiteInt(const Json* value) {
  const auto number = numberOf(value);
  // The bound lies just under the largest qint64, because llround has no defined result for a
  // value that does not fit.
  if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18) return std::nullopt;
  return std::llround(*number);
}

// A missing or unusable confidence counts as fully sure. Others are held to 0 to 1 and rounded to
// three decimals: 0.87654 gives 0.877 and 1.7 gives 1.
double safeConfidence(const Json* value) {
  const auto number = numberOf(value);
  if (!number || !std::isfinite(*number)) return 1.0;
  return double(std::llround(std::clamp(*number, 0.0, 1.0) * 1000)) / 1000;
}

// Keeps words that start in [startMs, endMs) and before limitMs. Each raw word ends up either in
// `words` or in the `ignored` count, so the two add up to the input size.
NormalizedChunkWords normalizeChunkWords(const TranscriptWords& rawWords, qint64 limitMs, bool clampTail,
                                         qint64 endMs, qint64 startMs) {
  NormalizedChunkWords out;
  if (startMs >= endMs || limitMs <= 0) {
    out.ignored = int(rawWords.size());
    return out;
  }
  struct Kept {
    QString text;
    qint64 s;
    qint64 e;
    double c;
  };
  std::vector<Kept> kept;
  for (const Json& raw : rawWords) {
    const QString text = ebook::clean(textOf(member(raw, "w")));
    const auto s = finiteInt(member(raw, "s"));
    const auto e = finiteInt(member(raw, "e"));
    // The tests for missing times come before those that use them; in another order an empty
    // optional would be read.
    if (text.isEmpty() || ebook::isSpecialToken(text) || !s || !e || *s < 0 || *e < 0 ||
        *s < startMs || *s >= endMs || *s >= limitMs) {
      ++out.ignored;
      continue;
    }
    // A word that ends at or before its start gets the minimum length, so every kept word has an
    // end after its start.
    qint64 end = *e > *s ? *e : *s + kMinWordMs;
    if (end > limitMs) {
      // With a limit of 30000, an end of 30100 is cut to 30000 when clampTail is set. Otherwise it
      // is cut only if the 100 ms overrun is within kTailToleranceMs, and the word is ignored if
      // not. The start is already below the limit, so the cut word keeps a positive length.
      if (!clampTail && end - limitMs > kTailToleranceMs) {
        ++out.ignored;
        continue;
      }
      end = limitMs;
    }
    kept.push_back({text, *s, end, safeConfidence(member(raw, "c"))});
  }
  // Ties on start are settled by end and then by text, so the order of such words does not depend
  // on the order they came in.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.s != b.s) return a.s < b.s;
    if (a.e != b.e) return a.e < b.e;
    return a.text < b.text;
  });
  for (const Kept& k : kept) {
    // Each word is built anew with just these four members, in this order; other members of the
    // raw record are not carried over.
    Json word = Json::object();
    word["w"] = k.text.toStdString();
    word["s"] = k.s;
    word["e"] = k.e;
    word["c"] = k.c;
    out.words.push_back(std::move(word));
  }
  return out;
}

}  // namespace vn::transcripts
