// The book page's transcription elements over the chapter board.
#include "desktop/features/transcription/transcription_board.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/board_state.h"
#include "desktop/features/transcription/engine_catalog.h"
#include "desktop/features/transcription/speed_estimate.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/features/transcription/transcription_screen_texts.h"
#include "desktop/features/transcription/transcription_widgets.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vn::transcription {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using repositories::TranscriptionJob;
using services::AsyncValue;

namespace {

using Micros = std::chrono::microseconds;

// Each icon is named by one Unicode code point, so it is drawn as a character and not loaded from
// an image.
constexpr kit::VnIcon kQuote{0x201C};
constexpr kit::VnIcon kPlay{0x25B6};
constexpr kit::VnIcon kPause{0x23F8};
constexpr kit::VnIcon kRefresh{0x21BB};

// The key becomes the label's object name, by which the widget can be found; it is never shown.
// Wrapping is on unless the caller turns it off, as the one-line labels in the cell and the time
// label do.
QLabel* keyedText(const QString& key, const QString& text, const theme::VnTextStyle& style, QWidget* parent,
                  bool wrap = true) {
  QLabel* label = kit::makeStyledLabel(text, style, parent, wrap);
  label->setObjectName(key);
  return label;
}

// A row holding a wrapped line at most as wide as the note: the row gives the
// label its height for the width it really gets.
QHBoxLayout* boundedLine(QLabel* label) {
  label->setMaximumWidth(TranscriptNote::kMaxWidth);
  // The label's own policy is copied and only its horizontal part changed, so that the rest stays
  // as it was, above all the height-for-width flag a wrapped label needs to get its full height.
  QSizePolicy grows = label->sizePolicy();
  grows.setHorizontalPolicy(QSizePolicy::Expanding);
  label->setSizePolicy(grows);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The label has stretch 1 and the spacer 0, so the label takes the extra width until it reaches
  // its maximum; only what is left then goes to the spacer, which keeps the line at the left.
  row->addWidget(label, 1);
  row->addStretch();
  return row;
}

// Tabular figures give every digit the same width, so a percentage or a time that changes doesn't
// make the text beside it jump.
theme::VnTextStyle small(const VnType& type, qreal size, const QColor& color) {
  theme::VnTextStyle style = type.body().withSize(size).withColor(color);
  style.tabularFigures = true;
  return style;
}

// Read anew on each call and not kept, since the service can be missing or become unavailable
// while the page is open.
bool serviceAvailable(services::Registry& registry) {
  auto service = registry.read(repositories::transcriptionServiceProvider);
  return service && service->available();
}

// An import that ended in an error no longer counts as running, even if its progress value is
// still set.
bool stillImporting(const repositories::Book& book) { return book.importProgress.has_value() && !book.importError; }

}  // namespace

// Returns the long line first and the short line second. A live time from the running job wins;
// otherwise the time is worked out from the measured speed and the audio that remains. With
// 3,600,000 ms remaining and no live time, the estimate is asked for one hour of audio. Nothing is
// returned when every chapter is done or when neither source can give a time.
std::optional<std::pair<QString, QString>> transcriptEstimate(const ChapterBoard& board,
                                                              const std::optional<SpeedEstimate>& estimate,
                                                              platform::VnPlatform platform) {
  const BoardSummary& summary = board.summary;
  // Without the check for at least one chapter, an empty board (0 done of 0) would count as
  // finished.
  if (summary.chapters >= 1 && summary.done == summary.chapters) return std::nullopt;
  std::optional<Micros> time;
  SpeedSource source = SpeedSource::thisRun;
  // A job can still report a live time when the board is in another phase; it is used only while
  // running, so a paused book falls through to the measured estimate.
  const std::optional<std::chrono::seconds> live = board.job ? board.job->liveEta() : std::nullopt;
  if (live && board.phase == TranscriptionBoardPhase::running) {
    time = std::chrono::duration_cast<Micros>(*live);
  } else if (estimate && summary.remainingMs > 0) {
    time = estimate->timeFor(std::chrono::milliseconds(summary.remainingMs));
    source = estimate->source;
  } else {
    return std::nullopt;
  }
  // Chooses between the wording for work under way and the wording for a start. Any covered audio
  // counts as started, so an idle book with 5,000 ms covered gets the first kind.
  const bool started = board.phase == TranscriptionBoardPhase::running ||
                       board.phase == TranscriptionBoardPhase::preparing || summary.coveredMs > 0;
  const QString shortLine = copy::etaShort(*time, started);
  const QString longLine = started ? copy::etaLine(*time, source, platform) : copy::etaStartLine(*time, source, platform);
  return std::pair{longLine, shortLine};
}

