// The volume flyout's content and the one-line measure the dock and the
// reader's panel share.
#pragma once

#include "shared/theme/text_style.h"

#include <QLabel>
#include <QWidget>

#include <functional>

namespace vn::playback {

// The width of one line of `text` in `style`, rounded up to a whole pixel.
int dockTextWidth(const QString& text, const theme::VnTextStyle& style);
// A label in the style's font and colour.
QLabel* styledLabel(QWidget* parent, const QString& text, const theme::VnTextStyle& style);

// "Volume" with the percentage, a 0..200 % slider in steps of 5 between a
// muted and a loud speaker, and the note that above 100 % boosts quiet
// recordings; a change hands the new volume (0..2) to `setVolume`.
class VolumePanel final : public QWidget {
 public:
  VolumePanel(double volume, std::function<void(double)> setVolume, QWidget* parent = nullptr);
};

}  // namespace vn::playback
