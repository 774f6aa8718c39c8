// The model catalogue and its size check.
#include "desktop/features/transcription/engine_catalog.h"
#include "shared/core/whisper/engine/desktop_engine_prefs.h"
#include "shared/core/platform/platform_caps.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

// Pins the catalogue's rows, their order, sizes and signatures, then the step from a stored model
// id to engine settings and the size check on a file. Other code finds rows by id and recognises
// model files by signature and size, so a changed number here changes which files are accepted.
TEST(EngineCatalogTest, RowsInOrder) {
  const auto& rows = EngineCatalog::all();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id(), "turbo");
  EXPECT_EQ(rows[1].id(), "large");
  // Id and label differ: the row with id "large" is shown as Small. Look rows up by id, never by
  // label.
  EXPECT_EQ(rows[1].label, "Small");
  EXPECT_EQ(rows[2].label, "Base");
  EXPECT_EQ(rows[3].label, "Tiny");
  EXPECT_EQ(rows[0].size, 574041195);
  EXPECT_EQ(rows[1].size, 190098681);
  EXPECT_EQ(rows[2].size, 59721011);
  EXPECT_EQ(rows[3].size, 32166155);
  EXPECT_EQ(rows[0].signature, (whisper::GgmlSignature{51866, 1280, 32, 4, 8}));
  EXPECT_EQ(rows[3].signature, (whisper::GgmlSignature{51864, 384, 4, 4, 9}));
  EXPECT_EQ(rows[0].typicalSpeedOnCard, 10.0);
  EXPECT_EQ(rows[1].typicalSpeedOnProcessor, 4.0);
  EXPECT_EQ(rows[1].summaryFor(platform::VnPlatform::windows),
            "Accurate on clear English and runs on any PC, on the processor.");
  EXPECT_EQ(rows[2].summaryFor(platform::VnPlatform::macos), "Lighter and faster, less accurate on hard audio.");
  // An unknown id gives an empty result, so test it before dereferencing.
  EXPECT_EQ(EngineCatalog::byId(QStringLiteral("multilingual")), std::nullopt);
  EXPECT_EQ(EngineCatalog::defaultOnCard().id(), "turbo");
  EXPECT_EQ(EngineCatalog::defaultOnProcessor().label, "Small");
}

TEST(EngineCatalogTest, EngineSettingsOfAModelIdAndTheCardSwitch) {
  using whisper::DesktopEnginePrefs;
  using whisper::EngineModel;
  struct Case {
    const char* id;
    bool gpu;
    DesktopEnginePrefs prefs;
  };
  // "auto", an unknown id and an empty one all leave the model unset, and the card switch passes
  // through unchanged in each case.
  const Case cases[] = {
      {"auto", true, {std::nullopt, true}},
      {"turbo", true, {EngineModel::turbo, true}},
      {"large", false, {EngineModel::large, false}},
      {"whisper-huge", false, {std::nullopt, false}},
      {"", true, {std::nullopt, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineCatalog::prefsFor(QString::fromLatin1(c.id), c.gpu), c.prefs) << c.id;
}

TEST(EngineCatalogTest, SizeMatches) {
  const auto turbo = *EngineCatalog::byId(QStringLiteral("turbo"));
  EXPECT_TRUE(turbo.sizeMatches(574041195));
  // Turbo must match to the byte, while base may differ by up to 3% either way.
  EXPECT_FALSE(turbo.sizeMatches(574041194));
  const auto base = *EngineCatalog::byId(QStringLiteral("base"));
  const qint64 slack = 1791630;  // round(59721011 x 0.03)
  EXPECT_TRUE(base.sizeMatches(59721011 + slack));
  EXPECT_TRUE(base.sizeMatches(59721011 - slack));
  EXPECT_FALSE(base.sizeMatches(59721011 + slack + 1));
}

}  // namespace
}  // namespace vn::transcription
