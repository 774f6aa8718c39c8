// The reader page on a real window: its message for each state of the player
// and the transcript, the view for the layout, keys, seeking to a word, and
// the host's page and full screen.
#include "desktop/features/reader/page_rules.h"
#include "desktop/features/reader/reader_host.h"
#include "desktop/features/reader/reader_page.h"

#include "desktop/features/reader/align_bar.h"
#include "desktop/features/reader/chrome/reader_panel.h"
#include "desktop/features/reader/reader_bars.h"
#include "desktop/features/reader/render/page_art.h"
#include "desktop/features/reading/aa/aa_rules.h"
#include "desktop/features/reading/state/reader_fullscreen.h"
#include "desktop/platform/window_manager.h"
#include "desktop/features/reading/state/reader_state.h"
#include "desktop/features/reader/views/book_view.h"
#include "desktop/features/reader/views/flow_view.h"
#include "desktop/state/navigation.h"
#include "desktop/state/reader_open.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/controls/vn_segmented.h"
#include "shared/theme/luminance.h"
#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/theme/display_settings.h"
#include "tests/desktop/features/reader/reader_rig.h"
#include "tests/support/await_task.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <QScrollBar>
#include <QScrollArea>

#include <map>

namespace vn::reader {
namespace {

// The first pressable control inside `in`. The pressable class has no meta
// object of its own, so findChild would hand back any widget as one.
kit::VnPressable* firstPressable(QWidget* in) {
  for (QWidget* w : in->findChildren<QWidget*>())
    if (auto* p = dynamic_cast<kit::VnPressable*>(w)) return p;
  return nullptr;
}

using repositories::PlaybackSnapshot;
using std::chrono::milliseconds;

// How far the text inside `area` of `shot` stands out from what lies behind
// it: the most common colour there is the fill, the colour furthest from it
// the text's.
double textContrastIn(const QImage& shot, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y)];
  QRgb fill = counts.begin()->first;
  for (const auto& [c, n] : counts)
    if (n > counts[fill]) fill = c;
  double best = 1;
  for (const auto& [c, n] : counts) best = std::max(best, theme::contrastRatio(QColor(fill), QColor(c)));
  return best;
}

transcriptlines::TranscriptLines linesOf(int words) {
  transcriptlines::TranscriptLine line;
  for (int i = 0; i < words; ++i)
    line.words.push_back({QString("word%1%2").arg(i).arg(i % 9 == 8 ? "." : ""), milliseconds(i * 400),
                          milliseconds(i * 400 + 300), 1});
  return {line};
}

class ReaderPageTest : public ::testing::Test {
 protected:
  void open(bool ready, ReaderLines lines) {
    ready_ = ready;
    lines_ = std::move(lines);
    // Every chapter reads as the playing chapter's lines.
    std::vector<services::Override> overrides{
        readerSessionReadyProvider.overrideWith([this](services::Ref&, const QString&) { return ready_; }),
        readerTranscriptProvider.overrideWith([this](services::Ref&, const QString&) { return lines_; }),
        readerChapterLinesProvider.overrideWith(
            [this](services::Ref&, const transcriptlines::ChapterKey&) { return lines_; })};
    for (services::Override& o : extra_) overrides.push_back(std::move(o));
    rig_.build(std::move(overrides));
    repositories::Book b;
    b.id = "b1";
    b.title = "A Book";
    b.author = "Someone";
    b.duration = std::chrono::minutes(60);
    if (withRecord_) rig_.library->book->add(b);
    host_ = rig_.show(new QWidget);
    host_->resize(1280, 860);
    page_ = new ReaderPage(*rig_.registry, "b1", nullptr, host_);
    page_->setGeometry(host_->rect());
    page_->show();
    settle();
  }
  // The book playing with motion on, so the chrome fades and moves as it does for a user.
  void openPlayingWithMotion() {
    open(true, ReaderLines::data(linesOf(1200)));
    theme::provideDisplaySettings(page_, {false, false});
    rig_.controller->publish(test::playingSnapshot("b1"));
    settle();
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  template <class W = QWidget>
  W* key(const QString& name) const {
    return page_->findChild<W*>(name);
  }

  // Playing with the chrome idle, the top bar leaves (moving up, or fading
  // with reduced motion) and is hidden; a key brings it back at once.
  void topBarLeavesAndReturns(bool reduced) {
    open(true, ReaderLines::data(linesOf(600)));
    theme::provideDisplaySettings(page_, {reduced, false});
    rig_.registry->notifier(readerLayoutProvider)->set(ReaderLayout::scroll);
    rig_.controller->publish(test::playingSnapshot("b1"));
    settle();
    auto* slot = key("reader-top-slot");
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->isVisible());
    int lowest = 0;
    double faintest = 1;
    ASSERT_TRUE(vn::test::waitUntil([&] {
      lowest = std::min(lowest, slot->y());
      if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(slot->graphicsEffect()))
        faintest = std::min(faintest, fade->opacity());
      return !slot->isVisible();
    }));
    if (reduced) {
      EXPECT_EQ(lowest, 0);
      EXPECT_LT(faintest, 1);
    } else {
      EXPECT_LT(lowest, 0);
    }
    QTest::keyClick(page_, Qt::Key_A);
    EXPECT_TRUE(slot->isVisible());
    EXPECT_TRUE(vn::test::waitUntil([&] {
      auto* fade = qobject_cast<QGraphicsOpacityEffect*>(slot->graphicsEffect());
      return slot->y() == 0 && (!fade || fade->opacity() == 1);
    }));
  }

  test::ReaderRig rig_;
  std::vector<services::Override> extra_;  // more overrides for open()
  bool withRecord_ = true;
  bool ready_ = false;
  ReaderLines lines_ = ReaderLines::data({});
  QWidget* host_ = nullptr;
  ReaderPage* page_ = nullptr;
};

