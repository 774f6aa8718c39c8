// The book view: the chapter set as a one- or two-page book on paper. It
// typesets once per layout, shows one spread at a time with the karaoke
// layers between the paper and the text, turns by itself when the narrator
// reaches the next spread, and lets the user turn with keys, taps beside the
// book, a corner drag with a page curl, the wheel and the trackpad.
#pragma once

#include "desktop/features/reader/curl/curl_run.h"
#include "desktop/features/reader/render/page_art.h"
#include "desktop/features/reading/state/reader_view.h"
#include "desktop/features/reading/typeset/page_geometry.h"
#include "desktop/features/reader/views/reader_pager.h"
#include "desktop/features/reader/views/velocity_estimator.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QVariantAnimation;

namespace vn::reader {

class ReaderPill;

// The sheets drawn at one edge of the book: round(count / pages × 6 + 1).
int sheetsDrawn(int count, int pages);
// How long a released drag settles: round(clamp(0.35 × distance + 120, 140, 420)) ms.
std::chrono::milliseconds settleDuration(double distance);

class ReaderBookView final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kNarratorTurn{450};
  static constexpr std::chrono::milliseconds kUserTurn{650};
  static constexpr std::chrono::milliseconds kBounce{260};
  static constexpr std::chrono::milliseconds kWheelCoolDown{500};
  static constexpr double kBounceReach = 14;
  static constexpr double kGrabInside = 56;
  static constexpr double kGrabOutside = 12;
  static constexpr double kDragSlop = 6;
  static constexpr double kFling = 700;
  static constexpr double kWheelStep = 60;
  static constexpr double kBookRectGrow = 12;
  // The curl's radius, of the sheet's width.
  static constexpr double kCurlRadius = 0.075;

  ReaderBookView(ReaderViewData data, bool twoPages, QWidget* parent = nullptr);
  ~ReaderBookView() override;

  void setData(ReaderViewData data, bool twoPages);
  void setTwoPages(bool twoPages);
  // The part of this widget the book is laid out in (the whole widget when
  // none); the grown book may be drawn beyond it.
  void setLayoutRect(std::optional<QRectF> rect);
  // Applied to the book as drawn, in layout coordinates; layout is unchanged.
  void setDisplayTransform(const QTransform& transform);
  const QTransform& displayTransform() const { return display_; }

  // Turning keys; a key-up is never handled.
  bool handleKey(QKeyEvent* event);
  void next() { userTurn(true); }
  void previous() { userTurn(false); }
  void returnToNow();

  // What the view shows now, in layout coordinates.
  const ReaderPager* pager() const { return pager_.get(); }
  const BookGeometry& geometry() const { return geometry_; }
  bool twoPages() const { return twoPages_; }
  int layoutGeneration() const { return generation_; }
  const CurlRun* curl() const { return curl_.get(); }
  bool turning() const;
  double bounceOffset() const;
  std::optional<int> hoverWord() const { return hover_; }
  bool warmedUp() const { return warmedUp_; }
  QSizeF layoutSize() const;
  std::vector<PlacedBlock> blocks() const;
  std::vector<PageArtSpec> viewSpecs(int view) const;
  // Drawn at the left and the right edge of the book.
  std::pair<int, int> sheets() const;
  QPointF toLayout(QPointF widgetPoint) const;
  QPointF fromLayout(QPointF layoutPoint) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  using Landing = std::function<void()>;
  struct LayerKey {
    int view = -1;
    int generation = -1;
    qint64 tile = 0;
    qreal ratio = 0;
    bool operator==(const LayerKey&) const = default;
  };

  void ensureLayout();
  int currentWord() const;
  bool interactive() const { return data_.playFromHere || data_.aligning; }
  PageArtSpec spec(int page, int frame) const;
  // Work for after the next frame this view draws (at once while hidden).
  void afterFrame(std::function<void()> work);
  void postAfterFrame();
  void syncLink();
  void onWord();
  void userTurn(bool forward);
  void turn(bool narrator, bool forward, bool landFollowing = false);
  void resist(bool forward);
  std::shared_ptr<CurlRun> buildRun(int view, bool forward, std::optional<QPointF> corner = std::nullopt);
  QImage showThroughImage(const PageArtSpec& spec, qreal ratio);
  QVariantAnimation* startController(std::chrono::milliseconds duration);
  void finishCurl(const std::shared_ptr<CurlRun>& run, const Landing& landing, bool committed);
  void cancelCurl();
  void settle(const std::shared_ptr<CurlRun>& run, Landing landing, bool toMirror);
  QPointF dragPoint(const CurlRun& run, QPointF pointer) const;
  void onDown(QPointF at, qint64 timeMs);
  void onMove(QPointF at, qint64 timeMs);
  void onUp(QPointF at);
  void tap(QPointF at);
  void onHover(std::optional<QPointF> at);
  void scrollTurn(double delta, qint64 timeMs);
  void refreshPill();
  void refreshCursor();
  void warmUp();
  void renderLayers(qreal ratio);

  ReaderViewData data_;
  bool twoPages_;
  std::optional<QRectF> layoutRect_;
  QTransform display_;
  std::unique_ptr<ReaderPager> pager_;
  BookGeometry geometry_;
  std::unique_ptr<PageInk> ink_;
  std::optional<ViewLayoutKey> key_;
  int generation_ = 0;
  std::shared_ptr<CurlRun> curl_;
  QPointer<QVariantAnimation> controller_;
  QVariantAnimation* bounce_ = nullptr;
  double bounceValue_ = 0;
  int resistDirection_ = 0;
  std::optional<int> hover_;
  std::optional<QPointF> down_;
  bool armed_ = false;
  bool armedBack_ = false;
  VelocityEstimator velocity_;
  double wheelSum_ = 0;
  std::optional<qint64> wheelQuietUntil_;
  QPointer<ReaderPill> pill_;
  QMetaObject::Connection wordConnection_;
  std::vector<std::function<void()>> afterFrame_;
  bool afterFramePosted_ = false;
  bool warmedUp_ = false;
  bool warmUpAsked_ = false;
  // The two cached layers of the spread: paper under the highlight, text over it.
  QImage paperLayer_;
  QImage textLayer_;
  LayerKey layerKey_;
};

}  // namespace vn::reader
