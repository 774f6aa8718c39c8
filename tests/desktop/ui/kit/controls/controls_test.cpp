// The kit's buttons, toggle, bars and pane pieces, rendered offscreen and driven with QTest.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTest>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/panes/library_card_caption.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/paint/vn_drawn_icons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_toggle.h"
#include "shared/theme/display_settings.h"

namespace vn::kit {
namespace {

using desktoptheme::VnPalette;
using formatting::Duration;

// Gives each test a light-themed window to hold its widgets. Theme and display settings are
// installed on the window and not on the widgets, so a widget gets them only once show() has
// placed it there.
struct KitFixture : ::testing::Test {
  QWidget window;
  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(VnPalette::light()));
    window.resize(400, 300);
  }
  // Animated values then reach their end at once, which lets a test check them right after an
  // event without waiting.
  void reduceMotion(bool on) { theme::provideDisplaySettings(&window, {on, false}); }
  // Takes an unparented widget and hands it to the window, which deletes it at the end of the
  // test. Every widget goes to the same spot at its hinted size; they may overlap, since QTest
  // sends its events straight to the widget named.
  template <class W>
  W* show(W* w) {
    w->setParent(&window);
    w->move(20, 20);
    w->resize(w->sizeHint());
    window.show();
    // Changing the parent hides a widget, and showing a window that is already visible does not
    // bring it back, so a second widget in a test needs this call.
    w->show();
    return w;
  }
};

TEST_F(KitFixture, AnEmptyStatesBodyHasRoomForEveryWrappedLine) {
  // The unreadable-library text, at the widths a window gives it.
  const QString text = QStringLiteral("Varnolet could not read the library on this PC. Your books and progress are "
                                      "safe. Try again in a moment.");
  // The text gets the width less 32 px on each side, capped at 520: 900 gives 520, 420 gives 356
  // and 300 gives 236.
  for (int width : {900, 420, 300}) {
    SCOPED_TRACE(width);
    auto* state = new EmptyState(icons::exclamation, QStringLiteral("Your library didn't load"), text, {}, true);
    state->setParent(&window);
    state->setFixedWidth(width);
    // heightForWidth() gives a negative number when a widget's height does not depend on its
    // width; the size hint is used then.
    state->resize(width, state->heightForWidth(width) > 0 ? state->heightForWidth(width) : state->sizeHint().height());
    state->show();
    window.show();
    // Pending layout work has to run before the label's size means anything.
    QApplication::processEvents();
    auto* body = state->findChild<QLabel*>(QStringLiteral("empty-state-body"));
    ASSERT_NE(body, nullptr);
    EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "no wrapped line is cut";
    EXPECT_GT(body->height(), body->fontMetrics().height()) << "the text takes more than one line";
    // The body uses the room it has, up to its 520 px, instead of a narrow column.
    EXPECT_EQ(body->width(), std::min(520, width - 2 * 32));
    // Each width starts with a fresh widget, and the window does not gather old ones.
    delete state;
  }
}

