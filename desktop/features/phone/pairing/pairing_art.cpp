// The pairing illustration and the ink underline as SVG.
#include "desktop/features/phone/pairing/pairing_art.h"

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace vn::phone {

using desktoptheme::VnContext;

namespace {

// The size of the scenes' view box. Only the ratio matters to the widget: a width of 180 gives a
// height of 100.
constexpr qreal kViewWidth = 360;
constexpr qreal kViewHeight = 200;

// One stroke: no fill, round caps and joins.
QString stroke(const QString& ink, const QString& d, qreal width = 3.4, const QString& extra = {}) {
  // The four values go in with one arg() call, so text already inserted is not searched for
  // placeholders again. QString::number() writes a decimal point in every locale, as SVG requires.
  // `extra` holds further attributes and gets the space that parts it from the ones before.
  return QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\" stroke-linecap=\"round\" "
                        "stroke-linejoin=\"round\"%4/>")
      .arg(d, ink, QString::number(width), extra.isEmpty() ? QString() : u' ' + extra);
}

// Drawn in its own coordinates, 59 by 111, then moved, so the outline covers x 34 to 93 and y 66
// to 177 in the picture. The fill lies slightly off the outline and comes first, so the ink stays
// on top. The cord starts at x 98, just right of the case; moving the phone means moving that
// point too.
QString phone(const PairingInks& c) {
  const QString outline = QStringLiteral("M10 0 H49 Q59 0 59 10 V101 Q59 111 49 111 H10 Q0 111 0 101 V10 Q0 0 10 0 Z");
  return QStringLiteral("<g transform=\"translate(34 66)\">") +
         QStringLiteral("<path d=\"%1\" fill=\"%2\" transform=\"translate(3.5 3)\"/>").arg(outline, c.body) +
         stroke(c.ink, outline) + stroke(c.ink, QStringLiteral("M23 10 H36"), 2.4) + QStringLiteral("</g>");
}

// Its origin is the lid's top left corner, at (228, 92), and the cord ends at x 226, just before
// it. `extra` goes inside the group, so it is placed in the laptop's coordinates and painted over
// the lid.
QString laptop(const PairingInks& c, const QString& extra) {
  const QString lid = QStringLiteral("M6 0 H94 Q100 0 100 6 V66 H0 V6 Q0 0 6 0 Z");
  const QString base = QStringLiteral("M-12 66 H121 V78 Q121 83 116 83 H-7 Q-12 83 -12 78 Z");
  return QStringLiteral("<g transform=\"translate(228 92)\">") +
         QStringLiteral("<path d=\"%1\" fill=\"%2\" transform=\"translate(3.5 3)\"/>").arg(lid, c.lid) + stroke(c.ink, lid) +
         QStringLiteral("<path d=\"%1\" fill=\"%2\" transform=\"translate(2 2)\"/>").arg(base, c.deck) +
         stroke(c.ink, base) + stroke(c.ink, QStringLiteral("M41 74.5 H68"), 2.4) + extra + QStringLiteral("</g>");
}

// Meant for the `extra` of laptop(): it spans about x 40 to 71 and y 19 to 43 on a lid of 100 by
// 66. The scale also widens the stroke, so 2.57 comes out as about 3.6, close to the default 3.4.
QString tick(const PairingInks& c) {
  return QStringLiteral("<g transform=\"translate(40 22) scale(1.4)\">") +
         stroke(c.ink, QStringLiteral("M0 8 Q4 11 7 15 Q13 4 22 -2"), 2.57) + QStringLiteral("</g>");
}

// A four-pointed sparkle centred at (170, 66), 18 across, its sides curved in.
QString star(const PairingInks& c) {
  // Each side bends towards a control point only 1.98 from the centre on both axes, which makes
  // the points slim.
  const QString d = QStringLiteral(
      "M170 57 Q171.98 64.02 179 66 Q171.98 67.98 170 75 Q168.02 67.98 161 66 Q168.02 64.02 170 57 Z");
  return QStringLiteral("<path d=\"%1\" fill=\"%2\" transform=\"translate(1.5 1.5)\"/>").arg(d, c.spark) +
         stroke(c.ink, d, 2.4);
}

QString ground(const PairingInks& c) { return stroke(c.ink, QStringLiteral("M16 190 Q180 188 344 191"), 2); }

// The two halves below trace this same curve, split at (168, 122), so that each can have its own
// stroke. A change to the cord must be made in both places.
const QString kCord =
    QStringLiteral("M98 124 C124 124 132 92 156 90 C180 88 186 116 168 122 C150 128 146 100 170 96 C196 92 200 122 226 122");
const QString kCordFirst = QStringLiteral("M98 124 C124 124 132 92 156 90 C180 88 186 116 168 122");
const QString kCordSecond = QStringLiteral("M168 122 C150 128 146 100 170 96 C196 92 200 122 226 122");

// Stretches the view box over `box` without keeping its ratio, so callers must pass a box of the
// same proportions.
void renderSvg(QPainter& p, const QString& svg, const QRectF& box) {
  QSvgRenderer renderer(svg.toUtf8());
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, box);
}

