// The two saved settings of every add: whether added books are copied into
// the application's books folder, and what happens after adding. Both work in
// memory from their defaults when there is no preference store.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"

namespace vn::importsettings {

inline constexpr char kCopyFoldersKey[] = "desktop_import_copy_folders";
inline constexpr char kCopyFilesKey[] = "desktop_import_copy_files";
inline constexpr char kAfterAddingKey[] = "desktop_import_after_adding";

// What happens after books were added; stored by its value name.
enum class TranscribeChoice { later, ask, now };

QString nameOf(TranscribeChoice choice);
// The choice whose name equals `name` exactly, else none.
std::optional<TranscribeChoice> transcribeChoiceNamed(const QString& name);

// The one switch "copy books into the books folder": reads the folders key,
// writes both copy keys.
class ImportCopy : public services::Notifier<bool> {
 public:
  explicit ImportCopy(std::shared_ptr<prefs::PreferenceStore> store);
  // Publishes at once, then writes the folders key and after it the files key.
  QCoro::Task<void> set(bool value);

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
};

class ImportAfterAdding : public services::Notifier<TranscribeChoice> {
 public:
  explicit ImportAfterAdding(std::shared_ptr<prefs::PreferenceStore> store);
  // Publishes at once, then writes the choice's name.
  QCoro::Task<void> set(TranscribeChoice choice);

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
};

// The application's preference store, or none when it has not been set up.
extern const services::Provider<std::shared_ptr<prefs::PreferenceStore>> importPrefsProvider;
extern const services::NotifierProvider<ImportCopy> importCopyProvider;
extern const services::NotifierProvider<ImportAfterAdding> importAfterAddingProvider;

}  // namespace vn::importsettings