// ---- chapter cell ----

ChapterTranscriptCell::ChapterTranscriptCell(services::Registry& registry, repositories::Book book,
                                             repositories::Chapter chapter, bool emphasis, QWidget* parent)
    : VnPressable(parent), registry_(registry), book_(std::move(book)), chapter_(std::move(chapter)),
      emphasis_(emphasis), row_(new QHBoxLayout(this)) {
  // The name uses the index counted from 0 while the spoken label adds 1: index 0 gives
  // "chapter-status-0" here and "Chapter 1 transcript: " in rebuild.
  setObjectName(QStringLiteral("chapter-status-") + QString::number(chapter_.index));
  setBorderRadius(8);
  setMinimumHeight(32);
  row_->setContentsMargins(8, 0, 8, 0);
  // The callback ignores the value it is handed, because rebuild reads the board itself through
  // status(). The call after it draws the cell for the first time.
  registry_.watch(chapterBoardProvider(book_.id), this, [this](const AsyncValue<ChapterBoard>&) { rebuild(); });
  rebuild();
}

ChapterTranscriptCell::~ChapterTranscriptCell() {
  // An open menu must not outlast its cell, as its entries can do nothing once the cell is gone.
  if (menu_) menu_->deleteLater();
}

// Empty while the board is loading or has failed to load, and also when the board has no status
// for this chapter. Callers treat these cases alike: nothing to show and nothing to click.
std::optional<ChapterStatus> ChapterTranscriptCell::status() const {
  const AsyncValue<ChapterBoard> board = registry_.read(chapterBoardProvider(book_.id));
  if (board.kind != AsyncValue<ChapterBoard>::Kind::data || !board.value) return std::nullopt;
  return board.value->statusOf(chapter_.index);
}

// Only the hover background is painted here, and only when a click would do something, so a busy
// or unavailable chapter doesn't look clickable.
void ChapterTranscriptCell::paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) {
  if (!states.hovered || !actionable_) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(VnContext::vn(this).hoverFill);
  p.drawRoundedRect(content, 8, 8);
}

void ChapterTranscriptCell::statesChanged() {
  if (rebuilding_) return;
  // Only shown or hidden here: states change in the middle of focus and
  // window changes, where no widget may be made.
  if (word_) {
    const kit::VnStates s = states();
    word_->setVisible(actionable_ && (s.hovered || s.focused));
  }
  // The hover background depends on the states too, so a repaint is needed even when there is no
  // word to show or hide.
  update();
}

