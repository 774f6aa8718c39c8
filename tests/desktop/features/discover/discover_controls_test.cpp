// The Discover pieces offscreen: the notice putting its actions beside the
// text from 520 px inside it, the card rising under the pointer and shrinking
// while pressed, the result grid building cards only as they come into view,
// the sections and recordings tables in their wide and narrow forms, the
// About tab's paragraphs, and the catalogue addresses a book page opens.
#include "desktop/features/discover/discover_book_page.h"
#include "desktop/features/discover/discover_book_tabs.h"
#include "desktop/features/discover/discover_card.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_results_grid.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/overlays/vn_tooltip.h"
#include "shared/core/store/store_text_rules.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include <gtest/gtest.h>

#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>
#include <QVBoxLayout>

namespace vn::discover {
namespace {

using namespace std::chrono_literals;
using vn::test::waitUntil;

// The rectangle of `w` in `root`'s coordinates.
QRect placed(const QWidget* w, const QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

// Sends the enter or leave event straight to the widget instead of moving the pointer, so the
// result does not depend on where the cursor is. sendEvent delivers before it returns, so callers
// can check the widget on the next line.
void hover(QWidget* w, bool inside) {
  if (inside) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
  }
}

TEST(DiscoverNoticeTest, ActionsStandBesideTheTextFrom520PixelsInsideThePanel) {
  vn::test::ScreenRig rig;
  rig.build({}, {900, 400});
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  // The factory returns a more general widget pointer, and the cast is unchecked, so it holds only
  // while the factory builds a DiscoverNotice. The notice passed true is the one expected to
  // report itself as an error.
  auto* notice = static_cast<DiscoverNotice*>(makeDiscoverNotice(
      "notice", kit::icons::warning, "LibriVox didn't respond.", QString("These books appear when it answers again."),
      {new kit::VnSecondaryButton("Try again")}, true, box));
  // The control case: the same panel with an empty action list, which must never report actions
  // beside the text, however wide it gets.
  auto* plain = static_cast<DiscoverNotice*>(
      makeDiscoverNotice("plain", kit::icons::warning, "You're offline", std::nullopt, {}, false, box));
  column->addWidget(notice, 0, Qt::AlignLeft);
  column->addWidget(plain, 0, Qt::AlignLeft);
  column->addStretch(1);
  rig.show(box);
  EXPECT_TRUE(notice->isError());
  // The panel pads 16 on the left and 12 on the right: 548 wide leaves 520 inside.
  struct Case {
    int width;
    bool beside;
  };
  // With 16 + 12 = 28 px of padding, 547 leaves 519 and stacks, while 548 leaves exactly 520 and
  // goes side by side. Ending on 400 after 900 also checks that the panel returns to the stacked
  // form.
  for (const Case& c : {Case{547, false}, Case{548, true}, Case{900, true}, Case{400, false}}) {
    notice->setFixedWidth(c.width);
    plain->setFixedWidth(c.width);
    // The new width reaches the layout through posted events. The second round picks up whatever
    // the first one left behind, so the positions are settled before they are measured.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(notice->actionsBeside(), c.beside) << c.width;
    EXPECT_FALSE(plain->actionsBeside()) << "without actions nothing stands beside";
    // Both rectangles are mapped into the notice's own coordinates, since the body and the actions
    // may sit in different parents and their raw geometries could not be compared.
    const QRect title = placed(notice->findChild<QWidget*>("discover-notice-body"), notice);
    const QRect actions = placed(notice->findChild<QWidget*>("discover-notice-actions"), notice);
    if (c.beside) {
      EXPECT_GE(actions.left(), title.right()) << c.width;
    } else {
      EXPECT_GE(actions.top(), title.bottom()) << c.width;
    }
    // This holds in both forms: the last 12 px are the panel's right padding, and the buttons may
    // not spill into it.
    EXPECT_LE(actions.right(), c.width - 12) << "the actions stay inside the panel at " << c.width;
  }
}

TEST(DiscoverGutterTest, ThePageMarginIs32FromA1280WindowElse24LessTheInset) {
  vn::test::ScreenRig rig;
  rig.build({}, {600, 200});
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* plain = new QWidget;
  auto* inset = new QWidget;
  column->addWidget(new kit::Gutter(plain));
  // The second gutter is told that its content already has 8 px of its own inset, so its margin
  // must come out 8 px smaller: 24 instead of 32, and 16 instead of 24.
  column->addWidget(new kit::Gutter(inset, 8));
  rig.show(box);
  struct Case {
    double window;
    int margin;
  };
  for (const Case& c : {Case{1280, 32}, Case{1279, 24}}) {
    // The window width is supplied as a metric while the real window stays at its 600 px, so the
    // margin has to follow the provided value and not the widget's own size.
    kit::ShellMetrics::provide(box, {c.window, 0});
    QApplication::processEvents();
    EXPECT_EQ(placed(plain, box).left(), c.margin) << c.window;
    // QRect::right() names the last pixel inside the rectangle, so the extra - 1 turns the
    // difference into the true margin on the right.
    EXPECT_EQ(box->width() - placed(plain, box).right() - 1, c.margin) << c.window;
    EXPECT_EQ(placed(inset, box).left(), c.margin - 8) << c.window;
  }
}

TEST(CategoryTabTest, TheFillFollowsSelectionAndTheHoverAndPressingChooses) {
  vn::test::ScreenRig rig;
  rig.build({}, {400, 200});
  int chosen = 0;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  auto* tab = new CategoryTab("Science fiction", false, [&] { ++chosen; }, box);
  column->addWidget(tab, 0, Qt::AlignLeft);
  column->addStretch(1);
  rig.show(box);
  EXPECT_EQ(tab->contentRect().height(), CategoryTab::kHeight);
  EXPECT_EQ(tab->accessibleName(), "Science fiction");
  struct Step {
    std::function<void()> act;
    qreal fill;
    const char* what;
  };
  // The steps share one tab and build on each other: the selection made in the fourth is still in
  // force in the fifth, where it must win over the hover's 0.6. Reordering them changes the
  // expected fills.
  for (const Step& step : {Step{[] {}, 0.0, "at rest"}, Step{[&] { hover(tab, true); }, 0.6, "hovered"},
                           Step{[&] { hover(tab, false); }, 0.0, "left"}, Step{[&] { tab->setSelected(true); }, 1.0, "selected"},
                           Step{[&] { hover(tab, true); }, 1.0, "selected and hovered"}}) {
    step.act();
    // No events are processed between the step and the check, so the fill has to reach its final
    // value at once.
    EXPECT_DOUBLE_EQ(tab->fillAmount(), step.fill) << step.what;
  }
  EXPECT_EQ(tab->accessibleDescription(), "selected");
  // The click aims at the centre of the content rectangle, which need not fill the whole widget.
  // The tab is already selected here, so the count of 1 also shows that choosing a selected tab
  // still calls back.
  QTest::mouseClick(tab, Qt::LeftButton, {}, tab->contentRect().center().toPoint());
  EXPECT_EQ(chosen, 1);
}

TEST(DiscoverCardTest, TheCoverRisesFourPixelsUnderThePointerAndTheCardShrinksWhilePressed) {
  vn::test::ScreenRig rig;
  // With cover images switched off the card draws a generated cover, so the pixel checks further
  // down do not depend on the network.
  rig.build({discoverCoverImagesProvider.overrideWithValue(false)}, {600, 400});
  int opened = 0;
  store::StoreItem item;
  item.ref = {"librivox", "tales_lv"};
  item.title = "Tales";
  // An author made of blanks must be treated like a missing one, which is why both accessible
  // names below say "Author not listed".
  item.author = QString("  ");
  // The field takes the window's focus, so the card starts neither focused nor hovered.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  auto* field = new QLineEdit(box);
  column->addWidget(field);
  auto* card = makeDiscoverCard(*rig.registry, item, 156, [&] { ++opened; }, box);
  column->addWidget(card);
  column->addStretch(1);
  rig.show(box);
  field->setFocus();
  // Clears any hover the card picked up if the real cursor happened to lie over it when the window
  // appeared.
  hover(card, false);
  EXPECT_EQ(card->objectName(), "discover-card-librivox/tales_lv");
  EXPECT_EQ(card->accessibleName(), "Tales by Author not listed");
  EXPECT_EQ(card->findChild<QWidget*>("discover-card-author")->accessibleName(), "Author not listed");
  EXPECT_EQ(card->size(), QSize(156, 156 + discoverCaption().height)) << "the cell: the square and the caption";
  EXPECT_EQ(card->rise(), 0);
  hover(card, true);
  EXPECT_EQ(card->rise(), DiscoverCard::kRise);
  // The literal is checked next to the constant, so changing kRise alone makes the test fail and
  // the designed 4 px cannot drift unnoticed.
  EXPECT_EQ(card->rise(), 4);
  EXPECT_EQ(card->scale(), 1.0) << "hovering only lifts the cover";
  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
  // The pointer is still inside from the hover above, so the card is pressed and hovered together,
  // and the shrinking comes from the press alone.
  EXPECT_DOUBLE_EQ(card->scale(), 0.985);
  QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(card->scale(), 1.0);
  // The card opens on a release inside it, and one press and release pair must open it exactly
  // once.
  EXPECT_EQ(opened, 1);
  hover(card, false);
  EXPECT_EQ(card->rise(), 0);

  // Drawn lifted, the cover leaves the caption where it was: the rows just
  // under the square show the cover's bottom edge before the hover and the
  // card's background after it.
  const auto grabRow = [&](int y) { return card->grab().toImage().pixelColor(78, y); };
  // Column 78 is the middle of the 156 px cover. Its rows run from 0 to 155 at rest, and a rise of
  // 4 ends it at row 151, so row 154 shows the cover before the hover and what lies behind it
  // afterwards.
  const QColor before = grabRow(154);
  hover(card, true);
  QApplication::processEvents();
  EXPECT_NE(grabRow(154), before) << "the cover's last rows moved up";
}

TEST(ResultsGridTest, CardsAreBuiltOnlyAsTheirRowsComeIntoView) {
  vn::test::ScreenRig rig;
  rig.build({}, {1100, 600});
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  // A scroll bar that appeared would take width from the view. Without one the 1100 px window less
  // two margins of 32 leaves the 1036 px that the grid is constructed with.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(32, 0, 32, 0);
  int builds = 0;
  auto* grid = new ResultsGridView(
      60, resultsGrid(1036, 1100), 1036,
      [&](QWidget* parent, int index, qreal width) {
        // Counts calls to the builder, separately from the grid's own builtCount(), so that a card
        // built a second time would show up.
        ++builds;
        auto* card = new QWidget(parent);
        // The zero-based index goes into the name, so the checks below can ask whether a given
        // card exists. The last of the 60 is card-59.
        card->setObjectName(QStringLiteral("card-%1").arg(index));
        card->setFixedSize(int(width), int(width) + discoverCaption().height);
        return card;
      },
      content);
  column->addWidget(grid);
  column->addStretch(1);
  scroll->setWidget(content);
  rig.show(scroll);
  // Building depends on which rows are in view, which is known only after the scroll area has been
  // laid out, so the test waits for the first cards.
  ASSERT_TRUE(waitUntil([&] { return grid->builtCount() > 0; }));
  // Five columns have four gaps of 24 between them, so the cards share 1036 - 96 = 940 px, which
  // is 188 each.
  EXPECT_EQ(grid->grid().columns, 5);
  EXPECT_DOUBLE_EQ(grid->cardWidth(), 188);
  // 12 rows of 265 px 24 apart; a 600 px view sees 3 rows, and a row more either side is built.
  const int pitch = 188 + discoverCaption().height + ResultsGridView::kRowGap;
  // The height covers all 12 rows from the start, built or not, so the scroll range is right
  // before the lower cards exist. One gap is taken off because none follows the last row.
  EXPECT_EQ(grid->height(), ResultsGridView::kTopRoom + 12 * pitch - ResultsGridView::kRowGap);
  // At the top there is no row above to prepare, so three visible rows and one below give at most
  // 4 rows of 5 cards.
  EXPECT_LE(grid->builtCount(), 5 * 4);
  EXPECT_EQ(grid->findChild<QWidget*>("card-59"), nullptr);
  // With five columns, index 6 falls in row 6 / 5 = 1 and column 6 % 5 = 1, counted from zero, so
  // it is offset by one card and one gap across and by one pitch down.
  const QWidget* second = grid->findChild<QWidget*>("card-6");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pos(), QPoint(212, ResultsGridView::kTopRoom + pitch)) << "column 2 of row 2: 188 + 24 across";