TEST_F(ReaderPageTest, EveryAaPaneChoiceStaysReadableInEveryReaderThemeUnderEitherAppTheme) {
  using desktoptheme::VnPalette;
  open(true, ReaderLines::data(linesOf(200)));
  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::appearance);
  settle();
  for (const VnPalette* app : {&VnPalette::light(), &VnPalette::dark()}) {
    desktoptheme::installVnTheme(rig_.window.get(), desktoptheme::buildVnTheme(*app));
    for (ReaderTheme theme : kReaderThemes) {
      SCOPED_TRACE((app == &VnPalette::dark() ? "dark app, " : "light app, ") + readerThemeId(theme).toStdString());
      rig_.registry->notifier(readerThemeProvider)->set(theme);
      const ReaderPalette& palette = ReaderPalette::of(theme);
      ASSERT_TRUE(vn::test::waitUntil([&] {
        auto* spacing = key<kit::VnSegmentedView>("aa-spacing");
        return spacing && spacing->isVisible() && spacing->colors().selectedFill == palette.accent;
      }));
      settle();
      // Edges and fills against the pane, from the colours the controls hold.
      const AaColors colors = AaColors::reader(palette);
      EXPECT_GE(theme::contrastRatio(colors.choice.outline, palette.panel), 3.0) << "unchosen outline";
      EXPECT_GE(theme::contrastRatio(colors.accent, palette.panel), 3.0) << "chosen fill, switch, ring";
      EXPECT_GE(theme::contrastRatio(colors.onAccent, colors.accent), 3.0) << "switch knob";
      // Every label as drawn, chosen or not, read from the window.
      const QImage shot = rig_.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
      auto* viewport = key<QScrollArea>("aa-scroll")->viewport();
      const QRect shown(viewport->mapTo(rig_.window.get(), QPoint()), viewport->size());
      QStringList measured;
      for (QWidget* w : key("aa-panel")->findChildren<QWidget*>()) {
        // The control has no meta object of its own: findChild would take any widget for it.
        auto* view = dynamic_cast<kit::VnSegmentedView*>(w);
        if (!view || !view->isVisible()) continue;
        const QList<QWidget*> segments = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < segments.size(); ++i) {
          const QRect r(segments[i]->mapTo(rig_.window.get(), QPoint()), segments[i]->size());
          if (!shown.contains(r)) continue;
          const QString what = view->objectName() + QStringLiteral(" %1%2").arg(i).arg(view->selected() == i ? " (chosen)" : "");
          measured << what;
          EXPECT_GE(textContrastIn(shot, r.adjusted(3, 3, -3, -3)), 4.5) << what.toStdString();
        }
      }
      EXPECT_GE(measured.size(), 8) << measured.join(", ").toStdString();
      EXPECT_TRUE(measured.contains("reader-layout-selector 0 (chosen)") || measured.contains("reader-layout-selector 1 (chosen)") ||
                  measured.contains("reader-layout-selector 2 (chosen)"))
          << measured.join(", ").toStdString();
    }
  }
}

TEST_F(ReaderPageTest, MessagesForEachState) {
  open(false, ReaderLines::data({}));
  auto* message = key<ReaderMessage>("reader-not-ready");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->title(), "Getting the book ready");

  rig_.controller->publish(test::playingSnapshot("other"));
  settle();
  message = key<ReaderMessage>("reader-not-ready");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->title(), "Another book is playing");
  EXPECT_EQ(message->body(), QString("Switch to A Book to follow along. The other book stops."));
  auto* action = dynamic_cast<kit::VnPressable*>(key("reader-message-action"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(rig_.controller->loads, QStringList{"b1 paused"}) << "opened with nothing loaded: this book is loaded, paused";
  action->activate();
  settle();
  EXPECT_EQ(rig_.controller->loads, (QStringList{"b1 paused", "b1 paused"}))
      << "this book is loaded in place of the other, not played";
}

TEST_F(ReaderPageTest, LoadingTranscript) {
  open(true, ReaderLines::loading());
  ASSERT_NE(key<ReaderMessage>("reader-opening"), nullptr);
  EXPECT_EQ(key<ReaderMessage>("reader-opening")->title(), "Opening the transcript");
}

TEST_F(ReaderPageTest, UnreadableTranscript) {
  open(true, ReaderLines::failure(std::make_exception_ptr(std::runtime_error("bad"))));
  auto* message = key<ReaderMessage>("reader-unreadable");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->title(), "The transcript could not be read");
  EXPECT_EQ(message->body(), QString("Transcribe the book again from the book page."));
}

TEST_F(ReaderPageTest, NoTranscriptYet) {
  open(true, ReaderLines::data({}));
  auto* message = key<ReaderMessage>("reader-empty");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->title(), "No transcript yet");
}

TEST_F(ReaderPageTest, TextShowsInTheLayoutsFlowViewAndSeeksToWords) {
  open(true, ReaderLines::data(linesOf(200)));
  rig_.controller->publish(test::playingSnapshot("b1"));
  settle();
  rig_.registry->notifier(readerLayoutProvider)->set(ReaderLayout::scroll);
  settle();
  auto* view = key<ReaderFlowView>("reader-scroll");
  ASSERT_NE(view, nullptr);
  EXPECT_GT(view->lines().size(), 5u);
  rig_.registry->notifier(readerLayoutProvider)->set(ReaderLayout::stage);
  settle();
  EXPECT_NE(key<ReaderFlowView>("reader-stage"), nullptr);
  rig_.controller->calls.clear();
  page_->seekWord(10, true);
  EXPECT_EQ(rig_.controller->calls, QStringList{"seekInChapter 4000"});  // playing already: no play
  page_->seekWord(-1, true);
  page_->seekWord(5000, true);
  EXPECT_EQ(rig_.controller->calls.size(), 1);
}

// The paper picture, handed over when the test says.
class TileFeed : public services::FutureNotifier<QImage> {
 public:
  TileFeed() : FutureNotifier(services::AsyncValue<QImage>::loading()) {}
  void give(QImage tile) { publishState(services::AsyncValue<QImage>::data(std::move(tile))); }
};

// How much of a grab shows the test's red paper picture.
int redPixels(const QImage& grab) {
  int red = 0;
  for (int y = 0; y < grab.height(); y += 4)
    for (int x = 0; x < grab.width(); x += 4) {
      const QColor c = grab.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
    }
  return red;
}

// Each reader page watches the paper picture for itself: a page opened after
// another one still draws the paper once the picture has loaded.
TEST_F(ReaderPageTest, EveryReaderPageDrawsThePaperOnceItsPictureLoads) {
  auto feed = std::make_shared<TileFeed>();
  extra_.push_back(truePaperTileProvider.overrideWith(
      [feed](services::Ref&) -> std::shared_ptr<services::FutureNotifier<QImage>> { return feed; }));
  open(true, ReaderLines::data(linesOf(60)));
  rig_.registry->notifier(readerLayoutProvider)->set(ReaderLayout::scroll);
  rig_.registry->notifier(readerThemeProvider)->set(ReaderTheme::truePaper);
  PlaybackSnapshot paused = test::playingSnapshot("b1");
  paused.playing = false;
  rig_.controller->publish(paused);
  auto* second = new ReaderPage(*rig_.registry, "b1", nullptr, host_);
  second->setGeometry(host_->rect());
  second->show();
  settle();
  ASSERT_EQ(redPixels(page_->grab().toImage()), 0);
  ASSERT_EQ(redPixels(second->grab().toImage()), 0);

  QImage tile(64, 64, QImage::Format_RGB32);
  tile.fill(QColor(200, 40, 40));
  feed->give(tile);
  EXPECT_TRUE(vn::test::waitUntil([&] { return redPixels(page_->grab().toImage()) > 100; })) << "the first page";
  EXPECT_TRUE(vn::test::waitUntil([&] { return redPixels(second->grab().toImage()) > 100; }))
      << "the page opened after it";
}

