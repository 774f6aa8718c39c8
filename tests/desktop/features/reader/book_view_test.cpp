// The pager and the book view on a real window: spreads, labels and blank
// pages, keys, the narrator's turns and jumps, the nudge at the ends, corner
// drags with flings, taps, the wheel and the trackpad, the play-from-here
// pill, reduced motion, and a resize during a curl.
#include "desktop/features/reader/views/book_view.h"

#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reading/state/reader_clock.h"
#include "desktop/features/reading/typeset/reader_typography.h"
#include "desktop/features/reader/views/play_from_here.h"
#include "tests/desktop/features/reader/reader_rig.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace vn::reader {
namespace {

using std::chrono::milliseconds;

// Pages of `perPage` words each, one line a page; the first page a heading alone when asked.
std::vector<TsPage> pagesOf(int count, int perPage, bool headingFirst = false) {
  std::vector<TsPage> pages;
  if (headingFirst) pages.push_back(TsPage{{TsLine{{}, 0, 40, -1, 0, QString("Heading")}}});
  for (int p = 0; p < count; ++p) {
    TsLine line;
    for (int i = 0; i < perPage; ++i) line.words.push_back(TsWord{p * perPage + i, "w", i * 10.0, 8, 0});
    pages.push_back(TsPage{{line}});
  }
  return pages;
}

TEST(ReaderPager, ViewsWordsFollowingAndNotices) {
  EXPECT_EQ(ReaderPager({}, 2).views(), 1);
  EXPECT_EQ(ReaderPager(pagesOf(5, 10), 2).views(), 3);
  EXPECT_EQ(ReaderPager(pagesOf(119, 10), 2).views(), 60);
  EXPECT_EQ(ReaderPager(pagesOf(119, 10), 1).lastView(), 118);

  ReaderPager pager(pagesOf(9, 10, true), 2);  // a heading page, then words 0..89
  int notices = 0;
  pager.setListener([&] { ++notices; });
  struct WordView {
    int word;
    int view;
  };
  for (const WordView& c : {WordView{-1, 0}, WordView{0, 0}, WordView{9, 0}, WordView{10, 1}, WordView{35, 2},
                            WordView{89, 4}, WordView{500, 4}})
    EXPECT_EQ(pager.viewOfWord(c.word), c.view) << c.word;
  EXPECT_EQ(pager.firstWordInView(), 0);  // the heading page gives none, the next one does
  EXPECT_EQ(pager.narratorAt(5), FollowAction::none);
  EXPECT_EQ(pager.narratorAt(12), FollowAction::turn);
  EXPECT_EQ(pager.narratorAt(40), FollowAction::jump);
  EXPECT_EQ(pager.narratorAt(-1), FollowAction::none);

  pager.goTo(2, true, 5);  // the user turns away from the narrator
  EXPECT_EQ(pager.view(), 2);
  EXPECT_FALSE(pager.following());
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(pager.narratorAt(60), FollowAction::none);  // not following: the narrator does not move it
  pager.goTo(3, true, 5);
  EXPECT_EQ(notices, 2);
  pager.goTo(0, true, 5);  // back onto the narrator's spread
  EXPECT_TRUE(pager.following());
  EXPECT_EQ(notices, 3);
  pager.goTo(0, false);
  EXPECT_EQ(notices, 3);  // nothing changed
  pager.goTo(99, false);
  EXPECT_EQ(pager.view(), 4);
  EXPECT_TRUE(pager.atLast());
  EXPECT_EQ(pager.pagesOf(4).size(), 2u);
  EXPECT_TRUE(pager.pagesOf(4)[1].has_value());  // pages 8 and 9 of ten
  EXPECT_FALSE(pager.pagesOf(5)[0].has_value());
  pager.relayout(pagesOf(9, 10, true), 1, 35);
  EXPECT_EQ(pager.view(), 4);
  EXPECT_EQ(notices, 5);  // the goTo above and the relayout
}

TEST(BookViewRules, SheetsSettleAndPillRectangle) {
  struct Sheets {
    int count;
    int pages;
    int drawn;
  };
  for (const Sheets& s : {Sheets{0, 10, 1}, Sheets{10, 10, 7}, Sheets{5, 10, 4}, Sheets{-3, 10, 1}, Sheets{20, 10, 7},
                          Sheets{0, 0, 1}, Sheets{1, 120, 1}, Sheets{118, 120, 7}})
    EXPECT_EQ(sheetsDrawn(s.count, s.pages), s.drawn) << s.count << "/" << s.pages;
  struct Settle {
    double distance;
    int ms;
  };
  for (const Settle& s : {Settle{0, 140}, Settle{100, 155}, Settle{400, 260}, Settle{2000, 420}})
    EXPECT_EQ(settleDuration(s.distance).count(), s.ms) << s.distance;
  EXPECT_EQ(playFromHereRect(QRectF(5, 10, 30, 20)), QRectF(0, 0, 260, 36));
  EXPECT_EQ(playFromHereRect(QRectF(100, 100, 30, 20)), QRectF(92, 60, 260, 36));
}

class BookViewTest : public ::testing::Test {
 protected:
  ReaderViewData data() {
    ReaderViewData d;
    d.text = text_;
    d.typography = ReaderTypography::resolve({}, ReaderLayout::twoPages, prefs::AccessibilityProfile::readingComprehension,
                                             ReaderTheme::light, true, 1.5, 1);
    d.palette = ReaderPalette::of(ReaderTheme::light);
    d.clock = clock_;
    d.link = link_;
    d.bookTitle = "A Book";
    d.chapterTitle = QString("Chapter One");
    d.reducedMotion = reduced_;
    d.playFromHere = playFromHere_;
    d.onSeekWord = [this](int word, bool play) { seeks_.push_back({word, play}); };
    return d;
  }
  ReaderBookView* open(bool twoPages = true, int words = 2000) {
    text_ = test::timedText(words);
    clock_->setText(text_);
    rig_.build();
    host_ = rig_.show(new QWidget);
    host_->resize(1280, 720);
    view_ = new ReaderBookView(data(), twoPages, host_);
    view_->setGeometry(0, 0, 1280, 720);
    view_->show();
    settle();
    return view_;
  }
  // The nudge's offset half way through it. The animation is stepped by hand: on a loaded
  // machine its few frames can all miss the peak, so sampling them proves nothing.
  double nudgeAtItsHeight() {
    auto* nudge = view_->findChild<QVariantAnimation*>("reader-book-nudge");
    if (!nudge) {
      ADD_FAILURE() << "no nudge started";
      return 0;
    }
    const bool running = nudge->state() == QAbstractAnimation::Running;
    if (running) nudge->pause();
    nudge->setCurrentTime(nudge->duration() / 2);
    const double at = view_->bounceOffset();
    if (running) nudge->resume();
    else nudge->setCurrentTime(0);
    return at;
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  void speak(int word) {
    clock_->report(std::chrono::microseconds(milliseconds(word * 400 + 10)), {}, false, 1);
    settle();
  }
  // The first word shown on a spread.
  int wordOnView(int v) const {
    for (int w = 0; w < text_->wordCount(); ++w)
      if (view_->pager()->viewOfWord(w) == v) return w;
    return -1;
  }
  bool key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QEvent::Type type = QEvent::KeyPress) {
    QKeyEvent e(type, k, m);
    return view_->handleKey(&e);
  }
  void mouse(QEvent::Type type, QPointF at, qint64 timeMs, Qt::MouseButtons buttons = Qt::LeftButton) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, view_->mapToGlobal(at), button, buttons, Qt::NoModifier);
    e.setTimestamp(ulong(timeMs));
    QApplication::sendEvent(view_, &e);
  }
  void wheel(QPoint angle, qint64 timeMs, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    QWheelEvent e(QPointF(600, 300), view_->mapToGlobal(QPointF(600, 300)), pixels, angle, Qt::NoButton,
                  Qt::NoModifier, phase, false);
    e.setTimestamp(ulong(timeMs));
    QApplication::sendEvent(view_, &e);
  }
  // The running turn's animation, or null.
  QVariantAnimation* turnAnimation() const {
    for (auto* a : view_->findChildren<QVariantAnimation*>())
      if (a->state() == QAbstractAnimation::Running && a->objectName() != "reader-book-nudge") return a;
    return nullptr;
  }
  // The running turn's length, or 0.
  int runningTurn() const {
    const QVariantAnimation* a = turnAnimation();
    return a ? a->duration() : 0;
  }
  // Lands the running turn: one frame of the curl is drawn, then its animation is stepped to its
  // end. Left to run, every frame goes through the curl's software rasteriser, which keeps a core
  // busy for the whole turn in this unoptimised build.
  bool waitTurned() {
    if (view_->turning()) {
      view_->repaint();
      if (QVariantAnimation* a = turnAnimation()) a->setCurrentTime(a->duration());
    }
    return vn::test::waitUntil([this] { return !view_->turning(); }, std::chrono::seconds(3));
  }
  QRectF sheet() const { return view_->geometry().frames.back().paper; }

  test::ReaderRig rig_;
  QWidget* host_ = nullptr;
  ReaderBookView* view_ = nullptr;
  bool reduced_ = true;
  bool playFromHere_ = false;
  std::shared_ptr<const ReaderText> text_;
  std::shared_ptr<ReaderClock> clock_ = std::make_shared<ReaderClock>();
  std::shared_ptr<ReaderViewLink> link_ = std::make_shared<ReaderViewLink>();
  std::vector<std::pair<int, bool>> seeks_;
};

