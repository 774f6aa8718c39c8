// The companion picker: a large live preview with the companion's name and
// temperament, the four disc colours, and the grid of the fourteen
// companions, all usable from the keyboard. Saving stores the choice through
// the settings repository and closes the dialog.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <vector>

#include "shared/core/companion/companion_spec.h"
#include "shared/core/services/registry.h"

class QLabel;

namespace vn::kit {
class CrossFadeSwitcher;
class VnChoiceKeys;
class VnPrimaryButton;
class VnSecondaryButton;
class VnIconButton;
}  // namespace vn::kit

namespace vn::desktopcompanion {

class CompanionAvatar;

// Shows the picker over the window of `context`, starting from the desktop
// profile's companion; completes once it has closed.
QCoro::Task<void> showCompanionPickerDialog(QWidget* context, services::Registry& registry);

// The overlay: a scrim over the whole window and the centred panel.
class CompanionPickerDialog final : public QWidget {
 public:
  static constexpr QSize kPanel{640, 500};
  static constexpr int kColumns = 7;
  static constexpr int kTransitionMs = 180;
  static constexpr int kFadeMs = 120;
  static constexpr int kReducedFadeMs = 100;
  static constexpr int kBreathMs = 3000;
  static constexpr double kSettleFrom = 0.92;

  CompanionPickerDialog(services::Registry& registry, std::optional<companion::CompanionSpec> initial,
                        QWidget* window);

  int selected() const { return sel_; }
  int tint() const { return tint_; }
  const QDateTime& since() const { return since_; }
  bool saving() const { return saving_; }
  bool keyboardNav() const { return keyboardNav_; }
  bool gridFocused() const { return gridFocused_; }
  std::optional<int> hoveredTile() const { return hoveredTile_; }
  bool breathing() const { return breath_->state() == QAbstractAnimation::Running; }
  bool settling() const { return settle_->state() == QAbstractAnimation::Running; }
  QWidget* panel() const { return panel_; }
  QWidget* grid() const;
  QWidget* tintRow() const;
  CompanionAvatar* preview() const;

  // Picks a tile (nothing for the current one or an index outside 0..13).
  void select(int index);
  void selectTint(int index);
  void save();
  // Fades out and goes; `closed` then fires once.
  void close();
  bool closing() const { return closing_; }
  void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  class Tile;
  class Grid;
  class Swatch;
  QCoro::Task<void> runSave();
  void refresh(bool companionChanged);
  void refreshPreview(bool companionChanged);
  void syncBreath();
  bool reduced() const;
  companion::CompanionSpec shownSpec() const;
  void pointerOnTile(int index, bool inside);
  void pickTile(int index);

  services::Registry& registry_;
  std::optional<companion::CompanionSpec> initial_;
  int sel_ = 0;
  int tint_ = 0;
  QDateTime since_;
  std::optional<int> hoveredTile_;
  bool saving_ = false;
  bool gridFocused_ = false;
  bool keyboardNav_ = false;
  bool appResumed_ = true;
  bool closing_ = false;
  std::function<void()> onClosed_;
  QVariantAnimation* breath_;
  QVariantAnimation* settle_;
  qreal settleValue_ = 1;
  QWidget* panel_ = nullptr;
  QWidget* previewRow_ = nullptr;
  kit::CrossFadeSwitcher* previewSwitch_ = nullptr;
  kit::CrossFadeSwitcher* nameSwitch_ = nullptr;
  kit::VnChoiceKeys* tintRow_ = nullptr;
  std::vector<Swatch*> swatches_;
  Grid* grid_ = nullptr;
  std::vector<Tile*> tiles_;
  kit::VnSecondaryButton* cancel_ = nullptr;
  kit::VnPrimaryButton* saveButton_ = nullptr;
  kit::VnIconButton* closeButton_ = nullptr;
  QPointer<QVariantAnimation> fade_;
  QPointer<QWidget> opener_;
};

}  // namespace vn::desktopcompanion
