// The desktop settings record, its repository interface and the notifier the
// screens read it from: the fields the window, sidebar and keys read. The
// settings panes edit it through the same notifier.
#pragma once

#include "shared/core/companion/companion_spec.h"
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

// Each field holds the value used when nothing is stored.
struct AppSettings {
  ThemePreference theme = ThemePreference::light;
  prefs::AccessibilityProfile profile = prefs::AccessibilityProfile::readingComprehension;
  // The font chosen per profile; a profile without an entry uses its default font.
  std::map<prefs::AccessibilityProfile, ReadingFont> fonts{};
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
  AppSettings copyWithSidebarExpanded(bool value) const {
    AppSettings next = *this;
    next.sidebarExpanded = value;
    return next;
  }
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

 private:
  AppSettings settings_;
};

// State: the current settings; reloads from the repository whenever the
// change token changes (see settingsSourceProvider).
class SettingsNotifier : public services::Notifier<AppSettings> {
 public:
  explicit SettingsNotifier(std::shared_ptr<SettingsRepository> repository);
  // Applies `change` to the current settings, publishes and saves them.
  QCoro::Task<void> update(std::function<AppSettings(AppSettings)> change);
  // Replaces the state with a fresh load from the repository.
  void reload();

 private:
  std::shared_ptr<SettingsRepository> repository_;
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
