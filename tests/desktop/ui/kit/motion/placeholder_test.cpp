// Skeletons, shimmer and the entrance effects.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/motion/glide_offset.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "shared/theme/color_lerp.h"
#include "shared/theme/display_settings.h"

namespace vn::kit {
namespace {

// The window is declared in the fixture, so it outlives the body of each test and deletes the
// views parented to it afterwards.
struct MotionFixture : ::testing::Test {
  QWidget window;
  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    window.resize(600, 400);
  }
  // The first setting is reduced motion and the second stays off. It can be called while views are
  // alive, and they are expected to react at once.
  void reduce(bool on) { theme::provideDisplaySettings(&window, {on, false}); }
};

// A skeleton has no clock of its own: the scope around it ticks, and the block counts as animated
// only while that scope does.
TEST_F(MotionFixture, SkeletonsFollowTheirScopeAndStopUnderReducedMotion) {
  auto* lone = new Skeleton(80, 12, 8, &window);
  auto* block = new Skeleton(80, 12, 8);
  auto* scope = new SkeletonScope(block, &window);
  window.show();
  EXPECT_FALSE(lone->animated()) << "no scope: static";
  EXPECT_EQ(SkeletonScope::kPeriod.count(), 1200);
  EXPECT_TRUE(scope->ticking());
  EXPECT_TRUE(block->animated());
  // The highlight lies 55 % of the way from the block's base colour to the surface colour.
  EXPECT_EQ(block->highlightColor(), theme::lerpColor(block->baseColor(), desktoptheme::VnPalette::light().surface, 0.55));
  reduce(true);
  EXPECT_FALSE(scope->ticking());
  EXPECT_FALSE(block->animated());
  // The pixel is the centre of the 80 by 12 block, clear of its corners. Without motion it must
  // show the plain fill and no trace of the sweep.
  EXPECT_EQ(block->grab().toImage().pixelColor(40, 6).rgb(), desktoptheme::VnPalette::light().hoverFill.rgb());
  reduce(false);
  EXPECT_TRUE(scope->ticking());
}

TEST(ShimmerTest, GradientSweepAndDirection) {
  const QColor base(Qt::black), hi(Qt::white);
  const auto stops = shimmerGradient(base, hi);
  ASSERT_EQ(stops.size(), 7u);
  // The stops mirror each other around 0.5, as 0.28 does 0.72 and 0.4 does 0.6, so the band looks
  // the same in either direction.
  const double at[] = {0.0, 0.28, 0.4, 0.5, 0.6, 0.72, 1.0};
  for (size_t i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(stops[i].first, at[i]);
  EXPECT_EQ(stops[3].second, hi);
  EXPECT_EQ(stops[2].second, theme::lerpColor(base, hi, 0.95));
  const QRectF b(10, 0, 100, 20);
  // The band is 2.8 times as wide as the box: 280 for a width of 100. At position 0 it runs from
  // -170 to 110, the right edge of the box, and by position 1 it has moved 180 to the right.
  EXPECT_EQ(shimmerSweepRect(b, 0), QRectF(10 - 180, 0, 280, 20)) << "ends at the right edge";
  EXPECT_EQ(shimmerSweepRect(b, 1), QRectF(10, 0, 280, 20)) << "starts at the left edge";
  // The sweep takes the first 60 % of a period, so 0.3 / 0.6 gives 0.5, and anything from 0.6 on
  // is held at 1.
  EXPECT_DOUBLE_EQ(shimmerSweepPosition(0.3, false), 0.5);
  EXPECT_DOUBLE_EQ(shimmerSweepPosition(0.8, false), 1.0) << "rests for the last 40 %";
  EXPECT_DOUBLE_EQ(shimmerSweepPosition(0.3, true), 0.5);
  // The reverse direction takes the same share away from 1: 1 - 0.15 / 0.6 = 0.75. At 0.3 both
  // directions meet in the middle.
  EXPECT_DOUBLE_EQ(shimmerSweepPosition(0.15, true), 0.75) << "right to left";
}

// Ticking needs two things at once, work in progress and motion allowed. Turning motion back on
// resumes the shimmer without another call to set it working, so the working state must outlast
// the pause.
TEST_F(MotionFixture, ShimmerRunsOnlyWhileWorking) {
  auto* label = new QLabel("Transcribing…");
  auto* shimmer = new ShimmerText(label, Qt::gray, Qt::white, std::chrono::seconds(2), ShimmerStrength::strong, &window);
  window.show();
  EXPECT_FALSE(shimmer->active());
  EXPECT_FALSE(shimmer->ticking());
  shimmer->setWorking(true);
  EXPECT_TRUE(shimmer->ticking());
  reduce(true);
  EXPECT_FALSE(shimmer->ticking()) << "reduced motion stops it";
  reduce(false);
  EXPECT_TRUE(shimmer->ticking());
  shimmer->setWorking(false);
  EXPECT_FALSE(shimmer->ticking());
}

// Each of the first six items starts 40 ms after the one before and then takes 200 ms, and the
// reported duration includes the wait: item 0 has 200 ms and item 5 has 400 ms.
TEST_F(MotionFixture, FadeRiseStaggersTheFirstSixItems) {
  std::vector<VnFadeRise*> items;
  for (int i = 0; i < 8; ++i) {
    items.push_back(new VnFadeRise(new QLabel(QString::number(i)), i, 6, 8, &window));
    items.back()->move(0, 30 * i);
  }
  window.show();
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(items[i]->animates()) << i;
    EXPECT_EQ(items[i]->duration().count(), 40 * i + 200);
  }
  EXPECT_FALSE(items[6]->animates());
  EXPECT_EQ(items[6]->progress(), 1) << "item 6 and later appear at once";
  // Read straight after showing, while the sixth item is still waiting or has barely begun.
  EXPECT_LT(items[5]->progress(), 1);
  // Watched until every item is in: the first is ahead of the sixth while
  // they move, and never behind it.
  bool firstAhead = false;
  bool neverBehind = true;
  // The condition runs at every poll, so it also serves as the sampler. One lead is enough to set
  // the first flag, and one sample out of order clears the second for good.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    firstAhead = firstAhead || items[0]->progress() > items[5]->progress();
    neverBehind = neverBehind && items[0]->progress() >= items[5]->progress();
    return std::all_of(items.begin(), items.end(), [](auto* item) { return item->progress() == 1; });
  }, 5000));
  EXPECT_TRUE(firstAhead) << "the later item waits its turn";
  EXPECT_TRUE(neverBehind);
  reduce(true);
  EXPECT_EQ(items[6]->progress(), 1);

  QWidget reduced;
  // The setting is in place before the item is built, unlike above, where motion was reduced after
  // the items had arrived.
  theme::provideDisplaySettings(&reduced, {true, false});
  auto* quiet = new VnFadeRise(new QLabel("x"), 0, 6, 8, &reduced);
  reduced.show();
  EXPECT_FALSE(quiet->animates());
}

