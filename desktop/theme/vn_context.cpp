// The theme carried on a window and found again from any widget below it.
#include "desktop/theme/vn_context.h"

#include <QCoreApplication>
#include <QToolTip>
#include <QWidget>

#include "shared/core/services/ambient.h"

namespace vn::desktoptheme {

using services::lookupAmbient;
using services::provideAmbient;

namespace {

// No theme above `scope`: it is the window's own, not one part's (the reader's).
bool outermost(const QObject* scope) {
  for (const QObject* o = scope->parent(); o != nullptr; o = o->parent()) {
    if (services::detail::directCell<VnTheme>(o)) return false;
  }
  return true;
}

}  // namespace

void installVnTheme(QObject* scope, VnTheme theme) {
  // The theme is in place before the palette changes, so widgets that
  // restyle on the palette change read the new theme.
  const QPalette palette = theme.toQPalette();
  // The window's theme is the application's too: a view built before it is
  // placed under the window reads the same colours, not the light ones.
  QCoreApplication* app = QCoreApplication::instance();
  const bool windowsOwn = app && scope != app && outermost(scope);
  auto* widget = qobject_cast<QWidget*>(scope);
  if (windowsOwn) {
    provideAmbient<VnTheme>(app, theme);
    // Tooltips are windows of their own and read only the toolkit's tooltip
    // palette and font: the window's theme sets both, so a tip is drawn in
    // the theme's colours rather than the toolkit's pale yellow.
    if (widget) {
      QToolTip::setPalette(palette);
      QToolTip::setFont(theme.tooltip.text.font());
    }
  }
  provideAmbient(scope, std::move(theme));
  if (!widget) return;
  widget->setPalette(palette);
  // What the window holds beside the themed view (the flyouts and cards laid
  // over the whole window) learns of the change as a palette change too.
  QWidget* window = widget->window();
  if (windowsOwn && window != widget) window->setPalette(palette);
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
