// The desktop settings record, its repository interface and the notifier the
// screens read it from; the settings panes edit it through the same notifier.
#pragma once

#include "shared/core/companion/companion_spec.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/prefs/reading_preferences.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace vn::settings {

enum class ThemePreference { light, dark, system };
// The reading fonts a profile can choose, in this order.
enum class ReadingFont { system, openDyslexic, lexend, andika, comicNeue, atkinson };
// The shared speech-model choice, in this order.
enum class TranscriptionModel { tiny, regular, large, universal, turbo };
// The coloured overlay behind read-along text.
enum class ReadingOverlay { none, yellow, blue, green, rose };

// The name a reading font is shown under, and its font family ("" for the
// interface font).
QString readingFontName(ReadingFont font);
QString readingFontFamily(ReadingFont font);
// The read-along font a reading font is stored as, and the way back: the
// read-along fonts without a reading font of their own read as `system`.
prefs::TranscriptFont fontToPhone(ReadingFont font);
ReadingFont fontFromPhone(prefs::TranscriptFont font);
// The font a profile starts with.
ReadingFont defaultFontFor(prefs::AccessibilityProfile profile);

// The name, one-line description and download size shown for a model.
QString transcriptionModelName(TranscriptionModel model);
QString transcriptionModelDescription(TranscriptionModel model);
QString transcriptionModelSize(TranscriptionModel model);
// The speech model of the engine, by index both ways.
whisper::EngineModel modelToPhone(TranscriptionModel model);
TranscriptionModel modelFromPhone(whisper::EngineModel model);

// The overlay colour of the same name; `purple`, which has no overlay here,
// reads as `none`.
prefs::DyslexiaOverlay overlayToPhone(ReadingOverlay overlay);
ReadingOverlay overlayFromPhone(prefs::DyslexiaOverlay overlay);

using ProfileFonts = std::map<prefs::AccessibilityProfile, ReadingFont>;

struct AppSettings;

// The fields a settings change may replace; an absent one keeps its value.
// The speech model, read-along dark mode, vision bold and overlay have no
// entry: the desktop screens never change them.
struct SettingsChanges {
  std::optional<ThemePreference> theme = std::nullopt;
  std::optional<prefs::AccessibilityProfile> profile = std::nullopt;
  std::optional<ProfileFonts> fonts = std::nullopt;
  std::optional<bool> sidebarExpanded = std::nullopt;
  std::optional<double> defaultSpeed = std::nullopt;
  std::optional<int> skipBackSeconds = std::nullopt;
  std::optional<int> skipForwardSeconds = std::nullopt;
  std::optional<bool> volumeBoost = std::nullopt;
  std::optional<bool> playFromHere = std::nullopt;
  std::optional<bool> useGpu = std::nullopt;
  std::optional<QString> engineModel = std::nullopt;
  std::optional<bool> autoTranscribe = std::nullopt;
  std::optional<bool> notifyTranscription = std::nullopt;
  std::optional<bool> notifyImport = std::nullopt;
  std::optional<bool> remindersEnabled = std::nullopt;
  std::optional<bool> notifyInactivity = std::nullopt;
  std::optional<bool> notifyStreak = std::nullopt;
  std::optional<bool> notifyBadges = std::nullopt;
  std::optional<int> quietStart = std::nullopt;
  std::optional<int> quietEnd = std::nullopt;
};

// Each field holds the value used when nothing is stored. No range is
// checked here: the panes limit what can be picked. A field a change may
// replace or a desktop key stores is listed once more, in the table of
// settings_fields.h, which merging, loading and saving walk.
struct AppSettings {
  ThemePreference theme = ThemePreference::light;
  prefs::AccessibilityProfile profile = prefs::AccessibilityProfile::readingComprehension;
  // The font chosen per profile; a profile without an entry uses its default font.
  ProfileFonts fonts{};
  bool sidebarExpanded = true;
  double defaultSpeed = 1.0;
  int skipBackSeconds = 30;
  int skipForwardSeconds = 30;
  bool volumeBoost = true;
  bool playFromHere = false;
  TranscriptionModel transcriptionModel = TranscriptionModel::universal;
  bool useGpu = true;
  QString engineModel = QStringLiteral("auto");
  bool lyricsDark = false;
  bool visionBold = false;
  ReadingOverlay readingOverlay = ReadingOverlay::none;
  bool autoTranscribe = false;
  bool notifyTranscription = true;
  bool notifyImport = true;
  bool remindersEnabled = true;
  bool notifyInactivity = true;
  bool notifyStreak = true;
  bool notifyBadges = true;
  int quietStart = 22;
  int quietEnd = 8;

