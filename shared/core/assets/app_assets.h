// The application's bundled artwork: pictures of the shared package, loaded
// by asset path ("assets/images/cover_templates/aurora_mesh.jpg").
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "shared/core/assets/box_fit.h"

class QSvgRenderer;

namespace vn::assets {

struct SvgOptions {
  Qt::Alignment alignment = Qt::AlignCenter;
  // Rewrites every colour of the picture before it is drawn.
  std::function<QColor(const QColor&)> colorMapper;
  // Builds what stands in the picture's place when it cannot be loaded or drawn.
  std::function<QWidget*(QWidget* parent)> errorBuilder;
  bool excludeFromSemantics = false;
  std::optional<qreal> width;
  std::optional<qreal> height;
};

class AppAssets {
 public:
  // The bundle that holds the artwork: the shared package "varnolet" on desktop builds.
  static std::optional<QString> package();
  // The Qt resource path of an asset of the bundle.
  static QString resolve(const QString& assetPath);
  // The loaded picture, or none when the asset is missing or not a valid picture.
  static std::shared_ptr<QSvgRenderer> loadSvg(const QString& assetPath,
                                               const std::function<QColor(const QColor&)>& colorMapper = {});
  // The decoded raster picture (JPEG, PNG, WebP), or none when the asset is
  // missing or cannot be decoded. Each is decoded once per process; every
  // call returns a copy sharing those pixels.
  static std::optional<QImage> loadImage(const QString& assetPath);
  // The same for any picture compiled into the program (":/..."), by its resource path.
  static std::optional<QImage> loadResourceImage(const QString& resourcePath);
  // A view of the picture; the error builder's view (or an empty one) when it fails.
  static QWidget* svg(const QString& assetPath, BoxFit fit, const SvgOptions& options, QWidget* parent = nullptr);
};

// Draws a loaded picture into `box` by fit and alignment.
class SvgPicture final : public QWidget {
 public:
  SvgPicture(std::shared_ptr<QSvgRenderer> renderer, BoxFit fit, Qt::Alignment alignment, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::shared_ptr<QSvgRenderer> renderer_;
  BoxFit fit_;
  Qt::Alignment alignment_;
};

}  // namespace vn::assets