TEST_F(ReaderPageTest, EscapeClosesThePaneThenTheReader) {
  open(true, ReaderLines::data(linesOf(20)));
  rig_.registry->notifier(state::readerOpenProvider)->open("b1");
  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::chapters);
  settle();
  EXPECT_NE(key("reader-pane-chapters"), nullptr);
  QTest::keyClick(page_, Qt::Key_Escape);
  EXPECT_EQ(rig_.registry->read(readerPaneProvider), std::nullopt);
  EXPECT_TRUE(rig_.registry->read(state::readerOpenProvider).has_value());
  QTest::keyClick(page_, Qt::Key_Escape);
  EXPECT_FALSE(rig_.registry->read(state::readerOpenProvider).has_value());
}

// A theme or a font chosen in the Aa pane builds its rows again under the
// control; the keyboard stays on it, so Esc then closes the pane, not the reader.
TEST_F(ReaderPageTest, AfterAnAaPaneChoiceTheFocusStaysAndEscClosesOnlyThePane) {
  struct Case {
    const char* row;
    Qt::Key key;
  } cases[] = {{"aa-theme", Qt::Key_Right}, {"aa-font", Qt::Key_Down}};
  open(true, ReaderLines::data(linesOf(20)));
  host_->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_->window()));
  auto reader = rig_.registry->notifier(state::readerOpenProvider);
  auto pane = rig_.registry->notifier(readerPaneProvider);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    reader->open("b1");
    if (!rig_.registry->read(readerPaneProvider)) pane->toggle(ReaderPane::appearance);
    settle();
    QWidget* row = key(QString::fromLatin1(c.row));
    ASSERT_NE(row, nullptr);
    // The row itself, or the control inside it, takes the keys.
    QWidget* control = row->focusPolicy() != Qt::NoFocus ? row : row->findChild<QComboBox*>();
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    QPointer<QWidget> built(row);
    QTest::keyClick(control, c.key);
    ASSERT_TRUE(vn::test::waitUntil([&] { return built.isNull(); })) << "the choice builds the rows again";
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(page_->isAncestorOf(focused));
    EXPECT_TRUE(focused->objectName() == QLatin1String(c.row) || focused->parentWidget()->objectName() == QLatin1String(c.row))
        << focused->objectName().toStdString();
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(rig_.registry->read(readerPaneProvider), std::nullopt);
    EXPECT_TRUE(rig_.registry->read(state::readerOpenProvider).has_value());
  }
}

// While a text field (here one a pane could hold) has the focus, the keys
// that reach the page are not the reader's: Esc neither closes a pane nor
// the reader, a turning key turns no page, and none wakes the chrome.
TEST_F(ReaderPageTest, KeysFromATextFieldAreNotTheReaders) {
  open(true, ReaderLines::data(linesOf(1200)));
  rig_.registry->notifier(state::readerOpenProvider)->open("b1");
  rig_.controller->publish(test::playingSnapshot("b1"));
  settle();
  auto* book = key<ReaderBookView>("reader-book");
  ASSERT_NE(book, nullptr);
  const int view = book->pager()->view();
  auto* holder = new QWidget(page_);
  auto* field = new QLineEdit(holder);
  holder->show();
  field->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field);
  for (const bool repeat : {false, true}) {
    for (const int k : {int(Qt::Key_Escape), int(Qt::Key_PageDown), int(Qt::Key_F11)}) {
      SCOPED_TRACE(testing::Message() << "key " << k << (repeat ? " repeated" : ""));
      QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
      QApplication::sendEvent(page_, &e);
      EXPECT_FALSE(e.isAccepted());
    }
  }
  settle();
  EXPECT_TRUE(rig_.registry->read(state::readerOpenProvider).has_value()) << "Esc in the field kept the reader";
  EXPECT_EQ(book->pager()->view(), view) << "no page turned";
  // The same keys with the page's own focus are the reader's again.
  page_->setFocus();
  QTest::keyClick(page_, Qt::Key_PageDown);
  EXPECT_EQ(book->pager()->view(), view + 1);
  QTest::keyClick(page_, Qt::Key_Escape);
  EXPECT_FALSE(rig_.registry->read(state::readerOpenProvider).has_value());
}

// Paged, playing and left alone, the book grows into the room the faded
// chrome frees (never more than 8 %) and stays so while it plays; when it
// stops, the book goes back to its laid-out size. Reduced motion keeps it
// laid out.
TEST_F(ReaderPageTest, ThePagedBookGrowsWhileTheChromeIsFadedUntilThePlayingStops) {
  openPlayingWithMotion();
  auto* book = key<ReaderBookView>("reader-book");
  ASSERT_NE(book, nullptr);
  const QSizeF laidOut = book->layoutSize();
  EXPECT_TRUE(book->displayTransform().isIdentity());
  ASSERT_TRUE(vn::test::waitUntil([&] { return book->displayTransform().m11() > 1; }, std::chrono::seconds(10)))
      << "the chrome faded and the book grew";
  const QTransform grown = book->displayTransform();
  EXPECT_GT(grown.m11(), 1.0);
  EXPECT_LE(grown.m11(), 1.08 + 1e-9);
  EXPECT_DOUBLE_EQ(grown.m11(), grown.m22()) << "grown alike both ways";
  EXPECT_EQ(book->layoutSize(), laidOut) << "the layout is unchanged";
  // Once faded, the chrome coming back with a key leaves the book grown;
  // the playing stopping ends it.
  QTest::keyClick(page_, Qt::Key_A);
  EXPECT_TRUE(key("reader-top-slot")->isVisible());
  ASSERT_TRUE(vn::test::nextTurn());
  EXPECT_GT(book->displayTransform().m11(), 1.0);
  PlaybackSnapshot paused = test::playingSnapshot("b1");
  paused.playing = false;
  rig_.controller->publish(paused);
  ASSERT_TRUE(vn::test::waitUntil([&] { return book->displayTransform().isIdentity(); }));

  rig_.controller->publish(test::playingSnapshot("b1"));
  theme::provideDisplaySettings(page_, {true, false});
  ASSERT_TRUE(vn::test::waitUntil([&] { return key("reader-top-slot")->isHidden(); }, std::chrono::seconds(10)));
  ASSERT_TRUE(vn::test::nextTurn());
  EXPECT_TRUE(book->displayTransform().isIdentity()) << "reduced motion: the book stays as laid out";
}

// Playing with the chrome idle, the top bar leaves (moving up, or fading
// with reduced motion) and is hidden; a key brings it back at once. Each
// waits out the idle time, so they run beside each other.
class ReaderTopBarTest : public ReaderPageTest {};

TEST_F(ReaderTopBarTest, TheTopBarSlidesAwayWhileReading) { topBarLeavesAndReturns(false); }

TEST_F(ReaderTopBarTest, TheTopBarFadesWithReducedMotion) { topBarLeavesAndReturns(true); }

