// The reader page: messages, view, bars, panel, panes, focus mode, keys, and
// the clock fed from the playback snapshots.
#include "desktop/features/reader/reader_page.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/reader/align_bar.h"
#include "desktop/features/reader/chrome/reader_panel.h"
#include "desktop/features/reader/page_rules.h"
#include "desktop/features/reader/reader_bars.h"
#include "desktop/features/reader/render/page_art.h"
#include "desktop/features/reading/state/frame_ticker.h"
#include "desktop/features/reading/state/reader_clock.h"
#include "desktop/features/reading/state/reader_focus.h"
#include "desktop/features/reading/state/reader_state.h"
#include "desktop/features/reading/state/reader_view.h"
#include "desktop/features/reading/typeset/reader_typography.h"
#include "desktop/features/reader/views/book_view.h"
#include "desktop/features/reader/views/flow_view.h"
#include "desktop/state/reader_open.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/seek_verification.h"
#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"
#include "shared/core/audio/transcript_offset/transcript_nudge.h"
#include "shared/core/audio/transcript_offset/transcript_time.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>

namespace vn::reader {

using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// Builds the page of one book and keeps it in step with the playback, transcript and settings
// providers. Most changes only call schedule(); the rebuild() that follows reads the state afresh,
// chooses between a message, the flowing view and the paged book, and ends in layout(). Playback
// snapshots also go straight through report() to the clock shared with the views, so the time
// doesn't wait for a rebuild. Narration alignment is a mode on top of this, on while `nudge` is
// set, and it changes what keys, word clicks and the bar above the panel do. ReaderPage itself
// mostly hands Qt's events to Parts.
constexpr int kPanelBottom = 16;
// Both are distances from the bottom of the reading area to the lower edge of the pill or
// alignment bar: 136 px while the panel is shown in full, 76 px once it has collapsed. layout()
// picks one and returnMotion glides between them.
constexpr int kReturnAbovePanel = 136;
constexpr int kReturnAboveCompactPanel = 76;
// Replay goes this far back.
constexpr milliseconds kAlignReplay{3000};

// Joins the lines' words into one list in reading order. The origin recorded by setAlign() and the
// later test in checkOrigin() both go through here, so they are built from words gathered in the
// same way.
transcriptoffset::Words wordsOf(const transcriptlines::TranscriptLines& lines) {
  transcriptoffset::Words words;
  for (const auto& line : lines) words.insert(words.end(), line.words.begin(), line.words.end());
  return words;
}

// The cast cuts toward zero and doesn't round: 1,999 µs gives 1 ms.
qint64 wholeMs(microseconds t) { return std::chrono::duration_cast<milliseconds>(t).count(); }

// The top bar slides up out of sight in 250 ms and back in 150 ms; with
// reduced motion it fades either way in 150 ms. The pill or bar above the
// panel moves between its two heights in 150 ms.
constexpr milliseconds kTopHide{250};
constexpr milliseconds kTopShow{150};
constexpr milliseconds kTopFade{150};
constexpr milliseconds kReturnMove{150};

// A number the page moves over time (easing out cubically), with a step run
// at each frame and once it arrives.
class PageMotion {
 public:
  // The animation is a child of the owner, but its callbacks capture this object. That is why a
  // PageMotion can't be copied and why the destructor has to cut the connections.
  PageMotion(QObject* owner, double initial, std::function<void()> step)
      : animation_(new QVariantAnimation(owner)), value_(initial), target_(initial), step_(std::move(step)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
      // QVariantAnimation can emit valueChanged while stopped, when to() sets new start and end
      // values. Taking values only from a running animation keeps value_ from jumping before the
      // motion begins.
      if (animation_->state() != QAbstractAnimation::Running) return;
      value_ = v.toDouble();
      step_();
    });
    QObject::connect(animation_, &QVariantAnimation::finished, owner, [this] {
      // Pins the value to the exact target, so a test for arrival such as `hidden >= 1` in
      // placeTop() doesn't hang on the rounding of the last frame.
      value_ = target_;
      step_();
    });
  }
  // The owner may have deleted the animation already, which the QPointer shows. Otherwise the
  // signals are cut before the stop, so step_ can't run while this object is going away.
  ~PageMotion() {
    if (!animation_) return;
    animation_->disconnect();
    animation_->stop();
  }
  PageMotion(const PageMotion&) = delete;
  PageMotion& operator=(const PageMotion&) = delete;

  // A zero duration arrives at once; the same target again changes nothing.
  void to(double target, milliseconds duration) {
    if (target == target_) return;
    target_ = target;
    animation_->stop();
    if (duration.count() <= 0) {
      value_ = target;
      step_();
      return;
    }
    // Starts from the present value and not from the last target, so a motion turned round midway
    // goes on from where it is. At 0.4 on the way to 1, a call for 0 runs from 0.4 back to 0, over
    // the full duration given.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setDuration(int(duration.count()));
    animation_->start();
  }
  double value() const { return value_; }
  double target() const { return target_; }

 private:
  QPointer<QVariantAnimation> animation_;
  double value_;
  double target_;
  std::function<void()> step_;
};

// Climbs the parents because the focus may sit on an inner child of a field. A null widget, which
// focusWidget() gives when nothing has the focus, ends the loop at once with false.
bool isTextField(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
      return true;
  return false;
}

}  // namespace

// The state and widgets of one page. The widgets are Qt children of the page, `topSlot` or `area`,
// so the pointers here don't own them. QPointer marks the three that are deleted and made again
// during the page's life (view, bookView and message), and the null tests on them rely on it.
struct ReaderPage::Parts {
  ReaderPage* self;
  services::Registry& registry;
  QString bookId;
  std::shared_ptr<ReaderFullscreen> fullscreen;

  // Views get the clock and the link by shared pointer through ReaderViewData, so a change of
  // layout replaces the view but neither of these.
  std::shared_ptr<ReaderClock> clock = std::make_shared<ReaderClock>();
  std::shared_ptr<ReaderViewLink> link = std::make_shared<ReaderViewLink>();
  TimerTickerSource tickers;
  // Built on `tickers` and `*clock`, so it is declared after both: members are destroyed in
  // reverse order, and the driver has to go first.
  std::unique_ptr<ReaderClockDriver> driver;
  ReaderFocus* focus = nullptr;

  // The text cache: the lines last turned into text.
  std::optional<transcriptlines::TranscriptLines> cachedLines;
  std::shared_ptr<const ReaderText> text;
  // The position in the previous report, held only while the player has this book. Resetting it
  // for another book keeps the first report after the return from being taken for a jump.
  std::optional<milliseconds> lastPosition;
  std::optional<int> lastChapter;
  std::optional<int> watchedChapter;
  services::Subscription chapterWatch;
  bool watchingTile = false;  // this page follows the paper picture once it shows true paper
  bool pending = false;
  bool started = false;

