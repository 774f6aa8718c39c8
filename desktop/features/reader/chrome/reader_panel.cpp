// The reader panel's two forms, their layout budget and their menus.
#include "desktop/features/reader/chrome/reader_panel.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/ui/playback/volume_panel.h"
#include "desktop/features/reader/chrome/panel_rules.h"
#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reader/chrome/reader_icons.h"
#include "desktop/features/reading/state/reader_text_styles.h"
#include "desktop/features/reading/state/reader_state.h"
#include "desktop/features/transcription/lip_status.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_slider.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPauseAnimation>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vn::reader {

using std::chrono::milliseconds;

namespace {

constexpr qreal kMediumSize = 13;
constexpr qreal kSmallSize = 12;
constexpr qreal kPadX = 16;
// Padding and the two rows take 6 + 32 + 64 = 102 of the full form's 108 px, which leaves 6 px
// below the transport row.
constexpr qreal kPadTop = 6;
constexpr qreal kScrubberRow = 32;
constexpr qreal kTransportRow = 64;
constexpr qreal kGap = 12;
// This has the same value as kControlGap in the budget. If the two differed, the budget would
// judge a side group by another width than the one laid out here.
constexpr qreal kPanelControlGap = 8;
// Play circle, two skip boxes and two gaps make 48 + 2 × 40 + 2 × 8 = 144, the kCentreCluster that
// panelBudget() subtracts. A change to one of these sizes has to be made there too.
constexpr qreal kPlayCircle = 48;
constexpr qreal kPillPlayCircle = 36;
constexpr qreal kSkipBox = 40;
constexpr qreal kSkipIcon = 24;
constexpr qreal kButtonBox = 36;
constexpr qreal kButtonIcon = 18;
constexpr qreal kValuePillHeight = 32;
constexpr qreal kPaneButtonHeight = 36;
constexpr int kMenuWidth = 200;
constexpr int kVolumeWidth = 300;
constexpr std::chrono::milliseconds kFade{150};
constexpr std::chrono::milliseconds kPillFadeDelay{100};  // 0.4 of the 250 ms collapse

theme::VnTextStyle medium(const QColor& c, bool tabular = false) { return chromeText(kMediumSize, 500, c, tabular); }

// The budget, the size hints and the layout all measure through this one function, so their widths
// agree for the same text and style.
double measure(const QString& text, const theme::VnTextStyle& style) { return playback::dockTextWidth(text, style); }

// One line of text drawn in a style, cut with an ellipsis when too long.
class ChromeText final : public QWidget {
 public:
  ChromeText(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    // Texts let the pointer through, so they do not block the widget they lie on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void set(const QString& text, const theme::VnTextStyle& style, Qt::Alignment align = Qt::AlignLeft) {
    text_ = text;
    style_ = style;
    align_ = align;
    // The full text is the accessible name even when the drawn one is cut.
    setAccessibleName(text);
    update();
  }
  // Drawn at `scale` of its size (a row shrunk to fit); the widget's own
  // size is set by its owner.
  void setScale(qreal scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
  }
  const QString& text() const { return text_; }
  QString shown() const {
    // The limit is the width in natural units, since the painter is scaled afterwards: a 50 px
    // widget at scale 0.5 has room for 100 px of text.
    return QFontMetricsF(style_.font()).elidedText(text_, Qt::ElideRight, width() / scale_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ScaledPaint scaled(p, rect(), scale_);
    p.setFont(style_.font());
    p.setPen(style_.color);
    p.drawText(scaled.natural(), int(align_ | Qt::AlignVCenter), shown());
  }

 private:
  QString text_;
  theme::VnTextStyle style_;
  Qt::Alignment align_ = Qt::AlignLeft;
  qreal scale_ = 1;
};

// The accent play/pause circle of the transport row and the pill.
class PlayCircle final : public kit::VnPressable {
 public:
  PlayCircle(qreal size, qreal glyphSize, QWidget* parent) : VnPressable(parent), size_(size), glyph_(glyphSize) {
    setBorderRadius(size / 2);
    resize(sizeHint());
  }
  // An empty action disables the circle: paintContent() then halves the fill's alpha. The panel
  // passes one when another book is playing.
  void set(const ReaderPalette& palette, bool playing, std::function<void()> action) {
    palette_ = palette;
    playing_ = playing;
    // The label names what the next press does, not the current state.
    const QString label = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    setSemanticLabel(label);
    setToolTip(label);
    setOnPressed(std::move(action));
    update();
  }
  bool playing() const { return playing_; }

 protected:
  QSizeF contentSizeHint() const override { return {size_, size_}; }
  void paintContent(QPainter& p, const QRectF& r, const kit::VnStates&) override {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = palette_.accent;
    if (!isActionable()) fill.setAlphaF(0.5);
    p.setBrush(fill);
    p.drawEllipse(r);
    kit::paintIcon(p, playing_ ? glyph::pause : glyph::play, r, glyph_, palette_.onAccent);
  }

 private:
  qreal size_;
  qreal glyph_;
  // A stand-by palette for the time before the first set(), which brings the reader's own.
  ReaderPalette palette_ = ReaderPalette::of(ReaderTheme::dark);
  bool playing_ = false;
};

// The speed menu's value pill.
class ValuePill final : public kit::VnPressable {
 public:
  explicit ValuePill(QWidget* parent) : VnPressable(parent) { setBorderRadius(kValuePillHeight / 2); }
  void set(const ReaderPalette& palette, const QString& label, const QString& value) {
    palette_ = palette;
    value_ = value;
    setToolTip(label);
    setSemanticLabel(label + QStringLiteral(", ") + value);
    // The width follows the value, so the pill resizes here and the panel's layout can read the
    // new width straight after.
    resize(sizeHint());
    update();
  }
  const QString& value() const { return value_; }
  // Drawn and sized at `scale` of its natural size.
  void setScale(qreal scale) {
    if (scale == scale_) return;
    scale_ = scale;
    setBorderRadius(kValuePillHeight * scale / 2);
    resize(sizeHint());
    update();
  }

