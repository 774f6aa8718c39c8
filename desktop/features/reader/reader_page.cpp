// The reader page: messages, view, bars, panel, panes, focus mode, keys, and
// the clock fed from the playback snapshots.
#include "desktop/features/reader/reader_page.h"

#include "desktop/app/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/reader/chrome/reader_panel.h"
#include "desktop/features/reader/page_rules.h"
#include "desktop/features/reader/reader_bars.h"
#include "desktop/features/reader/render/page_art.h"
#include "desktop/features/reader/state/frame_ticker.h"
#include "desktop/features/reader/state/reader_clock.h"
#include "desktop/features/reader/state/reader_focus.h"
#include "desktop/features/reader/state/reader_state.h"
#include "desktop/features/reader/state/reader_view.h"
#include "desktop/features/reader/typeset/reader_typography.h"
#include "desktop/features/reader/views/book_view.h"
#include "desktop/features/reader/views/flow_view.h"
#include "desktop/shell/common/reader_open.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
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

constexpr int kPanelBottom = 16;
constexpr int kReturnAbovePanel = 136;

bool isTextField(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
      return true;
  return false;
}

}  // namespace

struct ReaderPage::Parts {
  ReaderPage* self;
  services::Registry& registry;
  QString bookId;
  std::shared_ptr<ReaderFullscreen> fullscreen;

  std::shared_ptr<ReaderClock> clock = std::make_shared<ReaderClock>();
  std::shared_ptr<ReaderViewLink> link = std::make_shared<ReaderViewLink>();
  TimerTickerSource tickers;
  std::unique_ptr<ReaderClockDriver> driver;
  ReaderFocus* focus = nullptr;

  // The text cache: the lines last turned into text.
  std::optional<transcriptlines::TranscriptLines> cachedLines;
  std::shared_ptr<const ReaderText> text;
  std::optional<milliseconds> lastPosition;
  std::optional<int> lastChapter;
  std::optional<int> watchedChapter;
  services::Subscription chapterWatch;
  bool pending = false;
  bool started = false;

  QWidget* topSlot = nullptr;
  ReaderTitleBar* titleBar = nullptr;
  ReaderTopBar* topBar = nullptr;
  QWidget* area = nullptr;
  QPointer<ReaderFlowView> view;
  QPointer<ReaderBookView> bookView;
  // The paged book grown into the space the faded chrome frees.
  std::optional<Grow> lastGrow;
  QVariantAnimation* grow = nullptr;
  double growProgress = 0;
  QPointer<ReaderMessage> message;
  ReaderPanel* panel = nullptr;
  ReturnToNow* returnNow = nullptr;
  ReaderPaneColumn* paneColumn = nullptr;
  ReaderPalette palette = ReaderPalette::of(ReaderTheme::dark);
  bool aligning = false;

  Parts(ReaderPage* s, services::Registry& r, QString id, std::shared_ptr<ReaderFullscreen> f)
      : self(s), registry(r), bookId(std::move(id)), fullscreen(std::move(f)) {}

  std::shared_ptr<repositories::NowPlayingController> controller() {
    return registry.read(app::nowPlayingControllerProvider);
  }
  repositories::PlaybackSnapshot snapshot() { return registry.read(app::playbackProvider); }
  bool thisBook(const repositories::PlaybackSnapshot& s) const { return s.book && s.book->id == bookId; }
  bool immersive() const { return fullscreen && fullscreen->active(); }
  std::optional<repositories::Book> book() {
    const auto v = registry.read(app::bookProvider(bookId));
    return v.kind == decltype(v)::Kind::data ? v.value : std::nullopt;
  }

  void schedule() {
    if (pending) return;
    pending = true;
    QTimer::singleShot(0, self, [this] { rebuild(); });
  }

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
    titleBar = new ReaderTitleBar(palette, [this] { self->close(); }, [this] { self->toggleFullscreen(); }, topSlot);
    topBar = new ReaderTopBar(palette, [this] { self->close(); }, [this] { leaveFullscreen(); }, topSlot);
    panel = new ReaderPanel(registry, bookId, link, palette, self);
    panel->setWakeAction([this] { focus->reveal(true, false); });
    returnNow = new ReturnToNow(link, palette, self);
    paneColumn = new ReaderPaneColumn(registry, bookId, self);
    qApp->installEventFilter(self);

