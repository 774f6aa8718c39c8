// The theme carried on a window and found again from any widget below it.
#include "desktop/theme/vn_context.h"

#include <QWidget>

#include "shared/core/services/ambient.h"

namespace vn::desktoptheme {

using services::lookupAmbient;
using services::provideAmbient;

void installVnTheme(QObject* scope, VnTheme theme) {
  // The theme is in place before the palette changes, so widgets that
  // restyle on the palette change read the new theme.
  const QPalette palette = theme.toQPalette();
  provideAmbient(scope, std::move(theme));
  if (auto* w = qobject_cast<QWidget*>(scope)) w->setPalette(palette);
}

const VnTheme& vnThemeOf(const QObject* context) {
  if (const VnTheme* t = lookupAmbient<VnTheme>(context)) return *t;
  static const VnTheme fallback = buildVnTheme(VnPalette::light());
  return fallback;
}

const VnPalette& VnContext::vn(const QObject* context) {
  const VnTheme* t = lookupAmbient<VnTheme>(context);
  if (t != nullptr && t->palette) return *t->palette;
  return VnPalette::light();
}

}  // namespace vn::desktoptheme
