// The reader panel on a real window: its forms, ids, the transport for this
// book and another, the menus counted on the view link, and the layout budget.
#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reader/chrome/reader_panel.h"

#include "desktop/features/reading/state/reader_state.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "tests/desktop/features/reader/reader_rig.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace vn::reader {
namespace {

using test::ReaderRig;

// Each test starts from a live panel: the rig is built, a snapshot of b1 is published, and a 900
// wide panel for b1 is shown on a host widget. Tests then drive it through widget names, the
// shared link, the registry and the rig's controller, whose recorded calls they compare.
class ReaderPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.build();
    // Published before the panel exists, so the panel opens on its own book. The 1.15 is the speed
    // the menu test later expects to find marked.
    rig_.controller->publish(test::playingSnapshot("b1", 1.15));
    host_ = rig_.show(new QWidget);
    panel_ = new ReaderPanel(*rig_.registry, "b1", link_, ReaderPalette::of(ReaderTheme::dark), host_);
    panel_->setPanelWidth(900);
    // The anchor is the bottom centre of the panel, not its top left corner: at 900 by 108 the box
    // runs from x 190 to 1090 and from y 772 to 880.
    panel_->setAnchor(QPoint(640, 880));
    panel_->show();
    QApplication::processEvents();
  }
  template <class W = QWidget>
  W* key(const QString& name) {
    // The search goes through all descendants and gives null for an unknown name; apart from
    // shown() and the existence check, callers use the result directly.
    return panel_->findChild<W*>(name);
  }
  bool shown(const QString& name) {
    // A missing widget counts as not shown, so an expectation of false does not prove that the id
    // exists; the full form test checks the ids themselves.
    QWidget* w = key(name);
    return w && w->isVisibleTo(panel_);
  }
  // The open flyout, if any.
  static kit::VnFlyout* flyout() {
    // An open flyout is a window of its own, so it is looked for among the application's top level
    // widgets and not below the panel.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<kit::VnFlyout*>(w); f && f->isVisible()) return f;
    return nullptr;
  }

  ReaderRig rig_;
  QWidget* host_ = nullptr;
  // Held by both the test and the panel: tests write the page label into it and read back the
  // count of open menus.
  std::shared_ptr<ReaderViewLink> link_ = std::make_shared<ReaderViewLink>();
  ReaderPanel* panel_ = nullptr;
};

TEST_F(ReaderPanelTest, FullFormCarriesEveryControl) {
  EXPECT_EQ(panel_->objectName(), "reader-panel");
  EXPECT_EQ(panel_->boxSize(), QSizeF(900, 108));
  EXPECT_EQ(panel_->geometry(), QRect(640 - 450, 880 - 108, 900, 108));
  for (const char* id : {"reader-pill", "reader-pill-play", "reader-panel-chapter", "reader-scrubber",
                         "reader-transcribing", "reader-speed", "reader-sleep", "reader-volume", "reader-rewind",
                         "reader-play", "reader-forward", "reader-pane-chapters", "reader-pane-characters",
                         "reader-pane-aa", "reader-counter"}) {
    EXPECT_NE(key(id), nullptr) << id;
  }
  EXPECT_TRUE(shown("reader-volume"));
  EXPECT_TRUE(shown("reader-pane-characters"));
  EXPECT_FALSE(shown("reader-counter"));  // no page label yet
  // The counter appears only once there is a label, and the change reaches the widgets when events
  // are processed.
  link_->pageLabel.set(QString("3 / 120"));
  QApplication::processEvents();
  EXPECT_TRUE(shown("reader-counter"));
  const QImage grab = panel_->grab().toImage();
  // Samples the middle column just below the top edge, where the plain panel colour should show.
  EXPECT_EQ(grab.pixelColor(grab.width() / 2, 2), ReaderPalette::of(ReaderTheme::dark).panel);
}

TEST_F(ReaderPanelTest, TransportActsOnThisBookWithFixedSkips) {
  key<kit::VnPressable>("reader-rewind")->activate();
  key<kit::VnPressable>("reader-forward")->activate();
  key<kit::VnPressable>("reader-play")->activate();
  // Skips are in milliseconds, so 30000 is 30 seconds. Comparing the whole list also proves that
  // building the panel made no calls of its own.
  EXPECT_EQ(rig_.controller->calls, (QStringList{"seekBy -30000", "seekBy 30000", "toggle"}));
  EXPECT_EQ(key("reader-play")->accessibleName(), "Pause");
}