// While a book plays, the panel shrinks into its pill after the idle time
// and grows back when the pointer comes near. A click on a control of the
// panel, made as the pointer arrives and the panel is still growing, is the
// control's: it must not fall through to the book and only bring the bars.
TEST_F(ReaderPageTest, AClickOnAPanelControlWhileThePanelGrowsIsTheControls) {
  openPlayingWithMotion();
  auto* panel = key<ReaderPanel>("reader-panel");
  auto* aa = key("reader-pane-aa");
  ASSERT_TRUE(panel && aa);
  const QPoint at = aa->mapTo(page_, aa->rect().center());
  ASSERT_TRUE(vn::test::waitUntil([&] { return panel->collapsed() && panel->boxSize().height() == 48; },
                                  std::chrono::seconds(10)));
  // Through the window, as the pointer does: the click goes to what lies under it.
  QWindow* window = page_->window()->windowHandle();
  const QPoint inWindow = page_->mapTo(page_->window(), at);
  QTest::mouseMove(window, inWindow);
  ASSERT_FALSE(panel->collapsed()) << "the pointer near the bottom brings the panel back";
  ASSERT_LT(panel->boxSize().width(), 900) << "and it is still growing";
  QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
  EXPECT_EQ(rig_.registry->read(readerPaneProvider), std::optional<ReaderPane>(ReaderPane::appearance));
}

// "Return to now" glides up as the panel grows under it; a press on it that
// is let go at the same place after it moved still returns to the narrator.
TEST_F(ReaderPageTest, ReturnToNowTakesAClickWhileItGlidesToItsPlace) {
  openPlayingWithMotion();
  auto* book = key<ReaderBookView>("reader-book");
  ASSERT_NE(book, nullptr);
  const int v = book->pager()->view();
  page_->setFocus();
  QTest::keyClick(page_, Qt::Key_Right);
  ASSERT_TRUE(vn::test::waitUntil([&] { return book->pager()->view() == v + 1; }));
  auto* panel = key<ReaderPanel>("reader-panel");
  auto* back = key("reader-return-now");
  ASSERT_TRUE(panel && back);
  ASSERT_TRUE(vn::test::waitUntil([&] { return back->isVisible(); }));
  ASSERT_TRUE(vn::test::waitUntil([&] { return panel->collapsed() && panel->boxSize().height() == 48; },
                                  std::chrono::seconds(10)));
  settle();
  const QPoint at = back->mapTo(page_, back->rect().center());
  ASSERT_EQ(page_->childAt(at), back);
  QWindow* window = page_->window()->windowHandle();
  const QPoint inWindow = page_->mapTo(page_->window(), at);
  QTest::mouseMove(window, inWindow);
  QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
  ASSERT_TRUE(vn::test::waitUntil([&] { return back->mapTo(page_, back->rect().center()).y() < at.y() - 20; }))
      << "the pill moves up above the growing panel";
  QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
  EXPECT_TRUE(vn::test::waitUntil([&] { return book->pager()->view() == v; })) << "back at the narrator's spread";
}

TEST_F(ReaderPageTest, PagedLayoutsShowTheBookAndTakeTheTurningKeys) {
  open(true, ReaderLines::data(linesOf(1200)));
  rig_.controller->publish(test::playingSnapshot("b1"));
  settle();
  auto* book = key<ReaderBookView>("reader-book");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(key<ReaderFlowView>("reader-scroll"), nullptr);
  EXPECT_TRUE(book->twoPages());  // 1280 px of reading area
  // The book lies below the title bar and above the panel's reserve.
  EXPECT_EQ(book->layoutSize(), QSizeF(1280, 860 - 40 - 132));

  // It opens on the narrator's spread: 3 minutes into the chapter, word 450.
  const int v = book->pager()->viewOfWord(450);
  EXPECT_GT(v, 0);
  EXPECT_EQ(book->pager()->view(), v);
  page_->setFocus();
  QTest::keyClick(page_, Qt::Key_Space);
  EXPECT_EQ(book->pager()->view(), v + 1);
  QTest::keyClick(page_, Qt::Key_Right);
  EXPECT_EQ(book->pager()->view(), v + 2);
  QTest::keyClick(page_, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(book->pager()->view(), v + 1);
  // Turned away from the narrator: "Return to now" shows, and the book
  // beside it still takes presses there (a corner drag starts that low).
  settle();
  auto* back = key("reader-return-now");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isVisible());
  const QPoint pill = back->mapTo(page_, back->rect().center());
  EXPECT_EQ(page_->childAt(pill), back);
  EXPECT_EQ(page_->childAt(QPoint(40, pill.y())), book);
  EXPECT_EQ(page_->childAt(QPoint(page_->width() - 40, pill.y())), book);
  // Space while a control of the panel has the focus is not the book's.
  auto* control = firstPressable(key("reader-panel"));
  ASSERT_NE(control, nullptr);
  control->setFocus();
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(page_, &space);
  EXPECT_FALSE(space.isAccepted());
  EXPECT_EQ(book->pager()->view(), v + 1);

  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::chapters);
  settle();
  EXPECT_FALSE(book->twoPages());  // an open pane gives one page
  rig_.registry->notifier(readerPaneProvider)->close();
  rig_.registry->notifier(readerLayoutProvider)->set(ReaderLayout::onePage);
  settle();
  ASSERT_EQ(key<ReaderBookView>("reader-book"), book);
  EXPECT_FALSE(book->twoPages());
  EXPECT_EQ(book->geometry().frames.size(), 1u);

  rig_.registry->notifier(readerLayoutProvider)->set(ReaderLayout::scroll);
  settle();
  EXPECT_EQ(key<ReaderBookView>("reader-book"), nullptr);
  page_->setFocus();
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(page_, &right);
  EXPECT_FALSE(right.isAccepted());  // on to the application's shortcuts
}

class AlignTest : public ReaderPageTest {
 protected:
  // Paused 3 minutes into the third chapter: word 450 is being said. The chapter runs on a
  // little past it: every pane and bar that opens or closes lays the book out again.
  void openAt(milliseconds intoChapter) {
    open(true, ReaderLines::data(linesOf(600)));
    PlaybackSnapshot s = test::playingSnapshot("b1");
    s.playing = false;
    s.position = s.chapter->start + intoChapter;
    rig_.controller->publish(s);
    settle();
  }
  void begin() {
    rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::appearance);
    settle();
    auto* row = key<kit::VnPressable>("aa-align-narration");
    ASSERT_NE(row, nullptr);
    row->activate();
    settle();
    ASSERT_TRUE(aligning());
    EXPECT_EQ(rig_.registry->read(readerPaneProvider), std::nullopt);  // beginning closes the pane
    page_->setFocus();
  }
  bool aligning() const {
    auto* bar = key("reader-align-bar");
    return bar && bar->isVisible();
  }
  QString offsetLabel() const { return key("reader-align-offset")->accessibleName(); }
  void press(int k, bool repeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier, bool* accepted = nullptr) {
    QKeyEvent e(QEvent::KeyPress, k, mods, QString(), repeat);
    QApplication::sendEvent(page_, &e);
    if (accepted) *accepted = e.isAccepted();
    settle();
  }
  std::shared_ptr<transcriptoffset::TranscriptNarrationOffsetNotifier> offsets() const {
    return rig_.registry->notifier(transcriptoffset::transcriptNarrationOffsetProvider("b1"));
  }
  bool stored() const {
    return rig_.prefs->containsKey(prefs::PrefsKeys::transcriptNarrationOffsetFor("b1")) ||
           rig_.prefs->containsKey(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor("b1"));
  }
};

