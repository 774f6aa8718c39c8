// The jump rail's layout rules, its pointer and keys on a real widget, and
// the painters drawn into images.
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/features/library/jump_rail.h"

namespace vn::libraryscreen {
namespace {

// Turns label indexes into one string so that a whole label set fits in a single comparison: {0,
// 8, 16, 25} reads "AIQZ".
QString lettersOf(const std::vector<int>& indexes) {
  QString out;
  for (int i : indexes) out.append(QChar::fromLatin1(kAlphabet[i]));
  return out;
}

TEST(JumpRailLayout, LabelledLetters) {
  // At height 96 the labels step by eight letters and at 200 by four. Both series would end on
  // index 24, and the last label goes to Z at 25 instead.
  EXPECT_EQ(lettersOf(JumpRailLayout::labelled(96)), "AIQZ");
  EXPECT_EQ(lettersOf(JumpRailLayout::labelled(200)), "AEIMQUZ");
  EXPECT_EQ(lettersOf(JumpRailLayout::labelled(402)), QString::fromLatin1(kAlphabet));
  // One pixel less than the 402 above and the full alphabet no longer fits, which pins the exact
  // height where thinning begins.
  EXPECT_EQ(JumpRailLayout::labelled(401).size() < 26, true);
  EXPECT_EQ(JumpRailLayout::labelled(10000).size(), 26u);
  // Heights too small for any slot still have to give A and Z; the list may not come back empty,
  // since front() and back() read it directly.
  for (double h : {0.0, 20.0, 50.0, 96.0, 150.0, 300.0}) {
    const auto labels = JumpRailLayout::labelled(h);
    EXPECT_EQ(labels.front(), 0) << h;
    EXPECT_EQ(labels.back(), 25) << h;
  }
}

TEST(JumpRailLayout, IndexAtAndChoosing) {
  EXPECT_EQ(JumpRailLayout::indexAt(-20, 96), 0);
  EXPECT_EQ(JumpRailLayout::indexAt(3, 96), 0);
  EXPECT_EQ(JumpRailLayout::indexAt(95, 96), 25);
  EXPECT_EQ(JumpRailLayout::indexAt(500, 96), 25);
  // 272 less a 6 px inset at both ends leaves 260, so each of the 26 slots is 10 px high. Here y
  // is 137, which is 131 past the inset and falls in slot 13.
  EXPECT_EQ(JumpRailLayout::indexAt(6 + 13 * 10 + 1, 272), 13);
  const QSet<QChar> some{'C', 'M'};
  EXPECT_EQ(JumpRailLayout::chooseAt(0, some), QChar('C'));
  // D has no books, so the search runs forward to M. From index 20 nothing follows, and the choice
  // falls back to the last letter that has books.
  EXPECT_EQ(JumpRailLayout::chooseAt(3, some), QChar('M'));
  EXPECT_EQ(JumpRailLayout::chooseAt(20, some), QChar('M'));
  EXPECT_EQ(JumpRailLayout::chooseAt(5, {}), std::nullopt);
}

// The rail's callback holds the address of this rig, so a rig has to stay where it was constructed
// and must not be moved.
struct RailRig {
  std::vector<QChar> fired;
  // Declared after fired so that the rail is destroyed first, while the vector its callback writes
  // to still exists.
  std::unique_ptr<JumpRail> rail;
  explicit RailRig(std::map<QString, int> sections, std::optional<QString> current = std::nullopt) {
    rail = std::make_unique<JumpRail>(std::move(sections), std::move(current), [this](QChar c) { fired.push_back(c); });
    rail->resize(32, 272);  // slot 10
    rail->show();
  }
  QPoint at(int index) const { return {16, int(JumpRailLayout::centreOf(index, 272))}; }
};

TEST(JumpRail, PressAndDragFireOncePerLetter) {
  RailRig rig({{"A", 3}, {"D", 1}, {"F", 2}, {"#", 4}});
  EXPECT_EQ(rig.rail->available().size(), 3);
  QTest::mousePress(rig.rail.get(), Qt::LeftButton, {}, rig.at(0));
  // The press has already fired A. Moving over B to D chooses D, and E to Z chooses F, so 26 moves
  // add two letters and repeat none.
  for (int i = 0; i < 26; ++i) {
    // A move has no button of its own; the held left button goes in the buttons argument, which is
    // what makes this a drag.
    QMouseEvent move(QEvent::MouseMove, rig.at(i), rig.rail->mapToGlobal(rig.at(i)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(rig.rail.get(), &move);
  }
  QTest::mouseRelease(rig.rail.get(), Qt::LeftButton, {}, rig.at(25));
  EXPECT_EQ(rig.fired, (std::vector<QChar>{'A', 'D', 'F'}));

  rig.fired.clear();
  QTest::mouseClick(rig.rail.get(), Qt::LeftButton, {}, rig.at(1));  // a gap: the next letter after it
  QTest::mouseClick(rig.rail.get(), Qt::LeftButton, {}, rig.at(1));  // a new press fires again
  QTest::mouseClick(rig.rail.get(), Qt::LeftButton, {}, rig.at(24));  // below the last: the last
  EXPECT_EQ(rig.fired, (std::vector<QChar>{'D', 'D', 'F'}));
}

TEST(JumpRail, Keys) {
  RailRig rig({{"B", 1}, {"K", 1}, {"T", 1}}, QString("T"));
  // Each key starts from where the one before left off: T stays T, Up goes to K, Home to B, End to
  // T, and "c" finds K as the first letter from C on.
  QTest::keyClick(rig.rail.get(), Qt::Key_Down);  // the last stays the last, and fires again
  QTest::keyClick(rig.rail.get(), Qt::Key_Up);
  QTest::keyClick(rig.rail.get(), Qt::Key_Home);
  QTest::keyClick(rig.rail.get(), Qt::Key_End);
  QTest::keyClick(rig.rail.get(), Qt::Key_C, Qt::NoModifier);  // typed "c": chosen from C on
  EXPECT_EQ(rig.fired, (std::vector<QChar>{'T', 'K', 'B', 'T', 'K'}));

  // "#" is not a letter to jump to, so this rail has nothing to choose and neither key nor click
  // may call back.
  RailRig empty({{"#", 3}});
  QTest::keyClick(empty.rail.get(), Qt::Key_Down);
  QTest::mouseClick(empty.rail.get(), Qt::LeftButton, {}, empty.at(3));
  EXPECT_TRUE(empty.fired.empty());
}

TEST(Painters, RingAndRailRepaintTests) {
  const auto drawRing = [](double value) {
    QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(2, 2);
    RingPainter{value, Qt::blue, Qt::red}.paint(p, {14, 14});
    p.end();
    // Counts the nearly opaque red pixels, red being the colour of the progress arc. Alpha is
    // tested apart because a QColor made from a QRgb ignores it.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)).red() > 200 && qAlpha(image.pixel(x, y)) > 200) ++red;
    return red;
  };
  EXPECT_EQ(drawRing(0), 0);
  EXPECT_EQ(drawRing(-1), 0);
  EXPECT_GT(drawRing(0.25), 0);
  // Values are clamped to 0 to 1: 1.5 draws as much as 1, and -1 draws as little as 0.
  EXPECT_GT(drawRing(1.5), drawRing(0.5));
  EXPECT_EQ(drawRing(1.5), drawRing(1));

  RailPainter a{{'A'}, QChar('A'), {}, Qt::red, Qt::gray, Qt::lightGray};
  RailPainter b = a;
  EXPECT_FALSE(b.shouldRepaint(a));
  // A change of faintColor alone asks for no repaint. It stays changed below, so it is the added
  // letter that tips the answer there.
  b.faintColor = Qt::black;
  EXPECT_FALSE(b.shouldRepaint(a));
  b.available.insert('B');
  EXPECT_TRUE(b.shouldRepaint(a));
  EXPECT_TRUE(DashedBorder{Qt::red}.shouldRepaint(DashedBorder{Qt::blue}));
}

TEST(Painters, DashedOutlineLeavesGaps) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  DashedBorder{Qt::black}.paint(p, {200, 100});
  p.end();
  // Along the top edge, inked and empty runs alternate.
  int changes = 0;
  bool inked = false;
  // Stays 20 px away from both ends to keep the corners out of the count. An unbroken line would
  // give a single change, from the initial false to inked.
  for (int x = 20; x < 180; ++x) {
    const bool now = qAlpha(image.pixel(x, 1)) > 80;
    if (now != inked) ++changes;
    inked = now;
  }
  EXPECT_GT(changes, 20);
}

}  // namespace
}  // namespace vn::libraryscreen

namespace vn::libraryscreen {
namespace {

TEST(JumpRail, FocusRingOnlyForKeyboardFocus) {
  QWidget window;
  auto* before = new QPushButton("before", &window);
  auto* rail = new JumpRail({{"A", 1}}, std::nullopt, {}, &window);
  rail->setGeometry(0, 40, 32, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Focus starts elsewhere so that the rail receives a real focus-in event carrying the reason
  // under test.
  before->setFocus();
  rail->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(rail->focusVisible());
  // Focus has to leave before the next reason is tried, because Qt ignores setFocus on a widget
  // that already has it.
  before->setFocus();
  EXPECT_FALSE(rail->focusVisible());
  rail->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(rail->focusVisible());
  EXPECT_EQ(rail->accessibleName(), "Jump to letter");
}

}  // namespace
}  // namespace vn::libraryscreen
