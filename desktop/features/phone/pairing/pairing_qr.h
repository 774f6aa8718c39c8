// The pairing link as a QR code: the module matrix of a link (one cached
// encoding for the whole process), the painter that draws a matrix inside a
// white quiet zone of four modules, and the tile the pairing view shows.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace vn::phone {

// Modules per side and which of them are dark. A link the encoder refuses
// gives an empty matrix (no modules), drawn as a blank tile.
class QrMatrix {
 public:
  QrMatrix() = default;
  QrMatrix(int moduleCount, std::vector<bool> dark) : count_(moduleCount), dark_(std::move(dark)) {}
  int moduleCount() const { return count_; }
  bool isDark(int row, int column) const { return dark_[static_cast<size_t>(row * count_ + column)]; }

 private:
  int count_ = 0;
  std::vector<bool> dark_;
};

// Draws a matrix into a square area: white everywhere, each dark module a
// black square of side min(w, h) / (modules + 8), four modules in from the
// top-left corner, without anti-aliasing so neighbours meet without seams.
class QrPainter {
 public:
  static constexpr int kQuietModules = 4;

  // Whether the picture changes: only a different matrix object counts.
  bool setImage(std::shared_ptr<const QrMatrix> image);
  const std::shared_ptr<const QrMatrix>& image() const { return image_; }
  void paint(QPainter& painter, const QSizeF& size) const;
  // The side of one module in an area of `size`.
  static qreal moduleSide(const QrMatrix& image, const QSizeF& size);

 private:
  std::shared_ptr<const QrMatrix> image_;
};

// A `size` by `size` code on a white tile with a thin muted border,
// reported to screen readers as one image.
class PairingQr final : public QWidget {
 public:
  static constexpr qreal kBorder = 1.5;
  static constexpr qreal kBoxRadius = 12;
  static constexpr qreal kClipRadius = 10.5;
  // Above this many modules per side the code is encoded again at level L.
  static constexpr int kLevelLAbove = 125;

  PairingQr(const QString& link, qreal size, QWidget* parent = nullptr);
  // The matrix of `link`: the cached one, the same object, when the link is
  // the last one encoded; else a new encoding that replaces the cache.
  static std::shared_ptr<const QrMatrix> imageFor(const QString& link);

  void setLink(const QString& link);
  void setCodeSize(qreal size);
  const QrPainter& painter() const { return painter_; }
  qreal codeSize() const { return size_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QrPainter painter_;
  qreal size_;
};

}  // namespace vn::phone