TEST_F(KitFixture, IconButtonFillsScalesAndDisables) {
  reduceMotion(true);  // animations complete at once
  int pressed = 0;
  auto* b = show(new VnIconButton(icons::close, "Close"));
  b->setOnPressed([&] { ++pressed; });
  const auto& p = VnPalette::light();
  // contentRect() is the visible button alone; the widget itself is larger when it keeps room for
  // the focus ring.
  EXPECT_EQ(b->contentRect().size(), QSizeF(36, 36));
  EXPECT_EQ(b->toolTip(), "Close");
  // At rest the fill is fully transparent, so the background shows through.
  EXPECT_EQ(b->fillColor().alpha(), 0);
  EXPECT_EQ(b->iconColor(), p.textPrimary);

  QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_DOUBLE_EQ(b->scale(), 0.96);
  EXPECT_EQ(b->fillColor(), p.pressedFill);
  QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_EQ(pressed, 1);
  EXPECT_DOUBLE_EQ(b->scale(), 1.0);

  b->setActive(true);
  EXPECT_EQ(b->iconColor(), p.accent);
  // Active is still on here, and the icon turns from accent to onAccent: filled takes precedence,
  // as an accent icon would vanish on an accent fill. The radius of 18 is half of 36, which makes
  // the fill a circle.
  b->setFilled(true);
  EXPECT_EQ(b->borderRadius(), 18);
  EXPECT_EQ(b->iconColor(), p.onAccent);

  // No callback is set, and that alone disables the button: it dims, shows the plain arrow and
  // takes no focus.
  auto* off = show(new VnIconButton(icons::close, "Close"));
  EXPECT_EQ(off->iconOpacity(), 0.4);
  // The 0.4 multiplies the alpha the palette colour already has. QColor stores alpha as an
  // integer, hence the small tolerance.
  EXPECT_NEAR(off->iconColor().alphaF(), 0.4 * p.textPrimary.alphaF(), 1e-3);
  EXPECT_EQ(off->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(off->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(off, Qt::LeftButton);
  QTest::keyClick(off, Qt::Key_Space);
  EXPECT_EQ(pressed, 1) << "a disabled button cannot be activated";
}

TEST_F(KitFixture, IconButtonOnDarkAndAnimatedPress) {
  auto* b = show(new VnIconButton(icons::close, "Close"));
  // The theme stays light; the button only switches to the dock's colours, for its icon and, when
  // pressed, for its fill.
  b->setOnDark(true);
  b->setOnPressed([] {});
  const auto& p = VnPalette::light();
  EXPECT_EQ(b->iconColor(), p.dockText);
  QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
  // Motion is not reduced in this test, so right after the press the scale must still be on its
  // way down from 1.
  EXPECT_GT(b->scale(), 0.96) << "the press scale animates over 150 ms";
  // 150 ms on an idle machine; a loaded one may deliver the last frame later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return b->scale() == 0.96; }, 3000));
  EXPECT_DOUBLE_EQ(b->scale(), 0.96);
  EXPECT_EQ(b->fillColor(), p.dockHover);
  QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
}

TEST_F(KitFixture, FocusBorderShowsOnlyForKeyboardFocus) {
  auto* b = show(new VnIconButton(icons::close, "Close"));
  b->setOnPressed([] {});
  QApplication::setActiveWindow(&window);
  // A widget receives focus only while its window is active, so without this wait the focus checks
  // would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  b->setFocus(Qt::OtherFocusReason);
  EXPECT_FALSE(b->focusBorderVisible()) << "focus that comes with the window shows no border";
  b->clearFocus();
  // Focus is cleared first because setting it on a widget that already has it sends no new focus
  // event, and the new reason would go unseen.
  b->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(b->focusBorderVisible());
  QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_FALSE(b->focusBorderVisible()) << "a pointer press hides it";
  QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
  // The rendered ring: the outer pixel column left of the content is accent.
  b->clearFocus();
  b->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(b->focusBorderVisible());
  // The ring is read from the drawn picture, at half height so that the rounded corners are out of
  // the way.
  const QImage img = b->grab().toImage();
  const int y = img.height() / 2;
  EXPECT_EQ(img.pixelColor(0, y).rgb(), VnPalette::light().accent.rgb());
}

TEST_F(KitFixture, ToggleReportsTheOppositeAndNeverFlipsItself) {
  reduceMotion(true);
  std::vector<bool> reported;
  auto* t = show(new VnToggle);
  t->setOnChanged([&](bool v) { reported.push_back(v); });
  EXPECT_EQ(t->contentRect().size(), QSizeF(48, 32));
  QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
  QTest::keyClick(t, Qt::Key_Space);
  // Each report is the opposite of the current value. The owner does not call setValue(), so the
  // value stays false and both the click and the key report true; a toggle that flipped itself
  // would report false the second time.
  EXPECT_EQ(reported, (std::vector<bool>{true, true}));
  EXPECT_FALSE(t->value()) << "the owner ignored onChanged";
  EXPECT_EQ(t->knobPosition(), 0);

  const auto& p = VnPalette::light();
  EXPECT_EQ(t->trackFill(), p.canvas);
  EXPECT_EQ(t->knobColor(), p.textDisabled);
  t->setValue(true);
  EXPECT_EQ(t->knobPosition(), 1) << "reduced motion moves the knob at once";
  EXPECT_EQ(t->trackFill(), p.accent);
  EXPECT_EQ(t->knobColor(), p.onAccent);
  QTest::mouseMove(t, t->rect().center());
  // The hover state is set by an explicit enter event, so the check does not depend on where the
  // real pointer is.
  QEnterEvent enter(t->rect().center(), t->rect().center(), t->mapToGlobal(t->rect().center()));
  QCoreApplication::sendEvent(t, &enter);
  EXPECT_EQ(t->knobDiameter(), 14);
  EXPECT_EQ(t->trackFill(), p.accentPressed);
  reported.clear();
  QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
  // The value is now true, so the report is false.
  EXPECT_EQ(reported, std::vector<bool>{false});
}

TEST_F(KitFixture, ProgressBarsClampTheirValue) {
  auto* bar = show(new VnProgressBar);
  // Values are fractions and percent() is what is shown: 0.25 gives 25, anything outside 0 to 1
  // goes to the nearer end, and NaN counts as 0.
  const std::pair<double, double> rows[] = {{1.4, 100}, {-0.2, 0}, {0.25, 25}, {std::nan(""), 0}};
  for (const auto& [v, percent] : rows) {
    bar->setValue(v);
    EXPECT_DOUBLE_EQ(bar->percent(), percent) << v;
  }
  // At 100 px wide one pixel is one percent. Column 98 is therefore filled only by a nearly full
  // bar, and column 2 shows the track only when the bar is nearly empty.
  bar->resize(100, 4);
  bar->setValue(1.4);
  const QImage full = bar->grab().toImage();
  EXPECT_EQ(full.pixelColor(98, 2).rgb(), VnPalette::light().accent.rgb());
  bar->setValue(-0.2);
  const QImage empty = bar->grab().toImage();
  EXPECT_EQ(empty.pixelColor(2, 2).rgb(), VnPalette::light().border.rgb());

  TranscriptBar t;
  // The transcript bar clamps by itself, so callers may pass a fraction outside 0 to 1.
  t.setFraction(3);
  EXPECT_EQ(t.shownFraction(), 1);
  t.setFraction(-1);
  EXPECT_EQ(t.shownFraction(), 0);
}

TEST_F(KitFixture, BusyPrimaryButtonCannotBePressed) {
  int pressed = 0;
  auto* b = show(new VnPrimaryButton("Import"));
  b->setAction([&] { ++pressed; });
  const auto& p = VnPalette::light();
  EXPECT_EQ(b->style().background({}), p.accent);
  // The style answers for any set of states passed in, so hover and disabled colours can be
  // checked without moving a pointer.
  EXPECT_EQ(b->style().background({.hovered = true}), p.accentPressed);
  EXPECT_EQ(b->style().foreground({}), p.onAccent);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_EQ(pressed, 1);
  b->setBusy(true);
  EXPECT_FALSE(b->isActionable());
  // This asks with the button's real states, which shows that busy counts as disabled for the
  // colours as well as for the input.
  EXPECT_EQ(b->style().background(b->states()), p.accentDisabled);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  QTest::keyClick(b, Qt::Key_Return);
  EXPECT_EQ(pressed, 1);
  // The action survives being busy: the next click runs it with no second setAction().
  b->setBusy(false);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  EXPECT_EQ(pressed, 2);

  auto* s = show(new VnSecondaryButton("Delete"));
  // On a secondary button danger colours only the label; the pressed fill and the outline stay the
  // ordinary ones. Disabled is stronger than danger, so the label is then textDisabled.
  s->setDanger(true);
  s->setAction([] {});
  EXPECT_EQ(s->style().foreground({}), p.danger);
  EXPECT_EQ(s->style().background({.pressed = true}), p.pressedFill);
  EXPECT_EQ(s->style().outline({}), p.border);
  EXPECT_EQ(s->style().foreground({.disabled = true}), p.textDisabled);

  // A danger primary button is filled in the danger colour, its label on it.
  auto* d = show(new VnPrimaryButton("Delete"));
  d->setDanger(true);
  d->setAction([] {});
  EXPECT_EQ(d->style().background({}), p.danger);
  EXPECT_EQ(d->style().outline({}), p.danger);
  EXPECT_EQ(d->style().foreground({}), p.onAccent);
  // Only a visible change on hover is required here, not a particular shade.
  EXPECT_NE(d->style().background({.hovered = true}), p.danger);
  // Disabled again comes before danger: the fill is the same as on any other disabled primary
  // button.
  EXPECT_EQ(d->style().background({.disabled = true}), p.accentDisabled);
  // Beside the label, inside the focus ring's margin.
  const QImage drawn = d->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(8, drawn.height() / 2).rgb(), p.danger.rgb());
}

TEST_F(KitFixture, MenuItemsTextButtonsAndPills) {
  auto* item = show(new VnMenuItem(icons::warning, "Remove from library"));
  item->setOnPressed([] {});
  EXPECT_EQ(item->height(), 40);
  EXPECT_EQ(item->labelColor(), VnPalette::light().textPrimary);
  item->setDanger(true);
  EXPECT_EQ(item->labelColor(), VnPalette::light().danger);
  // An item with nothing to do is drawn greyed, icon and label.
  auto* off = show(new VnMenuItem(icons::warning, "Open read along"));
  off->setShortcut("Needs a transcript");
  EXPECT_EQ(off->labelColor(), VnPalette::light().textDisabled);
  const QImage greyed = off->grab().toImage();
  // Two flags are needed: one shows that something was drawn in the disabled colour, the other
  // that no icon, label or shortcut text kept its normal one.
  bool anyDisabledInk = false;
  bool anyPrimaryInk = false;
  for (int x = 0; x < greyed.width(); ++x) {
    for (int y = 0; y < greyed.height(); ++y) {
      // Only exact matches count. Pixels on the edge of a letter are blends and match neither
      // colour, so the check relies on the solid inside of the strokes.
      const QRgb c = greyed.pixel(x, y);
      anyDisabledInk = anyDisabledInk || c == VnPalette::light().textDisabled.rgb();
      anyPrimaryInk = anyPrimaryInk || c == VnPalette::light().textPrimary.rgb() || c == VnPalette::light().textMuted.rgb();
    }
  }
  EXPECT_TRUE(anyDisabledInk);
  EXPECT_FALSE(anyPrimaryInk);
  // Setting an action is enough to bring the normal colour back; there is no separate enable call.
  off->setOnPressed([] {});
  EXPECT_EQ(off->labelColor(), VnPalette::light().textPrimary);

  auto* text = show(new VnTextButton("Open"));
  text->setOnPressed([] {});
  // Set before the pointer enters, so that the hover amount reaches 1 at once instead of fading
  // in.
  reduceMotion(true);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(text, &enter);
  EXPECT_EQ(text->hoverAmount(), 1);

  auto* badge = show(makeVnBadge("New"));
  const QImage img = badge->grab().toImage();
  // Row 1 in the middle column lies above the letters and clear of the rounded ends, so it shows
  // the badge's fill.
  EXPECT_EQ(img.pixelColor(img.width() / 2, 1).rgb(), VnPalette::light().accent.rgb());
  auto* hint = show(makeKeyHint("Ctrl F"));
  EXPECT_GT(hint->sizeHint().width(), 16);
}

TEST_F(KitFixture, PanePiecesCarryTheirKeys) {
  auto* strip = show(new StatsStrip({{"books", "Books", "12"}, {"hours", "Hours", "40"}}));
  EXPECT_EQ(strip->objectName(), "stat-strip");
  // The object name is "stat-" followed by the entry's key, while the accessible name joins the
  // label and the value. Changing a label therefore leaves the lookup intact.
  auto* books = strip->findChild<QWidget*>("stat-books");
  ASSERT_NE(books, nullptr);
  EXPECT_EQ(books->accessibleName(), "Books, 12");
  EXPECT_NE(strip->findChild<QWidget*>("stat-hours"), nullptr);

  // The width passed in adds the Transcript column. Without it the header has three labels, as the
  // plain one below shows.
  auto* header = show(new ChapterTableHeader(120));
  EXPECT_EQ(header->objectName(), "chapter-table-header");
  EXPECT_EQ(header->height(), 36);
  QStringList texts;
  // findChildren() returns children in the order they were added, so the list checks the order of
  // the columns as well as their names.
  for (auto* l : header->findChildren<QLabel*>()) texts << l->text();
  EXPECT_EQ(texts, QStringList({"#", "Title", "Transcript", "Length"}));
  auto* plain = show(new ChapterTableHeader());
  EXPECT_EQ(plain->findChildren<QLabel*>().size(), 3);

  auto* avatar = show(new MonogramAvatar("AB", 72));
  // The typeface depends on the size: a 72 px avatar uses the serif face, a 32 px one the
  // interface face.
  EXPECT_EQ(avatar->monogramStyle().families.value(0), "Tienne");
  auto* small = show(new MonogramAvatar("AB", 32));
  EXPECT_EQ(small->monogramStyle().families.value(0), "Inter");
  EXPECT_EQ(small->contentRect().size(), QSizeF(32, 32)) << "no focus room without an action";
}

TEST_F(KitFixture, BrandImagesFollowTheBrightness) {
  auto* mark = show(new VnLogoMark(56));
  const QImage light = mark->shownImage();
  ASSERT_FALSE(light.isNull());
  auto* word = show(new VnWordmark(18));
  EXPECT_EQ(word->width(), 119);
  EXPECT_EQ(word->assetPath(), ":/assets/branding/wordmark-ink.png");
  // The theme is replaced while both widgets are alive, so they have to pick up the change
  // themselves; nothing here rebuilds them.
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(VnPalette::dark()));
  EXPECT_EQ(word->assetPath(), ":/assets/branding/wordmark-white.png");
  const QImage dark = mark->shownImage();
  const QPoint probe(light.width() / 2, light.height() / 3);
  const QColor a = light.pixelColor(probe);
  const QColor b = dark.pixelColor(probe);
  // The dark picture inverts the colour and keeps the alpha, so the shape and its soft edges stay
  // the same. A red of 30 would become 225.
  EXPECT_EQ(b.red(), 255 - a.red());
  EXPECT_EQ(b.alpha(), a.alpha());
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(VnPalette::light()));
  EXPECT_EQ(mark->shownImage(), light) << "the picture is decoded once; the dark one inverted a copy of it";
}

