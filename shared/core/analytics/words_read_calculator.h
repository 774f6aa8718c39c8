// WordsReadCalculator: the words a listener has heard in each chapter of a
// book, counted from its transcript file and kept per chapter until the file
// changes. This slice holds the cache and its eviction, which the
// transcription engine calls after it rewrote a chapter's transcript.
#pragma once

#include <QString>

#include <map>
#include <optional>

namespace vn::analytics {

class WordsReadCalculator {
 public:
  // The one calculator of the process. Main thread only.
  static WordsReadCalculator& instance();

  // The cache key of one chapter: bookId + ":" + chapterIdx.
  static QString cacheKey(const QString& bookId, int chapterIdx);

  std::optional<qint64> cachedWords(const QString& bookId, int chapterIdx) const;
  void remember(const QString& bookId, int chapterIdx, qint64 words);
  // Drops one chapter's counts, or every chapter's of the book without one.
  void evictBook(const QString& bookId, std::optional<int> chapterIdx = std::nullopt);

 private:
  std::map<QString, qint64> words_;
};

}  // namespace vn::analytics
