// Toast insertion, timing and the standard card.
#include "desktop/ui/kit/overlays/vn_toast.h"

#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/overlays/keep_clear.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnType;

namespace {

// Shows a short-lived card over a window and removes it again. The standard builder assembles
// icon, texts and buttons and passes them as a function to the generic one, which finds the window
// and creates a VnToastEntry as its child. The entry calls that function, holds the card at
// opacity zero, then fades it in and starts its lifetime. The buttons and the timer both end in
// close(), which takes effect once and deletes the entry after the fade-out. place() can run at
// any time before removal, because the window may be resized meanwhile.
constexpr int kCardMaxWidth = 460;
constexpr qreal kCardRadius = 12;
constexpr qreal kToneIcon = 20;
constexpr int kToneGap = 12;
constexpr int kActionGap = 8;
constexpr qreal kDismissIcon = 16;
constexpr int kPadLeft = 16, kPadTop = 12, kPadRight = 8, kPadBottom = 12;
constexpr int kDismissBox = 36;  // the icon button's own box
constexpr int kTitleLines = 4;
constexpr int kMessageLines = 6;

class ToneIcon final : public QWidget {
 public:
  ToneIcon(VnToastTone tone, QWidget* parent) : QWidget(parent), tone_(tone) {
    setFixedSize(static_cast<int>(kToneIcon), static_cast<int>(kToneIcon));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Looked up at each paint rather than stored, so a repaint uses the palette in force at that
    // moment.
    const auto& palette = VnContext::vn(this);
    const QColor color = tone_ == VnToastTone::success ? palette.accent
                         : tone_ == VnToastTone::error ? palette.danger
                                                       : palette.textPrimary;
    const VnIcon glyph = tone_ == VnToastTone::success ? icons::check
                         : tone_ == VnToastTone::error ? icons::exclamation
                                                       : icons::info;
    // A radius of half the side, 10 on a 20-pixel square, turns the box into a disc.
    drawBox(p, rect(), kToneIcon / 2, color);
    paintIcon(p, glyph, rect(), kToneIcon * 0.6, palette.canvas);
  }

 private:
  VnToastTone tone_;
};

// A wrapped label of `text` cut with "…" to about `lines` lines of the
// card's text column; the whole text is its tooltip when cut.
QLabel* shortLabel(const QString& text, const theme::VnTextStyle& style, int lines, QWidget* card) {
  // Measured for a card without an action. An action button narrows the column, so the label can
  // then wrap to more lines than `lines`.
  const QString shown = cutToLines(text, style.font(), vnToastTitleWidth(), lines);
  QLabel* label = makeStyledLabel(shown, style, card, true);
  if (shown != text) label->setToolTip(text);
  return label;
}

// Looks at the last character only: a closing quote or a space after the full stop counts as an
// unfinished sentence.
bool endsSentence(const QString& s) {
  return s.endsWith(u'.') || s.endsWith(u'!') || s.endsWith(u'?') || s.endsWith(QChar(0x2026));
}

}  // namespace

// Absent and empty parts leave no trace, not even a separator. For example "Saved", nothing,
// "Done!" and "Undo" give "Saved. Done! Undo".
QString spokenToastText(const std::vector<std::optional<QString>>& parts) {
  QString out;
  for (const auto& part : parts) {
    if (!part || part->isEmpty()) continue;
    if (out.isEmpty()) {
      out = *part;
      continue;
    }
    if (!endsSentence(out)) out += u'.';
    out += u' ' + *part;
  }
  return out;
}

