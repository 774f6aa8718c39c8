// Views that follow the window: styled labels and painted lines taking the
// colours of a new theme, or of the window they are placed in after being
// built; the dialogs over a window found topmost first and given the focus;
// a scrolled page kept in place while a part of it is built again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/text/label_style.h"
#include "desktop/ui/kit/layout/scroll_keeper.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/overlays/window_dialogs.h"
#include "tests/support/wait_until.h"

namespace vn::kit {
namespace {

using desktoptheme::VnPalette;
using desktoptheme::VnType;

// Styles made earlier from another palette are left as they are. Calling this a second time on the
// same window is how the tests switch its theme while its views are alive.
void setTheme(QWidget& window, const VnPalette& palette) {
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(palette));
}

// The lightest pixel of a grab: the text's, on a dark background.
int lightest(QWidget* w) {
  // The widget is painted off screen at its current size, so it must have been laid out first. An
  // empty picture skips both loops and gives 0.
  const QImage shot = w->grab().toImage();
  int best = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) best = std::max(best, qGray(shot.pixel(x, y)));
  return best;
}

// Each view is built with a light style, yet the colours expected later come from the palette of
// the window's theme. A style therefore has to be traced back to its role in the palette, not just
// applied as a fixed colour.
TEST(FollowTheme, StyledLabelsAndPaintedLinesTakeTheNewThemesColours) {
  QWidget window;
  setTheme(window, VnPalette::light());
  auto* column = new QVBoxLayout(&window);
  const VnType light(VnPalette::light());
  auto* label = makeStyledLabel(QStringLiteral("Title"), light.h1(), &window);
  // The muted colour replaces the body style's own, so this label checks that a second palette
  // role is followed and not turned into the primary text colour.
  auto* muted = makeStyledLabel(QStringLiteral("Byline"), light.body().withColor(VnPalette::light().textMuted), &window);
  auto* line = new VnEllipsisText(QStringLiteral("A line painted by the kit"), light.body(), &window);
  column->addWidget(label);
  column->addWidget(muted);
  column->addWidget(line);
  window.resize(400, 200);
  window.show();
  // The painted line gets its size from the layout once the window is shown, and the later grab
  // depends on that size.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  setTheme(window, VnPalette::dark());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), VnPalette::dark().textPrimary);
  EXPECT_EQ(muted->palette().color(QPalette::WindowText), VnPalette::dark().textMuted);
  // An ellipsis text paints itself and has no label palette to read, so its pixels are measured
  // instead. Grey runs from 0 to 255, and light-theme text left dark would stay well below 200.
  EXPECT_GT(lightest(line), 200) << "the painted line is light on the dark canvas";
  setTheme(window, VnPalette::light());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), VnPalette::light().textPrimary) << "and back";

  // Built before it was placed (with the light type), then put under a dark window.
  QWidget dark;
  setTheme(dark, VnPalette::dark());
  // The label has no parent, and the theme installed last is the dark one, although the style
  // passed in is light and the first window is light again. The dark colour must be found without
  // any window above it.
  auto* loose = makeStyledLabel(QStringLiteral("Continue listening"), light.h1());
  EXPECT_EQ(loose->palette().color(QPalette::WindowText), VnPalette::dark().textPrimary)
      << "a view without a window reads the window's theme";
  auto* late = new QLabel(QStringLiteral("Later"));
  applyTextStyle(*late, light.body());
  // The style was applied while the label had no parent, so being placed under a window has to
  // make it read its colour from there.
  late->setParent(&dark);
  EXPECT_EQ(late->palette().color(QPalette::WindowText), VnType(VnPalette::dark()).body().color) << "placed later";
  // This label was given no parent, so nothing else would delete it. The other one belongs to the
  // dark window and goes with it.
  delete loose;
}

