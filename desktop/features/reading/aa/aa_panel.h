// The Aa pane: reader theme and layout, text size, font and line spacing, the
// three highlighting switches, and the read-along options. The same panel
// serves the reader's side pane (reader colours, a close button, the
// alignment row) and the dock's appearance flyout (app colours, a maximum
// height, neither of those). Every control writes straight to its holder.
#pragma once

#include "desktop/features/reading/aa/aa_rules.h"
#include "desktop/features/reading/state/reader_view.h"
#include "shared/core/services/registry.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vn::reader {

class AaPanel final : public QWidget {
 public:
  static constexpr int kWidth = 360;

  // Without a close action the panel is in the dock's flyout.
  AaPanel(services::Registry& registry, AaColors colors, std::optional<AaAlignNarration> align,
          std::function<void()> close, std::optional<int> maxHeight, QWidget* parent = nullptr);
  ~AaPanel() override;

  void setColors(const AaColors& colors);
  void setAlign(std::optional<AaAlignNarration> align);
  bool inFlyout() const;
  // Builds the rows again now (they otherwise follow their holders on the next turn).
  void rebuildNow();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vn::reader
