// The reader page on a real window: its message for each state of the player
// and the transcript, the view for the layout, keys, seeking to a word, and
// the host's page and full screen.
#include "desktop/features/reader/page_rules.h"
#include "desktop/features/reader/reader_host.h"
#include "desktop/features/reader/reader_page.h"

#include "desktop/features/reader/reader_bars.h"
#include "desktop/features/reader/state/reader_fullscreen.h"
#include "desktop/features/reader/state/reader_state.h"
#include "desktop/features/reader/views/book_view.h"
#include "desktop/features/reader/views/flow_view.h"
#include "desktop/shell/common/reader_open.h"
#include "desktop/ui/kit/vn_pressable.h"
#include "tests/desktop/features/reader/reader_rig.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace vn::reader {
namespace {

using repositories::PlaybackSnapshot;
using std::chrono::milliseconds;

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
    rig_.build({readerSessionReadyProvider.overrideWith([this](services::Ref&, const QString&) { return ready_; }),
                readerTranscriptProvider.overrideWith([this](services::Ref&, const QString&) { return lines_; })});
    repositories::Book b;
    b.id = "b1";
    b.title = "A Book";
    b.author = "Someone";
    b.duration = std::chrono::minutes(60);
    rig_.library->book->add(b);
    host_ = rig_.show(new QWidget);
    host_->resize(1280, 860);
    page_ = new ReaderPage(*rig_.registry, "b1", nullptr, host_);
    page_->setGeometry(host_->rect());
    page_->show();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  template <class W = QWidget>
  W* key(const QString& name) const {
    return page_->findChild<W*>(name);
  }

  test::ReaderRig rig_;
  bool ready_ = false;
  ReaderLines lines_ = ReaderLines::data({});
  QWidget* host_ = nullptr;
  ReaderPage* page_ = nullptr;
};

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
  ASSERT_NE(key("reader-message-action"), nullptr);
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

TEST_F(ReaderPageTest, EscapeClosesThePaneThenTheReader) {
  open(true, ReaderLines::data(linesOf(20)));
  rig_.registry->notifier(shellcommon::readerOpenProvider)->open("b1");
  rig_.registry->notifier(readerPaneProvider)->toggle(ReaderPane::chapters);
  settle();
  EXPECT_NE(key("reader-pane-chapters"), nullptr);
  QTest::keyClick(page_, Qt::Key_Escape);
  EXPECT_EQ(rig_.registry->read(readerPaneProvider), std::nullopt);
  EXPECT_TRUE(rig_.registry->read(shellcommon::readerOpenProvider).has_value());
  QTest::keyClick(page_, Qt::Key_Escape);
  EXPECT_FALSE(rig_.registry->read(shellcommon::readerOpenProvider).has_value());
}

TEST_F(ReaderPageTest, PagedLayoutsShowTheBookAndTakeTheTurningKeys) {
  open(true, ReaderLines::data(linesOf(3000)));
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
  // Space while a control of the panel has the focus is not the book's.
  auto* control = key("reader-panel")->findChild<kit::VnPressable*>();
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
  const Grow g = Grow::into(QRectF(100, 100, 800, 500), QSizeF(1000, 700), 132, 40);
  EXPECT_LE(g.scale, 1.08);
  EXPECT_GE(g.scale, 1.0);
  EXPECT_EQ(g.at(0), QTransform());
}

}  // namespace
}  // namespace vn::reader
