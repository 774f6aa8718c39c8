// The transcription chip: its state table and the pill that shows it.
#include "desktop/features/transcription/transcription_chip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::transcription {

using desktoptheme::VnContext;
using desktoptheme::VnPalette;
using formatting::formatPercent;
using kit::drawBox;
using kit::drawText;
using kit::measureText;
using kit::mix;
using kit::paintIcon;
using kit::ShimmerStrength;
using kit::ShimmerText;
using kit::shimmerHighlight;
using kit::VnPressable;
using kit::VnStates;
using kit::withAlpha;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;
namespace icons = kit::icons;

namespace {

// Ring width in pixels. Half of it is also the inset that keeps the ring inside the lead's square,
// so a wider stroke makes the drawn circle smaller.
constexpr qreal kRingStroke = 2;
constexpr qreal kRingTrackAlpha = 0.35;
constexpr qreal kFontSize = 13;
constexpr int kFontWeight = 500;
theme::VnTextStyle chipText(const QObject* context, const QColor& color) {
  // Tabular figures give every digit the same width, so a percentage counting up does not make the
  // text jitter. Measuring and painting both go through this style, and the widths stay right only
  // while they share it.
  auto style = desktoptheme::VnTypeContext::type(context).tabular().withSize(kFontSize).withWeight(kFontWeight).withColor(color);
  style.tabularFigures = true;
  return style;
}

}  // namespace

QString TranscriptionChipState::semanticLabel() const {
  // With an action the two parts read as two sentences, such as "Waiting for another window.
  // Pause". Without one the text stands alone, with no trailing full stop.
  return actionLabel.isEmpty() ? text : text + QStringLiteral(". ") + actionLabel;
}

QColor TranscriptionChipState::chipColor(const VnPalette& p) const { return disabled ? p.textTertiary : p.accent; }

QColor TranscriptionChipState::textColor(const VnPalette& p) const {
  // The muted colour of a busy text is also the shimmer's base colour, because refresh() passes
  // this same result to both.
  return disabled || busy ? p.textMuted : p.textPrimary;
}

QColor TranscriptionChipState::iconColor(const VnPalette& p) const {
  // Failed and queued are tested before chipColor() looks at disabled, so a failed chip keeps its
  // danger icon even while its retry cannot be pressed.
  if (status == TranscriptStatus::failed) return p.danger;
  if (status == TranscriptStatus::queued) return p.textMuted;
  return chipColor(p);
}