TEST_F(KitFixture, ScrollPageAddsTheDockInset) {
  auto* page = show(new VnScrollPage(24));
  EXPECT_EQ(page->bottomPadding(), 32);
  // The metrics arrive on the window after the page was built, so the page has to find them
  // through its parents and react to the change. The dock inset raises the bottom padding from 32
  // to 48.
  ShellMetrics::provide(&window, {1440, ShellMetrics::kDockInset});
  EXPECT_EQ(page->bottomPadding(), 48);
  // Read from the layout itself: the new padding must be applied there, not just returned by the
  // getter.
  EXPECT_EQ(page->widget()->layout()->contentsMargins().bottom(), 48);
  EXPECT_EQ(ShellMetrics::of(page).gutter(), 32);
  // The gutter follows the width: 32 at 1440 and 24 at 1100. The outer parentheses are needed
  // because the preprocessor would take the comma inside the braces as a separator.
  EXPECT_EQ((ShellMetrics{1100, 0}.gutter()), 24);
}

// The page's scroll bar is drawn in the window's theme: on the dark theme it
// is dark, not the light bar a style sheet would paint. Its thumb keeps the
// page's minimum length however long the page grows.
TEST_F(KitFixture, ScrollPageBarFollowsTheThemeAndKeepsItsThumb) {
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(VnPalette::dark()));
  auto* page = show(new VnScrollPage(0));
  // Keeps the bar present whatever the content's height, so there is something to draw and grab.
  page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  page->resize(200, 200);
  // 80000 px of content in a page 200 px high is 400 times too long. A thumb in proportion would
  // be about half a pixel, so the minimum length decides.
  page->widget()->setMinimumHeight(200 * 400);
  QScrollBar* bar = page->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_GE(bar->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, bar), VnScrollPage::kMinimumThumb);
  const QImage shot = bar->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The average over track and thumb together, from 0 for black to 1 for white, so no exact colour
  // is tied down.
  double lightness = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) lightness += shot.pixelColor(x, y).lightnessF();
  }
  lightness /= double(shot.width()) * shot.height();
  EXPECT_LT(lightness, 0.5) << "the bar is drawn light on the dark theme";
}

}  // namespace
}  // namespace vn::kit

