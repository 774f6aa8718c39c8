// The rule for text from outside: which controls go, the line forms, and the
// cut that never splits a character.
#include "shared/core/util/text/outside_text.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace vn::text {
namespace {

TEST(OutsideTextTest, ControlsAndDirectionOverridesGoBreaksFollowTheForm) {
  struct Case {
    QString raw;
    QString oneLine;
    QString lines;
  };
  const QChar rlo(0x202E), lri(0x2066), pdi(0x2069), lre(0x202A), lrm(0x200E);
  const std::vector<Case> cases{
      {QStringLiteral("Plain"), QStringLiteral("Plain"), QStringLiteral("Plain")},
      {QStringLiteral("  Evil") + rlo + QStringLiteral("txt.exe") + QChar(0) + QStringLiteral(" "),
       QStringLiteral("Eviltxt.exe"), QStringLiteral("Eviltxt.exe")},
      {QString(lri) + QStringLiteral("a") + pdi + lre + QStringLiteral("b") + QChar(0x202C), QStringLiteral("ab"),
       QStringLiteral("ab")},
      {QStringLiteral("One\r\nTwo\rThree\nFour\tFive"), QStringLiteral("One Two Three Four Five"),
       QStringLiteral("One\nTwo\nThree\nFour\tFive")},
      {QStringLiteral("Bell\x07" "Esc\x1b" "Del\x7f"), QStringLiteral("BellEscDel"), QStringLiteral("BellEscDel")},
      // A direction mark is text a reader needs; only the overrides and isolates go.
      {QStringLiteral("a") + lrm + QStringLiteral("b"), QStringLiteral("a") + lrm + QStringLiteral("b"),
       QStringLiteral("a") + lrm + QStringLiteral("b")},
      {QStringLiteral("\x01\x02"), QString(), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withoutOutsideControls(c.raw), c.oneLine) << c.raw.toStdString();
    EXPECT_EQ(withoutOutsideControls(c.raw, true), c.lines) << c.raw.toStdString();
  }
  EXPECT_TRUE(isOutsideControl(0x202E));
  EXPECT_FALSE(isOutsideControl(0x2065));
  EXPECT_FALSE(isOutsideControl(0x206A));
}

TEST(OutsideTextTest, TheCutKeepsCharactersWhole) {
  EXPECT_EQ(cutToCodePoints(QStringLiteral("abc"), 5), "abc");
  EXPECT_EQ(cutToCodePoints(QStringLiteral("abcdef"), 3), "abc");
  // A letter with its combining accent is one character: cut before it.
  EXPECT_EQ(cutToCodePoints(QStringLiteral("abe\u0301f"), 3), "ab");
  // A character outside the basic plane counts as one code point, never split.
  const QString clef = QString::fromUcs4(U"ab\U0001D11Ecd");
  EXPECT_EQ(cutToCodePoints(clef, 3), QString::fromUcs4(U"ab\U0001D11E"));
  EXPECT_EQ(cutToCodePoints(clef, 2), "ab");
  // One character longer than the limit is cut hard.
  EXPECT_EQ(cutToCodePoints(QStringLiteral("e\u0301\u0301\u0301"), 2), QStringLiteral("e\u0301"));
}

TEST(OutsideTextTest, ABookLineIsCleanedThenCutAndCostsLittle) {
  QString huge = QString(u'\u202E') + QString(500'000, u'x');
  QElapsedTimer watch;
  watch.start();
  const QString line = bookLineText(huge);
  EXPECT_LT(watch.elapsed(), 500);
  EXPECT_EQ(line, QString(kBookLineMaxCodePoints, u'x'));
  EXPECT_EQ(bookLineText(QString(499, u'y') + QStringLiteral("  z")), QString(499, u'y'))
      << "trimmed again after the cut";
}

}  // namespace
}  // namespace vn::text
