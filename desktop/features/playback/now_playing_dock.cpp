// The now-playing dock.
#include "desktop/features/playback/now_playing_dock.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/playback/chapter_nav.h"
#include "desktop/features/playback/volume_panel.h"
#include "desktop/features/reader/aa/aa_panel.h"
#include "desktop/features/transcription/lip_status.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/state/navigation.h"
#include "desktop/state/reader_open.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/motion_effects.h"
#include "desktop/ui/kit/vn_indicators.h"
#include "desktop/ui/kit/vn_paint.h"
#include "desktop/ui/kit/vn_popups.h"
#include "desktop/ui/kit/vn_slider.h"
#include "desktop/ui/kit/vn_text.h"
#include "desktop/ui/kit/vn_toast.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::playback {

using namespace std::chrono_literals;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using kit::VnIcon;
using repositories::Book;
using repositories::Chapter;
using repositories::PlaybackSnapshot;
using repositories::TranscriptionJob;
using repositories::TranscriptStatus;
using theme::VnTextStyle;

namespace {

namespace glyph {
constexpr VnIcon previous{0x21E4}, next{0x21E5}, play{0x25B6}, pause{0x2016};
constexpr VnIcon moon{0x263E}, speaker{0x266A}, muted{0x2298}, textSize{0x0041}, more{0x22EF}, list{0x2630};
constexpr VnIcon stack{0x2261}, quote{0x275D}, refresh{0x27F3}, close{0x2715};
}  // namespace glyph

// One line of `text` in `style`, measured and released at once.
VnTextStyle medium13(const QObject* c) { return VnTypeContext::type(c).body().withSize(13).withWeight(500); }

int pillWidthFor(const QObject* c, const QString& label, const QString& count) {
  if (label.isEmpty() && count.isEmpty()) return 40;
  int width = 42;
  if (!label.isEmpty()) width += dockTextWidth(label, medium13(c)) + 8;
  if (!count.isEmpty()) {
    auto style = VnTypeContext::type(c).captionStrong();
    style.tabularFigures = true;
    width += dockTextWidth(count, style) + 8;
  }
  return std::max(width, 40);
}

int speedWidthFor(const QObject* c, double speed) {
  return std::max(44, dockTextWidth(formatting::formatSpeed(speed), medium13(c)) + 22);
}

QString sleepText(std::chrono::milliseconds left) { return QStringLiteral("%1 min").arg(sleepMinutesLeft(left)); }

int sleepWidthFor(const QObject* c, std::optional<std::chrono::milliseconds> left) {
  return left ? dockTextWidth(sleepText(*left), medium13(c)) + 44 : 40;
}

kit::VnIconButton* iconButton(QWidget* parent, const QString& key, VnIcon icon, const QString& label, qreal size,
                              qreal iconSize) {
  auto* b = new kit::VnIconButton(icon, label, parent);
  b->setObjectName(key);
  b->setButtonSize(size);
  b->setIconSize(iconSize);
  b->setOnDark(true);
  b->setToolTip(label);
  b->setSemanticLabel(label);
  b->resize(b->sizeHint());
  return b;
}

// A pill with an optional icon, label and count, drawn on the dock.
class DockPill final : public kit::VnPressable {
 public:
  DockPill(QWidget* parent, const QString& key, VnIcon icon, bool active) : VnPressable(parent), icon_(icon), active_(active) {
    setObjectName(key);
    setOnDark(true);
    setBorderRadius(18);
    // The dock places its pills at their measured size; a ring outside would
    // take its margin out of the label's room.
    setFocusRingOutside(false);
  }
  void set(const QString& label, const QString& count, bool open) {
    label_ = label;
    count_ = count;
    open_ = open;
    resize(sizeHint());
    update();
  }
  void setIcon(VnIcon icon) {
    icon_ = icon;
    update();
  }
  bool open() const { return open_; }

 protected:
  QSizeF contentSizeHint() const override { return {qreal(pillWidthFor(this, label_, count_)), 36}; }
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) override {
    const auto& pal = VnContext::vn(this);
    const bool lit = states.hovered || states.pressed || open_;
    const QColor fill = active_ ? (lit ? pal.dockAccent.lighter(112) : pal.dockAccent) : pal.dockHover;
    const QColor ink = active_ ? pal.onDockAccent : open_ ? pal.dockAccent : pal.dockText;
    kit::drawBox(p, r, r.height() / 2, fill, active_ ? QColor() : lit ? pal.dockAccent : pal.dockBorder);
    if (label_.isEmpty() && count_.isEmpty()) {
      kit::paintIcon(p, icon_, r, 16, ink);
      return;
    }
    qreal x = r.left() + 12;
    kit::paintIcon(p, icon_, QRectF(x, r.top(), 16, r.height()), 16, ink);
    x += 16 + 8;
    if (!label_.isEmpty()) {
      const auto style = medium13(this).withColor(ink);
      kit::drawText(p, QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_, style);
      x += dockTextWidth(label_, style) + 8;
    }
    if (!count_.isEmpty()) {
      auto style = VnTypeContext::type(this).captionStrong().withColor(active_ ? ink : pal.dockTextMuted);
      style.tabularFigures = true;
      kit::drawText(p, QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, count_, style);
    }
  }

 private:
  VnIcon icon_;
  bool active_ = false;
  QString label_, count_;
  bool open_ = false;
};

// A text pill: the speed, or the sleep timer's minutes.
class TextPill final : public kit::VnPressable {
 public:
  TextPill(QWidget* parent, const QString& key) : VnPressable(parent) {
    setObjectName(key);
    setOnDark(true);
    setBorderRadius(18);
    setFocusRingOutside(false);  // as the pills: the measured size is all the room
  }
  void set(const QString& text, int width, bool accent, bool open, VnIcon icon = {}) {
    text_ = text;
    width_ = width;
    accent_ = accent;
    open_ = open;
    icon_ = icon;
    resize(sizeHint());
    update();
  }
  QString text() const { return text_; }

 protected:
  QSizeF contentSizeHint() const override { return {qreal(width_), 36}; }
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) override {
    const auto& pal = VnContext::vn(this);
    const bool lit = states.hovered || open_;
    kit::drawBox(p, r, r.height() / 2, pal.dockHover, accent_ || lit ? pal.dockAccent : pal.dockBorder);
    const QColor ink = accent_ || open_ ? pal.dockAccent : pal.dockText;
    QRectF box = r.adjusted(10, 0, -10, 0);
    if (!icon_.isNull()) {
      kit::paintIcon(p, icon_, QRectF(box.left(), box.top(), 16, box.height()), 16, ink);
      box.setLeft(box.left() + 16 + 6);
    }
    kit::drawText(p, box, (icon_.isNull() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text_,
                  medium13(this).withColor(ink));
  }

 private:
  QString text_;
  int width_ = 44;
  bool accent_ = false;
  bool open_ = false;
  VnIcon icon_;
};