 protected:
  QSizeF contentSizeHint() const override {
    // A 60 px value gives an 80 px pill, and short values stop at 48. The budget reckons 22 px of
    // padding instead of 20, so it errs on the roomy side by 2 px.
    return {std::ceil(std::max(48.0, measure(value_, medium(palette_.panelText, true)) + 20) * scale_),
            std::ceil(kValuePillHeight * scale_)};
  }
  void paintContent(QPainter& p, const QRectF& box, const kit::VnStates& s) override {
    const ScaledPaint scaled(p, box, scale_);
    const QRectF r = scaled.natural();
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = palette_.panelTextMuted;
    border.setAlphaF(border.alphaF() * 0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(s.hovered || s.pressed ? palette_.panelRaised : QColor(Qt::transparent));
    // Moving the edge in by half a pixel keeps the 1 px pen inside the widget; on the edge itself,
    // half of the line would be cut off.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    const theme::VnTextStyle style = medium(palette_.panelText, true);
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(r, Qt::AlignCenter, value_);
  }

 private:
  ReaderPalette palette_ = ReaderPalette::of(ReaderTheme::dark);
  QString value_;
  qreal scale_ = 1;
};

// A side-pane button: a labelled pressable when wide, an icon button otherwise.
class PaneButton final : public kit::VnPressable {
 public:
  PaneButton(const QString& key, kit::VnIcon icon, QString label, QWidget* parent)
      : VnPressable(parent), icon_(icon), label_(std::move(label)) {
    setObjectName(key);
    setBorderRadius(8);
  }
  void set(const ReaderPalette& palette, bool wide, bool active, std::optional<ChapterPosition> position,
           std::optional<QString> note, std::function<void()> action) {
    palette_ = palette;
    wide_ = wide;
    active_ = active;
    // The position is dropped in the icon form, so neither the size, the drawing nor the spoken
    // name below mentions it there.
    position_ = wide ? position : std::nullopt;
    note_ = std::move(note);
    QString spoken = label_;
    // A note takes the place of the position in the spoken name. "Chapters" at 3 of 12 is spoken
    // as "Chapters, 3 of 12" when wide and as "Chapters" when not; a note gives "Characters,
    // Coming soon".
    if (note_) {
      spoken = label_ + QStringLiteral(", ") + *note_;
    } else if (position_) {
      spoken = label_ + QStringLiteral(", %1 of %2").arg(position_->number).arg(position_->count);
    }
    setSemanticLabel(spoken);
    // The icon form shows no label, so its tooltip carries the full spoken name. A wide button
    // adds to its label in the tooltip just when there is a note.
    setToolTip(note_ || !wide_ ? spoken : label_);
    setOnPressed(std::move(action));
    resize(sizeHint());
    update();
  }
  bool wide() const { return wide_; }
  bool active() const { return active_; }
  // Drawn and sized at `scale` of its natural size.
  void setScale(qreal scale) {
    if (scale == scale_) return;
    scale_ = scale;
    setBorderRadius(8 * scale);
    resize(sizeHint());
    update();
  }

