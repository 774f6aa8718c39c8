// The flow view on a real window: chunks, typesetting only on new inputs,
// following the spoken word in the band, user scrolls and "Return to now",
// the play-from-here pill, the stage's side panel and its veil.
#include "desktop/features/reader/views/flow_view.h"

#include "desktop/features/reading/state/reader_clock.h"
#include "desktop/features/reading/typeset/reader_typography.h"
#include "tests/desktop/features/reader/reader_rig.h"
#include "tests/support/wait_until.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <map>

namespace vn::reader {
namespace {

using std::chrono::milliseconds;

class FlowViewTest : public ::testing::Test {
 protected:
  ReaderViewData data(bool playFromHere = false) {
    ReaderViewData d;
    d.text = text_;
    d.typography = ReaderTypography::resolve({}, ReaderLayout::scroll, prefs::AccessibilityProfile::readingComprehension,
                                             ReaderTheme::light, true, 1.5, 1);
    d.palette = ReaderPalette::of(ReaderTheme::light);
    d.clock = clock_;
    d.link = link_;
    d.bookTitle = "A Book";
    d.book.title = "A Book";
    d.book.author = "Someone";
    d.chapterTitle = QString("Chapter One");
    d.reducedMotion = true;
    d.playFromHere = playFromHere;
    d.onSeekWord = [this](int word, bool play) { seeks_.push_back({word, play}); };
    return d;
  }
  ReaderFlowView* open(bool stage = false, bool playFromHere = false) {
    rig_.build();
    host_ = rig_.show(new QWidget);
    host_->resize(1000, 800);
    clock_->setText(text_);
    auto* v = new ReaderFlowView(data(playFromHere), stage, host_);
    v->setGeometry(0, 0, 1000, 800);
    v->show();
    settle();
    return v;
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  void speak(int word) {
    clock_->report(std::chrono::microseconds(milliseconds(word * 400 + 10)), {}, false, 1);
    settle();
  }

  test::ReaderRig rig_;
  QWidget* host_ = nullptr;
  std::shared_ptr<const ReaderText> text_ = test::timedText(2000);
  std::shared_ptr<ReaderClock> clock_ = std::make_shared<ReaderClock>();
  std::shared_ptr<ReaderViewLink> link_ = std::make_shared<ReaderViewLink>();
  std::vector<std::pair<int, bool>> seeks_;
};

TEST(FlowChunks, CutLinesUnder700Pixels) {
  std::vector<TsLine> lines;
  for (int i = 0; i < 100; ++i) lines.push_back(TsLine{{TsWord{i, "w", 0, 10, 0}}, i * 30.0, 30, 0, 0, std::nullopt});
  const std::vector<FlowChunk> chunks = chunkLines(lines);
  ASSERT_EQ(chunks.size(), 5u);  // 24 lines (tops 0..690) a chunk
  EXPECT_EQ(chunks[0].page.lines.size(), 24u);
  EXPECT_EQ(chunks[1].top, 720);
  EXPECT_EQ(chunks[1].page.lines[0].top, 0);
  EXPECT_EQ(chunks[0].height, 720);
  EXPECT_EQ(chunks.back().top + chunks.back().height, 3000);
  EXPECT_TRUE(chunkLines({}).empty());
  EXPECT_EQ(flowMeasure(1000, 20, false), 680);
  EXPECT_EQ(flowMeasure(1000, 30, true), 780);
  EXPECT_EQ(flowMeasure(800, 30, true), 736);
  EXPECT_EQ(flowMeasure(40, 20, false), 20);  // never below one font size
}

TEST_F(FlowViewTest, TypesetsOncePerInputsAndStartsOnTheSpokenWord) {
  ReaderFlowView* v = open();
  EXPECT_EQ(v->objectName(), "reader-scroll");
  EXPECT_EQ(v->viewport()->objectName(), "reader-scroll-list");
  EXPECT_EQ(v->lines().front().heading, QString("Chapter One"));
  const int typesets = v->typesetCount();
  v->setData(data());
  EXPECT_EQ(v->typesetCount(), typesets);
  EXPECT_EQ(link_->pageLabel.value(), std::nullopt);
  EXPECT_TRUE(link_->following.value());
  EXPECT_EQ(v->scrollOffset(), 0);  // before the first word the view rests at the top
}

TEST_F(FlowViewTest, FollowsOutsideTheBandAndStopsOnAUserScroll) {
  ReaderFlowView* v = open();
  speak(1200);
  const int line = v->lineOf(1200);
  ASSERT_GE(line, 0);
  const double at = (v->topPad() + v->lines()[size_t(line)].top - v->scrollOffset()) / v->viewport()->height();
  EXPECT_NEAR(at, 0.4, 0.02);
  const double before = v->scrollOffset();
  speak(1201);  // the same line: nothing moves
  EXPECT_EQ(v->scrollOffset(), before);
  QWheelEvent wheel(QPointF(100, 100), v->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(v->viewport(), &wheel);
  EXPECT_FALSE(v->following());
  EXPECT_FALSE(link_->following.value());
  const double scrolled = v->scrollOffset();
  speak(1500);
  EXPECT_EQ(v->scrollOffset(), scrolled);  // not following: the view stays
  ASSERT_TRUE(link_->returnToNow);
  link_->returnToNow();
  EXPECT_TRUE(v->following());
  const int now = v->lineOf(1500);
  EXPECT_NEAR((v->topPad() + v->lines()[size_t(now)].top - v->scrollOffset()) / v->viewport()->height(), 0.4, 0.02);
}

// Following in the scroll layout moves the view only when the spoken line
// leaves the band from 22 % to 62 % of the view's height, on either side.
TEST_F(FlowViewTest, TheViewMovesOnlyWhenTheSpokenLeavesTheBand) {
  ReaderFlowView* v = open();
  speak(1200);
  const auto at = [&](int word) {
    return (v->topPad() + v->lines()[size_t(v->lineOf(word))].top - v->scrollOffset()) / v->viewport()->height();
  };
  ASSERT_NEAR(at(1200), 0.4, 0.02);
  const double rest = v->scrollOffset();
  // The last word still in the band, the first below it, the last above it.
  int lowIn = 1200, below = -1, highIn = 1200, above = -1;
  for (int w = 1200; w < 2000; ++w) {
    if (at(w) <= 0.62) lowIn = w;
    else if (below < 0) below = w;
  }
  for (int w = 1200; w >= 0; --w) {
    if (at(w) >= 0.22) highIn = w;
    else if (above < 0) above = w;
  }
  ASSERT_GT(below, 0);
  ASSERT_GE(above, 0);
  ASSERT_GT(at(lowIn), 0.55) << "a line near the band's lower edge";
  ASSERT_LT(at(highIn), 0.3) << "a line near the band's upper edge";
  for (const int w : {lowIn, highIn}) {
    speak(w);
    EXPECT_EQ(v->scrollOffset(), rest) << "word " << w << " at " << at(w) << " stays where it is";
  }
  speak(below);
  EXPECT_NE(v->scrollOffset(), rest);
  EXPECT_NEAR(at(below), 0.4, 0.02) << "a line below the band is brought to 40 %";
  const double moved = v->scrollOffset();
  speak(above);
  EXPECT_LT(v->scrollOffset(), moved);
  EXPECT_NEAR(at(above), 0.4, 0.02) << "and so is one above it";
}

TEST_F(FlowViewTest, PlayFromHerePillAndTaps) {
  ReaderFlowView* v = open(false, true);
  speak(30);
  const std::vector<PlacedBlock> blocks = v->visibleBlocks();
  ASSERT_FALSE(blocks.empty());
  const TsLine& first = blocks.front().page.lines[1];
  const TsWord& w = first.words.front();
  const QPointF at = blocks.front().origin + QPointF(w.x + 2, first.top + 4);
  QMouseEvent move(QEvent::MouseMove, at, v->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(v->viewport(), &move);
  ASSERT_EQ(v->hoverWord(), w.word);
  auto* pill = v->findChild<QWidget*>("reader-play-from-here");
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->isVisible());
  EXPECT_TRUE(pill->accessibleName().startsWith("Play from here, "));
  QMouseEvent press(QEvent::MouseButtonPress, at, v->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(v->viewport(), &press);
  ASSERT_EQ(seeks_.size(), 1u);
  EXPECT_EQ(seeks_[0], (std::pair<int, bool>{w.word, true}));
  v->setData(data(false));  // play from here off: the hover word goes
  EXPECT_EQ(v->hoverWord(), std::nullopt);
}

TEST_F(FlowViewTest, StageHasNoHeadingAndFollowsEveryLine) {
  ReaderFlowView* v = open(true);
  EXPECT_EQ(v->objectName(), "reader-stage");
  EXPECT_FALSE(v->lines().front().heading.has_value());
  speak(100);
  const double first = v->scrollOffset();
  int next = 100;
  while (v->lineOf(next) == v->lineOf(100)) ++next;
  speak(next);
  EXPECT_GT(v->scrollOffset(), first);  // a new line scrolls even inside the band
}

TEST_F(FlowViewTest, ARelayoutKeepsTheFirstVisibleLineInItsPlaceWhileReadingFreely) {
  ReaderFlowView* v = open();
  speak(1200);
  // A hand scroll: the view no longer follows.
  QWheelEvent wheel(QPointF(100, 100), v->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -360), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(v->viewport(), &wheel);
  settle();
  ASSERT_FALSE(v->following());
  // The first line with words whose bottom lies below the top of the view, and how far down it stands.
  const auto firstVisible = [&] {
    for (const TsLine& line : v->lines()) {
      if (!line.words.empty() && v->topPad() + line.top + line.height > v->scrollOffset()) return line;
    }
    return TsLine{};
  };
  const TsLine anchor = firstVisible();
  ASSERT_FALSE(anchor.words.empty());
  const int word = anchor.words.front().word;
  const double distance = v->topPad() + anchor.top - v->scrollOffset();
  const int lineBefore = v->lineOf(word);
  // Narrower: the text wraps anew, so the word sits on another line at another height in the column.
  v->setGeometry(0, 0, 620, 800);
  ASSERT_TRUE(vn::test::waitUntil([&] {
    settle();
    return v->lineOf(word) >= 0 && v->lineOf(word) != lineBefore;
  }));
  ASSERT_TRUE(vn::test::waitUntil([&] {
    settle();
    const TsLine& now = v->lines()[size_t(v->lineOf(word))];
    return std::abs(v->topPad() + now.top - v->scrollOffset() - distance) <= 1;
  })) << "the anchor line is at " << v->topPad() + v->lines()[size_t(v->lineOf(word))].top - v->scrollOffset()
      << ", was at " << distance;
  EXPECT_FALSE(v->following()) << "the relayout does not take the reading back";
}

// The darkest ink of each whole line in the middle of the view, gathered by
// paragraph as the palest and the darkest of its lines: the text is dark, and
// the stage's veil lightens it.
struct Ink {
  int palest = 0;
  int darkest = 255;
};
std::map<int, Ink> inkByParagraph(ReaderFlowView* v) {
  const QImage shot = v->viewport()->grab().toImage();
  std::map<int, Ink> out;
  for (const PlacedBlock& b : v->visibleBlocks()) {
    for (const TsLine& line : b.page.lines) {
      if (line.words.empty()) continue;
      const QRectF box(b.origin.x() + line.words.front().x, b.origin.y() + line.top,
                       line.words.back().x + line.words.back().width - line.words.front().x, line.height);
      // Clear of the fades at the top and the bottom.
      if (box.top() < 60 || box.bottom() > shot.height() - 60) continue;
      int ink = 255;
      for (int y = int(box.top()); y < int(box.bottom()); ++y) {
        for (int x = int(box.left()); x < int(box.right()); ++x) ink = std::min(ink, qGray(shot.pixel(x, y)));
      }
      Ink& of = out[line.paragraph];
      of.palest = std::max(of.palest, ink);
      of.darkest = std::min(of.darkest, ink);
    }
  }
  return out;
}

TEST_F(FlowViewTest, TheStageVeilDimsEveryParagraphButTheSpokenOneAndOnlyWithDimUnread) {
  ReaderFlowView* v = open(true);
  speak(130);  // the third paragraph, words 120 to 179
  const int current = v->paragraphOf(130);
  ASSERT_EQ(current, 2);
  std::map<int, Ink> ink = inkByParagraph(v);
  ASSERT_TRUE(ink.count(current)) << "the spoken paragraph is in the middle of the view";
  ASSERT_GE(ink.size(), 2u) << "another paragraph is in view too";
  for (const auto& [paragraph, of] : ink) {
    if (paragraph == current) {
      EXPECT_LT(of.palest, 110) << "the spoken paragraph is not veiled";
    } else {
      EXPECT_GT(of.darkest, 130) << "paragraph " << paragraph << " is veiled";
    }
  }

  // The next paragraph is spoken: the veil moves with it.
  speak(185);
  const int next = v->paragraphOf(185);
  ASSERT_EQ(next, 3);
  ink = inkByParagraph(v);
  ASSERT_TRUE(ink.count(next));
  EXPECT_LT(ink[next].palest, 110);
  if (ink.count(current)) EXPECT_GT(ink[current].darkest, 130) << "the paragraph just read is veiled now";

  // Without dim-unread there is no veil at all.
  ReaderViewData plain = data();
  plain.marks.dimUnread = false;
  v->setData(plain);
  settle();
  ink = inkByParagraph(v);
  ASSERT_GE(ink.size(), 2u);
  for (const auto& [paragraph, of] : ink) EXPECT_LT(of.palest, 110) << "paragraph " << paragraph;
}

TEST_F(FlowViewTest, TheStageShowsTheBookBesideTheTextOnlyWhenWide) {
  ReaderFlowView* v = open(true);
  const auto side = [&] {
    auto* w = v->findChild<QWidget*>("reader-stage-side");
    return w && w->isVisible() ? w : nullptr;
  };
  EXPECT_EQ(side(), nullptr) << "1000 wide is too narrow";
  v->setGeometry(0, 0, 1200, 800);
  ASSERT_TRUE(vn::test::waitUntil([&] {
    settle();
    return side() != nullptr;
  }));
  EXPECT_EQ(side()->width(), 340);
  QStringList texts;
  for (QLabel* label : side()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("A Book"));
  EXPECT_TRUE(texts.contains("Chapter One"));
  v->setGeometry(0, 0, 1199, 800);
  ASSERT_TRUE(vn::test::waitUntil([&] {
    settle();
    return side() == nullptr;
  }));
  // The scroll layout never has one.
  ReaderFlowView* scroll = new ReaderFlowView(data(), false, host_);
  scroll->setGeometry(0, 0, 1600, 800);
  scroll->show();
  settle();
  auto* none = scroll->findChild<QWidget*>("reader-stage-side");
  EXPECT_TRUE(none == nullptr || !none->isVisible());
}

// A screen reader finds the transcript it cannot see: the chapter's name and
// its words, a line per paragraph, readable piece by piece as text.
TEST_F(FlowViewTest, TheTranscriptIsNamedAndReadableByScreenReaders) {
  text_ = test::timedText(130);
  ReaderFlowView* v = open();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(v->viewport());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Document);
  EXPECT_EQ(a->text(QAccessible::Name), "Chapter One");
  const QString said = a->text(QAccessible::Value);
  const QStringList paragraphs = said.split(u'\n');
  ASSERT_EQ(paragraphs.size(), 3);
  EXPECT_TRUE(paragraphs[0].startsWith("word0 word1 word2"));
  EXPECT_TRUE(paragraphs[0].endsWith("word59."));
  EXPECT_TRUE(paragraphs[2].startsWith("word120 "));
  EXPECT_TRUE(paragraphs[2].endsWith("word129"));
  QAccessibleTextInterface* text = a->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), said.size());
  EXPECT_EQ(text->text(0, 11), "word0 word1");
  EXPECT_EQ(text->text(said.size() - 7, -1), "word129");

  // Another chapter's text is what is read next; without a title the book names it.
  text_ = test::timedText(5);
  ReaderViewData d = data();
  d.chapterTitle.reset();
  v->setData(d);
  a = QAccessible::queryAccessibleInterface(v->viewport());
  EXPECT_EQ(a->text(QAccessible::Name), "A Book");
  EXPECT_EQ(a->text(QAccessible::Value), "word0 word1 word2 word3 word4");
}

}  // namespace
}  // namespace vn::reader
