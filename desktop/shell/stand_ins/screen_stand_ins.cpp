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

StandInPage::StandInPage(const QString& key, const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(16);
  column->addWidget(kit::makeStyledLabel(title, VnTypeContext::type(this).h1(), this));
  column->addStretch(1);
}

InsightsPage::InsightsPage(services::Registry&, QWidget* parent)
    : StandInPage(QStringLiteral("insights-page"), QStringLiteral("Insights"), parent) {}

OverlayStandIn::OverlayStandIn(const QString& key, QWidget* parent) : QWidget(parent) {
  setObjectName(key);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace vn::standins