TEST_F(BookViewTest, SpreadLabelBlankLastPageAndBookRect) {
  // A length whose pages are odd in number, so the last spread has a blank right page.
  int words = 1500;
  open(true, words);
  while (view_->pager()->pages().size() % 2 == 0 && words < 2400) {
    words += 37;
    text_ = test::timedText(words);
    clock_->setText(text_);
    view_->setData(data(), true);
    settle();
  }
  const int pages = int(view_->pager()->pages().size());
  ASSERT_EQ(pages % 2, 1);
  EXPECT_EQ(view_->objectName(), "reader-book");
  EXPECT_EQ(view_->geometry().frames.size(), 2u);
  EXPECT_NEAR(view_->geometry().frames[0].paper.height(), 672, 1e-9);  // 720 less the 24 px margins
  EXPECT_EQ(link_->pageLabel.value(), QString("1 / %1").arg(pages));
  const auto [left, right] = view_->sheets();
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, sheetsDrawn(pages - 2, pages));
  const QRectF book = view_->geometry().frames[0].paper.united(view_->geometry().frames[1].paper);
  EXPECT_EQ(link_->bookRect.value(), book.adjusted(-12, -12, 12, 12));

  const std::vector<PageArtSpec> first = view_->viewSpecs(0);
  EXPECT_EQ(first[0].folio, "1");
  EXPECT_EQ(first[0].runningHead, QString("Chapter One"));  // the left page: the chapter
  EXPECT_EQ(first[1].runningHead, QString("A Book"));       // the right page: the book

  for (int i = 0; i < view_->pager()->lastView(); ++i) EXPECT_TRUE(key(Qt::Key_Right));
  settle();
  EXPECT_EQ(link_->pageLabel.value(), QString("%1 / %1").arg(pages));
  const std::vector<PageArtSpec> last = view_->viewSpecs(view_->pager()->view());
  EXPECT_TRUE(last[0].page.has_value());
  EXPECT_FALSE(last[1].page.has_value());
  EXPECT_EQ(last[1].folio, "");
  EXPECT_EQ(last[1].runningHead, std::nullopt);
  EXPECT_EQ(view_->blocks().size(), 1u);
}