// Works only from its arguments, so equal input gives equal output. The switch picks text, lead
// and action for the status; the steps after it decide whether that action may be used and what
// the tooltip says.
TranscriptionChipState transcriptionChipState(const repositories::Book& book,
                                              const std::optional<repositories::TranscriptionJob>& job, bool available,
                                              const std::optional<QString>& unavailableReason) {
  TranscriptionChipState s;
  // A live job overrides the status stored with the book. Without a job the stored status still
  // applies, but the progress is 0, so a book stored as partial shows an empty ring.
  s.status = job ? job->status : book.transcript;
  const double progress = job ? job->progress : 0;
  const auto withPercent = [](const char* text, double fraction) {
    return QString::fromLatin1(text) + formatPercent(fraction);
  };
  // Sets label and action together, since hasAction() looks only at the action while the chip and
  // the screen reader text show the label.
  const auto act = [&s](const char* label, ChipAction action) {
    s.actionLabel = QString::fromLatin1(label);
    s.action = action;
  };
  switch (s.status) {
    case TranscriptStatus::none:
      s.text = QStringLiteral("No transcript yet");
      act("Transcribe", ChipAction::start);
      break;
    case TranscriptStatus::queued:
      // Queued offers no action in either branch, so the chip cannot be pressed until the status
      // changes. A queued book without a job takes the waiting branch.
      if (job && job->phase == TranscriptionPhase::downloadingModel) {
        // The download may not have reported anything yet; the ring then starts at 0.
        s.fraction = job->modelDownload ? job->modelDownload->fraction : 0;
        s.text = withPercent("Downloading the model ", s.fraction);
        s.lead = ChipLead::ring;
        s.busy = true;
      } else {
        s.text = QStringLiteral("Waiting to start");
        s.lead = ChipLead::icon;
        s.icon = icons::clock;
      }
      break;
    case TranscriptStatus::running:
      // Set before the phase is looked at, so each kind of running state can be paused, including
      // waiting and preparing.
      act("Pause", ChipAction::pause);
      if (job && job->phase == TranscriptionPhase::waitingOtherWindow) {
        s.text = QStringLiteral("Waiting for another window");
      } else if (job && job->phase == TranscriptionPhase::preparing && job->progress == 0) {
        s.text = QStringLiteral("Getting ready");
        s.busy = true;
      } else {
        s.fraction = progress;
        s.text = withPercent("Transcribing ", s.fraction);
        s.lead = ChipLead::ring;
        s.busy = true;
      }
      break;
    case TranscriptStatus::paused:
      s.fraction = progress;
      s.text = withPercent("Paused ", s.fraction);
      s.lead = ChipLead::ring;
      act("Resume", ChipAction::resume);
      break;
    case TranscriptStatus::partial:
      s.fraction = progress;
      s.text = withPercent("Partly transcribed ", s.fraction);
      s.lead = ChipLead::ring;
      act("Resume", ChipAction::resume);
      break;
    case TranscriptStatus::synced:
      s.text = QStringLiteral("Transcript synced");
      s.lead = ChipLead::icon;
      s.icon = icons::check;
      break;
    case TranscriptStatus::failed:
      s.text = QStringLiteral("Couldn't transcribe");
      s.lead = ChipLead::icon;
      s.icon = icons::exclamation;
      act("Retry", ChipAction::start);
      break;
  }
  // Copying: the audio is still on its way into the library.
  const bool copying = book.importProgress.has_value() && !book.importError.has_value();
  // Availability matters only where there is something to press: a synced book stays enabled even
  // when the service is not available.
  s.unavailable = s.hasAction() && !available;
  s.disabled = s.unavailable || (s.hasAction() && copying);
  // The service's reason comes before the copying hint, because the end of the copy would not make
  // the action usable while the service is unavailable.
  if (s.unavailable) {
    s.tooltip = unavailableReason.value_or(QStringLiteral("Transcription is not available."));
  } else if (copying && s.hasAction()) {
    s.tooltip = QStringLiteral("Available once the book has finished copying");
  } else {
    // Without an action the tooltip repeats the full text, which the chip itself may have
    // shortened.
    s.tooltip = s.hasAction() ? s.actionLabel : s.text;
  }
  return s;
}

// The ring or the icon before the text.
class TranscriptionChip::Lead final : public QWidget {
 public:
  explicit Lead(TranscriptionChip* chip) : QWidget(chip), chip_(chip) {
    // Mouse events pass through to the chip, so a click or hover on the ring counts as one on the
    // pill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(static_cast<int>(kLead), static_cast<int>(kLead));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    const auto& s = chip_->chipState();
    if (s.lead == ChipLead::icon) {
      paintIcon(p, s.icon, rect(), kLead, s.iconColor(palette));
      return;
    }
    // Qt centres a pen on its path. Moving the box in by half the stroke keeps the outer edge from
    // being cut off at the widget's border.
    const QRectF box = QRectF(rect()).adjusted(kRingStroke / 2, kRingStroke / 2, -kRingStroke / 2, -kRingStroke / 2);
    p.setPen(QPen(withAlpha(palette.textDisabled, kRingTrackAlpha), kRingStroke));
    p.drawEllipse(box);
    const double value = chip_->ringValue();
    // At 0 only the pale track is drawn.
    if (value <= 0) return;
    // A flat cap ends the arc exactly at its angle; a round one would stick out past it and show
    // too much progress.
    p.setPen(QPen(s.chipColor(palette), kRingStroke, Qt::SolidLine, Qt::FlatCap));
    // Qt counts angles in sixteenths of a degree from three o'clock, counter-clockwise. The start
    // of 90 * 16 is therefore twelve o'clock, and the minus sign runs the arc clockwise: a value
    // of 25 gives a span of -1440, a quarter turn.
    p.drawArc(box, 90 * 16, -static_cast<int>(std::lround(value / 100.0 * 360 * 16)));
  }