  QWidget* topSlot = nullptr;
  // 0 shown .. 1 out of sight; the fade used under reduced motion.
  std::unique_ptr<PageMotion> topMotion;
  QGraphicsOpacityEffect* topFade = nullptr;
  // How far above the area's bottom the pill or alignment bar sits.
  std::unique_ptr<PageMotion> returnMotion;
  // The reading area as of the last layout(), kept because returnMotion calls placeReturn() at
  // each frame between two layouts.
  QRect lastArea;
  ReaderTitleBar* titleBar = nullptr;
  ReaderTopBar* topBar = nullptr;
  QWidget* area = nullptr;
  QPointer<ReaderFlowView> view;
  QPointer<ReaderBookView> bookView;
  // The paged book grown into the space the faded chrome frees.
  std::optional<Grow> lastGrow;
  // 0 is the book at its laid-out place, 1 is fully grown. It is made by the first syncGrow() that
  // finds a book view.
  std::unique_ptr<PageMotion> grow;
  QPointer<ReaderMessage> message;
  ReaderPanel* panel = nullptr;
  ReturnToNow* returnNow = nullptr;
  ReaderPaneColumn* paneColumn = nullptr;
  ReaderPalette palette = ReaderPalette::of(ReaderTheme::dark);

  // Narration alignment: on exactly while `nudge` is set; every step or pick
  // records where it was made (`pendingOrigin`), which a save stores with it.
  std::optional<transcriptoffset::TranscriptNudge> nudge;
  std::optional<transcriptoffset::TranscriptOffsetOrigin> pendingOrigin;
  ReaderAlignBar* alignBar = nullptr;
  // The saved offset's origin check: the book's notifier (its origin changes
  // are listened to), the origin's chapter watched, and its lines last checked.
  std::shared_ptr<transcriptoffset::TranscriptNarrationOffsetNotifier> offsetNotifier;
  QMetaObject::Connection originConnection;
  std::optional<qint64> originChapter;
  services::Subscription originLinesWatch;
  std::optional<transcriptlines::TranscriptLines> originLinesExamined;

  bool aligning() const { return nudge.has_value(); }

  Parts(ReaderPage* s, services::Registry& r, QString id, std::shared_ptr<ReaderFullscreen> f)
      : self(s), registry(r), bookId(std::move(id)), fullscreen(std::move(f)) {}

  std::shared_ptr<repositories::NowPlayingController> controller() {
    return registry.read(repositories::nowPlayingControllerProvider);
  }
  repositories::PlaybackSnapshot snapshot() { return registry.read(repositories::playbackProvider); }
  bool thisBook(const repositories::PlaybackSnapshot& s) const { return s.book && s.book->id == bookId; }
  bool immersive() const { return fullscreen && fullscreen->active(); }
  // Loading and failure both come back as none, so callers simply go without the record and get it
  // in a later rebuild, as the provider is watched.
  std::optional<repositories::Book> book() {
    const auto v = registry.read(repositories::bookProvider(bookId));
    return v.kind == decltype(v)::Kind::data ? v.value : std::nullopt;
  }

  // However many changes arrive before the timer fires, one rebuild serves them. rebuild() clears
  // `pending` as its first step, so a change made during a rebuild still gets one of its own. The
  // timer is bound to the page and dies with it.
  void schedule() {
    if (pending) return;
    pending = true;
    QTimer::singleShot(0, self, [this] { rebuild(); });
  }

  // Runs inside the page's constructor. The bars, the panel and the pane column are made before
  // the event filter and the provider watches, whose callbacks reach into them. The closing
  // rebuild() is called directly, so the first content is in place when the constructor returns.
  void build() {
    driver = std::make_unique<ReaderClockDriver>(tickers, *clock);
    focus = new ReaderFocus([this] { return holds(); }, ReaderFocus::kIdle, self);
    QObject::connect(focus, &ReaderFocus::changed, self, [this] { applyFocus(); });
    QObject::connect(&link->menus, &services::NotifierBase::changed, self, [this] { focus->reveal(true, false); });
    if (fullscreen) {
      QObject::connect(fullscreen.get(), &ReaderFullscreen::changed, self, [this] {
        schedule();
        syncFocus();
        focus->wake();
      });
    }
    area = new QWidget(self);
    area->setObjectName(QStringLiteral("reader-area"));
    topSlot = new QWidget(self);
    topSlot->setObjectName(QStringLiteral("reader-top-slot"));
    topMotion = std::make_unique<PageMotion>(self, 0.0, [this] { placeTop(); });
    returnMotion = std::make_unique<PageMotion>(self, double(kReturnAbovePanel), [this] { placeReturn(); });
    titleBar = new ReaderTitleBar(palette, [this] { self->close(); }, [this] { self->toggleFullscreen(); }, topSlot);
    topBar = new ReaderTopBar(palette, [this] { self->close(); }, [this] { leaveFullscreen(); }, topSlot);
    panel = new ReaderPanel(registry, bookId, link, palette, self);
    panel->setWakeAction([this] { focus->reveal(true, false); });
    returnNow = new ReturnToNow(link, palette, self);
    paneColumn = new ReaderPaneColumn(registry, bookId, self);
    // The filter goes on the application because Qt delivers mouse moves to the child under the
    // pointer, not to the page. eventFilter() then picks out the moves over this page, and the
    // destructor takes the filter off again.
    qApp->installEventFilter(self);

    const auto again = [this](const auto&) { schedule(); };
    registry.watch(repositories::playbackProvider, self, [this](const repositories::PlaybackSnapshot& s) {
      report(s);
      schedule();
    });
    registry.watch(readerPaneProvider, self, [this](const auto&) {
      syncFocus();
      schedule();
    });
    registry.watch(state::modalProvider, self, [this](const state::ModalState& modal) {
      if (modal) return;
      QPointer<ReaderPage> page(self);
      // The focus comes back after a delay and only if no modal is open by then, so one dialog
      // that leads straight to another doesn't lose the keyboard to the page.
      QTimer::singleShot(kRefocusDelay, self, [this, page] {
        if (page && page->isVisible() && !registry.read(state::modalProvider)) self->setFocus();
      });
    });
    registry.watch(transcriptoffset::transcriptNarrationOffsetProvider(bookId), self, [this](qint64 offset) {
      // During alignment the clock carries the trial offset from `nudge`, which a change of the
      // saved one must not overwrite. endAlign() settles which of the two stays.
      if (!aligning()) clock->setOffsetMs(offset);
      schedule();
    });
    clock->setOffsetMs(registry.read(transcriptoffset::transcriptNarrationOffsetProvider(bookId)));
    registry.watch(readerThemeProvider, self, again);
    registry.watch(readerLayoutProvider, self, again);
    registry.watch(prefs::accessibilityProfileProvider, self, again);
    registry.watch(prefs::effectiveLyricsAppearanceProvider, self, again);
    registry.watch(prefs::effectiveReaderLineSpacingProvider, self, again);
    for (prefs::AccessibilityProfile p : {prefs::AccessibilityProfile::readingComprehension,
                                          prefs::AccessibilityProfile::dyslexia, prefs::AccessibilityProfile::vision}) {
      registry.watch(prefs::highlightCurrentTextProvider(p), self, again);
      registry.watch(prefs::emphasizeCurrentTextProvider(p), self, again);
      registry.watch(prefs::sentenceHighlightProvider(p), self, again);
    }
    registry.watch(settings::settingsProvider, self, again);
    registry.watch(repositories::bookProvider(bookId), self, again);
    try {
      registry.watch(readerSessionReadyProvider(bookId), self, again);
      registry.watch(readerTranscriptProvider(bookId), self, again);
    } catch (const std::exception& e) {
      // No player session in this registry (the demo library): the book never gets ready here.
      diagnostics::AppLog::breadcrumb(QStringLiteral("reader: no player session (%1)").arg(QString::fromUtf8(e.what())));
    }
    rebuild();
  }

