// The companion's round picture as the profile avatar shows it: its glyph
// picture on a tinted disc, standing in for the companion's layered artwork
// until the app has that artwork.
#pragma once

#include <QPointer>
#include <QWidget>

#include "shared/core/companion/companion_spec.h"
#include "shared/core/lifecycle/blink_clock.h"

namespace vn::desktopcompanion {

enum class CompanionPose { resting };

struct CompanionAvatarOptions {
  CompanionPose pose = CompanionPose::resting;
  // Drawn as one glyph picture; when not given, below size 40.
  std::optional<bool> glyphOnly;
  // Ticks that make the eyes blink; none keeps them open.
  lifecycle::BlinkClock* blink = nullptr;
  bool dark = false;
};

class CompanionAvatar final : public QWidget {
 public:
  // Every this many ticks of the blink clock the eyes close for one tick.
  static constexpr int kBlinkEvery = 8;

  CompanionAvatar(companion::CompanionSpec spec, qreal size, CompanionAvatarOptions options = {}, QWidget* parent = nullptr);
  const companion::CompanionSpec& spec() const { return spec_; }
  bool glyphOnly() const;
  bool blinks() const { return blink_ != nullptr; }
  bool eyesClosed() const;
  bool dark() const { return options_.dark; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  companion::CompanionSpec spec_;
  qreal size_;
  CompanionAvatarOptions options_;
  QPointer<lifecycle::BlinkClock> blink_;
};

}  // namespace vn::desktopcompanion