// A chooser row of the speed and sleep lists.
QWidget* menuRow(QWidget* parent, const QString& key, const QString& label, bool selected, std::function<void()> act) {
  auto* row = new kit::VnPressable(parent);
  row->setObjectName(key);
  row->setSemanticLabel(label);
  row->setProperty("selected", selected);
  row->setFixedHeight(36);
  // A pressable keeps its own small size; a list row spans the list, which is
  // as wide as its longest label beside the tick.
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto measured = VnTypeContext::type(row).body().withWeight(500);
  row->setMinimumWidth(10 + 24 + dockTextWidth(label, measured) + 8 + 10);
  row->setBuilder([row, label, selected](QPainter& p, const QRectF& r, const desktoptheme::VnStates& s) {
    const auto& pal = VnContext::vn(row);
    if (s.hovered) kit::drawBox(p, r, 8, pal.hoverFill);
    const QRectF in = r.adjusted(10, 0, -10, 0);
    if (selected) kit::paintIcon(p, kit::icons::check, QRectF(in.left(), in.top(), 16, in.height()), 14, pal.accent);
    auto style = VnTypeContext::type(row).body().withColor(selected ? pal.accent : pal.textPrimary);
    if (selected) style = style.withWeight(500);
    kit::drawText(p, in.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label, style);
  });
  row->setOnPressed(std::move(act));
  return row;
}

QVBoxLayout* column(QWidget* w, int margin, int top) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(margin, top, margin, top);
  l->setSpacing(0);
  return l;
}

// Slides a widget up into place from `share` of its height lower while it
// fades in, and back down while it fades out; hidden once it is out. The
// first change, a hidden window and reduced motion take effect at once.
class SlideFade {
 public:
  SlideFade(QWidget* target, qreal share, std::chrono::milliseconds in, std::chrono::milliseconds out,
            std::function<void()> settled)
      : target_(target), share_(share), in_(in), out_(out), settled_(std::move(settled)),
        effect_(new kit::OffsetFadeEffect(target)), animation_(new QVariantAnimation(target)) {
    effect_->setEnabled(false);
    target->setGraphicsEffect(effect_);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, target,
                     [this](const QVariant& v) { apply(v.toReal()); });
    QObject::connect(animation_, &QVariantAnimation::finished, target, [this] { settle(); });
  }
  // The animation outlives this by a moment (the widget deletes it later).
  ~SlideFade() { QObject::disconnect(animation_, nullptr, target_, nullptr); }
  SlideFade(const SlideFade&) = delete;
  SlideFade& operator=(const SlideFade&) = delete;

  void set(bool shown) {
    if (wanted_ == shown) return;
    const bool first = !wanted_.has_value();
    wanted_ = shown;
    animation_->stop();
    const auto duration = desktoptheme::VnMotion::of(target_, shown ? in_ : out_);
    const QWidget* window = target_->window();
    if (first || duration.count() == 0 || !window || !window->isVisible()) {
      t_ = shown ? 1 : 0;
      settle();
      return;
    }
    from_ = t_;
    effect_->setEnabled(true);
    apply(0);
    target_->show();
    animation_->setDuration(static_cast<int>(duration.count()));
    animation_->start();
  }
  bool wanted() const { return wanted_.value_or(false); }
  // Shown, or still on its way out.
  bool present() const { return wanted() || animation_->state() != QAbstractAnimation::Stopped; }
  QVariantAnimation* animation() const { return animation_; }

 private:
  void apply(qreal progress) {
    t_ = wanted() ? from_ + (1 - from_) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress)
                  : from_ * QEasingCurve(QEasingCurve::InCubic).valueForProgress(1 - progress);
    effect_->set(t_, (1 - t_) * share_ * target_->height());
  }
  void settle() {
    effect_->set(1, 0);
    effect_->setEnabled(false);
    target_->setVisible(wanted());
    if (settled_) settled_();
  }

  QWidget* target_;
  qreal share_;
  std::chrono::milliseconds in_, out_;
  std::function<void()> settled_;
  kit::OffsetFadeEffect* effect_;
  QVariantAnimation* animation_;
  std::optional<bool> wanted_;
  qreal t_ = 1;
  qreal from_ = 1;
};

constexpr std::chrono::milliseconds kDockIn{250}, kDockOut{120}, kLipIn{200}, kLipOut{120};
constexpr qreal kDockRise = 0.25, kLipRise = 0.45;

}  // namespace

struct NowPlayingDock::Parts {
  services::Registry& registry;
  NowPlayingDock* self;
  PlaybackSnapshot snapshot;
  ChapterNav nav;
  std::optional<std::pair<int, int>> position;
  int skipBack = 30, skipForward = 30;
  bool lip = false;
  bool readerOpen = false;
  std::optional<double> drag;
  std::optional<TranscriptionJob> job;
  QString watchedChapters;
  QString watchedLipBook;
  // Held while the lip shows a job, so its time left follows the speed test.
  services::Subscription speedWatch;
  TransportLayout layout;

  std::unique_ptr<SlideFade> presence;
  std::unique_ptr<SlideFade> lipMotion;
  std::function<void()> heightChanged;
  int reportedHeight = kDockHeight;

  QWidget* lipBox = nullptr;
  kit::VnEllipsisText* lipText = nullptr;
  kit::ShimmerText* lipShimmer = nullptr;
  kit::VnProgressBar* lipProgress = nullptr;
  kit::VnEllipsisText* lipDetail = nullptr;
  kit::VnIconButton* lipRetry = nullptr;
  kit::VnIconButton* lipPause = nullptr;
  kit::VnIconButton* lipCancel = nullptr;

  QWidget* main = nullptr;
  kit::VnIconButton *prev = nullptr, *rewind = nullptr, *play = nullptr, *forward = nullptr, *nextBtn = nullptr;
  kit::VnPressable* titleArea = nullptr;
  covers::BookCover* cover = nullptr;
  QString coverKey;
  kit::VnEllipsisText *title = nullptr, *author = nullptr;
  QWidget *controls = nullptr, *groupPlayback = nullptr, *divider = nullptr, *groupBook = nullptr;
  TextPill *speed = nullptr, *sleep = nullptr;
  kit::VnIconButton *volume = nullptr, *appearance = nullptr, *more = nullptr, *queue = nullptr;
  DockPill *chapters = nullptr, *readAlong = nullptr;
  QLabel *elapsed = nullptr, *remaining = nullptr;
  kit::VnSlider* scrubber = nullptr;

