// The Aa pane on a real window over a preference file: ids, the two modes,
// what Reset leaves alone, the book serif, the spacing step, the vision text
// scale, the theme keys and the alignment row.
#include "desktop/features/reading/aa/aa_panel.h"

#include "desktop/features/reading/state/reader_state.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/controls/vn_segmented.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "tests/desktop/features/reader/reader_rig.h"
#include "tests/support/await_task.h"
#include "tests/support/test_env.h"

#include "desktop/features/reading/aa/aa_rules.h"
#include "desktop/theme/vn_fonts.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPointer>
#include <QLabel>
#include <QKeyEvent>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vn::reader {
namespace {

using prefs::AccessibilityProfile;
using P = AccessibilityProfile;

// Builds the pane on a ReaderRig and reaches its parts by object name. Tests change preferences
// through the registry or work a control, call settle() or wait, and then read the other side, so
// both directions between pane and stored values are covered.
class AaPanelTest : public ::testing::Test {
 protected:
  // Opens the pane in one of its two modes. The reader mode takes the dark reader palette and a
  // close callback and has no height limit; the flyout mode takes the app's light palette, an
  // empty callback and a limit of 500.
  void open(std::optional<AaAlignNarration> align = std::nullopt, bool reader = true) {
    rig_.build();
    host_ = rig_.show(new QWidget);
    const AaColors colors = reader ? AaColors::reader(ReaderPalette::of(ReaderTheme::dark))
                                   : AaColors::app(desktoptheme::VnPalette::light());
    std::function<void()> close;
    if (reader) close = [this] { ++closes_; };
    panel_ = new AaPanel(*rig_.registry, colors, std::move(align), close,
                         reader ? std::nullopt : std::optional<int>(500), host_);
    // The flyout gets this size too, so its height limit of 500 is tested against a request for
    // 800.
    panel_->resize(360, 800);
    panel_->show();
    settle();
  }
  // Lets the pane follow its holders.
  void settle() {
    QApplication::processEvents();
    // The second pass picks up work that was queued while the first one ran.
    QApplication::processEvents();
  }
  // Returns null when no child has both this name and this type. A rebuild replaces the pane's
  // widgets, so look a control up again after one and don't keep the old pointer.
  template <class W = QWidget>
  W* key(const QString& name) const {
    return panel_->findChild<W*>(name);
  }
  kit::VnSegmentedView* segmented(const QString& name) const { return key<kit::VnSegmentedView>(name); }
  // The title is in `text`, and the size choice's chosen segment is filled
  // with `fill` on screen.
  void expectColours(const QColor& text, const QColor& fill, const QColor& hover) {
    EXPECT_EQ(key<QLabel>("aa-title")->palette().color(QPalette::WindowText), text);
    kit::VnSegmentedView* size = segmented("aa-size");
    EXPECT_EQ(size->colors().selectedFill, fill);
    EXPECT_EQ(size->colors().hoverFill, hover);
    ASSERT_TRUE(vn::test::waitUntil([&] {
      // Format_RGB32 drops the alpha, so a pixel compares directly with fill.rgb(). Over 100 exact
      // matches are needed, which a few stray pixels of that colour can't reach.
      const QImage shot = size->grab().toImage().convertToFormat(QImage::Format_RGB32);
      int filled = 0;
      for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) filled += QColor(shot.pixel(x, y)).rgb() == fill.rgb();
      }
      return filled > 100;
    })) << "the chosen segment is painted in " << fill.name().toStdString();
  }
  // Waits for the change to complete, so that the caller's next settle() works from the new
  // profile.
  void setProfile(P p) { vn::test::await(rig_.registry->notifier(prefs::accessibilityProfileProvider)->set(p)); }

  test::ReaderRig rig_;
  QWidget* host_ = nullptr;
  AaPanel* panel_ = nullptr;
  int closes_ = 0;
};

