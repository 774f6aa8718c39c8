// Reading the held offsets and a transcript's words.
#include "desktop/features/bundle/bundle_offsets.h"

#include "shared/core/audio/transcript_lines/transcript_lines.h"
#include "shared/core/audio/transcript_offset/transcript_time.h"
#include "shared/core/prefs/desktop_pref_keys.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <cstdlib>

namespace vn::bundle {

namespace {

// Reads the narration offsets a bundle may carry and flattens a transcript into its timed words.
// Both offset readers get their preferences through storeOf, where a failed read becomes null, and
// both return an offset only together with its origin or digest. Reading the words touches no
// preferences.
std::shared_ptr<prefs::PreferenceStore> storeOf(services::Registry& registry) {
  try {
    return registry.read(prefs::sharedPrefsProvider);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::optional<HeldTranscriptOffset> heldTranscriptOffset(services::Registry& registry, const QString& bookId) {
  const auto store = storeOf(registry);
  if (!store) return std::nullopt;
  const qint64 stored = store->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(bookId)).value_or(0);
  // A missing value counts as 0. By the 50 ms floor of the save rule, a stored 30 becomes 0 here
  // and nothing is held.
  const qint64 effective = transcriptoffset::transcriptOffsetToSave(transcriptoffset::clampTranscriptOffsetMs(stored));
  if (effective == 0) return std::nullopt;
  const auto origin = transcriptoffset::TranscriptOffsetOrigin::fromJson(
      store->getString(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(bookId)));
  if (!origin) return std::nullopt;
  return HeldTranscriptOffset{effective, *origin};
}

std::optional<HeldEbookOffset> heldEbookOffset(services::Registry& registry, const QString& bookId) {
  const auto store = storeOf(registry);
  if (!store) return std::nullopt;
  const auto offset = store->getInt(prefs::PrefsKeys::ebookNarrationOffsetFor(bookId));
  const auto sha = store->getString(prefs::DesktopPrefKeys::ebookOffsetSyncFor(bookId));
  // Unlike the transcript offset, this one has no clamp and no floor: a stored 30 is returned as
  // 30, provided its digest is there too.
  if (!offset || *offset == 0 || !sha) return std::nullopt;
  return HeldEbookOffset{*offset, *sha};
}

QCoro::Task<std::vector<ebook::WordTiming>> transcriptWordsOf(QString file) {
  QCoro::Task<transcriptlines::TranscriptLines> loading = transcriptlines::loadTranscriptLinesFile(file);
  const transcriptlines::TranscriptLines lines = co_await std::move(loading);
  std::vector<ebook::WordTiming> words;
  // Words keep the order of their lines, and a line without words adds nothing.
  for (const auto& line : lines) words.insert(words.end(), line.words.begin(), line.words.end());
  co_return words;
}

}  // namespace vn::bundle