    const auto again = [this](const auto&) { schedule(); };
    registry.watch(app::playbackProvider, self, [this](const repositories::PlaybackSnapshot& s) {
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
      QTimer::singleShot(kRefocusDelay, self, [this, page] {
        if (page && page->isVisible() && !registry.read(state::modalProvider)) self->setFocus();
      });
    });
    registry.watch(transcriptoffset::transcriptNarrationOffsetProvider(bookId), self, [this](qint64 offset) {
      if (!aligning) clock->setOffsetMs(offset);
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
    registry.watch(app::bookProvider(bookId), self, again);
    try {
      registry.watch(readerSessionReadyProvider(bookId), self, again);
      registry.watch(readerTranscriptProvider(bookId), self, again);
    } catch (const std::exception& e) {
      // No player session in this registry (the demo library): the book never gets ready here.
      diagnostics::AppLog::breadcrumb(QStringLiteral("reader: no player session (%1)").arg(QString::fromUtf8(e.what())));
    }
    rebuild();
  }

  bool holds() const {
    QWidget* f = QApplication::focusWidget();
    const bool inPanel = f && panel->isAncestorOf(f);
    const bool inTop = f && topSlot->isAncestorOf(f);
    return inPanel || inTop || link->menus.value() > 0;
  }

  void syncFocus() {
    const repositories::PlaybackSnapshot s = snapshot();
    const bool playing = thisBook(s) && s.playing;
    const bool pane = registry.read(readerPaneProvider).has_value();
    focus->setEligible((playing || immersive()) && !pane && !aligning);
  }

  void applyFocus() {
    const bool topShown = !focus->immersed() || focus->topRevealed();
    topSlot->setVisible(topShown);
    panel->setCollapsed(focus->immersed() && !focus->panelRevealed());
    syncGrow();
    if (immersive() && focus->immersed() && focus->cursorHidden()) {
      self->setCursor(Qt::BlankCursor);
    } else {
      self->unsetCursor();
    }
    layout();
  }

  void leaveFullscreen() {
    if (fullscreen) diagnostics::runDetached(fullscreen->exit(true));
  }

  void report(const repositories::PlaybackSnapshot& s) {
    const bool mine = thisBook(s);
    const std::optional<int> chapter = mine && s.chapter ? std::optional<int>(s.chapter->index) : std::nullopt;
    if (chapter != lastChapter) {
      lastChapter = chapter;
      clock->newChapter();
    }
    std::optional<microseconds> length;
    if (mine) {
      const milliseconds l = s.chapter && s.chapter->duration > milliseconds(0) ? s.chapter->duration
                             : s.book                                          ? s.book->duration
                                                                               : milliseconds(0);
      length = microseconds(l);
    }
    driver->report(microseconds(s.chapterElapsed()), length, mine, s.playing, s.speed);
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
    if (text && cachedLines && *cachedLines == lines) return text;
    cachedLines = lines;
    text = std::make_shared<const ReaderText>(ReaderText::fromLines(lines));
    clock->setText(text);
    driver->retext();
    return text;
  }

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

  void rebuild() {
    pending = false;
    const ReaderTheme theme = registry.read(readerThemeProvider);
    palette = ReaderPalette::of(theme);
    desktoptheme::installVnTheme(self, desktoptheme::buildVnTheme(palette.brightness == ChromeBrightness::dark
                                                                      ? desktoptheme::VnPalette::dark()
                                                                      : desktoptheme::VnPalette::light()));
    QPalette backdrop = self->palette();
    backdrop.setColor(QPalette::Window, palette.backdrop);
    self->setPalette(backdrop);
    const repositories::PlaybackSnapshot s = snapshot();
    const bool mine = thisBook(s);
    const std::optional<QString> chapterTitle = mine && s.chapter ? std::optional<QString>(s.chapter->title) : std::nullopt;
    const std::optional<repositories::Book> record = book();
    const QString title = record ? record->title : QString();
    titleBar->set(palette, title, chapterTitle);
    topBar->set(palette, title, chapterTitle);
    titleBar->setVisible(!immersive());
    topBar->setVisible(immersive());
    panel->setPalette(palette);
    returnNow->setPalette(palette);

    // Keeps the playing chapter's lines loaded.
    const std::optional<int> chapter = mine && s.chapter ? std::optional<int>(s.chapter->index) : std::nullopt;
    if (chapter != watchedChapter) {
      chapterWatch.cancel();
      watchedChapter = chapter;
      if (chapter) {
        chapterWatch = registry.watch(readerChapterLinesProvider({bookId, *chapter}), self, [this](const auto&) { schedule(); });
      }
    }

    const std::optional<ReaderPane> pane = registry.read(readerPaneProvider);
    std::optional<AaAlignNarration> align;  // narration alignment arrives with its bar
    paneColumn->set(pane, palette, align);
    paneColumn->setVisible(pane.has_value());

    bool ready = false;
    try {
      ready = registry.read(readerSessionReadyProvider(bookId));
    } catch (const std::exception&) {
      ready = false;
    }
    if (!ready) {
      if (s.book && !mine) {
        std::optional<ReaderMessageAction> action;
        if (record) {
          const repositories::Book b = *record;
          action = ReaderMessageAction{QStringLiteral("Switch to this book"),
                                       [this, b] { controller()->load(b, std::nullopt, false); }};
        }
        showMessage(QStringLiteral("reader-not-ready"), QStringLiteral("Another book is playing"),
                    QStringLiteral("Switch to ") + (record ? record->title : QStringLiteral("this book")) +
                        QStringLiteral(" to follow along. The other book stops."),
                    false, std::move(action));
      } else {
        showMessage(QStringLiteral("reader-not-ready"), QStringLiteral("Getting the book ready"), std::nullopt, false,
                    std::nullopt);
      }
      layout();
      return;
    }
    const ReaderLines lines = registry.read(readerTranscriptProvider(bookId));
    if (lines.isLoading()) {
      showMessage(QStringLiteral("reader-opening"), QStringLiteral("Opening the transcript"), std::nullopt, true,
                  std::nullopt);
      layout();
      return;
    }
    if (lines.hasError()) {
      showMessage(QStringLiteral("reader-unreadable"), QStringLiteral("The transcript could not be read"),
                  QStringLiteral("Transcribe the book again from the book page."), false, std::nullopt);
      layout();
      return;
    }
    const std::shared_ptr<const ReaderText> current = textFor(*lines.value);
    if (current->wordCount() == 0 || !record) {
      showMessage(QStringLiteral("reader-empty"), QStringLiteral("No transcript yet"),
                  QStringLiteral("Transcribe this book from its book page, then the text follows the narrator here."),
                  false, std::nullopt);
      layout();
      return;
    }
    delete message;

    const ReaderLayout layoutKind = registry.read(readerLayoutProvider);
    const prefs::AccessibilityProfile profile = registry.read(prefs::accessibilityProfileProvider);
    const prefs::LyricsAppearance appearance = registry.read(prefs::effectiveLyricsAppearanceProvider);
    const auto store = registry.read(prefs::sharedPrefsProvider);
    const bool fontChosen = appearance.preset.has_value() ||
                            (store && store->containsKey(prefs::PrefsKeys::transcriptFontFor(profile)));
    const double spacing = registry.read(prefs::effectiveReaderLineSpacingProvider);
    const double scale = layoutKind == ReaderLayout::stage ? stageScale(self->window()->height()) : 1.0;

    ReaderViewData data;
    data.text = current;
    data.typography = ReaderTypography::resolve(appearance, layoutKind, profile, theme, fontChosen, spacing, scale);
    data.palette = palette;
    data.clock = clock;
    data.link = link;
    data.bookTitle = record->title;
    data.chapterTitle = chapterTitle;
    QPointer<ReaderPage> page(self);
    data.onSeekWord = [page](int word, bool play) {
      if (page) page->seekWord(word, play);
    };
    data.reducedMotion = desktoptheme::VnMotion::reduced(self);
    if (theme == ReaderTheme::truePaper) {
      const auto tile = registry.read(truePaperTileProvider);
      if (tile.kind == decltype(tile)::Kind::data) data.paperTile = *tile.value;
      static bool watchingTile = false;
      if (!watchingTile) registry.watch(truePaperTileProvider, self, [this](const auto&) { schedule(); });
      watchingTile = true;
    }
    data.book = *record;
    data.immersive = immersive();
    data.marks = ReaderMarks{registry.read(prefs::highlightCurrentTextProvider(profile)),
                             registry.read(prefs::emphasizeCurrentTextProvider(profile)),
                             registry.read(prefs::sentenceHighlightProvider(profile))};
    data.playFromHere = registry.read(settings::settingsProvider).playFromHere;
    data.aligning = aligning;

    if (layoutKind == ReaderLayout::twoPages || layoutKind == ReaderLayout::onePage) {
      delete view;
      const bool two = twoPagesNow();
      if (!bookView) {
        bookView = new ReaderBookView(data, two, self);
        QObject::connect(&link->bookRect, &services::NotifierBase::changed, bookView, [this] { syncGrow(); });
      } else {
        bookView->setData(data, two);
      }
      bookView->show();
    } else {
      delete bookView;
      const bool stage = layoutKind == ReaderLayout::stage;
      if (view && view->stage() != stage) delete view;
      if (!view) {
        view = new ReaderFlowView(data, stage, area);
      } else {
        view->setData(data);
      }
      view->show();
    }
    layout();
  }

  // Two facing pages for the layout, the open pane, the reading area's width
  // (the page less an open pane) and the profile.
  bool twoPagesNow() {
    const bool pane = registry.read(readerPaneProvider).has_value();
    return showsTwoPages(registry.read(readerLayoutProvider), pane,
                         self->width() - (pane ? ReaderPaneColumn::kWidth : 0),
                         registry.read(prefs::accessibilityProfileProvider));
  }

  // The book grows while the chrome is faded, outside full screen, with motion.
  void syncGrow() {
    if (!bookView) return;
    const std::optional<QRectF> rect = link->bookRect.value();
    const bool on = focus->bookGrown() && !immersive() && !desktoptheme::VnMotion::reduced(self) && !aligning;
    if (on && rect && !rect->isEmpty()) {
      lastGrow = Grow::into(*rect, bookView->layoutSize(), bottomReserve(aligning, immersive()), ReaderTitleBar::kHeight);
    }
    if (!grow) {
      grow = new QVariantAnimation(self);
      grow->setEasingCurve(QEasingCurve::OutCubic);
      grow->setEndValue(0.0);
      QObject::connect(grow, &QVariantAnimation::valueChanged, self, [this](const QVariant& v) {
        growProgress = v.toDouble();
        if (bookView && lastGrow) bookView->setDisplayTransform(lastGrow->at(growProgress));
      });
    }
    const double target = on && lastGrow ? 1.0 : 0.0;
    if (grow->endValue().toDouble() != target) {
      grow->stop();
      grow->setStartValue(growProgress);
      grow->setEndValue(target);
      grow->setDuration(int((target > 0 ? kGrowIn : kGrowOut).count()));
      grow->start();
      return;
    }
    // A new book rectangle while grown: the grow follows it at once.
    if (grow->state() != QAbstractAnimation::Running && lastGrow) bookView->setDisplayTransform(lastGrow->at(growProgress));
  }

  void layout() {
    const QRect all = self->rect();
    const bool full = immersive();
    const int top = full ? 0 : ReaderTitleBar::kHeight;
    const int paneWidth = paneColumn->isVisible() ? ReaderPaneColumn::kWidth : 0;
    topSlot->setGeometry(0, 0, all.width() - (full ? paneWidth : 0), full ? ReaderTopBar::kHeight : ReaderTitleBar::kHeight);
    titleBar->setGeometry(0, 0, topSlot->width(), ReaderTitleBar::kHeight);
    topBar->setGeometry(0, 0, topSlot->width(), ReaderTopBar::kHeight);
    const QRect areaRect(0, top, all.width() - paneWidth, all.height() - top);
    area->setGeometry(areaRect);
    paneColumn->setGeometry(all.width() - paneWidth, top, paneWidth, all.height() - top);
    const int reserve = int(bottomReserve(aligning, full));
    if (view) view->setGeometry(0, 0, areaRect.width(), std::max(0, areaRect.height() - reserve));
    if (bookView) {
      // The book view's widget reaches over the bars' places, where it may grow.
      bookView->setGeometry(0, 0, areaRect.width(), all.height());
      bookView->setLayoutRect(QRectF(0, top, areaRect.width(), std::max(0, areaRect.height() - reserve)));
      bookView->setTwoPages(twoPagesNow());
      bookView->raise();
      syncGrow();
    }
    if (message) message->setGeometry(0, 0, areaRect.width(), std::max(0, areaRect.height() - reserve));
    panel->setPanelWidth(panelWidthFor(areaRect.width()));
    panel->setAnchor(QPoint(areaRect.left() + areaRect.width() / 2, areaRect.bottom() + 1 - kPanelBottom));
    panel->raise();
    const bool panelShown = !focus->immersed() || focus->panelRevealed();
    const int returnBottom = areaRect.bottom() + 1 - (panelShown ? kReturnAbovePanel : 76);
    returnNow->setGeometry(areaRect.left(), returnBottom - returnNow->height(), areaRect.width(), returnNow->height());
    returnNow->raise();
    topSlot->raise();
  }
};

ReaderPage::ReaderPage(services::Registry& registry, QString bookId, std::shared_ptr<ReaderFullscreen> fullscreen,
                       QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>(this, registry, std::move(bookId), std::move(fullscreen))) {
  setObjectName(keyFor(parts_->bookId));
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("reader"));
  setAutoFillBackground(true);
  parts_->build();
}

