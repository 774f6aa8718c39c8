// The number comparison offscreen: the time left and its spoken warnings,
// the panel's running and over states, its keys, the digits' geometry at a
// large text scale, and the named text.
#include "desktop/features/phone/pairing/compare_panel.h"
#include "desktop/features/phone/parts/named_text.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "tests/desktop/features/phone/phone_screen_fixture.h"

#include <QAccessible>
#include <QTest>
#include <QTextDocument>

namespace vn::phone::testing {
namespace {

// A time left is rounded up to whole seconds, so 0 appears only when nothing is left: 1 ms still
// reads as 1, and 30'001 ms reads as 31. A deadline 5 s in the past is held at 0 instead of going
// negative.
TEST(CompareTimeLeftTest, SecondsAreRoundedUpAndWarnAtAMinuteAndAtThirty) {
  const QDateTime at = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
  struct Case {
    qint64 leftMs;
    int seconds;
  } cases[] = {{30'000, 30}, {30'001, 31}, {1, 1}, {0, 0}, {-5'000, 0}, {60'000, 60}, {60'001, 61}};
  for (const Case& c : cases) EXPECT_EQ(CompareTimeLeft::secondsLeft(at.addMSecs(c.leftMs), at), c.seconds) << c.leftMs;

  // The texts go by band: 1 to 30 seconds gives the thirty second text, 31 to 60 the minute text,
  // and 0 or 61 gives none. A text stays the same through its whole band, so 1 second left still
  // says "30 seconds left", and a changed text means a new band was entered. Being able to extend
  // adds words only to the thirty second text.
  struct Warning {
    int seconds;
    bool canExtend;
    std::optional<QString> text;
  } warnings[] = {
      {30, true, QStringLiteral("30 seconds left. Choose More time if you need it.")},
      {1, true, QStringLiteral("30 seconds left. Choose More time if you need it.")},
      {30, false, QStringLiteral("30 seconds left.")},
      {31, true, QStringLiteral("1 minute left.")},
      {60, false, QStringLiteral("1 minute left.")},
      {61, true, std::nullopt},
      {0, true, std::nullopt},
  };
  for (const Warning& w : warnings) {
    EXPECT_EQ(CompareTimeLeft::thresholdText(w.seconds, w.canExtend), w.text) << w.seconds << " " << w.canExtend;
  }
}

// Speaking depends on the text differing from the last one kept, not on the seconds themselves.
// The test moves the clock by hand and calls rebuild() to make the widget read it again.
TEST_F(PhoneScreenTest, AWarningIsSpokenOnceItFirstHoldsNeverAtTheFirstBuild) {
  start();
  int moreTime = 0;
  // 45 s lies inside the minute band, so a warning already holds when the widget is built. That is
  // the case that must stay silent.
  CompareTimeLeft left(*registry, now.addSecs(45), true, [&] { ++moreTime; }, window.get());
  settle();
  // The first text is stored although nobody heard it. Without that, the next rebuild inside the
  // same band would take it for a new warning and speak it.
  EXPECT_EQ(left.lastSpoken(), "1 minute left.") << "stored";
  EXPECT_TRUE(announcer->announced.empty()) << "but not spoken: it held at the first build";
  auto* live = left.findChild<QWidget*>(QStringLiteral("phone-time-left-live"));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->accessibleName(), "1 minute left.");
  EXPECT_EQ(left.findChild<QLabel*>(QStringLiteral("phone-time-left"))->text(), "Time left 0:45");
  // The button exists from the start and is only hidden, so findChild finds it in both states.
  // isVisibleTo(&left) asks whether it would show if its parent did, which works here although the
  // test never shows the window.
  EXPECT_FALSE(left.findChild<QWidget*>(QStringLiteral("phone-more-time"))->isVisibleTo(&left));

  now = now.addSecs(15);  // 30 s left
  left.rebuild();
  settle();
  EXPECT_EQ(announcer->announced, (std::vector<QString>{"30 seconds left. Choose More time if you need it."}));
  EXPECT_TRUE(left.findChild<QWidget*>(QStringLiteral("phone-more-time"))->isVisibleTo(&left));
  // The press is made directly through activate(), which needs no shown window or mouse position.
  static_cast<kit::VnPressable*>(left.findChild<QWidget*>(QStringLiteral("phone-more-time")))->activate();
  EXPECT_EQ(moreTime, 1);

  // More time: 120 s from now. With 60 s left the minute warning is spoken
  // again, since the last one was the 30 s warning.
  left.setInputs(now.addSecs(120), true);
  // At 120 s no band applies. The widget then leaves both the last spoken text and the live
  // region's label alone, and the checks below depend on that.
  settle();
  EXPECT_EQ(announcer->announced.size(), 1u) << "61 s and more: no warning";
  EXPECT_EQ(live->accessibleName(), "30 seconds left. Choose More time if you need it.") << "the live region keeps its label";
  now = now.addSecs(60);
  left.rebuild();
  settle();
  // The last text kept is the thirty second one, so the minute text counts as new although it was
  // already stored at the first build.
  EXPECT_EQ(announcer->announced.back(), "1 minute left.");
}

// Here the thirty second band is never reached before the extension, so the minute text stored at
// the first build is still the last one. Passing through a stretch without a warning does not
// clear it, and reaching 60 s again says nothing.
TEST_F(PhoneScreenTest, MoreTimeAtFortyFiveSecondsDoesNotRepeatTheMinuteWarning) {
  start();
  CompareTimeLeft left(*registry, now.addSecs(45), true, [] {}, window.get());
  left.setInputs(now.addSecs(120), true);
  now = now.addSecs(60);
  left.rebuild();
  settle();
  EXPECT_TRUE(announcer->announced.empty()) << "still the last warning";
  // 120 s less 60 s and 30 s leaves 30 s, the first moment at which the text differs from the
  // stored one.
  now = now.addSecs(30);
  left.rebuild();
  settle();
  EXPECT_EQ(announcer->announced, (std::vector<QString>{"30 seconds left. Choose More time if you need it."}));
  now = now.addSecs(20);
  // After 110 of the 120 seconds, ten seconds from now is the same deadline as before. Only the
  // permission to extend changes, which drops the second sentence and so makes a new text.
  left.setInputs(now.addSecs(10), false);
  settle();
  EXPECT_EQ(announcer->announced.back(), "30 seconds left.") << "a new text, spoken";
}

// Each row gives the inputs and what must show. The parts' own columns describe a running panel;
// once the panel is over, the checks expect them hidden whatever the column says.
TEST_F(PhoneScreenTest, ThePanelRunsUntilItsTimeIsUpAndShowsTheLastTryFromTwoFailures) {
  start();
  struct Case {
    const char* what;
    // Seconds from now, negative for a deadline already past. With no value the panel has no
    // countdown and does not count as over.
    std::optional<qint64> deadlineSecs;
    int failures;
    bool over;
    bool lastTry;
    bool timeLeft;
  } cases[] = {
      {"running", 90, 0, false, false, true},
      {"no deadline", std::nullopt, 1, false, false, false},
      {"two failures", 90, 2, false, true, true},
      {"deadline passed", -1, 0, true, false, true},
  };
  for (const Case& c : cases) {
    CompareInputs in{QStringLiteral("Ann"), QStringLiteral("123456"),
                     c.deadlineSecs ? std::optional(now.addSecs(*c.deadlineSecs)) : std::nullopt, true, c.failures};
    // A panel lives for one round of the loop and leaves the window when it is destroyed, so the
    // rows do not disturb each other.
    ComparePanel panel(*registry, in, [] {}, [] {}, [] {}, window.get());
    settle();
    EXPECT_EQ(panel.over(), c.over) << c.what;
    // A part that was not built counts as hidden, so the check does not care whether the panel
    // hides a part or leaves it out.
    auto visible = [&panel](const char* key) {
      auto* w = panel.findChild<QWidget*>(QString::fromLatin1(key));
      return w && w->isVisibleTo(&panel);
    };
    EXPECT_EQ(visible("phone-codes-match"), !c.over) << c.what;
    EXPECT_EQ(visible("phone-last-try"), c.lastTry && !c.over) << c.what;
    EXPECT_EQ(visible("phone-time-left"), c.timeLeft && !c.over) << c.what;
    if (c.lastTry) {
      EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("phone-last-try"))->text(),
                "You can try once more. After that, wait 5 minutes.");
    }
  }
}

// The panel must notice the deadline by itself: the wait only moves the clock, 10 ms at each poll,
// and calls neither rebuild() nor setInputs(). With 30 ms to go the third poll reaches the
// deadline.
TEST_F(PhoneScreenTest, ThePanelGoesOverAtItsDeadlineAndComesBackWithMoreTime) {
  start();
  ComparePanel panel(*registry, {QStringLiteral("Ann"), QStringLiteral("123456"), now.addMSecs(30), false, 0}, [] {},
                     [] {}, [] {}, window.get());
  EXPECT_FALSE(panel.over());
  ASSERT_TRUE(test::waitUntil([&] {
    now = now.addMSecs(10);
    return panel.over();
  }));
  // Being over is not a final state. It follows the current deadline, so later inputs must bring
  // the panel back.
  panel.setInputs({QStringLiteral("Ann"), QStringLiteral("123456"), now.addSecs(120), true, 0});
  EXPECT_FALSE(panel.over()) << "a new deadline: running again";
}

// A comparison must be decided on purpose. The panel takes the first focus itself, so an Enter
// pressed too early reaches no button.
TEST_F(PhoneScreenTest, EnterOnThePanelDecidesNothingButOnAButtonItDoes) {
  start();
  showWindow();
  int matched = 0, differed = 0;
  ComparePanel panel(*registry, {QStringLiteral("Ann"), QStringLiteral("123456"), now.addSecs(90), true, 0},
                     [&] { ++matched; }, [&] { ++differed; }, [] {}, window.get());
  panel.show();
  settle();
  ASSERT_EQ(QApplication::focusWidget(), &panel) << "the panel itself, not a button";
  // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both have to be tried.
  QTest::keyClick(&panel, Qt::Key_Return);
  QTest::keyClick(&panel, Qt::Key_Enter);
  // Both counters only go up, so a sum of 0 proves that neither callback ran.
  EXPECT_EQ(matched + differed, 0);
  auto* match = panel.findChild<QWidget*>(QStringLiteral("phone-codes-match"));
  match->setFocus(Qt::TabFocusReason);
  QTest::keyClick(match, Qt::Key_Return);
  EXPECT_EQ(matched, 1);
  EXPECT_EQ(differed, 0);
  EXPECT_GE(match->width(), ComparePanel::kButtonMinWidth);
}

// The sizes grow in proportion to the text scale: a cell is 29.04 wide at scale 1 and 58.08 at
// scale 2. The inner block ends the doubled scale before the second set of digits is built.
TEST_F(PhoneScreenTest, DigitsAreOneSpokenElementSizedByTheTextScale) {
  start();
  {
    kit::ScopedTextScale scale(2.0);
    SasDigits digits(QStringLiteral("123456"), window.get());
    EXPECT_NEAR(digits.cellWidth(), 58.08, 1e-9);
    EXPECT_NEAR(digits.groupGap(), 52.8, 1e-9);
    EXPECT_NEAR(digits.cellGap(), 10.56, 1e-9);
    digits.resize(digits.sizeHint());
    const auto cells = digits.cellRects();
    // Cells 2 and 3 are the last of the first group and the first of the second, so the distance
    // between them is the group gap, not the smaller cell gap.
    EXPECT_NEAR(cells[3].left() - cells[2].right(), 52.8, 1e-6) << "the groups side by side";
    // At 200 px one group still fits, 3 × 58.08 + 2 × 10.56 = 195.36, but both do not. The second
    // group then starts at 44 × 2 × 1.15 + 8 = 109.2.
    digits.resize(200, digits.heightForWidth(200));
    EXPECT_NEAR(digits.cellRects()[3].top(), 44 * 2 * 1.15 + 8, 1e-6) << "the second group wraps 4 × k below";
  }
  SasDigits digits(QStringLiteral("428019"), window.get());
  EXPECT_NEAR(digits.cellWidth(), 29.04, 1e-9);
  EXPECT_EQ(digits.objectName(), "phone-sas-digits");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&digits);
  ASSERT_NE(a, nullptr);
  // The spaces make the digits separate words instead of one large number, and the comma parts the
  // two groups.
  EXPECT_EQ(a->text(QAccessible::Name), "4 2 8, 0 1 9");
  digits.resize(digits.sizeHint());
  grab(&digits, "sas-digits");
}

