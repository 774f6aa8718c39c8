// Generated cover layers: painting, scrim and the planned label.
#include "desktop/ui/covers/default_cover.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/assets/app_assets.h"

namespace vn::covers {

using kit::PaintLayer;

namespace {

// The width when neither bound is finite; the height then follows it.
constexpr double kDefaultSide = 200;

bool finite(double v) { return std::isfinite(v); }

// Lays `text` out centred in `box` (at most `maxLines`, the last cut with "…") and
// draws it. Layout runs at 16× the size, as the planner measures, so the lines
// break where the plan expects.
void paintLabelText(QPainter& p, const QRectF& box, const QString& text, const theme::VnTextStyle& style,
                    Qt::LayoutDirection dir, int maxLines, bool wrap, const std::optional<CoverShadow>& shadow) {
  // A plan without a label has zero title lines, so this returns before touching the painter.
  if (maxLines <= 0 || text.isEmpty()) return;
  constexpr double kScale = 16;
  QFont font = style.font();
  // Pixel sizes are whole numbers, so rounding at 16× keeps steps of a sixteenth: 13.3 becomes
  // 213, or 13.3125 when scaled back. Qt needs a size above zero, hence the lower bound of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.size * kScale))));
  const double width = box.width() * kScale;
  // A style without a line height counts as 1.0. Size 20 at 1.08 gives 345.6 here, which is 21.6
  // on the cover.
  const double lineBox = style.size * style.lineHeight.value_or(1.0) * kScale;
  const QFontMetricsF fm(font);
  QStringList lines;
  // An unwrapped text is a single elided line, whatever maxLines says.
  if (!wrap) {
    lines << fm.elidedText(text, Qt::ElideRight, width);
  } else {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(dir);
    // A break inside a word happens only where the word alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Everything from the last permitted line onwards is joined and elided as one line. With four
    // lines and a limit of two, line one stays and lines two to four become the second.
    if (lines.size() > maxLines) {
      const QString rest = lines.mid(maxLines - 1).join(u' ');
      lines = lines.mid(0, maxLines - 1);
      lines << fm.elidedText(rest, Qt::ElideRight, width);
    }
  }
  // Expects the painter's origin at the box's top left corner. Positions are in 16× units and
  // scaled down here; shadow and text both go through this function, so their lines coincide.
  const auto drawLines = [&](QPainter& painter, const QColor& color) {
    painter.save();
    painter.scale(1 / kScale, 1 / kScale);
    painter.setFont(font);
    painter.setPen(color);
    QTextOption o(Qt::AlignHCenter | Qt::AlignVCenter);
    o.setTextDirection(dir);
    // The lines are already broken; wrapping again could split them differently from the layout
    // above.
    o.setWrapMode(QTextOption::NoWrap);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(QRectF(0, i * lineBox, width, lineBox), lines[i], o);
    painter.restore();
  };
  p.save();
  p.translate(box.topLeft());
  if (shadow && shadow->blurRadius > 0) {
    // A soft shadow: the text drawn small and scaled back up.
    const double blur = shadow->blurRadius;
    // A larger blur gives a smaller image and so a softer result. For a 100 × 40 box and a blur of
    // 8, shrink is 4, the padded size 132 × 72 and the image 33 × 18.
    const double shrink = std::max(1.0, blur / 2);
    const QSizeF padded = box.size() + QSizeF(4 * blur, 4 * blur);
    QImage small(QSize(std::max(1, int(padded.width() / shrink)), std::max(1, int(padded.height() / shrink))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before drawing.
    small.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the image is drawn onto the cover.
      QPainter sp(&small);
      sp.setRenderHint(QPainter::Antialiasing);
      sp.scale(1 / shrink, 1 / shrink);
      // This margin of twice the blur matches the negative offset in drawImage, which puts the
      // shadow exactly behind the text.
      sp.translate(2 * blur, 2 * blur);
      drawLines(sp, shadow->color);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(-2 * blur, -2 * blur), padded), small);
  }
  drawLines(p, style.color);
  p.restore();
}

}  // namespace

QRectF DefaultCoverGeometry::labelArea() const {
  const double left = horizontalPadding();
  const double right = size.width() - horizontalPadding();
  const double top = safeTop + verticalPadding();
  // When the padding exceeds the zone's height, bottom equals top, giving an area of zero height
  // and not a negative one.
  const double bottom = std::max(safeTop + verticalPadding(), safeBottom - verticalPadding());
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

DefaultCoverGeometry DefaultCoverGeometry::of(const QSizeF& size, double safeZoneTop, double safeZoneBottom) {
  const double pw = CoverTemplateCatalog::kPaintingWidth;
  const double ph = CoverTemplateCatalog::kPaintingHeight;
  const double scale = std::max(size.width() / pw, size.height() / ph);
  DefaultCoverGeometry g;
  g.size = size;
  g.art = QRectF((size.width() - pw * scale) / 2, (size.height() - ph * scale) / 2, pw * scale, ph * scale);
  // Cropping can push part of the zone off the cover. At 200 × 200 the art starts near y = -38.9,
  // so a zone top of 0.12 lands near -5.6 and is clamped to 0.
  g.safeTop = std::clamp(g.art.top() + safeZoneTop * ph * scale, 0.0, size.height());
  g.safeBottom = std::clamp(g.art.top() + safeZoneBottom * ph * scale, 0.0, size.height());
  return g;
}

std::vector<ScrimStop> coverScrimStops(const DefaultCoverGeometry& g, CoverTextTone tone) {
  const double h = g.size.height();
  // Gradient positions must lie between 0 and 1, while the zone is in cover units. A cover without
  // height maps to 0, which avoids a division by zero.
  const auto at = [h](double y) { return h > 0 ? std::clamp(y / h, 0.0, 1.0) : 0.0; };
  const bool light = tone == CoverTextTone::light;
  return {{0, 0},
          {at(std::max(0.0, g.safeTop - g.feather())), 0.04},
          {at(g.safeTop), 0.22},
          {at(g.safeBottom), light ? 0.44 : 0.38},
          {at(std::min(h, g.safeBottom + g.feather())), 0.2},
          {1, 0}};
}

QColor coverInk(CoverTextTone tone) { return tone == CoverTextTone::dark ? QColor::fromRgba(0xFF211B18) : QColor(Qt::white); }

// The reference points into the catalogue's static list, so it outlives the caller.
const CoverTemplate& defaultCoverTemplate(const QString& title) { return CoverTemplateCatalog::fallbackFor(title); }

// A missing bound takes the other's value: an unbounded width with height 300 gives 300 × 300, and
// width 150 with an unbounded height gives 150 × 150.
QSizeF DefaultCover::sizeFor(double maxWidth, double maxHeight) {
  double w = finite(maxWidth) ? maxWidth : (finite(maxHeight) ? maxHeight : kDefaultSide);
  double h = finite(maxHeight) ? maxHeight : w;
  return {w, h};
}

// Both texts are bounded once here, so each later relayout works on limited strings. The layers
// are children of this widget, which deletes them, and their creation order is the stacking order:
// art, scrim, label. relayout comes last because it uses all of the views.
DefaultCover::DefaultCover(CoverTemplate coverTemplate, const QString& title, const QString& author, QWidget* parent)
    : QWidget(parent),
      template_(std::move(coverTemplate)),
      title_(boundedCoverText(title)),
      author_(boundedCoverText(author)) {
  // When no image is loaded, art_ stays empty and the layer fills its rectangle with kMissingArt;
  // the label is planned all the same.
  art_ = assets::AppAssets::loadImage(template_.asset);
  artView_ = new PaintLayer(
      QStringLiteral("cover-template-art"),
      [this](QPainter& p, const QRectF& r) {
        if (art_) {
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          p.drawImage(r, *art_);
        } else {
          p.fillRect(r, QColor::fromRgba(kMissingArt));
        }
      },
      this);
  scrim_ = new PaintLayer(
      QStringLiteral("cover-scrim"),
      [this](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        const QColor base = template_.tone == CoverTextTone::light ? QColor(Qt::black) : QColor(Qt::white);
        // The stops are computed from geometry_ at paint time, so the layer follows a relayout
        // without being rebuilt.
        for (const ScrimStop& s : coverScrimStops(geometry_, template_.tone)) {
          QColor c = base;
          c.setAlphaF(static_cast<float>(s.alpha));
          g.setColorAt(s.stop, c);
        }
        p.fillRect(r, g);
      },
      this);
  label_ = new QWidget(this);
  label_->setObjectName(QStringLiteral("cover-label"));
  // Mouse events pass through the label and its two children to what lies beneath.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  const auto paintTitle = [this](QPainter& p, const QRectF& r) {
    const QColor ink = coverInk(template_.tone);
    paintLabelText(p, r, plan_.title, coverTitleStyle(plan_.titleSize, plan_.titleLineHeight, ink),
                   coverTextDirection(title_ + u' ' + author_), plan_.titleLines, plan_.wrap,
                   coverTitleShadow(plan_.titleSize, ink));
  };
  const auto paintAuthor = [this](QPainter& p, const QRectF& r) {
    // The plan can drop the author, and the optional must not be dereferenced then.
    if (!plan_.author) return;
    paintLabelText(p, r, *plan_.author,
                   coverAuthorStyle(plan_.authorSize, plan_.authorLineHeight, coverInk(template_.tone)),
                   coverTextDirection(title_ + u' ' + author_), plan_.authorLines, true, std::nullopt);
  };
  titleView_ = new PaintLayer(QStringLiteral("cover-label-title"), paintTitle, label_);
  authorView_ = new PaintLayer(QStringLiteral("cover-label-author"), paintAuthor, label_);
  relayout();
}

void DefaultCover::resizeEvent(QResizeEvent*) { relayout(); }

// Changes no member, so titleRectAt can ask about any size while relayout uses the same result for
// the real one.
DefaultCover::LabelLayout DefaultCover::layoutAt(const QSizeF& size) const {
  LabelLayout out;
  out.geometry = DefaultCoverGeometry::of(size, template_.safeZone.top, template_.safeZone.bottom);
  const QRectF area = out.geometry.labelArea();
  out.plan = planCoverLabel(area.size(), author_, coverLabelSizeForWidth(size.width()), title_, size.width());
  // Without a label only geometry and plan are filled in; the rectangle stays empty and the
  // heights zero.
  if (out.plan.titleLines == 0) return out;
  // The label column: title lines, a gap of 0.3 × title size, the author lines; centred in the area.
  const CoverLabelPlan& plan = out.plan;
  const TextMeasure tm = measureCoverText(plan.title, coverTitleStyle(plan.titleSize, plan.titleLineHeight),
                                          coverTextDirection(title_), area.width(), plan.titleLines);
  // An unwrapped title is one line, so its height follows directly: size 20 at 1.08 gives 21.6.
  out.titleHeight = plan.wrap ? tm.height : plan.titleSize * plan.titleLineHeight;
  if (plan.author)
    out.authorHeight = measureCoverText(*plan.author, coverAuthorStyle(plan.authorSize, plan.authorLineHeight),
                                        coverTextDirection(*plan.author), area.width(), plan.authorLines)
                           .height;
  out.gap = plan.author ? 0.3 * plan.titleSize : 0;
  const double total = out.titleHeight + out.gap + out.authorHeight;
  // A column of 60 in an area of 100 starts 20 below its top. One taller than the area starts at
  // the top edge, so it never rises above it.
  const double top = area.top() + std::max(0.0, (area.height() - total) / 2);
  out.label = QRectF(area.left(), top, area.width(), total);
  return out;
}

QRectF DefaultCover::titleRectAt(const QSizeF& size) const {
  const LabelLayout l = layoutAt(size);
  if (l.plan.titleLines == 0) return {};
  return QRectF(l.label.topLeft(), QSizeF(l.label.width(), l.titleHeight));
}

// Stores geometry_ and plan_ first, since the paint functions read them, then places the views.
void DefaultCover::relayout() {
  const LabelLayout l = layoutAt(size());
  geometry_ = l.geometry;
  plan_ = l.plan;
  // Rounding outwards keeps a fractional edge from leaving a strip uncovered. The art may reach
  // past the widget, where Qt clips it.
  artView_->setGeometry(geometry_.art.toAlignedRect());
  scrim_->setGeometry(rect());
  const bool labelled = plan_.titleLines != 0;
  scrim_->setVisible(labelled);
  label_->setVisible(labelled);
  authorView_->setVisible(labelled && plan_.author.has_value());
  // The hidden label views keep their old rectangles, which are set again once a label returns.
  if (!labelled) return;
  label_->setGeometry(l.label.toAlignedRect());
  // Title and author positions are relative to label_, not to the cover.
  titleView_->setGeometry(QRectF(0, 0, l.label.width(), l.titleHeight).toAlignedRect());
  authorView_->setGeometry(QRectF(0, l.titleHeight + l.gap, l.label.width(), l.authorHeight).toAlignedRect());
}

}  // namespace vn::covers