TEST_F(AlignTest, StepsUndoExactlyAndSaveWithTheirOrigin) {
  openAt(std::chrono::minutes(3));
  begin();
  EXPECT_EQ(offsetLabel(), "0.0 s");
  // Saving right after beginning stores nothing.
  press(Qt::Key_Return);
  EXPECT_FALSE(aligning());
  EXPECT_FALSE(stored());

  begin();
  press(Qt::Key_Right);
  const QString afterFirst = offsetLabel();
  EXPECT_EQ(afterFirst, "0.4 s later");  // one word gap
  press(Qt::Key_Right, true);             // held: steps again
  EXPECT_EQ(offsetLabel(), "0.8 s later");
  press(Qt::Key_Left);
  EXPECT_EQ(offsetLabel(), afterFirst);   // undoes the second step exactly
  bool accepted = false;
  press(Qt::Key_Return, true, Qt::NoModifier, &accepted);  // a repeat ends nothing
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(aligning());
  press(Qt::Key_Space, true, Qt::NoModifier, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_FALSE(rig_.controller->calls.contains("toggle"));
  press(Qt::Key_Right, false, Qt::ControlModifier, &accepted);  // modifiers are not alignment's
  EXPECT_EQ(offsetLabel(), afterFirst);
  press(Qt::Key_Return);
  EXPECT_FALSE(aligning());
  EXPECT_EQ(offsets()->state(), -400);
  const auto origin = offsets()->origin();
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->chapter, 2);
  EXPECT_EQ(origin->words, 100);
  EXPECT_DOUBLE_EQ(origin->speed, 1.0);
  EXPECT_TRUE(vn::test::waitUntil([&] { return rig_.prefs->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor("b1")) == -400; }));

  // Step, Reset, Save with a stored offset: both entries go.
  begin();
  EXPECT_EQ(offsetLabel(), "0.4 s later");  // begins at the saved offset
  press(Qt::Key_Left);
  key<kit::VnPressable>("reader-align-reset")->activate();
  settle();
  EXPECT_EQ(offsetLabel(), "0.0 s");
  EXPECT_FALSE(key<kit::VnPressable>("reader-align-reset")->isActionable());
  key<kit::VnPressable>("reader-align-save")->activate();
  settle();
  EXPECT_FALSE(aligning());
  EXPECT_EQ(offsets()->state(), 0);
  EXPECT_TRUE(vn::test::waitUntil([&] { return !stored(); }));
}

TEST_F(AlignTest, KeysCancelReplayAndPickWords) {
  openAt(std::chrono::seconds(2));
  begin();
  rig_.controller->calls.clear();
  press(Qt::Key_R);
  // Replay at 2 s seeks to the chapter's start and plays.
  EXPECT_EQ(rig_.controller->calls, (QStringList{"seekInChapter 0", "play"}));
  press(Qt::Key_R, true);
  EXPECT_EQ(rig_.controller->calls.size(), 2);

  // A clicked word becomes the word said now: back at 0 s, word 10 (4 s) is 4 s later.
  page_->seekWord(10, true);
  settle();
  EXPECT_EQ(offsetLabel(), "4.0 s later");
  EXPECT_EQ(rig_.controller->calls.size(), 2);  // no seek while aligning

  // Escape closes an open pane first, then cancels.
  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::chapters);
  settle();
  press(Qt::Key_Escape);
  EXPECT_EQ(rig_.registry->read(readerPaneProvider), std::nullopt);
  EXPECT_TRUE(aligning());
  page_->setFocus();
  press(Qt::Key_Escape);
  EXPECT_FALSE(aligning());
  EXPECT_EQ(offsets()->state(), 0);  // cancelled: nothing stored
  EXPECT_FALSE(stored());

  // Enter and Space without the page's focus are not alignment's.
  begin();
  auto* control = firstPressable(key("reader-panel"));
  ASSERT_NE(control, nullptr);
  control->setFocus();
  bool accepted = true;
  press(Qt::Key_Return, false, Qt::NoModifier, &accepted);
  EXPECT_TRUE(aligning());
  // Another book playing ends alignment without saving.
  rig_.controller->publish(test::playingSnapshot("other"));
  settle();
  EXPECT_FALSE(aligning());
}

TEST_F(AlignTest, AStaleSavedOffsetIsDropped) {
  openAt(std::chrono::minutes(3));
  transcriptoffset::TranscriptOffsetOrigin origin;
  origin.chapter = 2;
  origin.stamp = "0000000000000000";  // not this chapter's first words
  origin.words = 100;
  auto set = offsets()->set(1200, origin);
  vn::test::await(std::move(set));
  EXPECT_TRUE(vn::test::waitUntil([&] {
    settle();
    return offsets()->state() == 0 && !stored();
  }));

  // One set against these very lines stays.
  begin();
  press(Qt::Key_Left);
  press(Qt::Key_Return);
  const qint64 kept = offsets()->state();
  EXPECT_NE(kept, 0);
  for (int i = 0; i < 10; ++i) settle();
  EXPECT_EQ(offsets()->state(), kept);
}

TEST(AlignBar, FitsCompactsAndShrinks) {
  const double full = ReaderAlignBar::fullWidth();
  const double compact = ReaderAlignBar::compactWidth();
  EXPECT_GT(full, compact);
  EXPECT_FALSE(ReaderAlignBar::fit(full + 32).compact);
  EXPECT_EQ(ReaderAlignBar::fit(full + 32).scale, 1);
  EXPECT_TRUE(ReaderAlignBar::fit(full + 31).compact);
  const AlignBarFit tiny = ReaderAlignBar::fit(100);
  EXPECT_EQ(tiny.limit, 240);  // never laid out narrower than 240
  EXPECT_TRUE(tiny.compact);
  EXPECT_NEAR(tiny.scale, 240 / compact, 1e-9);

  QWidget host;
  ReaderAlignBar bar(ReaderPalette::of(ReaderTheme::light), {});
  bar.set(ReaderPalette::of(ReaderTheme::light), 1250);
  bar.fitTo(2000);
  EXPECT_EQ(bar.findChild<QWidget*>("reader-align-offset")->accessibleName(), "1.3 s earlier");
  EXPECT_TRUE(bar.findChild<QWidget*>("reader-align-title")->isVisibleTo(&bar));
  EXPECT_NEAR(bar.width(), full, 2);
  bar.fitTo(100);
  EXPECT_FALSE(bar.findChild<QWidget*>("reader-align-title")->isVisibleTo(&bar));
  EXPECT_LE(bar.width(), 241);
  for (const char* k : {"reader-align-earlier", "reader-align-later", "reader-align-replay", "reader-align-reset",
                        "reader-align-cancel", "reader-align-save"})
    EXPECT_NE(bar.findChild<QWidget*>(k), nullptr) << k;
}

