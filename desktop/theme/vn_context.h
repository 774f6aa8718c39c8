// Reading the theme, palette and type scale from a UI context (a widget or object
// below the window that carries the theme).
#pragma once

#include "desktop/theme/vn_palette.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/theme/vn_type.h"

class QObject;
class QWidget;

namespace vn::desktoptheme {

// Puts `theme` on `scope` for everything below it; a widget scope also gets the
// theme's colours as its QPalette, so stock Qt widgets match.
void installVnTheme(QObject* scope, VnTheme theme);
// The kit theme in force at `context`; the light theme when none is installed.
const VnTheme& vnThemeOf(const QObject* context);

struct VnContext {
  // The palette the current theme carries, or the light palette when it carries none.
  static const VnPalette& vn(const QObject* context);
};

struct VnTypeContext {
  static VnType type(const QObject* context) { return VnType(VnContext::vn(context)); }
};

}  // namespace vn::desktoptheme
