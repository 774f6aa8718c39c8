// The transcript line providers.
#include "shared/core/transcripts/lines/transcript_line_providers.h"

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/storage/app_paths_provider.h"

#include <QPointer>

namespace vn::transcriptlines {

namespace {

// The arguments are taken by value since the work may go on after the caller has returned.
// Exceptions from finding or loading the file pass on to whoever awaits the task; only a missing
// file becomes an empty list.
QCoro::Task<TranscriptLines> chapterLines(std::shared_ptr<const storage::AppPaths> paths, std::shared_ptr<db::BookDao> dao,
                                          QString bookId, int chapterIndex) {
  QCoro::Task<std::optional<QString>> finding =
      chapterTranscriptFileOf(std::move(paths), std::move(dao), bookId, chapterIndex);
  const std::optional<QString> file = co_await std::move(finding);
  if (!file) co_return TranscriptLines{};
  QCoro::Task<TranscriptLines> loading = loadTranscriptLinesFile(*file);
  TranscriptLines lines = co_await std::move(loading);
  co_return lines;
}

}  // namespace

const services::NotifierProviderFamily<LinesNotifier, ChapterKey> chapterTranscriptProvider{
    "chapterTranscriptProvider", [](services::Ref& ref, const ChapterKey& key) {
      // The paths are read once, while the DAO is watched, so a replaced DAO makes the cell load
      // its lines again.
      return std::make_shared<LinesNotifier>(
          chapterLines(ref.read(storage::appPathsProvider), ref.watch(db::bookDaoProvider), key.first, key.second));
    }};

const services::NotifierProviderFamily<ActiveChapterIndexNotifier, QString> activeChapterIndexProvider{
    "activeChapterIndexProvider", [](services::Ref& ref, const QString& bookId) {
      // The notifier keeps this lambda and may call it long after the cell was built. The QPointer
      // turns null when the registry is destroyed, and the null player then makes followPlayer do
      // nothing.
      QPointer<services::Registry> registry(&ref.registry());
      // Reading the player provider is put off until the notifier asks, so showing a book that is
      // not playing does not request the player.
      auto player = [registry]() -> std::shared_ptr<audio::AudioPlayer> {
        if (!registry) return nullptr;
        return registry->read(audio::audioPlayerProvider);
      };
      return std::make_shared<ActiveChapterIndexNotifier>(bookId, ref.notifier(player::playerSessionProvider),
                                                          std::move(player));
    }};

const services::ProviderFamily<services::AsyncValue<TranscriptLines>, QString> transcriptLinesProvider{
    "transcriptLinesProvider", [](services::Ref& ref, const QString& bookId) {
      // Watching the index makes this cell move to another chapter's cell when playback does.
      const services::AsyncValue<int> active = ref.watch(activeChapterIndexProvider(bookId));
      // While the index is loading, or failed before any value was known, chapter 0 is shown.
      // After a failure that still carries index 3, chapter 3 stays.
      return ref.watch(chapterTranscriptProvider(ChapterKey{bookId, active.value.value_or(0)}));
    }};

}  // namespace vn::transcriptlines