TEST_F(AaPanelTest, ReaderPaneCarriesEveryControl) {
  // An offset of 0 leaves nothing to reset, so the alignment row is there but its reset button is
  // not.
  open(AaAlignNarration{0, [] {}, [] {}});
  EXPECT_EQ(panel_->objectName(), "aa-panel");
  EXPECT_EQ(key<QLabel>("aa-title")->text(), "Panel");
  for (const char* id : {"aa-reset", "reader-pane-close", "aa-profile", "aa-change-profile", "reader-aa-sections",
                         "aa-theme", "reader-theme-dark", "reader-theme-light", "reader-theme-sepia",
                         "reader-theme-true_paper", "reader-layout-selector", "aa-size", "aa-font", "aa-spacing",
                         "aa-emphasize", "aa-highlight", "aa-sentence", "aa-align-narration"}) {
    EXPECT_NE(key(id), nullptr) << id;
  }
  EXPECT_EQ(key("aa-align-reset"), nullptr);
  EXPECT_EQ(key("aa-source"), nullptr);  // no book in the player
  dynamic_cast<kit::VnPressable*>(key("reader-pane-close"))->activate();
  EXPECT_EQ(closes_, 1);
}

TEST_F(AaPanelTest, FlyoutHasNoCloseButtonNoAlignmentRowAndOpensSettings) {
  // Alignment data with a large offset is passed on purpose: the flyout must leave the row out
  // even when there is something to show.
  open(AaAlignNarration{1200, [] {}, [] {}}, false);
  EXPECT_TRUE(panel_->inFlyout());
  EXPECT_EQ(key("reader-pane-close"), nullptr);
  EXPECT_EQ(key("aa-align-narration"), nullptr);
  EXPECT_LE(panel_->height(), 500);
  dynamic_cast<kit::VnPressable*>(key("aa-change-profile"))->activate();
  const state::ModalState modal = rig_.registry->read(state::modalProvider);
  // Stops the test before the empty optional would be dereferenced below.
  ASSERT_TRUE(modal);
  ASSERT_TRUE(std::holds_alternative<state::SettingsModalRequest>(*modal));
  EXPECT_EQ(std::get<state::SettingsModalRequest>(*modal).section, state::SettingsSection::readingProfile);
}

TEST_F(AaPanelTest, ResetLeavesSpacingSwitchesThemeAndLayoutAlone) {
  open();
  auto& r = *rig_.registry;
  // The font is the one value here that Reset must change. The spacing, switch, theme and layout
  // set after it must survive.
  vn::test::await(r.notifier(prefs::lyricsAppearanceProvider(P::readingComprehension))->setFont(prefs::TranscriptFont::lexend));
  vn::test::await(r.notifier(prefs::profileReaderLineSpacingProvider(P::readingComprehension))->set(1.8));
  vn::test::await(r.notifier(prefs::sentenceHighlightProvider(P::readingComprehension))->set(true));
  r.notifier(readerThemeProvider)->set(ReaderTheme::sepia);
  r.notifier(readerLayoutProvider)->set(ReaderLayout::scroll);
  settle();
  dynamic_cast<kit::VnPressable*>(key("aa-reset"))->activate();
  // The font's return to inter shows that Reset has taken effect. Without this wait the checks
  // below could pass before it had done anything.
  ASSERT_TRUE(vn::test::waitUntil([&] {
    return r.read(prefs::lyricsAppearanceProvider(P::readingComprehension)).font == prefs::TranscriptFont::inter;
  }));
  EXPECT_EQ(r.read(prefs::profileReaderLineSpacingProvider(P::readingComprehension)), 1.8);
  EXPECT_TRUE(r.read(prefs::sentenceHighlightProvider(P::readingComprehension)));
  EXPECT_EQ(r.read(readerThemeProvider), ReaderTheme::sepia);
  EXPECT_EQ(r.read(readerLayoutProvider), ReaderLayout::scroll);
}

