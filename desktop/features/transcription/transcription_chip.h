// A book's transcription state in one pill, with the one action that fits it
// (transcribe, pause, resume, retry); busy texts shimmer.
#pragma once

#include <QWidget>

#include <optional>

#include "desktop/data/repositories/library_models.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/services/registry.h"

namespace vn::kit {
class ShimmerText;
}

namespace vn::transcription {

enum class ChipLead { none, icon, ring };
enum class ChipAction { none, start, pause, resume };

// What the chip shows for a book, its job and the jobs service.
struct TranscriptionChipState {
  QString text;
  ChipLead lead = ChipLead::none;
  kit::VnIcon icon;
  // The fraction behind the percentage and the ring.
  double fraction = 0;
  bool busy = false;
  QString actionLabel;
  ChipAction action = ChipAction::none;
  bool unavailable = false;
  bool disabled = false;
  QString tooltip;
  repositories::TranscriptStatus status = repositories::TranscriptStatus::none;

  bool hasAction() const { return action != ChipAction::none; }
  // The chip's label for screen readers: the text, then the action.
  QString semanticLabel() const;
  QColor chipColor(const desktoptheme::VnPalette& p) const;
  QColor textColor(const desktoptheme::VnPalette& p) const;
  QColor iconColor(const desktoptheme::VnPalette& p) const;
};

TranscriptionChipState transcriptionChipState(const repositories::Book& book,
                                              const std::optional<repositories::TranscriptionJob>& job, bool available,
                                              const std::optional<QString>& unavailableReason);

// Keyed "transcription-chip"; its ring is keyed "transcription-ring".
class TranscriptionChip final : public kit::VnPressable {
 public:
  static constexpr qreal kMinHeight = 32;
  static constexpr qreal kPaddingX = 12;
  static constexpr qreal kLead = 16;
  static constexpr qreal kGap = 8;

  TranscriptionChip(services::Registry& registry, repositories::Book book, QWidget* parent = nullptr);
  void setBook(repositories::Book book);
  const TranscriptionChipState& chipState() const { return state_; }
  // The ring's shown value, 0..100.
  double ringValue() const;
  kit::ShimmerText* shimmer() const { return shimmer_; }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;
  void changeEvent(QEvent* event) override;

 private:
  class Lead;
  class Label;
  void watchJob();
  void refresh();
  void run();

  services::Registry& registry_;
  repositories::Book book_;
  std::optional<repositories::TranscriptionJob> job_;
  TranscriptionChipState state_;
  services::Subscription subscription_;
  Lead* lead_;
  Label* text_;
  kit::ShimmerText* shimmer_;
  Label* action_;
  kit::AnimatedValue hover_;
};

}  // namespace vn::transcription
