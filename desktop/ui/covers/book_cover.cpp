// Book covers: choosing the content, the remote picture and its target-size decode.
#include "desktop/ui/covers/book_cover.h"

#include <QBuffer>
#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <cmath>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/covers/default_cover.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/assets/box_fit.h"
#include "shared/core/net/http_client.h"

namespace vn::covers {

using desktoptheme::VnContext;
using kit::PaintLayer;

namespace {

// Shows a cover as a widget with stacked child layers, and loads web pictures for it. The
// constructor settles the kind of content once: a file picture is painted by the widget itself,
// while the other kinds get a generated cover as a child. For remote content the first show starts
// a load that runs from source to fitted decode to a shared image cache, and the result is faded
// in over the generated cover. The layers are found again by their object names, so the names in
// the constructor, the resize code and the update code must agree.
constexpr qreal kSpineAlpha = 0.28;
constexpr double kUnboundedSide = 200;
constexpr double kDecodeSideWithoutSize = 260;
constexpr std::chrono::milliseconds kFadeIn{200};
// The cache counts cost in bytes: a 520 x 520 picture at 4 bytes a pixel costs 1,081,600, so about
// 62 of them fit.
constexpr int kImageCacheBytes = 64 * 1024 * 1024;
// A cover picture is a few hundred kilobytes; anything much larger is not one.
constexpr qint64 kMaxRemoteCoverBytes = 10 * 1024 * 1024;
constexpr std::chrono::milliseconds kRemoteCoverTimeout{20000};

// One cache for the whole process, created on first use. No lock guards it, so lookups and inserts
// must stay on one thread.
QCache<CoverFitKey, QImage>& imageCache() {
  static QCache<CoverFitKey, QImage> cache(kImageCacheBytes);
  return cache;
}

class NetworkSource final : public CoverImageSource {
 public:
  NetworkSource(QString url, std::shared_ptr<net::HttpClient> client) : url_(std::move(url)), client_(std::move(client)) {}
  QString key() const override { return url_; }
  void fetch(std::function<void(std::optional<QByteArray>)> done) override {
    fetchInto(client_ ? client_ : std::make_shared<net::HttpClient>(), url_, std::move(done));
  }

 private:
  // The client is held until its answer is in.
  static QCoro::Task<void> fetchInto(std::shared_ptr<net::HttpClient> client, QString url,
                                     std::function<void(std::optional<QByteArray>)> done) {
    // The parameters are taken by value so that they live in the coroutine's own frame. References
    // could dangle after the co_await, when fetch has returned and the source may be gone.
    net::HttpRequest request;
    request.url = QUrl(url);
    request.maxBodyBytes = kMaxRemoteCoverBytes;
    request.totalTimeout = kRemoteCoverTimeout;
    auto result = co_await client->fetch(std::move(request));
    done(result.ok() ? std::optional<QByteArray>(std::move(result.value().body)) : std::nullopt);
  }

  QString url_;
  std::shared_ptr<net::HttpClient> client_;
};

// Reads the size first and sets the scaled size before read(), so that the picture comes out
// already reduced. Data whose size the reader cannot tell counts as a failure.
std::optional<QImage> decodeFitted(const QByteArray& bytes, int tw, int th) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize intrinsic = reader.size();
  if (!intrinsic.isValid()) return std::nullopt;
  reader.setScaledSize(CoverFitImage::targetSize(intrinsic.width(), intrinsic.height(), tw, th));
  QImage img = reader.read();
  if (img.isNull()) return std::nullopt;
  return img;
}

}  // namespace

QPainterPath coverBorderRadius(const QRectF& r, qreal radius) {
  // At most half the shorter side, so the two right-hand arcs cannot overlap: a 100 x 20 box with
  // radius 12 gets 10.
  const qreal rr = std::clamp<qreal>(radius, 0, std::min(r.width(), r.height()) / 2);
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.right() - rr, r.top());
  // Angles start at three o'clock and grow anticlockwise, so 90 with a sweep of -90 runs from the
  // top edge round to the right edge.
  path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
  path.lineTo(r.right(), r.bottom() - rr);
  path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  return path;
}

bool isFetchableCoverUrl(const QString& url) {
  return url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"));
}

std::shared_ptr<CoverImageSource> networkCoverImageSource(const QString& url, std::shared_ptr<net::HttpClient> client) {
  return std::make_shared<NetworkSource>(url, std::move(client));
}

const services::Provider<CoverImageSourceFactory> coverImageSourceProvider{
    "coverImageSourceProvider", [](services::Ref& ref) {
      // Read once for the factory; the sources it makes then share this client.
      std::shared_ptr<net::HttpClient> client = ref.read(net::httpClientProvider);
      return CoverImageSourceFactory([client](const QString& url) { return networkCoverImageSource(url, client); });
    }};

