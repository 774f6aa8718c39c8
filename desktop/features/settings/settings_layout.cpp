// The settings panes' shared pieces.
#include "desktop/features/settings/settings_layout.h"

#include "desktop/data/settings/app_settings.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_toggle.h"
#include "shared/core/services/registry.h"

#include <QVBoxLayout>

namespace vn::settingspanes {

using desktoptheme::VnContext;
using desktoptheme::VnType;

// Supplies the shared parts of the settings panes and the cycle that keeps a pane in step with the
// settings. A control made here reports a new value through its callback; once the callback has
// changed the settings, the watch in RebuildingPane builds a fresh content widget and swaps it for
// the old one. Controls thus start from a stored value and need no updating in place.
SettingsGroup::SettingsGroup(const std::optional<QString>& title, const std::vector<QWidget*>& rows, bool first,
                             QWidget* parent)
    : QWidget(parent) {
  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, first ? 0 : kGap, 0, 0);
  column->setSpacing(0);
  if (title) {
    auto* label = kit::makeStyledLabel(*title, type.caption().withColor(type.palette().textSecondary), this);
    column->addWidget(label);
    column->addSpacing(4);
  }
  kit::SettingRow* last = nullptr;
  for (QWidget* row : rows) {
    row->setParent(this);
    column->addWidget(row);
    // Only setting rows have a divider to hide, so the last of them is remembered even when
    // another kind of widget follows it.
    if (auto* setting = dynamic_cast<kit::SettingRow*>(row)) last = setting;
  }
  if (last) last->setShowDivider(false);
}

LabeledField::LabeledField(const QString& label, const QString& help, QWidget* child, QWidget* parent)
    : QWidget(parent) {
  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(kit::makeStyledLabel(label, type.body().withWeight(500), this));
  child->setParent(this);
  column->addWidget(child);
  column->addWidget(kit::makeStyledLabel(help, type.caption().withColor(type.palette().textSecondary), this, true));
}

kit::VnToggle* makeToggle(bool value, const QString& label, std::function<void(bool)> onChanged, QWidget* parent) {
  auto* toggle = new kit::VnToggle(parent);
  toggle->setValue(value);
  toggle->setLabel(label);
  // Set after the value, so the starting value cannot reach the handler as if the user had changed
  // it.
  toggle->setOnChanged(std::move(onChanged));
  return toggle;
}

kit::VnComboBoxView* makeList(const std::vector<ListItem>& items, int current, std::function<void(int)> onChanged,
                              QWidget* parent, int width) {
  auto* list = new kit::VnComboBoxView(parent);
  list->setFixedWidth(width);
  list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Stays 0 when no item matches. If two items share the value, the later one is selected.
  int index = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    list->addItem(items[i].label, items[i].value);
    if (items[i].value == current) index = static_cast<int>(i);
  }
  list->setCurrentIndex(index);
  // `activated` is sent for a user's choice only, so the setCurrentIndex above or a later one in
  // code does not call the handler.
  QObject::connect(list, qOverload<int>(&QComboBox::activated), list, [list, onChanged = std::move(onChanged)](int i) {
    if (i >= 0 && onChanged) onChanged(list->itemData(i).toInt());
  });
  return list;
}

// Does not build yet: `build` is pure virtual at this point, so a subclass calls rebuild from its
// own constructor.
RebuildingPane::RebuildingPane(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  registry_.watch(settings::settingsProvider, this, [this](const settings::AppSettings&) { rebuild(); });
}

void RebuildingPane::rebuild() {
  auto* next = new QWidget(this);
  auto* column = new QVBoxLayout(next);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The new content is filled before the swap, so the old one keeps its place in the layout until
  // the new one is complete.
  build(column);
  column->addStretch(1);
  if (content_) {
    // Takes over the old widget's place but does not delete it, which is why it is hidden and
    // released here.
    outer_->replaceWidget(content_, next);
    // Later: a control of the old content may be the one whose change rebuilt it.
    content_->hide();
    content_->deleteLater();
  } else {
    outer_->addWidget(next);
  }
  content_ = next;
}

}  // namespace vn::settingspanes
