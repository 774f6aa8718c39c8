// What screen readers are told of the kit's painted controls: read from the
// accessibility tree of real widgets offscreen, and acted on through it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/controls/vn_segmented.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/controls/vn_slider.h"
#include "desktop/ui/kit/controls/vn_toggle.h"

namespace vn::kit {
namespace {

using desktoptheme::VnPalette;

// Qt keeps the interface and owns it, so callers must not delete the pointer.
QAccessibleInterface* node(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

// A control without an action interface yields an empty list, so the tests can ask whether an
// action is offered without handling that case themselves.
QStringList actions(QWidget* w) {
  QAccessibleActionInterface* a = node(w)->actionInterface();
  return a ? a->actionNames() : QStringList{};
}

// Performs the action by name without checking that it is offered, which lets a test try a press
// on a disabled control. A failed assertion leaves only this helper, not the test that called it.
void act(QWidget* w, const QString& name) {
  QAccessibleActionInterface* a = node(w)->actionInterface();
  ASSERT_NE(a, nullptr);
  a->doAction(name);
}

struct SemanticsFixture : ::testing::Test {
  QWidget window;
  void SetUp() override {
    // The theme is installed on the window before any control joins it, since the controls take
    // their theme from the window they sit in.
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(VnPalette::light()));
    window.resize(400, 300);
  }
  template <class W>
  W* add(W* w) {
    // Hands the control to the window, which then deletes it. setParent hides a widget, so show()
    // has to come after it.
    w->setParent(&window);
    w->show();
    return w;
  }
};

TEST_F(SemanticsFixture, EveryButtonIsAPushButtonThatAReaderCanPress) {
  int pressed = 0;
  // All five buttons share one counter, so a button that fired twice or not at all would throw off
  // the expected number.
  const auto press = [&] { ++pressed; };
  auto* icon = add(new VnIconButton(icons::book, QStringLiteral("Play (Space)")));
  auto* text = add(new VnTextButton(QStringLiteral("See all")));
  auto* primary = add(new VnPrimaryButton(QStringLiteral("Add audiobook")));
  auto* secondary = add(new VnSecondaryButton(QStringLiteral("Discover")));
  auto* plain = add(new VnPressable);
  // A plain pressable has no text or tooltip to be named by, so its name has to be given.
  plain->setSemanticLabel(QStringLiteral("Resume"));
  icon->setOnPressed(press);
  text->setOnPressed(press);
  primary->setAction(press);
  secondary->setAction(press);
  plain->setOnPressed(press);
  struct Case {
    QWidget* widget;
    const char* name;
  } cases[] = {{icon, "Play (Space)"}, {text, "See all"}, {primary, "Add audiobook"}, {secondary, "Discover"},
               {plain, "Resume"}};
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* a = node(c.widget);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromLatin1(c.name));
    EXPECT_FALSE(a->state().disabled);
    EXPECT_TRUE(a->state().focusable);
    EXPECT_FALSE(a->state().checkable);
    EXPECT_TRUE(actions(c.widget).contains(QAccessibleActionInterface::pressAction()));
    act(c.widget, QAccessibleActionInterface::pressAction());
    // The expected count goes up by one per case, which demands exactly one call for each press.
    EXPECT_EQ(pressed, ++expected);
  }
}

TEST_F(SemanticsFixture, AButtonWithoutAnActionOrBusyIsDisabledAndCannotBePressed) {
  int pressed = 0;
  // No handler is set on this button, and that alone has to make it read as disabled.
  auto* icon = add(new VnIconButton(icons::skipForward(30), QStringLiteral("No next chapter")));
  EXPECT_TRUE(node(icon)->state().disabled);
  EXPECT_FALSE(actions(icon).contains(QAccessibleActionInterface::pressAction()));
  // The press is sent although it is not offered. The action interface itself must still exist, as
  // act() asserts.
  act(icon, QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, 0);

  auto* save = add(new VnPrimaryButton(QStringLiteral("Save")));
  save->setAction([&] { ++pressed; });
  EXPECT_FALSE(node(save)->state().disabled);
  // Busy blocks the button but keeps its action: after setBusy(false) the next press works without
  // the action being set again.
  save->setBusy(true);
  EXPECT_TRUE(node(save)->state().disabled);
  EXPECT_TRUE(node(save)->state().busy);
  act(save, QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, 0);
  save->setBusy(false);
  EXPECT_FALSE(node(save)->state().busy);
  act(save, QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, 1);
}

