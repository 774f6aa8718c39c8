// The dock's state: the chapter navigation, the controls, the scrubber and the lip.
#include "desktop/features/playback/now_playing_dock_parts.h"

#include <QLabel>

#include "desktop/features/transcription/lip_status.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::playback {

using namespace std::chrono_literals;
using namespace dock;
using repositories::Book;
using repositories::Chapter;
using repositories::TranscriptStatus;

// Keeps the dock's widgets in step with the playback snapshot and the transcription job.
// refreshNav works out the neighbouring chapters and the playing position, and refresh then puts
// them with the book's texts, cover and control states on the widgets, ending with the scrubber
// and the layout. When the chapter list changes, the watch set up here runs both in that order,
// because refresh reads the nav that refreshNav stores. The lip has its own path: refreshLip fills
// it from the job, syncLip opens or closes it, and reportHeight tells the owner when the wanted
// height has changed.
void NowPlayingDock::Parts::refreshNav() {
  const QString id = snapshot.book ? snapshot.book->id : QString();
  // The id is stored before the watch is made, so the refreshNav call inside the callback finds it
  // equal and does not register again. An empty id, with no book, is remembered too but watches
  // nothing.
  if (id != watchedChapters) {
    watchedChapters = id;
    if (!id.isEmpty()) {
      registry.watch(repositories::chaptersProvider(id), self, [this, id](const services::AsyncValue<std::vector<Chapter>>&) {
        // A chapter change of a book the dock has since left is dropped here.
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
  // The press handlers take a copy of the nav, so a click goes from the chapters the button showed
  // when it was labelled. Without a neighbour the button gets an empty function and so has no
  // action.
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
    // The cover widget is rebuilt only when the id, cover path or template id changes. A refresh
    // that leaves all three alone, such as a volume change, keeps the widget it has.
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
      // The cover lies on the title area, so it lets the mouse through for the area to get the
      // click. The show call is needed because a child added to a parent that is already visible
      // stays hidden.
      cover->setAttribute(Qt::WA_TransparentForMouseEvents);
      cover->show();
    }
  }

  // The open property is read back and handed in again, so a refresh does not change the button's
  // open look.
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
  // The scrubber spans the chapter if there is one, else the whole book, and zero without either.
  const auto total = scrubberTotal(snapshot.chapter ? std::optional(snapshot.chapter->duration) : std::nullopt,
                                   snapshot.book ? snapshot.book->duration : 0ms);
  const double max = scrubberMaximum(total);
  // Works in seconds: a drag position wins over the played time, and the result stays within 0 and
  // the maximum. An elapsed time of 90500 ms gives 90.5, which the spoken value below rounds to 91
  // seconds.
  const double shown = std::clamp(drag.value_or(double(snapshot.chapterElapsed().count()) / 1000.0), 0.0, max);
  scrubber->setMaximum(max);
  // During a drag the handle belongs to the user, so playback must not move it; the two clock
  // texts still follow the drag position.
  if (!scrubber->dragging()) scrubber->setValue(shown);
  const auto done = secondsToMs(shown);
  elapsed->setText(formatting::formatClock(done));
  // Held at zero so that a position past the total does not show a doubled minus sign.
  remaining->setText(QStringLiteral("-") + formatting::formatClock(std::max(total - done, 0ms)));
  scrubber->setSemantics(QStringLiteral("Seek"), formatting::formatClock(std::chrono::seconds(std::llround(shown))));
}

// Fills the lip from the current job and ends in syncLip whether or not there is one. The book may
// not be loaded yet; then the duration is left out and the title reads "Book" until the book watch
// below calls this again.
void NowPlayingDock::Parts::refreshLip() {
  if (job) {
    std::optional<Book> book;
    const auto value = registry.read(repositories::bookProvider(job->bookId));
    if (value.kind == decltype(value)::Kind::data && value.value) book = *value.value;
    const std::optional<std::chrono::microseconds> duration =
        book ? std::optional<std::chrono::microseconds>(book->duration) : std::nullopt;
    // One watch on the speed estimate serves successive jobs. It is cancelled when the job goes,
    // so active() is false again for the next one.
    if (!speedWatch.active()) {
      speedWatch = registry.watch(transcription::speedEstimateProvider, self, [this](const auto&) {
        if (job) refreshLip();
      });
    }
    // The provider's value is an optional inside an optional; no data yet and no estimate both end
    // as nullopt.
    const std::optional<transcription::SpeedEstimate> speed =
        registry.read(transcription::speedEstimateProvider).value.value_or(std::nullopt);
    const auto status = transcription::lipStatusFor(*job, duration, platform::vnPlatformOf(self), speed);
    lipText->setText(status.label + QStringLiteral(" · ") + (book ? book->title : QStringLiteral("Book")));
    lipText->setProperty("working", status.working);
    lipShimmer->setWorking(status.working);
    // A failed job shows an empty bar, and Retry takes the place of Pause.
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
    // The id is stored first so that the refreshes this watch causes do not add another; the
    // callback ignores a book that is no longer the job's.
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
  // The new height is stored before the callback runs, so a call that comes back here from it
  // returns at once.
  const int height = self->wantedHeight();
  if (height == reportedHeight) return;
  reportedHeight = height;
  self->updateGeometry();
  if (heightChanged) heightChanged();
}

}  // namespace vn::playback