// Builds the whole row again from the current status. It also decides whether the cell can be
// clicked, which painting, the hover word and the tooltip all depend on, so actionable_ has to be
// set before any of them is used.
void ChapterTranscriptCell::rebuild() {
  content_ = replaceContent(row_, this, content_);
  auto* line = new QHBoxLayout(content_);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  const std::optional<ChapterStatus> status = this->status();
  // A queued, transcribing or paused chapter belongs to a job already, so it offers no menu.
  // Partial, failed, done and untouched chapters do.
  const bool busy = status && (status->state == ChapterState::queued || status->state == ChapterState::transcribing ||
                               status->state == ChapterState::paused);
  actionable_ = status && !busy && !stillImporting(book_) && serviceAvailable(registry_);
  // Changing the press handler can change the widget's states, and statesChanged would then touch
  // word_ while the row is half built. The flag makes it return at once; word_ is cleared right
  // after and set again below if needed.
  rebuilding_ = true;
  setOnPressed(actionable_ ? std::function<void()>([this] { openMenu(); }) : std::function<void()>());
  rebuilding_ = false;
  word_.clear();
  if (!status) {
    // Old texts are removed as well, or a cell whose status has gone would keep describing the
    // last one.
    setToolTip(QString());
    setSemanticLabel(QString());
    return;
  }

  const QString label = copy::chapterLabel(*status);
  QString tip = label;
  if (actionable_) {
    tip += QStringLiteral(". ") + (status->state == ChapterState::none   ? QStringLiteral("Click to transcribe it")
                                   : status->state == ChapterState::done ? QStringLiteral("Click for options")
                                                                         : QStringLiteral("Click to continue or redo it"));
  }
  setToolTip(tip);
  setSemanticLabel(QStringLiteral("Chapter ") + QString::number(chapter_.index + 1) + QStringLiteral(" transcript: ") + label);

  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  const bool failed = status->state == ChapterState::failed;
  const theme::VnTextStyle text = small(type, 13, failed ? palette.danger : palette.textSecondary);
  const QString shortText = copy::chapterShort(*status).value_or(QString());
  switch (status->state) {
    case ChapterState::none: {
      if (actionable_) {
        word_ = keyedText(QStringLiteral("chapter-transcribe-") + QString::number(chapter_.index),
                          QStringLiteral("Transcribe"), small(type, 13, palette.accent), content_, false);
        line->addWidget(word_);
        line->addStretch(1);
        // If the pointer is already over the cell when the row is rebuilt, no state change follows
        // to reveal the new label, so it takes its visibility from the states as they are now.
        const kit::VnStates s = states();
        word_->setVisible(s.hovered || s.focused);
      }
      break;
    }
    case ChapterState::queued: {
      // A queued chapter shows an empty bar with its text at natural width, since the text is a
      // word or phrase and not a number to line up.
      auto* bar = new kit::TranscriptBar(content_);
      bar->setFraction(0);
      bar->setHighlighted(emphasis_);
      line->addWidget(bar, 1);
      line->addWidget(kit::makeStyledLabel(shortText, text, content_, false));
      break;
    }
    case ChapterState::transcribing:
    case ChapterState::paused:
    case ChapterState::partial: {
      auto* bar = new kit::TranscriptBar(content_);
      bar->setFraction(status->fraction);
      bar->setHighlighted(emphasis_);
      line->addWidget(bar, 1);
      QLabel* pct = kit::makeStyledLabel(shortText, text, content_, false);
      // The fixed width keeps the bars of all such rows equally long, whether the text beside them
      // is short or long; the right alignment keeps the ends of the texts in line.
      pct->setFixedWidth(36);
      pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      line->addWidget(pct);
      break;
    }
    case ChapterState::done:
    case ChapterState::failed: {
      line->setSpacing(8);
      line->addWidget(new IconMark(failed ? kExclamationCircle : kCheckCircle, 16, failed ? palette.danger : palette.accent,
                                   content_));
      QLabel* words = kit::makeStyledLabel(shortText, text, content_, false);
      // Plain text is forced because a label otherwise guesses the format and could render text
      // that looks like markup.
      words->setTextFormat(Qt::PlainText);
      words->setMinimumWidth(0);
      // With the Ignored policy and no minimum width, a long text can't widen the cell or push its
      // neighbours; the label takes whatever width is left after the mark.
      words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      line->addWidget(words, 1);
      break;
    }
  }
}

void ChapterTranscriptCell::openMenu() {
  // Read again at the click: the service may have gone away since the build.
  const std::optional<ChapterStatus> status = this->status();
  // While a menu still exists, a second press opens no other one. act clears the pointer, so the
  // next press works again.
  if (!status || !serviceAvailable(registry_) || menu_) return;
  const ChapterState state = status->state;
  // The menu's callbacks can run after the cell has been destroyed, so they hold a guarded pointer
  // and check it before calling act.
  QPointer<ChapterTranscriptCell> self(this);
  menu_ = kit::openVnFlyout(
      this,
      [self, state](QWidget* parent) {
        auto* list = new QWidget(parent);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto item = [&](kit::VnIcon icon, const QString& label, const char* key, bool again) {
          auto* entry = new kit::VnMenuItem(icon, label, list);
          entry->setObjectName(QString::fromLatin1(key));
          entry->setOnPressed([self, again] {
            if (self) self->act(again);
          });
          column->addWidget(entry);
        };
        // The entries follow the state at the click: an untouched chapter gets only the start, a
        // partial or failed one gets continue and redo, a finished one only redo.
        if (state == ChapterState::none) item(kQuote, QStringLiteral("Transcribe this chapter"), "chapter-menu-start", false);
        if (state == ChapterState::partial || state == ChapterState::failed) {
          item(kPlay, QStringLiteral("Continue this chapter"), "chapter-menu-continue", false);
        }
        if (state != ChapterState::none) {
          item(kRefresh, QStringLiteral("Re-transcribe this chapter"), "chapter-menu-redo", true);
        }
        return list;
      },
      kit::FlyoutPlacement::belowRight, kMenuWidth);
}

