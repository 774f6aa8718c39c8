// Encoding the pairing link with libqrencode and drawing the code.
#include "desktop/features/phone/pairing/pairing_qr.h"

#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "shared/core/diagnostics/app_log.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace vn::phone {

using desktoptheme::VnContext;

namespace {

// Holds just the last link and its matrix, shared by all PairingQr widgets; a different link
// replaces it.
struct Cache {
  QString link;
  std::shared_ptr<const QrMatrix> image;
};

Cache& cache() {
  static Cache c;
  return c;
}

// One byte-mode segment in the smallest version that holds it; none when
// the encoder refuses (too long for version 40, or out of memory).
std::shared_ptr<const QrMatrix> encode(const QByteArray& bytes, QRecLevel level) {
  // The length is passed along, so the bytes need no end mark. Version 0 lets the library choose
  // the size.
  QRcode* code = QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   0, level);
  if (code == nullptr) return nullptr;
  const int n = code->width;
  std::vector<bool> dark(static_cast<size_t>(n) * static_cast<size_t>(n));
  // Only the lowest bit of a module's byte says whether it is dark; the others describe its role.
  // The modules are copied row by row before the code is freed.
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return std::make_shared<const QrMatrix>(n, std::move(dark));
}

}  // namespace

// Compares pointers, not modules. As imageFor() returns the same matrix for a repeated link, false
// means nothing needs repainting.
bool QrPainter::setImage(std::shared_ptr<const QrMatrix> image) {
  if (image == image_) return false;
  image_ = std::move(image);
  return true;
}

// The quiet margin counts on both sides, and the shorter side decides, so the modules stay square
// and fit.
qreal QrPainter::moduleSide(const QrMatrix& image, const QSizeF& size) {
  return std::min(size.width(), size.height()) / (image.moduleCount() + 2 * kQuietModules);
}

// Smoothing is off because neighbouring squares with fractional edges would show fine seams. The
// white fill also forms the quiet margin, and is all that is drawn for an empty matrix.
void QrPainter::paint(QPainter& p, const QSizeF& size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
  if (image_ && image_->moduleCount() > 0) {
    const qreal s = moduleSide(*image_, size);
    const int n = image_->moduleCount();
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (image_->isDark(i, j)) p.fillRect(QRectF((j + kQuietModules) * s, (i + kQuietModules) * s, s, s), Qt::black);
      }
    }
  }
  p.restore();
}

// Level M is preferred for its better error correction. When that gives too many modules, level L
// packs the same bytes into a code that is no larger and often coarser, so easier to scan.
std::shared_ptr<const QrMatrix> PairingQr::imageFor(const QString& link) {
  Cache& c = cache();
  if (c.image && c.link == link) return c.image;
  const QByteArray bytes = link.toUtf8();
  std::shared_ptr<const QrMatrix> image = encode(bytes, QR_ECLEVEL_M);
  if (image && image->moduleCount() > kLevelLAbove) image = encode(bytes, QR_ECLEVEL_L);
  if (!image) {
    // The link carries a live token: only the reason is logged.
    diagnostics::AppLog::error(QStringLiteral("phone.qr"),
                               QStringLiteral("QrEncodeFailure(") + QString::fromLatin1(std::strerror(errno)) +
                                   QStringLiteral(")"));
    // An empty matrix stands in for a failure and is cached like a good one, so callers never get
    // null and repaints of the same link don't encode or log again.
    image = std::make_shared<const QrMatrix>();
  }
  c.link = link;
  c.image = image;
  return image;
}

PairingQr::PairingQr(const QString& link, qreal size, QWidget* parent) : QWidget(parent), size_(size) {
  painter_.setImage(imageFor(link));
  kit::setSemanticRole(this, QAccessible::Graphic);
  setAccessibleName(phonescreen::PhoneCopy::qrSpoken);
  setFixedSize(sizeHint());
}

void PairingQr::setLink(const QString& link) {
  if (painter_.setImage(imageFor(link))) update();
}

// Only the scale changes; the matrix is kept and nothing is encoded.
void PairingQr::setCodeSize(qreal size) {
  if (size == size_) return;
  size_ = size;
  setFixedSize(sizeHint());
  update();
}

// `size_` is the square alone; the border is added outside it on both sides.
QSize PairingQr::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_ + 2 * kBorder));
  return {side, side};
}

void PairingQr::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const auto& palette = VnContext::vn(this);
  // The white box with its border around the square, which keeps its size.
  const QRectF box(kBorder / 2, kBorder / 2, size_ + kBorder, size_ + kBorder);
  // The pen is centred on the box's edge, so half the border falls outside `box` and half inside,
  // ending where the square begins.
  p.setPen(QPen(palette.border, kBorder));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
  QPainterPath clip;
  const QRectF square(kBorder, kBorder, size_, size_);
  clip.addRoundedRect(square, kClipRadius, kClipRadius);
  // Set before the translation, since the clip is given in the widget's coordinates. It rounds the
  // corners that the painter would otherwise fill square.
  p.setClipPath(clip);
  p.translate(square.topLeft());
  painter_.paint(p, square.size());
}

}  // namespace vn::phone
