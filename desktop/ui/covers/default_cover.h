// The generated cover: a template painting with the book's title and author
// set on it, and the geometry that places painting, scrim and label.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

#include "desktop/ui/covers/cover_label.h"
#include "desktop/ui/covers/cover_template_catalog.h"

namespace vn::covers {

struct DefaultCoverGeometry {
  QSizeF size;
  QRectF art;          // where the painting is drawn (covers the cover, cropped evenly)
  double safeTop = 0;  // between these two text may stand
  double safeBottom = 0;

  double horizontalPadding() const { return 0.08 * size.width(); }
  double verticalPadding() const { return 0.05 * size.width(); }
  double feather() const { return 0.14 * art.height(); }
  QRectF labelArea() const;

  static DefaultCoverGeometry of(const QSizeF& size, double safeZoneTop, double safeZoneBottom);
};

struct ScrimStop {
  double stop;
  double alpha;
};
// The scrim's six gradient stops for a tone (black over light-text templates, white over dark-text ones).
std::vector<ScrimStop> coverScrimStops(const DefaultCoverGeometry& g, CoverTextTone tone);
QColor coverInk(CoverTextTone tone);

// The template the book's cover uses: its own when it names a known one, else the title's fallback.
const CoverTemplate& defaultCoverTemplate(const QString& title);

class DefaultCover final : public QWidget {
 public:
  static constexpr QRgb kMissingArt = 0xFF343039;

  DefaultCover(CoverTemplate coverTemplate, const QString& title, const QString& author, QWidget* parent = nullptr);
  const CoverLabelPlan& plan() const { return plan_; }
  const DefaultCoverGeometry& geometry() const { return geometry_; }
  bool artLoaded() const { return static_cast<bool>(art_); }
  // The cover's size for a box: unbounded widths fall back to the height, then 200.
  static QSizeF sizeFor(double maxWidth, double maxHeight);
  QSize sizeHint() const override { return {200, 200}; }
  // Where the title's lines stand on a cover of `size`; empty when that cover
  // has no label.
  QRectF titleRectAt(const QSizeF& size) const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  struct LabelLayout {
    DefaultCoverGeometry geometry;
    CoverLabelPlan plan;
    QRectF label;  // the column of title and author, in the cover
    double titleHeight = 0;
    double authorHeight = 0;
    double gap = 0;
  };
  LabelLayout layoutAt(const QSizeF& size) const;
  void relayout();

  CoverTemplate template_;
  QString title_;
  QString author_;
  std::optional<QImage> art_;
  DefaultCoverGeometry geometry_;
  CoverLabelPlan plan_;
  QWidget* artView_;
  QWidget* scrim_;
  QWidget* label_;
  QWidget* titleView_;
  QWidget* authorView_;
};

}  // namespace vn::covers
