// Observable state over the app's own preference keys: one provider per
// setting, created lazily, reading its key when created and writing it in
// its setters. Every provider watches sharedPrefsProvider.
//
// Write order on failure: the setters of dark mode, lyrics dark mode,
// profile, engine model, overlay, speed and the user profile write first and
// publish only after the write succeeded; those of text scale, line spacings,
// read-along toggles and the appearance publish first, and their state stays
// when the write fails. Every setter's task fails with the write.
#pragma once

#include "shared/core/companion/companion_spec.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/reading_preferences.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"

#include <QPointer>

namespace vn::storage {
class AppPaths;
}

namespace vn::prefs {

// Base of the notifiers here: holds the store and the two write orders.
template <class T>
class StoredNotifier : public services::Notifier<T> {
 protected:
  StoredNotifier(std::shared_ptr<PreferenceStore> store, T initial)
      : services::Notifier<T>(std::move(initial)), store_(std::move(store)) {}

  QCoro::Task<void> writeThenPublish(QString key, PrefValue stored, T next) {
    QPointer<services::NotifierBase> alive(this);
    auto store = store_;
    co_await store->set(key, std::move(stored));
    if (alive) this->setState(std::move(next));
  }
  QCoro::Task<void> publishThenWrite(QString key, PrefValue stored, T next) {
    this->setState(std::move(next));
    auto store = store_;
    co_await store->set(key, std::move(stored));
  }

  std::shared_ptr<PreferenceStore> store_;
};

class DarkModeNotifier : public StoredNotifier<bool> {
 public:
  explicit DarkModeNotifier(std::shared_ptr<PreferenceStore> store);
  QCoro::Task<void> set(bool value);
};

class LyricsDarkModeNotifier : public StoredNotifier<bool> {
 public:
  explicit LyricsDarkModeNotifier(std::shared_ptr<PreferenceStore> store);
  QCoro::Task<void> set(bool value);
};

class AccessibilityProfileNotifier : public StoredNotifier<AccessibilityProfile> {
 public:
  explicit AccessibilityProfileNotifier(std::shared_ptr<PreferenceStore> store);
  QCoro::Task<void> set(AccessibilityProfile profile);
};

class EngineModelNotifier : public StoredNotifier<whisper::EngineModel> {
 public:
  explicit EngineModelNotifier(std::shared_ptr<PreferenceStore> store);
  QCoro::Task<void> set(whisper::EngineModel model);
};

class DyslexiaOverlayNotifier : public StoredNotifier<DyslexiaOverlay> {
 public:
  explicit DyslexiaOverlayNotifier(std::shared_ptr<PreferenceStore> store);
  QCoro::Task<void> set(DyslexiaOverlay overlay);
};

class VisionTextScaleNotifier : public StoredNotifier<double> {
 public:
  explicit VisionTextScaleNotifier(std::shared_ptr<PreferenceStore> store);
  QCoro::Task<void> set(double scale);
  static double normalize(double value);  // NaN/inf → 1.0, else 1.0..2.5
};

class VisionLineSpacingNotifier : public StoredNotifier<double> {
 public:
  explicit VisionLineSpacingNotifier(std::shared_ptr<PreferenceStore> store);
  QCoro::Task<void> set(double spacing);
  static double normalize(double value);  // NaN/inf → 1.25, else 1.0..2.0
};

class PlaybackSpeedNotifier : public StoredNotifier<double> {
 public:
  PlaybackSpeedNotifier(std::shared_ptr<PreferenceStore> store, AccessibilityProfile profile);
  QCoro::Task<void> set(double speed);
  static double clamp(double value);  // 0.5..3.0; NaN/inf → 1.0

 private:
  AccessibilityProfile profile_;
};

class ProfileReaderLineSpacingNotifier : public StoredNotifier<double> {
 public:
  ProfileReaderLineSpacingNotifier(std::shared_ptr<PreferenceStore> store, AccessibilityProfile profile);
  QCoro::Task<void> set(double spacing);
  static double normalize(double value);  // NaN/inf → 1.5 (every profile), else 1.0..2.0

 private:
  AccessibilityProfile profile_;
};

// One per-profile read-along switch (sentence highlight, emphasis, highlight).
class ProfileReadAlongToggleNotifier : public StoredNotifier<bool> {
 public:
  ProfileReadAlongToggleNotifier(std::shared_ptr<PreferenceStore> store, QString key, bool fallback);
  QCoro::Task<void> set(bool value);