namespace vn::kit {
namespace {

TEST(LibraryCardCaptionTest, StatusLineByEntry) {
  using std::chrono::seconds;
  LibraryCardCaptionData d;
  // 7380 s is 2h 3m. With 3600 s played, 3780 s remain, which is the 1h 3m of the row in progress.
  d.duration = std::chrono::duration_cast<Duration>(seconds(7380));
  d.position = std::chrono::duration_cast<Duration>(seconds(3600));
  // An unreachable folder comes before a missing file, and both replace the status text but leave
  // the progress bar. An import without a known fraction counts as 0 and still has a bar, unlike
  // the rows with nullopt, which have none.
  const struct {
    LibraryEntryStatus status;
    std::optional<double> fraction;
    bool missing, unreachable;
    const char* text;
    std::optional<double> bar;
  } rows[] = {
      {LibraryEntryStatus::importing, 0.42, false, false, "Adding, 42%", 0.42},
      {LibraryEntryStatus::importing, std::nullopt, false, false, "Adding, 0%", 0.0},
      {LibraryEntryStatus::importFailed, {}, false, false, "Couldn't be added", std::nullopt},
      {LibraryEntryStatus::finished, {}, false, false, "Finished", std::nullopt},
      {LibraryEntryStatus::inProgress, {}, false, false, "1h 3m left", 0.25},
      {LibraryEntryStatus::notStarted, {}, false, false, "2h 3m", std::nullopt},
      {LibraryEntryStatus::inProgress, {}, true, true, "Can't reach this folder", 0.25},
      {LibraryEntryStatus::inProgress, {}, true, false, "File missing", 0.25},
  };
  for (const auto& r : rows) {
    d.status = r.status;
    d.importFraction = r.fraction;
    // The same progress is set for every row, so a row without a bar lacks it because of its
    // status and not for want of a value.
    d.progress = 0.25;
    d.fileMissing = r.missing;
    d.folderUnreachable = r.unreachable;
    d.missingFileLine = "File missing";
    EXPECT_EQ(libraryCardStatusText(d), r.text);
    EXPECT_EQ(libraryCardProgress(d), r.bar) << r.text;
  }
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(VnPalette::dark()));
  // The other fields still hold the last row's values: a book in progress whose file is missing,
  // which must bring up the warning.
  d.fileMissing = true;
  auto* caption = new LibraryCardCaption(d, &window);
  EXPECT_NE(caption->findChild<QWidget*>("library-card-warning"), nullptr);
  EXPECT_EQ(caption->findChild<QWidget*>("library-card-status")->height(), 20);
}

TEST(TextFieldKeysTest, TypingKeysNeverReachAppShortcuts) {
  QWidget window;
  int played = 0;
  // These stand for the application's own shortcuts, and a play or activate key that is also typed
  // into a field is the case at issue.
  for (auto key : {Qt::Key_Space, Qt::Key_Return}) {
    auto* shortcut = new QShortcut(QKeySequence(key), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++played; });
  }
  auto* field = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  // Only this field gets the key handling; other stays plain, to show that the shortcuts do work
  // in this window.
  installTextFieldKeys(field);
  window.show();
  QApplication::setActiveWindow(&window);
  // Shortcuts of a window fire only while it is active. Without the wait a count of 0 would say
  // nothing about the field.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Space);
  QTest::keyClick(field, Qt::Key_Space, Qt::ShiftModifier);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(played, 0);
  // Both Space and Shift+Space are typed as text, hence two blanks; the keys are kept from the
  // shortcuts but not from the field.
  EXPECT_EQ(field->text(), "  ");
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(played, 1) << "a field without the wrapper lets Enter reach the shortcut";
}

