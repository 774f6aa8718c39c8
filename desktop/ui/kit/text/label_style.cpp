// Styling and placing kit labels.
#include "desktop/ui/kit/text/label_style.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_follow.h"

namespace vn::kit {

namespace {

// The named colour of the palette a label's text was given, kept on it.
constexpr char kSlot[] = "vnTextSlot";

// A styled label's colour follows the theme where the label stands: a change
// of theme, or a label built before it was placed under the window, reaches
// it as a palette change, and the label takes the colour of the same name.
class ThemeFollower final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::PaletteChange) return false;
    auto* label = static_cast<QLabel*>(watched);
    if (desktoptheme::keepsOwnColours(label)) return false;
    const QColor now = label->palette().color(QPalette::WindowText);
    const desktoptheme::VnPalette& palette = desktoptheme::VnContext::vn(label);
    bool named = false;
    const int slot = label->property(kSlot).toInt(&named);
    const QColor wanted = named && slot >= 0 ? palette.colors()[size_t(slot)] : desktoptheme::followTheme(palette, now);
    if (wanted != now) {
      QPalette pal = label->palette();
      pal.setColor(QPalette::WindowText, wanted);
      label->setPalette(pal);
    }
    return false;
  }
};

QObject* themeFollower() {
  static auto* follower = new ThemeFollower;
  return follower;
}

}  // namespace

void applyTextStyle(QLabel& label, const theme::VnTextStyle& style) {
  label.setFont(style.font());
  const desktoptheme::VnPalette& palette = desktoptheme::VnContext::vn(&label);
  const QColor color =
      desktoptheme::keepsOwnColours(&label) ? style.color : desktoptheme::followTheme(palette, style.color);
  label.setProperty(kSlot, desktoptheme::paletteSlotOf(palette, color));
  QPalette pal = label.palette();
  pal.setColor(QPalette::WindowText, color);
  label.setPalette(pal);
  label.removeEventFilter(themeFollower());
  label.installEventFilter(themeFollower());
}

void addCentredText(QBoxLayout& column, QLabel& label, int maximumWidth) {
  label.setWordWrap(true);
  label.setAlignment(Qt::AlignHCenter);
  label.setMaximumWidth(maximumWidth);
  // Centred by stretches, not by the layout's alignment: an aligned item gets
  // its size hint, whose height is for another width than the one it is
  // given, and the wrapped lines past that height were cut.
  QSizePolicy grows = label.sizePolicy();
  grows.setHorizontalPolicy(QSizePolicy::Expanding);
  label.setSizePolicy(grows);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The label takes the room first, up to its maximum; the stretches share the rest.
  row->addStretch();
  row->addWidget(&label, 1);
  row->addStretch();
  column.addLayout(row);
}

}  // namespace vn::kit
