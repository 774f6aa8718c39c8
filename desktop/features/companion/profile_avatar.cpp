// The profile avatar: monogram or companion, with the press effect of a button.
#include "desktop/features/companion/profile_avatar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "desktop/features/companion/companion_avatar.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "shared/core/lifecycle/blink_clock.h"

namespace vn::desktopcompanion {

using desktoptheme::VnContext;
using kit::AnimatedValue;
using kit::MonogramAvatar;
using kit::VnPressable;
using kit::VnStates;

// The companion as a button: hand cursor, round, its content pressed to 0.96.
class ProfileAvatar::CompanionButton final : public VnPressable {
 public:
  // Shows either a monogram or a companion picture at a fixed size and, when a tap callback is
  // given, makes it pressable. The monogram carries its own action, while the companion is wrapped
  // in this button, which hides the picture and renders it scaled. The owner records which of
  // these widgets exist, and its queries answer from those pointers.
  CompanionButton(QWidget* picture, qreal size, QWidget* parent)
      : VnPressable(parent), picture_(picture), size_(size), scale_(this, 1) {
    setBorderRadius(size / 2);
    picture_->setParent(this);
    picture_->hide();  // drawn scaled from paintContent
  }
  qreal scale() const { return scale_.value(); }

 protected:
  void statesChanged() override {
    // Only the target changes here; paintContent() draws whatever scale the animation has reached.
    scale_.animateTo(states().pressed ? kPressedScale : 1.0, desktoptheme::VnMotion::of(this, desktoptheme::VnMotion::kControl));
  }
  QSizeF contentSizeHint() const override { return {size_, size_}; }
  void paintContent(QPainter& p, const QRectF& content, const VnStates&) override {
    p.save();
    p.translate(content.center());
    p.scale(scale_.value(), scale_.value());
    // Shifting back by half the size makes the picture shrink around its centre: at size 48 and
    // scale 0.96 it is drawn 46.08 wide, 0.96 in from each side.
    p.translate(-QPointF(size_ / 2, size_ / 2));
    // Leaving out the window background flag keeps the picture's own backdrop from being painted
    // over the button.
    picture_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
  }

 private:
  QWidget* picture_;
  qreal size_;
  AnimatedValue scale_;
};

ProfileAvatar::ProfileAvatar(services::Registry& registry, const settings::UserProfile& profile, qreal size,
                             std::function<void()> onTap, const QString& tooltip, QWidget* parent)
    : QWidget(parent), size_(size) {
  setObjectName(QStringLiteral("profile-avatar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const bool actionable = static_cast<bool>(onTap);
  if (!profile.companion) {
    auto* monogram = new MonogramAvatar(profile.initials(), size, this);
    if (actionable) {
      monogram->setAction(std::move(onTap), tooltip);
      monogram->setSemanticLabel(tooltip);
      pressable_ = monogram;
    }
    content_ = monogram;
  } else {
    desktopcompanion::CompanionAvatarOptions options;
    // The two modes meet at 40 without overlap: exactly 40 gives the glyph and no blinking,
    // anything larger gives the blinking picture.
    options.glyph = size <= kBlinkAbove;
    if (size > kBlinkAbove) {
      // Watching keeps the shared clock alive while the avatar shows.
      registry.watch(lifecycle::blinkClockProvider, this, [this](int) { repaintPicture(); });
      options.blinkTicks = registry.notifier(lifecycle::blinkClockProvider).get();
    }
    // Brightness and art are read once, so this picture keeps them for its lifetime.
    options.dark = VnContext::vn(this).brightness == theme::Brightness::dark;
    options.art = registry.read(desktopcompanion::companionArtProvider);
    auto* picture = new desktopcompanion::CompanionAvatar(*profile.companion, size, options);
    companion_ = picture;
    if (actionable) {
      button_ = new CompanionButton(picture, size, this);
      button_->setOnPressed(std::move(onTap));
      button_->setSemanticLabel(tooltip);
      button_->setToolTip(tooltip);
      pressable_ = button_;
      content_ = button_;
    } else {
      picture->setParent(this);
      content_ = picture;
    }
  }
  layout->addWidget(content_);
  // The content's hint can exceed the avatar's edge when a pressable surface adds room around it;
  // avatarRect() accounts for that.
  setFixedSize(content_->sizeHint());
}

void ProfileAvatar::repaintPicture() {
  QWidget::update();
  // Inside a button the picture is hidden and cannot repaint itself, so a blink becomes visible
  // only when the button is drawn again.
  if (button_) button_->update();
}

bool ProfileAvatar::blinks() const {
  // The cast holds because companion_ is only ever set to a CompanionAvatar; for a monogram it is
  // null and the answer is false.
  const auto* picture = static_cast<const desktopcompanion::CompanionAvatar*>(companion_);
  return picture && picture->blinks();
}

bool ProfileAvatar::compact() const {
  const auto* picture = static_cast<const desktopcompanion::CompanionAvatar*>(companion_);
  return picture && picture->glyphOnly();
}

QRectF ProfileAvatar::avatarRect() const {
  // contentRect() is in the pressable's own coordinates, so it is moved by that widget's position
  // to match this one.
  if (pressable_) return pressable_->contentRect().translated(pressable_->pos());
  return QRectF(content_->pos(), QSizeF(size_, size_));
}

qreal ProfileAvatar::pressScale() const { return button_ ? button_->scale() : 1.0; }

}  // namespace vn::desktopcompanion