TEST_F(AaPanelTest, BookSerifStandsInUntilAFontIsChosen) {
  // The fonts must be loaded before the pane opens, because the font box offers just the families
  // found to be available.
  desktoptheme::loadBundledFonts(vn::test::stageDir() + "/data/fonts");
  desktoptheme::addFamilySubstitutes();
  open();
  auto& r = *rig_.registry;
  r.notifier(readerThemeProvider)->set(ReaderTheme::truePaper);
  settle();
  auto* box = key<QComboBox>("aa-font");
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(box->placeholderText(), "Book serif");
  const std::vector<prefs::TranscriptFont> offered = offeredReaderFonts(desktoptheme::familyAvailable);
  EXPECT_EQ(box->count(), int(offered.size()));
  // If the font is missing, find returns end and the index equals the list's size, which the next
  // check catches.
  const int lexend = int(std::find(offered.begin(), offered.end(), prefs::TranscriptFont::lexend) - offered.begin());
  ASSERT_LT(lexend, int(offered.size())) << "Lexend is bundled";
  for (const auto font : {prefs::TranscriptFont::kameron, prefs::TranscriptFont::tienne}) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), font), offered.end()) << "bundled too";
  }
  // QComboBox sends activated when a user picks an entry, and not on setCurrentIndex. Emitting it
  // does not move the index, so the change awaited below has to come from the pane's own handling.
  emit box->activated(lexend);
  // The box is looked up at each poll, since the pane may have replaced it in the meantime.
  ASSERT_TRUE(vn::test::waitUntil([&] { return key<QComboBox>("aa-font")->currentIndex() == lexend; }));
  EXPECT_TRUE(key<QComboBox>("aa-font")->placeholderText().isEmpty());
  dynamic_cast<kit::VnPressable*>(key("aa-reset"))->activate();
  // Reset goes back to having no chosen font, so the box is empty again and does not select inter.
  ASSERT_TRUE(vn::test::waitUntil([&] { return key<QComboBox>("aa-font")->currentIndex() == -1; }));
}

TEST_F(AaPanelTest, AnOpenFontListOutlastsARebuildAndTheRebuildFollowsItsClose) {
  open();
  // The QPointer turns null when the box is deleted, which lets the test tell a box that was kept
  // from one that was replaced.
  QPointer<QComboBox> box = key<QComboBox>("aa-font");
  box->showPopup();
  ASSERT_TRUE(vn::test::waitUntil([&] { return box->view()->isVisible(); }));
  panel_->rebuildNow();  // what a saved position or a new palette asks for
  settle();
  ASSERT_FALSE(box.isNull()) << "the list's box is not replaced while the list is open";
  EXPECT_TRUE(box->view()->isVisible());
  box->hidePopup();
  EXPECT_TRUE(vn::test::waitUntil([&] { return box.isNull(); })) << "the rebuild runs once the list closes";
  EXPECT_NE(key<QComboBox>("aa-font"), nullptr);
}

TEST(AaRules, TheFontBoxOffersOnlyFontsThatAreHere) {
  using F = prefs::TranscriptFont;
  // Plays a machine on which the named families are not installed, so the rule can be tested
  // without touching the real fonts.
  const auto without = [](std::set<QString> missing) {
    return offeredReaderFonts([missing](const QString& family) { return !missing.count(family); });
  };
  EXPECT_EQ(without({}), (std::vector<F>{F::inter, F::newsreader, F::kameron, F::lexend, F::atkinsonHyperlegible,
                                         F::openDyslexic, F::andika, F::comicNeue, F::tienne}));
  // Dropping two families leaves the other seven in their fixed order, so a box index always has
  // to be worked out from the offered list and not from the full one.
  EXPECT_EQ(without({"Kameron", "Tienne"}), (std::vector<F>{F::inter, F::newsreader, F::lexend, F::atkinsonHyperlegible,
                                                             F::openDyslexic, F::andika, F::comicNeue}));
}