 protected:
  QSizeF contentSizeHint() const override {
    if (!wide_) return {std::ceil(kButtonBox * scale_), std::ceil(kButtonBox * scale_)};
    // Padding, icon and gap come to 48 px beside the label. A 60 px label with a 28 px position
    // gives 48 + 60 + 6 + 28 = 142. The budget reckons 50 instead of 48, so a button judged to fit
    // has 2 px to spare.
    double w = 12 + 16 + 8 + measure(label_, medium(palette_.panelText)) + 12;
    if (position_) w += 6 + measure(position_->text(), medium(palette_.panelTextMuted, true));
    return {std::ceil(std::ceil(w) * scale_), std::ceil(kPaneButtonHeight * scale_)};
  }
  void paintContent(QPainter& p, const QRectF& box, const kit::VnStates& s) override {
    const ScaledPaint scaled(p, box, scale_);
    const QRectF r = scaled.natural();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = active_ ? palette_.accent : palette_.panelText;
    // The icon form shows a background when active, hovered or pressed. The wide form below has
    // one at rest too, and marks active by its border and ink.
    if (!wide_) {
      p.setPen(Qt::NoPen);
      p.setBrush(active_ || s.hovered || s.pressed ? palette_.panelRaised : QColor(Qt::transparent));
      p.drawRoundedRect(r, 8, 8);
      kit::paintIcon(p, icon_, r, kButtonIcon, ink);
      return;
    }
    const QColor fill = s.hovered || s.pressed ? mixColors(palette_.panelRaised, palette_.panelText, 0.06) : palette_.panelRaised;
    p.setPen(QPen(active_ ? palette_.accent : palette_.panelRaised, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    qreal x = r.left() + 12;
    kit::paintIcon(p, icon_, QRectF(x, r.top(), 16, r.height()), 16, ink);
    x += 16 + 8;
    const theme::VnTextStyle style = medium(ink);
    const qreal lw = measure(label_, style);
    p.setFont(style.font());
    p.setPen(ink);
    p.drawText(QRectF(x, r.top(), lw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    if (position_) {
      x += lw + 6;
      const theme::VnTextStyle muted = medium(palette_.panelTextMuted, true);
      p.setFont(muted.font());
      p.setPen(muted.color);
      p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, position_->text());
    }
  }

 private:
  kit::VnIcon icon_;
  QString label_;
  ReaderPalette palette_ = ReaderPalette::of(ReaderTheme::dark);
  bool wide_ = false;
  bool active_ = false;
  std::optional<ChapterPosition> position_;
  std::optional<QString> note_;
  qreal scale_ = 1;
};

// A thin vertical line before the counter.
class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 28); }
  // The height shrinks with the group, but the line stays 1 px wide, as a thinner one could round
  // away.
  void setScale(qreal scale) { setFixedSize(1, int(std::ceil(28 * scale))); }
  void setColour(const QColor& c) {
    colour_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_;
};

// Opens a menu flyout, counting it on the view link while it is open.
void openCounted(QWidget* from, const std::shared_ptr<ReaderViewLink>& link, kit::FlyoutPlacement placement, int width,
                 std::function<QWidget*(QWidget*)> builder) {
  // Counted before the task starts, so there is no moment in which a menu is opening but the link
  // does not know of it. The guard inside the task takes the count back.
  link->menuOpened();
  // The lambda captures nothing and gets everything as parameters. A coroutine keeps its
  // parameters in its own frame, while captures would be gone with the temporary lambda once it
  // first suspends.
  diagnostics::runDetached([](QPointer<QWidget> target, std::shared_ptr<ReaderViewLink> link,
                              kit::FlyoutPlacement placement, int width,
                              std::function<QWidget*(QWidget*)> builder) -> QCoro::Task<void> {
    // A destructor gives the count back on each way out: the early return, the end of the flyout
    // and an exception. It holds its own share of the link, so the link is still there when the
    // menu closes after the panel has gone.
    struct Closed {
      std::shared_ptr<ReaderViewLink> link;
      ~Closed() { link->menuClosed(); }
    } closed{link};
    if (!target) co_return;
    co_await kit::showVnFlyout(target, std::move(builder), placement, width);
  }(from, link, placement, width, std::move(builder)));
}

// A column of menu items; choosing one closes the flyout first.
QWidget* menuOf(QWidget* parent, kit::VnIcon icon, const std::vector<PanelMenuItem>& items,
                std::function<void(const PanelMenuItem&)> choose) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  for (const PanelMenuItem& item : items) {
    // The chosen item shows a tick in place of the menu's own icon.
    auto* row = new kit::VnMenuItem(item.selected ? glyph::tick : icon, item.label, box);
    row->setObjectName(QStringLiteral("reader-menu-") + item.label);
    row->setProperty("selected", item.selected);
    // The item is captured by value, because the list is a temporary of the caller and is gone by
    // the time a row is pressed.
    row->setOnPressed([box, item, choose] {
      QPointer<QWidget> flyout(box->window());
      if (flyout) flyout->close();
      choose(item);
    });
    l->addWidget(row);
  }
  return box;
}

}  // namespace

// The panel's whole state and its child widgets. Inputs from outside write a field here and call
// refresh(), which derives texts and budget, sets the children and ends in layout(). Collapsing
// goes through applyCollapsed() instead, which animates `form` and lays out again without new
// texts.
struct ReaderPanel::Parts {
  ReaderPanel* self;
  services::Registry& registry;
  QString bookId;
  std::shared_ptr<ReaderViewLink> link;
  ReaderPalette palette;
  double panelWidth = 640;
  bool collapsed = false;
  std::function<void()> wake;
  // The bottom centre of the panel in its parent's coordinates. Both forms grow up from this
  // point, so the bottom edge stands still while the form changes.
  QPoint anchor;

  // The box between the two forms: 0 full, 1 pill.
  kit::AnimatedValue form;
  QWidget* full = nullptr;
  QWidget* pill = nullptr;
  QGraphicsOpacityEffect* fullOpacity = nullptr;
  QGraphicsOpacityEffect* pillOpacity = nullptr;
  // Each slot owns the fade last started on its effect; starting another one replaces it.
  std::unique_ptr<QAbstractAnimation> fullFade;
  std::unique_ptr<QAbstractAnimation> pillFade;

  // Full form.
  ChromeText* chapter = nullptr;
  ChromeText* elapsed = nullptr;
  kit::VnSlider* scrubber = nullptr;
  ChromeText* remaining = nullptr;
  ChromeText* transcribingText = nullptr;
  kit::ShimmerText* transcribing = nullptr;
  ValuePill* speed = nullptr;
  ReaderIconButton* sleep = nullptr;
  ReaderIconButton* volume = nullptr;
  ReaderIconButton* rewind = nullptr;
  PlayCircle* play = nullptr;
  ReaderIconButton* forward = nullptr;
  PaneButton* chapters = nullptr;
  PaneButton* characters = nullptr;
  ReaderIconButton* aa = nullptr;
  Divider* divider = nullptr;
  ChromeText* counter = nullptr;
  // Pill.
  ChromeText* pillChapter = nullptr;
  PlayCircle* pillPlay = nullptr;
  ChromeText* pillRemaining = nullptr;

  PanelTexts texts;
  PanelBudget budget;
  bool working = false;
  // Made on the first animated change of form, and running just as long as one lasts.
  QTimer* ticker = nullptr;

  Parts(ReaderPanel* s, services::Registry& r, QString id, std::shared_ptr<ReaderViewLink> l, const ReaderPalette& p)
      : self(s), registry(r), bookId(std::move(id)), link(std::move(l)), palette(p), form(s, 0) {}

  std::shared_ptr<repositories::NowPlayingController> controller() { return registry.read(repositories::nowPlayingControllerProvider); }

  // The styles are the ones the rows are laid out with, so the budget and the layout reach the
  // same widths. The functions capture `this` and may not outlive Parts.
  PanelMeasures measures() const {
    return {[this](const QString& t) { return measure(t, medium(palette.panelText)); },
            [this](const QString& t) { return measure(t, medium(palette.panelText, true)); },
            [this](const QString& t) { return measure(t, chromeText(kSmallSize, 400, palette.panelText)); }};
  }