  Parts(services::Registry& r, NowPlayingDock* s) : registry(r), self(s) {}

  std::shared_ptr<repositories::NowPlayingController> controller() {
    return registry.read(repositories::nowPlayingControllerProvider);
  }
  services::AsyncValue<std::vector<Chapter>> chapterList() {
    if (!snapshot.book) return services::AsyncValue<std::vector<Chapter>>::loading();
    return registry.read(repositories::chaptersProvider(snapshot.book->id));
  }

  void build();
  void buildLip();
  void buildControls();
  void refreshNav();
  void refresh();
  void refreshLip();
  void refreshScrubber();
  void syncLip();
  void reportHeight();
  void layOut();
  void layOutControls();
  ClusterMeasures measures();
  void openFlyout(QWidget* trigger, Flyout kind, std::function<QWidget*(QWidget*)> builder,
                  std::function<void(bool)> openFlag);
  QWidget* speedList(QWidget* parent);
  QWidget* sleepList(QWidget* parent);
  QWidget* chapterList(QWidget* parent);
  QWidget* volumePanel(QWidget* parent);
  QWidget* appearancePanel(QWidget* parent);
  QWidget* upNextPanel(QWidget* parent);
  QWidget* moreMenu(QWidget* parent);
};

NowPlayingDock::NowPlayingDock(services::Registry& registry, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Parts>(registry, this)) {
  setObjectName(QStringLiteral("now-playing-dock"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  d_->build();
  registry.watch(repositories::playbackProvider, this, [this](const PlaybackSnapshot& s) {
    // Told once per failure, also while the dock is hidden.
    const bool newProblem = !s.problem.isEmpty() && s.problem != d_->snapshot.problem;
    d_->snapshot = s;
    d_->refreshNav();
    d_->refresh();
    if (newProblem) {
      kit::VnToastOptions toast;
      toast.message = s.problem;
      toast.error = true;
      toast.tone = kit::VnToastTone::error;
      const QString title = s.book ? QStringLiteral("Couldn't play ") + s.book->title : QStringLiteral("Couldn't play");
      kit::showVnToast(this, title, std::move(toast));
    }
  });
  registry.watch(settings::settingsProvider, this, [this](const settings::AppSettings& s) {
    if (s.skipBackSeconds == d_->skipBack && s.skipForwardSeconds == d_->skipForward) return;
    d_->skipBack = s.skipBackSeconds;
    d_->skipForward = s.skipForwardSeconds;
    d_->refresh();
  });
  registry.watch(repositories::dockLipVisibleProvider, this, [this](bool lip) {
    d_->lip = lip;
    d_->syncLip();
  });
  registry.watch(repositories::activeTranscriptionProvider, this,
                 [this](const services::AsyncValue<std::optional<TranscriptionJob>>& job) {
                   d_->job = job.value ? *job.value : std::nullopt;
                   d_->refreshLip();
                 });
  registry.watch(state::readerOpenProvider, this, [this](const std::optional<QString>& id) {
    const bool open = id && d_->snapshot.book && *id == d_->snapshot.book->id;
    if (open == d_->readerOpen) return;
    d_->readerOpen = open;
    d_->refresh();
  });
  const auto settings = registry.read(settings::settingsProvider);
  d_->skipBack = settings.skipBackSeconds;
  d_->skipForward = settings.skipForwardSeconds;
  d_->lip = registry.read(repositories::dockLipVisibleProvider);
  const auto job = registry.read(repositories::activeTranscriptionProvider);
  d_->job = job.value ? *job.value : std::nullopt;
  d_->snapshot = registry.read(repositories::playbackProvider);
  d_->refreshNav();
  d_->refresh();
  d_->refreshLip();
}

NowPlayingDock::~NowPlayingDock() = default;

QSize NowPlayingDock::sizeHint() const { return {1040, wantedHeight()}; }

void NowPlayingDock::setShown(bool shown) {
  if (!d_->presence) d_->presence = std::make_unique<SlideFade>(this, kDockRise, kDockIn, kDockOut, nullptr);
  d_->presence->set(shown);
}

int NowPlayingDock::wantedHeight() const { return d_->lipMotion->present() ? kHeightWithLip : kHeight; }

void NowPlayingDock::setOnWantedHeightChanged(std::function<void()> changed) { d_->heightChanged = std::move(changed); }

QVariantAnimation* NowPlayingDock::showAnimation() const { return d_->presence ? d_->presence->animation() : nullptr; }

QVariantAnimation* NowPlayingDock::lipAnimation() const { return d_->lipMotion->animation(); }

TransportLayout NowPlayingDock::transportLayout() const { return d_->layout; }

void NowPlayingDock::resizeEvent(QResizeEvent*) { d_->layOut(); }

// ---- building

namespace {
class PillSurface final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = VnContext::vn(this);
    kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, pal.dockSurface, pal.dockBorder);
  }
};

class Divider final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect((width() - 1) / 2, (height() - 28) / 2, 1, 28), VnContext::vn(this).dockBorder);
  }
};
}  // namespace

