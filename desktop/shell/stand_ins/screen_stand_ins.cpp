// Placeholder pages, reader and overlays.
#include "desktop/shell/stand_ins/screen_stand_ins.h"

#include <QPainter>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/vn_paint.h"
#include "desktop/ui/kit/vn_panes.h"

namespace vn::standins {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

// Prepares an overlay that draws nothing of its own: the key becomes its object name, and mouse
// events pass through it to whatever lies beneath.
OverlayStandIn::OverlayStandIn(const QString& key, QWidget* parent) : QWidget(parent) {
  setObjectName(key);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace vn::standins