VnToastEntry::VnToastEntry(QWidget* window, const ToastCardBuilder& builder, std::chrono::milliseconds lifetime)
    : QWidget(window), lifetime_(lifetime) {
  setObjectName(QStringLiteral("vn-toast"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // The dismiss function may be kept longer than the entry lives; the QPointer is null by then and
  // the call does nothing. The builder must not call it while still building, since close() needs
  // opacity_ and fade_, which are created below.
  QPointer<VnToastEntry> self(this);
  card_ = builder(this, [self] {
    if (self) self->close();
  });
  if (card_) l->addWidget(card_);
  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(0);
  setGraphicsEffect(opacity_);
  fade_ = new QPropertyAnimation(opacity_, "opacity", this);
  fade_->setDuration(static_cast<int>(kFade.count()));
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  window->installEventFilter(this);
  floatClear(this, [this] { place(); });
  // Shown and raised by its placing, unless something it keeps clear of leaves no room.
  place();
  // The timed life begins once, with the entry's first appearance.
  started_ = true;
  // With a lifetime of 4000 ms the fade-in starts at 200 ms, close() runs at 4200 ms and the entry
  // goes at 4400 ms. Having `this` as context drops the timers if the window deletes the entry
  // first.
  QTimer::singleShot(kFade, this, [this] {
    // A toast dismissed during the first wait must not fade in again.
    if (gone() || closing_) return;
    setHidden(false);
    // A zero lifetime still lets the card finish fading in before it fades out.
    QTimer::singleShot(std::max(lifetime_, kFade), this, [this] { close(); });
  });
}

VnToastEntry::~VnToastEntry() = default;

// Changes the opacity only, not the widget's visibility as QWidget's function of the same name
// does. Starting from the current opacity lets a fade that is interrupted turn round without a
// jump.
void VnToastEntry::setHidden(bool hidden) {
  hidden_ = hidden;
  fade_->stop();
  fade_->setStartValue(opacity_->opacity());
  fade_->setEndValue(hidden ? 0.0 : 1.0);
  fade_->start();
}

void VnToastEntry::close() {
  if (gone() || closing_) return;
  // Set before the fade, so the lifetime timer firing after a press on a button finds the work
  // already under way.
  closing_ = true;
  setHidden(true);
  QTimer::singleShot(kFade, this, [this] {
    if (gone()) return;
    // Set before hide(), so a resize arriving before the deferred deletion cannot place the entry
    // again.
    removed_ = true;
    hide();
    deleteLater();
  });
}

// In a window 1000 by 700 the area is 968 by 612 starting at (16, 64); its centre is at x = 499,
// so a card 460 wide gets its left edge at 269.
void VnToastEntry::place() {
  QWidget* w = parentWidget();
  if (!w || removed_) return;
  const QRect area = w->rect().adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
  QSize s = sizeHint().boundedTo(area.size());
  s.setWidth(std::min(s.width(), kCardMaxWidth));
  placeClear(this, QRect(QPoint(area.center().x() - s.width() / 2, area.top()), s), area);
}

void VnToastEntry::passOn(QMouseEvent* event) {
  QWidget* window = parentWidget();
  event->accept();
  if (!window) return;
  const QPoint at = mapTo(window, event->position().toPoint());
  // childAt() skips widgets with this attribute, so the lookup finds what lies beneath instead of
  // this entry. It is set back at once, or the card's own buttons would stop getting clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QWidget* below = window->childAt(at);
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  if (!below) below = window;
  // The local position is remapped to the receiver; scene and global positions stay as they were.
  // sendEvent() delivers before returning, so a copy on the stack is enough.
  QMouseEvent copy(event->type(), below->mapFrom(window, at), event->scenePosition(), event->globalPosition(),
                   event->button(), event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(below, &copy);
}

bool VnToastEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // The window still has to handle its own events, so none is swallowed here.
  return false;
}

// Returns null without a context. The window owns the entry, which deletes itself after closing,
// so a caller keeping the result should hold it in a QPointer.
VnToastEntry* showVnToastCard(QWidget* context, const ToastCardBuilder& builder, std::chrono::milliseconds duration) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  return new VnToastEntry(window, builder, duration);
}

VnToastCardFrame::VnToastCardFrame(QWidget* parent) : QWidget(parent) {
  setMaximumWidth(kCardMaxWidth);
  setAttribute(Qt::WA_StyledBackground, false);
}

void VnToastCardFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  drawBox(p, rect(), kCardRadius, palette.popover, palette.border);
}

