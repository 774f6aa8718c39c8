// Loading and drawing the bundled artwork.
#include "shared/core/assets/app_assets.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "shared/core/platform/platform_caps.h"

namespace vn::assets {
namespace {

// A colour as the picture writes it: #RGB, #RRGGBB, #RRGGBBAA (alpha last,
// as SVG and CSS read it) or rgb()/rgba() with numbers or per cents.
std::optional<QColor> colorOf(const QRegularExpressionMatch& m) {
  // Group 1 of the pattern in mapColors holds the hex digits, group 2 the arguments of rgb() or
  // rgba(); the one that did not take part is empty.
  if (const QString hex = m.captured(1); !hex.isEmpty()) {
    auto digits = [&hex](int at, int n) { return hex.mid(at, n).toInt(nullptr, 16); };
    // A short digit stands for itself doubled, which is a factor of 17: f gives 15 x 17 = 255 and
    // 8 gives 136, or 88 in hex.
    if (hex.size() == 3) return QColor(digits(0, 1) * 17, digits(1, 1) * 17, digits(2, 1) * 17);
    QColor c(digits(0, 2), digits(2, 2), digits(4, 2));
    if (hex.size() == 8) c.setAlpha(digits(6, 2));
    return c;
  }
  const QStringList parts = m.captured(2).split(u',');
  // Only comma-separated arguments are understood; the space-separated form yields a single part
  // and is left as written.
  if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
  auto channel = [](QString v) {
    v = v.trimmed();
    const bool percent = v.endsWith(u'%');
    if (percent) v.chop(1);
    bool ok = false;
    const double x = v.toDouble(&ok);
    // Clamped values are never negative, so -1 can mark text that is not a number. 20% becomes 51,
    // and 300 is cut to 255.
    return ok ? std::clamp(percent ? x * 2.55 : x, 0.0, 255.0) : -1.0;
  };
  const double r = channel(parts[0]), g = channel(parts[1]), b = channel(parts[2]);
  if (r < 0 || g < 0 || b < 0) return std::nullopt;
  QColor c(qRound(r), qRound(g), qRound(b));
  if (parts.size() == 4) {
    QString a = parts[3].trimmed();
    const bool percent = a.endsWith(u'%');
    if (percent) a.chop(1);
    bool ok = false;
    const double alpha = a.toDouble(&ok);
    if (!ok) return std::nullopt;
    c.setAlphaF(std::clamp(percent ? alpha / 100 : alpha, 0.0, 1.0));
  }
  return c;
}

QString colorText(const QColor& c) {
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Rewrites every colour the mapper changes; the others stay as written.
QByteArray mapColors(QByteArray svg, const std::function<QColor(const QColor&)>& mapper) {
  // The lookbehind leaves references such as url(#fade) alone, and the lookahead stops a match on
  // the first digits of a longer name. Colour names such as red are not matched, so the mapper
  // does not see them.
  static const QRegularExpression color(
      QStringLiteral("(?<!url\\()#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})(?![0-9A-Za-z_])|rgba?\\(([^)]*)\\)"));
  const QString text = QString::fromUtf8(svg);
  QString out;
  qsizetype last = 0;
  for (auto it = color.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const std::optional<QColor> was = colorOf(m);
    // Skipping leaves last where it is, so this colour is copied unchanged with the text before
    // the next replacement or with the tail.
    if (!was) continue;
    const QColor now = mapper(*was);
    if (now == *was) continue;
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += colorText(now);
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
  // For "assets/a.svg" this gives ":/varnolet/assets/a.svg" with a package and ":/assets/a.svg"
  // without.
  return pkg ? QStringLiteral(":/%1/%2").arg(*pkg, assetPath) : QStringLiteral(":/") + assetPath;
}

std::shared_ptr<QSvgRenderer> AppAssets::loadSvg(const QString& assetPath,
                                                 const std::function<QColor(const QColor&)>& colorMapper) {
  QFile f(resolve(assetPath));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  QByteArray data = f.readAll();
  // Recolouring edits the SVG text, so it has to come before the renderer parses it.
  if (colorMapper) data = mapColors(std::move(data), colorMapper);
  auto renderer = std::make_shared<QSvgRenderer>(data);
  if (!renderer->isValid()) return nullptr;
  return renderer;
}

std::optional<QImage> AppAssets::loadImage(const QString& assetPath) { return loadResourceImage(resolve(assetPath)); }

std::optional<QImage> AppAssets::loadResourceImage(const QString& resourcePath) {
  // The bundled pictures never change while the program runs, so each is
  // decoded once and every caller gets a copy sharing its pixels. A missing
  // one is not kept: looking it up again costs next to nothing.
  static QMutex mutex;
  static QHash<QString, QImage> decoded;
  // Held through the decoding too, so two threads asking for the same new picture do not both
  // decode it; the second waits and finds it in the table.
  const QMutexLocker lock(&mutex);
  if (const auto it = decoded.constFind(resourcePath); it != decoded.cend()) return *it;
  QImage image(resourcePath);
  if (image.isNull()) return std::nullopt;
  decoded.insert(resourcePath, image);
  return image;
}

// Never returns null: a failed load goes to the error builder, and an empty widget steps in when
// there is none or it returns null. A view made here belongs to parent, or to the caller when
// parent is null.
QWidget* AppAssets::svg(const QString& assetPath, BoxFit fit, const SvgOptions& options, QWidget* parent) {
  QWidget* view = nullptr;
  if (auto renderer = loadSvg(assetPath, options.colorMapper)) {
    view = new SvgPicture(std::move(renderer), fit, options.alignment, parent);
    if (!options.excludeFromSemantics) view->setAccessibleName(assetPath);
  } else if (options.errorBuilder) {
    view = options.errorBuilder(parent);
  }
  if (view == nullptr) view = new QWidget(parent);
  // A side that is not given comes from the size hint, not from the proportions: a 64 by 32
  // picture with width 48 gets a 48 by 32 view, and the fit then places the picture inside it.
  if (options.width || options.height) {
    const QSize hint = view->sizeHint();
    view->setFixedSize(static_cast<int>(options.width.value_or(hint.width())),
                       static_cast<int>(options.height.value_or(hint.height())));
  }
  return view;
}

SvgPicture::SvgPicture(std::shared_ptr<QSvgRenderer> renderer, BoxFit fit, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), renderer_(std::move(renderer)), fit_(fit), alignment_(alignment) {
  // Clicks go through to the widget underneath, so a picture laid over a button does not block it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The renderer is used without a check, here and when painting, so it must not be null; svg()
// builds this view only after a successful load.
QSize SvgPicture::sizeHint() const { return renderer_->defaultSize(); }

void SvgPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // With cover or none the picture's rectangle can be larger than the widget, and the clip cuts
  // off the excess.
  p.setClipRect(rect());
  renderer_->render(&p, fittedRect(renderer_->defaultSize(), rect(), fit_, alignment_));
}

}  // namespace vn::assets
