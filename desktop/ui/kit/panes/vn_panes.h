// Pieces that panes and pages are assembled from: headers, setting rows, empty
// states, the stats strip, numbered steps, the scrolling page and the brand images.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <optional>
#include <vector>

#include "desktop/ui/kit/paint/vn_icon.h"
#include "shared/theme/text_style.h"

class QVBoxLayout;

namespace vn::kit {

// A label in a kit text style (font and colour).
QLabel* makeStyledLabel(const QString& text, const theme::VnTextStyle& style, QWidget* parent = nullptr,
                        bool wrap = false);
// Gives a label another style, e.g. the same style of a theme switched to.
void restyleLabel(QLabel* label, const theme::VnTextStyle& style);

class PaneHeader final : public QWidget {
 public:
  PaneHeader(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
};

class SettingRow final : public QWidget {
 public:
  SettingRow(const QString& title, const QString& description, QWidget* trailing, bool showDivider = true,
             QWidget* parent = nullptr);
  void setShowDivider(bool show);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool showDivider_;
};

class EmptyState final : public QWidget {
 public:
  EmptyState(VnIcon icon, const QString& title, const QString& body, std::vector<QWidget*> actions = {},
             bool error = false, QWidget* parent = nullptr);
  bool isError() const { return error_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool error_;
};

struct StatItem {
  QString key;
  QString label;
  QString value;
};

// Keyed "stat-strip"; each item keyed "stat-" and its key, labelled "label, value".
class StatsStrip final : public QWidget {
 public:
  explicit StatsStrip(const std::vector<StatItem>& items, QWidget* parent = nullptr);
};

// A piece of a step's sentence, drawn in the medium weight when emphasised.
struct StepRun {
  QString text;
  bool emphasised = false;
  bool operator==(const StepRun&) const = default;
};
using StepRuns = std::vector<StepRun>;

// One row per step: a numbered circle and the step's text runs.
class NumberedSteps final : public QWidget {
 public:
  explicit NumberedSteps(const std::vector<StepRuns>& steps, QWidget* parent = nullptr);
};

// Shows one child at its own size.
class VnContentSwatch final : public QWidget {
 public:
  explicit VnContentSwatch(QWidget* child, QWidget* parent = nullptr);
};

// Puts `content` in `scroll` so that what lies behind the scroll area shows
// through both. QScrollArea::setWidget turns the content's background fill
// on, and a fill that is not painted (a see-through widget) still counts as
// opaque: the parent would skip painting there and leave stale pixels.
void setSeeThroughContent(QScrollArea& scroll, QWidget* content);

// A vertical page of children: top padding as given, the shell's dock inset
// plus 32 at the bottom, and a scrollbar whose thumb stays visible.
class VnScrollPage final : public QScrollArea {
 public:
  static constexpr int kBottomPadding = 32;
  static constexpr int kMinimumThumb = 18;

  explicit VnScrollPage(int topPadding = 0, QWidget* parent = nullptr);
  void addChild(QWidget* child);
  int bottomPadding() const;
  // Re-reads the shell metrics (the dock's inset) above the page.
  void refreshInsets();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QVBoxLayout* column_;
  int topPadding_;
};

class VnLogoMark final : public QWidget {
 public:
  static constexpr const char* kAsset = ":/assets/branding/varnolet_mark.png";
  explicit VnLogoMark(int size, QWidget* parent = nullptr);
  // The picture as shown: inverted red, green and blue under the dark brightness.
  QImage shownImage() const;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class VnWordmark final : public QWidget {
 public:
  static constexpr const char* kInkAsset = ":/assets/branding/wordmark-ink.png";
  static constexpr const char* kWhiteAsset = ":/assets/branding/wordmark-white.png";
  explicit VnWordmark(qreal height, QWidget* parent = nullptr);
  QString assetPath() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal height_;
};

// The chapter table's column header row (key "chapter-table-header").
class ChapterTableHeader final : public QWidget {
 public:
  explicit ChapterTableHeader(std::optional<int> transcriptColumnWidth = {}, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The section caption of the reader's appearance pane.
QLabel* makeAppearanceCaption(const QString& text, const QColor& mutedText, QWidget* parent = nullptr);

}  // namespace vn::kit
