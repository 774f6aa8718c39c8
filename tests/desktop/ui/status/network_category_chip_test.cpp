// The network category chip: its key, its one spoken label, and the kit chip
// with the category's text inside.
#include "desktop/ui/status/network_category_chip.h"
#include "desktop/ui/kit/panes/vn_indicators.h"

#include <QImage>
#include <gtest/gtest.h>

namespace vn::status {
namespace {

using firewall::NetworkCategory;

TEST(NetworkCategoryChipTest, ShowsTheCategoryAsAKitChipSpokenAsItsNetwork) {
  struct Case {
    NetworkCategory category;
    QString text;
    QString spoken;
  };
  for (const Case& c : {Case{NetworkCategory::public_, "Public", "Public network"},
                        Case{NetworkCategory::private_, "Private", "Private network"},
                        Case{NetworkCategory::domain, "Domain", "Domain network"}}) {
    NetworkCategoryChip chip(c.category);
    chip.adjustSize();
    EXPECT_EQ(chip.objectName(), "phone-network-category");
    EXPECT_EQ(chip.accessibleName(), c.spoken);

    const auto inner = chip.findChildren<QWidget*>();
    ASSERT_EQ(inner.size(), 1);
    EXPECT_TRUE(inner.front()->accessibleName().isEmpty());  // spoken once, by the chip

    // The same picture as the kit's chip with the category's text, and not
    // the picture of another text.
    auto picture = [](const QString& text) {
      QWidget holder;
      QWidget* pill = kit::makeVnChip(text, {}, &holder);
      pill->adjustSize();
      return pill->grab().toImage();
    };
    const QImage shown = inner.front()->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, picture(c.text)) << c.text.toStdString();
    EXPECT_NE(shown, picture(c.text + "s"));
  }
}

}  // namespace
}  // namespace vn::status
