// Toast timing, the standard card and the spoken text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_toast.h"

namespace vn::kit {
namespace {

using namespace std::chrono_literals;

// How long a step may take on a loaded machine before it counts as missing.
constexpr int kPatience = 5000;

// Null and empty parts are dropped before joining. A part that already ends in a question mark,
// exclamation mark or ellipsis is followed by a space alone, any other by a full stop and a space.
// The last part gets nothing added.
TEST(SpokenToastTextTest, JoinsPartsLikeSentences) {
  const struct {
    std::vector<std::optional<QString>> parts;
    const char* text;
  } rows[] = {
      {{QString("Saved"), QString("Book info updated.")}, "Saved. Book info updated."},
      {{QString("Move it?"), QString("It stays in the library.")}, "Move it? It stays in the library."},
      {{QString("Scanning…"), QString("Please wait")}, "Scanning… Please wait"},
      {{QString("Done!"), std::nullopt, QString(""), QString("Undo")}, "Done! Undo"},
      {{std::nullopt, QString(""), QString("Only")}, "Only"},
      {{}, ""},
  };
  // The expected texts are decoded as UTF-8 because the ellipsis takes more than one byte.
  for (const auto& r : rows) EXPECT_EQ(spokenToastText(r.parts), QString::fromUtf8(r.text));
}

struct ToastFixture : ::testing::Test {
  QWidget window;
  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    window.resize(800, 600);
    window.show();
  }
  // Toasts are direct children of the window. An entry can report itself removed while its object
  // still exists, so those are left out of the count.
  int toasts() {
    int n = 0;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* t = dynamic_cast<VnToastEntry*>(w); t && !t->removed()) ++n;
    return n;
  }
};

// With a fade of 200 ms and a life of 300 ms, the steps are due at 200, 500 and 700 ms. Each lower
// bound allows 10 ms less for timer rounding.
TEST_F(ToastFixture, FadesInAfterTheFadeAndIsRemovedAfterItsLife) {
  QElapsedTimer clock;
  clock.start();
  // The short life overrides the default of 4000 ms. The guarded pointer turns null if the entry
  // is deleted, which the waits below rely on.
  QPointer<VnToastEntry> entry = showVnToastCard(&window, [](QWidget* p, auto) { return new QLabel("card", p); }, 300ms);
  ASSERT_TRUE(entry);
  EXPECT_EQ(VnToastOptions{}.duration, 4000ms);
  EXPECT_TRUE(entry->cardHidden()) << "inserted hidden";
  EXPECT_EQ(entry->geometry().top(), VnToastEntry::kMarginTop);
  // One pixel of tolerance covers the rounding of the centre, which is expected at 400.
  EXPECT_NEAR(entry->geometry().center().x(), window.width() / 2, 1);
  // Each step is awaited and then checked against its earliest moment, so a
  // loaded machine that delivers timers late cannot fail the test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry || !entry->cardHidden(); }, kPatience));
  EXPECT_GE(clock.elapsed(), 190) << "shown from the fade duration on";
  ASSERT_TRUE(entry);
  // The wait also ends when the entry is gone, so the condition does not reach through a null
  // pointer. The assertion two lines on then tells the two outcomes apart.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry || entry->cardHidden(); }, kPatience));
  EXPECT_GE(clock.elapsed(), 490) << "fades out after 200 + 300 ms";
  ASSERT_TRUE(entry);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !entry || entry->removed(); }, kPatience));
  EXPECT_GE(clock.elapsed(), 690) << "removed once the fade-out is over";
}

TEST_F(ToastFixture, AClickOnTheCardsTextReachesTheControlUnderItButItsButtonsStayItsOwn) {
  // A page button where the toast shows: top centre, below the top margin.
  auto* under = new VnPrimaryButton(QStringLiteral("Add audiobook"), &window);
  int pressed = 0;
  under->setAction([&] { ++pressed; });
  // The button spans 200 to 600 and is thus centred on 400 like the card, so the two overlap.
  under->setGeometry(200, VnToastEntry::kMarginTop, 400, 80);
  under->show();
  QPointer<VnToastEntry> entry = showVnToast(&window, QStringLiteral("Saved"), {.message = QStringLiteral("Book info updated.")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return entry && !entry->cardHidden(); }, kPatience));
  QLabel* title = nullptr;
  for (QLabel* l : entry->findChildren<QLabel*>())
    if (l->text() == "Saved") title = l;
  ASSERT_NE(title, nullptr);
  // This confirms that the text really lies over the button. Without it, a change of layout could
  // make the click below miss for the wrong reason.
  ASSERT_TRUE(under->geometry().contains(title->mapTo(&window, title->rect().center())));
  QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
  EXPECT_EQ(pressed, 1) << "the text of the card is no button";
  EXPECT_FALSE(entry->cardHidden()) << "and the toast stays";

  auto* dismiss = entry->findChild<QWidget*>(QStringLiteral("toast-dismiss"));
  ASSERT_NE(dismiss, nullptr);
  // The button of the card takes this click itself: the count stays at 1 and the card is hidden as
  // the click returns.
  QTest::mouseClick(dismiss, Qt::LeftButton, {}, dismiss->rect().center());
  EXPECT_EQ(pressed, 1) << "the card's own button is not passed on";
  EXPECT_TRUE(entry->cardHidden());
}

