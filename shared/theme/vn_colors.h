// Colours and themes of the views shared with the phone app.
#pragma once

#include <QColor>
#include <QString>

#include "shared/theme/brightness.h"
#include "shared/theme/text_style.h"

class QObject;

namespace vn::theme {

// The slots of the shared colour set that desktop-hosted shared views read.
struct VnColors {
  QColor surfaceAlt;
  QColor textSoft;
  QColor hairline;
  QColor tabInactive;
  QColor tabActive;
  // Text on the shared views' surfaces (the nook's line, the shelf's label).
  QColor textPrimary;

  bool operator==(const VnColors&) const = default;

  static const VnColors& light();
  static const VnColors& dark();
  // Channel-wise towards `other`; this set unchanged when `other` is none.
  VnColors lerp(const VnColors* other, double t) const;
};

// A shared-view theme: what the hosting view applies around a shared phone view.
struct AppTheme {
  Brightness brightness = Brightness::light;
  QColor seedColor;
  QColor canvas;                // page and canvas background
  QColor bottomSheet;           // no surface tint either way
  QColor appBarBackground;
  QColor appBarForeground;
  bool darkStatusBarIcons = true;
  std::optional<VnTextStyle> displayLarge;  // only the dark theme sets these two
  std::optional<VnTextStyle> bodyLarge;
  QString fontFamily;           // set by the hosting view ("Inter" on the desktop)
  VnColors colors;

  bool operator==(const AppTheme&) const = default;

  static AppTheme light();
  static AppTheme dark();
};

// Provides a shared-view theme to `scope`; `VnColorsX::vn` reads its colours.
void provideAppTheme(QObject* scope, AppTheme theme);

struct VnColorsX {
  // The colours of the shared-view theme above `context`; throws std::logic_error when there is none.
  static const VnColors& vn(const QObject* context);
};

}  // namespace vn::theme
