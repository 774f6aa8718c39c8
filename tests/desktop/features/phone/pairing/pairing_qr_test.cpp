// The pairing QR code drawn by libqrencode: one cached encoding per link, the
// level-L fallback for wide symbols, the quiet zone and module size, the
// tile, and the large page's size and its closing by itself.
#include "desktop/features/phone/pairing/large_qr_page.h"
#include "desktop/features/phone/pairing/pairing_qr.h"
#include "tests/desktop/features/phone/phone_screen_fixture.h"

#include <QAccessible>
#include <QPainter>
#include <QTest>

namespace vn::phone::testing {
namespace {

// A lower-case letter is one byte in UTF-8 and lies outside QR's denser alphanumeric set, so n
// letters take up n bytes of the symbol.
QString bytesOf(int n) { return QString(n, u'a'); }

// Asking for the second link drops the first from the cache. The first is therefore encoded again
// when it is asked for once more, and comes back as a different object.
TEST(PairingQrTest, EncodesEachLinkOnceAndReplacesTheCache) {
  const auto first = PairingQr::imageFor(QStringLiteral("varnolet://pair?v=1&t=one"));
  EXPECT_EQ(PairingQr::imageFor(QStringLiteral("varnolet://pair?v=1&t=one")), first) << "the same object";
  const auto second = PairingQr::imageFor(QStringLiteral("varnolet://pair?v=1&t=two"));
  EXPECT_NE(second, first);
  EXPECT_NE(PairingQr::imageFor(QStringLiteral("varnolet://pair?v=1&t=one")), first) << "one entry: encoded again";
}

// A QR symbol of version v is 17 + 4v modules wide: version 27 gives 125 and version 28 gives 129.
// Level L holds more data than M, so going over the limit by one byte makes the symbol narrower,
// 113 modules at version 24. The small rows show a single byte, 331 to 332, moving the symbol up
// one version.
TEST(PairingQrTest, UsesLevelMUntilTheSymbolIsWiderThan125Modules) {
  struct Case {
    int bytes;
    int modules;
  } cases[] = {
      {1060, 125},  // version 27 at M
      {1125, 125},  // still version 27: stays at M
      {1126, 113},  // version 28 (129) at M, so L: version 24
      {331, 69},    // version 13
      {332, 73},    // version 14
      {362, 73},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PairingQr::imageFor(bytesOf(c.bytes))->moduleCount(), c.modules) << c.bytes;
  }
}

TEST(PairingQrTest, DrawsModulesInsideAFourModuleQuietZone) {
  const auto image = PairingQr::imageFor(QStringLiteral("varnolet://pair?v=1"));
  ASSERT_EQ(image->moduleCount(), 25) << "version 2";
  QrPainter painter;
  EXPECT_TRUE(painter.setImage(image));
  // The result says whether the matrix changed, so a caller can skip the repaint when it did not.
  EXPECT_FALSE(painter.setImage(image)) << "the same matrix asks for no repaint";
  QImage canvas(240, 240, QImage::Format_RGB32);
  // Red is neither of the code's colours, so a pixel the painter leaves out fails the white and
  // black checks alike.
  canvas.fill(Qt::red);
  {
    QPainter p(&canvas);
    painter.paint(p, QSizeF(240, 240));
  }
  // 25 modules and 4 quiet ones on each side make 33 across, about 7.27 px each in a 240 px
  // square.
  const qreal s = 240.0 / 33;
  EXPECT_DOUBLE_EQ(QrPainter::moduleSide(*image, QSizeF(240, 240)), s);
  auto at = [&](qreal x, qreal y) { return QColor(canvas.pixel(int(x), int(y))); };
  EXPECT_EQ(at(1, 1), QColor(Qt::white));
  EXPECT_EQ(at(4 * s - 1, 4 * s - 1), QColor(Qt::white)) << "the quiet zone";
  // The finder pattern's corner module is dark, the one inside its ring light.
  EXPECT_EQ(at(4 * s + 1, 4 * s + 1), QColor(Qt::black));
  // Along the diagonal a finder pattern is dark, light, then dark at its core. Modules 4, 5 and 6
  // counted from the edge must alternate, and sampling at the middle of a module keeps clear of
  // its blurred or rounded edges.
  EXPECT_EQ(at(5 * s + s / 2, 5 * s + s / 2), QColor(Qt::white));
  EXPECT_EQ(at(6 * s + s / 2, 6 * s + s / 2), QColor(Qt::black));
  EXPECT_EQ(at(239, 239), QColor(Qt::white));
}

TEST_F(PhoneScreenTest, TheTileIsOneImageWithItsLabel) {
  start();
  PairingQr tile(QStringLiteral("varnolet://pair?v=1"), 240, window.get());
  // 240 + 2 × 1.5 = 243: the border adds to the tile and takes nothing from the code.
  EXPECT_EQ(tile.size(), QSize(243, 243)) << "the 1.5 px border lies around the 240 px square";
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&tile);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Graphic);
  EXPECT_EQ(a->text(QAccessible::Name), "QR code. Scan it with Varnolet on your phone to pair.");
  const QImage picture = grab(&tile, "qr-tile");
  const qreal s = 240.0 / 33;
  // The picture includes the border, so the positions known from the bare painter move by 1.5 px.
  // The first dark module starts at about 1.5 + 29.1.
  EXPECT_EQ(QColor(picture.pixel(int(1.5 + 4 * s + 1), int(1.5 + 4 * s + 1))), QColor(Qt::black)) << "the first module";
  EXPECT_EQ(QColor(picture.pixel(20, 20)), QColor(Qt::white)) << "inside the quiet zone";
}