  // Setting the value directly skips the positions in between, so the middle rows never come into
  // view.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  ASSERT_TRUE(waitUntil([&] { return grid->findChild<QWidget*>("card-59") != nullptr; }));
  EXPECT_LT(grid->builtCount(), 60) << "the rows scrolled past in one jump were never built";
  const int built = builds;
  // Ten pixels back from the end stays within rows that are already built, so the builder must not
  // run again.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() - 10);
  QApplication::processEvents();
  EXPECT_EQ(builds, built) << "a card is built once";
}

// Gives the tests below a common book, LibriVox reference and author included. The author matters
// to the sections table, which compares readers with it; fields not set here keep their defaults
// until a test fills them in.
store::StoreDetail detailWith(std::vector<store::StoreChapter> chapters) {
  store::StoreDetail d;
  d.ref = {"librivox", "tales_lv"};
  d.title = "Tales";
  d.author = QString("Ann Author");
  d.chapters = std::move(chapters);
  return d;
}

TEST(SectionsTableTest, BelowFiveHundredTwentyTheReaderMovesUnderTheTitle) {
  vn::test::ScreenRig rig;
  rig.build({}, {900, 600});
  // One section for each rule: a plain reader and length, a missing length with the author's name
  // turned round, a missing reader with a length over an hour, and a title of blanks.
  std::vector<store::StoreChapter> chapters{{"Opening", 65s, QString("Bob Reader")},
                                            {"Middle", std::nullopt, QString("Author, Ann")},
                                            {"End", 3725s, std::nullopt},
                                            {"   ", 10s, QString("Cy")}};
  auto* table = rig.show(new SectionsTable(detailWith(chapters)));
  struct Case {
    int width;
    bool compact;
  };
  // 519 and 520 sit on either side of the switch. Going from 800 to 300 at the end makes the table
  // return from the wide form to the compact one.
  for (const Case& c : {Case{519, true}, Case{520, false}, Case{800, false}, Case{300, true}}) {
    table->setFixedWidth(c.width);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(table->compact(), c.compact) << c.width;
    // The column heading for readers exists only in the wide form. In the compact form the widget
    // is absent, not merely hidden, since findChild would still find a hidden one.
    EXPECT_EQ(table->findChild<QWidget*>("sections-col-reader") != nullptr, !c.compact) << c.width;
    // The row is looked up again at every width, because a change of form may replace the row
    // widgets and a pointer kept from the last pass could be stale. Positions in these names count
    // from 1.
    QWidget* row = table->findChild<QWidget*>("discover-section-1");
    ASSERT_NE(row, nullptr);
    const QRect title = placed(row->findChild<QWidget*>("discover-section-title"), row);
    const QRect reader = placed(row->findChild<QWidget*>("discover-section-reader"), row);
    if (c.compact) {
      EXPECT_GE(reader.top(), title.bottom()) << "under the title at " << c.width;
    } else {
      EXPECT_GT(reader.left(), title.right()) << "in its own column at " << c.width;
      // Title and reader share the free width 10 to 7.
      EXPECT_NEAR(double(title.width()) / reader.width(), 10.0 / 7.0, 0.1) << c.width;
    }
    // The row keeps its 56 px in both forms, so moving the reader under the title does not make
    // the list longer.
    EXPECT_EQ(row->height(), 56);
    // The last pixel of the length lies at width - 13, which puts its outer edge at width - 12.
    EXPECT_EQ(placed(row->findChild<QWidget*>("discover-section-length"), row).right(), row->width() - 13)
        << "the length keeps 12 px at the right";
  }
  // Finds a part of a row by its one-based position. The row lookup is dereferenced without a null
  // check, so the position must exist. These checks run at the loop's last width, 300, and so read
  // the compact form.
  const auto texts = [&](int position, const char* part) {
    return table->findChild<QWidget*>(QStringLiteral("discover-section-%1").arg(position))
        ->findChild<QWidget*>(QString::fromLatin1(part));
  };
  EXPECT_EQ(texts(1, "discover-section-reader")->accessibleName(), "Bob Reader");
  // "Author, Ann" is the "Ann Author" of detailWith with the surname first. The table must match
  // the two and not present the author as a known reader.
  EXPECT_EQ(texts(2, "discover-section-reader")->accessibleName(), "Reader not listed") << "the author's own name";
  EXPECT_EQ(texts(3, "discover-section-reader")->accessibleName(), "Reader not listed");
  EXPECT_EQ(texts(4, "discover-section-title")->accessibleName(), "Section 4");
  // 65 s is 1 minute and 5 seconds.
  EXPECT_EQ(static_cast<QLabel*>(texts(1, "discover-section-length"))->text(), "1:05");
  // An unknown length leaves the label empty instead of showing a zero time.
  EXPECT_EQ(static_cast<QLabel*>(texts(2, "discover-section-length"))->text(), "");
  // 3725 s is 3600 + 2 * 60 + 5. Once there is an hour, the minutes are padded to two digits as
  // well.
  EXPECT_EQ(static_cast<QLabel*>(texts(3, "discover-section-length"))->text(), "1:02:05");

  // A book without chapters gets a single sentence in place of rows, and it is there straight
  // after construction, without the table being shown.
  SectionsTable empty(detailWith({}));
  ASSERT_NE(empty.findChild<QLabel*>(), nullptr);
  EXPECT_EQ(empty.findChild<QLabel*>()->text(), "The catalogue lists no audio files for this recording.");
}

TEST(RecordingsTableTest, TheNarrowTableDropsKindAndYearAndOnlyOtherRecordingsOpen) {
  vn::test::ScreenRig rig;
  rig.build({discoverCoverImagesProvider.overrideWithValue(false)}, {900, 600});
  store::StoreDetail current = detailWith({{"One", 60s, QString("Bob Reader")}});
  current.narrators = {"Bob Reader"};
  current.releaseYear = 2011;
  store::StoreDetail group = detailWith({});
  group.ref = {"internet_archive", "tales_ia"};
  group.narrators = {"A", "B", "C", "D"};
  // 7200 + 300 = 7500 s, which the table shows as "2h 5m".
  group.duration = 3600s * 2 + 300s;
  store::StoreItem groupItem;
  groupItem.ref = group.ref;
  groupItem.title = "Tales";
  // The year stands on the item while the group's detail has none, so the 1999 expected below has
  // to come from the item.
  groupItem.releaseYear = 1999;
  // A recording known from its item alone, with no detail, covers the fallback texts for readers
  // and kind.
  store::StoreItem bare;
  bare.ref = {"librivox", "tales_2"};
  bare.title = "Tales";
  bare.duration = 45s;
  store::StoreItem currentItem;
  currentItem.ref = current.ref;
  currentItem.title = "Tales";
  // Each entry pairs an item with a flag for the open recording and an optional detail. The open
  // one is flagged here and carries the same reference as the book given to the table.
  desktopstore::StoreRecordingGroup recordings{
      "Tales", "Ann Author", {{currentItem, true, current}, {groupItem, false, group}, {bare, false, std::nullopt}}};
  auto* table = rig.show(new RecordingsTable(*rig.registry, current));
  // Until a group is set the table goes by its loading name, so the object name tells the two
  // states apart.
  EXPECT_EQ(table->objectName(), "discover-recordings-loading");
  table->setGroup(services::AsyncValue<desktopstore::StoreRecordingGroup>::data(recordings));
  EXPECT_EQ(table->objectName(), "discover-recordings");

  struct Case {
    int width;
    bool wide;
    int download;
  };
  // 620 is the first wide width and 619 the last narrow one, where the kind and year columns
  // disappear and the download column shrinks from 168 to 136.
  for (const Case& c : {Case{620, true, 168}, Case{619, false, 136}}) {
    table->setFixedWidth(c.width);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(table->wide(), c.wide) << c.width;
    EXPECT_EQ(table->findChild<QWidget*>("recordings-col-kind") != nullptr, c.wide) << c.width;
    EXPECT_EQ(table->findChild<QWidget*>("recordings-col-added") != nullptr, c.wide) << c.width;
    EXPECT_EQ(table->findChild<QWidget*>("recordings-col-download")->width(), c.download) << c.width;
    QWidget* row = table->findChild<QWidget*>("recording-internet_archive/tales_ia");
    ASSERT_NE(row, nullptr);
    // Heading and row must agree on the width of the download column, or the heading would no
    // longer stand over its cells.
    EXPECT_EQ(row->findChild<QWidget*>("recording-download")->width(), c.download) << c.width;
    EXPECT_GE(row->height(), 60);
  }
  // The loop ended in the narrow form, which lacks the kind and year columns read below, so the
  // table is widened again first.
  table->setFixedWidth(700);
  QApplication::processEvents();
  QApplication::processEvents();
  const auto part = [&](const char* key, const char* name) {
    return table->findChild<QWidget*>(QString::fromLatin1(key))->findChild<QWidget*>(QString::fromLatin1(name));
  };
  // Four narrators are summed up as a count instead of being listed by name.
  EXPECT_EQ(part("recording-internet_archive/tales_ia", "recording-who")->accessibleName(), "4 readers");
  EXPECT_EQ(part("recording-internet_archive/tales_ia", "recording-kind")->accessibleName(), "One reader per section");
  EXPECT_EQ(part("recording-internet_archive/tales_ia", "recording-kind-column")->accessibleName(), "Group, IA");
  EXPECT_EQ(static_cast<QLabel*>(part("recording-internet_archive/tales_ia", "recording-length"))->text(), "2h 5m");
  EXPECT_EQ(static_cast<QLabel*>(part("recording-internet_archive/tales_ia", "recording-added"))->text(), "1999");
  // Without a detail there are no narrators to count, so the row says that the reader is not
  // listed, and the kind column has nothing to tell solo from group.
  EXPECT_EQ(part("recording-librivox/tales_2", "recording-who")->accessibleName(), "Reader not listed");
  EXPECT_EQ(part("recording-librivox/tales_2", "recording-kind")->accessibleName(), "LibriVox recording");
  EXPECT_EQ(part("recording-librivox/tales_2", "recording-kind-column")->accessibleName(), "Not listed");
  EXPECT_EQ(static_cast<QLabel*>(part("recording-librivox/tales_2", "recording-length"))->text(), "45s");
  // The open recording has exactly one narrator, which makes it a solo reading.
  EXPECT_EQ(part("recording-librivox/tales_lv", "recording-kind-column")->accessibleName(), "Solo");
  EXPECT_EQ(table->findChild<QWidget*>("discover-recordings-none"), nullptr) << "two others are listed";

  // Taken after the table has settled at 700 px, because a change of width may rebuild the rows
  // and leave earlier pointers stale.
  auto* mine = static_cast<kit::VnPressable*>(table->findChild<QWidget*>("recording-librivox/tales_lv"));
  auto* other = static_cast<kit::VnPressable*>(table->findChild<QWidget*>("recording-internet_archive/tales_ia"));
  EXPECT_FALSE(mine->isActionable()) << "the open recording does nothing";
  EXPECT_TRUE(mine->toolTip().isEmpty());
  EXPECT_EQ(other->toolTip(), "Open this recording");
  EXPECT_EQ(other->accessibleName(), "4 readers, open this recording");
  // The open recording is clicked first, while nothing has been opened yet. After the click on the
  // other row the provider holds a value, and this check could no longer tell the two apart.
  QTest::mouseClick(mine, Qt::LeftButton, {}, QPoint(mine->width() / 2, 4));
  EXPECT_FALSE(rig.registry->read(discoverOpenProvider).has_value());
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(other->width() / 2, 4));
  const auto opened = rig.registry->read(discoverOpenProvider);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->ref.key(), "internet_archive/tales_ia");

  // No others (or a failed search): the open recording alone and the note.
  table->setGroup(services::AsyncValue<desktopstore::StoreRecordingGroup>::data({}));
  QApplication::processEvents();
  // The group is empty now, so this row has to come from the book that the table was constructed
  // with.
  EXPECT_NE(table->findChild<QWidget*>("recording-librivox/tales_lv"), nullptr);
  ASSERT_NE(table->findChild<QLabel*>("discover-recordings-none"), nullptr);
  EXPECT_EQ(table->findChild<QLabel*>("discover-recordings-none")->text(),
            "No other recordings of this book in LibriVox or Internet Archive.");
}

