// The companion drawn from its layered art on a tinted disc: pose and eyes,
// effect overlays and a blanket, a blink on the shared tick, a gentle sway,
// and an outline for the dark theme.
#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>

#include "shared/core/companion/companion_spec.h"
#include "shared/core/services/registry.h"

namespace vn::desktopcompanion {

// The loaded pictures of the art, by path and theme.
class CompanionArt;
// One for every avatar of the program, so each picture loads once.
extern const services::Provider<std::shared_ptr<CompanionArt>> companionArtProvider;

enum class CompanionPose { rest, look, pleased, asleep };
enum class CompanionFx { star, z, bookmark, card, strip };
using CompanionFxSet = std::set<CompanionFx>;

// The asset paths to stack, bottom first.
QStringList companionLayerAssets(const companion::CompanionSpec& spec, bool blanket, bool eyesClosed,
                                 const CompanionFxSet& fx, bool glyph, CompanionPose pose);

// Applied to every colour of the art while it loads: the placeholder paper
// colour (red, green and blue FE 00 FE, at any alpha) becomes the opaque
// paper of the theme; every other colour passes unchanged.
class CompanionPaperMapper {
 public:
  static constexpr QRgb kPlaceholder = 0xFE00FE;
  static constexpr QRgb kLightPaper = 0xFFFBF8F2;
  static constexpr QRgb kDarkPaper = 0xFFF1EADF;

  explicit CompanionPaperMapper(bool dark) : dark_(dark) {}
  QColor operator()(const QColor& color) const;
  bool operator==(const CompanionPaperMapper&) const = default;

 private:
  bool dark_;
};

struct CompanionAvatarOptions {
  CompanionPose pose = CompanionPose::rest;
  CompanionFxSet fx;
  bool blanket = false;
  // The single simplified glyph instead of the figure; none: below size 40.
  std::optional<bool> glyph;
  // The shared blink ticks (the blink clock); none never blinks.
  services::Notifier<int>* blinkTicks = nullptr;
  // Runs 0..1 and back to sway the disc; none keeps it still.
  QVariantAnimation* sway = nullptr;
  bool dark = false;
  // The pictures shared with other avatars (companionArtProvider); none: this
  // avatar loads its own.
  std::shared_ptr<CompanionArt> art;
};

class CompanionAvatar final : public QWidget {
 public:
  static constexpr qreal kGlyphBelow = 40;
  // The eyes close on every ninth tick, for 120 ms.
  static constexpr int kBlinkEvery = 9;
  static constexpr int kBlinkMs = 120;
  static constexpr QRgb kOutline = 0xFFE9DFD0;

  CompanionAvatar(companion::CompanionSpec spec, qreal size, CompanionAvatarOptions options = {},
                  QWidget* parent = nullptr);
  const companion::CompanionSpec& spec() const { return spec_; }
  const CompanionAvatarOptions& options() const { return options_; }
  qreal avatarSize() const { return size_; }
  bool glyphOnly() const;
  bool blinks() const { return blinkTicks_ != nullptr; }
  bool eyesClosed() const;
  bool dark() const { return options_.dark; }
  // The layers drawn now.
  QStringList layers() const;
  QSize sizeHint() const override;

  // Draws the disc scaled about its centre (the picker's settle), 1 by default.
  void setContentScale(qreal scale);
  qreal contentScale() const { return scale_; }

  // The figure as drawn, outline included, without the disc: for tests and grabs.
  QImage figure(qreal devicePixelRatio = 1) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void onTick();
  bool reduceMotion() const;

  companion::CompanionSpec spec_;
  qreal size_;
  CompanionAvatarOptions options_;
  QPointer<services::NotifierBase> blinkTicks_;
  QPointer<QVariantAnimation> sway_;
  qreal scale_ = 1;
  int lastTick_ = -1;
  bool blinking_ = false;
  QTimer blinkTimer_;
  mutable QString cachedKey_;
  mutable QImage cachedFigure_;
};

}  // namespace vn::desktopcompanion