TEST(WindowDialogs, TheTopmostShownDialogIsFoundAndTakesTheFocus) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A widget has the keyboard focus only while its window is active, so the focus checks below
  // depend on this.
  QApplication::setActiveWindow(&window);
  field->setFocus();
  EXPECT_EQ(topWindowDialog(&window), nullptr);
  auto* first = new QWidget(&window);
  // The mark is what tells a dialog from any other child. The unmarked widget made below is
  // created last and so lies above both dialogs, yet it must be passed over.
  markWindowDialog(first);
  first->show();
  auto* second = new QWidget(&window);
  markWindowDialog(second);
  second->show();
  second->raise();
  auto* plain = new QWidget(&window);
  plain->show();
  EXPECT_EQ(topWindowDialog(&window), second) << "the last raised, not a widget that is no dialog";
  // Raising changes the order of the siblings without creating anything, so the answer must come
  // from the present stacking and not from the order in which dialogs were opened.
  first->raise();
  EXPECT_EQ(topWindowDialog(&window), first);
  first->hide();
  EXPECT_EQ(topWindowDialog(&window), second) << "a hidden one is not open";

  // The dialog has no control inside yet, so the focus must land on the dialog widget itself.
  focusWindowDialog(second);
  EXPECT_TRUE(vn::test::waitUntil([&] { return second->hasFocus(); })) << "away from the field behind";
  auto* inside = new QLineEdit(second);
  // A child added to a parent that is already visible stays hidden until it is shown, and a hidden
  // field could not take the focus.
  inside->show();
  inside->setFocus();
  ASSERT_TRUE(vn::test::waitUntil([&] { return inside->hasFocus(); }));
  focusWindowDialog(second);
  EXPECT_TRUE(inside->hasFocus()) << "a control inside keeps it";
}

// Deleting the rows shrinks the page for a moment, which can pull the scroll value down with the
// range. The test checks that the old value is back after the new rows are laid out.
TEST(ScrollKeeperTest, APartBuiltAgainLeavesThePageWhereItWasAndAnAnswerIsBroughtIntoView) {
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* part = new QWidget(page);
  auto* partColumn = new QVBoxLayout(part);
  QWidget* content = nullptr;
  const auto rebuild = [&](int rows) {
    // The keeper is made before the old rows go and lives to the end of the lambda, so its scope
    // covers both the deletion and the refill. On the first call the part is not in a scroll area
    // yet, and that must do no harm.
    const ScrollKeeper keep(part);
    // The first call deletes a null pointer, which does nothing. Later calls remove the old rows
    // at once, along with their layout and labels.
    delete content;
    content = new QWidget(part);
    auto* lines = new QVBoxLayout(content);
    for (int i = 0; i < rows; ++i) lines->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), content));
    partColumn->addWidget(content);
  };
  rebuild(60);
  column->addWidget(part);
  area.setWidget(page);
  area.resize(300, 200);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // The range must reach past 400 before that value is set, because a scroll bar clamps a larger
  // value to its maximum.
  ASSERT_TRUE(vn::test::waitUntil([&] { return area.verticalScrollBar()->maximum() > 500; }));
  area.verticalScrollBar()->setValue(400);
  rebuild(60);
  // Layout changes arrive as posted events, so the new range is known only after these have run.
  QApplication::processEvents();
  EXPECT_TRUE(vn::test::waitUntil([&] { return area.verticalScrollBar()->value() == 400; })) << "not back at the top";

  area.verticalScrollBar()->setValue(0);
  // The labels are found in the order they were added, so the last is row 59 at the foot of the
  // page, out of sight while the value is 0.
  auto* answer = content->findChildren<QLabel*>().back();
  bringIntoView(answer);
  EXPECT_TRUE(vn::test::waitUntil([&] {
    // The label's corner is translated into the viewport's coordinates, so the check asks for the
    // whole label to be visible, not just one edge.
    const QRect shown(answer->mapTo(area.viewport(), QPoint(0, 0)), answer->size());
    return area.viewport()->rect().contains(shown);
  }));
}

}  // namespace
}  // namespace vn::kit
