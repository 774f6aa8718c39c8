// The keys the main window answers anywhere in the shell: playback keys that
// stand down while the user types, navigation keys that always act, and the
// rules behind them (speed steps, volume steps, mute memory).
#pragma once

#include <QKeyEvent>
#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "desktop/state/navigation.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

namespace vn::shell {

inline constexpr std::array<double, 7> kSpeedSteps{0.8, 1.0, 1.15, 1.25, 1.5, 1.75, 2.0};
inline constexpr double kVolumeStep = 0.05;
inline constexpr double kVolumeMax = 1.0;
inline constexpr double kVolumeMaxBoosted = 2.0;

// One step up or down from the step nearest to `speed` (a tie keeps the lower
// step, a speed that is not a number the first); none past either end.
std::optional<double> steppedSpeed(bool faster, double speed);
// `volume` plus or minus one step, kept within 0 and 2.0 (boost) or 1.0.
double steppedVolume(double volume, bool up, bool boost);

// Remembers the volume at the last mute.
class MuteToggle {
 public:
  // The volume to set: 0 when there is sound (remembering it), else the
  // remembered volume or 1.0 (forgetting it).
  double toggle(double currentVolume);
  std::optional<double> remembered() const { return remembered_; }

 private:
  std::optional<double> remembered_;
};

// Ctrl on Windows, Command on macOS (the Meta key as Qt reports it here).
Qt::KeyboardModifier primaryModifier(platform::VnPlatform platform);
// Whether the primary modifier is held (on `keyboard`, or the keyboard now).
bool isPrimaryModifierPressed(platform::VnPlatform platform,
                              std::optional<Qt::KeyboardModifiers> keyboard = std::nullopt);

// Matches a key with exactly the modifiers it names, or, for a character, the
// character typed with neither Ctrl, Alt nor Command held. Key repeats match.
struct KeyActivator {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers;
  QString character;
  bool matches(const QKeyEvent& event) const;
};
KeyActivator primaryActivator(Qt::Key key, platform::VnPlatform platform);

struct PlayPauseIntent {};
struct SeekIntent { bool forward; };
struct VolumeIntent { bool up; };
struct MuteIntent {};
struct ChapterIntent { bool next; };
struct SpeedIntent { bool faster; };
struct GoToIntent { state::Destination destination; };
struct ShortcutsIntent {};
struct BackIntent {};
struct AddIntent {};
struct SettingsIntent {};
struct SearchIntent {};
struct ToggleSidebarIntent {};
using ShellIntent = std::variant<PlayPauseIntent, SeekIntent, VolumeIntent, MuteIntent, ChapterIntent, SpeedIntent,
                                 GoToIntent, ShortcutsIntent, BackIntent, AddIntent, SettingsIntent, SearchIntent,
                                 ToggleSidebarIntent>;

struct ShellBinding {
  KeyActivator activator;
  ShellIntent intent;
  // Stands down while a text field has focus, so the key reaches the field.
  bool typingSafe;
};
// The shell's bindings in their order.
std::vector<ShellBinding> shellBindings(platform::VnPlatform platform);

// The shell's own operations the keys reach.
class ShellOperations {
 public:
  virtual ~ShellOperations() = default;
  virtual void back() = 0;
  virtual void search() = 0;
  virtual void openAdd() = 0;
  // The width the shell was last laid out at.
  virtual double lastWidth() const = 0;
};

void runShellIntent(const ShellIntent& intent, services::Registry& registry, ShellOperations& shell, MuteToggle& mute);

// Runs the first binding that matches and may act now; false when none did
// (the key then goes on).
bool dispatchShellKey(const QKeyEvent& event, services::Registry& registry, ShellOperations& shell, MuteToggle& mute);

// The playback keys alone (play and pause, skips, volume, mute, chapters,
// speed): what the window answers before a control that a click or the page
// focused, so a button or a list does not keep them.
bool dispatchPlaybackKey(const QKeyEvent& event, services::Registry& registry, ShellOperations& shell, MuteToggle& mute);

}  // namespace vn::shell
