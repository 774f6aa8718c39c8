// The pieces every settings pane is built from: a titled group of setting
// rows, a labelled field, a switch and a drop-down list wired to one value,
// and a pane that rebuilds itself whenever the settings change.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vn::services {
class Registry;
}

namespace vn::kit {
class VnToggle;
class VnComboBoxView;
}  // namespace vn::kit

namespace vn::settingspanes {

// A group of rows; a group that is not first keeps 32 above it, and its last
// setting row draws no divider.
class SettingsGroup final : public QWidget {
 public:
  static constexpr int kGap = 32;
  SettingsGroup(const std::optional<QString>& title, const std::vector<QWidget*>& rows, bool first,
                QWidget* parent = nullptr);
};

// A label in medium weight, the child under it, then a small help text.
class LabeledField final : public QWidget {
 public:
  LabeledField(const QString& label, const QString& help, QWidget* child, QWidget* parent = nullptr);
};

// A switch showing `value`; `onChanged` hears the new value.
kit::VnToggle* makeToggle(bool value, const QString& label, std::function<void(bool)> onChanged, QWidget* parent);

// A drop-down list of labelled integer values showing `current` (the first
// item when it is none of them); `onChanged` hears a chosen value.
struct ListItem {
  int value;
  QString label;
};
kit::VnComboBoxView* makeList(const std::vector<ListItem>& items, int current, std::function<void(int)> onChanged,
                              QWidget* parent, int width = 160);

// A pane whose content is built by `build` and built again on every change
// of the settings (and of whatever `watch` adds).
class RebuildingPane : public QWidget {
 public:
  RebuildingPane(services::Registry& registry, QWidget* parent);
  // Builds the content now and again when asked.
  void rebuild();

 protected:
  // Fills `column` with the pane's parts.
  virtual void build(QVBoxLayout* column) = 0;
  services::Registry& registry_;

 private:
  QVBoxLayout* outer_;
  QWidget* content_ = nullptr;
};

}  // namespace vn::settingspanes
