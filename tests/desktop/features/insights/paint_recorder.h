// A paint device that records what a painter draws instead of drawing it:
// each path, line, rectangle, ellipse and text with the pen, brush and
// opacity in force, in device coordinates. Painter tests check primitives
// (lines on half pixels, radii, alphas, order) without comparing pixels.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <vector>

namespace vn::insightsscreen::test {

// Which fields are filled depends on the kind: line for a line, rect for a rectangle or ellipse,
// text and at for a text. add() fills the struct by position, so the order of the fields must not
// change without it.
struct PaintOp {
  enum class Kind { path, line, rect, ellipse, text } kind;
  QPainterPath path;  // every kind as a path in device coordinates
  QLineF line;
  QRectF rect;
  QString text;
  QPointF at;  // a text's baseline start
  QPen pen;
  QBrush brush;
  double opacity = 1;
  // The pen's width is not counted. A text's path holds just its starting point, so its bounds
  // have no size.
  QRectF bounds() const { return path.boundingRect(); }
  // The colour the op fills with, or strokes with when it fills nothing.
  QColor colour() const {
    if (kind != Kind::line && kind != Kind::text && brush.style() != Qt::NoBrush) return brush.color();
    return pen.color();
  }
  // Lines and texts also carry the brush in force when they were drawn, though they fill nothing,
  // so they are ruled out by kind.
  bool filled() const { return brush.style() != Qt::NoBrush && kind != Kind::line && kind != Kind::text; }
};

// Open a QPainter on it, paint, then read the ops. They add up over several painters, since
// begin() does not clear them, so a fresh record needs a new recorder.
class PaintRecorder final : public QPaintDevice {
 public:
  explicit PaintRecorder(QSize size = {400, 300}) : size_(size), engine_(this) {}
  const std::vector<PaintOp>& ops() const { return engine_.ops; }
  // Returns copies in drawing order. An index into this list is not an index into ops(), so order
  // between kinds has to be checked on ops().
  std::vector<PaintOp> of(PaintOp::Kind kind) const {
    std::vector<PaintOp> out;
    for (const PaintOp& op : ops()) {
      if (op.kind == kind) out.push_back(op);
    }
    return out;
  }
  std::vector<QString> texts() const {
    std::vector<QString> out;
    for (const PaintOp& op : of(PaintOp::Kind::text)) out.push_back(op.text);
    return out;
  }
  // The index of the first op drawing `text`, or −1.
  int indexOfText(const QString& text) const {
    for (size_t i = 0; i < ops().size(); ++i) {
      if (ops()[i].kind == PaintOp::Kind::text && ops()[i].text == text) return static_cast<int>(i);
    }
    return -1;
  }
  // Qt asks for the engine through a const method but draws through the pointer, hence the cast. A
  // recorder that is itself declared const must not be painted on.
  QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine_); }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      // Pixels to millimetres at the 96 dpi reported below, in whole numbers: 400 × 254 / 960
      // gives 105.
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    // Claiming all features keeps QPainter from emulating missing ones, which could turn a
    // primitive into something else before it arrives here.
    explicit Engine(PaintRecorder*) : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Only what is marked as changed is read, and the rest keeps its last value. Clipping is not
    // tracked, so an op is recorded even where a clip would hide it.
    void updateState(const QPaintEngineState& s) override {
      if (s.state() & DirtyPen) pen_ = s.pen();
      if (s.state() & DirtyBrush) brush_ = s.brush();
      if (s.state() & DirtyOpacity) opacity_ = s.opacity();
      if (s.state() & DirtyTransform) transform_ = s.transform();
    }
    // Pixmaps leave no op behind.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath& path) override { add(PaintOp::Kind::path, transform_.map(path)); }
    void drawLines(const QLineF* lines, int n) override {
      for (int i = 0; i < n; ++i) {
        QPainterPath p;
        const QLineF l = transform_.map(lines[i]);
        p.moveTo(l.p1());
        p.lineTo(l.p2());
        PaintOp& op = add(PaintOp::Kind::line, p);
        op.line = l;
      }
    }
    void drawLines(const QLine* lines, int n) override {
      for (int i = 0; i < n; ++i) {
        const QLineF l(lines[i]);
        drawLines(&l, 1);
      }
    }
    void drawRects(const QRectF* rects, int n) override {
      for (int i = 0; i < n; ++i) {
        QPainterPath p;
        p.addRect(rects[i]);
        // Under a rotation the two differ: the path keeps the turned shape, while rect is the
        // upright box around it. A 10 × 10 square turned by 45° has a rect about 14.1 wide.
        add(PaintOp::Kind::rect, transform_.map(p)).rect = transform_.mapRect(rects[i]);
      }
    }
    void drawRects(const QRect* rects, int n) override {
      for (int i = 0; i < n; ++i) {
        const QRectF r(rects[i]);
        drawRects(&r, 1);
      }
    }
    void drawEllipse(const QRectF& r) override {
      QPainterPath p;
      p.addEllipse(r);
      add(PaintOp::Kind::ellipse, transform_.map(p)).rect = transform_.mapRect(r);
    }
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode) override {
      QPainterPath p;
      p.addPolygon(QPolygonF(QList<QPointF>(points, points + n)));
      add(PaintOp::Kind::path, transform_.map(p));
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      QPainterPath p;
      p.moveTo(at);
      PaintOp& op = add(PaintOp::Kind::text, transform_.map(p));
      op.text = item.text();
      op.at = transform_.map(at);
    }
    std::vector<PaintOp> ops;

   private:
    // Stamps the op with the current pen, brush and opacity. The reference points into the vector
    // and is good only until the next op is added, so callers fill in the remaining fields at
    // once.
    PaintOp& add(PaintOp::Kind kind, const QPainterPath& path) {
      PaintOp op{kind, path, {}, {}, {}, {}, pen_, brush_, opacity_};
      ops.push_back(op);
      return ops.back();
    }
    QPen pen_;
    QBrush brush_;
    double opacity_ = 1;
    QTransform transform_;
  };

  QSize size_;
  Engine engine_;
};

}  // namespace vn::insightsscreen::test