// The segments stand for 1.2, 1.5 and 1.8. A stored value may lie between or beyond them: 1.6 is
// 0.1 from 1.5 and 0.2 from 1.8, so segment 1 is chosen, and 2.0 falls to segment 2.
TEST_F(AaPanelTest, SpacingSelectsTheNearestStepAndStoresExactly) {
  struct Case {
    P profile;
    double stored;
    int selected;
  };
  open();
  auto& r = *rig_.registry;
  for (const Case& c : {Case{P::readingComprehension, 1.35, 1}, Case{P::readingComprehension, 1.65, 1},
                        Case{P::readingComprehension, 1.5, 1}, Case{P::dyslexia, 1.6, 1}, Case{P::vision, 1.25, 0},
                        Case{P::readingComprehension, 2.0, 2}}) {
    setProfile(c.profile);
    // The vision profile keeps its line spacing in a provider of its own, while the other profiles
    // share one that is keyed by profile.
    if (c.profile == P::vision) {
      vn::test::await(r.notifier(prefs::visionLineSpacingProvider)->set(c.stored));
    } else {
      vn::test::await(r.notifier(prefs::profileReaderLineSpacingProvider(c.profile))->set(c.stored));
    }
    settle();
    EXPECT_EQ(segmented("aa-spacing")->selected(), c.selected) << c.stored;
  }
  setProfile(P::dyslexia);
  settle();
  // The dyslexia profile still holds 1.6 from the loop. The tap replaces it with the step's own
  // value, and the registry shows it at once, so no wait is needed.
  segmented("aa-spacing")->tapSegment(2);
  EXPECT_EQ(r.read(prefs::profileReaderLineSpacingProvider(P::dyslexia)), 1.8);
}

TEST_F(AaPanelTest, VisionSizeSetsTheTextScale) {
  open();
  setProfile(P::vision);
  settle();
  // For the vision profile one tap has to move two values: the text scale, to 2.5, and the size in
  // the profile's appearance, to large.
  segmented("aa-size")->tapSegment(2);
  ASSERT_TRUE(vn::test::waitUntil([&] { return rig_.registry->read(prefs::visionTextScaleProvider) == 2.5; }));
  EXPECT_EQ(rig_.registry->read(prefs::lyricsAppearanceProvider(P::vision)).size, prefs::TranscriptFontSize::large);
  settle();
  segmented("aa-size")->tapSegment(0);
  ASSERT_TRUE(vn::test::waitUntil([&] { return rig_.registry->read(prefs::visionTextScaleProvider) == 1.0; }));
  // Normal lies three sevenths of the way from 1.0 to 2.5: 1 + 4.5 / 7, about 1.643. The tolerance
  // allows for floating point rounding.
  EXPECT_NEAR(visionTextScaleFor(prefs::TranscriptFontSize::normal), 1 + 1.5 * 3 / 7, 1e-12);
}

TEST_F(AaPanelTest, ThemeRowKeysStopAtTheEnds) {
  open();
  auto& r = *rig_.registry;
  QWidget* row = key("aa-theme");
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // The pane opens on the dark theme, the first in the row, so one step to the right gives light.
  QApplication::sendEvent(row, &right);
  EXPECT_EQ(r.read(readerThemeProvider), ReaderTheme::light);
  r.notifier(readerThemeProvider)->set(ReaderTheme::truePaper);
  settle();
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // True paper is the last theme, so a further step stays there and does not wrap round to dark.
  // The row is looked up again because the theme change may have rebuilt it.
  QApplication::sendEvent(key("aa-theme"), &again);
  EXPECT_EQ(r.read(readerThemeProvider), ReaderTheme::truePaper);
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QApplication::sendEvent(key("aa-theme"), &home);
  EXPECT_EQ(r.read(readerThemeProvider), ReaderTheme::dark);
  dynamic_cast<kit::VnPressable*>(key("reader-theme-sepia"))->activate();
  EXPECT_EQ(r.read(readerThemeProvider), ReaderTheme::sepia);
  segmented("reader-layout-selector")->tapSegment(3);
  EXPECT_EQ(r.read(readerLayoutProvider), ReaderLayout::stage);
}

