// The library toolbar offscreen: the browse and selection bars, the sort
// menu, the filter tabs, and how the selection bar fits its width.
#include "desktop/features/library_page/library_toolbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::LibraryLoad;

// Both totals stay at 1234 whatever counts are passed, so a tab's expected number has to be put in
// the map. An empty map still gives a ready state.
LibraryListState stateWith(std::map<LibraryFilter, int> counts, LibraryFilter filter = LibraryFilter::all,
                           LibrarySort sort = LibrarySort::recentActivity) {
  LibraryListState s;
  s.load = LibraryLoad::ready;
  s.query.filter = filter;
  s.query.sort = sort;
  s.counts.byFilter = std::move(counts);
  s.counts.libraryTotal = 1234;
  s.total = 1234;
  return s;
}

// Each callback appends one tagged line to the log, so a test can check what was reported, in
// which order and how often. The lambdas hold this object's address, so it must stay in place for
// as long as the toolbar may call them.
struct Calls {
  QStringList log;
  ToolbarCallbacks callbacks() {
    ToolbarCallbacks c;
    c.onSearch = [this](const QString& t) { log << "search:" + t; };
    c.onSort = [this](LibrarySort s) { log << "sort:" + desktoplibrary::sortName(s); };
    c.onFilter = [this](LibraryFilter f) { log << "filter:" + desktoplibrary::filterName(f); };
    c.toggleSelectMode = [this] { log << "select-mode"; };
    c.clearSelection = [this] { log << "clear"; };
    c.selectAll = [this] { log << "all"; };
    c.markFinished = [this] { log << "finished"; };
    c.markUnfinished = [this] { log << "unfinished"; };
    c.transcribe = [this] { log << "transcribe"; };
    c.remove = [this] { log << "delete"; };
    return c;
  }
};

// Leaves the summary unset, which is what selects the browse bar; a test that wants the selection
// bar fills in the summary afterwards.
ToolbarInputs inputsFor(LibraryListState state) {
  ToolbarInputs in;
  in.state = std::move(state);
  return in;
}

class ToolbarTest : public ::testing::Test {
 protected:
  // The inputs go in before the toolbar is shown, so its first layout already has them, and the
  // event pass lets pending layout work finish before sizes are read. The width is that of the
  // window, which decides how much of a bar fits.
  LibraryToolbar* make(const ToolbarInputs& inputs, int width = 1200) {
    rig.build({}, {width, 200});
    toolbar = new LibraryToolbar(calls.callbacks());
    toolbar->setInputs(inputs);
    rig.show(toolbar);
    QApplication::processEvents();
    return toolbar;
  }
  // Gives null both when nothing with this key is shown and when the widget found is not a
  // pressable.
  kit::VnPressable* pressable(const QString& key) { return dynamic_cast<kit::VnPressable*>(rig.shown(key)); }
  test::ScreenRig rig;
  Calls calls;
  LibraryToolbar* toolbar = nullptr;
};

TEST(ToolbarRules, OrdersHeightsAndTabs) {
  EXPECT_EQ(sortMenuOrder(), (std::vector<LibrarySort>{LibrarySort::recentActivity, LibrarySort::dateAdded, LibrarySort::title,
                                                       LibrarySort::author, LibrarySort::length, LibrarySort::progress}));
  EXPECT_EQ(pinnedToolbarHeight(true), 107);
  EXPECT_EQ(pinnedToolbarHeight(false), 113);
  EXPECT_EQ(searchKeyCap(), "Ctrl F");
  // These five tabs stand whatever their counts are. The sixth, for missing files, joins them when
  // its count is above zero or when it is the chosen filter.
  const std::vector<LibraryFilter> five{LibraryFilter::all, LibraryFilter::inProgress, LibraryFilter::finished,
                                        LibraryFilter::notStarted, LibraryFilter::transcribed};
  auto six = five;
  six.push_back(LibraryFilter::missingFile);
  EXPECT_EQ(filterTabs(LibraryFilter::all, 0), five);
  EXPECT_EQ(filterTabs(LibraryFilter::all, 3), six);
  EXPECT_EQ(filterTabs(LibraryFilter::missingFile, 0), six) << "the chosen tab never vanishes";
}