  // Tells the focus mode that the chrome is in use: the keyboard focus is in the panel or in
  // either bar (both are children of `topSlot`), or a menu is open.
  bool holds() const {
    QWidget* f = QApplication::focusWidget();
    const bool inPanel = f && panel->isAncestorOf(f);
    const bool inTop = f && topSlot->isAncestorOf(f);
    return inPanel || inTop || link->menus.value() > 0;
  }

  // Paused outside full screen the page isn't eligible; paused in full screen it is. An open pane
  // or alignment rules it out in both cases. Whatever changes one of these inputs has to lead
  // here, as report(), the pane and full screen callbacks, beginAlign() and endAlign() do.
  void syncFocus() {
    const repositories::PlaybackSnapshot s = snapshot();
    const bool playing = thisBook(s) && s.playing;
    const bool pane = registry.read(readerPaneProvider).has_value();
    focus->setEligible((playing || immersive()) && !pane && !aligning());
  }

  // Carries the focus state over to the widgets. The top slot and the panel are revealed
  // separately, so one can come back while the other stays away. The cursor is blanked only in
  // full screen, and is restored once any of its three conditions ends.
  void applyFocus() {
    const bool topShown = !focus->immersed() || focus->topRevealed();
    slideTop(topShown);
    panel->setCollapsed(focus->immersed() && !focus->panelRevealed());
    syncGrow();
    if (immersive() && focus->immersed() && focus->cursorHidden()) {
      self->setCursor(Qt::BlankCursor);
    } else {
      self->unsetCursor();
    }
    layout();
  }

  // The exits asked for on the page, here and in toggleFullscreen(), pass true, while those
  // ReaderHost makes by itself pass nothing. The host looks at userExited() before it enters
  // again.
  void leaveFullscreen() {
    if (fullscreen) diagnostics::runDetached(fullscreen->exit(true));
  }

  void report(const repositories::PlaybackSnapshot& s) {
    const bool mine = thisBook(s);
    const std::optional<int> chapter = mine && s.chapter ? std::optional<int>(s.chapter->index) : std::nullopt;
    // Optionals are compared, so going from a chapter to none, as when another book takes over,
    // counts as a change too. The clock hears of it before the driver reports a time counted from
    // the new chapter's start.
    if (chapter != lastChapter) {
      lastChapter = chapter;
      clock->newChapter();
    }
    std::optional<microseconds> length;
    if (mine) {
      // The chapter's length if it has one, else the whole book's. A chapter of 0 ms in a book of
      // 3,600,000 ms is reported with 3,600,000 ms. For another book no length is given at all.
      const milliseconds l = s.chapter && s.chapter->duration > milliseconds(0) ? s.chapter->duration
                             : s.book                                          ? s.book->duration
                                                                               : milliseconds(0);
      length = microseconds(l);
    }
    driver->report(microseconds(s.chapterElapsed()), length, mine, s.playing, s.speed);
    // The player no longer has this book, so there is nothing left to align against; the trial
    // offset is dropped unsaved.
    if (!mine && aligning()) endAlign(false);
    if (mine) {
      if (lastPosition && jumpWakes(*lastPosition, s.position)) focus->wake();
      lastPosition = s.position;
    } else {
      lastPosition.reset();
    }
    syncFocus();
  }

  // The reader's text of a lines list, kept while the list stays the same.
  std::shared_ptr<const ReaderText> textFor(const transcriptlines::TranscriptLines& lines) {
    // rebuild() comes through here after changes of any kind, so equal lines must give back the
    // same text object. Otherwise a mere theme change would build the text again and set the clock
    // anew.
    if (text && cachedLines && *cachedLines == lines) return text;
    cachedLines = lines;
    text = std::make_shared<const ReaderText>(ReaderText::fromLines(lines));
    // The driver works on this same clock, so the new text has to be in place before retext()
    // runs.
    clock->setText(text);
    driver->retext();
    return text;
  }

  // Views are hidden, not deleted, so a passing message doesn't cost the view; showView() brings
  // it back. A message with the same key, title and body is left alone, so a rebuild doesn't start
  // its spinner over.
  void showMessage(const QString& key, const QString& title, std::optional<QString> body, bool spinner,
                   std::optional<ReaderMessageAction> action) {
    if (view) view->hide();
    if (bookView) bookView->hide();
    if (message && message->objectName() == key && message->title() == title && message->body() == body) return;
    delete message;
    message = new ReaderMessage(key, palette, title, std::move(body), spinner, std::move(action), area);
    message->setGeometry(area->rect());
    message->show();
  }

  // The order counts. applyTheme() sets the palette that the chrome, the pane and a message are
  // then given. readyText() returns none only after putting up a message, and it gives no text
  // without a record, which is what allows `*record` further down.
  void rebuild() {
    pending = false;
    const ReaderTheme theme = applyTheme();
    const repositories::PlaybackSnapshot s = snapshot();
    const bool mine = thisBook(s);
    const std::optional<QString> chapterTitle = mine && s.chapter ? std::optional<QString>(s.chapter->title) : std::nullopt;
    const std::optional<repositories::Book> record = book();
    setChrome(record ? record->title : QString(), chapterTitle);
    watchPlayingChapter(mine && s.chapter ? std::optional<int>(s.chapter->index) : std::nullopt);
    setPane(mine);
    const std::shared_ptr<const ReaderText> current = readyText(s, mine, record);
    if (!current) {
      layout();
      return;
    }
    delete message;
    const ReaderLayout layoutKind = registry.read(readerLayoutProvider);
    showView(layoutKind, viewData(theme, layoutKind, current, *record, chapterTitle));
    layout();
  }