TEST_F(SemanticsFixture, TheSwitchIsACheckBoxThatTogglesThroughItsOwner) {
  auto* toggle = add(new VnToggle);
  toggle->setLabel(QStringLiteral("Show notifications"));
  std::vector<bool> asked;
  // The switch reports the value it is asked to take, and the owner answers with setValue. After
  // the first toggle the stored value is true, so the second one asks for false.
  toggle->setOnChanged([&](bool v) {
    asked.push_back(v);
    toggle->setValue(v);
  });
  QAccessibleInterface* a = node(toggle);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Show notifications"));
  EXPECT_TRUE(a->state().checkable);
  EXPECT_FALSE(a->state().checked);
  // A switch offers toggle and not press, so a reader announces a change of state instead of a
  // plain click.
  EXPECT_TRUE(actions(toggle).contains(QAccessibleActionInterface::toggleAction()));
  EXPECT_FALSE(actions(toggle).contains(QAccessibleActionInterface::pressAction()));
  act(toggle, QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_TRUE(node(toggle)->state().checked);
  act(toggle, QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
  EXPECT_FALSE(node(toggle)->state().checked);
}

TEST_F(SemanticsFixture, TheSliderTellsItsValueAndRangeAndAReaderSetsItAsAPressWould) {
  auto* slider = add(new VnSlider);
  slider->setMaximum(200);
  slider->setStep(5);
  slider->setValue(120);
  // The spoken text is supplied by the owner beside the numeric value; the slider does not derive
  // the percent sign itself.
  slider->setSemantics(QStringLiteral("Volume"), QStringLiteral("120%"));
  // The three callbacks write into one list, so their order is checked along with their values.
  std::vector<std::string> calls;
  slider->setOnChangeStart([&](double v) { calls.push_back("start " + std::to_string(int(v))); });
  slider->setOnChanged([&](double v) {
    calls.push_back("changed " + std::to_string(int(v)));
    slider->setValue(v);
  });
  slider->setOnChangeEnd([&](double v) { calls.push_back("end " + std::to_string(int(v))); });
  QAccessibleInterface* a = node(slider);
  EXPECT_EQ(a->role(), QAccessible::Slider);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Volume"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("120%"));
  QAccessibleValueInterface* value = a->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 120);
  EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
  EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 200);
  EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 5);

  // Snapped to the step and kept inside the range, as the pointer's values are.
  value->setCurrentValue(63.0);
  // 63 / 5 = 12.6 rounds to 13 steps, which is 65. One value set by a reader runs through start,
  // change and end like a whole drag, so an owner that acts only at the end still hears of it.
  EXPECT_EQ(calls, (std::vector<std::string>{"start 65", "changed 65", "end 65"}));
  EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 65);
  calls.clear();
  value->setCurrentValue(900.0);
  EXPECT_EQ(calls, (std::vector<std::string>{"start 200", "changed 200", "end 200"}));

  // A value the owner passes beyond the range is told within it.
  slider->setValue(250);
  // The owner's 250 is held to the maximum of 200 when it is told, so a reader does not hear a
  // value outside the stated range.
  EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 200);
  // Minimum and maximum are now both 0. Setting a value must then call nobody, not even with a
  // clamped 0.
  slider->setMaximum(0);
  EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 0);
  calls.clear();
  value->setCurrentValue(10.0);
  EXPECT_TRUE(calls.empty()) << "a slider with no range has nothing to set";
}