// The measure holds the widths of the count block, the length block and the labelled actions, then
// whether Select all is offered. The fit answers, in order, whether the actions keep their labels,
// whether the length shows and whether Select all shows.
TEST(ToolbarRules, SelectionBarFitsByItsBlocks) {
  const SelectionBarMeasure m{200, 60, 500, true};
  const SelectionBarMeasure noAll{200, 60, 500, false};
  const SelectionBarMeasure noLength{200, 0, 500, true};
  struct Case {
    SelectionBarMeasure measure;
    qreal width;
    SelectionBarFit fit;
  };
  // Each limit is tried at the last width that fits and one pixel below. Everything needs 200 + 60
  // + 500 = 760, labels without the length need 200 + 500 = 700, and icons beside Select all need
  // 200 + 144 = 344. Width is given up in that order: the length first, then the labels, then
  // Select all.
  const std::vector<Case> cases{
      {m, 760, {true, true, true}},        // everything
      {m, 759, {true, false, true}},       // no room for the length
      {m, 700, {true, false, true}},       // exactly wide
      {m, 699, {false, false, true}},      // icons; count block + 144 still fits
      {m, 344, {false, false, true}},
      {m, 343, {false, false, false}},     // Select all gives way too
      {noAll, 760, {true, true, false}},   // everything selected: no Select all
      {noLength, 2000, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(fitSelectionBar(c.measure, c.width), c.fit);
  }
}

TEST(ToolbarRules, MeasuringFollowsTextsAndTheTextScale) {
  // Three of ten books are selected, five hours long, not all finished, not all transcribed, and
  // no bulk action is running.
  SelectionSummary s{3, 10, std::chrono::hours(5), false, false, std::nullopt};
  const auto normal = measureSelectionBar(s, false);
  EXPECT_TRUE(normal.hasSelectAll);
  EXPECT_GT(normal.lengthBlock, 8);
  EXPECT_EQ(measureSelectionBar(s, true).lengthBlock, 0) << "compact shows no length";
  const auto large = measureSelectionBar(s, false, 1.5);
  {
    // The braces end the larger scale here. The measurements further down are compared with the
    // normal one and would come out too large if it were still in force.
    const kit::ScopedTextScale larger(1.5);
    EXPECT_EQ(measureSelectionBar(s, false), large) << "the window's text size is the default";
  }
  EXPECT_GT(large.actions, normal.actions);
  EXPECT_GT(large.countBlock, normal.countBlock);
  // A width that is wide at the normal size is icon-only at the larger one.
  const qreal width = normal.countBlock + normal.actions;
  // The width equals the count block plus the actions exactly, and the limit is inclusive, as with
  // 700 in the cases above. At scale 1.5 both parts are wider, so the same width falls short.
  EXPECT_TRUE(fitSelectionBar(normal, width).wide);
  EXPECT_FALSE(fitSelectionBar(large, width).wide);
  s.allFinished = true;
  s.allTranscribed = true;
  EXPECT_GT(measureSelectionBar(s, false).actions, normal.actions) << "the longer labels";
  // All ten of ten are now selected, so there is nothing left for Select all to add.
  s.selectedCount = 10;
  EXPECT_FALSE(measureSelectionBar(s, false).hasSelectAll);
  // The two summaries differ in length and in both flags but not in the selected count, so equal
  // blocks show that the count block depends on none of those.
  EXPECT_EQ(measureSelectionBar(s, false).countBlock, measureSelectionBar(SelectionSummary{10, 10, std::nullopt, false, false, std::nullopt}, false).countBlock);
}

TEST_F(ToolbarTest, BrowseBarSearchesSortsAndSelects) {
  ToolbarInputs in = inputsFor(stateWith({{LibraryFilter::all, 1234}}, LibraryFilter::all, LibrarySort::title));
  make(in);
  ASSERT_NE(rig.shown("browse-bar"), nullptr);
  EXPECT_EQ(rig.shown("selection-bar"), nullptr);
  auto* edit = toolbar->searchEdit();
  EXPECT_EQ(edit->placeholderText(), "Search titles, authors and readers");
  EXPECT_NE(rig.shown("library-search-keycap"), nullptr);
  EXPECT_EQ(rig.find("library-search")->width(), 380);
  // The keys arrive one at a time and each reports the whole text so far. A delay or merging of
  // searches inside the toolbar would break this expectation.
  QTest::keyClicks(edit, "du");
  EXPECT_EQ(calls.log, (QStringList{"search:d", "search:du"}));
  // Emptied so that the next comparison can be for exact equality and would catch a stray extra
  // report.
  calls.log.clear();

  auto* sort = pressable("library-sort");
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->toolTip(), "Sort: Title");
  sort->activate();
  QApplication::processEvents();
  ASSERT_NE(toolbar->sortMenu(), nullptr);
  QStringList items;
  for (LibrarySort s : sortMenuOrder()) {
    // Menu items are found by object name, built from the same sort name that the callback writes
    // to the log.
    auto* item = toolbar->sortMenu()->findChild<QWidget*>("sort-" + desktoplibrary::sortName(s));
    ASSERT_NE(item, nullptr);
    items << item->accessibleName();
  }
  EXPECT_EQ(items, (QStringList{"Recently played", "Recently added", "Title", "Author", "Length", "Progress"}));
  EXPECT_EQ(toolbar->sortMenu()->findChild<QWidget*>("sort-title")->accessibleDescription(), "selected");
  // Choosing the current sort again still reports it (the page resets its direction).
  dynamic_cast<kit::VnPressable*>(toolbar->sortMenu()->findChild<QWidget*>("sort-title"))->activate();
  QApplication::processEvents();
  EXPECT_EQ(calls.log, QStringList{"sort:title"});
  // The menu may be deleted or merely hidden once a sort is chosen; either counts as closed.
  EXPECT_TRUE(!toolbar->sortMenu() || !toolbar->sortMenu()->isVisible());

  pressable("library-select")->activate();
  EXPECT_EQ(calls.log.last(), "select-mode");
  // Pressing Select just reports the wish. The button turns to Done when the page feeds the new
  // mode back through setInputs, a part the test plays here.
  in.selectMode = true;
  toolbar->setInputs(in);
  EXPECT_EQ(dynamic_cast<kit::VnSecondaryButton*>(rig.shown("library-select"))->accessibleName(), "Done");
  const QImage grab = toolbar->grab().toImage();
  EXPECT_FALSE(grab.isNull());
}