  // The reader's palette, the app theme that matches its brightness and the
  // backdrop behind the page.
  ReaderTheme applyTheme() {
    const ReaderTheme theme = registry.read(readerThemeProvider);
    palette = ReaderPalette::of(theme);
    desktoptheme::installVnTheme(self, desktoptheme::buildVnTheme(palette.brightness == ChromeBrightness::dark
                                                                      ? desktoptheme::VnPalette::dark()
                                                                      : desktoptheme::VnPalette::light()));
    QPalette backdrop = self->palette();
    // The constructor turns on autoFillBackground, so Qt paints the page in this palette's Window
    // colour.
    backdrop.setColor(QPalette::Window, palette.backdrop);
    self->setPalette(backdrop);
    return theme;
  }

  void setChrome(const QString& title, const std::optional<QString>& chapterTitle) {
    titleBar->set(palette, title, chapterTitle);
    topBar->set(palette, title, chapterTitle);
    titleBar->setVisible(!immersive());
    topBar->setVisible(immersive());
    panel->setPalette(palette);
    returnNow->setPalette(palette);
  }

  // Keeps the playing chapter's lines loaded.
  void watchPlayingChapter(std::optional<int> chapter) {
    // Each rebuild calls this, so an unchanged chapter has to keep its subscription; otherwise
    // every rebuild would cancel and renew the watch. alignLive() reads the same provider and
    // depends on these lines being loaded.
    if (chapter == watchedChapter) return;
    chapterWatch.cancel();
    watchedChapter = chapter;
    if (chapter) {
      chapterWatch = registry.watch(readerChapterLinesProvider({bookId, *chapter}), self, [this](const auto&) { schedule(); });
    }
  }

  // The open pane; narration alignment is offered while this book plays with
  // words to align.
  void setPane(bool mine) {
    const std::optional<ReaderPane> pane = registry.read(readerPaneProvider);
    std::optional<AaAlignNarration> align;
    if (mine && text && text->wordCount() > 0) {
      align = AaAlignNarration{registry.read(transcriptoffset::transcriptNarrationOffsetProvider(bookId)),
                               [this] { beginAlign(); }, [this] { resetSavedAlign(); }};
    }
    paneColumn->set(pane, palette, align);
    // Called from here because every rebuild passes this point. New lines and a changed origin
    // both just schedule a rebuild, and so reach the check.
    syncOriginCheck();
    paneColumn->setVisible(pane.has_value());
  }

  // The text to show, or none once a message says why there is none yet.
  std::shared_ptr<const ReaderText> readyText(const repositories::PlaybackSnapshot& s, bool mine,
                                              const std::optional<repositories::Book>& record) {
    bool ready = false;
    try {
      ready = registry.read(readerSessionReadyProvider(bookId));
    } catch (const std::exception&) {
      ready = false;
    }
    if (!ready) {
      showNotReady(s, mine, record);
      return nullptr;
    }
    const ReaderLines lines = registry.read(readerTranscriptProvider(bookId));
    if (lines.isLoading()) {
      showMessage(QStringLiteral("reader-opening"), QStringLiteral("Opening the transcript"), std::nullopt, true,
                  std::nullopt);
      return nullptr;
    }
    if (lines.hasError()) {
      showMessage(QStringLiteral("reader-unreadable"), QStringLiteral("The transcript could not be read"),
                  QStringLiteral("Transcribe the book again from the book page."), false, std::nullopt);
      return nullptr;
    }
    const std::shared_ptr<const ReaderText> current = textFor(*lines.value);
    if (current->wordCount() == 0 || !record) {
      showMessage(QStringLiteral("reader-empty"), QStringLiteral("No transcript yet"),
                  QStringLiteral("Transcribe this book from its book page, then the text follows the narrator here."),
                  false, std::nullopt);
      return nullptr;
    }
    return current;
  }

  // Another book plays (with the offer to switch), or this one is loading.
  void showNotReady(const repositories::PlaybackSnapshot& s, bool mine, const std::optional<repositories::Book>& record) {
    // No book in the player also counts as getting ready, since showEvent() loads this one in that
    // case. Only a different book brings the offer to switch.
    if (!s.book || mine) {
      showMessage(QStringLiteral("reader-not-ready"), QStringLiteral("Getting the book ready"), std::nullopt, false,
                  std::nullopt);
      return;
    }
    std::optional<ReaderMessageAction> action;
    if (record) {
      // The action takes its own copy of the record, because the button may be pressed long after
      // this call's reference has ended.
      const repositories::Book b = *record;
      action = ReaderMessageAction{QStringLiteral("Switch to this book"),
                                   [this, b] { controller()->load(b, std::nullopt, false); }};
    }
    showMessage(QStringLiteral("reader-not-ready"), QStringLiteral("Another book is playing"),
                QStringLiteral("Switch to ") + (record ? record->title : QStringLiteral("this book")) +
                    QStringLiteral(" to follow along. The other book stops."),
                false, std::move(action));
  }

  ReaderViewData viewData(ReaderTheme theme, ReaderLayout layoutKind, const std::shared_ptr<const ReaderText>& current,
                          const repositories::Book& record, const std::optional<QString>& chapterTitle) {
    const prefs::AccessibilityProfile profile = registry.read(prefs::accessibilityProfileProvider);
    const prefs::LyricsAppearance appearance = registry.read(prefs::effectiveLyricsAppearanceProvider);
    const auto store = registry.read(prefs::sharedPrefsProvider);
    // The key's presence counts, not its value, so a reader who picked the default font by hand
    // still counts as having chosen one.
    const bool fontChosen = appearance.preset.has_value() ||
                            (store && store->containsKey(prefs::PrefsKeys::transcriptFontFor(profile)));
    const double spacing = registry.read(prefs::effectiveReaderLineSpacingProvider);
    // Measured on the window's height and not on the view's, so the bars and the space kept at the
    // bottom don't alter the size of the type.
    const double scale = layoutKind == ReaderLayout::stage ? stageScale(self->window()->height()) : 1.0;

    ReaderViewData data;
    data.text = current;
    data.typography = ReaderTypography::resolve(appearance, layoutKind, profile, theme, fontChosen, spacing, scale);
    data.palette = palette;
    data.clock = clock;
    data.link = link;
    data.bookTitle = record.title;
    data.chapterTitle = chapterTitle;
    QPointer<ReaderPage> page(self);
    data.onSeekWord = [page](int word, bool play) {
      if (page) page->seekWord(word, play);
    };
    data.reducedMotion = desktoptheme::VnMotion::reduced(self);
    if (theme == ReaderTheme::truePaper) data.paperTile = paperTile();
    data.book = record;
    data.immersive = immersive();
    data.marks = ReaderMarks{registry.read(prefs::highlightCurrentTextProvider(profile)),
                             registry.read(prefs::emphasizeCurrentTextProvider(profile)),
                             registry.read(prefs::sentenceHighlightProvider(profile))};
    data.playFromHere = registry.read(settings::settingsProvider).playFromHere;
    data.aligning = aligning();
    return data;
  }

