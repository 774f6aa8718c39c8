// What a screen reader hears on the insights screens: selected tabs and list
// rows, one node where a block's parts are only seen, and the notes on how
// the numbers are counted.
#include <QAccessible>
#include <QLabel>
#include <gtest/gtest.h>

#include "desktop/features/insights/books/book_insights_detail.h"
#include "desktop/features/insights/books/book_rows.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/insights_dashboard.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/cards/kpi_band.h"
#include "desktop/features/insights/charts/vn_heatmap.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "tests/support/scoped_time_zone.h"

namespace vn::insightsscreen {
namespace {

// Builds insights widgets on their own, without a page, library or registry, and asks Qt's
// accessibility interfaces what they report. The checks cover names, roles and the selected and
// invisible states, and for tables also the cell interfaces. Figures are passed straight to the
// widgets, so each expected sentence can be worked out from the arguments beside it. Checks on
// dates use a fixed day and, where a local time is formatted, the Berlin zone.
QAccessibleInterface* node(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

// Every widget inside `w` that a screen reader would walk.
std::vector<QWidget*> heardParts(QWidget* w) {
  std::vector<QWidget*> out;
  for (QWidget* c : w->findChildren<QWidget*>()) {
    if (!node(c)->state().invisible) out.push_back(c);
  }
  return out;
}

TEST(InsightsSemantics, TheChosenTabAndListRowReadAsSelected) {
  QWidget host;
  // The host owns the tabs. The first callback supplies each tab's words and the second, for a
  // choice by the user, does nothing here because the test selects by calling setSelected.
  auto* tabs = new CategoryTabs(
      TimeRange::all(), [](const TimeRange& r) { return rangeWords(r.kind).tab; }, [](const TimeRange&) {},
      QStringLiteral("range"), &host);
  for (int i = 0; i < 4; ++i) {
    const QAccessible::State s = node(tabs->tab(i))->state();
    EXPECT_TRUE(s.selectable) << i;
    // The state flag is a bit field, so it is turned into a bool before it is compared with one.
    EXPECT_EQ(bool(s.selected), i == 3) << "all time selects the fourth tab";
    EXPECT_EQ(node(tabs->tab(i))->role(), QAccessible::Button);
  }
  EXPECT_EQ(node(tabs->tab(3))->text(QAccessible::Name), "All time");
  EXPECT_EQ(node(tabs)->role(), QAccessible::Grouping);
  EXPECT_EQ(node(tabs)->text(QAccessible::Name), "Time range");
  // No tab stands for a custom period, so the earlier selection has to be cleared and not left on
  // all time.
  tabs->setSelected(TimeRange::custom({2024, 1, 1}, {2024, 2, 1}));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(node(tabs->tab(i))->state().selected) << "a custom period selects none";
  tabs->setSelected(TimeRange::last7Days());
  // Selecting a preset after the custom period works again, and the last 7 days are the first tab.
  EXPECT_TRUE(node(tabs->tab(0))->state().selected);

  // The share of 0.5 becomes "50% listened" at the end of the name. The row for Beta has no share
  // and carries the Removed chip instead.
  ListRow chosen({QStringLiteral("Alpha"), QStringLiteral("1 hr"), std::nullopt, nullptr, true, 0.5, false}, [] {});
  ListRow other({QStringLiteral("Beta"), QStringLiteral("2 hr"), std::nullopt, nullptr, false, std::nullopt, true}, [] {});
  EXPECT_TRUE(node(&chosen)->state().selected);
  EXPECT_FALSE(node(&other)->state().selected);
  EXPECT_EQ(node(&chosen)->text(QAccessible::Name), "Alpha, 1 hr, 50% listened");
  EXPECT_TRUE(heardParts(&chosen).empty()) << "its label says what the row shows";
  EXPECT_TRUE(heardParts(&other).empty()) << "the Removed chip included";
}

TEST(InsightsSemantics, BlocksWhosePartsAreOnlySeenReadAsOne) {
  StreakBars streak(3, 12);
  EXPECT_EQ(node(&streak)->text(QAccessible::Name), "Current run 3 days, best 12 days");
  EXPECT_TRUE(heardParts(&streak).empty()) << "the two rows are hidden";

  BookHeaderRow header(true);
  EXPECT_TRUE(node(&header)->state().invisible);
  EXPECT_TRUE(heardParts(&header).empty());
  HeatLegend legend;
  EXPECT_TRUE(node(&legend)->state().invisible);

  // 3'600'000 ms is one hour, the "1 hr listened" in the row's name. The author is passed as well
  // but is not part of that name.
  insights::BookTime book{QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("An Author"), false, 3'600'000, 1};
  BookRow row(book, std::nullopt, {2024, 6, 8}, true, 0, [] {});
  EXPECT_EQ(node(&row)->text(QAccessible::Name), "Alpha, 1 hr listened. Open details.");
  EXPECT_TRUE(heardParts(&row).empty());

  // A checkpoint row is one sentence: the rating, where, when and the note.
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  const LocalDate today{2024, 6, 8};
  QWidget host;
  // 5 minutes into a book of 60 is 8.3%, read as 8%. The spaces around the note must be gone both
  // from the spoken name and from the quoted label.
  insights::CheckpointPoint rated{QDateTime(QDate(2024, 6, 3), QTime(9, 0), Qt::LocalTime), 5 * 60'000, 4,
                                  QStringLiteral("  The storm  ")};
  QWidget* absorbed = makeCheckpointRow(rated, 3'600'000, today, &host);
  EXPECT_EQ(node(absorbed)->text(QAccessible::Name), "Absorbed, 4 of 5. At 8%, 5 min in. Mon 3 Jun. Note: The storm");
  EXPECT_TRUE(heardParts(absorbed).empty());
  bool quoted = false;
  // Looks at all labels and keeps any match, so the place of the note in the row does not matter.
  for (QLabel* l : absorbed->findChildren<QLabel*>()) quoted |= l->text() == QStringLiteral("\u201CThe storm\u201D");
  EXPECT_TRUE(quoted) << "the note shows in quotation marks";
  // 45 seconds of an hour is 1.25%, read as 1%. Less than a full minute is called "the start", a
  // missing score reads as "Skipped", and without a note the sentence ends at the date.
  insights::CheckpointPoint skipped{QDateTime(QDate(2024, 6, 3), QTime(9, 0), Qt::LocalTime), 45'000, std::nullopt, std::nullopt};
  EXPECT_EQ(node(makeCheckpointRow(skipped, 3'600'000, today, &host))->text(QAccessible::Name),
            "Skipped. At 1%, the start. Mon 3 Jun.");
}

TEST(InsightsSemantics, ATableGivesReadersItsRowsAndCells) {
  QWidget host;
  // The theme is installed on the host before the table is created as its child, so it is already
  // there when the table is built.
  desktoptheme::installVnTheme(&host, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  auto* table = new InsightTable({{"Day", "Minutes"}, {{"Mon", "12"}, {"Tue", "0"}, {"Wed", "45"}}, {1}}, &host);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Table);
  QAccessibleTableInterface* grid = iface->tableInterface();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->columnDescription(0), "Day");
  EXPECT_EQ(grid->columnDescription(1), "Minutes");
  // Three rows of two columns. The headings are not children; they are read through the column
  // descriptions.
  EXPECT_EQ(iface->childCount(), 6) << "only the cells, not the painted parts";
  QStringList heard;
  // Children run row by row, so the index is row * 2 + column: "Wed" is 4 and "45" is 5. Parent
  // and index have to lead back to the same place, or a reader could not move on from a cell.
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* cell = iface->child(i);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->parent(), iface);
    EXPECT_EQ(iface->indexOfChild(cell), i);
    heard << cell->text(QAccessible::Name);
  }
  EXPECT_EQ(heard, (QStringList{"Mon", "12", "Tue", "0", "Wed", "45"}));
  // Rows are counted from zero without the heading row, so row 2 is Wednesday.
  QAccessibleInterface* wed = grid->cellAt(2, 1);
  ASSERT_NE(wed, nullptr);
  // A reader may keep the pointer and compare it later, so a new interface for each call would
  // make one cell look like two.
  EXPECT_EQ(wed, grid->cellAt(2, 1)) << "a cell is the same interface each time";
  QAccessibleTableCellInterface* cell = wed->tableCellInterface();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->rowIndex(), 2);
  EXPECT_EQ(cell->columnIndex(), 1);
  EXPECT_EQ(cell->table(), iface);
  // The cell carries its column's heading as a description, so "45" can be understood without
  // going back to the top.
  EXPECT_EQ(wed->text(QAccessible::Description), "Minutes");
  // Row 3 is the first one past the end; the answer is null and not a cell of another row.
  EXPECT_EQ(grid->cellAt(3, 0), nullptr);
}

