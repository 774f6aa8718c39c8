// The add options over the saved settings, and the stored settings readers.
#include "desktop/services/add/import_engine/add_options.h"

#include <gtest/gtest.h>

#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"

namespace vn::importengine {
namespace {

using importsettings::TranscribeChoice;

TEST(AddOptionsTest, StartFromTheSavedSettingsAndFollowOnlyTheirOwnField) {
  auto store = prefs::PreferenceStore::inMemory(
      {{QStringLiteral("desktop_import_copy_folders"), true}, {QStringLiteral("desktop_import_after_adding"), QStringLiteral("later")}});
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(store)});
  // The source has no stored value in this test and starts as folder; the copy and transcribe
  // choices come from the two seeded keys.
  EXPECT_EQ(registry.read(addOptionsProvider), (AddOptions{AddSource::folder, true, TranscribeChoice::later}));

  const auto options = registry.notifier(addOptionsProvider);
  const auto chosen = options->update([](AddOptions o) {
    o.source = AddSource::files;
    // Goes against the stored value, which stays true: the update changes the options and not the
    // saved setting.
    o.copy = false;
    return o;
  });
  EXPECT_EQ(chosen.source, AddSource::files);
  // A new transcribe setting replaces that one field, while the source and copy choices made above
  // stay.
  test::await(registry.notifier(importsettings::importAfterAddingProvider)->set(TranscribeChoice::now));
  EXPECT_EQ(registry.read(addOptionsProvider), (AddOptions{AddSource::files, false, TranscribeChoice::now}));
  // The saved copy setting is still true, so setting true at once would change nothing. Going
  // through false first makes the second set a real change, which the options then follow.
  test::await(registry.notifier(importsettings::importCopyProvider)->set(false));
  test::await(registry.notifier(importsettings::importCopyProvider)->set(true));
  EXPECT_EQ(registry.read(addOptionsProvider), (AddOptions{AddSource::files, true, TranscribeChoice::now}));
}

TEST(AddOptionsTest, StoredSettingsAreReadWithFalseForAbsentValues) {
  platform::PlatformCaps local;
  local.localTranscription = true;
  const platform::PlatformCaps none;
  // The storage pair is folders first, then files, so a stored copy-files value alone gives
  // {false, true}.
  struct Case {
    prefs::PrefMap values;
    importpreflight::ImportStorageSettings storage;
    bool autoLocal;
  };
  const std::vector<Case> cases{
      {{}, {false, false}, false},
      {{{QStringLiteral("desktop_import_copy_folders"), true}}, {true, false}, false},
      {{{QStringLiteral("desktop_import_copy_files"), true}, {QStringLiteral("desktop_auto_transcribe"), true}},
       {false, true}, true},
      {{{QStringLiteral("desktop_auto_transcribe"), false}}, {false, false}, false},
  };
  for (const auto& c : cases) {
    const auto store = prefs::PreferenceStore::inMemory(c.values);
    EXPECT_EQ(readStorageSettings(*store), c.storage);
    EXPECT_EQ(readAutoTranscribeDefault(*store, local), c.autoLocal);
    // The third case carries the weight: automatic transcription is stored as true, yet the answer
    // is false where the platform has no local transcription.
    EXPECT_FALSE(readAutoTranscribeDefault(*store, none));
  }
  EXPECT_TRUE(platform::PlatformCaps::forPlatform().localTranscription);
}

}  // namespace
}  // namespace vn::importengine
