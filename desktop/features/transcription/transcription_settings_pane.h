// Settings > Transcription: what this computer offers, the model and the
// graphics-card choice, the speed card with automatic transcription of new
// books, and the model files. Also ChoiceCard, the selectable card of the
// settings panes.
#pragma once

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vn::services {
class Registry;
}

namespace vn::transcription {

struct ModelDownloadView;

// A card that shows whether it is chosen: raised with an accent border when
// selected, raised while hovered (over 150 ms, at once with reduced motion);
// a press calls `onTap` (none: inert). To assistive technology it is a radio
// button, checked while selected. The cards under one widget marked with
// `markGroup` are one choice: the arrow keys move the choice among its
// actionable cards, wrapping at the ends.
class ChoiceCard final : public kit::VnPressable {
 public:
  static constexpr int kRadius = 12;

  ChoiceCard(bool selected, std::function<void()> onTap, const QString& label, QWidget* parent = nullptr);
  // Makes `group` the named container of the cards inside it.
  static void markGroup(QWidget* group, const QString& name);
  bool selected() const { return selected_; }
  // 0 on the card surface, 1 raised.
  qreal raised() const { return raised_.value(); }
  // The caller's content goes in here; inner space 18 across, 14 down.
  QVBoxLayout* body() const { return body_; }
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  QSizeF contentSizeHint() const override;
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  void statesChanged() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool selected_;
  kit::AnimatedValue raised_;
  QVBoxLayout* body_;
};

class SettingsTranscriptionPane final : public QWidget {
 public:
  explicit SettingsTranscriptionPane(services::Registry& registry, QWidget* parent = nullptr);

 private:
  void rebuild();
  void onDownload(const ModelDownloadView& view);
  QWidget* buildHardware(QWidget* parent);
  QWidget* buildModels(QWidget* parent, const QString& groupName);
  QWidget* buildModelCard(QWidget* parent, const QString& id, bool selected, bool enabled, bool anyDownload);
  QWidget* buildDevices(QWidget* parent, const QString& groupName);
  QWidget* buildAutomatic(QWidget* parent);

  services::Registry& registry_;
  QVBoxLayout* dynamic_;  // the parts rebuilt from settings, plan and downloads
  QWidget* content_ = nullptr;
  QVBoxLayout* automatic_;
  QWidget* automaticContent_ = nullptr;
  std::optional<QString> downloading_;  // the model of the last active download
};

}  // namespace vn::transcription