TEST(InsightsSemantics, TheNotesOnHowTheNumbersAreCounted) {
  DataNotes notes;
  EXPECT_EQ(notes.objectName(), "insights-data-notes");
  QStringList heard;
  QString heading;
  for (QLabel* l : notes.findChildren<QLabel*>()) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(l);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(l->accessibleDescription().isEmpty()) << "the role says it, not the description";
    // The role tells the heading from the notes. Any other label would land in the list and break
    // the comparison below, so a new note has to be added there too.
    if (iface->role() == QAccessible::Heading) heading = iface->text(QAccessible::Name);
    else heard << l->accessibleName();
  }
  EXPECT_EQ(heading, "How these numbers are counted");
  // The order counts: labels are compared in the order findChildren returns them. Each entry is
  // one whole note, its title and text together in a single accessible name.
  EXPECT_EQ(heard, (QStringList{
                       "Words read. Transcribed books count the words the narrator read. Books without a transcript are "
                       "estimated at 150 words a minute, and the totals say how many words are estimates.",
                       "Speed. A session keeps only the last speed you set, so speed figures are approximate.",
                       "Devices. Listening is not split by device: Varnolet does not record whether a session played on "
                       "your phone or on this computer.",
                   }));
}

}  // namespace
}  // namespace vn::insightsscreen
