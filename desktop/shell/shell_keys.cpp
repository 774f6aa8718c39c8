// The shell's key table and the playback and navigation actions behind it.
#include "desktop/shell/shell_keys.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/playback/chapter_nav.h"
#include "desktop/state/overloaded.h"
#include "desktop/shell/sidebar.h"
#include "desktop/state/shell_slots.h"

namespace vn::shell {

using platform::VnPlatform;
using playback::ChapterNav;
using playback::chapterNavProvider;
using playback::goToChapter;
using state::Overloaded;
using state::textFieldHasFocus;

namespace {

// Turns a key event into an intent, and the intent into a change of playback, navigation, modals
// or the shell. dispatch walks the binding table in order and hands the first match to
// runShellIntent, unless that key has to stand down. runShellIntent reads the services it needs
// from the registry, while the step functions only work out new values. The mute memory lives in
// the caller's MuteToggle, so the same object has to be passed for each key.
constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

std::shared_ptr<repositories::NowPlayingController> controllerOf(services::Registry& registry) {
  return registry.read(repositories::nowPlayingControllerProvider);
}

}  // namespace

// Finds the nearest step first, so a speed between steps still moves sensibly: 1.3 is nearest to
// 1.25, so faster gives 1.5 and slower 1.15. A speed of 3.0 counts as 2.0, so faster gives nothing
// and slower 1.75.
std::optional<double> steppedSpeed(bool faster, double speed) {
  size_t nearest = 0;
  for (size_t i = 1; i < kSpeedSteps.size(); ++i) {
    // The strict comparison is what keeps the lower step on a tie; it relies on kSpeedSteps being
    // in ascending order.
    if (std::abs(kSpeedSteps[i] - speed) < std::abs(kSpeedSteps[nearest] - speed)) nearest = i;
  }
  if (faster) {
    if (nearest + 1 >= kSpeedSteps.size()) return std::nullopt;
    return kSpeedSteps[nearest + 1];
  }
  if (nearest == 0) return std::nullopt;
  return kSpeedSteps[nearest - 1];
}

double steppedVolume(double volume, bool up, bool boost) {
  const double next = volume + (up ? kVolumeStep : -kVolumeStep);
  // The clamp also pulls in a volume left over from boost: at 1.5 with boost off, either direction
  // gives 1.0.
  return std::clamp(next, 0.0, boost ? kVolumeMaxBoosted : kVolumeMax);
}

// Goes by the volume passed in, not by a muted flag. toggle(0.6) returns 0, then toggle(0) returns
// 0.6; a further toggle(0) finds nothing remembered and returns 1.0. If the volume was raised by
// other means in between, the next call mutes again and remembers the new value.
double MuteToggle::toggle(double currentVolume) {
  if (currentVolume > 0) {
    remembered_ = currentVolume;
    return 0;
  }
  const double restored = remembered_.value_or(1.0);
  remembered_.reset();
  return restored;
}

Qt::KeyboardModifier primaryModifier(VnPlatform platform) {
  return platform == VnPlatform::macos ? Qt::MetaModifier : Qt::ControlModifier;
}

bool isPrimaryModifierPressed(VnPlatform platform, std::optional<Qt::KeyboardModifiers> keyboard) {
  // The query asks for the state of the keyboard at this moment, which may be newer than the last
  // event handled.
  const Qt::KeyboardModifiers held = keyboard.value_or(QGuiApplication::queryKeyboardModifiers());
  return held.testFlag(primaryModifier(platform));
}

bool KeyActivator::matches(const QKeyEvent& event) const {
  // Drops flags outside the mask, such as the keypad flag, which would otherwise defeat the exact
  // comparison below.
  const Qt::KeyboardModifiers held = event.modifiers() & kModifierMask;
  if (!character.isEmpty()) {
    // Shift is left out of the test because many layouts need it to type the character. `key` and
    // `modifiers` play no part in this branch.
    return event.text() == character && !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  }
  return event.key() == key && held == modifiers;
}

KeyActivator primaryActivator(Qt::Key key, VnPlatform platform) { return {key, primaryModifier(platform), {}}; }

// The first match wins in dispatch, so order matters if two activators can fit one event.
// Modifiers are compared exactly, which keeps Left (seek) and Shift+Left (chapter) apart. A true
// flag makes the key stand down while typing; Escape and the navigation keys carry false and act
// even then.
std::vector<ShellBinding> shellBindings(VnPlatform platform) {
  const auto plain = [](Qt::Key key) { return KeyActivator{key, Qt::NoModifier, {}}; };
  const auto shifted = [](Qt::Key key) { return KeyActivator{key, Qt::ShiftModifier, {}}; };
  const auto primary = [platform](Qt::Key key) { return primaryActivator(key, platform); };
  using state::Destination;
  return {
      {plain(Qt::Key_Space), PlayPauseIntent{}, true},
      {plain(Qt::Key_Left), SeekIntent{false}, true},
      {plain(Qt::Key_Right), SeekIntent{true}, true},
      {plain(Qt::Key_Up), VolumeIntent{true}, true},
      {plain(Qt::Key_Down), VolumeIntent{false}, true},
      {plain(Qt::Key_M), MuteIntent{}, true},
      {shifted(Qt::Key_Left), ChapterIntent{false}, true},
      {shifted(Qt::Key_Right), ChapterIntent{true}, true},
      {primary(Qt::Key_Up), SpeedIntent{true}, true},
      {primary(Qt::Key_Down), SpeedIntent{false}, true},
      {primary(Qt::Key_1), GoToIntent{Destination::home}, false},
      {primary(Qt::Key_2), GoToIntent{Destination::library}, false},
      {primary(Qt::Key_3), GoToIntent{Destination::discover}, false},
      {primary(Qt::Key_4), GoToIntent{Destination::insights}, false},
      {primary(Qt::Key_Slash), ShortcutsIntent{}, true},
      {KeyActivator{Qt::Key_Question, Qt::NoModifier, QStringLiteral("?")}, ShortcutsIntent{}, true},
      {plain(Qt::Key_Escape), BackIntent{}, false},
      {primary(Qt::Key_O), AddIntent{}, false},
      {primary(Qt::Key_Comma), SettingsIntent{}, false},
      {primary(Qt::Key_F), SearchIntent{}, false},
      {primary(Qt::Key_Backslash), ToggleSidebarIntent{}, false},
  };
}

// The visitor needs a handler for each alternative of ShellIntent, so a new intent does not
// compile until it is handled here.
void runShellIntent(const ShellIntent& intent, services::Registry& registry, ShellOperations& shell,
                    MuteToggle& mute) {
  // Read when a handler asks, so each key press works with the current settings.
  const auto settings = [&registry] { return registry.read(settings::settingsProvider); };
  const auto modal = [&registry] { return registry.notifier(state::modalProvider); };
  std::visit(
      Overloaded{
          [&](const PlayPauseIntent&) { controllerOf(registry)->toggle(); },
          [&](const SeekIntent& seek) {
            const auto s = settings();
            // seekBy takes a signed offset: with skipBackSeconds at 15, a backward skip passes -15
            // seconds.
            const int seconds = seek.forward ? s.skipForwardSeconds : -s.skipBackSeconds;
            controllerOf(registry)->seekBy(std::chrono::seconds(seconds));
          },
          [&](const VolumeIntent& volume) {
            auto controller = controllerOf(registry);
            controller->setVolume(steppedVolume(controller->current().volume, volume.up, settings().volumeBoost));
          },
          [&](const MuteIntent&) {
            auto controller = controllerOf(registry);
            controller->setVolume(mute.toggle(controller->current().volume));
          },
          [&](const ChapterIntent& chapter) {
            const ChapterNav nav = registry.read(chapterNavProvider);
            goToChapter(registry, nav, chapter.next ? nav.next : nav.previous);
          },
          [&](const SpeedIntent& speed) {
            auto controller = controllerOf(registry);
            // At either end of the steps there is no new speed, so nothing is set, yet dispatch
            // still reports the key as handled.
            if (const auto step = steppedSpeed(speed.faster, controller->current().speed)) controller->setSpeed(*step);
          },
          [&](const GoToIntent& go) {
            // Closes the modal before moving, so it does not stay open over the new destination.
            modal()->close();
            registry.notifier(state::navigationProvider)->go(go.destination);
          },
          [&](const ShortcutsIntent&) { modal()->open(state::ShortcutsModalRequest{}); },
          [&](const BackIntent&) { shell.back(); },
          [&](const AddIntent&) { shell.openAdd(); },
          [&](const SettingsIntent&) {
            modal()->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
          },
          [&](const SearchIntent&) { shell.search(); },
          [&](const ToggleSidebarIntent&) { toggleSidebar(registry, shell.lastWidth()); },
      },
      intent);
}

namespace {

// A new playback intent has to be added here as well as to the table, or dispatchPlaybackKey will
// pass its key on.
bool isPlayback(const ShellIntent& intent) {
  return std::holds_alternative<PlayPauseIntent>(intent) || std::holds_alternative<SeekIntent>(intent) ||
         std::holds_alternative<VolumeIntent>(intent) || std::holds_alternative<MuteIntent>(intent) ||
         std::holds_alternative<ChapterIntent>(intent) || std::holds_alternative<SpeedIntent>(intent);
}

bool dispatch(const QKeyEvent& event, services::Registry& registry, ShellOperations& shell, MuteToggle& mute,
              bool playbackOnly) {
  const VnPlatform platform = registry.read(platform::vnPlatformProvider);
  for (const ShellBinding& binding : shellBindings(platform)) {
    if (!binding.activator.matches(event)) continue;
    // Stops at the first match rather than searching on: Primary+1 ends here with false, and the
    // key stays free for dispatchShellKey.
    if (playbackOnly && !isPlayback(binding.intent)) return false;
    // A playback key while typing is left to the text field.
    if (binding.typingSafe && textFieldHasFocus()) return false;
    runShellIntent(binding.intent, registry, shell, mute);
    return true;
  }
  return false;
}

}  // namespace

bool dispatchShellKey(const QKeyEvent& event, services::Registry& registry, ShellOperations& shell, MuteToggle& mute) {
  return dispatch(event, registry, shell, mute, false);
}

bool dispatchPlaybackKey(const QKeyEvent& event, services::Registry& registry, ShellOperations& shell,
                         MuteToggle& mute) {
  return dispatch(event, registry, shell, mute, true);
}

}  // namespace vn::shell