  bool operator==(const AppSettings&) const = default;
  AppSettings copyWith(const SettingsChanges& changes) const;
  ReadingFont fontFor(prefs::AccessibilityProfile p) const;
};

// The desktop profile record shown by the sidebar and the profile modal.
struct UserProfile {
  QString name = QStringLiteral("Reader");  // never empty
  std::optional<companion::CompanionSpec> companion;
  // A companion is stored but does not decode.
  bool companionUnreadable = false;
  int streakDays = 0;
  double hoursThisMonth = 0;
  int booksFinished = 0;
  bool operator==(const UserProfile&) const = default;
  // First glyph of the first word, plus that of the last word when there are
  // several, upper-cased; "" for an empty name.
  QString initials() const;
};

class SettingsRepository {
 public:
  virtual ~SettingsRepository() = default;
  virtual AppSettings load() = 0;
  virtual UserProfile profile() = 0;
  // Stores the settings; completes when they are written.
  virtual QCoro::Task<void> save(AppSettings settings) = 0;
  // Stores the given parts of the profile: the name trimmed, and only when it
  // differs from the stored one; then the companion.
  virtual QCoro::Task<void> updateProfile(std::optional<companion::CompanionSpec> companion,
                                          std::optional<QString> displayName) = 0;
};

// The demo companion: an otter with the clay tint, kept since 1 September 2026.
companion::CompanionSpec demoCompanion();

// The demo repository: theme from VN_THEME ("light", "dark" or "system" by
// exact name, else light), the regular speech model, no per-profile fonts and
// the other fields at their defaults; saves keep them in memory. Its profile
// is fixed: the demo companion, a 12-day streak, 17.6 hours this month and 9
// books finished.
class MockSettingsRepository : public SettingsRepository {
 public:
  static constexpr char kDemoName[] = "Robin Vale";

  MockSettingsRepository();
  AppSettings load() override { return settings_; }
  UserProfile profile() override;
  QCoro::Task<void> save(AppSettings settings) override;
  QCoro::Task<void> updateProfile(std::optional<companion::CompanionSpec> companion,
                                  std::optional<QString> displayName) override;

 private:
  AppSettings settings_;
  UserProfile profile_;
};

// State: the current settings; reloads from the repository whenever the
// change token changes (see settingsSourceProvider), except while a save of
// its own runs, so its writes never undo what the user has just set.
class SettingsNotifier : public services::Notifier<AppSettings> {
 public:
  explicit SettingsNotifier(std::shared_ptr<SettingsRepository> repository);
  // Publishes `change` of the current settings at once and starts saving it.
  // The task completes when that save is over and never fails: a failing
  // save goes to the uncaught-error handler, the new state stays, and what
  // was written before the failure stays written.
  QCoro::Task<void> update(std::function<AppSettings(AppSettings)> change);
  // Replaces the state with a fresh load, unless a save runs.
  void reload();
  // One flag, not a count: the first of two overlapping saves to end clears it.
  bool saving() const { return saving_; }

 private:
  std::shared_ptr<SettingsRepository> repository_;
  bool saving_ = false;
};

// A token that changes when a watched preference changes; none (a null
// pointer) keeps the settings from ever reloading by themselves.
using ChangeToken = std::shared_ptr<const void>;

extern const services::Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider;
extern const services::Provider<ChangeToken> settingsSourceProvider;
extern const services::NotifierProvider<SettingsNotifier> settingsProvider;
// The desktop profile; recomputed when the change token changes.
extern const services::Provider<UserProfile> userProfileProvider;

}  // namespace vn::settings