 private:
  QString key_;
};

// The appearance as stored for one profile (preset keys win over theme/font).
LyricsAppearance readLyricsAppearance(const PreferenceStore& store, AccessibilityProfile profile);

// Publishes each change at once and writes its keys through one chain per
// profile, so writes reach the store in call order; a failed write fails only
// its own caller's task.
class LyricsAppearanceNotifier : public services::Notifier<LyricsAppearance> {
 public:
  LyricsAppearanceNotifier(std::shared_ptr<PreferenceStore> store, AccessibilityProfile profile);
  QCoro::Task<void> reset();
  QCoro::Task<void> setSize(TranscriptFontSize size);
  QCoro::Task<void> setFont(TranscriptFont font);

 private:
  QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> writes);

  std::shared_ptr<PreferenceStore> store_;
  AccessibilityProfile profile_;
  storage::AsyncQueue chain_;
};

// The user's name and companion as the preferences hold them.
struct UserProfile {
  QString name;
  std::optional<companion::CompanionSpec> companion;
  std::optional<QString> companionJson;
  bool operator==(const UserProfile&) const = default;
  // Never none: the strictly read companion, else the lenient read of the
  // stored text, else the default companion chosen `now`.
  companion::CompanionSpec companionOr(const QDateTime& now) const;
};

// Deletes `path` and `folder`/(its file name), each only when it is a file
// that lies inside `folder` once both are made canonical (".", "..", symbolic
// links resolved). Returns how many files it deleted; failures are ignored.
int deleteManagedPhotoIn(const QString& folder, const QString& path);

class UserProfileNotifier : public services::Notifier<UserProfile> {
 public:
  // Reads the profile and starts the legacy photo migration, which deletes
  // managed photos only inside the "profile" folder of the data folder of
  // `paths`.
  UserProfileNotifier(std::shared_ptr<PreferenceStore> store, std::shared_ptr<const storage::AppPaths> paths);
  // Completes when the photo migration has ended (it never fails).
  QCoro::Task<void> migrationDone();
  QCoro::Task<void> setProfile(QString name);
  QCoro::Task<void> setCompanion(companion::CompanionSpec spec);

  static UserProfile read(const PreferenceStore& store);

 private:
  std::shared_ptr<PreferenceStore> store_;
  std::shared_ptr<storage::Latch> migrated_;
};

extern const services::NotifierProvider<DarkModeNotifier> darkModeProvider;
extern const services::NotifierProvider<LyricsDarkModeNotifier> lyricsDarkModeProvider;
extern const services::NotifierProvider<AccessibilityProfileNotifier> accessibilityProfileProvider;
extern const services::NotifierProvider<EngineModelNotifier> engineModelProvider;
extern const services::NotifierProvider<DyslexiaOverlayNotifier> dyslexiaOverlayProvider;
extern const services::NotifierProvider<VisionTextScaleNotifier> visionTextScaleProvider;
extern const services::NotifierProvider<VisionLineSpacingNotifier> visionLineSpacingProvider;
// The legacy global font (normally `system` once the migration has run).
extern const services::Provider<TranscriptFont> transcriptFontProvider;
extern const services::Provider<TranscriptFont> effectiveTranscriptFontProvider;
extern const services::NotifierProviderFamily<PlaybackSpeedNotifier, AccessibilityProfile>
    playbackSpeedProvider;
extern const services::Provider<double> effectivePlaybackSpeedProvider;
extern const services::NotifierProviderFamily<ProfileReaderLineSpacingNotifier, AccessibilityProfile>
    profileReaderLineSpacingProvider;
extern const services::Provider<double> effectiveReaderLineSpacingProvider;
extern const services::NotifierProviderFamily<LyricsAppearanceNotifier, AccessibilityProfile>
    lyricsAppearanceProvider;
extern const services::Provider<LyricsAppearance> effectiveLyricsAppearanceProvider;
extern const services::NotifierProviderFamily<ProfileReadAlongToggleNotifier, AccessibilityProfile>
    sentenceHighlightProvider;
extern const services::NotifierProviderFamily<ProfileReadAlongToggleNotifier, AccessibilityProfile>
    emphasizeCurrentTextProvider;
extern const services::NotifierProviderFamily<ProfileReadAlongToggleNotifier, AccessibilityProfile>
    highlightCurrentTextProvider;
// Milliseconds by book id; its writers write the key and invalidate the entry.
extern const services::ProviderFamily<qint64, QString> ebookNarrationOffsetProvider;
extern const services::NotifierProvider<UserProfileNotifier> userProfileProvider;

}  // namespace vn::prefs
