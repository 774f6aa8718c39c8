// The phone-view theme around a shared element.
#include "desktop/features/playback/phone_widget_host.h"

#include <QEvent>
#include <QVBoxLayout>

#include "desktop/theme/vn_context.h"
#include "shared/theme/vn_colors.h"

namespace vn::playback {

// Gives one child widget the phone app's theme in the light or dark form that matches the desktop
// around it, and passes the child's size rules through.
PhoneWidgetHost::PhoneWidgetHost(QWidget* child, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phone-widget-host"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  applyTheme();
  if (child) setChild(child);
}

// Takes ownership and deletes the former child first, so the argument must be neither null nor the
// current child.
void PhoneWidgetHost::setChild(QWidget* child) {
  delete child_;
  child_ = child;
  setSizePolicy(child_->sizePolicy());
  layout()->addWidget(child_);
}

bool PhoneWidgetHost::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }

int PhoneWidgetHost::heightForWidth(int width) const { return child_ ? child_->heightForWidth(width) : 0; }

void PhoneWidgetHost::applyTheme() {
  dark_ = desktoptheme::VnContext::vn(this).brightness == theme::Brightness::dark;
  theme::AppTheme phone = dark_ ? theme::AppTheme::dark() : theme::AppTheme::light();
  phone.fontFamily = QStringLiteral("Inter");
  theme::provideAppTheme(this, phone);
}

void PhoneWidgetHost::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new palette or parent can change the brightness found from the surroundings, so both provide
  // the theme anew; the child is repainted only when light and dark swap.
  if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ParentChange) return;
  const bool wasDark = dark_;
  applyTheme();
  if (wasDark != dark_ && child_) child_->update();
}

}  // namespace vn::playback
