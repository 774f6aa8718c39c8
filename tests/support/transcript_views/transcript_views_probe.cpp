// The probe of a book's transcript views.
#include "tests/support/transcript_views/transcript_views_probe.h"

#include "shared/core/analytics/words_read_calculator.h"
#include "shared/core/transcripts/lines/transcript_line_providers.h"
#include "shared/features/transcription/transcript_completeness.h"

#include <algorithm>

namespace vn::test {

namespace {

using transcriptlines::chapterTranscriptProvider;
using transcriptlines::transcriptLinesProvider;
using transcription::transcriptCompletionProvider;

}  // namespace

TranscriptViewsProbe::TranscriptViewsProbe(services::Registry& registry, QString bookId, std::set<int> chapters)
    : registry_(registry), bookId_(std::move(bookId)), chapters_(std::move(chapters)) {
  auto words = registry_.read(analytics::wordsReadCalculatorProvider);
  for (int chapter : chapters_) {
    // Gives each chapter a cache entry, so that wordsEvicted() can take a missing one as evicted;
    // the span's values are not compared.
    words->remember(bookId_, chapter, {{0, 10}});
    // The notifiers are held, so a rebuilt cell never reuses an address.
    lines_[chapter] = registry_.notifier(chapterTranscriptProvider({bookId_, chapter}));
  }
  // Read once so that there is a cell to lose: playingLinesReloaded() goes by whether it still
  // exists.
  registry_.read(transcriptLinesProvider(bookId_));
  // The callback drops the values, since completionComputedAgain() compares notifiers instead.
  registry_.watch(transcriptCompletionProvider(bookId_), &context_, [](const services::AsyncValue<bool>&) {});
  completion_ = registry_.notifier(transcriptCompletionProvider(bookId_));
}

TranscriptViewsProbe::~TranscriptViewsProbe() = default;

std::set<int> TranscriptViewsProbe::wordsEvicted() const {
  auto words = registry_.read(analytics::wordsReadCalculatorProvider);
  std::set<int> gone;
  for (int chapter : chapters_) {
    if (!words->cachedSpans(bookId_, chapter)) gone.insert(chapter);
  }
  return gone;
}

std::set<int> TranscriptViewsProbe::linesReloaded() const {
  std::set<int> reloaded;
  for (const auto& [chapter, held] : lines_) {
    const auto key = transcriptlines::ChapterKey{bookId_, chapter};
    // Reloaded means the cell is gone or another has taken its place. The short circuit asks
    // notifier() only about a cell that exists.
    if (!registry_.exists(chapterTranscriptProvider(key)) || registry_.notifier(chapterTranscriptProvider(key)) != held) {
      reloaded.insert(chapter);
    }
  }
  return reloaded;
}

bool TranscriptViewsProbe::playingLinesReloaded() const {
  return !registry_.exists(transcriptLinesProvider(bookId_));
}

bool TranscriptViewsProbe::completionComputedAgain() const {
  // completion_ still holds the first notifier, so its address cannot be taken by a rebuilt one
  // and a different pointer proves a rebuild.
  return registry_.notifier(transcriptCompletionProvider(bookId_)) != completion_;
}

// A chapter that was not given to the constructor is never reported as reached, so asking for one
// answers false.
bool TranscriptViewsProbe::reachedEverything(const std::set<int>& chapters) const {
  const std::set<int> words = wordsEvicted();
  const std::set<int> lines = linesReloaded();
  const auto covers = [&chapters](const std::set<int>& reached) {
    // std::includes needs sorted ranges, which std::set gives. Further chapters do no harm: {0, 1,
    // 2} covers {1, 2}, and an empty request is covered by anything.
    return std::includes(reached.begin(), reached.end(), chapters.begin(), chapters.end());
  };
  return covers(words) && covers(lines) && playingLinesReloaded() && completionComputedAgain();
}

}  // namespace vn::test
