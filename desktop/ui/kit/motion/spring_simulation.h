// A damped spring from one value to another, as animations use it to settle
// with a small overshoot.
#pragma once

namespace vn::kit {

struct SpringSimulation {
  double mass = 1;
  double stiffness = 170;
  double damping = 22;
  double from = 0;
  double to = 1;
  double velocity = 0;  // at the start, per second

  // The value `seconds` after the start.
  double x(double seconds) const;
  double dx(double seconds) const;
  // At rest within `tolerance` of the end, moving slower than `tolerance` per second.
  bool isDone(double seconds, double tolerance = 0.001) const;
};

}  // namespace vn::kit