// With no space in the name, word wrapping alone has no place to break it. The test checks the
// label's minimum size, its place in the panel and the drawn text separately, since a label can
// fit while its text runs past the edge.
TEST_F(PhoneScreenTest, ALongPhoneNameStaysInsideThePanel) {
  start();
  showWindow();
  // The longest name a phone may give, of wide letters with no space to wrap at.
  const QString name(64, QChar(u'W'));
  ComparePanel panel(*registry, {name, QStringLiteral("123456"), now.addSecs(90), true, 0}, [] {}, [] {}, [] {},
                     window.get());
  // heightForWidth() gives -1 for a widget whose height does not depend on its width; 600 is used
  // then.
  panel.setGeometry(0, 0, ComparePanel::kMaxWidth, panel.heightForWidth(ComparePanel::kMaxWidth) > 0
                                                       ? panel.heightForWidth(ComparePanel::kMaxWidth)
                                                       : 600);
  panel.show();
  settle();
  NamedText* check = nullptr;
  for (QLabel* label : panel.findChildren<QLabel*>())
    if (auto* named = dynamic_cast<NamedText*>(label)) check = named;
  ASSERT_NE(check, nullptr);
  // A layout does not normally make a label narrower than this hint, so a hint wider than the
  // panel would push the panel's contents out.
  EXPECT_LE(check->minimumSizeHint().width(), ComparePanel::kMaxWidth);
  const QRect inPanel(check->mapTo(&panel, QPoint(0, 0)), check->size());
  // QRect::right() is the last column inside the rectangle, left + width - 1, hence the - 1 on the
  // panel's side.
  EXPECT_LE(inPanel.right(), panel.width() - 1);
  // What the label draws is no wider than the label.
  QTextDocument drawn;
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WordWrap);  // as a label wraps: at word boundaries only
  drawn.setDefaultTextOption(wrap);
  drawn.setDocumentMargin(0);
  drawn.setDefaultFont(check->font());
  drawn.setHtml(check->text());
  // The label's own HTML is laid out again at the label's inner width. A run that cannot be broken
  // makes idealWidth() larger than that width, which is how overflow is detected; the 1 px below
  // allows for rounding.
  drawn.setTextWidth(check->contentsRect().width());
  EXPECT_LE(drawn.idealWidth(), check->contentsRect().width() + 1);
  EXPECT_EQ(check->accessibleName(), "Check that " + name + " shows the same 6 numbers.") << "read out whole";
  EXPECT_TRUE(check->toolTip().contains(name)) << "and shown whole on hover";
}

