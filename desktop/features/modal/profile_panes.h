// The profile modal's own panes: Account and Listening.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "desktop/data/settings/app_settings.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vn::services {
class Registry;
}

namespace vn::modal {

// Replaces what `pane` shows (held by `built`) with a new page that starts
// with the pane header `title`, added to the pane's own column; answers the
// page's column.
QVBoxLayout* freshPane(QWidget* pane, QPointer<QWidget>& built, const QString& title);

// The avatar and name with a way to Settings, the display name and the companion.
class ProfileAccountPane final : public QWidget {
 public:
  static constexpr int kAvatar = 88;
  static constexpr int kNameWidth = 360;

  explicit ProfileAccountPane(services::Registry& registry, QWidget* parent = nullptr);
  ~ProfileAccountPane() override;
  QLineEdit* nameBox() const { return nameBox_; }

 private:
  void rebuild();
  void saveName();
  void showUnsaved();

  services::Registry& registry_;
  QVBoxLayout* column_;
  QWidget* nameField_;
  QLineEdit* nameBox_;
  QLabel* unsaved_ = nullptr;
  QPointer<QWidget> built_;
  std::shared_ptr<settings::SettingsRepository> repository_;
  // The text typed and not yet saved with Enter, and the window to tell.
  QString pendingName_;
  QPointer<QWidget> window_;
};

// The three figures, beside the reading nook when there is a companion; the
// recent badges; the way to Insights.
class ProfileListeningPane final : public QWidget {
 public:
  static constexpr int kNookMost = 336;
  static constexpr double kNookShare = 0.58;
  static constexpr int kNookGap = 24;

  explicit ProfileListeningPane(services::Registry& registry, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  void sizeNook();

  services::Registry& registry_;
  QPointer<QWidget> built_;
  QPointer<QWidget> nook_;
};

}  // namespace vn::modal