// Must hash the same three fields that equality compares, or equal keys could miss each other in
// the cache.
size_t qHash(const CoverFitKey& key, size_t seed) { return qHashMulti(seed, key.inner, key.width, key.height); }

CoverFitImage::CoverFitImage(std::shared_ptr<CoverImageSource> inner, int targetWidth, int targetHeight)
    : inner_(std::move(inner)), width_(targetWidth), height_(targetHeight) {}

CoverFitKey CoverFitImage::key() const { return {inner_ ? inner_->key() : QString(), width_, height_}; }

std::optional<QImage> CoverFitImage::cached() const {
  // Returns a QImage by value because a later insert may evict the cached object. The copy shares
  // its pixels, so it is cheap.
  if (const QImage* img = imageCache().object(key())) return *img;
  return std::nullopt;
}

void CoverFitImage::load(std::function<void(std::optional<QImage>)> done) const {
  // On a hit `done` runs before load returns; after a fetch it may run much later. Callers must
  // cope with both.
  if (auto hit = cached()) return done(std::move(hit));
  if (!inner_) return done(std::nullopt);
  // The callback captures copies and not `this`, since the CoverFitImage may be a local that is
  // gone when the bytes arrive, as in startRemote.
  const CoverFitKey k = key();
  const int tw = width_;
  const int th = height_;
  inner_->fetch([k, tw, th, done = std::move(done)](std::optional<QByteArray> bytes) {
    std::optional<QImage> img = bytes ? decodeFitted(*bytes, tw, th) : std::nullopt;
    // The cache takes ownership of the new QImage and may delete it at once if it costs too much,
    // so `done` is given the separate `img`.
    if (img) imageCache().insert(k, new QImage(*img), static_cast<int>(std::min<qsizetype>(img->sizeInBytes(), INT_MAX)));
    done(std::move(img));
  });
}

QSize CoverFitImage::targetSize(int iw, int ih, int tw, int th) {
  if (iw <= 0 || ih <= 0) return {iw, ih};
  // The larger ratio makes both sides reach the target. 1000 x 1500 into 260 x 260 gives 0.26 and
  // 0.173, so the result is 260 x 390; 200 x 300 would need 1.3 and stays as it is.
  const double scale = std::max(double(tw) / iw, double(th) / ih);
  if (scale < 1)
    return {std::max(1, static_cast<int>(std::lround(iw * scale))), std::max(1, static_cast<int>(std::lround(ih * scale)))};
  return {iw, ih};
}

// ---- book cover

