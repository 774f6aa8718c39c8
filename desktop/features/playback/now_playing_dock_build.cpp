// Building the dock: the lip, the transport row and the controls.
#include "desktop/features/playback/now_playing_dock_parts.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "desktop/ui/playback/volume_panel.h"
#include "desktop/state/navigation.h"
#include "desktop/state/reader_open.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/painted_surface.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/controls/vn_slider.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "shared/core/diagnostics/ignored_failure.h"

namespace vn::playback {

using namespace dock;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using repositories::TranscriptStatus;

namespace {
// The dock's rounded pill, in the dock's own surface and border.
QWidget* pillSurface(QWidget* parent) {
  return new kit::PaintedSurface(
      [](QPainter& p, const QRectF& r, const QWidget& self) {
        // The colours are looked up at each paint, so a repaint after a theme change uses the new
        // ones.
        const auto& pal = VnContext::vn(&self);
        // The half-pixel inset puts a one-pixel border on whole pixels and keeps it inside the
        // widget.
        kit::drawBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 16, pal.dockSurface, pal.dockBorder);
      },
      parent);
}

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

// Makes the widgets and connects their presses. The handlers read the fields of Parts when they
// run, so they act on the state at the time of the press and need no new wiring when it changes.
void NowPlayingDock::Parts::build() {
  // The lip comes before the main pill because Qt stacks later siblings on top, so the pill covers
  // the lip where the two overlap.
  buildLip();
  main = pillSurface(self);
  main->setObjectName(QStringLiteral("dock-main"));

  prev = iconButton(main, QStringLiteral("dock-prev-chapter"), glyph::previous, {}, 36, 18);
  rewind = iconButton(main, QStringLiteral("dock-rewind"), kit::icons::skipBack(30), {}, 44, 28);
  play = iconButton(main, QStringLiteral("dock-play-pause"), glyph::play, {}, 48, 22);
  play->setRound(true);
  play->setFilled(true);
  play->setActive(true);
  forward = iconButton(main, QStringLiteral("dock-forward"), kit::icons::skipForward(30), {}, 44, 28);
  nextBtn = iconButton(main, QStringLiteral("dock-next-chapter"), glyph::next, {}, 36, 18);
  // The skip length is read at the press: after the setting changes from 30 to 15, the next press
  // moves back 15 seconds.
  rewind->setOnPressed([this] { controller()->seekBy(-std::chrono::seconds(skipBack)); });
  forward->setOnPressed([this] { controller()->seekBy(std::chrono::seconds(skipForward)); });
  play->setOnPressed([this] { controller()->toggle(); });

  titleArea = new dock::HoverFillArea(main);
  titleArea->setObjectName(QStringLiteral("dock-title-area"));
  titleArea->setOnDark(true);
  titleArea->setToolTip(QStringLiteral("Open book"));
  titleArea->setOnPressed([this] {
    // The book can be gone from the snapshot by the time of a press, and the route needs its id.
    if (!snapshot.book) return;
    registry.notifier(state::navigationProvider)->push(state::BookRoute{snapshot.book->id, state::BookTab::chapters});
  });
  const auto& pal = VnContext::vn(self);
  title = new kit::VnEllipsisText({}, VnTypeContext::type(self).body().withWeight(500).withColor(pal.dockText), titleArea);
  title->setObjectName(QStringLiteral("dock-title"));
  // The title and author let the mouse through to the area beneath, so hovering or pressing the
  // text counts for the whole area as one button.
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
  // While the thumb is held, its value is kept in drag and only the scrubber is refreshed. The
  // player is not asked to seek until the release.
  scrubber->setOnChangeStart([this](double v) {
    drag = v;
    refreshScrubber();
  });
  scrubber->setOnChanged([this](double v) {
    drag = v;
    refreshScrubber();
  });
  scrubber->setOnChangeEnd([this](double v) {
    // The last value from the drag wins; the value handed over at the end is used only when no
    // drag was stored.
    const double target = drag.value_or(v);
    // Cleared before the refresh below, which would otherwise still find a drag going on.
    drag.reset();
    controller()->seekInChapter(secondsToMs(target));
    refreshScrubber();
  });
}

// Builds the lip with its text, progress bar, status and three job buttons. The buttons act on the
// job stored in Parts when they are pressed, not on the one that was active when the lip was
// built.
void NowPlayingDock::Parts::buildLip() {
  lipBox = pillSurface(self);
  lipBox->setObjectName(QStringLiteral("dock-lip"));
  const auto& pal = VnContext::vn(self);
  lipText = new kit::VnEllipsisText({}, VnTypeContext::type(self).helper().withSize(12).withWeight(400).withColor(pal.dockText),
                                    lipBox);
  lipText->setObjectName(QStringLiteral("dock-lip-text"));
  // The shimmer is made over lipText, so the text has to exist first.
  lipShimmer = new kit::ShimmerText(lipText, pal.dockText, kit::shimmerHighlight(pal), std::chrono::seconds(2),
                                    kit::ShimmerStrength::strong, lipBox);
  lipShimmer->setObjectName(QStringLiteral("dock-lip-shimmer"));
  // The height the dock needs depends on this motion, so its callback first reports the height to
  // the listener and then lays out the parts. The dock's own motion gets no callback, as it leaves
  // that height alone.
  lipMotion = std::make_unique<SlideFade>(lipBox, kLipRise, kLipIn, kLipOut, [this] {
    reportHeight();
    layOut();
  });
  lipProgress = new kit::VnProgressBar(lipBox);
  lipProgress->setObjectName(QStringLiteral("dock-lip-progress"));
  lipProgress->setAccessibleName(QStringLiteral("Transcription progress"));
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
  // The service is read from the registry at each press, so the lip keeps no pointer to it.
  const auto service = [this] { return registry.read(repositories::transcriptionServiceProvider); };
  // What the calls report comes back through the active job; their errors are not shown here.
  const auto fire = [](QCoro::Task<void> task) {
    // Runs a command without waiting for it. The task goes in as a parameter and so lives in the
    // coroutine until it ends; held as a capture, it would go with the temporary lambda. The catch
    // stops a failed command from throwing out of a coroutine that nobody awaits.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
      try {
        co_await std::move(t);
      } catch (...) {
        diagnostics::ignoreFailure("dock.command");
      }
    }(std::move(task));
  };
  lipRetry->setOnPressed([this, service, fire] {
    // The job may have ended since the button was drawn; then the press does nothing.
    if (job) fire(service()->start(job->bookId));
  });
  lipPause->setOnPressed([this, service, fire] {
    if (!job) return;
    // One button both pauses and resumes. The status at the press decides: a paused job is
    // resumed, one in another state is paused.
    if (job->status == TranscriptStatus::paused) fire(service()->resume(job->bookId));
    else fire(service()->pause(job->bookId));
  });
  lipCancel->setOnPressed([this, service, fire] {
    if (job) fire(service()->cancel(job->bookId));
  });
}

