// The user's picture: the chosen companion, or a monogram of the initials
// when no companion is chosen; optionally a button.
#pragma once

#include <QWidget>

#include <functional>

#include "desktop/data/settings/app_settings.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/services/registry.h"

namespace vn::desktopcompanion {

class ProfileAvatar final : public QWidget {
 public:
  static constexpr qreal kPressedScale = 0.96;
  // Only avatars larger than this blink.
  static constexpr qreal kBlinkAbove = 40;

  ProfileAvatar(services::Registry& registry, const settings::UserProfile& profile, qreal size,
                std::function<void()> onTap = {}, const QString& tooltip = {}, QWidget* parent = nullptr);

  qreal avatarSize() const { return size_; }
  bool showsCompanion() const { return companion_ != nullptr; }
  bool blinks() const;
  bool compact() const;
  // The pressable surface when there is an action (the monogram's own, or the
  // companion's button); nullptr otherwise.
  kit::VnPressable* pressable() const { return pressable_; }
  // Where the round picture sits, in this widget's coordinates.
  QRectF avatarRect() const;
  qreal pressScale() const;

 private:
  void repaintPicture();
  class CompanionButton;
  qreal size_;
  QWidget* content_ = nullptr;
  QWidget* companion_ = nullptr;
  kit::VnPressable* pressable_ = nullptr;
  CompanionButton* button_ = nullptr;
};

}  // namespace vn::desktopcompanion