  // The paper picture once it has loaded; this page follows it from the
  // first time it shows true paper.
  std::optional<QImage> paperTile() {
    std::optional<QImage> picture;
    const auto tile = registry.read(truePaperTileProvider);
    if (tile.kind == decltype(tile)::Kind::data) picture = *tile.value;
    if (!watchingTile) registry.watch(truePaperTileProvider, self, [this](const auto&) { schedule(); });
    watchingTile = true;
    return picture;
  }

  // The paged book for one or two pages, else the flowing view (as a stage
  // or a column).
  void showView(ReaderLayout layoutKind, const ReaderViewData& data) {
    if (layoutKind == ReaderLayout::twoPages || layoutKind == ReaderLayout::onePage) {
      // Only one of the two views exists at a time. The delete nulls the QPointer, so a later
      // switch back finds it empty and builds a new view.
      delete view;
      const bool two = twoPagesNow();
      if (!bookView) {
        // A child of the page and not of `area`, as the flowing view is, because the grown book
        // reaches beyond the reading area.
        bookView = new ReaderBookView(data, two, self);
        // With the book view as its context the connection ends along with that widget, so each
        // new book view brings exactly one.
        QObject::connect(&link->bookRect, &services::NotifierBase::changed, bookView, [this] { syncGrow(); });
      } else {
        bookView->setData(data, two);
      }
      bookView->show();
      return;
    }
    delete bookView;
    const bool stage = layoutKind == ReaderLayout::stage;
    // The flowing view takes `stage` only in its constructor, and setData() doesn't carry it, so
    // going between stage and column needs a new widget.
    if (view && view->stage() != stage) delete view;
    if (!view) {
      view = new ReaderFlowView(data, stage, area);
    } else {
      view->setData(data);
    }
    view->show();
  }

  // Two facing pages for the layout, the open pane, the reading area's width
  // (the page less an open pane) and the profile.
  bool twoPagesNow() {
    // layout() asks this again at each resize, so the number of pages follows the width without a
    // rebuild. For a page 1,400 px wide with a pane open, the width passed on is 1,400 - 360 =
    // 1,040.
    const bool pane = registry.read(readerPaneProvider).has_value();
    return showsTwoPages(registry.read(readerLayoutProvider), pane,
                         self->width() - (pane ? ReaderPaneColumn::kWidth : 0),
                         registry.read(prefs::accessibilityProfileProvider));
  }

  // The book grows while the chrome is faded, outside full screen, with motion.
  void syncGrow() {
    if (!bookView) return;
    const std::optional<QRectF> rect = link->bookRect.value();
    const bool on = focus->bookGrown() && !immersive() && !desktoptheme::VnMotion::reduced(self) && !aligning();
    // lastGrow isn't cleared when growing ends, because the motion back to 0 still needs the
    // transform it is shrinking from. Until the link has held a usable rectangle it is empty, and
    // the target below stays 0.
    if (on && rect && !rect->isEmpty()) {
      lastGrow = Grow::into(*rect, bookView->layoutSize(), bottomReserve(aligning(), immersive()), ReaderTitleBar::kHeight);
    }
    if (!grow) grow = std::make_unique<PageMotion>(self, 0.0, [this] { applyGrow(); });
    const double target = on && lastGrow ? 1.0 : 0.0;
    if (target != grow->target()) {
      grow->to(target, target > 0 ? kGrowIn : kGrowOut);
    } else {
      // A new book rectangle while grown: the grow follows it at once.
      applyGrow();
    }
  }

  // ---- narration alignment

  bool sessionReady() {
    // A registry without a player session throws here. That counts as not ready, just as in
    // readyText().
    try {
      return registry.read(readerSessionReadyProvider(bookId));
    } catch (const std::exception&) {
      return false;
    }
  }

  void beginAlign() {
    if (aligning() || !text || text->wordCount() == 0 || !cachedLines || !thisBook(snapshot())) return;
    // Starts from the offset in effect, so the first step continues from what the reader sees and
    // not from zero. It is set before syncFocus(), which asks aligning(). The edgesOff() below is
    // paired with restoreEdges() in endAlign().
    nudge = transcriptoffset::TranscriptNudge{clock->offsetMs(), {}};
    pendingOrigin.reset();
    clock->edgesOff();
    registry.notifier(readerPaneProvider)->close();
    syncFocus();
    focus->wake();
    if (link->returnToNow) link->returnToNow();
    self->setFocus();
    schedule();
  }

  // Steps and picks act only on the playing chapter's own lines, loaded and
  // shown, with the player ready and no seek settling.
  bool alignLive() {
    if (!aligning() || !text || text->wordCount() == 0 || !cachedLines) return false;
    const repositories::PlaybackSnapshot s = snapshot();
    if (!thisBook(s) || !s.chapter || !sessionReady() || registry.read(audio::seekSettlingProvider)) return false;
    const ReaderLines lines = registry.read(readerChapterLinesProvider({bookId, s.chapter->index}));
    // The cached text can outlive its chapter while the next one loads. Without this comparison a
    // step could measure one chapter's words against the position in another.
    return lines.kind == ReaderLines::Kind::data && lines.value && *lines.value == *cachedLines;
  }

  // A count of -1 is earlier and 1 is later. The raw position is in the player's time, the one
  // alignReplay() seeks by, while the timings belong to the transcript; the nudge is the
  // difference between the two.
  void alignStep(int count) {
    if (!alignLive()) return;
    setAlign(nudge->step(text->timings, wholeMs(clock->rawPosition()), count));
  }

  // Pairs the player's present position with the start of the clicked word, so that this word
  // becomes the one being said. An index outside the timings is ignored.
  void alignPick(int word) {
    if (!alignLive() || word < 0 || word >= int(text->timings.size())) return;
    setAlign(transcriptoffset::TranscriptNudge::pick(wholeMs(clock->rawPosition()),
                                                      text->timings[size_t(word)].start.count()));
  }