TEST_F(SemanticsFixture, SegmentsAreRadioChoicesInANamedGroup) {
  auto* view = add(new VnSegmentedView);
  view->setGroupLabel(QStringLiteral("Layout"));
  std::vector<int> chosen;
  // A function builds the list because it is handed over twice, first with Flow chosen and later
  // with Page. Book is declared first but comes last in the order returned.
  const auto segments = [] {
    SegmentSpec book;
    book.label = QStringLiteral("Book");
    book.enabled = false;
    SegmentSpec flow, page;
    flow.label = QStringLiteral("Flow");
    page.label = QStringLiteral("Page");
    return std::vector<SegmentSpec>{flow, page, book};
  };
  // The second argument is the index of the chosen segment, here Flow.
  view->setSegments(segments(), 0);
  view->setOnChanged([&](int i) { chosen.push_back(i); });
  QAccessibleInterface* group = node(view);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Layout"));
  // Asserted before the loop, which would otherwise ask for children that are not there.
  ASSERT_EQ(group->childCount(), 3);
  const bool checked[] = {true, false, false};
  const bool disabled[] = {false, false, true};
  const char* names[] = {"Flow", "Page", "Book"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    QAccessibleInterface* segment = group->child(i);
    EXPECT_EQ(segment->role(), QAccessible::RadioButton);
    EXPECT_EQ(segment->text(QAccessible::Name), QString::fromLatin1(names[i]));
    EXPECT_TRUE(segment->state().checkable);
    EXPECT_EQ(segment->state().checked, checked[i]);
    EXPECT_EQ(segment->state().disabled, disabled[i]);
  }
  QAccessibleActionInterface* page = group->child(1)->actionInterface();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  page->doAction(QAccessibleActionInterface::toggleAction());
  // Toggling a segment only tells the owner which index was asked for; the choice shown changes
  // when the owner passes the segments again.
  EXPECT_EQ(chosen, std::vector<int>{1});
  // A disabled segment may have no action interface at all or one that lacks toggle; either
  // passes.
  QAccessibleActionInterface* book = group->child(2)->actionInterface();
  EXPECT_FALSE(book && book->actionNames().contains(QAccessibleActionInterface::toggleAction()));

  // The owner's answer is read as the new choice.
  view->setSegments(segments(), 1);
  // The tree is queried afresh, so the check does not depend on the earlier segment interfaces
  // outliving setSegments.
  EXPECT_FALSE(node(view)->child(0)->state().checked);
  EXPECT_TRUE(node(view)->child(1)->state().checked);
}

TEST_F(SemanticsFixture, RowsMenuItemsAndBarsSayWhatTheyAre) {
  auto* row = add(new VnPressableRow);
  row->setSemanticLabel(QStringLiteral("Chapter 2"));
  // The handler does nothing, but having one is what makes the row something a reader can press.
  row->setOnPressed([] {});
  EXPECT_EQ(node(row)->role(), QAccessible::ListItem);
  EXPECT_FALSE(node(row)->state().selected);
  row->setSelected(true);
  EXPECT_TRUE(node(row)->state().selectable);
  EXPECT_TRUE(node(row)->state().selected);

  auto* item = add(new VnMenuItem(icons::info, QStringLiteral("Settings")));
  item->setOnPressed([] {});
  EXPECT_EQ(node(item)->role(), QAccessible::MenuItem);
  EXPECT_TRUE(actions(item).contains(QAccessibleActionInterface::pressAction()));

  auto* bar = add(new VnProgressBar);
  // The bar takes a fraction of 1 and tells it as a percentage, so 0.42 reads as 42 of 100.
  bar->setValue(0.42);
  EXPECT_EQ(node(bar)->role(), QAccessible::ProgressBar);
  ASSERT_NE(node(bar)->valueInterface(), nullptr);
  EXPECT_DOUBLE_EQ(node(bar)->valueInterface()->currentValue().toDouble(), 42);
  EXPECT_DOUBLE_EQ(node(bar)->valueInterface()->maximumValue().toDouble(), 100);
}

TEST_F(SemanticsFixture, AGivenRoleAndCheckedStateWinAndAStayingButtonReadsPressed) {
  auto* chip = add(new VnPressable);
  chip->setSemanticLabel(QStringLiteral("Monday"));
  chip->setOnPressed([] {});
  // Giving a checked state turns an ordinary button into a checkable one that offers toggle. Its
  // role stays Button, and pressed follows the checked state, so clearing it also clears pressed.
  setSemanticChecked(chip, true);
  EXPECT_EQ(node(chip)->role(), QAccessible::Button);
  EXPECT_TRUE(node(chip)->state().checkable);
  EXPECT_TRUE(node(chip)->state().checked);
  EXPECT_TRUE(node(chip)->state().pressed);
  EXPECT_TRUE(actions(chip).contains(QAccessibleActionInterface::toggleAction()));
  setSemanticChecked(chip, false);
  EXPECT_FALSE(node(chip)->state().pressed);

  auto* tab = add(new VnPressable);
  tab->setOnPressed([] {});
  // The role set here replaces the Button that a pressable has by default. Selected is a separate
  // state from checked, so the tab still offers press.
  setSemanticRole(tab, QAccessible::PageTab);
  setSemanticSelected(tab, true);
  EXPECT_EQ(node(tab)->role(), QAccessible::PageTab);
  EXPECT_TRUE(node(tab)->state().selected);
  EXPECT_TRUE(actions(tab).contains(QAccessibleActionInterface::pressAction()));
}

}  // namespace
}  // namespace vn::kit