// The filter row lies on the toolbar's own canvas, in either theme: nothing
// behind the tabs paints the toolkit's window colour.
TEST_F(ToolbarTest, TheFilterRowShowsTheToolbarsCanvasBehindItsTabs) {
  make(inputsFor(stateWith({{LibraryFilter::all, 3}, {LibraryFilter::inProgress, 1}})));
  QWidget* scroller = toolbar->findChild<QWidget*>("library-filter-scroll");
  ASSERT_NE(scroller, nullptr);
  const QImage grab = toolbar->grab().toImage();
  // The sample lies 12 pixels in from the right end of the row and must fall past the last tab;
  // with wider tabs it would hit one of them. It is mapped to the toolbar because the picture was
  // taken from there.
  const QPoint behind = scroller->mapTo(toolbar, QPoint(scroller->width() - 12, scroller->height() / 2));
  EXPECT_EQ(QColor(grab.pixel(behind)), desktoptheme::VnContext::vn(toolbar).canvas);
}

// The search field's key cap has the faint border of the theme it stands in:
// in the dark theme a border colour that lost its transparency drew a white
// frame, brighter than any text of the bar.
TEST_F(ToolbarTest, TheSearchKeyCapKeepsTheFaintBorderOfEitherTheme) {
  make(inputsFor(stateWith({{LibraryFilter::all, 3}})));
  // The theme is replaced on a window that is already showing, so the cap also has to follow a
  // change of theme, not just start out right.
  for (const desktoptheme::VnPalette* palette : {&desktoptheme::VnPalette::dark(), &desktoptheme::VnPalette::light()}) {
    desktoptheme::installVnTheme(rig.window.get(), desktoptheme::buildVnTheme(*palette));
    QApplication::processEvents();
    QWidget* cap = rig.shown("library-search-keycap");
    ASSERT_NE(cap, nullptr);
    // The picture is cut out of the toolbar rather than taken of the cap alone, so that a
    // translucent border is blended with the canvas under it, as on screen.
    const QImage shot = toolbar->grab(QRect(cap->mapTo(toolbar, QPoint(0, 0)), cap->size()))
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    // The cap's sides at half height are its border alone; it must stay
    // nearer the canvas than the cap's own faint text.
    const auto distance = [&](QColor c) {
      const QColor bg = palette->canvas;
      return std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue());
    };
    const int mid = shot.height() / 2;
    // Takes the stronger of the two sides, so one faint side cannot hide a bright one.
    const int side = std::max(distance(QColor(shot.pixel(0, mid))), distance(QColor(shot.pixel(shot.width() - 1, mid))));
    // Half the distance of the muted text is the limit. If that text stood 300 away from the
    // canvas, a border at 149 would pass and one at 150 would fail.
    EXPECT_LT(side, distance(palette->textMuted) / 2) << (palette->brightness == theme::Brightness::dark ? "dark" : "light");
  }
}

