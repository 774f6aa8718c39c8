// The reader panel: the floating playback panel at the bottom of the reader,
// in its full form (scrubber row and transport row) or, while focus mode
// hides the chrome, as a small pill with the chapter, play/pause and the time
// left. Colours come from the reader palette.
#pragma once

#include "desktop/features/reading/state/reader_view.h"
#include "desktop/features/reading/typeset/reader_theme.h"
#include "shared/core/services/registry.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

namespace vn::reader {

class ReaderPanel final : public QWidget {
 public:
  // The page passes its width minus 32, clamped to this range.
  static constexpr double kNarrowestPanel = 320;
  static constexpr double kWidestPanel = 1040;

  ReaderPanel(services::Registry& registry, QString bookId, std::shared_ptr<ReaderViewLink> link,
              const ReaderPalette& palette, QWidget* parent = nullptr);
  ~ReaderPanel() override;

  void setPalette(const ReaderPalette& palette);
  void setPanelWidth(double width);
  // Collapsed while focus mode hides the panel; `wake` runs when the pointer enters the pill.
  void setCollapsed(bool collapsed);
  void setWakeAction(std::function<void()> wake);
  // Where the bottom centre of the panel sits in the parent.
  void setAnchor(QPoint bottomCentre);

  bool collapsed() const;
  // The current box (animated between the two forms).
  QSizeF boxSize() const;
  double pillWidth() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vn::reader