ReaderPage::~ReaderPage() {
  qApp->removeEventFilter(this);
  parts_->link->dispose();
  parts_->focus->dispose();
}

const QString& ReaderPage::bookId() const { return parts_->bookId; }

void ReaderPage::close() { parts_->registry.notifier(shellcommon::readerOpenProvider)->close(); }

void ReaderPage::toggleFullscreen() {
  auto& fs = parts_->fullscreen;
  if (!fs) return;
  diagnostics::runDetached(fs->active() ? fs->exit(true) : fs->enter());
}

void ReaderPage::seekWord(int word, bool play) {
  const auto& text = parts_->text;
  if (!text || word < 0 || word >= int(text->timings.size())) return;
  const milliseconds target = parts_->clock->playbackFor(text->timings[size_t(word)].start);
  const repositories::PlaybackSnapshot s = parts_->snapshot();
  auto controller = parts_->controller();
  controller->seekInChapter(target);
  if (play && !s.playing) controller->play();
  parts_->driver->jump(microseconds(target), play || s.playing);
  if (parts_->link->returnToNow) parts_->link->returnToNow();
  parts_->focus->wake();
}

void ReaderPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (parts_->started) return;
  parts_->started = true;
  QPointer<ReaderPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible()) return;
    Parts& p = *self->parts_;
    const repositories::PlaybackSnapshot s = p.snapshot();
    if (!s.book) {
      if (auto record = p.book()) p.controller()->load(*record, std::nullopt, false);
    }
    p.report(p.snapshot());
    self->setFocus();
  });
}

void ReaderPage::resizeEvent(QResizeEvent*) { parts_->layout(); }

void ReaderPage::keyPressEvent(QKeyEvent* e) {
  // Typing in a field, or a modal of the shell above the reader: the keys are not the reader's.
  if (isTextField(QApplication::focusWidget()) || parts_->registry.read(state::modalProvider)) {
    e->ignore();
    return;
  }
  parts_->focus->wake();
  switch (e->key()) {
    case Qt::Key_F11:
      toggleFullscreen();
      e->accept();
      return;
    case Qt::Key_Escape:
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
      const QPoint at = mapFromGlobal(m->globalPosition().toPoint());
      parts_->focus->pointer(at.y(), height());
    }
  } else if (event->type() == QEvent::Leave && watched == this) {
    parts_->focus->forgetPointer();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vn::reader