// Runs from a menu entry's own press handler. With again it starts the flow that asks before
// redoing the chapter; otherwise the normal start flow, which serves both a first start and a
// continuation.
void ChapterTranscriptCell::act(bool again) {
  if (menu_) {
    menu_->hide();
    // The entry whose handler is running lives inside this menu, so deleting it directly would
    // destroy the object in use. Hiding closes it for the user now, and the deletion waits for the
    // event loop.
    menu_->deleteLater();
    menu_.clear();
  }
  ChapterRequest request{book_.id, chapter_.index, chapter_.title, chapter_.duration};
  // The flow runs detached and can outlast the cell, so it gets a guarded pointer and its own copy
  // of the chapter's data. Board updates meanwhile replace only the cell's content, not the cell,
  // so the pointer stays valid through them.
  QPointer<QWidget> context(this);
  diagnostics::runDetached(again ? retranscribeChapterFlow(context, registry_, std::move(request))
                                 : transcribeChapterFlow(context, registry_, std::move(request)));
}

// ---- note line ----

TranscriptNote::TranscriptNote(services::Registry& registry, repositories::Book book, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)), layout_(new QVBoxLayout(this)) {
  // The note fills its row and bounds its lines itself (see boundedLine): a
  // narrower widget in a column is measured at the column's width, and the
  // wrapped lines past that height were cut.
  layout_->setContentsMargins(0, 0, 0, 0);
  // The note mixes four sources: the board picks the message, the plan and download fill in the
  // model line, and the speed estimate decides whether the hint is shown. A change in any of them
  // rebuilds it.
  registry_.watch(chapterBoardProvider(book_.id), this, [this](const AsyncValue<ChapterBoard>&) { rebuild(); });
  registry_.watch(enginePlanProvider, this, [this](const auto&) { rebuild(); });
  registry_.watch(modelDownloadProvider, this, [this](const auto&) { rebuild(); });
  registry_.watch(speedEstimateProvider, this, [this](const auto&) { rebuild(); });
  rebuild();
}

