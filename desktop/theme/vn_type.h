// The desktop type scale (17 styles) bound to a palette, and the kit's type ramp.
#pragma once

#include <QStringList>

#include "desktop/theme/vn_palette.h"
#include "shared/theme/text_style.h"

class QObject;

namespace vn::theme {

// The control kit's type ramp, in the fonts and colours of the palette.
struct VnKitTypography {
  VnTextStyle display, titleLarge, title, subtitle, bodyLarge, bodyStrong, body, caption;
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

  VnTextStyle display() const;
  VnTextStyle bookTitle() const;
  VnTextStyle h1() const;
  VnTextStyle modalTitle() const;
  VnTextStyle paneTitle() const;
  VnTextStyle bodyLarge() const;
  VnTextStyle bodyLargeStrong() const;
  VnTextStyle body() const;
  VnTextStyle bodyStrong() const;
  VnTextStyle label() const;
  VnTextStyle button() const;
  VnTextStyle nav() const;
  VnTextStyle helper() const;
  VnTextStyle caption() const;
  VnTextStyle captionStrong() const;
  VnTextStyle meta() const;
  VnTextStyle tabular() const;

  static VnKitTypography fluent(const VnPalette& palette);

 private:
  VnPalette palette_;
};

// The companion's voice in the palette above `context`.
VnTextStyle companionVoice(const QObject* context);
VnTextStyle companionVoice(const VnPalette& palette);

}  // namespace vn::theme