  double innerWidth() const { return panelWidth - 2 * kPadX; }

  double currentPillWidth() const {
    std::optional<double> title;
    if (texts.chapterTitle) title = measure(*texts.chapterTitle, medium(palette.panelText));
    // The time is measured with its digits zeroed, so the pill keeps its width while the seconds
    // count down. It changes when the text gains or loses a character.
    const double rem = measure(zeroedDigits(texts.pillRemaining), chromeText(kMediumSize, 400, palette.panelText, true));
    return reader::pillWidth(title, rem, panelWidth);
  }

  QSizeF box() const {
    // Both sides run linearly with the form. For a 640 px panel and a 300 px pill, the half-way
    // box is 470 by 78.
    const double t = form.value();
    const double w = panelWidth + (currentPillWidth() - panelWidth) * t;
    const double h = kFullPanelHeight + (kPillPanelHeight - kFullPanelHeight) * t;
    return {w, h};
  }
  double radius() const { return kFullPanelRadius + (kPillPanelRadius - kFullPanelRadius) * form.value(); }

  // Both forms exist from the start, one on top of the other, and their opacities tell which is
  // seen. The full form begins visible and the pill hidden, matching a `form` of 0.
  void build() {
    full = new QWidget(self);
    full->setObjectName(QStringLiteral("reader-panel-full"));
    fullOpacity = new QGraphicsOpacityEffect(full);
    fullOpacity->setOpacity(1);
    full->setGraphicsEffect(fullOpacity);
    pill = new QWidget(self);
    pill->setObjectName(QStringLiteral("reader-pill"));
    pillOpacity = new QGraphicsOpacityEffect(pill);
    pillOpacity->setOpacity(0);
    pill->setGraphicsEffect(pillOpacity);
    // The pill is made after the full form and so lies above it. An opacity of 0 does not stop
    // mouse events, so without this the unseen pill would take clicks meant for the controls below
    // it.
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);

    chapter = new ChromeText(QStringLiteral("reader-panel-chapter"), full);
    elapsed = new ChromeText(QStringLiteral("reader-elapsed"), full);
    scrubber = new kit::VnSlider(full);
    scrubber->setObjectName(QStringLiteral("reader-scrubber"));
    scrubber->setSliderHeight(int(kScrubberRow));
    scrubber->setOnChanged([this](double v) {
      // The slider still reports changes while another book plays; without this check a drag here
      // would seek in that book. Seconds are rounded to whole milliseconds, 12.3456 to 12346.
      if (!texts.thisBook) return;
      controller()->seekInChapter(milliseconds(qint64(std::llround(v * 1000))));
    });
    remaining = new ChromeText(QStringLiteral("reader-remaining"), full);
    transcribingText = new ChromeText(QStringLiteral("reader-transcribing-text"), full);
    transcribing = new kit::ShimmerText(transcribingText, palette.panelTextMuted, palette.accent, std::chrono::seconds(2),
                                        kit::ShimmerStrength::strong, full);
    transcribing->setObjectName(QStringLiteral("reader-transcribing"));

    speed = new ValuePill(full);
    speed->setObjectName(QStringLiteral("reader-speed"));
    speed->setOnPressed([this] {
      // The speed is read when the button is pressed, so the tick reflects that moment and is not
      // updated while the menu is open.
      const double current = registry.read(repositories::playbackProvider).speed;
      openCounted(speed, link, kit::FlyoutPlacement::aboveCenter, kMenuWidth, [this, current](QWidget* parent) {
        return menuOf(parent, glyph::speed, speedMenuItems(current),
                      [this](const PanelMenuItem& item) { controller()->setSpeed(item.speed); });
      });
    });
    sleep = button(QStringLiteral("reader-sleep"), glyph::moon, QStringLiteral("Sleep timer"), kButtonBox, kButtonIcon);
    sleep->setOnPressed([this] {
      const bool running = registry.read(repositories::playbackProvider).sleepTimer.has_value();
      openCounted(sleep, link, kit::FlyoutPlacement::aboveCenter, kMenuWidth, [this, running](QWidget* parent) {
        return menuOf(parent, glyph::moon, sleepMenuItems(running),
                      [this](const PanelMenuItem& item) { controller()->setSleepTimer(item.sleep); });
      });
    });
    volume = button(QStringLiteral("reader-volume"), glyph::speaker, QStringLiteral("Volume"), kButtonBox, kButtonIcon);
    volume->setOnPressed([this] {
      const double level = registry.read(repositories::playbackProvider).volume;
      // The volume panel can report a change after the reader panel is gone, and Parts goes with
      // it. The pointer is checked before `this` is touched.
      QPointer<ReaderPanel> panel(self);
      openCounted(volume, link, kit::FlyoutPlacement::aboveRight, kVolumeWidth, [this, level, panel](QWidget* parent) {
        return new playback::VolumePanel(
            level, [this, panel](double volume) {
              if (!panel) return;
              if (auto c = controller()) c->setVolume(volume);
            },
            parent);
      });
    });
    rewind = button(QStringLiteral("reader-rewind"), glyph::back30, QStringLiteral("Back 30 seconds"), kSkipBox, kSkipIcon);
    play = new PlayCircle(kPlayCircle, 20, full);
    play->setObjectName(QStringLiteral("reader-play"));
    forward = button(QStringLiteral("reader-forward"), glyph::forward30, QStringLiteral("Forward 30 seconds"), kSkipBox,
                     kSkipIcon);
    chapters = new PaneButton(QStringLiteral("reader-pane-chapters"), glyph::chapters, QStringLiteral("Chapters"), full);
    characters = new PaneButton(QStringLiteral("reader-pane-characters"), glyph::people, QStringLiteral("Characters"), full);
    aa = button(QStringLiteral("reader-pane-aa"), glyph::textSize, QStringLiteral("Text, layout and theme"), kButtonBox,
                kButtonIcon);
    // Set once, since the button works for whichever book is playing. Its active look comes from
    // refresh(), which watches the same pane provider.
    aa->setOnPressed([this] { registry.notifier(readerPaneProvider)->toggle(ReaderPane::appearance); });
    divider = new Divider(full);
    counter = new ChromeText(QStringLiteral("reader-counter"), full);

