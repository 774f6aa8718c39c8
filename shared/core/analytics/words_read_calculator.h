// WordsReadCalculator: the words a listener heard in a stretch of one chapter,
// counted from the chapter's transcript (the words whose spoken start lies in
// the stretch) or, without a usable transcript, estimated from the book's
// words-per-minute figure. Parsed transcripts stay cached per chapter until
// the transcription side evicts them after writing new ones. The registry
// holds the app's one calculator (wordsReadCalculatorProvider).
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::analytics {

// One word's (start, end) in milliseconds from the start of its chapter's audio.
using WordSpan = std::pair<qint64, qint64>;

// What a count reads from the library: the book's words-per-minute figure (an
// error here reaches the caller) and the book's own stored transcript path,
// resolved against the books folder (an error here gives no path).
struct WordSources {
  std::function<QCoro::Task<std::optional<double>>(QString bookId)> wordsPerMinute;
  std::function<QCoro::Task<std::optional<QString>>(QString bookId)> bookTranscriptPath;
};

// Main thread only.
class WordsReadCalculator {
 public:
  static constexpr double kDefaultWordsPerMinute = 150.0;

  // Reads the transcripts in the books folder of `paths`.
  explicit WordsReadCalculator(std::shared_ptr<const storage::AppPaths> paths);
  const std::shared_ptr<const storage::AppPaths>& paths() const { return paths_; }

  // The cache key of one chapter: bookId + ":" + chapterIdx.
  static QString cacheKey(const QString& bookId, int chapterIdx);
  // The spans of a transcript text (lines of word objects with "s" and "e");
  // none when the text is not that shape. A word lacking either is skipped.
  static std::optional<std::vector<WordSpan>> parseSpans(const QByteArray& text);

  // The words whose start lies in [startMs, endMs) of the chapter.
  QCoro::Task<qint64> wordsForSession(QString bookId, int chapterIdx, qint64 endMs, qint64 startMs,
                                      const WordSources& sources);

  std::optional<std::vector<WordSpan>> cachedSpans(const QString& bookId, int chapterIdx) const;
  void remember(const QString& bookId, int chapterIdx, std::vector<WordSpan> spans);
  // Drops one chapter's spans, or every chapter's of the book without one.
  void evictBook(const QString& bookId, std::optional<int> chapterIdx = std::nullopt);

 private:
  QCoro::Task<std::optional<std::vector<WordSpan>>> loadChapterSpans(QString bookId, int chapterIdx,
                                                                     const WordSources& sources);
  std::optional<std::vector<WordSpan>> parseFile(const QString& bookId, int chapterIdx, const QString& path);

  std::shared_ptr<const storage::AppPaths> paths_;
  std::map<QString, std::vector<WordSpan>> spans_;
};

// The app's calculator, made on first read and kept for the registry's lifetime.
extern const services::Provider<std::shared_ptr<WordsReadCalculator>> wordsReadCalculatorProvider;

}  // namespace vn::analytics
