// Liang's hyphenation over the pattern text, with the exception words.
#include "desktop/features/reading/typeset/hyphenator.h"

#include "desktop/features/reading/typeset/hyphen_patterns.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

namespace vn::reader {

namespace {

// A pattern's key (its letters and edge marks) and the digit before each of
// its characters, plus the one after the last.
struct PatternTable {
  std::unordered_map<std::string, std::vector<unsigned char>> values;
  int longestKey = 0;
};

// Each digit overwrites the last slot and each other character opens a new zero slot, so a key has
// one digit slot more than characters. "hy3ph" becomes key "hyph" with 0, 0, 3, 0, 0.
PatternTable buildPatterns() {
  PatternTable table;
  const char* p = kEnUsHyphenPatterns;
  while (*p) {
    const char* end = std::strchr(p, ' ');
    if (!end) end = p + std::strlen(p);
    std::string key;
    std::vector<unsigned char> digits{0};
    for (const char* c = p; c < end; ++c) {
      if (*c >= '0' && *c <= '9') {
        digits.back() = static_cast<unsigned char>(*c - '0');
      } else {
        key += *c;
        digits.push_back(0);
      }
    }
    table.longestKey = std::max(table.longestKey, int(key.size()));
    table.values.emplace(std::move(key), std::move(digits));
    // Steps over the separating space, or stays on the terminator so that the loop ends after the
    // last pattern.
    p = *end ? end + 1 : end;
  }
  return table;
}

const PatternTable& patterns() {
  static const PatternTable table = buildPatterns();
  return table;
}

// The exception list of TeX's plain format; words without a hyphen are never broken.
constexpr std::array<const char*, 14> kExceptionWords{
    "as-so-ciate",  "as-so-ciates", "dec-li-na-tion", "oblig-a-tory",    "phil-an-thropic", "present",       "presents",
    "project",      "projects",     "reci-procity",   "re-cog-ni-zance", "ref-or-ma-tion",  "ret-ri-bu-tion", "ta-ble"};

// Stores each word without its hyphens, with the count of letters before each one: "ta-ble"
// becomes "table" with 2, and "present" gets an empty list.
std::unordered_map<std::string, std::vector<int>> buildExceptions() {
  std::unordered_map<std::string, std::vector<int>> out;
  for (const char* word : kExceptionWords) {
    std::string plain;
    std::vector<int> offsets;
    for (const char* c = word; *c; ++c) {
      if (*c == '-') {
        offsets.push_back(int(plain.size()));
      } else {
        plain += *c;
      }
    }
    out.emplace(std::move(plain), std::move(offsets));
  }
  return out;
}

const std::unordered_map<std::string, std::vector<int>>& exceptions() {
  static const auto table = buildExceptions();
  return table;
}

// At least two letters before a break and three after it.
constexpr int kLeftMin = 2;
constexpr int kRightMin = 3;

// Takes a lower-case ASCII word and returns break offsets within it. Results are kept per word in
// a cache that has no lock and is never emptied. An exception entry replaces the patterns
// entirely, even when its list is empty.
std::vector<int> liang(const std::string& w) {
  static std::unordered_map<std::string, std::vector<int>> cache;
  if (auto hit = cache.find(w); hit != cache.end()) return hit->second;
  const int n = int(w.size());
  std::vector<int> points;
  if (auto ex = exceptions().find(w); ex != exceptions().end()) {
    for (int p : ex->second)
      if (p >= kLeftMin && p <= n - kRightMin) points.push_back(p);
  } else {
    // The added dots let patterns with an edge mark match only at the start or end of the word.
    const std::string s = "." + w + ".";
    const int len = int(s.size());
    std::vector<unsigned char> v(size_t(len) + 1, 0);
    const PatternTable& table = patterns();
    for (int i = 0; i < len; ++i) {
      for (int j = 1; j <= table.longestKey && i + j <= len; ++j) {
        auto found = table.values.find(s.substr(size_t(i), size_t(j)));
        if (found == table.values.end()) continue;
        const std::vector<unsigned char>& values = found->second;
        // Overlapping patterns compete for each gap and the highest digit wins, so a 2 from one
        // pattern overrules a 1 from another.
        for (size_t k = 0; k < values.size(); ++k) v[size_t(i) + k] = std::max(v[size_t(i) + k], values[k]);
      }
    }
    // An odd value allows a break and an even one forbids it. The leading dot shifts the index by
    // one: in ".hyphen." the pattern "y3p" sets v[3], which gives offset 2, "hy-phen".
    for (int i = kLeftMin; i <= n - kRightMin; ++i)
      if (v[size_t(i) + 1] % 2 == 1) points.push_back(i);
  }
  cache.emplace(w, points);
  return points;
}

const QRegularExpression& coreOfWord() {
  static const QRegularExpression p(QStringLiteral("^([^A-Za-z]*)([A-Za-z]+)([^A-Za-z]*)$"));
  return p;
}

// With two letters before a break and three after it, five is the shortest length that leaves a
// possible offset.
constexpr int kShortestBrokenCore = 5;

}  // namespace

// Only a single run of ASCII letters is broken, so "don't" and "well-known" get no points.
std::vector<int> hyphenPoints(const QString& word) {
  const QRegularExpressionMatch m = coreOfWord().match(word);
  if (!m.hasMatch()) return {};
  const QString core = m.captured(2);
  if (core.size() < kShortestBrokenCore || core == core.toUpper()) return {};
  std::vector<int> points = liang(core.toLower().toStdString());
  // Moves the points past the leading characters: in a quoted "hyphen" the offset 2 becomes 3. The
  // list is a copy, so the cached offsets stay relative to the letters.
  const int lead = int(m.capturedLength(1));
  for (int& p : points) p += lead;
  return points;
}

HyphenTableSize hyphenTableSize() {
  return {int(patterns().values.size()), patterns().longestKey, int(exceptions().size())};
}

}  // namespace vn::reader