TEST(PageRules, AlignmentKeys) {
  using E = AlignKeyEffect;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    bool repeat, pane, focused;
    E effect;
  } cases[] = {
      {Qt::Key_Escape, {}, false, true, true, E::pass},      // the pane closes first
      {Qt::Key_Escape, {}, false, false, true, E::cancel},
      {Qt::Key_Escape, {}, true, false, true, E::swallow},
      {Qt::Key_Left, Qt::ShiftModifier, false, false, true, E::pass},
      {Qt::Key_Left, {}, true, false, false, E::earlier},     // held arrows keep stepping
      {Qt::Key_Right, {}, false, false, false, E::later},
      {Qt::Key_Return, {}, false, false, true, E::save},
      {Qt::Key_Enter, Qt::KeypadModifier, false, false, true, E::save},
      {Qt::Key_Return, {}, false, false, false, E::pass},
      {Qt::Key_Return, {}, true, false, true, E::swallow},
      {Qt::Key_R, {}, false, false, false, E::replay},
      {Qt::Key_R, {}, true, false, false, E::swallow},
      {Qt::Key_Space, {}, false, false, true, E::toggle},
      {Qt::Key_Space, {}, false, false, false, E::pass},
      {Qt::Key_Space, {}, true, false, true, E::swallow},
      {Qt::Key_A, {}, false, false, true, E::pass},
  };
  for (const Case& c : cases)
    EXPECT_EQ(alignKeyEffect(c.key, c.mods, c.repeat, c.pane, c.focused), c.effect) << c.key << " " << c.repeat;
}

// A book of 2,000 chapters opens its chapters pane with rows made only for
// what the pane shows; scrolling reaches the last chapter and plays it.
TEST_F(ReaderPageTest, ALongChaptersPaneMakesOnlyTheRowsInView) {
  rig_.library->count = 2000;
  open(true, ReaderLines::data(linesOf(60)));
  rig_.controller->loads.clear();
  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::chapters);
  ASSERT_TRUE(vn::test::waitUntil([&] { return key("reader-chapter-0") != nullptr; }));
  const auto rowsMade = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int made = 0;
    for (QWidget* w : rig_.window->findChildren<QWidget*>()) made += w->objectName().startsWith(QStringLiteral("reader-chapter-"));
    return made;
  };
  EXPECT_LT(rowsMade(), 60);
  QScrollArea* scroll = nullptr;
  for (QScrollArea* area : key("reader-pane-chapters")->findChildren<QScrollArea*>()) scroll = area;
  ASSERT_NE(scroll, nullptr);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  ASSERT_TRUE(vn::test::waitUntil([&] { return key("reader-chapter-1999") != nullptr; }));
  EXPECT_LT(rowsMade(), 60);
  dynamic_cast<kit::VnPressable*>(key("reader-chapter-1999"))->activate();
  settle();
  ASSERT_FALSE(rig_.controller->loads.isEmpty());
  EXPECT_TRUE(rig_.controller->loads.back().startsWith("b1 ch1999")) << rig_.controller->loads.back().toStdString();
}

TEST_F(ReaderPageTest, TheChaptersPaneMarksThisBooksChapterAndLoadsAPressedOne) {
  open(true, ReaderLines::data(linesOf(60)));
  rig_.controller->publish(test::playingSnapshot("b1"));  // chapter 2, playing
  rig_.controller->loads.clear();
  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::chapters);
  ASSERT_TRUE(vn::test::waitUntil([&] { return key("reader-chapter-11") != nullptr; }));
  const ReaderPalette& palette = ReaderPalette::of(rig_.registry->read(readerThemeProvider));
  // The current row's title is in the accent colour; every other in the pane's text colour.
  const auto titleColour = [&](int index) {
    QWidget* row = key(QStringLiteral("reader-chapter-%1").arg(index));
    for (QLabel* label : row ? row->findChildren<QLabel*>() : QList<QLabel*>{}) {
      if (label->text().startsWith("Chapter")) return label->palette().color(QPalette::WindowText);
    }
    return QColor();
  };
  const auto current = [&] {
    std::vector<int> out;
    for (int i = 0; i < 12; ++i) {
      if (titleColour(i) == palette.accent) out.push_back(i);
    }
    return out;
  };
  EXPECT_EQ(current(), std::vector<int>{2});
  EXPECT_EQ(titleColour(3), palette.panelText);

  dynamic_cast<kit::VnPressable*>(key("reader-chapter-5"))->activate();
  settle();
  EXPECT_EQ(rig_.controller->loads, QStringList{"b1 ch5 playing"}) << "it plays on as it was";
  EXPECT_NE(key("reader-pane-chapters"), nullptr) << "the pane stays open";

  repositories::PlaybackSnapshot paused = test::playingSnapshot("b1");
  paused.playing = false;
  rig_.controller->publish(paused);
  ASSERT_TRUE(vn::test::waitUntil([&] { return key("reader-chapter-1") != nullptr; }));
  dynamic_cast<kit::VnPressable*>(key("reader-chapter-1"))->activate();
  settle();
  EXPECT_EQ(rig_.controller->loads.back(), "b1 ch1 paused");

  // Another book in the player: no row of this book is current.
  rig_.controller->publish(test::playingSnapshot("other"));
  ASSERT_TRUE(vn::test::waitUntil([&] { return key("reader-chapter-2") && current().empty(); }));
}

TEST_F(ReaderPageTest, WithoutTheBookRecordTheChaptersCannotBePressed) {
  withRecord_ = false;
  open(true, ReaderLines::data(linesOf(60)));
  rig_.controller->loads.clear();
  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::chapters);
  ASSERT_TRUE(vn::test::waitUntil([&] { return key("reader-chapter-3") != nullptr; }));
  dynamic_cast<kit::VnPressable*>(key("reader-chapter-3"))->activate();
  settle();
  EXPECT_TRUE(rig_.controller->loads.isEmpty());
}

// The host over the whole window with a real page per book: true paper takes
// the window full screen, and the user's way out holds until something asks
// again.
class ReaderHostTest : public ::testing::Test {
 protected:
  void build() {
    rig_.build({readerSessionReadyProvider.overrideWith([](services::Ref&, const QString&) { return true; }),
                readerTranscriptProvider.overrideWith([this](services::Ref&, const QString&) { return lines_; }),
                readerChapterLinesProvider.overrideWith(
                    [this](services::Ref&, const transcriptlines::ChapterKey&) { return lines_; })});
    repositories::Book b;
    b.id = "b1";
    b.title = "A Book";
    b.duration = std::chrono::minutes(60);
    rig_.library->book->add(b);
  }
  void start() {
    // The start-up gives the main window its manager; the full screen goes through it.
    (new desktopplatform::WindowManager(rig_.window.get()))->setParent(rig_.window.get());
    host_ = rig_.show(new ReaderHost(*rig_.registry));
    QApplication::processEvents();
  }
  void theme(ReaderTheme t) { rig_.registry->notifier(readerThemeProvider)->set(t); }
  void openBook(const QString& id) { rig_.registry->notifier(state::readerOpenProvider)->open(id); }
  bool fullScreen(bool on) {
    return vn::test::waitUntil([&] {
      return host_->fullscreen() && host_->fullscreen()->active() == on && rig_.window->isFullScreen() == on;
    });
  }
  void press(Qt::Key k) {
    ASSERT_NE(host_->page(), nullptr);
    QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(host_->page(), &key);
  }

