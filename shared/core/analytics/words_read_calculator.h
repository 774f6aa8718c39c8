// WordsReadCalculator: the words a listener has heard in each chapter of a
// book, counted from its transcript file and kept per chapter until the file
// changes. This slice holds the cache and its eviction, which the
// transcription engine calls after it rewrote a chapter's transcript. The
// registry holds the app's one cache (wordsReadCalculatorProvider).
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace vn::analytics {

// Main thread only.
class WordsReadCalculator {
 public:
  // The cache key of one chapter: bookId + ":" + chapterIdx.
  static QString cacheKey(const QString& bookId, int chapterIdx);

  std::optional<qint64> cachedWords(const QString& bookId, int chapterIdx) const;
  void remember(const QString& bookId, int chapterIdx, qint64 words);
  // Drops one chapter's counts, or every chapter's of the book without one.
  void evictBook(const QString& bookId, std::optional<int> chapterIdx = std::nullopt);

 private:
  std::map<QString, qint64> words_;
};

// The app's calculator, made on first read and kept for the registry's lifetime.
extern const services::Provider<std::shared_ptr<WordsReadCalculator>> wordsReadCalculatorProvider;

}  // namespace vn::analytics