void NowPlayingDock::Parts::build() {
  buildLip();
  main = new PillSurface(self);
  main->setObjectName(QStringLiteral("dock-main"));

  prev = iconButton(main, QStringLiteral("dock-prev-chapter"), glyph::previous, {}, 36, 18);
  rewind = iconButton(main, QStringLiteral("dock-rewind"), kit::icons::skipBack(30), {}, 44, 28);
  play = iconButton(main, QStringLiteral("dock-play-pause"), glyph::play, {}, 48, 22);
  play->setRound(true);
  play->setFilled(true);
  play->setActive(true);
  forward = iconButton(main, QStringLiteral("dock-forward"), kit::icons::skipForward(30), {}, 44, 28);
  nextBtn = iconButton(main, QStringLiteral("dock-next-chapter"), glyph::next, {}, 36, 18);
  rewind->setOnPressed([this] { controller()->seekBy(-std::chrono::seconds(skipBack)); });
  forward->setOnPressed([this] { controller()->seekBy(std::chrono::seconds(skipForward)); });
  play->setOnPressed([this] { controller()->toggle(); });

  titleArea = new kit::VnPressable(main);
  titleArea->setObjectName(QStringLiteral("dock-title-area"));
  titleArea->setOnDark(true);
  titleArea->setToolTip(QStringLiteral("Open book"));
  titleArea->setBuilder([this](QPainter& p, const QRectF& r, const desktoptheme::VnStates& s) {
    if (s.hovered) kit::drawBox(p, r, 8, VnContext::vn(titleArea).dockHover);
  });
  titleArea->setOnPressed([this] {
    if (!snapshot.book) return;
    registry.notifier(state::navigationProvider)->push(state::BookRoute{snapshot.book->id, state::BookTab::chapters});
  });
  const auto& pal = VnContext::vn(self);
  title = new kit::VnEllipsisText({}, VnTypeContext::type(self).body().withWeight(500).withColor(pal.dockText), titleArea);
  title->setObjectName(QStringLiteral("dock-title"));
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  author = new kit::VnEllipsisText({}, VnTypeContext::type(self).helper().withSize(12).withColor(pal.dockTextMuted),
                                   titleArea);
  author->setAttribute(Qt::WA_TransparentForMouseEvents);

  buildControls();

  auto times = VnTypeContext::type(self).tabular().withSize(12).withColor(pal.dockTextMuted);
  times.tabularFigures = true;
  elapsed = styledLabel(main, {}, times);
  remaining = styledLabel(main, {}, times);
  remaining->setObjectName(QStringLiteral("dock-remaining"));
  remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  scrubber = new kit::VnSlider(main);
  scrubber->setObjectName(QStringLiteral("dock-scrubber"));
  scrubber->setSliderHeight(36);
  scrubber->setOnDock(true);
  scrubber->setOnChangeStart([this](double v) {
    drag = v;
    refreshScrubber();
  });
  scrubber->setOnChanged([this](double v) {
    drag = v;
    refreshScrubber();
  });
  scrubber->setOnChangeEnd([this](double v) {
    const double target = drag.value_or(v);
    drag.reset();
    controller()->seekInChapter(secondsToMs(target));
    refreshScrubber();
  });
}

void NowPlayingDock::Parts::buildLip() {
  lipBox = new PillSurface(self);
  lipBox->setObjectName(QStringLiteral("dock-lip"));
  const auto& pal = VnContext::vn(self);
  lipText = new kit::VnEllipsisText({}, VnTypeContext::type(self).helper().withSize(12).withWeight(400).withColor(pal.dockText),
                                    lipBox);
  lipText->setObjectName(QStringLiteral("dock-lip-text"));
  lipShimmer = new kit::ShimmerText(lipText, pal.dockText, kit::shimmerHighlight(pal), std::chrono::seconds(2),
                                    kit::ShimmerStrength::strong, lipBox);
  lipShimmer->setObjectName(QStringLiteral("dock-lip-shimmer"));
  lipMotion = std::make_unique<SlideFade>(lipBox, kLipRise, kLipIn, kLipOut, [this] {
    reportHeight();
    layOut();
  });
  lipProgress = new kit::VnProgressBar(lipBox);
  lipProgress->setObjectName(QStringLiteral("dock-lip-progress"));
  lipProgress->setThickness(4);
  lipProgress->setOnDark(true);
  auto detailStyle = VnTypeContext::type(self).tabular().withSize(12).withColor(pal.dockTextMuted);
  detailStyle.tabularFigures = true;
  lipDetail = new kit::VnEllipsisText({}, detailStyle, lipBox);
  lipDetail->setObjectName(QStringLiteral("dock-lip-status"));
  lipRetry = iconButton(lipBox, QStringLiteral("dock-lip-retry"), glyph::refresh, QStringLiteral("Try again"), 28, 16);
  lipPause = iconButton(lipBox, QStringLiteral("dock-lip-pause"), glyph::pause, QStringLiteral("Pause transcription"), 28, 16);
  lipCancel =
      iconButton(lipBox, QStringLiteral("dock-lip-cancel"), glyph::close, QStringLiteral("Cancel transcription"), 28, 16);
  const auto service = [this] { return registry.read(repositories::transcriptionServiceProvider); };
  // What the calls report comes back through the active job; their errors are not shown here.
  const auto fire = [](QCoro::Task<void> task) {
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
      try {
        co_await std::move(t);
      } catch (...) {
      }
    }(std::move(task));
  };
  lipRetry->setOnPressed([this, service, fire] {
    if (job) fire(service()->start(job->bookId));
  });
  lipPause->setOnPressed([this, service, fire] {
    if (!job) return;
    if (job->status == TranscriptStatus::paused) fire(service()->resume(job->bookId));
    else fire(service()->pause(job->bookId));
  });
  lipCancel->setOnPressed([this, service, fire] {
    if (job) fire(service()->cancel(job->bookId));
  });
}

void NowPlayingDock::Parts::buildControls() {
  controls = new QWidget(main);
  controls->setObjectName(QStringLiteral("dock-controls"));
  groupPlayback = new QWidget(controls);
  groupPlayback->setObjectName(QStringLiteral("dock-group-playback"));
  divider = new Divider(controls);
  divider->setObjectName(QStringLiteral("dock-group-divider"));
  groupBook = new QWidget(controls);
  groupBook->setObjectName(QStringLiteral("dock-group-book"));

  speed = new TextPill(groupPlayback, QStringLiteral("ctl-speed"));
  speed->setToolTip(QStringLiteral("Playback speed"));
  sleep = new TextPill(groupPlayback, QStringLiteral("ctl-sleep"));
  volume = iconButton(groupPlayback, QStringLiteral("ctl-volume"), glyph::speaker, {}, 40, 20);
  appearance = iconButton(groupPlayback, QStringLiteral("ctl-appearance"), glyph::textSize,
                          QStringLiteral("Text size, font and theme"), 40, 20);
  more = iconButton(groupPlayback, QStringLiteral("ctl-more"), glyph::more, QStringLiteral("More playback controls"), 40, 20);
  chapters = new DockPill(groupBook, QStringLiteral("ctl-chapters"), glyph::list, false);
  chapters->setToolTip(QStringLiteral("Chapters"));
  queue = iconButton(groupBook, QStringLiteral("dock-queue"), glyph::stack, QStringLiteral("Up next, Coming soon"), 40, 20);
  readAlong = new DockPill(groupBook, QStringLiteral("dock-read-along"), glyph::quote, true);
  readAlong->setToolTip(QStringLiteral("Read along"));
  readAlong->setSemanticLabel(QStringLiteral("Read along"));

  const auto flag = [](QWidget* w) {
    return [w = QPointer<QWidget>(w)](bool open) {
      if (!w) return;
      w->setProperty("open", open);
      if (auto* b = dynamic_cast<kit::VnIconButton*>(w.data())) b->setActive(open);
      w->update();
    };
  };
  speed->setOnPressed([this, flag] {
    openFlyout(speed, Flyout::speed, [this](QWidget* p) { return speedList(p); }, flag(speed));
  });
  sleep->setOnPressed([this, flag] {
    openFlyout(sleep, Flyout::sleep, [this](QWidget* p) { return sleepList(p); }, flag(sleep));
  });
  volume->setOnPressed([this, flag] {
    openFlyout(volume, Flyout::volume, [this](QWidget* p) { return volumePanel(p); }, flag(volume));
  });
  appearance->setOnPressed([this, flag] {
    openFlyout(appearance, Flyout::appearance, [this](QWidget* p) { return appearancePanel(p); }, flag(appearance));
  });
  queue->setOnPressed([this, flag] {
    openFlyout(queue, Flyout::upNext, [this](QWidget* p) { return upNextPanel(p); }, flag(queue));
  });
  chapters->setOnPressed([this] {
    openFlyout(chapters, Flyout::chapters, [this](QWidget* p) { return chapterList(p); },
               [this, c = QPointer<DockPill>(chapters)](bool open) {
                 if (c) c->setProperty("open", open);
                 refresh();
               });
  });
  more->setOnPressed([this, flag] {
    openFlyout(more, Flyout::more, [this](QWidget* p) { return moreMenu(p); }, flag(more));
  });
  readAlong->setOnPressed([this] {
    if (snapshot.book) registry.notifier(state::readerOpenProvider)->open(snapshot.book->id);
  });
}