TEST(BookTabsTest, TheAboutTabSplitsParagraphsAtBlankLinesAndTheTabsSwitchTheContent) {
  vn::test::ScreenRig rig;
  rig.build({discoverCoverImagesProvider.overrideWithValue(false)}, {900, 700});
  store::StoreDetail detail = detailWith({{"One", 60s, std::nullopt}});
  // A line holding just blanks and a tab separates paragraphs like an empty one. The single line
  // break becomes a space, the double space inside "Second  one." stays, and the trailing breaks
  // must not yield an empty paragraph.
  detail.description = QString("First line\nof one paragraph.\n  \t\nSecond  one.\n\n\n");
  auto* tabs = rig.show(new DiscoverBookTabs(*rig.registry, detail));
  EXPECT_EQ(tabs->current(), DiscoverBookTab::sections);
  for (const char* key : {"discover-tab-sections", "discover-tab-about", "discover-tab-recordings"}) {
    EXPECT_NE(tabs->findChild<QWidget*>(QString::fromLatin1(key)), nullptr) << key;
  }
  EXPECT_EQ(tabs->findChild<QWidget*>("discover-tab-sections")->accessibleName(), "Sections and readers");
  QTest::mouseClick(tabs->findChild<QWidget*>("discover-tab-about"), Qt::LeftButton);
  EXPECT_EQ(tabs->current(), DiscoverBookTab::about);
  // isVisibleTo asks whether the page would show if the tabs were shown, so the answer does not
  // hang on the state of the window.
  EXPECT_TRUE(tabs->findChild<QWidget*>("discover-about")->isVisibleTo(tabs));
  EXPECT_FALSE(tabs->findChild<QWidget*>("discover-sections")->isVisibleTo(tabs));
  QStringList paragraphs;
  for (QLabel* p : tabs->findChildren<QLabel*>("discover-about-paragraph")) paragraphs << p->text();
  EXPECT_EQ(paragraphs, (QStringList{"First line of one paragraph.", "Second  one."}));
  EXPECT_EQ(tabs->findChild<QLabel*>("discover-about-none"), nullptr);

  // A description made up of blank lines leaves no paragraphs and must end in the same note as a
  // missing one.
  detail.description = QString(" \n \n");
  DiscoverBookTabs bare(*rig.registry, detail);
  // No tab has been clicked on this instance, so the About content must already exist once the
  // constructor returns.
  ASSERT_NE(bare.findChild<QLabel*>("discover-about-none"), nullptr);
  EXPECT_EQ(bare.findChild<QLabel*>("discover-about-none")->text(), "The catalogue gives no description for this recording.");
}