    pillChapter = new ChromeText(QStringLiteral("reader-pill-chapter"), pill);
    pillPlay = new PlayCircle(kPillPlayCircle, 14, pill);
    pillPlay->setObjectName(QStringLiteral("reader-pill-play"));
    // Until the panel is collapsed the pill is unseen, so keyboard focus must not land on its
    // button; applyCollapsed() turns this on and off.
    pillPlay->setFocusPolicy(Qt::NoFocus);
    pillRemaining = new ChromeText(QStringLiteral("reader-pill-remaining"), pill);

    // Each source leads to the same full refresh, so no order between them matters. The watches
    // come after the children, because refresh() touches nearly all of them and would meet null
    // pointers before.
    registry.watch(repositories::playbackProvider, self, [this](const repositories::PlaybackSnapshot&) { refresh(); });
    registry.watch(repositories::chaptersProvider(bookId), self, [this](const auto&) { refresh(); });
    registry.watch(repositories::activeTranscriptionProvider, self, [this](const auto&) { refresh(); });
    registry.watch(readerPaneProvider, self, [this](const auto&) { refresh(); });
    QObject::connect(&link->pageLabel, &services::NotifierBase::changed, self, [this] { refresh(); });
    refresh();
  }

  ReaderIconButton* button(const QString& key, kit::VnIcon icon, const QString& tip, qreal box, qreal iconSize) {
    auto* b = new ReaderIconButton(icon, tip, palette, full);
    b->setObjectName(key);
    b->setBox(box, iconSize);
    return b;
  }

  void refresh() {
    const repositories::PlaybackSnapshot snapshot = registry.read(repositories::playbackProvider);
    const services::AsyncValue<std::vector<repositories::Chapter>> list = registry.read(repositories::chaptersProvider(bookId));
    // While the list is loading or has failed the count is 0, and panelTextsFor() then leaves the
    // chapter position out.
    const int chapterCount = list.kind == decltype(list)::Kind::data ? int(list.value->size()) : 0;
    const auto job = registry.read(repositories::activeTranscriptionProvider);
    std::optional<double> progress;
    working = false;
    // Two questions in one: whether the provider has a value yet, and whether that value holds a
    // job. Without a job there is no progress text, and `working` stays false.
    if (job.value && *job.value) {
      progress = (*job.value)->progress;
      working = transcription::lipStatusFor(**job.value).working;
    }
    texts = panelTextsFor(snapshot, bookId, chapterCount, progress, link->pageLabel.value());
    // The budget measures the new texts, so it comes after them, and it comes before the children
    // because their visibility and wide form depend on it.
    budget = panelBudget(innerWidth(), texts, measures());
    const std::optional<ReaderPane> pane = registry.read(readerPaneProvider);
    const bool thisBook = texts.thisBook;
    const bool playing = thisBook && snapshot.playing;

    chapter->set(texts.chapterTitle.value_or(QString()), medium(palette.panelText));
    chapter->setVisible(texts.chapterTitle.has_value());
    elapsed->set(texts.elapsed, medium(palette.panelTextMuted, true));
    remaining->set(texts.remaining, medium(palette.panelTextMuted, true), Qt::AlignRight);
    scrubber->setOnDock(palette.brightness == ChromeBrightness::dark);
    // The maximum goes in first, so that the new value is set against the new chapter's range and
    // not the old one's.
    scrubber->setMaximum(texts.scrubberMax);
    // Playback keeps reporting while the thumb is held; writing its position then would pull the
    // thumb away from the pointer.
    if (!scrubber->dragging()) scrubber->setValue(texts.scrubberValue);
    scrubber->setSemantics(QStringLiteral("Seek in chapter"), texts.elapsed);
    transcribingText->set(texts.transcription.value_or(QString()), chromeText(kSmallSize, 400, palette.panelTextMuted));
    const bool darkPalette = palette.brightness == ChromeBrightness::dark;
    transcribing->setColors(palette.panelTextMuted, darkPalette ? QColor(0xF2, 0xC9, 0x7D) : QColor(0xB4, 0x6A, 0x0C));
    transcribing->setWorking(working);
    // Two conditions: there has to be a job, and the budget has to leave the scrubber at least its
    // 160 px beside the text.
    transcribing->setVisible(texts.transcription && budget.showTranscription);

    speed->set(palette, QStringLiteral("Playback speed"), texts.speed);
    sleep->setPalette(palette);
    sleep->setLabel(texts.sleep);
    volume->setPalette(palette);
    volume->setIcon(snapshot.volume <= 0 ? glyph::muted : glyph::speaker);
    volume->setTooltipText(QStringLiteral("Volume %1%").arg(std::lround(snapshot.volume * 100)));
    volume->setVisible(!budget.narrow);
    for (ReaderIconButton* b : {rewind, forward}) b->setPalette(palette);
    // For another book the action is an empty function, which disables the button. The 30 seconds
    // are also written in the tooltips set in build().
    rewind->setOnPressed(thisBook ? std::function<void()>([this] { controller()->seekBy(-std::chrono::seconds(30)); })
                                  : std::function<void()>());
    forward->setOnPressed(thisBook ? std::function<void()>([this] { controller()->seekBy(std::chrono::seconds(30)); })
                                   : std::function<void()>());
    // One action for both play buttons, so the full form and the pill cannot come to differ.
    const std::function<void()> toggle = thisBook ? std::function<void()>([this] { controller()->toggle(); }) : nullptr;
    play->set(palette, playing, toggle);
    chapters->set(palette, budget.wide, pane == ReaderPane::chapters, texts.position, std::nullopt,
                  [this] { registry.notifier(readerPaneProvider)->toggle(ReaderPane::chapters); });
    // The note changes what is spoken and shown as a tooltip; the button still opens and closes
    // its pane.
    characters->set(palette, budget.wide, pane == ReaderPane::characters, std::nullopt, QStringLiteral("Coming soon"),
                    [this] { registry.notifier(readerPaneProvider)->toggle(ReaderPane::characters); });
    characters->setVisible(!budget.narrow);
    aa->setPalette(palette);
    aa->setActive(pane == ReaderPane::appearance);
    divider->setColour(palette.panelBorder);
    counter->set(texts.counter.value_or(QString()), medium(palette.panelTextMuted, true));
    // The divider belongs to the counter, so the two are shown or hidden together.
    const bool showCounter = !budget.narrow && texts.counter.has_value();
    divider->setVisible(showCounter);
    counter->setVisible(showCounter);

    pillChapter->set(texts.chapterTitle.value_or(QString()), medium(palette.panelText));
    pillChapter->setVisible(texts.chapterTitle.has_value());
    pillPlay->set(palette, playing, toggle);
    theme::VnTextStyle remainingStyle = chromeText(kMediumSize, 400, palette.panelTextMuted, true);
    remainingStyle.lineHeight = 1.4;
    pillRemaining->set(texts.pillRemaining, remainingStyle);
    // Last, because the layout reads the sizes and the visibility that the calls above have just
    // set.
    layout();
  }