TEST_F(ToastFixture, ALongTitleIsCutToAFewLinesAndReadWhole) {
  // The cut to 500 applies to the repeated words alone: 46 times 11 characters is 506, cut to 500,
  // and the 8 of the first word bring the title to 508.
  const QString title = QStringLiteral("Deleted ") + QStringLiteral("Long title ").repeated(46).left(500);
  QPointer<VnToastEntry> entry = showVnToast(&window, title, {.message = QStringLiteral("More words ").repeated(40)});
  ASSERT_TRUE(entry);
  // The posted layout work has to run before the height is read.
  QApplication::processEvents();
  QLabel* shown = nullptr;
  for (QLabel* l : entry->findChildren<QLabel*>())
    if (l->text().startsWith("Deleted ")) shown = l;
  ASSERT_NE(shown, nullptr);
  // The character is the ellipsis, which shows that the title was cut and did not simply fit.
  EXPECT_TRUE(shown->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(shown->toolTip(), title) << "whole on hover";
  // A few lines of title and of message with the card's padding: far from
  // the whole page a 500-character title would cover.
  EXPECT_LE(entry->height(), 280);
  EXPECT_TRUE(entry->card()->accessibleName().startsWith(title)) << "read out whole";
}

TEST_F(ToastFixture, ActionDismissesFirstThenRuns) {
  bool ran = false;
  QPointer<VnToastEntry> entry;
  VnToastOptions options;
  options.actionLabel = "Try again";
  options.message = "Check the drive.";
  // The callback captures the pointer by reference because the entry does not exist yet. It is
  // filled in by the call below, well before the action can run.
  options.onAction = [&] {
    EXPECT_TRUE(entry->cardHidden()) << "hidden before the action runs";
    ran = true;
  };
  entry = showVnToast(&window, "Couldn't look in that folder", options);
  // The card starts out hidden, so the check inside the callback would mean nothing unless the
  // card had been shown first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry->cardHidden(); }, kPatience));
  auto* action = entry->findChild<VnTextButton*>("toast-action");
  ASSERT_NE(action, nullptr);
  action->activate();
  // The action runs within the activation itself, with no wait for the fade-out.
  EXPECT_TRUE(ran);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !entry || entry->removed(); }, kPatience));
  // The button may have been deleted together with its entry, so finding none is accepted too.
  auto* dismiss = window.findChild<VnIconButton*>("toast-dismiss");
  EXPECT_TRUE(dismiss == nullptr || dismiss->toolTip() == "Dismiss");
}

// A label without a callback would be a button that does nothing, and a callback without a label
// could not be shown. Either one alone leaves the action out.
TEST_F(ToastFixture, ActionNeedsBothLabelAndCallbackAndToastsStack) {
  VnToastOptions label;
  label.actionLabel = "Undo";
  VnToastOptions callback;
  callback.onAction = [] {};
  auto* onlyLabel = showVnToast(&window, "Saved", label);
  auto* onlyCallback = showVnToast(&window, "Saved", callback);
  EXPECT_EQ(onlyLabel->findChild<QWidget*>("toast-action"), nullptr);
  EXPECT_EQ(onlyCallback->findChild<QWidget*>("toast-action"), nullptr);
  // The unused label is not spoken either.
  EXPECT_EQ(onlyLabel->card()->accessibleName(), "Saved");
  auto* dismiss = onlyLabel->findChild<VnIconButton*>("toast-dismiss");
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(dismiss->toolTip(), "Dismiss");
  EXPECT_EQ(toasts(), 2);
  EXPECT_EQ(onlyLabel->geometry().topLeft(), onlyCallback->geometry().topLeft()) << "same place, no offset";
  // Later children of a window are drawn above earlier ones, so the order of the list shows which
  // toast lies on top.
  EXPECT_EQ(window.children().indexOf(onlyCallback) > window.children().indexOf(onlyLabel), true) << "newer on top";
  dismiss->activate();
  // Both toasts have the default life of 4000 ms, so the drop to one comes from the dismissal, and
  // the other toast is left alone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return toasts() == 1; }, kPatience));
  EXPECT_EQ(toasts(), 1);
}

TEST_F(ToastFixture, ZeroDurationStillShowsForItsFades) {
  VnToastOptions options;
  options.duration = 0ms;
  options.fileName = "chapter_01.mp3";
  QElapsedTimer clock;
  clock.start();
  QPointer<VnToastEntry> entry = showVnToast(&window, "Saved", options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry || !entry->cardHidden(); }, kPatience));
  ASSERT_TRUE(entry) << "shown for the length of its fade";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !entry || entry->removed(); }, kPatience));
  // The life adds nothing here: 200 ms in, 0 ms shown and 200 ms out make 400 ms, less 10 ms for
  // timer rounding.
  EXPECT_GE(clock.elapsed(), 390) << "a fade in, then a fade out";
}

}  // namespace
}  // namespace vn::kit
