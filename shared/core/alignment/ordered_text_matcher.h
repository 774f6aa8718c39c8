// OrderedTextMatcher: finds the stretch of an e-book's spoken tokens that a
// noisy heard text comes from, by word-trigram votes for its start and an
// ordered word alignment from the best candidate starts.
#pragma once

#include "shared/core/ebook/ebook_document.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vn::alignment {

// One spoken token of the document: its block, its spoken word (lower case)
// and its display range in the block's text.
struct EbookDocumentToken {
  int block = 0;
  QString word;
  std::int64_t displayStart = 0;
  std::int64_t displayEnd = 0;
  bool operator==(const EbookDocumentToken&) const = default;
};

// A heard word (index in the heard text's spoken tokens) matched to a document token.
struct OrderedWordMatch {
  int heardIndex = 0;
  int tokenIndex = 0;
  bool operator==(const OrderedWordMatch&) const = default;
};

// The passage [firstToken, endToken) and the word matches inside it.
struct OrderedTextMatch {
  int firstToken = 0;
  int endToken = 0;
  std::vector<OrderedWordMatch> matches;
  bool operator==(const OrderedTextMatch&) const = default;
};

// A score in [0, 1] and matches ascending in both indices.
struct WordAlignment {
  double score = 0;
  std::vector<OrderedWordMatch> matches;
};

// Immutable once built; copies share the index.
class OrderedTextMatcher {
 public:
  explicit OrderedTextMatcher(const ebook::EbookDocument& document);

  const std::vector<EbookDocumentToken>& tokens() const;

  // The passage of the window [windowStart, windowStart + windowLength) that
  // the heard text comes from, or none when fewer than 5 words are heard, no
  // start gets two trigram votes, or the best alignment scores below
  // `minScore` or by less than `minMargin` above a distant runner-up.
  std::optional<OrderedTextMatch> locate(const QString& heardText, int windowLength, int windowStart, double minMargin,
                                         double minScore) const;

  // The heard words as ids of this document's words (-1: not in the document).
  std::vector<int> wordIds(const QString& heardText) const;
  // The ids of the tokens' words, in token order.
  const std::vector<int>& tokenWordIds() const;

  // The alignment of `heard` from token `start` within a window ending at
  // `windowEnd`; an empty one when nothing matches.
  WordAlignment alignFrom(const std::vector<int>& heard, int start, int windowEnd) const;

 private:
  struct Index;
  std::shared_ptr<const Index> index_;
};

// The longest common subsequence of `heard` and `document`, walked back from
// the first column of the last row holding the row's largest value; matches
// name tokens as `firstToken` + column.
std::vector<OrderedWordMatch> longestCommonMatches(const std::vector<int>& heard, const int* document, int documentCount,
                                                   int firstToken);

}  // namespace vn::alignment