TEST(BookTabsTest, EscapedMarkupInACatalogueItemIsShownAsWords) {
  vn::test::ScreenRig rig;
  rig.build({discoverCoverImagesProvider.overrideWithValue(false)}, {900, 700});
  store::StoreDetail detail = detailWith({{"One", 60s, std::nullopt}});
  // The text as the reader should see it: the tag spelled out as words, with no picture loaded
  // from it.
  const QString image = "<img src=\"file:///home/ann/secret.png\">";
  // Stripping the markup removes the paragraph tags and then decodes the entities, so the result
  // is plain text that looks like an image tag. A label that guessed its format would take it for
  // rich text.
  detail.description = store::plainTextFromHtml("<p>&lt;img src=&quot;file:///home/ann/secret.png&quot;&gt;</p>");
  detail.narrators = {"<b>Bold</b> Reader"};
  detail.rawLanguage = QString("<i>eng</i>");
  auto* tabs = rig.show(new DiscoverBookTabs(*rig.registry, detail));
  QTest::mouseClick(tabs->findChild<QWidget*>("discover-tab-about"), Qt::LeftButton);
  auto* about = tabs->findChild<QWidget*>("discover-about");
  ASSERT_NE(about, nullptr);
  const QList<QLabel*> labels = about->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  QStringList texts;
  for (QLabel* label : labels) {
    // QLabel guesses between plain and rich text unless told otherwise, so the format is checked
    // on every label of the tab, including those that show no catalogue text today.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    texts << label->text();
  }
  EXPECT_TRUE(texts.contains(image)) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("<b>Bold</b> Reader")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("<i>eng</i>")) << texts.join(" | ").toStdString();
}

