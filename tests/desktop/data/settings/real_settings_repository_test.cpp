// The settings record over an in-memory preference store: the transcription
// engine's settings and automatic transcription are kept and handed on.
#include "desktop/data/settings/real_settings_repository.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <vector>

namespace vn::settings {
namespace {

TEST(RealSettingsRepositoryTest, TheEngineSettingsAreKeptAndHandedOnAfterEachLoadAndSave) {
  auto store = prefs::PreferenceStore::inMemory();
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(store)});
  std::vector<AppSettings> handed;
  RealSettingsRepository repository(registry, {}, [&handed](const AppSettings& s) { handed.push_back(s); });

  AppSettings s = repository.load();
  EXPECT_EQ(s.engineModel, "auto");
  EXPECT_TRUE(s.useGpu);
  EXPECT_FALSE(s.autoTranscribe);
  ASSERT_EQ(handed.size(), 1u);

  s.engineModel = QStringLiteral("base");
  s.useGpu = false;
  s.autoTranscribe = true;
  test::await(repository.save(s));
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed.back().engineModel, "base");
  EXPECT_EQ(store->getString(QStringLiteral("desktop_engine_model")), "base");
  EXPECT_EQ(store->getBool(QStringLiteral("desktop_use_gpu")), false);
  EXPECT_EQ(store->getBool(QStringLiteral("desktop_auto_transcribe")), true);

  RealSettingsRepository again(registry, {});
  const AppSettings reread = again.load();
  EXPECT_EQ(reread.engineModel, "base");
  EXPECT_FALSE(reread.useGpu);
  EXPECT_TRUE(reread.autoTranscribe);
}

}  // namespace
}  // namespace vn::settings