BookCover::BookCover(BookCoverSpec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
  // A template id that resolves wins over both pictures. Otherwise the order is the local file,
  // then the URL, then the generated cover.
  const auto chosen = CoverTemplateCatalog::fromStorage(spec_.templateId);
  const CoverTemplate& tpl = chosen ? *chosen : defaultCoverTemplate(spec_.title);
  if (!chosen && spec_.coverPath && QFileInfo::exists(*spec_.coverPath)) {
    file_ = QImage(*spec_.coverPath);
    // A file that exists but does not decode leaves the content unset, so the URL still gets its
    // turn.
    if (!file_.isNull()) content_ = Content::file;
  }
  if (content_ != Content::file && !chosen && spec_.coverUrl && isFetchableCoverUrl(*spec_.coverUrl))
    content_ = Content::remote;
  // Remote content gets a generated cover too: it shows while the picture loads and stays if the
  // load fails.
  if (content_ != Content::file) generated_ = new DefaultCover(tpl, spec_.title, spec_.author, this);
  if (spec_.size) setFixedSize(QSizeF(*spec_.size, *spec_.size).toSize());
  // Layers above the content: the remote picture, the spine and the border.
  auto* remote = new PaintLayer(
      QStringLiteral("cover-remote-art"),
      [this](QPainter& p, const QRectF& r) {
        if (!remote_ || remote_->isNull() || remoteOpacity_ <= 0) return;
        p.setOpacity(remoteOpacity_);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(r);
        p.drawImage(assets::fittedRect(remote_->size(), r, assets::BoxFit::cover), *remote_);
      },
      this);
  auto* spine = new PaintLayer(
      QStringLiteral("cover-spine"),
      [this](QPainter& p, const QRectF& r) {
        QColor from = VnContext::vn(this).textPrimary;
        // The same colour at zero alpha, so that only the opacity changes along the gradient and
        // not the hue.
        QColor to = from;
        from.setAlphaF(static_cast<float>(kSpineAlpha));
        to.setAlphaF(0);
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        p.fillRect(r, g);
      },
      this);
  auto* border = new PaintLayer(
      QStringLiteral("cover-border"),
      [this](QPainter& p, const QRectF& r) {
        p.setPen(QPen(VnContext::vn(this).border, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the whole 1 px line inside the widget.
        p.drawPath(coverBorderRadius(r.adjusted(0.5, 0.5, -0.5, -0.5), spec_.radius));
      },
      this);
  // Raised in this order so that the border ends on top, then the spine, then the remote picture,
  // with the generated cover beneath.
  remote->raise();
  spine->raise();
  border->raise();
  setAccessibleName(spec_.title);
}

QSize BookCover::sizeHint() const {
  const qreal side = spec_.size.value_or(kUnboundedSide);
  return QSizeF(side, side).toSize();
}

QRectF BookCover::titleRectAt(const QSizeF& size) const {
  if (content_ == Content::file || remoteLoaded() || !generated_) return {};
  // The cast holds because the constructor assigns nothing but a DefaultCover to generated_.
  return static_cast<const DefaultCover*>(generated_)->titleRectAt(size);
}

void BookCover::resizeEvent(QResizeEvent*) {
  if (generated_) generated_->setGeometry(rect());
  for (const char* key : {"cover-remote-art", "cover-border"})
    if (auto* layer = findChild<QWidget*>(QString::fromLatin1(key), Qt::FindDirectChildrenOnly)) layer->setGeometry(rect());
  if (auto* spine = findChild<QWidget*>(QStringLiteral("cover-spine"), Qt::FindDirectChildrenOnly))
    spine->setGeometry(0, 0, static_cast<int>(kSpineWidth), height());
  // The mask also cuts the child layers to the book's outline, which the clip in paintEvent cannot
  // do.
  setMask(QRegion(coverBorderRadius(rect(), spec_.radius).toFillPolygon().toPolygon()));
}

void BookCover::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Waiting for the first show means a cover that is never shown makes no request. The flag stops
  // later shows from loading again, even after a failure.
  if (content_ == Content::remote && !remoteStarted_) startRemote();
}

void BookCover::startRemote() {
  remoteStarted_ = true;
  CoverImageSourceFactory factory = [](const QString& url) { return networkCoverImageSource(url); };
  if (auto* registry = services::ProviderScope::find(this)) factory = registry->read(coverImageSourceProvider);
  // Decoded for the cover's own size, whatever room it is given; a cover
  // without one is decoded as wide as the largest covers are drawn.
  const double side = spec_.size.value_or(kDecodeSideWithoutSize);
  // Physical pixels: a side of 260 at a ratio of 2 decodes for 520. The number is part of the
  // cache key, so each density has its own entry.
  const int pixels = std::max(1, static_cast<int>(std::lround(side * devicePixelRatioF())));
  const CoverFitImage image(factory(*spec_.coverUrl), pixels, pixels);
  // A cached picture appears at full opacity at once, without a fade.
  if (auto hit = image.cached()) {
    remote_ = std::make_shared<QImage>(*hit);
    remoteOpacity_ = 1;
    updateLayers();
    return;
  }
  // The cover may be deleted while the load is running; the guarded pointer then reads as null in
  // the callback.
  QPointer<BookCover> self(this);
  image.load([self](std::optional<QImage> img) {
    if (!self || !img) return;  // on an error the generated cover stays
    self->remote_ = std::make_shared<QImage>(std::move(*img));
    const auto duration = desktoptheme::VnMotion::of(self, kFadeIn);
    if (duration.count() == 0) {
      self->remoteOpacity_ = 1;
      self->updateLayers();
      return;
    }
    auto* fade = new QVariantAnimation(self);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(static_cast<int>(duration.count()));
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade, &QVariantAnimation::valueChanged, self, [self](const QVariant& v) {
      self->remoteOpacity_ = v.toReal();
      self->updateLayers();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void BookCover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPainterPath outline = coverBorderRadius(rect(), spec_.radius);
  p.setClipPath(outline);
  // Only file content is drawn here; generated and remote pictures are painted by the child
  // widgets.
  if (content_ == Content::file) p.drawImage(assets::fittedRect(file_.size(), rect(), assets::BoxFit::cover), file_);
}

void BookCover::updateLayers() {
  update();
  if (auto* layer = findChild<QWidget*>(QStringLiteral("cover-remote-art"), Qt::FindDirectChildrenOnly)) layer->update();
}

BookCover* makeRowCover(const QString& title, const std::optional<QString>& author,
                        const std::optional<QString>& coverPath, const std::optional<QString>& templateId, qreal size,
                        QWidget* parent) {
  // Filled by position in the order of BookCoverSpec's fields; the nullopt is the URL.
  auto* cover = new BookCover({title, author.value_or(QString()), templateId, coverPath, std::nullopt, size,
                               size >= 80 ? 12.0 : 8.0},
                              parent);
  // Must follow construction, because the constructor sets the title as the accessible name.
  cover->setAccessibleName(QString());
  return cover;
}

}  // namespace vn::covers