  // Applies a trial offset: the clock takes it at once so that its effect shows, but nothing is
  // stored before endAlign(true). The origin is recorded at each change, since the chapter or the
  // speed may be different by the time of saving. Callers pass through alignLive() first, which
  // guarantees cachedLines.
  void setAlign(transcriptoffset::TranscriptNudge next) {
    const repositories::PlaybackSnapshot s = snapshot();
    const transcriptoffset::TranscriptOffsetIdentity id = transcriptoffset::transcriptOffsetIdentity(wordsOf(*cachedLines));
    nudge = std::move(next);
    pendingOrigin = transcriptoffset::TranscriptOffsetOrigin{s.chapter ? s.chapter->index : 0, id.stamp, id.words, s.speed};
    clock->setOffsetMs(nudge->offsetMs);
    if (link->returnToNow) link->returnToNow();
    schedule();
  }

  void alignReplay() {
    const repositories::PlaybackSnapshot s = snapshot();
    if (!aligning() || !thisBook(s)) return;
    // At 10,000 ms this goes back to 7,000; at 2,000 ms the difference would be -1,000, so it
    // stops at the chapter's start.
    const milliseconds target = std::max(milliseconds(0), milliseconds(wholeMs(clock->rawPosition())) - kAlignReplay);
    auto c = controller();
    c->seekInChapter(target);
    if (!s.playing) c->play();
    // Moves the clock along with the player, without waiting for the next snapshot. It is true
    // because playback is on by now, either from before or through play() above.
    driver->jump(microseconds(target), true);
    if (link->returnToNow) link->returnToNow();
  }

  // Unlike a step this doesn't need the chapter's lines, so it works while they load or a seek
  // settles. Zero needs no origin either: endAlign() stores it without one.
  void alignReset() {
    if (!aligning()) return;
    nudge = transcriptoffset::TranscriptNudge{};
    clock->setOffsetMs(0);
    schedule();
  }

  // Leaves alignment; with `save`, stores the offset when it changed, and a
  // non-zero one only with the origin it was set on.
  void endAlign(bool save) {
    if (!aligning()) return;
    // Copied out before both fields are cleared. They have to be cleared before syncFocus() and
    // the rebuild, which go by aligning().
    const std::optional<transcriptoffset::TranscriptOffsetOrigin> origin = pendingOrigin;
    const qint64 a = transcriptoffset::transcriptOffsetToSave(nudge->offsetMs);
    nudge.reset();
    pendingOrigin.reset();
    clock->restoreEdges();
    const auto notifier = offsetNotifierNow();
    // With 250 saved and 250 to save, nothing is written. A 0 is written without an origin, and a
    // new 300 with the origin its last step or pick recorded. On a write the clock keeps the trial
    // offset until storeAlign() is through, so the highlight doesn't jump back in between;
    // otherwise it returns to the saved one.
    if (save && a != notifier->state() && (a == 0 || origin)) {
      originLinesExamined.reset();
      auto task = storeAlign(QPointer<ReaderPage>(self), notifier, a, a == 0 ? std::nullopt : origin);
      diagnostics::runDetached(std::move(task));
    } else {
      clock->setOffsetMs(notifier->state());
    }
    syncFocus();
    schedule();
  }

  // The page may be closed while the write is awaited. The coroutine therefore holds the notifier
  // itself, has only a guarded pointer to the page, and tests that pointer again after the wait.
  // The write doesn't depend on the page.
  static QCoro::Task<void> storeAlign(QPointer<ReaderPage> page,
                                      std::shared_ptr<transcriptoffset::TranscriptNarrationOffsetNotifier> notifier,
                                      qint64 offset, std::optional<transcriptoffset::TranscriptOffsetOrigin> origin) {
    auto write = notifier->set(offset, std::move(origin));
    co_await std::move(write);
    if (!page) co_return;
    Parts& p = *page->parts_;
    // A new alignment may have begun during the write, and then its trial offset stays on the
    // clock. Otherwise the clock takes whatever the notifier now holds.
    if (!p.aligning()) p.clock->setOffsetMs(notifier->state());
    p.syncFocus();
    p.schedule();
  }

  // The clock isn't touched here: the offset watch set up in build() moves it when the saved value
  // changes.
  void resetSavedAlign() {
    auto task = offsetNotifierNow()->set(0);
    diagnostics::runDetached(std::move(task));
  }

  // The registry may hand out a different notifier than last time. The old connection is then cut
  // before the new one is made, so origin changes are heard once and from the current notifier.
  std::shared_ptr<transcriptoffset::TranscriptNarrationOffsetNotifier> offsetNotifierNow() {
    auto current = registry.notifier(transcriptoffset::transcriptNarrationOffsetProvider(bookId));
    if (current != offsetNotifier) {
      QObject::disconnect(originConnection);
      offsetNotifier = current;
      originConnection = QObject::connect(current->originChanges().get(), &services::NotifierBase::changed, self, [this] {
        originLinesExamined.reset();
        schedule();
      });
    }
    return offsetNotifier;
  }

  // While a saved offset exists, the lines of the chapter it was set on are
  // watched, and each new list is checked once against the origin.
  void syncOriginCheck() {
    std::optional<transcriptoffset::TranscriptOffsetOrigin> origin;
    // An offset of 0 has nothing to check, so the origin stays empty, and the step below cancels
    // any watch left from before.
    if (registry.read(transcriptoffset::transcriptNarrationOffsetProvider(bookId)) != 0) origin = offsetNotifierNow()->origin();
    const std::optional<qint64> chapter = origin ? std::optional<qint64>(origin->chapter) : std::nullopt;
    if (chapter != originChapter) {
      originLinesWatch.cancel();
      originChapter = chapter;
      originLinesExamined.reset();
      if (chapter) {
        originLinesWatch = registry.watch(readerChapterLinesProvider({bookId, int(*chapter)}), self,
                                          [this](const auto&) { schedule(); });
      }
    }
    if (!origin) return;
    const ReaderLines lines = registry.read(readerChapterLinesProvider({bookId, int(*chapter)}));
    if (lines.kind != ReaderLines::Kind::data || !lines.value) return;
    if (originLinesExamined && *originLinesExamined == *lines.value) return;
    // Noted before the check has run, so rebuilds that come in meanwhile don't queue a second
    // check of the same list. A changed origin or chapter clears it.
    originLinesExamined = *lines.value;
    QPointer<ReaderPage> page(self);
    // The check may change the saved offset, so it waits for its own turn of the event loop
    // instead of running in the middle of rebuild(). It takes copies of the origin and the lines,
    // which may have been replaced by then.
    QTimer::singleShot(0, self, [page, o = *origin, l = *lines.value] {
      auto task = checkOrigin(page, o, l);
      diagnostics::runDetached(std::move(task));
    });
  }