TEST_F(ReaderPanelTest, AnotherBookLeavesTheTransportInert) {
  // The panel was made for b1, so a snapshot of a different book must disable the transport and
  // zero the times without closing the panel.
  rig_.controller->publish(test::playingSnapshot("other"));
  QApplication::processEvents();
  for (const char* id : {"reader-rewind", "reader-play", "reader-forward", "reader-pill-play"})
    EXPECT_FALSE(key<kit::VnPressable>(id)->isActionable()) << id;
  EXPECT_EQ(key("reader-elapsed")->accessibleName(), "0:00");
  EXPECT_EQ(key("reader-remaining")->accessibleName(), "-0:00");
  EXPECT_EQ(key("reader-pill-remaining")->accessibleName(), "0:00 left");
  EXPECT_TRUE(key<kit::VnPressable>("reader-speed")->isActionable());  // speed still acts on the player
}

TEST_F(ReaderPanelTest, MenusAreCountedOnTheLinkAndMarkTheSpeed) {
  key<kit::VnPressable>("reader-speed")->activate();
  // An assertion, not an expectation, because the lines below use the flyout pointer without a
  // check.
  ASSERT_TRUE(vn::test::waitUntil([] { return flyout() != nullptr; }));
  EXPECT_EQ(link_->menus.value(), 1);
  kit::VnFlyout* menu = flyout();
  EXPECT_TRUE(menu->findChild<QWidget*>("reader-menu-1.15×")->property("selected").toBool());
  EXPECT_FALSE(menu->findChild<QWidget*>("reader-menu-1×")->property("selected").toBool());
  dynamic_cast<kit::VnPressable*>(menu->findChild<QWidget*>("reader-menu-1.5×"))->activate();
  // Choosing an item closes the menu, and the count must be back at zero before the next menu is
  // opened.
  ASSERT_TRUE(vn::test::waitUntil([&] { return link_->menus.value() == 0; }));
  EXPECT_EQ(rig_.controller->calls, QStringList{"speed 1.5"});

  key<kit::VnPressable>("reader-sleep")->activate();
  ASSERT_TRUE(vn::test::waitUntil([] { return flyout() != nullptr; }));
  dynamic_cast<kit::VnPressable*>(flyout()->findChild<QWidget*>("reader-menu-45m"))->activate();
  ASSERT_TRUE(vn::test::waitUntil([&] { return link_->menus.value() == 0; }));
  // 45 minutes × 60 × 1000 = 2700000 milliseconds. Only the last entry is compared because the
  // speed call is still in the list.
  EXPECT_EQ(rig_.controller->calls.back(), "sleep 2700000");
}

TEST_F(ReaderPanelTest, SleepLabelAndPaneButtons) {
  auto s = test::playingSnapshot("b1");
  s.sleepTimer = std::chrono::minutes(45);
  rig_.controller->publish(s);
  QApplication::processEvents();
  EXPECT_EQ(key<ReaderIconButton>("reader-sleep")->label(), QString("45m"));
  key<kit::VnPressable>("reader-pane-aa")->activate();
  // The provider changes within the press itself, while the button's active look is checked only
  // after events have run.
  EXPECT_EQ(rig_.registry->read(readerPaneProvider), ReaderPane::appearance);
  QApplication::processEvents();
  EXPECT_TRUE(key<ReaderIconButton>("reader-pane-aa")->active());
  key<kit::VnPressable>("reader-pane-chapters")->activate();
  EXPECT_EQ(rig_.registry->read(readerPaneProvider), ReaderPane::chapters);
  // Pressing the button of the pane that is already open closes it, leaving no pane selected.
  key<kit::VnPressable>("reader-pane-chapters")->activate();
  EXPECT_EQ(rig_.registry->read(readerPaneProvider), std::nullopt);
}

TEST_F(ReaderPanelTest, NarrowPanelsDropVolumeCharactersAndCounterTogether) {
  // With a label set, the counter can be hidden only by the width, not by the lack of a page.
  link_->pageLabel.set(QString("3 / 120"));
  panel_->setPanelWidth(560);
  QApplication::processEvents();
  EXPECT_FALSE(shown("reader-volume"));
  EXPECT_FALSE(shown("reader-pane-characters"));
  EXPECT_FALSE(shown("reader-counter"));
  EXPECT_TRUE(shown("reader-pane-chapters"));
  panel_->setPanelWidth(1040);
  QApplication::processEvents();
  EXPECT_TRUE(shown("reader-volume"));
  EXPECT_TRUE(shown("reader-counter"));
}