TEST(KitTextTest, ATooltipOfMarkupShowsTheWords) {
  // Text without tags must come back unchanged. If the ampersand were escaped here, a tooltip
  // shown as plain text would display the entity.
  EXPECT_EQ(kit::plainToolTip("Tales & more"), "Tales & more");
  const QString tip = kit::plainToolTip("<img src=\"file:///x.png\"> Tales");
  EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
  // Qt lays out rich tooltips as HTML, so the tip is passed through a document in the same way.
  // Its plain text must be the original words again, with no image among them.
  QTextDocument shown;
  shown.setHtml(tip);
  EXPECT_EQ(shown.toPlainText(), "<img src=\"file:///x.png\"> Tales");
}

TEST(DiscoverStateTest, AReferenceOpensItsBookAndAnythingElseOnlyNavigates) {
  vn::test::ScreenRig rig;
  rig.build();
  struct Case {
    const char* key;
    std::optional<store::StoreItemRef> opened;
  };
  // The key is split at its first slash, so "a/b/c" gives the source "a" and the id "b/c". A key
  // with no slash, or with nothing on one side of it, is not a reference.
  for (const Case& c : {Case{"librivox/tales", store::StoreItemRef{"librivox", "tales"}},
                        Case{"a/b/c", store::StoreItemRef{"a", "b/c"}}, Case{"no-slash", std::nullopt},
                        Case{"/tales", std::nullopt}, Case{"librivox/", std::nullopt}, Case{"", std::nullopt}}) {
    // Each case starts with no open book and on another tab, so neither the book nor the route
    // expected below can be left over from the case before.
    rig.registry->notifier(discoverOpenProvider)->close();
    rig.registry->notifier(state::navigationProvider)->go(state::Destination::library);
    openDiscoverBook(*rig.registry, QString(c.key));
    const auto route = rig.registry->read(state::navigationProvider).back();
    ASSERT_TRUE(std::holds_alternative<state::TabRoute>(route));
    // The tab changes for every key, including those that open nothing.
    EXPECT_EQ(std::get<state::TabRoute>(route).destination, state::Destination::discover) << c.key;
    const auto open = rig.registry->read(discoverOpenProvider);
    EXPECT_EQ(open ? std::optional(open->ref) : std::nullopt, c.opened) << c.key;
    if (open) {
      EXPECT_FALSE(open->item.has_value()) << "opened by reference alone";
    }
  }
}

