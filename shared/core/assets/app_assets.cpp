// Loading and drawing the bundled artwork.
#include "shared/core/assets/app_assets.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "shared/core/platform/platform_caps.h"

namespace vn::assets {
namespace {

QByteArray mapColors(QByteArray svg, const std::function<QColor(const QColor&)>& mapper) {
  static const QRegularExpression hex(QStringLiteral("#([0-9A-Fa-f]{6})\\b"));
  QString text = QString::fromUtf8(svg);
  QString out;
  qsizetype last = 0;
  for (auto it = hex.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += mapper(QColor(m.captured(0))).name(QColor::HexRgb);
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out.toUtf8();
}

}  // namespace

std::optional<QString> AppAssets::package() {
  if (platform::PlatformCaps::forPlatform().desktop) return QStringLiteral("varnolet");
  return std::nullopt;
}

QString AppAssets::resolve(const QString& assetPath) {
  const auto pkg = package();
  return pkg ? QStringLiteral(":/%1/%2").arg(*pkg, assetPath) : QStringLiteral(":/") + assetPath;
}

std::shared_ptr<QSvgRenderer> AppAssets::loadSvg(const QString& assetPath,
                                                 const std::function<QColor(const QColor&)>& colorMapper) {
  QFile f(resolve(assetPath));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  QByteArray data = f.readAll();
  if (colorMapper) data = mapColors(std::move(data), colorMapper);
  auto renderer = std::make_shared<QSvgRenderer>(data);
  if (!renderer->isValid()) return nullptr;
  return renderer;
}

std::optional<QImage> AppAssets::loadImage(const QString& assetPath) {
  QImage image(resolve(assetPath));
  if (image.isNull()) return std::nullopt;
  return image;
}

QWidget* AppAssets::svg(const QString& assetPath, BoxFit fit, const SvgOptions& options, QWidget* parent) {
  QWidget* view = nullptr;
  if (auto renderer = loadSvg(assetPath, options.colorMapper)) {
    view = new SvgPicture(std::move(renderer), fit, options.alignment, parent);
    if (!options.excludeFromSemantics) view->setAccessibleName(assetPath);
  } else if (options.errorBuilder) {
    view = options.errorBuilder(parent);
  }
  if (view == nullptr) view = new QWidget(parent);
  if (options.width || options.height) {
    const QSize hint = view->sizeHint();
    view->setFixedSize(static_cast<int>(options.width.value_or(hint.width())),
                       static_cast<int>(options.height.value_or(hint.height())));
  }
  return view;
}

SvgPicture::SvgPicture(std::shared_ptr<QSvgRenderer> renderer, BoxFit fit, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), renderer_(std::move(renderer)), fit_(fit), alignment_(alignment) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SvgPicture::sizeHint() const { return renderer_->defaultSize(); }

void SvgPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  renderer_->render(&p, fittedRect(renderer_->defaultSize(), rect(), fit_, alignment_));
}

}  // namespace vn::assets
