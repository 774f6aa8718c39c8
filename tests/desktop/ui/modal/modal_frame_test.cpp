// The modal frame's scrolling content area: the cue pinned to its bottom edge
// shows while more of the body lies below, fades once the end is reached,
// comes back when the body grows, and is not there for a body that does not
// scroll. Drawn offscreen and read back from the pixels.
#include "desktop/ui/modal/vn_modal.h"

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/theme/display_settings.h"
#include "tests/support/stepped_animation.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <vector>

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

// The narrow tab row: its ends fade on the sides it can scroll to (28 on the
// left, 56 on the right), and picking a tab brings it to the middle over
// 200 ms, or at once under reduced motion.
class TabRowTest : public ModalFrameTest {
 protected:
  void openNarrow() {
    window->resize(700, 600);
    modal = new VnModal(QStringLiteral("Settings"), [] {}, [](QWidget* parent) { return new QWidget(parent); },
                        QSize(640, 500), window.get());
    std::vector<VnModalNavItem> items;
    for (int i = 0; i < 12; ++i) items.push_back({QStringLiteral("Section number %1").arg(i), kit::icons::close, kit::icons::close});
    modal->setSections(std::move(items), [](int) {});
    modal->showSection(0, [](QWidget* parent) { return new QWidget(parent); });
    modal->resize(window->size());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    ASSERT_FALSE(modal->wideLayout());
  }
  QScrollArea* row() const { return window->findChild<QScrollArea*>(QStringLiteral("modal-compact-nav")); }
  QImage rowPixels() const {
    const QRect r(row()->mapTo(window.get(), QPoint(0, 0)), row()->size());
    return window->grab(r).toImage();
  }
  // For each column of the row, whether its ink (how far its pixels stand from
  // the card's surface) is clearly weaker than in the same row drawn without
  // its fade. Text drawn through the fade's buffer is blended a little
  // differently, so only a clear loss counts.
  std::vector<bool> fadedColumns() {
    const QImage faded = rowPixels();
    row()->graphicsEffect()->setEnabled(false);
    const QImage plain = rowPixels();
    row()->graphicsEffect()->setEnabled(true);
    const QColor surface = desktoptheme::VnPalette::light().surface;
    const auto ink = [&](const QImage& image, int x) {
      int most = 0;
      for (int y = 0; y < image.height(); ++y) {
        const QRgb p = image.pixel(x, y);
        most = std::max({most, std::abs(qRed(p) - surface.red()), std::abs(qGreen(p) - surface.green()),
                         std::abs(qBlue(p) - surface.blue())});
      }
      return most;
    };
    std::vector<bool> out(size_t(faded.width()), false);
    for (int x = 0; x < faded.width(); ++x) {
      const int before = ink(plain, x);
      out[size_t(x)] = before > 40 && ink(faded, x) < 0.6 * before;
    }
    return out;
  }
  // Whether any column in [from, to) is faded.
  static bool anyIn(const std::vector<bool>& columns, int from, int to) {
    for (int x = std::max(0, from); x < std::min(int(columns.size()), to); ++x)
      if (columns[size_t(x)]) return true;
    return false;
  }
};

TEST_F(TabRowTest, TheEndsFadeOnTheSidesItCanScrollTo) {
  openNarrow();
  QScrollBar* bar = row()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 200);
  EXPECT_FALSE(modal->moreLeft());
  EXPECT_TRUE(modal->moreRight());
  const int w = row()->width();
  auto columns = fadedColumns();
  // The faded end shows the card below it, not whatever was drawn there before.
  {
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    window->render(&painter);
    painter.end();
    const QPoint origin = row()->mapTo(window.get(), QPoint(0, 0));
    int unpainted = 0;
    for (int x = w - 10; x < w; ++x)
      for (int y = 0; y < row()->height(); ++y) unpainted += image.pixel(origin + QPoint(x, y)) == QColor(Qt::magenta).rgb();
    EXPECT_EQ(unpainted, 0);
  }
  // Tabs leave at most 28 blank between their labels, so the right band always holds some.
  EXPECT_FALSE(anyIn(columns, 0, w - 56)) << "only the rightmost 56 fade";
  EXPECT_TRUE(anyIn(columns, w - 56, w));

  // A label's first letters under the left edge.
  QWidget* third = row()->widget()->findChild<QWidget*>(QStringLiteral("modal-tab-3"));
  ASSERT_NE(third, nullptr);
  bar->setValue(third->x() + 42);
  EXPECT_TRUE(modal->moreLeft());
  EXPECT_TRUE(modal->moreRight());
  QApplication::processEvents();
  columns = fadedColumns();
  EXPECT_TRUE(anyIn(columns, 0, 28));
  EXPECT_FALSE(anyIn(columns, 28, w - 56)) << "nothing between the two ends changes";
  EXPECT_TRUE(anyIn(columns, w - 56, w));

  bar->setValue(bar->maximum());
  EXPECT_TRUE(modal->moreLeft());
  EXPECT_FALSE(modal->moreRight());
  QApplication::processEvents();
  columns = fadedColumns();
  EXPECT_FALSE(anyIn(columns, 28, w)) << "only the leftmost 28 fade";

  // A pixel from either end still counts as the end.
  bar->setValue(1);
  EXPECT_FALSE(modal->moreLeft());
  bar->setValue(bar->maximum() - 1);
  EXPECT_FALSE(modal->moreRight());
}

TEST_F(TabRowTest, APickedTabComesToTheMiddleOver200Ms) {
  theme::provideDisplaySettings(window.get(), {false, false});
  openNarrow();
  QScrollBar* bar = row()->horizontalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  modal->showSection(6, [](QWidget* parent) { return new QWidget(parent); });
  QVariantAnimation* move = nullptr;
  for (auto* a : row()->findChildren<QVariantAnimation*>())
    if (a->duration() == VnModal::kCenterMs) move = a;
  ASSERT_NE(move, nullptr);
  test::holdAnimations(window.get());
  const auto [start, middle, end] = test::framesOf(row(), move);
  EXPECT_NE(middle, start);
  EXPECT_NE(middle, end);
  QWidget* tab = row()->widget()->findChild<QWidget*>(QStringLiteral("modal-tab-6"));
  ASSERT_NE(tab, nullptr);
  const int centre = tab->geometry().center().x() - bar->value();
  EXPECT_NEAR(centre, row()->viewport()->width() / 2, 2);
  EXPECT_TRUE(modal->moreLeft());
  EXPECT_TRUE(modal->moreRight());

  theme::provideDisplaySettings(window.get(), {true, false});
  modal->showSection(2, [](QWidget* parent) { return new QWidget(parent); });
  QWidget* second = row()->widget()->findChild<QWidget*>(QStringLiteral("modal-tab-2"));
  EXPECT_EQ(bar->value(), std::clamp(second->geometry().center().x() - row()->viewport()->width() / 2, 0, bar->maximum()))
      << "at once under reduced motion";
}

}  // namespace
}  // namespace vn::modal
