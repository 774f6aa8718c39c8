// The choose step as real widgets offscreen: the sources and their texts, the
// copy switch, and the scanning and failed views shown for given states.
#include <QImage>
#include <QLabel>
#include <QtMath>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_step_screen.h"
#include "desktop/services/add/import_engine/add_options.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::add {
namespace {

using importerrors::ImportException;
using importerrors::ImportProblem;
using test::waitUntil;

// Wraps one state in the shared const value that showState() takes. The state comes in by value,
// so a test that passes a named one, as ScanningView does, can change its own copy and show it
// again.
template <class T>
AddState make(T value) {
  return std::make_shared<const AddStateValue>(std::move(value));
}

// One choose step in the rig's window. step stays null until open() has run, and closes counts the
// calls of the close callback handed to the step.
struct ChooseStepTest : ::testing::Test, test::ScreenRig {
  AddStepScreen* step = nullptr;
  int closes = 0;

  void open(AddState state, bool compact = false) {
    // build() has to run first, because the context below takes a raw pointer out of registry.
    build();
    AddStepContext context;
    context.registry = registry.get();
    context.close = [this] { ++closes; };
    step = show(makeChooseStep(context, nullptr));
    // Set before the first state, so that state is already shown in the wanted layout.
    step->setCompact(compact);
    step->showState(std::move(state));
    settle();
  }
  // Runs the events that are queued now and does not wait for later ones; whatever may take longer
  // goes through waitUntil().
  void settle() { QApplication::processEvents(); }
  QString text(const QString& key) {
    auto* label = window->findChild<QLabel*>(key);
    for (auto* l : window->findChildren<QLabel*>(key)) {
      if (l->isVisibleTo(window.get())) label = l;
    }
    return label ? label->text() : QStringLiteral("<none>");
  }
  bool waitShown(const QString& key) {
    return waitUntil([&] { return shown(key) != nullptr; });
  }
};

// The parts build on each other: the library source is chosen first, then copying is switched on,
// and only then are the texts of the other two sources read.
TEST_F(ChooseStepTest, SourcesDropZoneAndCopyRow) {
  open(make(AddIdle{}));
  ASSERT_TRUE(waitShown("source-folder"));
  EXPECT_TRUE(shown("source-files") && shown("source-library") && shown("choose-scroll"));
  EXPECT_EQ(text("drop-headline"), "Drop a book folder, or several");
  EXPECT_EQ(text("drop-body"),
            "Or choose from this PC. Nothing is copied; Varnolet plays the files from where they are.");
  EXPECT_TRUE(shown("choose-facts"));
  // This desktop has no cloud drive of its own and no drive letters.
  EXPECT_EQ(text("copy-explanation"), "Off: Varnolet plays files where they are.");
  // findChildren() does not look at visibility, so the words are searched for in hidden labels
  // too.
  for (QLabel* label : shown("choose-scroll")->findChildren<QLabel*>()) {
    for (const char* word : {"OneDrive", "D:\\", "Windows"}) {
      EXPECT_FALSE(label->text().contains(QString::fromLatin1(word))) << label->text().toStdString();
    }
  }
  EXPECT_EQ(text("choose-tip"), "Tip: drop files or folders anywhere in the window to start here.");

  static_cast<kit::VnPressable*>(shown("source-library"))->activate();
  // The choice is in the add options as soon as activate() returns, so it is read without waiting.
  // The headline follows later and is waited for.
  EXPECT_EQ(registry->read(importengine::addOptionsProvider).source, importengine::AddSource::library);
  ASSERT_TRUE(waitUntil([&] { return text("drop-headline") == "Drop your audiobooks folder"; }));
  EXPECT_FALSE(shown("library-folders")) << "no remembered folders without an engine";

  auto* toggle = static_cast<AddToggle*>(shown("copy-toggle"));
  ASSERT_TRUE(toggle);
  EXPECT_FALSE(toggle->value());
  toggle->activate();
  EXPECT_TRUE(registry->read(importengine::addOptionsProvider).copy);
  ASSERT_TRUE(waitUntil([&] { return text("copy-explanation").startsWith("On: "); }));
  // With copying on, the drop zone does not say that nothing is copied.
  for (const char* source : {"source-folder", "source-files"}) {
    static_cast<kit::VnPressable*>(shown(source))->activate();
    EXPECT_TRUE(waitUntil([&] { return text("drop-body") == "Or choose from this PC. Varnolet copies each book into its own folder."; }))
        << source << ": " << text("drop-body").toStdString();
  }

  QTemporaryDir grabs;
  EXPECT_TRUE(window->grab().save(grabs.filePath("choose-step.bmp")));  // uncompressed: quicker than a PNG

  // Cancel reports through the context's close callback, exactly once.
  static_cast<kit::VnPressable*>(shown("choose-cancel"))->activate();
  EXPECT_EQ(closes, 1);
}

// The pixels of a button's 16-pixel icon place that stand out from its fill.
struct Ink {
  int pixels = 0;
  // In pixels of the grabbed image, not in widget units; null as long as no pixel stands out.
  QRect bounds;
};

// Grabs the button and compares the icon place with the fill that its style gives for its present
// states. The place starts kPaddingX from the content's left edge and is centred on its height,
// which is right only while the button is as wide as its size hint.
Ink glyphInk(kit::VnPrimaryButton* button) {
  const QImage image = button->grab().toImage();
  // The image is in device pixels and contentRect() in logical units. At a scale of 1.5, a place
  // from 10 to 26 is read from pixel 15 up to and including 38.
  const qreal scale = image.devicePixelRatio();
  const QRectF content = button->contentRect();
  const QRectF lead(content.left() + kit::VnButtonStyle::kPaddingX, content.center().y() - 8, 16, 16);
  const QColor fill = button->style().background(button->states());
  Ink ink;
  for (int y = qFloor(lead.top() * scale); y < qCeil(lead.bottom() * scale); ++y) {
    for (int x = qFloor(lead.left() * scale); x < qCeil(lead.right() * scale); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int distance = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                           std::abs(c.blue() - fill.blue());
      // The sum of the three channel differences runs from 0 to 765. A pixel that is off by 32 in
      // every channel gives 96 and still counts as fill; one off by 33 gives 99 and counts as ink.
      if (distance <= 96) continue;
      ++ink.pixels;
      // Uniting with a null rectangle gives the other one, so the first pixel sets the bounds and
      // later ones widen them.
      ink.bounds |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST_F(ChooseStepTest, TheFolderButtonsDrawTheFolderGlyph) {
  open(make(AddIdle{}));
  const struct {
    const char* source;
    const char* button;
  } cases[] = {{"source-folder", "Choose folder"}, {"source-library", "Choose library folder"}};
  for (const auto& [source, button] : cases) {
    static_cast<kit::VnPressable*>(shown(source))->activate();
    // The button is looked up again on every try, and its accessible name tells when the chosen
    // source has reached it. A missing widget, or one of another type, counts as not ready yet.
    ASSERT_TRUE(waitUntil([&] {
      auto* go = dynamic_cast<kit::VnPrimaryButton*>(shown("choose-go"));
      return go && go->accessibleName() == QLatin1String(button);
    })) << source;
    settle();
    auto* go = static_cast<kit::VnPrimaryButton*>(shown("choose-go"));
    ASSERT_EQ(go->width(), go->sizeHint().width()) << "the icon place is worked out from the hinted width";
    const Ink ink = glyphInk(go);
    // An empty icon place has to fail here. It would fail the next check too, since null bounds
    // have width 0 and height 0.
    EXPECT_GE(ink.pixels, 12) << source;
    // A folder lies wider than it stands; a symbol font's box for a missing glyph stands upright.
    EXPECT_GT(ink.bounds.width(), ink.bounds.height()) << source;
  }
}

// The wait for a source comes first, so the missing descriptions and facts are checked on a view
// that is built and not on an empty one.
TEST_F(ChooseStepTest, CompactModeDropsDescriptionsAndFacts) {
  open(make(AddIdle{}), true);
  ASSERT_TRUE(waitShown("source-files"));
  EXPECT_FALSE(shown("source-description"));
  EXPECT_FALSE(shown("choose-facts"));
  EXPECT_TRUE(shown("copy-row"));
}

TEST_F(ChooseStepTest, PickingMakesTheButtonBusy) {
  open(make(AddPicking{}));
  ASSERT_TRUE(waitShown("choose-go"));
  auto* go = static_cast<kit::VnPrimaryButton*>(shown("choose-go"));
  // Busy and not actionable are checked apart: the button must show the wait and also refuse a
  // second pick.
  EXPECT_TRUE(go->busy());
  EXPECT_FALSE(go->isActionable());
}

TEST_F(ChooseStepTest, ScanningView) {
  AddScanning scanning;
  scanning.label = QStringLiteral("Looking through your files");
  open(make(scanning));
  ASSERT_TRUE(waitShown("add-scanning"));
  EXPECT_EQ(text("scan-label"), "Looking through your files...");
  // Without a progress value the view has no number to give and names the phase instead.
  EXPECT_EQ(text("scan-count"), "Listing files");
  // Only the test's own copy changes; the state already shown keeps its missing progress. The new
  // count appears grouped by thousands, 12480 as "12,480".
  scanning.progress = importscanner::ScanProgress{12480};
  step->showState(make(scanning));
  ASSERT_TRUE(waitUntil([&] { return text("scan-count") == "12,480 files so far"; }));
  EXPECT_TRUE(shown("scan-cancel"));
  EXPECT_TRUE(shown("choose-cancel")) << "the footer stays under every view";
}

// "Try again" needs both a problem that can pass and a path to try. A file in use with its path
// gets it; a protected file with a path does not, nor does a file in use without one.
TEST_F(ChooseStepTest, FailedViewOffersTryAgainOnlyForARetryablePath) {
  const struct {
    ImportException error;
    std::optional<QString> path;
    const char* headline;
    const char* action;
  } cases[] = {
      {ImportException(ImportProblem::inUse, QStringLiteral("a.mp3")), QStringLiteral("x/a.mp3"), "That file is in use",
       "Try again"},
      {ImportException(ImportProblem::drm, QStringLiteral("a.aax")), QStringLiteral("x/a.aax"),
       "That audiobook is copy-protected", "Choose something else"},
      {ImportException(ImportProblem::inUse, QStringLiteral("a.mp3")), std::nullopt, "That file is in use",
       "Choose something else"},
      {importerrors::BundleOneAtATimeException(), std::nullopt, "Open .varnolet files one at a time.",
       "Choose something else"},
  };
  open(make(AddIdle{}));
  for (const auto& c : cases) {
    step->showState(make(AddFailed{c.error, c.path, std::nullopt}));
    ASSERT_TRUE(waitShown("add-failed"));
    // From the second case on, the failed view is already there, so the headline tells when the
    // new case has arrived. Neighbouring cases therefore need different headlines.
    ASSERT_TRUE(waitUntil([&] { return text("failed-headline") == c.headline; })) << c.headline;
    auto* action = static_cast<kit::VnSecondaryButton*>(shown("failed-action"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->accessibleName(), c.action)
        << c.headline;
  }
  // Reads what the last case left on screen, so the bundle case has to stay at the end of the
  // table.
  EXPECT_EQ(text("failed-message"), "Choose the .varnolet file on its own.");
}

TEST_F(ChooseStepTest, AFailedAddOffersItsReviewBackOnlyWhenItCameFromOne) {
  open(make(AddIdle{}));
  const ImportException full(ImportProblem::diskFull, QStringLiteral("The Book"));
  step->showState(make(AddFailed{full, std::nullopt, std::nullopt}));
  ASSERT_TRUE(waitShown("add-failed"));
  EXPECT_FALSE(shown("failed-back")) << "nothing to go back to";
  // An empty review is enough, since only its presence counts. The error is the same as before, so
  // the wait is for the button and not for the headline.
  step->showState(make(AddFailed{full, std::nullopt, review::AddReview{}}));
  ASSERT_TRUE(waitUntil([&] { return shown("failed-back") != nullptr; }));
  EXPECT_EQ(shown("failed-back")->accessibleName(), "Back to the review");
  EXPECT_EQ(static_cast<kit::VnSecondaryButton*>(shown("failed-action"))->accessibleName(), "Choose something else");
}

}  // namespace
}  // namespace vn::add
