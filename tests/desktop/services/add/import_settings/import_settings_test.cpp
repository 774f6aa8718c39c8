// The two add settings over a real preference file, and the pickers' dialogs.
#include "desktop/services/add/import_settings/import_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "desktop/services/add/import_settings/import_pickers.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"

namespace vn::importsettings {
namespace {

// Sets the copy switch and the after-adding choice through a registry and checks what reaches the
// preference file, then does the same with no store, and finally looks at the pickers' titles and
// filters. The file tests reopen the store between writing and reading, so the values they see
// have come back from disk. Each registry is given the reopened store in place of the usual one.
class ImportSettingsTest : public ::testing::Test {
 protected:
  // Pending writes must finish before the file is opened again, or the new store could read an
  // older state. The new store replaces store_, so the next call waits for writes made through a
  // registry that was given this one.
  std::shared_ptr<prefs::PreferenceStore> reopen() {
    store_->waitForWrites();
    store_ = prefs::PreferenceStore::openFile(dir_.filePath(QStringLiteral("preferences.json")));
    return store_;
  }

  // Declared before store_, whose initializer needs its path. Members are destroyed in reverse, so
  // the fixture lets go of the store before the folder is deleted.
  QTemporaryDir dir_;
  std::shared_ptr<prefs::PreferenceStore> store_ =
      prefs::PreferenceStore::openFile(dir_.filePath(QStringLiteral("preferences.json")));
};

TEST_F(ImportSettingsTest, CopySwitchReadsTheFoldersKeyAndWritesBoth) {
  // The two keys disagree on purpose of the check: a reading of true can come only from the
  // folders key.
  test::await(store_->setBool(QStringLiteral("desktop_import_copy_folders"), true));
  test::await(store_->setBool(QStringLiteral("desktop_import_copy_files"), false));
  {
    services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(reopen())});
    EXPECT_TRUE(registry.read(importCopyProvider));
    test::await(registry.notifier(importCopyProvider)->set(false));
    EXPECT_FALSE(registry.read(importCopyProvider));
  }
  const auto stored = reopen();
  EXPECT_EQ(stored->getBool(QStringLiteral("desktop_import_copy_folders")), false);
  EXPECT_EQ(stored->getBool(QStringLiteral("desktop_import_copy_files")), false);
}

TEST_F(ImportSettingsTest, AfterAddingReadsExactNamesOnly) {
  // An empty optional means that the key is absent. "NOW" shows that case matters, and unknown
  // text counts as ask instead of failing.
  const std::vector<std::pair<std::optional<QString>, TranscribeChoice>> cases{
      {std::nullopt, TranscribeChoice::ask},
      {QStringLiteral("NOW"), TranscribeChoice::ask},
      {QStringLiteral("now"), TranscribeChoice::now},
      {QStringLiteral("later"), TranscribeChoice::later},
      {QStringLiteral("sometime"), TranscribeChoice::ask},
  };
  for (const auto& [text, expected] : cases) {
    if (text) {
      test::await(store_->setString(QStringLiteral("desktop_import_after_adding"), *text));
    } else {
      // The cases share one file, so an absent key has to be made by removing it, wherever the
      // case stands in the list.
      test::await(store_->remove(QStringLiteral("desktop_import_after_adding")));
    }
    services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(reopen())});
    EXPECT_EQ(registry.read(importAfterAddingProvider), expected) << text.value_or("(none)").toStdString();
  }
  {
    // The file still holds "sometime" from the last case, so the "later" read back below can come
    // only from this set.
    services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(reopen())});
    test::await(registry.notifier(importAfterAddingProvider)->set(TranscribeChoice::later));
  }
  EXPECT_EQ(reopen()->getString(QStringLiteral("desktop_import_after_adding")), QStringLiteral("later"));
}

TEST_F(ImportSettingsTest, WithoutAStoreBothSettingsLiveInMemory) {
  services::Registry registry;  // the preference store was never set up
  EXPECT_EQ(registry.read(importPrefsProvider), nullptr);
  EXPECT_FALSE(registry.read(importCopyProvider));
  EXPECT_EQ(registry.read(importAfterAddingProvider), TranscribeChoice::ask);
  // With no store behind them, the setters must still complete, and the same registry must hand
  // out the new values.
  test::await(registry.notifier(importCopyProvider)->set(true));
  test::await(registry.notifier(importAfterAddingProvider)->set(TranscribeChoice::now));
  EXPECT_TRUE(registry.read(importCopyProvider));
  EXPECT_EQ(registry.read(importAfterAddingProvider), TranscribeChoice::now);
}

TEST(ImportPickersTest, DialogsAndFilters) {
  const auto& files = audiobookFilesPickerDialog();
  EXPECT_EQ(files.title, QStringLiteral("Add audiobook files"));
  // The count pins the whole list: adding or dropping an extension breaks this check even if the
  // two named below remain.
  EXPECT_EQ(files.extensions.size(), 22);
  EXPECT_TRUE(files.extensions.contains(QStringLiteral("varnolet")));
  EXPECT_TRUE(files.extensions.contains(QStringLiteral("aax")));
  EXPECT_EQ(folderPickerDialog().title, QStringLiteral("Choose a folder"));
  EXPECT_EQ(imagePickerDialog().title, QStringLiteral("Choose a picture"));
  EXPECT_EQ(dialogFilter(imagePickerDialog(), QStringLiteral("Pictures")),
            QStringLiteral("Pictures (*.jpg *.jpeg *.png *.webp)"));
  services::Registry registry;
  EXPECT_FALSE(registry.read(audiobookPickerProvider));  // no single-file picker
}

}  // namespace
}  // namespace vn::importsettings