TEST_F(BookViewTest, KeysTurnAndAKeyUpNever) {
  open();
  speak(0);
  EXPECT_TRUE(key(Qt::Key_Right));
  EXPECT_TRUE(key(Qt::Key_PageDown));
  EXPECT_TRUE(key(Qt::Key_Space));
  EXPECT_EQ(view_->pager()->view(), 3);
  EXPECT_FALSE(view_->pager()->following());  // the narrator is on the first spread
  settle();
  EXPECT_FALSE(link_->following.value());
  EXPECT_FALSE(key(Qt::Key_Right, Qt::NoModifier, QEvent::KeyRelease));
  EXPECT_FALSE(key(Qt::Key_A));
  EXPECT_EQ(view_->pager()->view(), 3);
  EXPECT_TRUE(key(Qt::Key_Left));
  EXPECT_TRUE(key(Qt::Key_PageUp));
  EXPECT_TRUE(key(Qt::Key_Space, Qt::ShiftModifier));
  EXPECT_EQ(view_->pager()->view(), 0);
  EXPECT_TRUE(view_->pager()->following());  // back on the narrator's spread
  settle();
  EXPECT_TRUE(link_->following.value());
  EXPECT_FALSE(view_->turning());  // reduced motion: no curl
}

TEST_F(BookViewTest, TheNarratorTurnsWithACurlAndJumpsFarther) {
  reduced_ = false;
  open();
  speak(wordOnView(1));
  EXPECT_TRUE(view_->turning());
  EXPECT_EQ(runningTurn(), 450);
  EXPECT_TRUE(key(Qt::Key_Right));  // swallowed while the page curls
  ASSERT_TRUE(waitTurned());
  EXPECT_EQ(view_->pager()->view(), 1);
  EXPECT_TRUE(view_->pager()->following());

  speak(wordOnView(4));  // two or more spreads ahead: at once
  EXPECT_FALSE(view_->turning());
  EXPECT_EQ(view_->pager()->view(), 4);
  speak(wordOnView(3));  // back: at once
  EXPECT_FALSE(view_->turning());
  EXPECT_EQ(view_->pager()->view(), 3);

  EXPECT_TRUE(key(Qt::Key_Right));  // the user's turn is slower
  EXPECT_EQ(runningTurn(), 650);
  ASSERT_TRUE(waitTurned());
  EXPECT_EQ(view_->pager()->view(), 4);
  EXPECT_FALSE(view_->pager()->following());
  speak(wordOnView(3) + 1);  // not following: the narrator does not move the book
  EXPECT_EQ(view_->pager()->view(), 4);

  // "Return to now" from one spread away curls there, from farther it jumps.
  ASSERT_TRUE(link_->returnToNow);
  link_->returnToNow();
  EXPECT_TRUE(view_->turning());
  EXPECT_EQ(runningTurn(), 450);
  ASSERT_TRUE(waitTurned());
  EXPECT_EQ(view_->pager()->view(), 3);
  EXPECT_TRUE(view_->pager()->following());
  reduced_ = true;
  view_->setData(data(), true);
  for (int i = 0; i < 3; ++i) key(Qt::Key_Right);
  reduced_ = false;
  view_->setData(data(), true);
  link_->returnToNow();
  EXPECT_FALSE(view_->turning());
  EXPECT_EQ(view_->pager()->view(), 3);
  EXPECT_TRUE(view_->pager()->following());
}