 private:
  TranscriptionChip* chip_;
};

// One line of text in the chip's text style.
class TranscriptionChip::Label final : public QWidget {
 public:
  Label(QWidget* parent, bool elide) : QWidget(parent), elide_(elide) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored lets the layout squeeze an eliding label below its natural width, while a fixed one
    // keeps the width given in set().
    setSizePolicy(elide ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void set(const QString& text, const QColor& color) {
    text_ = text;
    color_ = color;
    // Rounded up, as a height cut to whole pixels could clip the glyphs.
    setFixedHeight(static_cast<int>(std::ceil(measureText(text_, chipText(this, color_)).height())));
    if (!elide_) setFixedWidth(naturalWidth());
    updateGeometry();
    update();
  }
  // The width of the whole text before any eliding. contentSizeHint() asks for it, so the chip
  // requests room for the full text even while it is shown shortened.
  int naturalWidth() const { return static_cast<int>(std::ceil(measureText(text_, chipText(this, color_)).width())); }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawText(p, rect(), Qt::AlignLeft | Qt::AlignVCenter, text_, chipText(this, color_), elide_);
  }

 private:
  bool elide_;
  QString text_;
  QColor color_;
};

// The child widgets have to exist before watchJob(), the last step, because it calls refresh() at
// once and that touches all of them.
TranscriptionChip::TranscriptionChip(services::Registry& registry, repositories::Book book, QWidget* parent)
    : VnPressable(parent), registry_(registry), book_(std::move(book)), hover_(this, 0) {
  setObjectName(QStringLiteral("transcription-chip"));
  setBorderRadius(999);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  lead_ = new Lead(this);
  lead_->setObjectName(QStringLiteral("transcription-ring"));
  text_ = new Label(this, true);
  text_->setObjectName(QStringLiteral("transcription-chip-text"));
  // The shimmer is built around the text label, so the row below holds the shimmer and not the
  // label. The colours given here are replaced by the first refresh().
  shimmer_ = new ShimmerText(text_, VnContext::vn(this).textMuted, shimmerHighlight(VnContext::vn(this)),
                             std::chrono::seconds(2), ShimmerStrength::strong, this);
  action_ = new Label(this, false);
  action_->setObjectName(QStringLiteral("transcription-chip-action"));
  auto* row = new QHBoxLayout(this);
  const int ring = static_cast<int>(kRingExtent);
  row->setContentsMargins(ring + static_cast<int>(kPaddingX), ring, ring + static_cast<int>(kPaddingX), ring);
  row->setSpacing(static_cast<int>(kGap));
  row->addWidget(lead_, 0, Qt::AlignVCenter);
  row->addWidget(shimmer_, 1, Qt::AlignVCenter);
  row->addWidget(action_, 0, Qt::AlignVCenter);
  watchJob();
}

void TranscriptionChip::setBook(repositories::Book book) {
  // Compared before the move overwrites book_. The same id keeps the subscription and the known
  // job and only redraws; another id needs a new subscription.
  const bool sameBook = book.id == book_.id;
  book_ = std::move(book);
  if (sameBook) {
    refresh();
  } else {
    watchJob();
  }
}

void TranscriptionChip::watchJob() {
  // Ends the old watch first, so that a late update for the previous book cannot land in job_.
  subscription_.cancel();
  const auto provider = repositories::transcriptionJobProvider(book_.id);
  // The value is an optional within an optional: the outer one is empty while the provider has no
  // value, the inner one when there is no job. Both become "no job".
  const auto latest = [](const services::AsyncValue<std::optional<repositories::TranscriptionJob>>& v) {
    return v.value ? *v.value : std::nullopt;
  };
  subscription_ = registry_.watch(provider, this, [this, latest](const auto& v) {
    job_ = latest(v);
    refresh();
  });
  // Fills job_ straight away instead of waiting for the first notification, which also drops the
  // job of the book shown before.
  job_ = latest(registry_.read(provider));
  refresh();
}