// ---- flyouts

void NowPlayingDock::Parts::openFlyout(QWidget* trigger, Flyout kind, std::function<QWidget*(QWidget*)> builder,
                                       std::function<void(bool)> openFlag) {
  openFlag(true);
  // The lip is read as the flyout opens.
  const int offset = flyoutOffset(registry.read(repositories::dockLipVisibleProvider));
  kit::VnFlyout* flyout = kit::openVnFlyout(trigger, builder, kit::FlyoutPlacement::aboveRight, flyoutMaxWidth(kind));
  const QRect target(trigger->mapToGlobal(QPoint(0, 0)), trigger->size());
  flyout->move(target.right() + 1 - flyout->width(), target.top() - offset - flyout->height());
  flyout->setProperty("flyoutOffset", offset);
  QObject::connect(flyout, &kit::VnFlyout::closed, trigger, [openFlag] { openFlag(false); });
}

namespace {
// The flyout that holds `w`.
void closeFlyoutOf(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* f = qobject_cast<kit::VnFlyout*>(p)) {
      f->close();
      return;
    }
  }
}
}  // namespace

QWidget* NowPlayingDock::Parts::speedList(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = column(box, 8, 8);
  const double current = snapshot.speed;
  for (double step : kSpeedSteps) {
    QWidget* row = menuRow(box, speedKey(step), formatting::formatSpeed(step), speedSelected(current, step), [this, step, box] {
      controller()->setSpeed(step);
      closeFlyoutOf(box);
    });
    l->addWidget(row);
  }
  return box;
}

QWidget* NowPlayingDock::Parts::sleepList(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = column(box, 8, 8);
  l->addWidget(menuRow(box, QStringLiteral("sleep-off"), QStringLiteral("Off"), !snapshot.sleepTimer, [this, box] {
    controller()->setSleepTimer(std::nullopt);
    closeFlyoutOf(box);
  }));
  for (int minutes : kSleepMinutes) {
    l->addWidget(menuRow(box, QStringLiteral("sleep-%1").arg(minutes),
                         formatting::formatLength(std::chrono::minutes(minutes)), false, [this, minutes, box] {
                           controller()->setSleepTimer(std::chrono::minutes(minutes));
                           closeFlyoutOf(box);
                         }));
  }
  return box;
}