TEST_F(PhoneScreenTest, TheLargePageFollowsTheLinkAndClosesOnceThereIsNoCode) {
  // The code takes the window's height less 160 px, up to 480: 560 gives 400, 640 gives 480, and
  // 1000 stays at 480.
  EXPECT_EQ(LargeQrPage::codeSizeFor(560), 400);
  EXPECT_EQ(LargeQrPage::codeSizeFor(640), 480);
  EXPECT_EQ(LargeQrPage::codeSizeFor(1000), 480);
  start(platform::VnPlatform::windows, false, {800, 560});
  showWindow();
  test::await(link->openPairingView());
  settle();
  bool gone = false;
  // The page deletes itself after closing. The QPointer turns null at that moment, which lets the
  // test wait for the deletion without touching a dead object.
  QPointer<LargeQrPage> page = LargeQrPage::show(*registry, window.get(), [&gone] { gone = true; });
  settle();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->geometry(), window->rect()) << "over the whole window";
  EXPECT_EQ(page->code()->codeSize(), 400);
  EXPECT_EQ(page->code()->painter().image(), PairingQr::imageFor(phonelink::MockPhoneLink::demoLink()));
  grab(window.get(), "large-qr-light");
  window->resize(800, 700);
  settle();
  EXPECT_EQ(page->code()->codeSize(), 480);

  // A new link replaces the code at once.
  PhoneLinkState s = link->current();
  s.pairingLink = phonelink::MockPhoneLink::renewedDemoLink();
  publish(s);
  EXPECT_EQ(page->code()->painter().image(), PairingQr::imageFor(phonelink::MockPhoneLink::renewedDemoLink()));

  // A comparison starts: the page goes by itself after the frame, once.
  s.view = PairingView::comparing;
  s.pairingLink.reset();
  link->debugSet(s);
  // Leaving and being deleted are separate steps. The wait catches the page between them, and the
  // null check covers a page that is already gone when polled.
  ASSERT_TRUE(test::waitUntil([&] { return page && page->leaving(); }));
  page->back();  // Escape at the same moment removes nothing more
  ASSERT_TRUE(test::waitUntil([&] {
    settle();
    return page.isNull();
  }));
  EXPECT_TRUE(gone);
}

// Both ways out share one expectation: the page is deleted and the focus returns to the widget
// that had it before.
TEST_F(PhoneScreenTest, EscapeAndShowSmallerGoBack) {
  start();
  showWindow();
  test::await(link->openPairingView());
  settle();
  auto* before = new QWidget(window.get());
  before->setFocusPolicy(Qt::StrongFocus);
  before->show();
  for (const bool escape : {true, false}) {
    // The focus is set again in each round, because the page can only give it back to the widget
    // that held it when the page opened.
    before->setFocus();
    settle();
    QPointer<LargeQrPage> page = LargeQrPage::show(*registry, window.get());
    settle();
    ASSERT_TRUE(page);
    if (escape) {
      // This has to stop the test on failure, since the next line sends the key to whichever
      // widget has the focus and needs one to exist.
      ASSERT_TRUE(page->isAncestorOf(QApplication::focusWidget())) << "the page takes the focus";
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      press(QStringLiteral("phone-show-smaller"));
    }
    settle();
    EXPECT_TRUE(page.isNull()) << escape;
    EXPECT_EQ(QApplication::focusWidget(), before) << "the focus goes back where it was";
  }
}

}  // namespace
}  // namespace vn::phone::testing
