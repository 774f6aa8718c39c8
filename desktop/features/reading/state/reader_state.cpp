// The reader's state holders and transcript cells.
#include "desktop/features/reading/state/reader_state.h"

#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::reader {

using prefs::AccessibilityProfile;

// Holds the reader's layout, pane and theme, and passes transcript lines on to it. Layout and
// theme are read from the preference store when their notifier is built; a change updates the
// state first and then starts the write without waiting for it. The pane lives in memory only. The
// book's transcript cell depends on the session-ready cell, while the chapter cell stands apart
// from the session.
ReaderLayout defaultReaderLayout(AccessibilityProfile profile) {
  return profile == AccessibilityProfile::vision ? ReaderLayout::stage : ReaderLayout::twoPages;
}

// The base class is initialised before the members, so `store` is read here before it is moved
// into `store_`. The profile's default steps in when the stored id yields no layout.
ReaderLayoutNotifier::ReaderLayoutNotifier(std::shared_ptr<prefs::PreferenceStore> store, AccessibilityProfile profile)
    : Notifier(readerLayoutFromId(store->getString(prefs::PrefsKeys::readerLayoutFor(profile)))
                   .value_or(defaultReaderLayout(profile))),
      store_(std::move(store)),
      profile_(profile) {}

void ReaderLayoutNotifier::set(ReaderLayout layout) {
  setState(layout);
  // Each profile has its own key, so a layout chosen under one does not overwrite another's.
  diagnostics::runDetached(store_->setString(prefs::PrefsKeys::readerLayoutFor(profile_), readerLayoutId(layout)));
}

std::optional<ReaderPane> ReaderPaneNotifier::toggle(ReaderPane pane) {
  // Asking for the open pane closes it and returns nullopt; asking for a different one replaces it
  // without a closed state between.
  setState(state() == pane ? std::nullopt : std::optional<ReaderPane>(pane));
  return state();
}

// The result of readerThemeFromId() becomes the state as it is; no default is put in here.
ReaderThemeNotifier::ReaderThemeNotifier(std::shared_ptr<prefs::PreferenceStore> store)
    : Notifier(readerThemeFromId(store->getString(QString::fromLatin1(prefs::keys::kDesktopReaderTheme)))),
      store_(std::move(store)) {}

void ReaderThemeNotifier::set(ReaderTheme theme) {
  setState(theme);
  diagnostics::runDetached(store_->setString(QString::fromLatin1(prefs::keys::kDesktopReaderTheme), readerThemeId(theme)));
}

const services::NotifierProvider<ReaderLayoutNotifier> readerLayoutProvider{
    "readerLayoutProvider", [](services::Ref& ref) {
      // Watched and not just read, so a change of profile builds a new notifier, which loads that
      // profile's layout.
      const AccessibilityProfile profile = ref.watch(prefs::accessibilityProfileProvider);
      return std::make_shared<ReaderLayoutNotifier>(ref.watch(prefs::sharedPrefsProvider), profile);
    }};

const services::NotifierProvider<ReaderPaneNotifier> readerPaneProvider{
    "readerPaneProvider", [](services::Ref&) { return std::make_shared<ReaderPaneNotifier>(); }};

const services::NotifierProvider<ReaderThemeNotifier> readerThemeProvider{
    "readerThemeProvider",
    [](services::Ref& ref) { return std::make_shared<ReaderThemeNotifier>(ref.watch(prefs::sharedPrefsProvider)); }};

const services::ProviderFamily<bool, QString> readerSessionReadyProvider{
    "readerSessionReadyProvider", [](services::Ref& ref, const QString& bookId) {
      const player::PlayerSessionState& session = ref.watch(player::playerSessionProvider);
      // Both parts are needed: a session that is ready with another book gives false for this id.
      return session.bookId == bookId && session.ready;
    }};

const services::ProviderFamily<ReaderLines, QString> readerTranscriptProvider{
    "readerTranscriptProvider", [](services::Ref& ref, const QString& bookId) {
      // Returns empty data, not a loading state, and does so before the lines are watched, so this
      // cell does not ask for them until the session is ready.
      if (!ref.watch(readerSessionReadyProvider(bookId))) return ReaderLines::data({});
      return ref.watch(transcriptlines::transcriptLinesProvider(bookId));
    }};

const services::ProviderFamily<ReaderLines, transcriptlines::ChapterKey> readerChapterLinesProvider{
    "readerChapterLinesProvider", [](services::Ref& ref, const transcriptlines::ChapterKey& key) {
      // No readiness test here, so a chapter's lines can be had without the book being in the
      // player.
      return ref.watch(transcriptlines::chapterTranscriptProvider(key));
    }};

}  // namespace vn::reader