QWidget* NowPlayingDock::Parts::chapterList(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("chapter-flyout"));
  const auto& pal = VnContext::vn(self);
  auto* l = column(box, 0, 0);
  const auto list = chapterList();
  const auto note = [&](const QString& text) {
    auto* label = styledLabel(box, text, VnTypeContext::type(self).body().withColor(pal.textPrimary));
    label->setObjectName(QStringLiteral("chapter-flyout-note"));
    label->setContentsMargins(20, 20, 20, 20);
    l->addWidget(label);
    return box;
  };
  if (list.isLoading()) {
    auto* ring = new kit::VnProgressRing(24, 2.5, box);
    ring->setObjectName(QStringLiteral("chapter-flyout-loading"));
    l->setContentsMargins(20, 20, 20, 20);
    l->addWidget(ring, 0, Qt::AlignCenter);
    return box;
  }
  if (list.hasError() || !list.value) return note(QStringLiteral("Chapters didn't load."));
  if (list.value->empty()) return note(QStringLiteral("This book has no chapters."));

  auto* scroll = new QScrollArea(box);
  scroll->setObjectName(QStringLiteral("chapter-flyout-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(scroll);
  auto* rl = column(rows, 8, 8);
  const std::optional<int> current = snapshot.chapter ? std::optional<int>(snapshot.chapter->index) : std::nullopt;
  const Book book = *snapshot.book;
  for (const Chapter& c : *list.value) {
    const bool isCurrent = current && *current == c.index;
    auto* row = new kit::VnPressable(rows);
    row->setObjectName(QStringLiteral("flyout-chapter-%1").arg(c.index));
    row->setSemanticLabel(QStringLiteral("Chapter %1, %2").arg(c.index + 1).arg(c.title));
    row->setProperty("current", isCurrent);
    row->setFixedHeight(40);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setBuilder([row, c, isCurrent](QPainter& p, const QRectF& r, const desktoptheme::VnStates& s) {
      const auto& pal = VnContext::vn(row);
      if (isCurrent) kit::drawBox(p, r, 8, pal.accentTint);
      else if (s.hovered) kit::drawBox(p, r, 8, pal.hoverFill);
      const QRectF in = r.adjusted(12, 0, -12, 0);
      auto num = VnTypeContext::type(row).tabular().withColor(isCurrent ? pal.accent : pal.textSecondary);
      num.tabularFigures = true;
      kit::drawText(p, QRectF(in.left(), in.top(), 28, in.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::number(c.index + 1), num);
      const QString length = formatting::formatClock(c.duration);
      auto meta = VnTypeContext::type(row).tabular().withColor(pal.textSecondary);
      kit::drawText(p, in, Qt::AlignRight | Qt::AlignVCenter, length, meta);
      auto titleStyle = VnTypeContext::type(row).body().withColor(isCurrent ? pal.accent : pal.textPrimary);
      if (isCurrent) titleStyle = titleStyle.withWeight(500);
      const QRectF titleBox(in.left() + 28, in.top(), in.width() - 28 - dockTextWidth(length, meta) - 8, in.height());
      kit::drawText(p, titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(titleStyle.font()).elidedText(c.title, Qt::ElideRight, titleBox.width()), titleStyle);
    });
    row->setOnPressed([this, book, c, box] {
      controller()->load(book, c);
      closeFlyoutOf(box);
    });
    rl->addWidget(row);
  }
  scroll->setWidget(rows);
  const int height = std::min(380, rows->sizeHint().height());
  scroll->setFixedHeight(height);
  l->addWidget(scroll);
  box->setFixedWidth(flyoutMaxWidth(Flyout::chapters));
  rows->resize(flyoutMaxWidth(Flyout::chapters), rows->sizeHint().height());
  const int first = chapterListScroll(current);
  scroll->verticalScrollBar()->setRange(0, std::max(0, rows->sizeHint().height() - height));
  scroll->verticalScrollBar()->setValue(first);
  scroll->setProperty("initialScroll", first);
  return box;
}

QWidget* NowPlayingDock::Parts::volumePanel(QWidget* parent) {
  QPointer<QWidget> dock(self);
  return new VolumePanel(snapshot.volume, [this, dock]() -> std::shared_ptr<repositories::NowPlayingController> {
    return dock ? controller() : nullptr;
  }, parent);
}

QWidget* NowPlayingDock::Parts::appearancePanel(QWidget* parent) {
  const int window = self->window() ? self->window()->height() : 0;
  const int maxHeight = aaPanelMaxHeight(window, registry.read(repositories::dockLipVisibleProvider));
  auto* panel = new reader::AaPanel(registry, reader::AaColors::app(VnContext::vn(self)), std::nullopt, {}, maxHeight,
                                    parent);
  panel->setProperty("maxHeight", maxHeight);
  return panel;
}

QWidget* NowPlayingDock::Parts::upNextPanel(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("up-next-panel"));
  const auto& pal = VnContext::vn(self);
  auto* l = column(box, 20, 20);
  l->addWidget(styledLabel(box, QStringLiteral("Up next"), medium13(self).withColor(pal.textPrimary)));
  l->addSpacing(8);
  l->addWidget(styledLabel(box, QStringLiteral("Coming soon"), medium13(self).withColor(pal.textSecondary)));
  return box;
}

QWidget* NowPlayingDock::Parts::moreMenu(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("more-menu"));
  box->setFixedWidth(flyoutMaxWidth(Flyout::more));
  auto* l = column(box, 0, 0);
  const auto action = [&](const QString& key, VnIcon icon, const QString& label, std::function<void()> act) {
    auto* row = new kit::VnPressable(box);
    row->setObjectName(key);
    row->setSemanticLabel(label);
    row->setFixedHeight(44);
    row->setContentsMargins(8, 6, 8, 6);
    const bool enabled = static_cast<bool>(act);
    row->setBuilder([row, icon, label, enabled](QPainter& p, const QRectF& r, const desktoptheme::VnStates& s) {
      const auto& pal = VnContext::vn(row);
      if (s.hovered && enabled) kit::drawBox(p, r, 8, pal.hoverFill);
      const QColor ink = enabled ? pal.textPrimary : pal.textMuted;
      const QRectF in = r.adjusted(12, 0, -12, 0);
      kit::paintIcon(p, icon, QRectF(in.left(), in.top(), 18, in.height()), 18, ink);
      kit::drawText(p, in.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label,
                    VnTypeContext::type(row).body().withColor(ink));
    });
    row->setOnPressed(std::move(act));
    l->addWidget(row);
  };
  const auto divide = [&] {
    auto* line = new QFrame(box);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, VnContext::vn(self).border);
    line->setPalette(pal);
    l->addWidget(line);
  };
  const ChapterNav current = nav;
  const auto go = [this, box, current](std::optional<Chapter> chapter) -> std::function<void()> {
    if (!chapter) return {};
    return [this, box, current, chapter] {
      closeFlyoutOf(box);
      goToChapter(*controller(), current, chapter);
    };
  };
  action(QStringLiteral("more-prev-chapter"), glyph::previous, previousChapterLabel(nav), go(nav.previous));
  action(QStringLiteral("more-next-chapter"), glyph::next, nextChapterLabel(nav), go(nav.next));
  divide();
  l->addWidget(volumePanel(box));
  divide();
  action(QStringLiteral("more-appearance"), glyph::textSize, QStringLiteral("Text size, font and theme"), [this, box] {
    closeFlyoutOf(box);
    // Opened on the more button, whose own open look stays as it is.
    openFlyout(more, Flyout::appearance, [this](QWidget* p) { return appearancePanel(p); }, [](bool) {});
  });
  divide();
  l->addWidget(upNextPanel(box));
  return box;
}

// ---- state

void NowPlayingDock::Parts::refreshNav() {
  const QString id = snapshot.book ? snapshot.book->id : QString();
  if (id != watchedChapters) {
    watchedChapters = id;
    if (!id.isEmpty()) {
      registry.watch(repositories::chaptersProvider(id), self, [this, id](const services::AsyncValue<std::vector<Chapter>>&) {
        if (watchedChapters != id) return;
        refreshNav();
        refresh();
      });
    }
  }
  const auto list = chapterList();
  nav = chapterNavFor(snapshot, list);
  position = snapshot.book ? playingChapterPosition(snapshot, snapshot.book->id, list) : std::nullopt;
}