  static QCoro::Task<void> checkOrigin(QPointer<ReaderPage> page, transcriptoffset::TranscriptOffsetOrigin origin,
                                       transcriptlines::TranscriptLines lines) {
    if (!page) co_return;
    auto notifier = page->parts_->offsetNotifierNow();
    auto check = notifier->dropIfStale(origin.chapter, wordsOf(lines));
    const bool dropped = co_await std::move(check);
    if (!dropped || !page) co_return;
    Parts& p = *page->parts_;
    // The trial offset began from the saved one that has just been dropped, so it starts over from
    // 0 along with the clock.
    if (p.aligning()) {
      p.nudge = transcriptoffset::TranscriptNudge{};
      p.pendingOrigin.reset();
      p.clock->setOffsetMs(0);
    }
    p.schedule();
  }

  // True when alignment took the key.
  bool alignKey(QKeyEvent* e) {
    const bool pane = registry.read(readerPaneProvider).has_value();
    // alignKeyEffect() decides and this switch only carries out. `pass` lets keyPressEvent() go on
    // with its own handling, while `swallow` takes the key and does nothing, so that it reaches
    // neither the reader nor the application.
    switch (alignKeyEffect(e->key(), e->modifiers(), e->isAutoRepeat(), pane, QApplication::focusWidget() == self)) {
      case AlignKeyEffect::pass:
        return false;
      case AlignKeyEffect::cancel:
        endAlign(false);
        break;
      case AlignKeyEffect::earlier:
        alignStep(-1);
        break;
      case AlignKeyEffect::later:
        alignStep(1);
        break;
      case AlignKeyEffect::save:
        endAlign(true);
        break;
      case AlignKeyEffect::replay:
        alignReplay();
        break;
      case AlignKeyEffect::toggle:
        if (thisBook(snapshot())) controller()->toggle();
        break;
      case AlignKeyEffect::swallow:
        break;
    }
    return true;
  }

  // The alignment bar and the pill share one place, so exactly one of them is shown. The bar is
  // made at the first alignment and afterwards only hidden.
  void syncAlignBar(int areaWidth) {
    if (!aligning()) {
      if (alignBar) alignBar->hide();
      returnNow->show();
      return;
    }
    if (!alignBar) {
      alignBar = new ReaderAlignBar(palette, AlignBarActions{[this] { alignStep(-1); }, [this] { alignStep(1); },
                                                             [this] { alignReplay(); }, [this] { alignReset(); },
                                                             [this] { endAlign(false); }, [this] { endAlign(true); }},
                                    self);
    }
    alignBar->set(palette, nudge->offsetMs);
    alignBar->fitTo(areaWidth);
    alignBar->show();
    returnNow->hide();
  }

  void slideTop(bool shown) {
    const double target = shown ? 0 : 1;
    if (target == topMotion->target()) return;
    // placeTop() hides the slot at the end of its way out, so it has to be shown before the motion
    // back, which would otherwise run unseen.
    if (shown) topSlot->show();
    const bool reduced = desktoptheme::VnMotion::reduced(self);
    topMotion->to(target, reduced ? kTopFade : shown ? kTopShow : kTopHide);
  }

  // Out of sight the slot is hidden, so it takes no pointer input there.
  void placeTop() {
    const double hidden = topMotion->value();
    const bool reduced = desktoptheme::VnMotion::reduced(self);
    if (reduced && !topFade) {
      topFade = new QGraphicsOpacityEffect(topSlot);
      topSlot->setGraphicsEffect(topFade);
    }
    // Once made, the effect stays on the slot. If reduced motion is switched off later, its
    // opacity goes back to 1 and the slide takes over.
    if (topFade) topFade->setOpacity(reduced ? 1 - hidden : 1);
    // Halfway out, a 48 px slot sits at lround(-0.5 * 48) = -24. Under reduced motion it stays at
    // 0 and is half transparent instead.
    topSlot->move(0, reduced ? 0 : int(std::lround(-hidden * topSlot->height())));
    // The target is tested too: when the bar has just been called back, the value still reads 1,
    // and the value alone would hide the slot again.
    if (hidden >= 1 && topMotion->target() >= 1) topSlot->hide();
  }

  void placeReturn() {
    const QRect& areaRect = lastArea;
    // QRect::bottom() is one less than top plus height, hence the + 1. An area from y 40 and 760
    // high ends at 799 + 1 = 800, so at 136 the lower edge lies at 664.
    const int returnBottom = areaRect.bottom() + 1 - int(std::lround(returnMotion->value()));
    const int returnWidth = std::min(returnNow->pillWidth(), areaRect.width());
    returnNow->setGeometry(areaRect.left() + (areaRect.width() - returnWidth) / 2, returnBottom - returnNow->height(),
                           returnWidth, returnNow->height());
    if (alignBar && alignBar->isVisible()) {
      alignBar->move(areaRect.left() + (areaRect.width() - alignBar->width()) / 2, returnBottom - alignBar->height());
    }
  }

  // Reached only from syncGrow() and from the motion's own step, so `grow` exists by then.
  void applyGrow() {
    if (bookView && lastGrow) bookView->setDisplayTransform(lastGrow->at(grow->value()));
  }

  // Places everything from the page's size and is run again after resizes, rebuilds and focus
  // changes. Outside full screen the area starts below the 40 px title bar even while that bar is
  // out of sight, so the text doesn't shift when the chrome fades. A page of 1280 x 800 with a
  // pane open gets an area of 920 x 760 at y 40.
  void layout() {
    const QRect all = self->rect();
    const bool full = immersive();
    const int top = full ? 0 : ReaderTitleBar::kHeight;
    const int paneWidth = paneColumn->isVisible() ? ReaderPaneColumn::kWidth : 0;
    // In full screen the pane starts at the very top, so the slot ends where the pane begins.
    // Otherwise the pane hangs below the title bar, which runs over the whole width.
    topSlot->resize(all.width() - (full ? paneWidth : 0), full ? ReaderTopBar::kHeight : ReaderTitleBar::kHeight);
    placeTop();
    titleBar->setGeometry(0, 0, topSlot->width(), ReaderTitleBar::kHeight);
    topBar->setGeometry(0, 0, topSlot->width(), ReaderTopBar::kHeight);
    const QRect areaRect(0, top, all.width() - paneWidth, all.height() - top);
    area->setGeometry(areaRect);
    paneColumn->setGeometry(all.width() - paneWidth, top, paneWidth, all.height() - top);
    const int reserve = int(bottomReserve(aligning(), full));
    if (view) view->setGeometry(0, 0, areaRect.width(), std::max(0, areaRect.height() - reserve));
    if (bookView) {
      // The book view's widget reaches over the bars' places, where it may grow.
      bookView->setGeometry(0, 0, areaRect.width(), all.height());
      // In full screen the top bar and the panel lie over the page whenever
      // they show: the book is laid out between their places, so that its
      // running head and page numbers are never under them.
      const int bookTop = full ? ReaderTopBar::kHeight : top;
      const int bookBottom = all.height() - (full ? int(bottomReserve(aligning(), false)) : reserve);
      bookView->setLayoutRect(QRectF(0, bookTop, areaRect.width(), std::max(0, bookBottom - bookTop)));
      bookView->setTwoPages(twoPagesNow());
      // From here on the raises stack from the bottom up: book, panel, pill, alignment bar, top
      // slot. The book's widget covers the bars' places, so without the later raises it would lie
      // over them and take their clicks.
      bookView->raise();
      syncGrow();
    }
    if (message) message->setGeometry(0, 0, areaRect.width(), std::max(0, areaRect.height() - reserve));
    panel->setPanelWidth(panelWidthFor(areaRect.width()));
    panel->setAnchor(QPoint(areaRect.left() + areaRect.width() / 2, areaRect.bottom() + 1 - kPanelBottom));
    panel->raise();
    const bool panelShown = !focus->immersed() || focus->panelRevealed();
    // placeReturn() reads this rectangle and the size the alignment bar was fitted to, so both are
    // brought up to date before it runs.
    lastArea = areaRect;
    syncAlignBar(areaRect.width());
    placeReturn();
    returnMotion->to(panelShown ? kReturnAbovePanel : kReturnAboveCompactPanel,
                     desktoptheme::VnMotion::of(self, kReturnMove));
    returnNow->raise();
    if (alignBar) alignBar->raise();
    topSlot->raise();
  }
};