TEST(KitIcons, AGlyphNoFontHasIsDrawnOrLeftOutNeverABox) {
  const auto draw = [](const std::function<void(QPainter&)>& paint) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p);
    return image;
  };
  // Counts pixels darker than middle grey, so faint edge smoothing on the white ground is not
  // taken for a drawing.
  const auto ink = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
  };
  // What the font machinery draws for a code point no font has.
  const auto asText = [&](char32_t cp) {
    return draw([cp](QPainter& p) {
      QFont f;
      f.setFamilies({QStringLiteral("Segoe Fluent Icons"), QStringLiteral("Segoe MDL2 Assets"), QStringLiteral("DejaVu Sans")});
      f.setPixelSize(24);
      p.setFont(f);
      p.setPen(Qt::black);
      // Many of these code points lie above 0xFFFF and need two QChar units, so the text is built
      // from UCS-4 and not from a single QChar.
      p.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    });
  };
  int missing = 0;
  // Folder, padlock, bin, pause, compass, circled exclamation mark, bell,
  // rosette and the solid variants of the sections' icons.
  for (const char32_t cp : {char32_t(0x1F4C1), char32_t(0x1F5C0), char32_t(0x1F512), char32_t(0x2421), char32_t(0x23F8),
                            char32_t(0x2316), char32_t(0x2757), icons::bell.codePoint, icons::rosette.codePoint,
                            icons::bellFilled.codePoint, icons::personCircle.codePoint,
                            icons::personCircleFilled.codePoint}) {
    if (iconInFont(VnIcon{cp})) continue;  // a font has it here: it is drawn from the font
    // Counts the checks that really ran, since fonts differ between machines; at 0 the test
    // reports itself as skipped instead of passed.
    ++missing;
    const QImage icon = draw([cp](QPainter& p) { paintIcon(p, VnIcon{cp}, QRectF(0, 0, 40, 40), 24, Qt::black); });
    EXPECT_GT(ink(icon), 20) << std::hex << unsigned(cp) << " is drawn by hand";
    // Ink alone is not enough, because the box drawn for a missing glyph is dark too; the icon
    // must also differ from that picture.
    EXPECT_NE(icon, asText(cp)) << std::hex << unsigned(cp) << " is not the font's missing-glyph box";
  }
  const char32_t unknown = 0x10FFFD;  // private use: no font, no drawing
  if (!iconInFont(VnIcon{unknown})) {
    // With neither a glyph nor a drawing the icon must leave the image blank, not fall back to the
    // box.
    EXPECT_EQ(ink(draw([&](QPainter& p) { paintIcon(p, VnIcon{unknown}, QRectF(0, 0, 40, 40), 24, Qt::black); })), 0);
    ++missing;
  }
  if (missing == 0) GTEST_SKIP() << "this machine's fonts have every one of them";
}

TEST(KitIcons, SolidVariantsCarryMoreInkThanTheirOutlines) {
  const auto ink = [](VnIcon icon) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the pixels are read, so the drawing is finished by
      // then.
      QPainter p(&image);
      paintIcon(p, icon, QRectF(0, 0, 40, 40), 32, Qt::black);
    }
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
  };
  const std::pair<VnIcon, VnIcon> pairs[] = {
      {icons::bell, icons::bellFilled}, {icons::personCircle, icons::personCircleFilled}};
  for (const auto& [outline, solid] : pairs) {
    // A pair is compared only when both icons are drawn by hand; a font's glyph against a drawing
    // would compare two different designs.
    if (iconInFont(outline) || iconInFont(solid)) continue;  // a font draws it here
    EXPECT_GT(ink(solid), ink(outline)) << std::hex << unsigned(solid.codePoint);
  }
}

}  // namespace
}  // namespace vn::kit