void NowPlayingDock::Parts::refresh() {
  const ChapterNav current = nav;
  prev->setOnPressed(nav.previous ? std::function<void()>([this, current] { goToChapter(*controller(), current, current.previous); })
                                  : std::function<void()>());
  nextBtn->setOnPressed(nav.next ? std::function<void()>([this, current] { goToChapter(*controller(), current, current.next); })
                                 : std::function<void()>());
  const auto labelled = [](kit::VnIconButton* b, const QString& label) {
    b->setLabel(label);
    b->setSemanticLabel(label);
    b->setToolTip(label);
  };
  labelled(prev, previousChapterLabel(nav) + QStringLiteral(" (Shift+Left)"));
  labelled(nextBtn, nextChapterLabel(nav) + QStringLiteral(" (Shift+Right)"));
  labelled(rewind, rewindLabel(skipBack));
  labelled(forward, forwardLabel(skipForward));
  rewind->setIcon(kit::icons::skipBack(skipIconSeconds(skipBack)));
  forward->setIcon(kit::icons::skipForward(skipIconSeconds(skipForward)));
  labelled(play, playPauseLabel(snapshot.playing));
  play->setIcon(snapshot.playing ? glyph::pause : glyph::play);

  if (snapshot.book) {
    title->setText(snapshot.book->title);
    author->setText(snapshot.book->author);
    titleArea->setSemanticLabel(QStringLiteral("Open ") + snapshot.book->title);
    const QString key = snapshot.book->id + snapshot.book->coverPath.value_or(QString()) +
                        snapshot.book->coverTemplateId.value_or(QString());
    if (key != coverKey) {
      coverKey = key;
      delete cover;
      covers::BookCoverSpec spec;
      spec.title = snapshot.book->title;
      spec.author = snapshot.book->author;
      spec.templateId = snapshot.book->coverTemplateId;
      spec.coverPath = snapshot.book->coverPath;
      spec.size = 48;
      spec.radius = 8;
      cover = new covers::BookCover(spec, titleArea);
      cover->setAttribute(Qt::WA_TransparentForMouseEvents);
      cover->show();
    }
  }

  speed->set(formatting::formatSpeed(snapshot.speed), speedWidthFor(self, snapshot.speed), false,
             speed->property("open").toBool());
  speed->setSemanticLabel(QStringLiteral("Playback speed ") + formatting::formatSpeed(snapshot.speed));
  if (snapshot.sleepTimer) {
    const int minutes = sleepMinutesLeft(*snapshot.sleepTimer);
    sleep->set(sleepText(*snapshot.sleepTimer), sleepWidthFor(self, snapshot.sleepTimer), true,
               sleep->property("open").toBool(), glyph::moon);
    sleep->setToolTip(QStringLiteral("Sleep timer, %1 min left").arg(minutes));
    sleep->setSemanticLabel(QStringLiteral("Sleep timer, %1 minutes left").arg(minutes));
  } else {
    sleep->set({}, 40, false, sleep->property("open").toBool(), glyph::moon);
    sleep->setToolTip(QStringLiteral("Sleep timer"));
    sleep->setSemanticLabel(QStringLiteral("Sleep timer"));
  }
  const QString volumeLabel = QStringLiteral("Volume %1%").arg(volumePercent(snapshot.volume));
  labelled(volume, volumeLabel);
  volume->setIcon(snapshot.volume <= 0 ? glyph::muted : glyph::speaker);
  readAlong->setIcon(glyph::quote);
  readAlong->setProperty("filledIcon", readerOpen);
  refreshScrubber();
  layOut();
}

void NowPlayingDock::Parts::refreshScrubber() {
  const auto total = scrubberTotal(snapshot.chapter ? std::optional(snapshot.chapter->duration) : std::nullopt,
                                   snapshot.book ? snapshot.book->duration : 0ms);
  const double max = scrubberMaximum(total);
  const double shown = std::clamp(drag.value_or(double(snapshot.chapterElapsed().count()) / 1000.0), 0.0, max);
  scrubber->setMaximum(max);
  if (!scrubber->dragging()) scrubber->setValue(shown);
  const auto done = secondsToMs(shown);
  elapsed->setText(formatting::formatClock(done));
  remaining->setText(QStringLiteral("-") + formatting::formatClock(std::max(total - done, 0ms)));
  scrubber->setSemantics(QStringLiteral("Seek"), formatting::formatClock(std::chrono::seconds(std::llround(shown))));
}

void NowPlayingDock::Parts::refreshLip() {
  if (job) {
    std::optional<Book> book;
    const auto value = registry.read(repositories::bookProvider(job->bookId));
    if (value.kind == decltype(value)::Kind::data && value.value) book = *value.value;
    const std::optional<std::chrono::microseconds> duration =
        book ? std::optional<std::chrono::microseconds>(book->duration) : std::nullopt;
    if (!speedWatch.active()) {
      speedWatch = registry.watch(transcription::speedEstimateProvider, self, [this](const auto&) {
        if (job) refreshLip();
      });
    }
    const std::optional<transcription::SpeedEstimate> speed =
        registry.read(transcription::speedEstimateProvider).value.value_or(std::nullopt);
    const auto status = transcription::lipStatusFor(*job, duration, platform::vnPlatformOf(self), speed);
    lipText->setText(status.label + QStringLiteral(" · ") + (book ? book->title : QStringLiteral("Book")));
    lipText->setProperty("working", status.working);
    lipShimmer->setWorking(status.working);
    lipProgress->setValue(job->status == TranscriptStatus::failed ? 0 : status.progress);
    lipDetail->setText(status.detail);
    lipDetail->setVisible(!status.detail.isEmpty());
    lipDetail->setToolTip(status.hint.value_or(QString()));
    const bool failed = job->status == TranscriptStatus::failed;
    const bool paused = job->status == TranscriptStatus::paused;
    lipRetry->setVisible(failed);
    lipPause->setVisible(!failed);
    const QString pauseLabel = paused ? QStringLiteral("Resume transcription") : QStringLiteral("Pause transcription");
    lipPause->setLabel(pauseLabel);
    lipPause->setSemanticLabel(pauseLabel);
    lipPause->setToolTip(pauseLabel);
    lipPause->setIcon(paused ? glyph::play : glyph::pause);
    if (job->bookId != watchedLipBook) {
      watchedLipBook = job->bookId;
      registry.watch(repositories::bookProvider(job->bookId), self, [this, id = job->bookId](const auto&) {
        if (job && job->bookId == id) refreshLip();
      });
    }
  } else {
    // The lip leaves with the last job's texts; its shimmer stops at once.
    speedWatch.cancel();
    lipShimmer->setWorking(false);
  }
  syncLip();
}

void NowPlayingDock::Parts::syncLip() {
  lipMotion->set(lip && job.has_value());
  reportHeight();
  layOut();
}

void NowPlayingDock::Parts::reportHeight() {
  const int height = self->wantedHeight();
  if (height == reportedHeight) return;
  reportedHeight = height;
  self->updateGeometry();
  if (heightChanged) heightChanged();
}

// ---- layout

ClusterMeasures NowPlayingDock::Parts::measures() {
  ClusterMeasures m;
  m.speed = [this] { return speedWidthFor(self, snapshot.speed); };
  m.sleep = [this] { return sleepWidthFor(self, snapshot.sleepTimer); };
  m.chaptersPill = [this](bool compact) {
    const QString count = position ? QStringLiteral("%1/%2").arg(position->first).arg(position->second) : QString();
    return pillWidthFor(self, compact ? QString() : QStringLiteral("Chapters"), count);
  };
  m.readAlongPill = [this](bool compact) {
    return pillWidthFor(self, compact ? QString() : QStringLiteral("Read along"), QString());
  };
  return m;
}