// 460 - 16 - 8 - 20 - 12 - 8 - 36 = 360. The layout in showVnToast uses the same constants, so a
// change to its row must be repeated here.
double vnToastTitleWidth() {
  return kCardMaxWidth - kPadLeft - kPadRight - kToneIcon - kToneGap - kActionGap - kDismissBox;
}

VnToastEntry* showVnToast(QWidget* context, const QString& title, VnToastOptions o) {
  // An explicit tone wins over the error flag; with neither, the toast is a success.
  const VnToastTone tone = o.tone.value_or(o.error ? VnToastTone::error : VnToastTone::success);
  // A label without a callback, or a callback without a label, gives no button.
  const bool withAction = !o.actionLabel.isEmpty() && static_cast<bool>(o.onAction);
  const QString spoken = spokenToastText(
      {title, o.fileName, o.message, o.onAction ? std::optional<QString>(o.actionLabel) : std::nullopt});
  // Spoken through the announcer where asked; the card also carries the text
  // as its accessible name, so it is read when focused.
  if (o.announce) {
    const std::shared_ptr<Announcer> announcer = announcerFor(context);
    if (announcer->supported()) announcer->announce(context, spoken);
  }
  return showVnToastCard(
      context,
      [=](QWidget* parent, std::function<void()> dismiss) -> QWidget* {
        auto* card = new VnToastCardFrame(parent);
        card->setAccessibleName(spoken);
        const auto& p = VnContext::vn(parent);
        const VnType type(p);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(kPadLeft, kPadTop, kPadRight, kPadBottom);
        row->setSpacing(0);
        row->addWidget(new ToneIcon(tone, card), 0, Qt::AlignTop);
        row->addSpacing(kToneGap);
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        // A title or message from outside (a book's name) may be long: cut to a
        // few lines, whole in the tooltip and the spoken text, so the card
        // stays a short strip at the top instead of covering the page.
        col->addWidget(shortLabel(title, type.bodyStrong(), kTitleLines, card));
        auto detail = type.meta();
        detail.size = 13;
        detail.weight = 500;
        detail.color = p.textMuted;
        if (!o.fileName.isEmpty()) {
          auto* file = new VnFileNameText(o.fileName, card);
          file->setStyle(detail);
          col->addWidget(file);
        }
        if (!o.message.isEmpty()) col->addWidget(shortLabel(o.message, detail, kMessageLines, card));
        // The stretch gives the text all spare width and keeps the buttons at the right edge.
        row->addLayout(col, 1);
        if (withAction) {
          row->addSpacing(kActionGap);
          auto* action = new VnTextButton(o.actionLabel, card);
          action->setObjectName(QStringLiteral("toast-action"));
          // dismiss() only starts the fade, so the button and this closure still exist while run()
          // works.
          action->setOnPressed([dismiss, run = o.onAction] {
            dismiss();
            run();
          });
          row->addWidget(action, 0, Qt::AlignVCenter);
        }
        row->addSpacing(kActionGap);
        auto* close = new VnIconButton(icons::close, QStringLiteral("Dismiss"), card);
        close->setObjectName(QStringLiteral("toast-dismiss"));
        close->setIconSize(kDismissIcon);
        close->setIconColor(p.textTertiary);
        close->setOnPressed(dismiss);
        row->addWidget(close, 0, Qt::AlignTop);
        return card;
      },
      o.duration);
}

VnToastEntry* showVnErrorToast(QWidget* context, const QString& title, const QString& message) {
  VnToastOptions options;
  options.tone = VnToastTone::error;
  options.error = true;
  options.message = message;
  return showVnToast(context, title, options);
}

}  // namespace vn::kit
