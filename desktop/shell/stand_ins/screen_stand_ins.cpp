// Placeholder pages, reader and overlays.
#include "desktop/shell/stand_ins/screen_stand_ins.h"

#include <QPainter>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/state/search_focus.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/vn_fields.h"
#include "desktop/ui/kit/vn_paint.h"
#include "desktop/ui/kit/vn_panes.h"

namespace vn::standins {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using state::searchFocusProvider;

StandInPage::StandInPage(services::Registry& registry, const QString& key, const QString& title, bool withSearch,
                         QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(16);
  column->addWidget(kit::makeStyledLabel(title, VnTypeContext::type(this).h1(), this));
  if (withSearch) {
    auto* field = new kit::VnSearchField(QStringLiteral("Search"), this);
    field->setMaxWidth(480);
    search_ = field->lineEdit();
    registry_.read(searchFocusProvider)->attach(search_);
    column->addWidget(field, 0, Qt::AlignLeft);
  }
  column->addStretch(1);
}

StandInPage::~StandInPage() {
  if (search_) registry_.read(searchFocusProvider)->detach(search_);
}

DiscoverPage::DiscoverPage(services::Registry& registry, QWidget* parent)
    : StandInPage(registry, QStringLiteral("discover-page"), QStringLiteral("Discover"), true, parent) {}
InsightsPage::InsightsPage(services::Registry& registry, QWidget* parent)
    : StandInPage(registry, QStringLiteral("insights-page"), QStringLiteral("Insights"), false, parent) {}

OverlayStandIn::OverlayStandIn(const QString& key, QWidget* parent) : QWidget(parent) {
  setObjectName(key);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

BadgeUnlockHost::BadgeUnlockHost(std::chrono::milliseconds autoDismiss, QWidget* parent)
    : OverlayStandIn(QStringLiteral("badge-unlock-host"), parent), autoDismiss_(autoDismiss) {}

}  // namespace vn::standins