TEST_F(MotionFixture, FadeSlideFollowsItsAnimation) {
  auto* page = new QLabel("page", &window);
  // The height has to be set first, since the slide is a share of it: 0.02 * 500 = 10.
  page->resize(200, 500);
  QVariantAnimation animation;
  animation.setStartValue(0.0);
  animation.setEndValue(1.0);
  OffsetFadeEffect* effect = vnFadeSlide(page, &animation);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0);
  EXPECT_DOUBLE_EQ(effect->offsetY(), 10) << "0.02 of its height";
  animation.setDuration(100);
  animation.start();
  // Jumping to the end time delivers the final value at once, so no event loop or real waiting is
  // needed.
  animation.setCurrentTime(100);
  EXPECT_DOUBLE_EQ(effect->opacity(), 1);
  EXPECT_DOUBLE_EQ(effect->offsetY(), 0);
}

// A fading source far taller than the window (a table of thousands of rows)
// is not drawn whole into a picture: only what the window shows is painted.
TEST_F(MotionFixture, AFadeOverATallSourcePaintsOnlyWhatTheWindowShows) {
  // Records the tallest area it was asked to paint.
  struct Tall final : QWidget {
    using QWidget::QWidget;
    int tallest = 0;
    void paintEvent(QPaintEvent* event) override {
      // The event's rectangle is the area asked for, not the widget's size, and it is what grows
      // when a source is drawn whole into a picture.
      tallest = std::max(tallest, event->rect().height());
      QPainter(this).fillRect(event->rect(), Qt::gray);
    }
  };
  const auto paintedWith = [&](int height) {
    auto* tall = new Tall(&window);
    tall->setGeometry(0, 0, 600, height);
    auto* effect = new OffsetFadeEffect(tall);
    // Half opacity keeps the source in the middle of its fade while it is painted.
    effect->set(0.5, 0);
    tall->setGraphicsEffect(effect);
    (void)window.grab();
    // Read before the widget is deleted. The effect belongs to the widget and goes with it.
    const int tallest = tall->tallest;
    delete tall;
    return tallest;
  };
  EXPECT_EQ(paintedWith(300), 300) << "a source of a window's size still fades through its picture";
  // The window is 400 high, so at most 400 of the 200,000 rows of pixels may be requested.
  EXPECT_LE(paintedWith(200'000), window.height());
}

TEST_F(MotionFixture, AGlideEasesOutToItsOffsetAndAJumpNeedsNoAnimation) {
  std::vector<int> seen;
  const auto record = [&seen](int v) { seen.push_back(v); };
  // With no duration there is no animation to return, and the target is reported before the call
  // returns. The start value of 10 is not reported.
  EXPECT_EQ(glideOffset(&window, 10, 300, std::chrono::milliseconds(0), record), nullptr);
  EXPECT_EQ(seen, std::vector<int>{300}) << "motion off: one jump";

  seen.clear();
  // A guarded pointer is needed because the animation deletes itself, and the last check waits for
  // it to turn null.
  QPointer<QVariantAnimation> glide = glideOffset(&window, 0, 400, std::chrono::milliseconds(200), record);
  ASSERT_NE(glide, nullptr);
  EXPECT_EQ(glide->state(), QAbstractAnimation::Running);
  // Time is set by hand to half of the 200 ms. A linear glide would stand at exactly 200 here, so
  // a larger value shows the easing.
  glide->setCurrentTime(100);
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.back(), 200) << "eased out: past half way at half the time";
  EXPECT_LT(seen.back(), 400);
  glide->setCurrentTime(200);
  EXPECT_EQ(seen.back(), 400);
  EXPECT_TRUE(QTest::qWaitFor([&] { return glide.isNull(); })) << "deleted once it stopped";
}

TEST_F(MotionFixture, PlaceholderLayouts) {
  auto* book = makeBookSkeleton(&window);
  window.show();
  auto* header = book->findChild<QWidget*>("book-skeleton");
  ASSERT_NE(header, nullptr);
  int blocks = 0;
  // The search goes through all levels below the header. Just the skeletons that are moving are
  // counted, so a block left outside the page's scope would lower the number.
  for (QWidget* w : header->findChildren<QWidget*>())
    if (auto* s = dynamic_cast<Skeleton*>(w)) blocks += s->animated() ? 1 : 0;
  EXPECT_EQ(blocks, 7) << "cover, pill, two lines and three stats, all moving in the page's own scope";
  auto* card = makeCoverCardSkeleton(160, &window);
  int cardBlocks = 0;
  for (QWidget* w : card->findChildren<QWidget*>()) cardBlocks += dynamic_cast<Skeleton*>(w) ? 1 : 0;
  EXPECT_EQ(cardBlocks, 4);
}

}  // namespace
}  // namespace vn::kit
