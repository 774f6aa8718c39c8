// The companion choice's stored form, its two decoders and the catalogue.
#include "shared/core/companion/companion_spec.h"

#include "shared/l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace vn::companion {
namespace {

// Runs both decoders on the same stored texts, then checks the exact encoded form, the round trip,
// copying and the English catalogue. The fixed instant below is handed to the decoders as the
// current time, so a result carrying it shows that the stored date was missing or unusable. Its 6
// milliseconds would expose an encoder that drops fractions of a second.
const QDateTime kNow(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);

// Null, empty, malformed and non-object texts give none from both decoders, and a tint or date of
// the wrong type falls back to cream and the passed time in both. They part on the id: a missing
// or unknown one becomes "cat" in the lenient decoder, which still keeps a valid tint and date,
// while the strict one gives none.
TEST(CompanionSpec, DecodersAgreeExceptOnUnknownIds) {
  struct Case {
    std::optional<QString> text;
    std::optional<CompanionSpec> lenient;
    std::optional<CompanionSpec> strict;
  };
  const QDateTime may(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC);
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {QString(""), std::nullopt, std::nullopt},
      {QString("not json"), std::nullopt, std::nullopt},
      {QString("[1,2]"), std::nullopt, std::nullopt},
      {QString("{}"), CompanionSpec{"cat", CompanionTint::cream, kNow}, std::nullopt},
      {QString(R"({"id":"unicorn","tint":"sage","since":"2024-05-01T08:30:00.000Z"})"),
       CompanionSpec{"cat", CompanionTint::sage, may}, std::nullopt},
      {QString(R"({"id":"otter","tint":7,"since":12})"), CompanionSpec{"otter", CompanionTint::cream, kNow},
       CompanionSpec{"otter", CompanionTint::cream, kNow}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompanionSpec::decode(c.text, kNow), c.lenient) << c.text.value_or("<none>").toStdString();
    EXPECT_EQ(CompanionSpec::decodeStrict(c.text, kNow), c.strict) << c.text.value_or("<none>").toStdString();
  }
}

TEST(CompanionSpec, EncodesCompactlyAndDecodesBack) {
  const CompanionSpec fox{"fox", CompanionTint::rose, kNow};
  EXPECT_EQ(fox.encode(), R"({"id":"fox","tint":"rose","since":"2025-01-02T03:04:05.006Z"})");
  // The fallback time is an invalid date here, so equality can hold only if the date was read from
  // the text.
  EXPECT_EQ(CompanionSpec::decodeStrict(fox.encode(), QDateTime()), fox);
  // A local time is written without the trailing Z, so the text names no zone and must be read
  // back as local time to give the same instant.
  const CompanionSpec local{"cat", CompanionTint::clay, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime)};
  EXPECT_EQ(local.encode(), R"({"id":"cat","tint":"clay","since":"2025-01-02T03:04:05.000"})");
  EXPECT_EQ(CompanionSpec::decode(local.encode(), kNow), local);
  // Tint names are matched case-sensitively: "Sage" is not "sage" and falls back to cream.
  EXPECT_EQ(parseCompanionTint(QString("Sage")), CompanionTint::cream);
  EXPECT_EQ(kCompanionIds.size(), 14u);
}

TEST(CompanionSpec, CopyWithKeepsTheDateAndTheOtherField) {
  const CompanionSpec fox{"fox", CompanionTint::rose, kNow};
  // An argument of none means "keep the field", so the tint can change while the id stays.
  EXPECT_EQ(fox.copyWith(std::nullopt, CompanionTint::sage), (CompanionSpec{"fox", CompanionTint::sage, kNow}));
  EXPECT_EQ(fox.copyWith(QString("deer")), (CompanionSpec{"deer", CompanionTint::rose, kNow}));
  EXPECT_EQ(CompanionSpec::defaults(kNow), (CompanionSpec{"cat", CompanionTint::cream, kNow}));
}

TEST(CompanionSpec, TheCatalogueNamesEveryCompanionAndGivesStrangersTheSprout) {
  const auto english = l10n::lookupAppLocalizations(l10n::Locale("en"));
  struct Case {
    const char* id;
    const char* name;
    const char* temper;
  };
  const Case cases[] = {
      {"cat", "Cat", "Reads at night. One more chapter."},
      {"squirrel", "Squirrel", "Starts a new book before the last one ends."},
      {"raccoon", "Raccoon", "Reads by lantern light, long past bedtime."},
      {"sprout", "Sprout", "Grows a leaf for every finished book."},
      {"unicorn", "Sprout", "Grows a leaf for every finished book."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(companionNameFor(*english, c.id), c.name) << c.id;
    EXPECT_EQ(companionTemperFor(*english, c.id), c.temper) << c.id;
  }
  for (const char* id : kCompanionIds) EXPECT_NE(companionNameFor(*english, id), "") << id;
  EXPECT_EQ(companionNameFor(*english, "mouse"), "Mouse");
  EXPECT_EQ(companionPartAsset("fox", "body"), "assets/companions/parts/fox_body.svg");
  EXPECT_EQ(companionTintLabel(*english, CompanionTint::clay), "Clay");
  EXPECT_EQ(companionTintLight(CompanionTint::sage), 0xFFD9DED0u);
  EXPECT_EQ(companionTintDarkDisc(CompanionTint::rose), 0xFF3B2B2Eu);
}

}  // namespace
}  // namespace vn::companion