TEST_F(ToolbarTest, CompactSearchFillsTheWidth) {
  ToolbarInputs in = inputsFor(stateWith({}));
  in.compact = true;
  make(in, 870);
  EXPECT_EQ(toolbar->searchEdit()->placeholderText(), "Search");
  EXPECT_EQ(rig.shown("library-search-keycap"), nullptr);
  // 380 is the field's width in the full bar, so anything above it shows that the compact field
  // has stretched.
  EXPECT_GT(rig.find("library-search")->width(), 380);
}

TEST_F(ToolbarTest, FilterTabsCountAndPress) {
  ToolbarInputs in = inputsFor(stateWith({{LibraryFilter::all, 1234}, {LibraryFilter::finished, 7}, {LibraryFilter::missingFile, 0}},
                             LibraryFilter::missingFile));
  make(in);
  EXPECT_EQ(rig.shown("filter-all")->accessibleName(), "All, 1,234");
  EXPECT_EQ(rig.shown("filter-finished")->accessibleName(), "Finished, 7");
  ASSERT_NE(rig.shown("filter-missingFile"), nullptr) << "kept while chosen at count 0";
  EXPECT_EQ(rig.shown("filter-missingFile")->accessibleDescription(), "selected");
  pressable("filter-finished")->activate();
  EXPECT_EQ(calls.log, QStringList{"filter:finished"});
  // The press alone did not change the chosen tab. Once the page's new filter arrives, the
  // missing-file tab has neither a count nor the choice to keep it and drops out.
  in.state.query.filter = LibraryFilter::finished;
  toolbar->setInputs(in);
  QApplication::processEvents();
  EXPECT_EQ(rig.shown("filter-missingFile"), nullptr);
  // Left and Right walk the tabs; Enter presses the focused one.
  rig.window->activateWindow();
  // Qt gives the application a focus widget just while one of its windows is active, so without
  // this wait the key presses below would have no target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
  rig.shown("filter-all")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  // The count map has no entry for this filter, yet its tab is there and takes the focus.
  EXPECT_EQ(QApplication::focusWidget(), rig.shown("filter-inProgress"));
  calls.log.clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(calls.log, QStringList{"filter:inProgress"});
  EXPECT_EQ(rig.shown("filter-notTranscribed"), nullptr);
}

