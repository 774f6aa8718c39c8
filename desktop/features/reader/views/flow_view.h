// The flow view: the chapter's transcript as one continuous column, in the
// scroll layout or the stage layout. It typesets once per layout, cuts the
// lines into chunks, paints the visible ones in three layers (karaoke under
// the text, the text, a veil over it) and scrolls after the spoken word until
// the user scrolls by hand.
#pragma once

#include "desktop/features/reading/state/reader_view.h"
#include "desktop/features/reading/typeset/page_geometry.h"
#include "desktop/features/reading/typeset/typesetter.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QVariantAnimation>

#include <memory>
#include <optional>
#include <vector>

namespace vn::reader {

class PageInk;
class ReaderPill;

struct FlowChunk {
  double top = 0;
  double height = 0;
  TsPage page;  // line tops from the chunk's top
  bool operator==(const FlowChunk&) const = default;
};

// Lines cut into chunks whose line tops span less than `span` pixels.
std::vector<FlowChunk> chunkLines(const std::vector<TsLine>& lines, double span = 700);
// The widest line: min(width − 64, 34 or 26 (stage) × font size), never below one font size.
double flowMeasure(double width, double fontSize, bool stage);

class ReaderFlowView final : public QAbstractScrollArea {
 public:
  static constexpr double kStageSideMinWidth = 1200;
  static constexpr double kStageSideWidth = 340;
  static constexpr double kTopInset = 8;
  static constexpr std::chrono::milliseconds kFollowDuration{450};

  ReaderFlowView(ReaderViewData data, bool stage, QWidget* parent = nullptr);
  ~ReaderFlowView() override;

  void setData(ReaderViewData data);
  bool stage() const { return stage_; }
  bool following() const { return following_; }
  const std::vector<TsLine>& lines() const { return lines_; }
  const std::vector<FlowChunk>& chunks() const { return chunks_; }
  double topPad() const { return topPad_; }
  double contentHeight() const;
  double scrollOffset() const;
  int typesetCount() const { return typesets_; }
  std::optional<int> hoverWord() const { return hoverWord_; }
  // The visible chunks as placed blocks in view coordinates of the column.
  std::vector<PlacedBlock> visibleBlocks() const;
  int lineOf(int word) const;
  int paragraphOf(int word) const;
  void returnToNow();
  // Stands for a user's scroll (drag, wheel, trackpad).
  void userScrolled();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void showEvent(QShowEvent*) override;

 private:
  void ensureLayout();
  void follow(bool animate = true, bool force = false);
  void scrollTo(double target, bool animate);
  void onWord();
  void refreshRange();
  void refreshPill();
  void refreshSide();
  void refreshAccessibility();
  // The text the accessible transcript was last made from.
  std::shared_ptr<const ReaderText> spokenFor_;
  bool spoken_ = false;
  bool interactive() const;
  double sideWidth() const;
  QRectF columnRect() const;
  void setHover(std::optional<int> word);

  ReaderViewData data_;
  bool stage_;
  std::vector<TsLine> lines_;
  std::vector<FlowChunk> chunks_;
  std::unique_ptr<PageInk> ink_;
  double left_ = 0;
  double topPad_ = 0;
  double viewHeight_ = 0;
  bool following_ = true;
  bool programmatic_ = false;
  int lastLine_ = -1;
  std::optional<int> hoverWord_;
  int typesets_ = 0;
  bool started_ = false;
  // What the last layout was made from.
  std::optional<ViewLayoutKey> inputs_;
  QVariantAnimation animation_;
  QPointer<ReaderPill> pill_;
  QPointer<QWidget> side_;
  QMetaObject::Connection wordConnection_;
};

}  // namespace vn::reader
