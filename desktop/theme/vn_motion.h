// Motion timings: every screen duration goes through VnMotion::of.
#pragma once

#include <chrono>

class QObject;

namespace vn::desktoptheme {

struct VnMotion {
  using ms = std::chrono::milliseconds;
  // The kit controls' own state changes (knobs, icons), eased out-cubic.
  static constexpr ms kControl{150};
  // The kit theme's animation duration (control kit animations and toast fades);
  // it does not follow reduced motion.
  static constexpr ms kKit{200};

  // Animations disabled by the display settings, else their accessible-navigation
  // flag; false when no display settings are provided above `context`.
  static bool reduced(const QObject* context);
  // Zero under reduced motion, else `duration` unchanged.
  static ms of(const QObject* context, ms duration);
};

}  // namespace vn::desktoptheme