// At every panel width, down to the narrowest, the transport row's controls
// lie apart inside the panel; a side too small for its group shrinks the
// whole group at one scale, so its buttons stay square and alike.
TEST_F(ReaderPanelTest, TheTransportRowFitsAtEveryWidth) {
  link_->pageLabel.set(QString("3 / 120"));
  const char* ids[] = {"reader-speed", "reader-sleep",          "reader-volume",          "reader-rewind",
                       "reader-play",  "reader-forward",        "reader-pane-chapters",   "reader-pane-characters",
                       "reader-pane-aa", "reader-counter"};
  for (int width = int(ReaderPanel::kNarrowestPanel); width <= int(ReaderPanel::kWidestPanel); width += 4) {
    SCOPED_TRACE(width);
    panel_->setPanelWidth(width);
    QApplication::processEvents();
    // Each geometry is relative to the widget's parent, so these comparisons rely on the controls
    // sharing the parent of the play button.
    std::vector<std::pair<const char*, QRect>> placed;
    for (const char* id : ids) {
      if (shown(id)) placed.emplace_back(id, key(id)->geometry());
    }
    // Keeps the checks below from passing on an empty or nearly empty list.
    ASSERT_GE(placed.size(), 6u);
    const QRect inside = key("reader-play")->parentWidget()->rect();
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_TRUE(inside.contains(placed[i].second)) << placed[i].first << " lies in the panel";
      // Touching edges do not count as overlap: a control covering x 0 to 9 and one starting at x
      // 10 pass.
      for (size_t j = i + 1; j < placed.size(); ++j)
        EXPECT_FALSE(placed[i].second.intersects(placed[j].second)) << placed[i].first << " and " << placed[j].first;
    }
    const QRect chapters = key("reader-pane-chapters")->geometry();
    const QRect aa = key("reader-pane-aa")->geometry();
    EXPECT_EQ(aa.width(), aa.height()) << "the text button keeps its shape";
    EXPECT_EQ(chapters.height(), aa.height()) << "one scale for the group";
    // The chapters button also has a wider form that need not be square. At a height of 36, a
    // width below 72 is taken as the icon form and must then be 36.
    if (chapters.width() < 2 * chapters.height())  // the icon form
      EXPECT_EQ(chapters.width(), chapters.height());
    // Stops at the first failing width, so one layout error is not reported again for each wider
    // panel.
    if (HasFailure()) break;
  }
}

TEST_F(ReaderPanelTest, CollapsesIntoThePillAndWakesOnEntry) {
  int wakes = 0;
  panel_->setWakeAction([&] { ++wakes; });
  panel_->setCollapsed(true);  // motion is off in the rig: at once
  QApplication::processEvents();
  EXPECT_EQ(panel_->boxSize().height(), 48);
  EXPECT_EQ(panel_->boxSize().width(), panel_->pillWidth());
  EXPECT_GE(panel_->pillWidth(), 200);
  EXPECT_LE(panel_->pillWidth(), 360);
  // The full form still exists while collapsed, but must let the mouse through.
  EXPECT_TRUE(key("reader-panel-full")->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The event is delivered directly and synchronously, so no real cursor is needed and the count
  // can be read at once.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(panel_, &enter);
  EXPECT_EQ(wakes, 1);
  panel_->setCollapsed(false);
  QApplication::processEvents();
  // The width given in SetUp survives the collapse.
  EXPECT_EQ(panel_->boxSize(), QSizeF(900, 108));
}

TEST(ReaderControls, IconButtonAndPillColours) {
  const ReaderPalette& dark = ReaderPalette::of(ReaderTheme::dark);
  ReaderIconButton b(kit::VnIcon{0x2715}, "Close", dark);
  EXPECT_EQ(b.accessibleName(), "Close");
  EXPECT_FALSE(b.isActionable());
  QColor disabled = dark.panelTextMuted;
  // Without a press action the button is disabled and its glyph has half the muted colour's alpha,
  // for example 1.0 becomes 0.5.
  disabled.setAlphaF(disabled.alphaF() * 0.5);
  EXPECT_EQ(b.glyphColor(), disabled);
  b.setOnPressed([] {});
  EXPECT_EQ(b.glyphColor(), dark.panelText);
  // The accent for an active button takes precedence over the normal text colour.
  b.setActive(true);
  EXPECT_EQ(b.glyphColor(), dark.accent);
  b.setBox(36, 18);
  // Measured after the box is set, so the label alone accounts for the growth.
  const int plain = b.sizeHint().width();
  b.setLabel(QString("12m"));
  EXPECT_GT(b.sizeHint().width(), plain);
  ReaderPill pill(dark, "Return to now");
  EXPECT_EQ(pill.accessibleName(), "Return to now");
  EXPECT_EQ(pill.fillColor(), dark.accent);
  EXPECT_GE(pill.sizeHint().height(), 36);
}

}  // namespace
}  // namespace vn::reader
