// The pairing illustration (a phone joined to a laptop by a loose cord, in
// three scenes) and the hand-drawn underline under the paired phone's name.
// Both are SVG pictures in the inks of the light or the dark theme, hidden
// from screen readers, and follow a change of theme when next drawn.
#pragma once

#include "desktop/features/phone/pairing/pairing_scene.h"

#include <QString>
#include <QWidget>

namespace vn::phone {

using phonescreen::PairingScene;

// The picture's five inks.
struct PairingInks {
  QString ink;
  QString body;
  QString lid;
  QString deck;
  QString spark;
  static const PairingInks& of(bool dark);
};

// The SVG document of a scene (view box 0 0 360 200).
QString pairingArtSvg(PairingScene scene, bool dark);
// The SVG document of the underline (view box 0 0 220 12).
QString inkUnderlineSvg(bool dark);

// `width` wide and width × 200 / 360 tall.
class PairingArt final : public QWidget {
 public:
  PairingArt(PairingScene scene, qreal width, QWidget* parent = nullptr);
  PairingScene scene() const { return scene_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PairingScene scene_;
  qreal width_;
};

// 220 by 12.
class InkUnderline final : public QWidget {
 public:
  explicit InkUnderline(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {220, 12}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vn::phone