// Shows at most one message, in order of urgency: unreadable files, then what the board's phase
// calls for, then an unavailable service, and last the speed-test hint. With nothing to say the
// content is hidden, so its top margin takes no space either.
void TranscriptNote::rebuild() {
  content_ = replaceContent(layout_, this, content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(8);
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  const theme::VnTextStyle muted = small(type, 13, palette.textMuted);
  const theme::VnTextStyle danger = small(type, 13, palette.danger);
  const QString key = QStringLiteral("book-transcript-note");

  const AsyncValue<ChapterBoard> loaded = registry_.read(chapterBoardProvider(book_.id));
  if (loaded.hasError()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(keyedText(key, QStringLiteral("The transcript files couldn't be read."), danger, content_));
    auto* retry = new kit::VnTextButton(QStringLiteral("Try again"), content_);
    retry->setObjectName(QStringLiteral("book-transcript-retry"));
    retry->setIcon(kRefresh);
    const QString bookId = book_.id;
    services::Registry* registry = &registry_;
    // Discards the stored coverage of this book so that it is read again. The handler holds the
    // registry and a copy of the id, not the note.
    retry->setOnPressed([registry, bookId] { registry->invalidate(chapterCoverageProvider(bookId)); });
    row->addWidget(retry);
    row->addStretch(1);
    column->addLayout(row);
    return;
  }
  if (loaded.kind != AsyncValue<ChapterBoard>::Kind::data || !loaded.value) {
    content_->hide();
    return;
  }
  const ChapterBoard& board = *loaded.value;
  const std::optional<TranscriptionJob>& job = board.job;
  std::optional<QString> text;
  bool inDanger = false;
  switch (board.phase) {
    case TranscriptionBoardPhase::downloadingModel: {
      const AsyncValue<EnginePlan> plan = registry_.read(enginePlanProvider);
      std::optional<EngineModelInfo> row;
      // The plan is needed only for the model's name. Until it has loaded, or if the catalog
      // doesn't know its id, the line says "Transcription" instead.
      if (plan.kind == AsyncValue<EnginePlan>::Kind::data && plan.value) row = EngineCatalog::byId(plan.value->modelId);
      const AsyncValue<ModelDownloadView> download = registry_.read(modelDownloadProvider);
      const ModelDownloadView view = download.value.value_or(ModelDownloadView{});
      auto* bar = new kit::VnProgressBar(content_);
      bar->setObjectName(QStringLiteral("book-transcript-progress"));
      bar->setFixedWidth(320);
      // The job's own fraction is preferred and the download view's progress is the fallback. The
      // byte counts in the text below come from the view in both cases.
      bar->setValue(job && job->modelDownload ? job->modelDownload->fraction : view.progress);
      column->addWidget(bar);
      text = copy::modelDownload(row ? row->label : QStringLiteral("Transcription"), view.receivedBytes, view.totalBytes);
      break;
    }
    case TranscriptionBoardPhase::waitingOtherWindow:
      text = QStringLiteral("Another Varnolet window is transcribing. This starts when it finishes.");
      break;
    case TranscriptionBoardPhase::failed:
      text = QStringLiteral("Transcription stopped before the end. What was finished is kept. Try again to continue.");
      inDanger = true;
      break;
    default: {
      // Only a pause caused by this engine error gets the red line about the engine having
      // stopped. Any other pause goes on to the availability check below.
      if (board.phase == TranscriptionBoardPhase::paused && job && job->error == "transcription_engine_unhealthy") {
        const std::optional<int> ordinal = board.activeOrdinal();
        std::optional<Micros> at;
        if (ordinal && *ordinal >= 1 && *ordinal <= int(board.statuses.size())) {
          // The ordinal counts from 1 and the list from 0, so ordinal 3 reads statuses[2]. The
          // range check before it keeps 0 or a number past the end from reading outside the list.
          // The chapter index found there, not the ordinal, is then matched against the coverage;
          // without a match the position stays empty.
          const int chapter = board.statuses[std::size_t(*ordinal - 1)].chapterIndex;
          for (const ChapterCoverage& c : board.coverage) {
            if (c.chapterIndex == chapter) at = std::chrono::duration_cast<Micros>(std::chrono::milliseconds(c.coveredMs));
          }
        }
        text = copy::engineStoppedLine(at, ordinal, board.summary.chapters);
        inDanger = true;
        break;
      }
      auto service = registry_.read(repositories::transcriptionServiceProvider);
      if (!service || !service->available()) {
        // A missing service and one that gives no reason both end in the general sentence.
        text = (service ? service->unavailableReason() : std::nullopt)
                   .value_or(QStringLiteral("Transcription is not available."));
        inDanger = true;
        break;
      }
      const AsyncValue<std::optional<SpeedEstimate>> estimate = registry_.read(speedEstimateProvider);
      // There are two layers of optional here: the outer one tells whether a value has arrived,
      // the inner one whether a speed is known at all. Both must be set.
      const bool known = estimate.kind == AsyncValue<std::optional<SpeedEstimate>>::Kind::data && estimate.value &&
                         estimate.value->has_value();
      const bool allDone = board.summary.done == board.summary.chapters;
      // The hint is only for an idle book with chapters left to do and no time from any source. A
      // book without chapters, or one that is finished, gets none.
      if (!known && !(job && job->liveEta()) && board.phase == TranscriptionBoardPhase::idle &&
          board.summary.chapters >= 1 && !allDone) {
        text = QStringLiteral("Run the speed test in Settings to see how long this will take.");
      }
      break;
    }
  }
  // The download case always sets a text, so its progress bar is never hidden by this.
  if (!text) {
    content_->hide();
    return;
  }
  column->addLayout(boundedLine(keyedText(key, *text, inDanger ? danger : muted, content_)));
}

// ---- time label ----

TranscriptEta::TranscriptEta(services::Registry& registry, repositories::Book book, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  registry_.watch(chapterBoardProvider(book_.id), this, [this](const AsyncValue<ChapterBoard>&) { rebuild(); });
  registry_.watch(speedEstimateProvider, this, [this](const auto&) { rebuild(); });
  rebuild();
}

// Shows the short line of transcriptEstimate and hides itself when the board isn't loaded or there
// is no time to give. A missing speed isn't a reason to hide, since a running job may still supply
// a live time.
void TranscriptEta::rebuild() {
  content_ = replaceContent(layout_, this, content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  const AsyncValue<ChapterBoard> board = registry_.read(chapterBoardProvider(book_.id));
  if (board.kind != AsyncValue<ChapterBoard>::Kind::data || !board.value) {
    content_->hide();
    return;
  }
  const AsyncValue<std::optional<SpeedEstimate>> estimate = registry_.read(speedEstimateProvider);
  std::optional<SpeedEstimate> speed;
  if (estimate.kind == AsyncValue<std::optional<SpeedEstimate>>::Kind::data && estimate.value) speed = *estimate.value;
  const auto lines = transcriptEstimate(*board.value, speed, registry_.read(platform::vnPlatformProvider));
  if (!lines) {
    content_->hide();
    return;
  }
  const auto& palette = VnContext::vn(this);
  QLabel* label = keyedText(QStringLiteral("book-transcript-eta"), lines->second,
                            small(VnType(palette), 12, palette.textMuted), content_, false);
  // The full sentence with its source goes into the tooltip, because the label has room only for
  // the short form. The full stop is added here, as the line comes without one.
  label->setToolTip(lines->first + QStringLiteral("."));
  // The label doesn't ask for a width of its own, so a longer time can't widen the layout around
  // it.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(label);
}

// ---- play button ----

BookPlayButton::BookPlayButton(services::Registry& registry, repositories::Book book, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)), button_(new kit::VnPrimaryButton(QString(), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  button_->setObjectName(QStringLiteral("book-play"));
  registry_.watch(repositories::playbackProvider, this, [this](const repositories::PlaybackSnapshot& s) { rebuild(s); });
  rebuild(registry_.read(repositories::playbackProvider));
}

// Label, icon and action all follow from the snapshot and the book as it was handed to the
// constructor; a change in playback is what triggers a new build.
void BookPlayButton::rebuild(const repositories::PlaybackSnapshot& snapshot) {
  const bool current = snapshot.book && snapshot.book->id == book_.id;
  const bool playing = current && snapshot.playing;
  // "Resume" covers two cases: a stored position above zero, and a book that is loaded but not
  // playing, even at position 0. "Play" is left for a book that is not loaded and has no position.
  const QString label = playing                                            ? QStringLiteral("Pause")
                        : book_.position.count() > 0 || current ? QStringLiteral("Resume")
                                                                           : QStringLiteral("Play");
  button_->setLabel(label);
  button_->setToolTip(label);
  button_->setSemanticLabel(label);
  button_->setIcon(playing ? kPause : kPlay);
  // Stricter than stillImporting: a failed import blocks playback too, so either value alone is
  // enough. A blocked button gets an empty action.
  const bool blocked = book_.importProgress.has_value() || book_.importError.has_value();
  button_->setAction(blocked ? std::function<void()>() : std::function<void()>([this] { press(); }));
}

void BookPlayButton::press() {
  auto player = registry_.read(repositories::nowPlayingControllerProvider);
  if (!player) return;
  // The player is asked again at the press instead of relying on the snapshot the button was built
  // from, so the choice between toggling and loading matches what is loaded now.
  const repositories::PlaybackSnapshot snapshot = player->current();
  if (snapshot.book && snapshot.book->id == book_.id) {
    // Loading is only for a book that isn't the current one; for the current book a toggle pauses
    // or resumes it in place.
    player->toggle();
  } else {
    player->load(book_);
  }
}

}  // namespace vn::transcription