void TranscriptionChip::refresh() {
  const auto service = registry_.read(repositories::transcriptionServiceProvider);
  // Everything below reads state_, as do the ring's painting, the size hint and run(), so it is
  // replaced before any widget is updated.
  state_ = transcriptionChipState(book_, job_, service->available(), service->unavailableReason());
  const auto& palette = VnContext::vn(this);
  lead_->setVisible(state_.lead != ChipLead::none);
  lead_->setObjectName(state_.lead == ChipLead::ring ? QStringLiteral("transcription-ring") : QStringLiteral("transcription-icon"));
  lead_->update();
  text_->set(state_.text, state_.textColor(palette));
  shimmer_->setColors(state_.textColor(palette), shimmerHighlight(palette));
  shimmer_->setWorking(state_.busy);
  action_->set(state_.actionLabel, state_.chipColor(palette));
  action_->setVisible(state_.hasAction());
  setSemanticLabel(state_.semanticLabel());
  setToolTip(state_.tooltip);
  // The handler is removed, not just ignored, when nothing can be done. A disabled chip keeps its
  // action in state_, so run() relies on this check and does not test disabled itself.
  if (state_.disabled || !state_.hasAction()) {
    setOnPressed(nullptr);
  } else {
    setOnPressed([this] { run(); });
  }
  // Text, lead and action all change the wanted width, so the layout has to ask for the size hint
  // again.
  updateGeometry();
  update();
}

void TranscriptionChip::run() {
  // Reads the state as it is at the time of the press, so one handler serves each action.
  switch (state_.action) {
    case ChipAction::none: return;
    case ChipAction::start: {
      const auto flow = registry_.read(transcription::startTranscriptionProvider);
      // The start flow runs detached: this returns at once, and the chip changes only when the
      // watched job does.
      diagnostics::runDetached(flow(this, {book_.id, book_.title, book_.duration}));
      return;
    }
    case ChipAction::pause:
      diagnostics::runDetached(registry_.read(repositories::transcriptionServiceProvider)->pause(book_.id));
      return;
    case ChipAction::resume:
      diagnostics::runDetached(registry_.read(repositories::transcriptionServiceProvider)->resume(book_.id));
      return;
  }
}

void TranscriptionChip::changeEvent(QEvent* event) {
  // The base class handles the event first, so the refresh works on a control that has already
  // taken in the change.
  VnPressable::changeEvent(event);
  // A new theme reaches the chip as a palette change: every colour is the
  // theme's again, the shimmer's included.
  if (event->type() == QEvent::PaletteChange) refresh();
}

// Clamped, so a fraction slightly over 1 still draws one full turn and not more.
double TranscriptionChip::ringValue() const { return std::clamp(state_.fraction * 100, 0.0, 100.0); }

void TranscriptionChip::statesChanged() {
  hover_.animateTo(states().hovered ? 1 : 0, desktoptheme::VnMotion::of(this, desktoptheme::VnMotion::kControl));
}

void TranscriptionChip::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  // A radius of half the height gives round ends at any height. The fill slides between the two
  // palette colours as the hover value goes from 0 to 1.
  drawBox(p, content, content.height() / 2, mix(palette.hoverFill, palette.pressedFill, hover_.value()));
}

QSizeF TranscriptionChip::contentSizeHint() const {
  // Adds up the parts that are shown. A text of 120 with a ring and an action of 50 gives 24 + 120
  // + 24 + 8 + 50 = 226. These terms have to match the row's padding and spacing in the
  // constructor.
  qreal w = 2 * kPaddingX + text_->naturalWidth();
  if (state_.lead != ChipLead::none) w += kLead + kGap;
  if (state_.hasAction()) w += kGap + action_->naturalWidth();
  const qreal h = std::max<qreal>(kMinHeight, std::max<qreal>(kLead, text_->height()));
  return {std::ceil(w), h};
}

}  // namespace vn::transcription