TEST_F(BookViewTest, TheEndsNudgeTheBook) {
  reduced_ = false;
  open();
  double least = 0;
  double most = 0;
  key(Qt::Key_Left);  // the first spread: the book moves right and back
  EXPECT_FALSE(view_->turning());
  most = nudgeAtItsHeight();
  EXPECT_GT(most, 10);
  ASSERT_TRUE(vn::test::waitUntil([&] { return view_->bounceOffset() == 0; }, std::chrono::seconds(2)));
  EXPECT_LE(most, 14 + 1e-9);
  EXPECT_EQ(view_->pager()->view(), 0);

  reduced_ = true;
  view_->setData(data(), true);
  for (int i = 0; i < view_->pager()->lastView(); ++i) key(Qt::Key_Right);
  EXPECT_TRUE(view_->pager()->atLast());
  key(Qt::Key_Right);  // reduced motion: no nudge
  EXPECT_EQ(view_->bounceOffset(), 0);
  reduced_ = false;
  view_->setData(data(), true);
  key(Qt::Key_Right);
  least = nudgeAtItsHeight();
  EXPECT_LT(least, -10);
  EXPECT_GE(least, -14 - 1e-9);
  EXPECT_TRUE(view_->pager()->atLast());
}

TEST_F(BookViewTest, AShortTextHasOneViewAndOnlyNudges) {
  reduced_ = false;
  open(true, 30);
  EXPECT_EQ(view_->pager()->views(), 1);
  EXPECT_EQ(link_->pageLabel.value(), QString("1 / 1"));
  key(Qt::Key_Right);
  EXPECT_FALSE(view_->turning());
  const QRectF s = sheet();
  mouse(QEvent::MouseButtonPress, QPointF(s.right() - 10, s.bottom() - 10), 0);
  mouse(QEvent::MouseMove, QPointF(s.right() - 200, s.bottom() - 10), 100);
  EXPECT_FALSE(view_->turning());  // no corner drag can be armed
  mouse(QEvent::MouseButtonRelease, QPointF(s.right() - 200, s.bottom() - 10), 200, Qt::NoButton);
  EXPECT_EQ(view_->pager()->view(), 0);
}

