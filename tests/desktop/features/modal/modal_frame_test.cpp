// The modal frame's scrolling content area: the cue pinned to its bottom edge
// shows while more of the body lies below, fades once the end is reached,
// comes back when the body grows, and is not there for a body that does not
// scroll. Drawn offscreen and read back from the pixels.
#include "desktop/features/modal/vn_modal.h"

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/theme/display_settings.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace vn::modal {
namespace {

using vn::test::waitUntil;

const QColor kBody(200, 20, 20);

// A body that paints itself in one colour (the frame turns off a body's own
// background fill).
class PaintedBody final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBody); }
};

class ModalFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(window.get(), {true, false});
    window->resize(1400, 900);
  }
  void open(bool scrollable) {
    modal = new VnModal(
        QStringLiteral("Settings"), [] {},
        [this](QWidget* parent) {
          body = new PaintedBody(parent);
          body->setMinimumHeight(bodyHeight);
          return body;
        },
        QSize(900, 600), window.get());
    if (!scrollable) modal->setScrollable(false);
    modal->resize(window->size());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
  }
  QWidget* cue() const { return window->findChild<QWidget*>(QStringLiteral("modal-scroll-cue")); }
  // The colour at the bottom edge of the content area, in the middle.
  QColor bottomEdge() const {
    QWidget* c = cue();
    const QPoint at = c->mapTo(window.get(), QPoint(c->width() / 2, c->height() - 2));
    return window->grab().toImage().pixelColor(at);
  }
  QScrollBar* bar() const { return modal->findChild<QScrollArea*>()->verticalScrollBar(); }

  int bodyHeight = 3000;
  std::unique_ptr<QWidget> window;
  VnModal* modal = nullptr;
  QWidget* body = nullptr;
};

TEST_F(ModalFrameTest, TheCueFadesTheBodyWhileMoreLiesBelowAndGoesAtTheEnd) {
  open(true);
  ASSERT_TRUE(waitUntil([&] { return modal->moreBelow(); }));
  QWidget* c = cue();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isVisible());
  EXPECT_EQ(c->height(), VnModal::kCueHeight);
  EXPECT_EQ(c->width(), c->parentWidget()->width()) << "full width";
  EXPECT_EQ(c->geometry().bottom(), c->parentWidget()->height() - 1) << "pinned to the bottom edge";
  EXPECT_TRUE(c->testAttribute(Qt::WA_TransparentForMouseEvents));
  ASSERT_TRUE(waitUntil([&] { return bottomEdge() != kBody; })) << "the body fades into the surface";

  bar()->setValue(bar()->maximum());
  ASSERT_TRUE(waitUntil([&] { return !modal->moreBelow(); }));
  EXPECT_TRUE(waitUntil([&] { return bottomEdge() == kBody; })) << "at the end the body shows to the edge";
  bar()->setValue(bar()->maximum() - 50);
  EXPECT_TRUE(waitUntil([&] { return modal->moreBelow() && bottomEdge() != kBody; }));
}

TEST_F(ModalFrameTest, AShortBodyHasNoCueUntilItGrowsAndOneThatDoesNotScrollNone) {
  bodyHeight = 100;
  open(true);
  QApplication::processEvents();
  EXPECT_FALSE(modal->moreBelow());
  body->setMinimumHeight(3000);
  EXPECT_TRUE(waitUntil([&] { return modal->moreBelow(); })) << "the content's new size is measured again";
  window.reset();

  SetUp();
  open(false);
  EXPECT_FALSE(modal->moreBelow());
  EXPECT_TRUE(cue() == nullptr || !cue()->isVisible());
}

}  // namespace
}  // namespace vn::modal
