// The closed-form motion of a damped harmonic oscillator.
#include "desktop/ui/kit/motion/spring_simulation.h"

#include <cmath>

namespace vn::kit {

namespace {

// Evaluates a damped spring directly at a given time instead of stepping it, so results depend
// only on the fields and the time asked for. x, dx and isDone all go through offsetAt, which picks
// a closed form by damping ratio and returns the distance from `to` with its speed.
struct Motion {
  double value;
  double speed;
};

// Offset from the end position: x'' = -(k/m) x - (c/m) x', x(0) = x0, x'(0) = v0.
Motion offsetAt(const SpringSimulation& s, double t) {
  const double x0 = s.from - s.to;
  const double v0 = s.velocity;
  const double omega = std::sqrt(s.stiffness / s.mass);
  const double zeta = s.damping / (2 * std::sqrt(s.stiffness * s.mass));
  // The defaults give 22 / (2 * sqrt(170)), about 0.84, so they take this oscillating branch and
  // overshoot.
  if (zeta < 1) {
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    const double a = x0;
    const double b = (v0 + zeta * omega * x0) / wd;
    const double e = std::exp(-zeta * omega * t);
    const double c = std::cos(wd * t), sn = std::sin(wd * t);
    const double value = e * (a * c + b * sn);
    const double speed = e * ((-zeta * omega) * (a * c + b * sn) + (-a * wd * sn + b * wd * c));
    return {value, speed};
  }
  if (zeta == 1) {
    const double a = x0, b = v0 + omega * x0;
    const double e = std::exp(-omega * t);
    return {e * (a + b * t), e * (b - omega * (a + b * t))};
  }
  const double root = omega * std::sqrt(zeta * zeta - 1);
  const double r1 = -zeta * omega + root, r2 = -zeta * omega - root;
  // c1 and c2 solve c1 + c2 = x0 and c1 * r1 + c2 * r2 = v0; the roots differ because zeta exceeds
  // 1 here.
  const double c2 = (v0 - r1 * x0) / (r2 - r1);
  const double c1 = x0 - c2;
  return {c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t), c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t)};
}

}  // namespace

double SpringSimulation::x(double seconds) const { return to + offsetAt(*this, seconds).value; }

double SpringSimulation::dx(double seconds) const { return offsetAt(*this, seconds).speed; }

bool SpringSimulation::isDone(double seconds, double tolerance) const {
  const Motion m = offsetAt(*this, seconds);
  // Both tests are needed: an overshooting spring crosses the end at speed.
  return std::abs(m.value) < tolerance && std::abs(m.speed) < tolerance;
}

}  // namespace vn::kit