TEST(DiscoverStateTest, ResultsShowForSeeAllTextANarrowingQueryOrAnotherSourceButNotForASort) {
  using catalog::CatalogFilters;
  using store::StoreLength;
  using store::StoreProviderFilter;
  const auto query = [](QString text, StoreProviderFilter p, CatalogFilters f, StoreLength l) {
    return store::StoreQuery(std::move(text), p, f, l);
  };
  CatalogFilters sorted;
  sorted.sort = catalog::CatalogSort::recent;
  CatalogFilters german;
  german.language = catalog::LibraryLanguage::german;
  // A row as passed on by its See all button. It holds the default query, so the results in that
  // case come from the row being given and not from any filter.
  const desktopstore::StoreRowSpec row{"popular", "Popular on LibriVox", std::nullopt, {store::StoreQuery()}, std::nullopt};
  struct Case {
    store::StoreQuery query;
    QString typed;
    std::optional<desktopstore::StoreRowSpec> seeAll;
    bool results;
    const char* what;
  };
  // The first case is the resting state, and most of the others change one thing in it. LibriVox
  // is the default source, so both sources together or the Archive alone count as a choice, while
  // a sort merely reorders.
  for (const Case& c : {
           Case{query("", StoreProviderFilter::librivox, {}, StoreLength::any), "", std::nullopt, false, "the default query"},
           Case{query("", StoreProviderFilter::librivox, sorted, StoreLength::any), "", std::nullopt, false, "a sort alone"},
           Case{query("", StoreProviderFilter::librivox, {}, StoreLength::any), "   ", std::nullopt, false, "blanks typed"},
           Case{query("", StoreProviderFilter::librivox, {}, StoreLength::any), "t", std::nullopt, true, "a letter typed"},
           Case{query("", StoreProviderFilter::librivox, {}, StoreLength::any), "", row, true, "a See all row"},
           Case{query("", StoreProviderFilter::librivox, german, StoreLength::any), "", std::nullopt, true, "a language"},
           Case{query("", StoreProviderFilter::librivox, {}, StoreLength::under1h), "", std::nullopt, true, "a length"},
           Case{query("", StoreProviderFilter::all, {}, StoreLength::any), "", std::nullopt, true, "both sources"},
           Case{query("", StoreProviderFilter::internetArchive, {}, StoreLength::any), "", std::nullopt, true, "the Archive"},
       }) {
    desktopstore::StoreBrowseState state;
    state.query = c.query;
    // The typed text is held apart from the query and counts even while the query's own text is
    // still empty. Blanks alone do not count.
    state.searchText = c.typed;
    EXPECT_EQ(discoverShowsResults(state, c.seeAll), c.results) << c.what;
  }
}

