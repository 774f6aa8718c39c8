// Counting heard words from cached transcript spans, with the estimate as
// the fallback.
#include "shared/core/analytics/words_read_calculator.h"

#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vn::analytics {

namespace {

// Counts the words heard in a stretch of one chapter from transcript spans, or estimates them from
// its length. wordsForSession asks loadChapterSpans, which tries the cache, then the chapter's
// file and, for chapter 0 alone, the book's stored path and the book's file. parseFile caches each
// transcript that parses, even an empty one; a failure is not cached, so the next call goes to the
// disk again. Lookups hand out copies, so an eviction during a wait leaves a running count intact.
constexpr qint64 kMaxTranscriptBytes = 256LL * 1024 * 1024;

bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

WordsReadCalculator::WordsReadCalculator(std::shared_ptr<const storage::AppPaths> paths) : paths_(std::move(paths)) {}

QString WordsReadCalculator::cacheKey(const QString& bookId, int chapterIdx) {
  return bookId + QLatin1Char(':') + QString::number(chapterIdx);
}

std::optional<std::vector<WordSpan>> WordsReadCalculator::parseSpans(const QByteArray& text) {
  cappedjson::JsonCaps caps;
  caps.maxBytes = kMaxTranscriptBytes;
  const cappedjson::JsonReadResult read = cappedjson::readCappedJson(text, caps);
  // An empty array is still a transcript and gives an empty list, so the caller counts 0 words
  // instead of estimating.
  if (!read.ok() || !read.value.is_array()) return std::nullopt;
  std::vector<WordSpan> spans;
  for (const nlohmann::json& line : read.value) {
    if (!line.is_array()) return std::nullopt;
    for (const nlohmann::json& word : line) {
      if (!word.is_object()) return std::nullopt;
      const auto s = word.find("s");
      const auto e = word.find("e");
      // A word without numeric times costs only itself, whereas an entry of the wrong type above
      // rejects the whole text.
      if (s == word.end() || e == word.end() || !s->is_number() || !e->is_number()) continue;
      // Fractions of a millisecond are cut off, so 1234.9 becomes 1234.
      spans.emplace_back(static_cast<qint64>(std::trunc(s->get<double>())), static_cast<qint64>(std::trunc(e->get<double>())));
    }
  }
  return spans;
}

std::optional<std::vector<WordSpan>> WordsReadCalculator::parseFile(const QString& bookId, int chapterIdx,
                                                                    const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Checked before reading, so an oversized file is never loaded into memory; the parser is given
  // the same limit.
  if (file.size() > kMaxTranscriptBytes) return std::nullopt;
  std::optional<std::vector<WordSpan>> spans = parseSpans(file.readAll());
  if (spans) spans_[cacheKey(bookId, chapterIdx)] = *spans;
  return spans;
}

// The task can suspend while the book's path is fetched. bookId is therefore held by value, but
// sources is a reference and must outlive the task.
QCoro::Task<std::optional<std::vector<WordSpan>>> WordsReadCalculator::loadChapterSpans(QString bookId, int chapterIdx,
                                                                                        const WordSources& sources) {
  if (auto cached = cachedSpans(bookId, chapterIdx)) co_return cached;
  try {
    const QString chapterFile = paths_->chapterTranscript(bookId, chapterIdx);
    // An existing chapter file settles the search: if it cannot be parsed, the result is none and
    // the book's files are not tried.
    if (isFile(chapterFile)) co_return parseFile(bookId, chapterIdx, chapterFile);
    if (chapterIdx != 0) co_return std::nullopt;
    std::optional<QString> own;
    if (sources.bookTranscriptPath) {
      auto reading = sources.bookTranscriptPath(bookId);
      own = co_await std::move(reading);
    }
    if (own && isFile(*own)) co_return parseFile(bookId, chapterIdx, *own);
    const QString bookFile = paths_->bookTranscript(bookId);
    if (isFile(bookFile)) co_return parseFile(bookId, chapterIdx, bookFile);
  } catch (...) {
    // An unreadable book row or file counts as no transcript: the estimate serves.
  }
  co_return std::nullopt;
}

// The end comes before the start in the parameter list; swapped arguments land in the first check
// and count 0.
QCoro::Task<qint64> WordsReadCalculator::wordsForSession(QString bookId, int chapterIdx, qint64 endMs, qint64 startMs,
                                                         const WordSources& sources) {
  if (startMs >= endMs) co_return 0;
  auto loading = loadChapterSpans(bookId, chapterIdx, sources);
  const std::optional<std::vector<WordSpan>> spans = co_await std::move(loading);
  if (!spans) {
    std::optional<double> wpm;
    if (sources.wordsPerMinute) {
      auto reading = sources.wordsPerMinute(bookId);
      wpm = co_await std::move(reading);
    }
    // A missing, zero or negative figure falls back to the default. At 150 words a minute, 90,000
    // ms gives 1.5 x 150 = 225 words.
    const double perMinute = wpm && *wpm > 0 ? *wpm : kDefaultWordsPerMinute;
    co_return static_cast<qint64>(std::llround(static_cast<double>(endMs - startMs) / 60'000.0 * perMinute));
  }
  // The end is exclusive, so two sessions meeting at 60,000 ms count a word that starts there
  // once, in the second.
  co_return static_cast<qint64>(std::count_if(spans->begin(), spans->end(), [&](const WordSpan& span) {
    return span.first >= startMs && span.first < endMs;
  }));
}

std::optional<std::vector<WordSpan>> WordsReadCalculator::cachedSpans(const QString& bookId, int chapterIdx) const {
  const auto found = spans_.find(cacheKey(bookId, chapterIdx));
  if (found == spans_.end()) return std::nullopt;
  return found->second;
}

void WordsReadCalculator::remember(const QString& bookId, int chapterIdx, std::vector<WordSpan> spans) {
  spans_[cacheKey(bookId, chapterIdx)] = std::move(spans);
}

void WordsReadCalculator::evictBook(const QString& bookId, std::optional<int> chapterIdx) {
  if (chapterIdx) {
    spans_.erase(cacheKey(bookId, *chapterIdx));
    return;
  }
  spans_.erase(bookId);
  // The map is sorted, so a book's chapters form one run beginning at the prefix. The colon keeps
  // evicting "b1" from also removing "b10:0".
  const QString prefix = bookId + QLatin1Char(':');
  for (auto it = spans_.lower_bound(prefix); it != spans_.end() && it->first.startsWith(prefix);) {
    it = spans_.erase(it);
  }
}

const services::Provider<std::shared_ptr<WordsReadCalculator>> wordsReadCalculatorProvider{
    "wordsReadCalculatorProvider",
    [](services::Ref& ref) { return std::make_shared<WordsReadCalculator>(ref.read(storage::appPathsProvider)); }};

}  // namespace vn::analytics