  // Where the panel takes the pointer: while it grows, already the whole
  // full form, so a control under the pointer is pressed, not the page
  // below; while it shrinks, the box as drawn.
  QSizeF hitBox() const {
    const QSizeF b = box();
    // Half-way through an expansion of a 640 px panel to which a 300 px pill belongs, the drawn
    // box is 470 by 78, but the pointer already meets 640 by 108.
    if (collapsed) return b;
    return {std::max(b.width(), panelWidth), std::max(b.height(), kFullPanelHeight)};
  }

  void layout() {
    const QSizeF b = hitBox();
    const QSize size(int(std::ceil(b.width())), int(std::ceil(b.height())));
    // The anchor is the bottom centre: at (500, 700), a panel of 640 by 108 gets its top left
    // corner at (180, 592).
    self->setGeometry(anchor.x() - size.width() / 2, anchor.y() - size.height(), size.width(), size.height());
    // Both forms leave 1 px on each side for the border. The full form keeps its size while the
    // box shrinks and is cut by the panel's edges: in a 470 by 78 box it sits at (−84, −29), its
    // bottom edge still 1 px above the panel's.
    const QSize fullSize(int(panelWidth) - 2, int(kFullPanelHeight) - 2);
    full->setGeometry((size.width() - fullSize.width()) / 2, size.height() - 1 - fullSize.height(), fullSize.width(),
                      fullSize.height());
    const int pw = int(currentPillWidth());
    const QSize pillSize(pw - 2, int(kPillPanelHeight) - 2);
    pill->setGeometry((size.width() - pillSize.width()) / 2, size.height() - 1 - pillSize.height(), pillSize.width(),
                      pillSize.height());
    layoutFull(fullSize);
    layoutPill(pillSize);
    self->update();
  }

