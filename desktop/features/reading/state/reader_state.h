// The reader's process-wide state and its transcript cells: the layout of
// each reading profile, the open side pane, the theme, whether the player has
// loaded a book, and the lines the reader shows. The open book itself is
// state::readerOpenProvider.
#pragma once

#include "desktop/features/reading/typeset/reader_layout.h"
#include "desktop/features/reading/typeset/reader_theme.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/reading_preferences.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"
#include "shared/core/transcripts/lines/transcript_line_providers.h"

#include <memory>
#include <optional>

namespace vn::reader {

// No stored layout, or one that is not a layout id: stage for the vision
// profile, two pages for the others.
ReaderLayout defaultReaderLayout(prefs::AccessibilityProfile profile);

class ReaderLayoutNotifier final : public services::Notifier<ReaderLayout> {
 public:
  ReaderLayoutNotifier(std::shared_ptr<prefs::PreferenceStore> store, prefs::AccessibilityProfile profile);
  // Publishes at once; the write to the profile's key is not awaited.
  void set(ReaderLayout layout);

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
  prefs::AccessibilityProfile profile_;
};

enum class ReaderPane { chapters, characters, appearance };

// One for the process; not persisted.
class ReaderPaneNotifier final : public services::Notifier<std::optional<ReaderPane>> {
 public:
  ReaderPaneNotifier() : Notifier(std::nullopt) {}
  // Closes `pane` when it is open, else opens it in place of any other; answers the new state.
  std::optional<ReaderPane> toggle(ReaderPane pane);
  void close() { setState(std::nullopt); }
};

class ReaderThemeNotifier final : public services::Notifier<ReaderTheme> {
 public:
  explicit ReaderThemeNotifier(std::shared_ptr<prefs::PreferenceStore> store);
  // Publishes at once; the write is not awaited and a failed one only logged.
  void set(ReaderTheme theme);

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
};

// Follows the reading profile: each profile keeps its own layout.
extern const services::NotifierProvider<ReaderLayoutNotifier> readerLayoutProvider;
extern const services::NotifierProvider<ReaderPaneNotifier> readerPaneProvider;
extern const services::NotifierProvider<ReaderThemeNotifier> readerThemeProvider;

// True while the player session has loaded that book.
extern const services::ProviderFamily<bool, QString> readerSessionReadyProvider;
using ReaderLines = services::AsyncValue<transcriptlines::TranscriptLines>;
// The lines of the player's active chapter of the book while the session has
// loaded it; an empty list at once otherwise.
extern const services::ProviderFamily<ReaderLines, QString> readerTranscriptProvider;
// One chapter's lines; the transcription jobs refresh them while it is transcribed.
extern const services::ProviderFamily<ReaderLines, transcriptlines::ChapterKey> readerChapterLinesProvider;

}  // namespace vn::reader
