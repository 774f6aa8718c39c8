// The route that follows a change of transcript files.
#include "shared/core/transcripts/changed/transcripts_changed.h"

#include "shared/core/analytics/words_read_calculator.h"
#include "shared/core/transcripts/lines/transcript_line_providers.h"

namespace vn::transcripts {

namespace {

// Parsed transcripts are cached only once something counted words.
analytics::WordsReadCalculator* wordsCache(services::Registry& registry) {
  if (!registry.exists(analytics::wordsReadCalculatorProvider)) return nullptr;
  return registry.read(analytics::wordsReadCalculatorProvider).get();
}

void bookViewsChanged(services::Registry& registry, const QString& bookId) {
  registry.invalidate(transcriptlines::transcriptLinesProvider(bookId));
  registry.invalidate(transcriptFilesProvider(bookId));
}

}  // namespace

const services::ProviderFamily<int, QString> transcriptFilesProvider{
    "transcriptFilesProvider", [](services::Ref&, const QString&) { return 0; }, services::Lifetime::autoDispose};

void chapterTranscriptsChanged(services::Registry& registry, const QString& bookId, const std::set<int>& chapters) {
  if (analytics::WordsReadCalculator* words = wordsCache(registry)) {
    for (int chapter : chapters) words->evictBook(bookId, chapter);
  }
  for (int chapter : chapters) {
    registry.invalidate(transcriptlines::chapterTranscriptProvider(transcriptlines::ChapterKey{bookId, chapter}));
  }
  bookViewsChanged(registry, bookId);
}

void bookTranscriptsChanged(services::Registry& registry, const QString& bookId) {
  if (analytics::WordsReadCalculator* words = wordsCache(registry)) words->evictBook(bookId);
  // The family keys hold no book apart; every chapter's lines are read again.
  registry.invalidate(transcriptlines::chapterTranscriptProvider);
  bookViewsChanged(registry, bookId);
}

}  // namespace vn::transcripts