TEST_F(AaPanelTest, AlignmentRowFollowsTheSavedOffset) {
  int aligns = 0;
  int resets = 0;
  // An offset of 30 ms is not zero but rounds to 0.0 s, so the row treats it as unaligned: it
  // reads Align and offers no reset.
  open(AaAlignNarration{30, [&] { ++aligns; }, [&] { ++resets; }});
  EXPECT_EQ(key("aa-align-reset"), nullptr);
  EXPECT_EQ(key("aa-align-narration")->accessibleName(), "Align narration, Align");
  dynamic_cast<kit::VnPressable*>(key("aa-align-narration"))->activate();
  EXPECT_EQ(aligns, 1);
  // New data for an open pane brings its callbacks along with the offset. At 1200 ms the label
  // becomes 1.2 s earlier and the reset button appears.
  panel_->setAlign(AaAlignNarration{1200, [&] { ++aligns; }, [&] { ++resets; }});
  settle();
  ASSERT_NE(key("aa-align-reset"), nullptr);
  EXPECT_EQ(key("aa-align-narration")->accessibleName(), "Align narration, 1.2 s earlier");
  dynamic_cast<kit::VnPressable*>(key("aa-align-reset"))->activate();
  EXPECT_EQ(resets, 1);
}

TEST_F(AaPanelTest, InTheReaderThePaneTakesTheReadersColours) {
  open();
  const ReaderPalette& dark = ReaderPalette::of(ReaderTheme::dark);
  // The size choice takes the reader palette's accent for its chosen segment and the raised panel
  // colour for hover.
  expectColours(dark.panelText, dark.accent, dark.panelRaised);
}

TEST_F(AaPanelTest, InTheFlyoutThePaneTakesTheAppsColours) {
  open(std::nullopt, false);
  const desktoptheme::VnPalette light = desktoptheme::VnPalette::light();
  // Here the same three roles come from the app palette, so a colour left over from the reader
  // would fail.
  expectColours(light.textPrimary, light.accent, light.hoverFill);
}

TEST(AaRules, StepsLabelsAndColours) {
  EXPECT_EQ(spacingStepFor(1.35), 1.5);  // in double arithmetic 1.35 lies nearer 1.5
  EXPECT_EQ(spacingStepFor(1.65), 1.5);
  EXPECT_EQ(spacingStepFor(1.25), 1.2);
  // Values outside the steps go to the nearest end: 1.0 gives 1.2, and 2.0 gives 1.8.
  EXPECT_EQ(spacingStepFor(1.0), 1.2);
  EXPECT_EQ(spacingStepFor(2.0), 1.8);
  struct Case {
    qint64 ms;
    const char* label;
  };
  // Labels round to a tenth of a second, with halves going away from zero: 1250 ms becomes 1.3 s.
  // A positive offset reads earlier and a negative one later, but what rounds to 0.0 s, such as 49
  // or -49, has no direction.
  for (const Case& c : {Case{0, "0.0 s"}, Case{49, "0.0 s"}, Case{-49, "0.0 s"}, Case{50, "0.1 s earlier"},
                        Case{-50, "0.1 s later"}, Case{1250, "1.3 s earlier"}, Case{-15000, "15.0 s later"}}) {
    EXPECT_EQ(alignOffsetLabel(c.ms), c.label) << c.ms;
  }
  // This is the one combination here that gets the serif. The lines after it change one condition
  // at a time, namely the flag, the profile and the look preset, and each change alone turns it
  // off.
  EXPECT_TRUE(usesBookSerif(P::readingComprehension, {}, false, ReaderTheme::truePaper));
  EXPECT_FALSE(usesBookSerif(P::readingComprehension, {}, true, ReaderTheme::truePaper));
  EXPECT_FALSE(usesBookSerif(P::dyslexia, {}, false, ReaderTheme::truePaper));
  prefs::LyricsAppearance preset;
  preset.preset = prefs::LyricsLookPreset::warmPaper;
  EXPECT_FALSE(usesBookSerif(P::readingComprehension, preset, false, ReaderTheme::truePaper));
}

}  // namespace
}  // namespace vn::reader