  test::ReaderRig rig_;
  ReaderLines lines_ = ReaderLines::data({});
  ReaderHost* host_ = nullptr;
};

TEST_F(ReaderHostTest, TruePaperEntersFullScreenAndTheUsersExitHoldsUntilAskedAgain) {
  build();
  theme(ReaderTheme::truePaper);
  start();
  EXPECT_FALSE(host_->showing());
  EXPECT_FALSE(rig_.window->isFullScreen()) << "no reader open: nothing to enter";
  openBook("b1");
  ASSERT_TRUE(host_->showing());
  EXPECT_EQ(host_->page()->objectName(), "reader-b1");
  ASSERT_TRUE(fullScreen(true));

  // F11 leaves as the user's exit; nothing enters again on its own.
  press(Qt::Key_F11);
  ASSERT_TRUE(fullScreen(false));
  EXPECT_TRUE(host_->fullscreen()->userExited());
  theme(ReaderTheme::truePaper);
  QApplication::processEvents();
  EXPECT_FALSE(host_->fullscreen()->active()) << "the same theme again is no new ask";
  // F11 again enters; Esc leaves the same way.
  press(Qt::Key_F11);
  ASSERT_TRUE(fullScreen(true));
  press(Qt::Key_Escape);
  ASSERT_TRUE(fullScreen(false));
  EXPECT_TRUE(host_->showing()) << "Esc in full screen leaves it, not the reader";
  EXPECT_TRUE(host_->fullscreen()->userExited());

  // Switching back to true paper asks again.
  theme(ReaderTheme::sepia);
  QApplication::processEvents();
  EXPECT_FALSE(host_->fullscreen()->active());
  theme(ReaderTheme::truePaper);
  ASSERT_TRUE(fullScreen(true));
  // Another theme leaves.
  theme(ReaderTheme::dark);
  ASSERT_TRUE(fullScreen(false));
  EXPECT_FALSE(host_->fullscreen()->userExited()) << "a theme's exit is not the user's";
  theme(ReaderTheme::truePaper);
  ASSERT_TRUE(fullScreen(true));

  // The user's exit, then the reader closes and opens again: it enters again.
  press(Qt::Key_F11);
  ASSERT_TRUE(fullScreen(false));
  rig_.registry->notifier(state::readerOpenProvider)->close();
  QApplication::processEvents();
  EXPECT_FALSE(host_->showing());
  openBook("b1");
  ASSERT_TRUE(fullScreen(true));
  // Closing the reader leaves full screen.
  rig_.registry->notifier(state::readerOpenProvider)->close();
  ASSERT_TRUE(vn::test::waitUntil([&] { return !rig_.window->isFullScreen(); }));
}

// In full screen the top bar and the panel lie over the page while they show:
// the running head and the page number stand clear of both.
TEST_F(ReaderHostTest, InFullScreenTheRunningHeadAndPageNumberStayClearOfTheBars) {
  lines_ = ReaderLines::data(linesOf(900));
  build();
  rig_.registry->notifier(readerLayoutProvider)->set(ReaderLayout::onePage);
  theme(ReaderTheme::truePaper);
  start();
  openBook("b1");
  ASSERT_TRUE(fullScreen(true));
  ReaderPage* page = host_->page();
  const auto first = [page]<class W>(W*) -> W* {
    for (QWidget* w : page->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<W*>(w)) return found;
    return nullptr;
  };
  ReaderBookView* view = nullptr;
  ASSERT_TRUE(vn::test::waitUntil([&] {
    view = first(static_cast<ReaderBookView*>(nullptr));
    return view && !view->geometry().frames.empty() && page->height() == rig_.window->height();
  }));
  auto* top = page->findChild<QWidget*>("reader-top-slot");
  auto* panel = first(static_cast<ReaderPanel*>(nullptr));
  ASSERT_TRUE(top && panel);
  ASSERT_TRUE(top->isVisible() && panel->isVisible());
  const int topBottom = top->mapTo(page, QPoint(0, top->height())).y();
  const int panelTop = panel->mapTo(page, QPoint()).y();
  const BookGeometry& g = view->geometry();
  for (const PageFrame& f : g.frames) {
    const QPointF head = view->mapTo(page, view->fromLayout(QPointF(f.text.left(), f.paper.top() + 0.42 * (f.text.top() - f.paper.top()))));
    const QPointF folio = view->mapTo(page, view->fromLayout(QPointF(f.text.center().x(), f.text.bottom() + 0.85 * g.lineHeight)));
    EXPECT_GT(head.y() - g.lineHeight / 2.0, topBottom) << "the running head's line is below the top bar";
    EXPECT_LT(folio.y() + g.lineHeight / 2.0, panelTop) << "the page number's line is above the panel";
  }
}

// The bars' buttons, pressed: full screen from the title bar, out again from
// the top bar as the user's choice, and the top bar's close ends the reader
// and the full screen with it.
TEST_F(ReaderHostTest, TheBarsButtonsEnterAndLeaveFullScreenAndClose) {
  build();
  start();
  openBook("b1");
  ASSERT_TRUE(host_->showing());
  const auto click = [&](const char* name) {
    kit::VnPressable* button = nullptr;
    EXPECT_TRUE(vn::test::waitUntil([&] {
      for (QWidget* w : host_->page()->findChildren<QWidget*>(name)) {
        if (auto* p = dynamic_cast<kit::VnPressable*>(w); p && p->isVisible()) button = p;
      }
      return button != nullptr;
    })) << name;
    if (button) QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  };
  ASSERT_FALSE(host_->fullscreen()->active());
  click("reader-fullscreen");
  ASSERT_TRUE(fullScreen(true));
  EXPECT_NE(host_->page()->findChild<QWidget*>("reader-top-bar"), nullptr);
  click("reader-exit-fullscreen");
  ASSERT_TRUE(fullScreen(false));
  EXPECT_TRUE(host_->fullscreen()->userExited()) << "the user's own way out";
  EXPECT_TRUE(host_->showing());
  click("reader-fullscreen");
  ASSERT_TRUE(fullScreen(true));
  click("reader-close");
  EXPECT_TRUE(vn::test::waitUntil([&] { return !rig_.registry->read(state::readerOpenProvider).has_value(); }));
  EXPECT_TRUE(vn::test::waitUntil([&] { return !rig_.window->isFullScreen(); }));
  EXPECT_FALSE(host_->showing());

  // The title bar's close, outside full screen, closes as well.
  openBook("b1");
  ASSERT_TRUE(host_->showing());
  click("reader-close");
  EXPECT_TRUE(vn::test::waitUntil([&] { return !rig_.registry->read(state::readerOpenProvider).has_value(); }));
}

