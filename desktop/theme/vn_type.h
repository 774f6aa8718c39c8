// The desktop type scale (17 styles) bound to a palette, and the kit's type ramp.
#pragma once

#include <QStringList>

#include "desktop/theme/vn_palette.h"
#include "shared/theme/text_style.h"

class QObject;

namespace vn::desktoptheme {

// The control kit's type ramp, in the fonts and colours of the palette.
struct VnKitTypography {
  theme::VnTextStyle display, titleLarge, title, subtitle, bodyLarge, bodyStrong, body, caption;
  bool operator==(const VnKitTypography&) const = default;
};

class VnType {
 public:
  // UI text: "Inter", then the Windows UI faces (absent on Linux, where the system sans takes over).
  static const QStringList& uiFamilies();
  // Headings: "Tienne" first so an installed copy wins, then the nearest packaged serif.
  static const QStringList& headingFamilies();
  // Companion lines: "Newsreader", then the UI fallbacks.
  static const QStringList& companionFamilies();

  explicit VnType(const VnPalette& palette) : palette_(palette) {}
  const VnPalette& palette() const { return palette_; }

  theme::VnTextStyle display() const;
  theme::VnTextStyle bookTitle() const;
  theme::VnTextStyle h1() const;
  theme::VnTextStyle modalTitle() const;
  theme::VnTextStyle paneTitle() const;
  theme::VnTextStyle bodyLarge() const;
  theme::VnTextStyle bodyLargeStrong() const;
  theme::VnTextStyle body() const;
  theme::VnTextStyle bodyStrong() const;
  theme::VnTextStyle label() const;
  theme::VnTextStyle button() const;
  theme::VnTextStyle nav() const;
  theme::VnTextStyle helper() const;
  theme::VnTextStyle caption() const;
  theme::VnTextStyle captionStrong() const;
  theme::VnTextStyle meta() const;
  theme::VnTextStyle tabular() const;

  static VnKitTypography fluent(const VnPalette& palette);

 private:
  VnPalette palette_;
};

// The companion's voice in the palette above `context`.
theme::VnTextStyle companionVoice(const QObject* context);
theme::VnTextStyle companionVoice(const VnPalette& palette);

}  // namespace vn::desktoptheme
