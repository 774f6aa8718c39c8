// The per-chapter word count cache.
#include "shared/core/analytics/words_read_calculator.h"

namespace vn::analytics {

QString WordsReadCalculator::cacheKey(const QString& bookId, int chapterIdx) {
  return bookId + QLatin1Char(':') + QString::number(chapterIdx);
}

std::optional<qint64> WordsReadCalculator::cachedWords(const QString& bookId, int chapterIdx) const {
  const auto found = words_.find(cacheKey(bookId, chapterIdx));
  if (found == words_.end()) return std::nullopt;
  return found->second;
}

void WordsReadCalculator::remember(const QString& bookId, int chapterIdx, qint64 words) {
  words_[cacheKey(bookId, chapterIdx)] = words;
}

void WordsReadCalculator::evictBook(const QString& bookId, std::optional<int> chapterIdx) {
  if (chapterIdx) {
    words_.erase(cacheKey(bookId, *chapterIdx));
    return;
  }
  const QString prefix = bookId + QLatin1Char(':');
  for (auto it = words_.lower_bound(prefix); it != words_.end() && it->first.startsWith(prefix);) {
    it = words_.erase(it);
  }
}

const services::Provider<std::shared_ptr<WordsReadCalculator>> wordsReadCalculatorProvider{
    "wordsReadCalculatorProvider", [](services::Ref&) { return std::make_shared<WordsReadCalculator>(); }};

}  // namespace vn::analytics
