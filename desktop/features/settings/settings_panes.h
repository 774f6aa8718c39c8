// The settings modal's own panes: reading profile, appearance, playback,
// library and about. Each reads the settings and changes one field at a time
// through SettingsNotifier::update.
#pragma once

#include "desktop/data/settings/app_settings.h"
#include "desktop/features/settings/settings_layout.h"

#include <functional>
#include <vector>

namespace vn::settingspanes {

// The fonts each profile offers, its default first.
std::vector<settings::ReadingFont> fontsOffered(prefs::AccessibilityProfile profile);
// The preview's text size: 0.42 × the profile's caption size, within 20..46.
double previewSize(prefs::AccessibilityProfile profile);
// "1×", "1.15×": two decimals, trailing zeros and point dropped.
QString formatSpeed(double speed);
// The About pane's "Headings" credit: the first heading family that is
// installed here, with its licence.
QString headingsCredit();

class ReadingProfilePane final : public RebuildingPane {
 public:
  static constexpr int kCardsInRowFrom = 560;
  ReadingProfilePane(services::Registry& registry, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool inRow_ = true;
};

class AppearancePane final : public RebuildingPane {
 public:
  AppearancePane(services::Registry& registry, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;
};

class PlaybackPane final : public RebuildingPane {
 public:
  PlaybackPane(services::Registry& registry, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;
};

class SettingsLibraryPane final : public RebuildingPane {
 public:
  SettingsLibraryPane(services::Registry& registry, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;
};

class AboutPane final : public RebuildingPane {
 public:
  AboutPane(services::Registry& registry, std::function<void()> showNotices, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;

 private:
  std::function<void()> showNotices_;
};

}  // namespace vn::settingspanes
