// The one view through which screens show a book's picture: its own picture
// file, a picture at a web address, or the generated cover, with a spine and border.
#pragma once

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "shared/core/services/registry.h"

namespace vn::net {
class HttpClient;
}

namespace vn::covers {

// A square-left, round-right outline: the spine side and the open side of a book.
QPainterPath coverBorderRadius(const QRectF& rect, qreal radius);
// True for texts beginning "https://" or "http://" (as written).
bool isFetchableCoverUrl(const QString& url);

// Where a remote picture's bytes come from; `key` names the picture for caching.
class CoverImageSource {
 public:
  virtual ~CoverImageSource() = default;
  virtual QString key() const = 0;
  // Calls `done` once with the bytes, or none on failure.
  virtual void fetch(std::function<void(std::optional<QByteArray>)> done) = 0;
};
using CoverImageSourceFactory = std::function<std::shared_ptr<CoverImageSource>(const QString& url)>;
// By default a network fetch of the URL with the app's HTTP client;
// replaceable through an override.
extern const services::Provider<CoverImageSourceFactory> coverImageSourceProvider;
// A fetch of the URL with `client`; without one, each fetch makes its own.
std::shared_ptr<CoverImageSource> networkCoverImageSource(const QString& url,
                                                          std::shared_ptr<net::HttpClient> client = nullptr);

struct CoverFitKey {
  QString inner;
  int width = 0;
  int height = 0;
  bool operator==(const CoverFitKey&) const = default;
};
size_t qHash(const CoverFitKey& key, size_t seed = 0);

// A remote picture decoded just large enough to cover a target box (physical pixels).
class CoverFitImage {
 public:
  CoverFitImage(std::shared_ptr<CoverImageSource> inner, int targetWidth, int targetHeight);
  CoverFitKey key() const;
  // The decoded picture from the cache, when it is there.
  std::optional<QImage> cached() const;
  // Calls `done` with the decoded picture, or none on a load or decode error.
  void load(std::function<void(std::optional<QImage>)> done) const;
  // Never enlarges, keeps the aspect ratio, covers (tw, th).
  static QSize targetSize(int iw, int ih, int tw, int th);

 private:
  std::shared_ptr<CoverImageSource> inner_;
  int width_;
  int height_;
};

struct BookCoverSpec {
  QString title;
  QString author;
  std::optional<QString> templateId;
  std::optional<QString> coverPath;
  std::optional<QString> coverUrl;
  std::optional<qreal> size;  // square side; none fills the box
  qreal radius = 8;
};

class BookCover final : public QWidget {
 public:
  enum class Content { file, remote, generated };
  static constexpr qreal kSpineWidth = 4;

  explicit BookCover(BookCoverSpec spec, QWidget* parent = nullptr);
  Content content() const { return content_; }
  // The remote picture once it arrived (remote content only).
  bool remoteLoaded() const { return remote_ && !remote_->isNull(); }
  qreal remoteOpacity() const { return remoteOpacity_; }
  QSize sizeHint() const override;
  // Where a generated cover of `size` sets its title, in the cover; empty for
  // a picture or a cover without a label.
  QRectF titleRectAt(const QSizeF& size) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void startRemote();
  void updateLayers();
  BookCoverSpec spec_;
  Content content_ = Content::generated;
  QImage file_;
  std::shared_ptr<QImage> remote_;
  qreal remoteOpacity_ = 0;
  bool remoteStarted_ = false;
  QWidget* generated_ = nullptr;
};

// The small cover of list rows: no URL, radius 12 from 80 px up, else 8.
BookCover* makeRowCover(const QString& title, const std::optional<QString>& author,
                        const std::optional<QString>& coverPath, const std::optional<QString>& templateId, qreal size,
                        QWidget* parent = nullptr);

}  // namespace vn::covers