ReaderPage::ReaderPage(services::Registry& registry, QString bookId, std::shared_ptr<ReaderFullscreen> fullscreen,
                       QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>(this, registry, std::move(bookId), std::move(fullscreen))) {
  setObjectName(keyFor(parts_->bookId));
  // The page takes the keys when shown and on a click; Tab goes through its
  // bars' controls, not to the page around them.
  setFocusPolicy(Qt::ClickFocus);
  setAccessibleName(QStringLiteral("reader"));
  setAutoFillBackground(true);
  parts_->build();
}

// parts_ goes before the child widgets, which the QWidget destructor deletes after it. The filter
// is therefore taken off and the link and focus mode are shut down here, while all of them are
// still whole.
ReaderPage::~ReaderPage() {
  qApp->removeEventFilter(this);
  parts_->link->dispose();
  parts_->focus->dispose();
}

const QString& ReaderPage::bookId() const { return parts_->bookId; }

void ReaderPage::close() {
  parts_->endAlign(false);
  // ReaderHost follows this provider and deletes the page once no book is open, so this stays the
  // last step.
  parts_->registry.notifier(state::readerOpenProvider)->close();
}

void ReaderPage::toggleFullscreen() {
  auto& fs = parts_->fullscreen;
  if (!fs) return;
  diagnostics::runDetached(fs->active() ? fs->exit(true) : fs->enter());
}

void ReaderPage::seekWord(int word, bool play) {
  const auto& text = parts_->text;
  if (!text || word < 0 || word >= int(text->timings.size())) return;
  // While aligning, a clicked word is the word being said now.
  if (parts_->aligning()) {
    parts_->alignPick(word);
    return;
  }
  // The timings are in the transcript's time; the clock turns the word's start into the player's
  // time before the seek.
  const milliseconds target = parts_->clock->playbackFor(text->timings[size_t(word)].start);
  const repositories::PlaybackSnapshot s = parts_->snapshot();
  auto controller = parts_->controller();
  // Only a paused player that is asked to play is started. Without `play` a paused book moves to
  // the word and stays paused, and a playing one just goes on from there.
  if (play && !s.playing) {
    controller->playFromInChapter(target);
  } else {
    controller->seekInChapter(target);
  }
  parts_->driver->jump(microseconds(target), play || s.playing);
  if (parts_->link->returnToNow) parts_->link->returnToNow();
  parts_->focus->wake();
}

void ReaderPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt sends a show event each time the page is shown again, but the first load and report are due
  // only once.
  if (parts_->started) return;
  parts_->started = true;
  QPointer<ReaderPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible()) return;
    Parts& p = *self->parts_;
    const repositories::PlaybackSnapshot s = p.snapshot();
    // This book is loaded only into an empty player. Another book is left playing, and
    // showNotReady() offers the switch.
    if (!s.book) {
      if (auto record = p.book()) p.controller()->load(*record, std::nullopt, false);
    }
    // The snapshot is read anew, because the load above may have changed it.
    p.report(p.snapshot());
    self->setFocus();
  });
}

void ReaderPage::resizeEvent(QResizeEvent*) { parts_->layout(); }

// A key passes a fixed chain: text field or modal, alignment, full screen and Escape, Space, page
// turning, and at last the parent through ignore(). Alignment stands before Escape so that it can
// claim that key before the reader closes anything.
void ReaderPage::keyPressEvent(QKeyEvent* e) {
  // Typing in a field, or a modal of the shell above the reader: the keys are not the reader's.
  if (isTextField(QApplication::focusWidget()) || parts_->registry.read(state::modalProvider)) {
    e->ignore();
    return;
  }
  parts_->focus->wake();
  if (parts_->aligning() && parts_->alignKey(e)) {
    e->accept();
    return;
  }
  switch (e->key()) {
    case Qt::Key_F11:
      toggleFullscreen();
      e->accept();
      return;
    case Qt::Key_Escape:
      // Escape undoes one layer at a time: the open pane first, then full screen, and only then
      // the reader itself.
      if (parts_->registry.read(readerPaneProvider)) {
        parts_->registry.notifier(readerPaneProvider)->close();
      } else if (parts_->immersive()) {
        parts_->leaveFullscreen();
      } else {
        close();
      }
      e->accept();
      return;
    default:
      break;
  }
  // Space belongs to the focused control, or to the application's play and
  // pause, unless the reader itself has the focus.
  if (e->key() == Qt::Key_Space && QApplication::focusWidget() != this) {
    e->ignore();
    return;
  }
  // Page turning belongs to the book view; every other key goes on to the
  // application's shortcuts.
  if (parts_->bookView && parts_->bookView->isVisible() && parts_->bookView->handleKey(e)) {
    e->accept();
    return;
  }
  e->ignore();
}

bool ReaderPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (w == this || isAncestorOf(w))) {
      const auto* m = static_cast<QMouseEvent*>(event);
      // The event's own position is relative to the widget it was sent to, so the global one is
      // mapped into the page, where y can be compared with the page's height.
      const QPoint at = mapFromGlobal(m->globalPosition().toPoint());
      parts_->focus->pointer(at.y(), height());
    }
  } else if (event->type() == QEvent::Leave && watched == this) {
    parts_->focus->forgetPointer();
  }
  // Moves are only observed here; the event still goes on to the widget it was meant for.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vn::reader