// The three parts are the text before the name, the name, and the text after it. Only the middle
// one is emphasised and escaped.
TEST_F(PhoneScreenTest, NamedTextJoinsItsPartsAndEmphasisesTheName) {
  start();
  // An empty name leaves both neighbouring spaces in place, so the joined text has two in a row.
  NamedText empty({QStringLiteral("Check that "), QString(), QStringLiteral(" shows the same 6 numbers.")},
                  desktoptheme::VnType(desktoptheme::VnPalette::light()).body(), window.get());
  EXPECT_EQ(empty.accessibleName(), "Check that  shows the same 6 numbers.");
  NamedText named({QStringLiteral("Pairing a new phone replaces "), QStringLiteral("<b>Ann</b>"), QStringLiteral(".")},
                  desktoptheme::VnType(desktoptheme::VnPalette::light()).body(), window.get());
  EXPECT_TRUE(named.text().contains("font-weight:500")) << named.text().toStdString();
  EXPECT_TRUE(named.text().contains("&lt;b&gt;Ann&lt;/b&gt;")) << "a name is text, never markup";
  // The accessible name is plain text, so it carries the name as given, without the escapes that
  // the HTML needs.
  EXPECT_EQ(named.accessibleName(), "Pairing a new phone replaces <b>Ann</b>.");
}

}  // namespace
}  // namespace vn::phone::testing