TEST_F(BookViewTest, DragsCommitPastHalfCancelAtHalfAndFollowFlings) {
  reduced_ = false;
  open();
  const QRectF s = sheet();
  const double y = s.bottom() - 5;
  struct Drag {
    const char* name;
    // Pointer positions after the press at the corner, each with the ms since the last.
    std::vector<std::pair<double, qint64>> moves;
    int landsOn;
  };
  const double spine = s.left();
  for (const Drag& d : {
           Drag{"past half, slowly", {{s.right() - 40, 120}, {s.right() - 150, 120}, {spine - 40, 120}}, 1},
           Drag{"exactly half", {{s.right() - 40, 120}, {s.right() - 150, 120}, {spine, 120}}, 0},
           Drag{"short but flung", {{s.right() - 20, 8}, {s.right() - 50, 8}, {s.right() - 80, 8}}, 1},
           Drag{"past half, flung back",
                {{s.right() - 200, 120}, {spine - 100, 120}, {spine - 60, 8}, {spine - 20, 8}}, 0},
       }) {
    SCOPED_TRACE(d.name);
    ASSERT_EQ(view_->pager()->view(), 0);
    qint64 t = 1000;
    mouse(QEvent::MouseButtonPress, QPointF(s.right() - 5, y), t);
    for (const auto& [x, dt] : d.moves) mouse(QEvent::MouseMove, QPointF(x, y), t += dt);
    ASSERT_TRUE(view_->turning());
    ASSERT_TRUE(view_->curl()->dragging());
    mouse(QEvent::MouseButtonRelease, QPointF(d.moves.back().first, y), t += 1, Qt::NoButton);
    EXPECT_FALSE(view_->curl()->dragging());
    ASSERT_TRUE(waitTurned());
    EXPECT_EQ(view_->pager()->view(), d.landsOn);
    if (view_->pager()->view() != 0) {
      reduced_ = true;
      view_->setData(data(), true);
      key(Qt::Key_Left);
      reduced_ = false;
      view_->setData(data(), true);
    }
  }
  // A backward drag from the left page's edge comes back a spread.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitTurned());
  const QRectF lf = view_->geometry().frames.front().paper;
  mouse(QEvent::MouseButtonPress, QPointF(lf.left() + 5, y), 5000);
  mouse(QEvent::MouseMove, QPointF(lf.left() + 100, y), 5120);
  mouse(QEvent::MouseMove, QPointF(s.right() - 40, y), 5240);
  ASSERT_TRUE(view_->turning());
  EXPECT_FALSE(view_->curl()->forward());
  mouse(QEvent::MouseButtonRelease, QPointF(s.right() - 40, y), 5360, Qt::NoButton);
  ASSERT_TRUE(waitTurned());
  EXPECT_EQ(view_->pager()->view(), 0);
}

TEST_F(BookViewTest, TapsBesideTheBookTurnAndWordsPlayWhenAsked) {
  open();
  const QRectF right = sheet();
  const QRectF left = view_->geometry().frames.front().paper;
  const auto tapAt = [&](QPointF at) {
    mouse(QEvent::MouseButtonPress, at, 10);
    mouse(QEvent::MouseButtonRelease, at + QPointF(3, 0), 20, Qt::NoButton);
  };
  tapAt(QPointF(right.right() + 5, 300));
  EXPECT_EQ(view_->pager()->view(), 1);
  tapAt(QPointF(left.left() - 5, 300));
  EXPECT_EQ(view_->pager()->view(), 0);
  const PlacedBlock block = view_->blocks().front();
  const TsLine& line = block.page.lines[2];
  const QPointF onWord = block.origin + QPointF(line.words[1].x + 2, line.top + 4);
  tapAt(onWord);  // play from here is off: nothing
  EXPECT_TRUE(seeks_.empty());
  EXPECT_EQ(view_->pager()->view(), 0);
  playFromHere_ = true;
  view_->setData(data(), true);
  tapAt(onWord);
  ASSERT_EQ(seeks_.size(), 1u);
  EXPECT_EQ(seeks_[0], (std::pair<int, bool>{line.words[1].word, true}));
}

TEST_F(BookViewTest, TheWheelTurnsEverySixtyAndCoolsDown) {
  open();
  wheel(QPoint(0, -60), 1000);  // 30 px down
  EXPECT_EQ(view_->pager()->view(), 0);
  wheel(QPoint(0, -60), 1010);
  EXPECT_EQ(view_->pager()->view(), 1);
  wheel(QPoint(0, -120), 1100);  // within the cool-down: ignored, not counted
  EXPECT_EQ(view_->pager()->view(), 1);
  wheel(QPoint(0, -60), 1600);
  EXPECT_EQ(view_->pager()->view(), 1);  // only 30 since the cool-down
  wheel(QPoint(0, 120), 1610);           // up: −60 after the +30
  EXPECT_EQ(view_->pager()->view(), 1);
  wheel(QPoint(0, 60), 1620);
  EXPECT_EQ(view_->pager()->view(), 0);
  // A trackpad pan counts −2 × its horizontal movement; vertical pans nothing.
  wheel(QPoint(), 3000, QPoint(0, -80), Qt::ScrollUpdate);
  EXPECT_EQ(view_->pager()->view(), 0);
  wheel(QPoint(), 3010, QPoint(-15, 0), Qt::ScrollUpdate);
  wheel(QPoint(), 3020, QPoint(-15, 0), Qt::ScrollUpdate);
  EXPECT_EQ(view_->pager()->view(), 1);
}