TEST_F(ToolbarTest, SelectionBarShowsCountsActionsAndBusyState) {
  ToolbarInputs in = inputsFor(stateWith({{LibraryFilter::all, 1234}}));
  // 1204 of 1234 books are selected and the length is unset. The presence of a summary is what
  // swaps the browse bar for the selection bar.
  in.summary = SelectionSummary{1204, 1234, std::nullopt, false, false, std::nullopt};
  make(in, 1400);
  ASSERT_NE(rig.shown("selection-bar"), nullptr);
  EXPECT_EQ(rig.shown("browse-bar"), nullptr);
  EXPECT_EQ(dynamic_cast<kit::VnTextButton*>(rig.shown("selection-all"))->accessibleName(), "Select all 1,234");
  EXPECT_EQ(rig.shown("selection-length"), nullptr) << "lengths of unloaded books are unknown";
  EXPECT_EQ(rig.shown("bulk-finished")->accessibleName(), "Mark finished");
  EXPECT_EQ(rig.shown("bulk-transcribe")->accessibleName(), "Transcribe");
  // Pressed in this order so that one log comparison checks that each button reaches its own
  // callback. The finished button reports "finished" because the selection is not yet all
  // finished.
  for (const char* key : {"selection-clear", "selection-all", "bulk-finished", "bulk-transcribe", "bulk-delete"}) {
    pressable(key)->activate();
  }
  EXPECT_EQ(calls.log, (QStringList{"clear", "all", "finished", "transcribe", "delete"}));
  calls.log.clear();

  // A running delete together with both flags set: the flags change two labels, while the running
  // action makes its own button busy and locks the others.
  in.summary = SelectionSummary{2, 1234, std::chrono::hours(3), true, true, desktoplibrary::BulkAction::delete_};
  toolbar->setInputs(in);
  EXPECT_EQ(rig.shown("bulk-finished")->accessibleName(), "Mark unfinished");
  EXPECT_EQ(rig.shown("bulk-transcribe")->accessibleName(), "Transcribe again");
  ASSERT_NE(rig.shown("selection-length"), nullptr);
  EXPECT_TRUE(dynamic_cast<kit::VnSecondaryButton*>(rig.shown("bulk-delete"))->busy());
  for (const char* key : {"selection-all", "bulk-finished", "bulk-transcribe", "bulk-delete"}) {
    EXPECT_FALSE(pressable(key)->isActionable()) << key;
  }
  // Clearing stays possible while a bulk action runs, so a user can leave the selection without
  // waiting for it.
  pressable("selection-clear")->activate();
  EXPECT_EQ(calls.log, QStringList{"clear"});
  EXPECT_FALSE(toolbar->grab().toImage().isNull());
}

TEST_F(ToolbarTest, TheBarsCrossFadeUnlessMotionIsReduced) {
  ToolbarInputs in = inputsFor(stateWith({{LibraryFilter::all, 50}}));
  make(in);
  in.summary = SelectionSummary{1, 50, std::nullopt, false, false, std::nullopt};
  toolbar->setInputs(in);
  EXPECT_EQ(rig.shown("selection-bar")->graphicsEffect(), nullptr) << "reduced motion: no fade";
  // Turns motion back on for this window. The fade is decided when the bars swap, so this has to
  // come before the inputs that bring the browse bar back.
  theme::provideDisplaySettings(rig.window.get(), {false, false});
  in.summary.reset();
  toolbar->setInputs(in);
  QWidget* browse = rig.shown("browse-bar");
  ASSERT_NE(browse, nullptr);
  EXPECT_NE(browse->graphicsEffect(), nullptr) << "the browse bar fades in";
  // The effect must be gone when the fade ends, so that the bar is drawn directly again. The wait
  // is generous because the fade runs in real time.
  EXPECT_TRUE(test::waitUntil([&] { return browse->graphicsEffect() == nullptr; }, std::chrono::seconds(3)));
}

TEST_F(ToolbarTest, ANarrowSelectionBarFallsBackToIcons) {
  ToolbarInputs in = inputsFor(stateWith({{LibraryFilter::all, 50}}));
  in.summary = SelectionSummary{3, 50, std::chrono::hours(1), false, false, std::nullopt};
  in.compact = true;
  make(in, 520);
  // A layout whose minimum is too wide could push the window past the requested size, and the
  // checks below would then say nothing about a narrow bar.
  ASSERT_EQ(rig.window->width(), 520);
  auto* icon = dynamic_cast<kit::VnIconButton*>(rig.shown("bulk-delete"));
  ASSERT_NE(icon, nullptr) << "icon-only";
  EXPECT_EQ(icon->toolTip(), "Delete");
  EXPECT_EQ(rig.shown("selection-length"), nullptr);
  const auto measure = measureSelectionBar(*in.summary, true);
  // Whether Select all fits depends on the widths of the fonts in use, so the expectation comes
  // from the rule and the bar's real width instead of a fixed answer.
  EXPECT_EQ(rig.shown("selection-all") != nullptr, fitSelectionBar(measure, rig.find("selection-bar")->width()).showSelectAll);
  in.summary->selectedCount = 50;
  toolbar->setInputs(in);
  EXPECT_EQ(rig.shown("selection-all"), nullptr) << "all selected";
}

}  // namespace
}  // namespace vn::libraryscreen