void NowPlayingDock::Parts::layOut() {
  const int w = self->width();
  const bool withLip = lipMotion->present();
  const int top = withLip ? kLipVisible : 0;
  lipBox->setGeometry(14, 0, std::max(0, w - 28), 48);
  main->setGeometry(0, top, w, kDockHeight);
  main->raise();

  // The transport row: 80 high above the 36 of the scrubber.
  const int inner = std::max(0, w - 2);
  layout = transportLayoutFor(inner, measures());
  const WidthClasses& c = layout.classes;
  const int rowH = kDockHeight - 36;
  int x = 20 + 8;
  const auto place = [&](QWidget* b, int size, bool shown) {
    b->setVisible(shown);
    if (!shown) return;
    b->setGeometry(x, (rowH - size) / 2 + 4, size, size);
    x += size + 12;
  };
  place(prev, 36, c.chapterButtons);
  place(rewind, 44, true);
  place(play, 48, true);
  place(forward, 44, true);
  place(nextBtn, 36, c.chapterButtons);
  const int transportEnd = 20 + layout.transportWidth;

  // Right-hand controls, right-aligned; scaled into the room when too wide.
  const int controlsRight = w - 20;
  chapters->set(c.compact ? QString() : QStringLiteral("Chapters"),
                position ? QStringLiteral("%1/%2").arg(position->first).arg(position->second) : QString(),
                chapters->property("open").toBool());
  chapters->setSemanticLabel(position ? QStringLiteral("Chapters, %1 of %2").arg(position->first).arg(position->second)
                                      : QStringLiteral("Chapters"));
  readAlong->set(c.compact ? QString() : QStringLiteral("Read along"), {}, false);
  layOutControls();
  const int box = layout.boxWidth;
  controls->setGeometry(controlsRight - box, 0, box, rowH + 8);

  // The title area between them, inset 8 each side.
  const int areaLeft = transportEnd + 8;
  const int areaRight = controlsRight - box - 8;
  const int areaWidth = areaRight - areaLeft;
  titleArea->setVisible(areaWidth >= 64 && snapshot.book.has_value());
  if (areaWidth >= 64) {
    const int blockWidth = std::min(440, areaWidth);
    const int left = areaLeft + (areaWidth - blockWidth) / 2;
    titleArea->setGeometry(left, (rowH - 60) / 2 + 4, blockWidth, 60);
    const bool texts = areaWidth >= 140;
    if (cover) cover->setGeometry(6, 6, 48, 48);
    title->setVisible(texts);
    author->setVisible(texts);
    if (texts) {
      const int tx = 6 + 48 + 12;
      const int tw = std::max(0, blockWidth - tx - 6);
      const int th = title->sizeHint().height();
      const int ah = author->sizeHint().height();
      const int y = (60 - th - 2 - ah) / 2;
      title->setGeometry(tx, y, tw, th);
      author->setGeometry(tx, y + th + 2, tw, ah);
    }
  }

  // The scrubber row.
  const int sy = kDockHeight - 36 - 2;
  elapsed->setGeometry(22, sy, 56, 36);
  remaining->setGeometry(w - 22 - 64, sy, 64, 36);
  scrubber->setGeometry(22 + 56, sy, std::max(0, w - 44 - 56 - 64), 36);

  // The lip's row.
  if (withLip) {
    const int lw = lipBox->width();
    const int contentLeft = 20, contentRight = lw - 8;
    const int y = 0, h = 48 - 12;
    int right = contentRight;
    const auto fromRight = [&](QWidget* wdg, int gapBefore) {
      if (!wdg->isVisibleTo(lipBox)) return;
      const QSize s = wdg->sizeHint();
      wdg->setGeometry(right - s.width(), y + (h - s.height()) / 2, s.width(), s.height());
      right -= s.width() + gapBefore;
    };
    fromRight(lipCancel, 8);
    fromRight(lipRetry->isVisibleTo(lipBox) ? static_cast<QWidget*>(lipRetry) : lipPause, 12);
    if (lipDetail->isVisibleTo(lipBox)) {
      const int dw = std::min(200, lipDetail->sizeHint().width());
      lipDetail->setGeometry(right - dw, y, dw, h);
      right -= dw + 12;
    }
    const int free = std::max(0, right - contentLeft - 14);
    const int textW = free * 2 / 5;
    lipShimmer->setGeometry(contentLeft, y, textW, h);
    lipProgress->setGeometry(contentLeft + textW + 14, y + (h - 4) / 2, free - textW, 4);
  }
}

void NowPlayingDock::Parts::layOutControls() {
  const WidthClasses& c = layout.classes;
  const double scale = layout.fits || layout.need <= 0 ? 1.0 : double(layout.boxWidth) / double(layout.need);
  const int rowH = kDockHeight - 36 + 8;
  const ClusterMeasures m = measures();
  const auto natural = [&](QWidget* w) -> QSize {
    if (w == speed) return {m.speed(), 36};
    if (w == sleep) return {m.sleep(), sleep == w && snapshot.sleepTimer ? 36 : 40};
    if (w == chapters) return {m.chaptersPill(c.compact), 36};
    if (w == readAlong) return {m.readAlongPill(c.compact), 36};
    return {40, 40};
  };
  const auto lay = [&](QWidget* group, std::initializer_list<std::pair<QWidget*, bool>> items) {
    int x = 0;
    bool first = true;
    for (const auto& [w, shown] : items) {
      w->setVisible(shown);
      if (!shown) continue;
      if (!first) x += int(std::round(8 * scale));
      first = false;
      const QSize s = natural(w);
      const int sw = int(std::round(s.width() * scale)), sh = int(std::round(s.height() * scale));
      w->setGeometry(x, (rowH - sh) / 2, sw, sh);
      x += sw;
    }
    group->resize(x, rowH);
    return x;
  };
  const int playbackWidth =
      lay(groupPlayback, {{speed, true}, {sleep, true}, {volume, c.wide}, {appearance, c.wide}, {more, !c.wide}});
  lay(groupBook, {{chapters, true}, {queue, c.wide}, {readAlong, true}});
  const int gap = int(std::round(8 * scale));
  groupPlayback->move(0, 0);
  divider->setGeometry(playbackWidth + gap, 0, 1, rowH);
  groupBook->move(playbackWidth + 2 * gap + 1, 0);
}

}  // namespace vn::playback