TEST_F(BookViewTest, PlayFromHerePillOverAHoveredWord) {
  playFromHere_ = true;
  open();
  const PlacedBlock block = view_->blocks().front();
  const TsLine& line = block.page.lines[3];
  const TsWord& w = line.words[0];
  const QPointF at = block.origin + QPointF(w.x + 2, line.top + 4);
  mouse(QEvent::MouseMove, at, 10, Qt::NoButton);
  ASSERT_EQ(view_->hoverWord(), w.word);
  auto* pill = view_->findChild<ReaderPill*>("reader-play-from-here");
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->isVisible());
  const int seconds = int(text_->timings[size_t(w.word)].start.count() / 1000);
  EXPECT_EQ(pill->label(), QString("Play from here, %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0')));
  const QRectF word(block.origin.x() + w.x, block.origin.y() + line.top, w.width, view_->geometry().lineHeight);
  EXPECT_EQ(pill->pos(), playFromHereRect(word).topLeft().toPoint());
  EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
  playFromHere_ = false;
  view_->setData(data(), true);
  EXPECT_EQ(view_->hoverWord(), std::nullopt);
  EXPECT_FALSE(pill->isVisible());
}

TEST_F(BookViewTest, ReducedMotionTurnsAtOnceAndIgnoresDrags) {
  open();
  speak(wordOnView(1));
  EXPECT_FALSE(view_->turning());
  EXPECT_EQ(view_->pager()->view(), 1);
  const QRectF s = sheet();
  mouse(QEvent::MouseButtonPress, QPointF(s.right() - 5, s.bottom() - 5), 0);
  mouse(QEvent::MouseMove, QPointF(s.left() - 100, s.bottom() - 5), 100);
  EXPECT_FALSE(view_->turning());
  mouse(QEvent::MouseButtonRelease, QPointF(s.left() - 100, s.bottom() - 5), 200, Qt::NoButton);
  EXPECT_EQ(view_->pager()->view(), 1);
}

TEST_F(BookViewTest, AResizeDuringACurlCancelsItAndKeepsTheAnchor) {
  reduced_ = false;
  open();
  speak(wordOnView(2) + 3);  // a jump: the narrator's spread is 2
  EXPECT_EQ(view_->pager()->view(), 2);
  key(Qt::Key_Right);
  ASSERT_TRUE(view_->turning());
  const int generation = view_->layoutGeneration();
  view_->resize(1100, 700);  // one spread is laid out anew
  settle();
  EXPECT_EQ(view_->layoutGeneration(), generation + 1);
  EXPECT_FALSE(view_->turning());
  // Following: the narrator's word stays in view, and the cancelled turn never lands.
  EXPECT_EQ(view_->pager()->view(), view_->pager()->viewOfWord(clock_->currentWord.value()));
  EXPECT_EQ(runningTurn(), 0);  // its animation is gone with it

  // Not following: the first word the reader was looking at stays in view.
  reduced_ = true;
  view_->setData(data(), true);
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  ASSERT_FALSE(view_->pager()->following());
  const int anchor = view_->pager()->firstWordInView();
  reduced_ = false;
  view_->setData(data(), true);
  key(Qt::Key_Right);
  ASSERT_TRUE(view_->turning());
  view_->resize(1280, 720);
  settle();
  EXPECT_FALSE(view_->turning());
  EXPECT_EQ(view_->pager()->view(), view_->pager()->viewOfWord(anchor));
}

TEST_F(BookViewTest, WarmsUpAfterTheFirstFrameAndOutlivesNothing) {
  reduced_ = false;
  open();
  EXPECT_TRUE(vn::test::waitUntil([this] { return view_->warmedUp(); }, std::chrono::seconds(2)));
  speak(wordOnView(1));
  ASSERT_TRUE(view_->turning());
  delete view_;  // the turn's animation goes with the view
  view_ = nullptr;
  settle();
  EXPECT_FALSE(link_->returnToNow);  // the view took its callback back
}

}  // namespace
}  // namespace vn::reader