TEST_F(ReaderHostTest, AnotherBookGetsAFreshPageAndAnotherThemeNeverEnters) {
  build();
  start();
  openBook("b1");
  ASSERT_TRUE(host_->showing());
  QPointer<ReaderPage> first = host_->page();
  openBook("b2");
  ASSERT_TRUE(host_->showing());
  EXPECT_EQ(host_->page()->objectName(), "reader-b2");
  EXPECT_TRUE(vn::test::waitUntil([&] { return first.isNull(); })) << "the first book's page is gone";
  EXPECT_FALSE(host_->fullscreen()->active()) << "light is no true paper";
  EXPECT_FALSE(rig_.window->isFullScreen());
}

TEST_F(ReaderHostTest, TheReaderTakesTheKeyboardBackOnceAModalHasGone) {
  build();
  auto* field = new QLineEdit;
  rig_.window->layout()->addWidget(field);
  start();
  rig_.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(rig_.window.get()));
  openBook("b1");
  ASSERT_TRUE(host_->showing());
  ReaderPage* page = host_->page();
  ASSERT_TRUE(vn::test::waitUntil([&] { return QApplication::focusWidget() == page; })) << "the page has the keys once shown";
  ASSERT_TRUE(vn::test::nextTurn()) << "and again after its first frame";

  // Something else takes the keyboard while a modal is open; closing the modal gives it back, a moment later.
  field->setFocus();
  ASSERT_TRUE(vn::test::waitUntil([&] { return QApplication::focusWidget() == field; }));
  ASSERT_TRUE(vn::test::nextTurn());
  ASSERT_EQ(QApplication::focusWidget(), field);
  auto modal = rig_.registry->notifier(state::modalProvider);
  modal->open(state::SettingsModalRequest{});
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), field) << "an opening modal moves nothing";
  QElapsedTimer since;
  since.start();
  modal->close();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), field) << "not at once";
  ASSERT_TRUE(vn::test::waitUntil([&] { return QApplication::focusWidget() == page; }));
  EXPECT_GE(since.elapsed(), kRefocusDelay.count() - 20);
}

TEST_F(ReaderHostTest, ARestoreRecordLeftByTheLastRunIsAppliedAtStart) {
  build();
  vn::test::await(rig_.prefs->setString(kFullscreenRestoreKey, R"({"bounds":[5,6,700,500],"maximized":false})"));
  start();
  ASSERT_TRUE(vn::test::waitUntil([&] { return !rig_.prefs->containsKey(kFullscreenRestoreKey); }));
  EXPECT_TRUE(vn::test::waitUntil([&] { return rig_.window->size() == QSize(700, 500); }))
      << rig_.window->width() << "x" << rig_.window->height();
  EXPECT_FALSE(rig_.window->isFullScreen());
}

TEST(PageRules, ScalesLayoutsAndJumps) {
  EXPECT_NEAR(stageScale(894), 0.95, 1e-9);
  EXPECT_NEAR(stageScale(719.2), 0.72, 1e-9);
  EXPECT_EQ(stageScale(500), 0.72);
  EXPECT_EQ(stageScale(932), 1.0);
  using P = prefs::AccessibilityProfile;
  EXPECT_FALSE(showsTwoPages(ReaderLayout::twoPages, false, 1198, P::readingComprehension));
  EXPECT_TRUE(showsTwoPages(ReaderLayout::twoPages, false, 1199, P::readingComprehension));
  EXPECT_FALSE(showsTwoPages(ReaderLayout::twoPages, true, 1600, P::readingComprehension));
  EXPECT_FALSE(showsTwoPages(ReaderLayout::twoPages, false, 1600, P::dyslexia));
  EXPECT_FALSE(showsTwoPages(ReaderLayout::onePage, false, 1600, P::readingComprehension));
  EXPECT_EQ(panelWidthFor(200), 320);
  EXPECT_EQ(panelWidthFor(900), 868);
  EXPECT_EQ(panelWidthFor(2000), 1040);
  EXPECT_EQ(bottomReserve(true, true), 192);
  EXPECT_EQ(bottomReserve(false, true), 0);
  EXPECT_EQ(bottomReserve(false, false), 132);
  EXPECT_FALSE(jumpWakes(milliseconds(10000), milliseconds(14000)));
  EXPECT_TRUE(jumpWakes(milliseconds(10000), milliseconds(16000)));
  EXPECT_TRUE(jumpWakes(milliseconds(10000), milliseconds(8000)));
}

TEST(PageRules, TheBookGrowsIntoTheSpaceTheFadedChromeFrees) {
  // A 1000 x 700 view with a bottom reserve of 132 under a 40 px title bar:
  // the target runs from (12, -28) to (988, 760), centred on (500, 366).
  const QSizeF view(1000, 700);
  const QPointF centre(500, 366);
  struct Case {
    QRectF book;
    double scale;
    const char* why;
  } cases[] = {
      {QRectF(40, 60, 920, 500), 976.0 / 920, "the width limits"},
      {QRectF(200, 10, 600, 740), 788.0 / 740, "the height limits"},
      {QRectF(0, 0, 990, 400), 1.0, "never smaller than the book"},
      {QRectF(400, 300, 200, 100), 1.08, "never more than 8 % larger"},
  };
  for (const Case& c : cases) {
    const Grow g = Grow::into(c.book, view, 132, 40);
    EXPECT_EQ(g.origin, c.book.center()) << c.why;
    EXPECT_EQ(g.shift, centre - c.book.center()) << c.why;
    EXPECT_NEAR(g.scale, c.scale, 1e-9) << c.why;
    EXPECT_EQ(g.at(0), QTransform()) << c.why;
    EXPECT_EQ(g.at(-1), QTransform()) << c.why;
    const QPointF grownCorner = g.at(1).map(c.book.topLeft());
    EXPECT_NEAR(grownCorner.x(), centre.x() - c.book.width() / 2 * c.scale, 1e-6) << c.why;
    EXPECT_NEAR(grownCorner.y(), centre.y() - c.book.height() / 2 * c.scale, 1e-6) << c.why;
    const QPointF halfway = g.at(0.5).map(c.book.center());
    EXPECT_NEAR(halfway.x(), c.book.center().x() + (centre.x() - c.book.center().x()) / 2, 1e-6) << c.why;
    EXPECT_NEAR(halfway.y(), c.book.center().y() + (centre.y() - c.book.center().y()) / 2, 1e-6) << c.why;
  }
}

}  // namespace
}  // namespace vn::reader