  void layoutFull(QSize size) {
    // Adding 2 gives back the border pixels the full form was made smaller by: 638 − 32 + 2 = 608,
    // the innerWidth() the budget was made for. The left padding drops to 15 for the same reason.
    const double W = size.width() - 2 * kPadX + 2;
    double x = kPadX - 1;
    const double rowTop = kPadTop - 1;
    const auto place = [](QWidget* w, double left, double top, double width, double height) {
      w->setGeometry(int(std::round(left)), int(std::round(top)), int(std::round(width)), int(std::round(height)));
    };
    if (texts.chapterTitle) {
      // The share and the limit repeat kTitleShare and kTitleLimit from the budget. The title gets
      // what it needs up to that cap, but x moves on by the whole reserved part.
      const double titleWidth = std::min(std::min(0.25 * W, 240.0), measure(*texts.chapterTitle, medium(palette.panelText)) + 1);
      place(chapter, x, rowTop, titleWidth, kScrubberRow);
      x += budget.titlePart;
    }
    const double elapsedWidth = measure(texts.elapsed, medium(palette.panelTextMuted, true)) + 1;
    place(elapsed, x, rowTop, elapsedWidth, kScrubberRow);
    x += elapsedWidth + kGap;
    double right = kPadX - 1 + W;
    // isVisibleTo() tells whether the widget would show along with the full form. isVisible()
    // would say no as long as the panel itself is not on screen, and the space would not be kept.
    if (transcribing->isVisibleTo(full)) {
      const double tw = measure(texts.transcription.value_or(QString()), chromeText(kSmallSize, 400, palette.panelText)) + 1;
      place(transcribing, right - tw, rowTop, tw, kScrubberRow);
      transcribingText->setGeometry(0, 0, int(std::ceil(tw)), int(kScrubberRow));
      right -= tw + kGap;
    }
    const double remainingWidth = measure(texts.remaining, medium(palette.panelTextMuted, true)) + 1;
    place(remaining, right - remainingWidth, rowTop, remainingWidth, kScrubberRow);
    right -= remainingWidth + kGap;
    // The scrubber takes what is left between the texts on both sides, so it has to be placed
    // last. The lower bound of 0 covers a row where they already meet.
    place(scrubber, x, rowTop, std::max(0.0, right - x), kScrubberRow);

    // Transport row: centre cluster, then the two side groups scaled to fit.
    const double rowY = rowTop + kScrubberRow;
    // The centre in the full form's coordinates: 15 + 304 = 319, half of its 638 px. The side
    // groups do not shift it.
    const double mid = kPadX - 1 + W / 2;
    // The height is read at each call, so a control has to be scaled before it is centred.
    const auto centreY = [&](QWidget* w) { return rowY + (kTransportRow - w->height()) / 2; };
    play->move(int(mid - play->width() / 2.0), int(centreY(play)));
    rewind->move(int(mid - kPlayCircle / 2 - kPanelControlGap - rewind->width()), int(centreY(rewind)));
    forward->move(int(mid + kPlayCircle / 2 + kPanelControlGap), int(centreY(forward)));
    // The order in these lists is the order from left to right. Hidden controls are left out, so
    // they take neither width nor a gap.
    std::vector<QWidget*> left{speed, sleep};
    if (volume->isVisibleTo(full)) left.push_back(volume);
    std::vector<QWidget*> rightGroup{chapters};
    if (characters->isVisibleTo(full)) rightGroup.push_back(characters);
    rightGroup.push_back(aa);
    if (counter->isVisibleTo(full)) {
      rightGroup.push_back(divider);
      rightGroup.push_back(counter);
    }
    const double side = std::max(0.0, budget.side);
    const auto gapBefore = [&](QWidget* w) { return (w == counter || w == divider) ? 12.0 : kPanelControlGap; };
    // Each control of a group at one scale: the counter's width follows its text.
    const auto scaleGroup = [&](const std::vector<QWidget*>& group, qreal scale) {
      for (QWidget* w : group) {
        if (w == speed) speed->setScale(scale);
        else if (w == chapters || w == characters) static_cast<PaneButton*>(w)->setScale(scale);
        else if (w == divider) divider->setScale(scale);
        else if (w == counter) {
          // The counter is in a group just when it is visible, and refresh() shows it only with a
          // text, so the optional read below holds a value.
          counter->setScale(scale);
          counter->resize(int(std::ceil((measure(*texts.counter, medium(palette.panelTextMuted, true)) + 1) * scale)),
                          int(std::ceil(28 * scale)));
        } else {
          // What reaches this branch is taken to be a ReaderIconButton without a check. A control
          // of another type added to a group needs its own branch above.
          static_cast<ReaderIconButton*>(w)->setScale(scale);
        }
      }
    };
    const auto widthOf = [&](const std::vector<QWidget*>& group, qreal scale) {
      double total = 0;
      // The widgets' real, rounded-up widths are summed. The first control has no gap before it.
      for (size_t i = 0; i < group.size(); ++i) total += group[i]->width() + (i > 0 ? gapBefore(group[i]) * scale : 0);
      return total;
    };
    // A group wider than its side is shrunk as a whole, controls, glyphs,
    // texts and gaps alike, so nothing overlaps and no label is cut.
    const auto lay = [&](const std::vector<QWidget*>& group, bool alignLeft) {
      // A former pass may have left the group shrunk. Going back to 1 first measures its natural
      // width, so a panel that has grown gets full-size controls again.
      scaleGroup(group, 1);
      double total = widthOf(group, 1);
      qreal scale = 1;
      if (total > side && total > 0) {
        scale = side / total;
        scaleGroup(group, scale);
        // Sizes are whole pixels: step down until the rounded sizes fit too.
        while ((total = widthOf(group, scale)) > side && scale > 0.05) {
          scale -= 0.01;
          scaleGroup(group, scale);
        }
      }
      // The left group starts at the left padding, while the right one is set back by its total,
      // so it ends at the right padding.
      double at = alignLeft ? kPadX - 1 : kPadX - 1 + W - total;
      for (size_t i = 0; i < group.size(); ++i) {
        if (i > 0) at += gapBefore(group[i]) * scale;
        QWidget* w = group[i];
        w->move(int(std::round(at)), int(std::round(centreY(w))));
        at += w->width();
      }
    };
    lay(left, true);
    lay(rightGroup, false);
  }

  void layoutPill(QSize size) {
    const double padding = 16;
    double contentWidth = kPillPlayCircle + kGap + measure(texts.pillRemaining, chromeText(kMediumSize, 400, palette.panelTextMuted, true)) + 1;
    double titleWidth = 0;
    if (texts.chapterTitle) {
      titleWidth = std::min(kPillTitleLimit, measure(*texts.chapterTitle, medium(palette.panelText)) + 1);
      contentWidth += titleWidth + kGap;
    }
    // The contents are centred in a pill that is wider than they need. Without a title and with 70
    // px of time, the pill is held at 200 and the contents are 119, so x is (198 − 119) / 2 =
    // 39.5, cut to 39. The padding is the least x.
    double x = std::max(padding - 1, (size.width() - contentWidth) / 2);
    const double h = size.height();
    if (texts.chapterTitle) {
      // When space is short the title alone gives way and is cut with an ellipsis; the play button
      // and the time keep their widths.
      const double room = std::max(0.0, std::min(titleWidth, size.width() - 2 * padding - (contentWidth - titleWidth)));
      pillChapter->setGeometry(int(x), 0, int(room), int(h));
      x += room + kGap;
    }
    pillPlay->move(int(x), int((h - pillPlay->height()) / 2));
    x += kPillPlayCircle + kGap;
    pillRemaining->setGeometry(int(x), 0, int(std::max(0.0, size.width() - x - padding + 1)), int(h));
  }