// Makes the controls in two groups, one for how playback sounds and looks and one for the book,
// with a divider widget between them. Apart from read along, which opens the reader directly, each
// control passes openFlyout() its own kind, a builder for the content and a callback for its open
// look.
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

  // Makes the callback that openFlyout() calls with true on opening and with false on closing. The
  // QPointer is needed because the control may be destroyed while its flyout is still up.
  const auto flag = [](QWidget* w) {
    return [w = QPointer<QWidget>(w)](bool open) {
      if (!w) return;
      w->setProperty("open", open);
      // Icon buttons have an active state of their own to set. The text pills get only the
      // property, and the update below repaints them, since setting a dynamic property does not.
      if (auto* b = dynamic_cast<kit::VnIconButton*>(w.data())) b->setActive(open);
      w->update();
    };
  };
  speed->setOnPressed([this, flag] {
    // The builder is handed over and not run here, so the list is made from the snapshot at the
    // press and not from the one at build time.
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
    // This control has its own callback in place of flag(), because the whole dock is refreshed as
    // the chapter list opens and closes, not just the pill.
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
    // Without a book there is no id to open the reader with, so the press is ignored.
    if (snapshot.book) registry.notifier(state::readerOpenProvider)->open(snapshot.book->id);
  });
}

}  // namespace vn::playback
