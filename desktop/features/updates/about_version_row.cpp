// The version row.
#include "desktop/features/updates/about_version_row.h"

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/vn_panes.h"
#include "shared/core/services/registry.h"

#include <QHBoxLayout>

namespace vn::updates {

using desktoptheme::VnContext;
using desktoptheme::VnType;

QString versionText(const QString& version, platform::VnPlatform platform) {
  return version + (platform == platform::VnPlatform::macos ? QStringLiteral(" for Mac") : QStringLiteral(" for Windows"));
}

AboutVersionRow::AboutVersionRow(services::Registry& registry, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("about-version-row"));
  const VnType type(VnContext::vn(parent));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = kit::makeStyledLabel(QStringLiteral("Version"), type.caption().withColor(type.palette().textSecondary), this);
  label->setFixedWidth(kLabelWidth);
  row->addWidget(label);
  auto* text = kit::makeStyledLabel(
      versionText(QString::fromLatin1(kRunningVersion), registry.read(platform::vnPlatformProvider)), type.body(), this);
  text->setObjectName(QStringLiteral("about-version"));
  row->addWidget(text, 1);
}

}  // namespace vn::updates