TEST(DiscoverCoverTest, OnlyWebAddressesWithNetworkCoversOnFetchAPicture) {
  struct Case {
    bool switchOn;
    std::optional<QString> url;
    covers::BookCover::Content content;
  };
  using C = covers::BookCover::Content;
  // Both web schemes fetch a picture while the switch is on. Turning the switch off wins over a
  // good address, and other schemes, an empty string and a missing address fall back to the drawn
  // cover.
  for (const Case& c : {Case{true, QString("https://archive.org/services/img/x"), C::remote},
                        Case{true, QString("http://archive.org/services/img/x"), C::remote},
                        Case{false, QString("https://archive.org/services/img/x"), C::generated},
                        Case{true, QString("ftp://archive.org/x"), C::generated},
                        Case{true, QString("file:///etc/x.png"), C::generated}, Case{true, QString(""), C::generated},
                        Case{true, std::nullopt, C::generated}}) {
    // The override is fixed when the rig is built, so each case needs its own. The rig is declared
    // before the cover and therefore outlives it, as the cover is made from the rig's registry.
    vn::test::ScreenRig rig;
    rig.build({discoverCoverImagesProvider.overrideWithValue(c.switchOn)});
    // No parent is passed, so the unique_ptr is the owner and deletes the cover at the end of the
    // pass.
    std::unique_ptr<QWidget> cover(makeDiscoverCover(*rig.registry, "Tales", "Ann", c.url, 120, 12));
    // Read straight after creation, with no events processed, so this checks the choice of content
    // and not whether a picture arrived.
    EXPECT_EQ(static_cast<covers::BookCover*>(cover.get())->content(), c.content) << c.url.value_or("none").toStdString();
    EXPECT_EQ(cover->size(), QSize(120, 120));
  }
}

