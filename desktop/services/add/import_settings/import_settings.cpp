// The two saved settings of every add.
#include "desktop/services/add/import_settings/import_settings.h"

#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::importsettings {

namespace {

// Keeps two settings as notifiers that read their start value from the preference store when
// constructed and write it back on each change. A change is published before it is saved, so
// listeners do not wait for the write. The store may be null, in which case the value lives only
// in the notifier.
QString key(const char* literal) { return QString::fromLatin1(literal); }

// Every value of the enum must stand here: one left out could still be saved by name but would not
// be recognised when read back.
constexpr TranscribeChoice kChoices[] = {TranscribeChoice::later, TranscribeChoice::ask, TranscribeChoice::now};

}  // namespace

// The names are the stored form, so renaming one turns settings already saved under it into
// unknown ones, which load as ask.
QString nameOf(TranscribeChoice choice) {
  switch (choice) {
    case TranscribeChoice::later:
      return QStringLiteral("later");
    case TranscribeChoice::now:
      return QStringLiteral("now");
    case TranscribeChoice::ask:
      break;
  }
  return QStringLiteral("ask");
}

std::optional<TranscribeChoice> transcribeChoiceNamed(const QString& name) {
  for (const auto choice : kChoices) {
    if (nameOf(choice) == name) return choice;
  }
  return std::nullopt;
}

// The base class is initialised before store_, so the parameter is read first and moved only
// afterwards.
ImportCopy::ImportCopy(std::shared_ptr<prefs::PreferenceStore> store)
    : Notifier(store ? store->getBool(key(kCopyFoldersKey)).value_or(false) : false), store_(std::move(store)) {}

QCoro::Task<void> ImportCopy::set(bool value) {
  setState(value);
  // The local copy keeps the store alive across the awaits even if the notifier is destroyed
  // meanwhile.
  auto store = store_;
  if (!store) co_return;
  co_await store->setBool(key(kCopyFoldersKey), value);
  co_await store->setBool(key(kCopyFilesKey), value);
}

ImportAfterAdding::ImportAfterAdding(std::shared_ptr<prefs::PreferenceStore> store)
    : Notifier(store ? transcribeChoiceNamed(store->getString(key(kAfterAddingKey)).value_or(QString()))
                           .value_or(TranscribeChoice::ask)
                     : TranscribeChoice::ask),
      store_(std::move(store)) {}

QCoro::Task<void> ImportAfterAdding::set(TranscribeChoice choice) {
  setState(choice);
  auto store = store_;
  if (!store) co_return;
  co_await store->setString(key(kAfterAddingKey), nameOf(choice));
}

const services::Provider<std::shared_ptr<prefs::PreferenceStore>> importPrefsProvider{
    "importPrefsProvider", [](services::Ref& ref) -> std::shared_ptr<prefs::PreferenceStore> {
      try {
        // Only the error for preferences that are not set up becomes null; any other exception
        // reaches the caller.
        return ref.watch(prefs::sharedPrefsProvider);
      } catch (const prefs::UnimplementedError&) {
        return nullptr;
      }
    }};

const services::NotifierProvider<ImportCopy> importCopyProvider{
    "importCopyProvider", [](services::Ref& ref) { return std::make_shared<ImportCopy>(ref.watch(importPrefsProvider)); }};

const services::NotifierProvider<ImportAfterAdding> importAfterAddingProvider{
    "importAfterAddingProvider",
    [](services::Ref& ref) { return std::make_shared<ImportAfterAdding>(ref.watch(importPrefsProvider)); }};

}  // namespace vn::importsettings