bool darkAt(const QWidget* w) { return VnContext::vn(w).brightness == theme::Brightness::dark; }

}  // namespace

// The values follow the order of the fields: ink, body, lid, deck, spark. Both sets are built once
// and live on, so the reference stays valid.
const PairingInks& PairingInks::of(bool dark) {
  static const PairingInks light{QStringLiteral("#2B1B14"), QStringLiteral("#E9DAB2"), QStringLiteral("#E9C9B5"),
                                 QStringLiteral("#C98A6A"), QStringLiteral("#F2A085")};
  static const PairingInks darkInks{QStringLiteral("#EDE3D3"), QStringLiteral("#5A4D33"), QStringLiteral("#5B4236"),
                                    QStringLiteral("#8B5841"), QStringLiteral("#A86C55")};
  return dark ? darkInks : light;
}

// The order of the pieces is the order of painting, later ones on top.
QString pairingArtSvg(PairingScene scene, bool dark) {
  const PairingInks& c = PairingInks::of(dark);
  QString pieces;
  switch (scene) {
    case PairingScene::hero: pieces = phone(c) + laptop(c, {}) + stroke(c.ink, kCord) + ground(c); break;
    // The first half of the cord is solid and the second thin, faint and dashed, with a dot at
    // (168, 122) where they meet.
    case PairingScene::connecting:
      pieces = phone(c) + laptop(c, {}) + stroke(c.ink, kCordFirst) +
               stroke(c.ink, kCordSecond, 2, QStringLiteral("stroke-opacity=\"0.38\" stroke-dasharray=\"2 7\"")) +
               QStringLiteral("<circle cx=\"168\" cy=\"122\" r=\"4.2\" fill=\"%1\"/>").arg(c.ink) + ground(c);
      break;
    case PairingScene::success: pieces = phone(c) + laptop(c, tick(c)) + stroke(c.ink, kCord) + star(c) + ground(c); break;
  }
  return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 360 200\">") + pieces +
         QStringLiteral("</svg>");
}

// Repeats the `ink` values of PairingInks, so a change of ink there has to be made here as well.
QString inkUnderlineSvg(bool dark) {
  return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 220 12\">"
                        "<path d=\"M2 7 Q80 2 150 6 Q190 8 218 5\" fill=\"none\" stroke=\"%1\" stroke-width=\"2.6\" "
                        "stroke-linecap=\"round\"/></svg>")
      .arg(dark ? QStringLiteral("#EDE3D3") : QStringLiteral("#2B1B14"));
}

// sizeHint() reads `width_`, which is set before the body runs.
PairingArt::PairingArt(PairingScene scene, qreal width, QWidget* parent) : QWidget(parent), scene_(scene), width_(width) {
  setObjectName(QStringLiteral("phone-art"));
  kit::excludeSemantics(this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

// Rounds up so that a fractional picture isn't cut off: a width of 250 gives 138.9, and the widget
// is 139 tall.
QSize PairingArt::sizeHint() const {
  return {static_cast<int>(std::ceil(width_)), static_cast<int>(std::ceil(width_ * kViewHeight / kViewWidth))};
}

// Builds the SVG on each paint, which is how a new theme gets in. The box keeps the unrounded
// height, so the picture isn't distorted.
void PairingArt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  renderSvg(p, pairingArtSvg(scene_, darkAt(this)), QRectF(0, 0, width_, width_ * kViewHeight / kViewWidth));
}

InkUnderline::InkUnderline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phone-ink-underline"));
  kit::excludeSemantics(this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

// The fixed 220 by 12 equals the view box, so the line is drawn at its own scale.
void InkUnderline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  renderSvg(p, inkUnderlineSvg(darkAt(this)), QRectF(rect()));
}

}  // namespace vn::phone