TEST(DiscoverMenuTest, TheButtonNamesItsValueAndChoosingTheCurrentOneStillActs) {
  vn::test::ScreenRig rig;
  rig.build({}, {600, 500});
  std::vector<catalog::CatalogSort> chosen;
  const std::vector<MenuChoice<catalog::CatalogSort>> choices{{catalog::CatalogSort::popular, "Most popular"},
                                                               {catalog::CatalogSort::recent, "Newest"}};
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  auto* menu = makeMenuButton<catalog::CatalogSort>(kit::icons::chevronDown, "Sort", choices, catalog::CatalogSort::popular,
                                                    [&](const catalog::CatalogSort& s) { chosen.push_back(s); }, true, box);
  column->addWidget(menu, 0, Qt::AlignLeft);
  column->addStretch(1);
  rig.show(box);
  EXPECT_EQ(menu->accessibleName(), "Sort: Most popular");
  EXPECT_EQ(menu->contentRect().height(), DiscoverMenuButton::kHeight);
  // The button is as wide as its current label needs, measured by the same helper that is used
  // here, and not as wide as the longest choice.
  EXPECT_EQ(menu->contentRect().width(), discoverMenuWidth("Most popular", 1.0));
  // Opens the list with a click and returns it, or null if it does not appear in time. An ASSERT
  // cannot be used in a lambda that returns a value, so the caller has to check the result.
  const auto openList = [&]() -> QWidget* {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->contentRect().center().toPoint());
    QWidget* list = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      // The list opens in a window of its own, so it is searched for among all widgets of the
      // application. The visibility test passes over a list that exists but is closed.
      for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == "discover-menu" && w->isVisible()) list = w;
      }
      return list != nullptr;
    }));
    return list;
  };
  QWidget* list = openList();
  ASSERT_NE(list, nullptr);
  EXPECT_LE(list->window()->width(), 280);
  EXPECT_EQ(list->findChild<QWidget*>("menu-choice-0")->accessibleDescription(), "selected");
  // The button and the list belong to different windows, so their positions are compared in screen
  // coordinates.
  EXPECT_GE(list->window()->geometry().top(), menu->mapToGlobal(QPoint(0, menu->height())).y()) << "under the button";
  static_cast<kit::VnPressable*>(list->findChild<QWidget*>("menu-choice-0"))->activate();
  EXPECT_TRUE(waitUntil([&] { return !list->isVisible(); })) << "the list closes first";
  EXPECT_EQ(chosen, (std::vector<catalog::CatalogSort>{catalog::CatalogSort::popular})) << "the current choice still acts";
  // setCurrent takes the position in the list of choices, and 1 is "Newest". The accessible name
  // has to follow it.
  menu->setCurrent(1);
  EXPECT_EQ(menu->accessibleName(), "Sort: Newest");
}

TEST(CatalogPageUrlTest, OnlyWebAddressesWithAHostAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://librivox.org/tales/", true}, {"HTTP://archive.org/details/x", true}, {" http://a.example ", true},
      {"httpx://archive.org/details/x", false}, {"http:/no-host", false},       {"http://", false},
      {"file:///etc/passwd", false},           {"javascript:alert(1)", false},  {"", false},
      {"archive.org/details/x", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(catalogPageUrl(QString(text)).has_value(), ok) << text;
  // A missing address is a separate case from the empty string in the table, and both give no URL.
  EXPECT_FALSE(catalogPageUrl(std::nullopt).has_value());
}

}  // namespace
}  // namespace vn::discover