  void fade(QGraphicsOpacityEffect* effect, std::unique_ptr<QAbstractAnimation>& slot, double to,
            std::chrono::milliseconds delay) {
    // Dropping the running fade leaves the opacity where it was. The new one has no start value
    // and so begins from there, which keeps a quick change of mind from jumping.
    slot.reset();
    const bool reduced = desktoptheme::VnMotion::reduced(self);
    // Reduced motion takes away the wait; the short fade itself stays.
    if (reduced) delay = std::chrono::milliseconds(0);
    auto* fadeAnim = new QPropertyAnimation(effect, "opacity");
    fadeAnim->setDuration(int(kFade.count()));
    fadeAnim->setEasingCurve(QEasingCurve::OutCubic);
    fadeAnim->setEndValue(to);
    if (delay.count() > 0) {
      auto* group = new QSequentialAnimationGroup;
      // The pause holds the pill back while the full form fades, so the two sets of texts do not
      // appear on top of each other at full strength.
      group->addAnimation(new QPauseAnimation(int(delay.count())));
      group->addAnimation(fadeAnim);
      // The group owns the two animations inside it, so the slot holds the group alone; holding
      // the fade as well would delete it twice.
      slot.reset(group);
    } else {
      slot.reset(fadeAnim);
    }
    slot->start();
  }

  // Lays the box out on each frame while the form animates.
  void followForm() {
    if (!ticker) {
      ticker = new QTimer(self);
      // About sixty layouts a second, which also repaint the box, as layout() ends with an update.
      ticker->setInterval(16);
      QObject::connect(ticker, &QTimer::timeout, self, [this] {
        // The layout comes before the check, so the tick that finds the animation finished has
        // already placed everything at its final size.
        layout();
        if (form.running()) return;
        ticker->stop();
        // The end of a collapse is when the full form's controls stop taking clicks, so input has
        // to be settled again here.
        syncInput();
      });
    }
    ticker->start();
  }

  void applyCollapsed() {
    const bool reduced = desktoptheme::VnMotion::reduced(self);
    if (reduced) {
      form.animateTo(collapsed ? 1 : 0, std::chrono::milliseconds(0));
    } else {
      form.animateTo(collapsed ? 1 : 0, collapsed ? kCollapseDuration : kExpandDuration);
    }
    // The full form fades at once both ways. The pill waits 100 ms when coming in and goes without
    // delay.
    fade(fullOpacity, fullFade, collapsed ? 0 : 1, std::chrono::milliseconds(0));
    fade(pillOpacity, pillFade, collapsed ? 1 : 0, collapsed && !reduced ? kPillFadeDelay : std::chrono::milliseconds(0));
    // Clicks and keyboard focus on the pill switch at once with the state, without waiting for the
    // fade.
    pill->setAttribute(Qt::WA_TransparentForMouseEvents, !collapsed);
    pillPlay->setFocusPolicy(collapsed ? Qt::StrongFocus : Qt::NoFocus);
    layout();
    // This has to follow animateTo(), as it asks whether the form is running. During an animated
    // collapse it leaves the controls open to clicks, and the ticker closes them at the end; with
    // no animation this call is the final one.
    syncInput();
    if (form.running()) followForm();
  }

  // The full form's controls take clicks until it has shrunk into the pill:
  // a click on one while it fades is the control's, not only a wake.
  void syncInput() { full->setAttribute(Qt::WA_TransparentForMouseEvents, collapsed && !form.running()); }
};

ReaderPanel::ReaderPanel(services::Registry& registry, QString bookId, std::shared_ptr<ReaderViewLink> link,
                         const ReaderPalette& palette, QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>(this, registry, std::move(bookId), std::move(link), palette)) {
  setObjectName(QStringLiteral("reader-panel"));
  desktoptheme::markDockStrip(this);
  // Building starts here, when parts_ is already assigned, and not in the constructor of Parts,
  // because it resizes this panel, whose own methods read parts_.
  parts_->build();
}

// Defined here, where Parts is a complete type; the unique_ptr cannot delete it otherwise.
ReaderPanel::~ReaderPanel() = default;

void ReaderPanel::setPalette(const ReaderPalette& palette) {
  parts_->palette = palette;
  parts_->refresh();
}

void ReaderPanel::setPanelWidth(double width) {
  parts_->panelWidth = std::clamp(width, kNarrowestPanel, kWidestPanel);
  // A new width changes the budget, and so which controls show and in what form. A layout alone
  // would keep the old choice.
  parts_->refresh();
}

void ReaderPanel::setCollapsed(bool collapsed) {
  // Repeating the current state must not restart the fades and the form's animation.
  if (parts_->collapsed == collapsed) return;
  parts_->collapsed = collapsed;
  parts_->applyCollapsed();
}

void ReaderPanel::setWakeAction(std::function<void()> wake) { parts_->wake = std::move(wake); }

void ReaderPanel::setAnchor(QPoint bottomCentre) {
  parts_->anchor = bottomCentre;
  // Moving changes neither texts nor budget, so a layout is enough.
  parts_->layout();
}

bool ReaderPanel::collapsed() const { return parts_->collapsed; }
QSizeF ReaderPanel::boxSize() const { return parts_->box(); }
double ReaderPanel::pillWidth() const { return parts_->currentPillWidth(); }

void ReaderPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = parts_->radius();
  p.setPen(QPen(parts_->palette.panelBorder, 1));
  p.setBrush(parts_->palette.panel);
  // The box as drawn: centred at the bottom of the room it takes the pointer in.
  const QSizeF b = parts_->box();
  const QSize drawn(int(std::ceil(b.width())), int(std::ceil(b.height())));
  // While the panel expands, the widget is larger than what is drawn: a 470 by 78 box in a widget
  // of 640 by 108 lies at (85, 30). In the other cases the two are the same size.
  const QRectF box((width() - drawn.width()) / 2, height() - drawn.height(), drawn.width(), drawn.height());
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void ReaderPanel::enterEvent(QEnterEvent*) {
  // Entering wakes the reader from the pill alone; over the full form there is nothing to bring
  // back.
  if (parts_->collapsed && parts_->wake) parts_->wake();
}

}  // namespace vn::reader
