// CtcPassageLocator: finds the passage of an e-book that a heard text comes
// from by its letters: 10-letter strings that occur once in the book are
// anchors, a voted straight line through them (heard letter position against
// book letter position) picks the passage, and the words are aligned along
// it. Too few letters or anchors fall back to the trigram matcher.
#pragma once

#include "shared/core/alignment/ordered_text_matcher.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vn::alignment {

// A position in the heard letters and the position of the same 10 letters
// in the book's letters.
struct CharacterAnchor {
  int heard = 0;
  int document = 0;
  bool operator==(const CharacterAnchor&) const = default;
};

struct LineFit {
  double slope = 1;
  double intercept = 0;
  std::vector<CharacterAnchor> inliers;
  double coverage = 0;      // in [0, 1]
  double meanResidual = 0;  // infinity without inliers

  double rank() const;
};

// Immutable once built; copies share the letter index.
class CtcPassageLocator {
 public:
  static constexpr int kAnchorLength = 10;
  static constexpr int kMaxAnchors = 96;

  explicit CtcPassageLocator(OrderedTextMatcher matcher);

  const OrderedTextMatcher& matcher() const { return matcher_; }

  // The passage of the token window [windowStart, windowEnd) that the heard
  // text comes from, or none. Once a line survives, no fallback is tried.
  std::optional<OrderedTextMatch> locate(const QString& heardText, int windowEnd, int windowStart, double minMargin,
                                         double minScore) const;

  // The letters a-z of a text, lower-cased; every other character dropped.
  static std::string letters(const QString& text);
  // At most kMaxAnchors of `anchors`, evenly spread, first and last kept.
  static std::vector<CharacterAnchor> thinAnchors(const std::vector<CharacterAnchor>& anchors);
  // The line's inliers among `anchors`, its coverage of the n heard letters
  // and its mean residual.
  static LineFit scoreFit(const std::vector<CharacterAnchor>& anchors, int n, double slope, double intercept);
  // Every candidate line: one of slope 1 per anchor, and one per pair of
  // anchors far enough apart with a slope in [0.72, 1.32].
  static std::vector<LineFit> candidateFits(const std::vector<CharacterAnchor>& anchors, int n);
  // The surviving fits (two inliers and coverage 0.12 at least), best first,
  // one per intercept bucket of width max(n / 2, 32).
  static std::vector<LineFit> bestFitPerBucket(std::vector<LineFit> fits, int n);
  // (rank of best - rank of runner-up) / max(|rank of best|, 1) in [0, 1]; 1 alone.
  static double margin(const std::vector<LineFit>& ranked);

 private:
  struct Letters;
  WordAlignment alignWords(const std::vector<int>& heard, int from, int to) const;

  OrderedTextMatcher matcher_;
  std::shared_ptr<const Letters> letters_;
};

}  // namespace vn::alignment
