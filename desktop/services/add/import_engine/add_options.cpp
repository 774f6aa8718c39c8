// The choices the next add uses and the readers of the stored import settings.
#include "desktop/services/add/import_engine/add_options.h"

namespace vn::importengine {

using importsettings::importAfterAddingProvider;
using importsettings::importCopyProvider;
using importsettings::TranscribeChoice;

// Reads both settings for the starting state; the watches then carry later changes over.
AddOptionsNotifier::AddOptionsNotifier(services::Registry& registry)
    : Notifier(AddOptions{AddSource::folder, registry.read(importCopyProvider), registry.read(importAfterAddingProvider)}) {
  registry.watch(importCopyProvider, this, [this](const bool& copy) {
    // Starts from the current state, so a change of this setting leaves the source and the
    // transcription choice as they are.
    AddOptions next = state();
    next.copy = copy;
    setState(next);
  });
  registry.watch(importAfterAddingProvider, this, [this](const TranscribeChoice& choice) {
    AddOptions next = state();
    next.transcribe = choice;
    setState(next);
  });
}

// Changes the state in memory without writing the saved settings. A later change of a saved
// setting therefore replaces the value set here for that field.
AddOptions AddOptionsNotifier::update(const std::function<AddOptions(AddOptions)>& change) {
  AddOptions next = change(state());
  setState(next);
  return next;
}

const services::NotifierProvider<AddOptionsNotifier> addOptionsProvider{
    "addOptionsProvider", [](services::Ref& ref) { return std::make_shared<AddOptionsNotifier>(ref.registry()); }};

importpreflight::ImportStorageSettings readStorageSettings(const prefs::PreferenceStore& store) {
  // The values are filled in by position: folders first, files second.
  return {store.getBool(QString::fromLatin1(importsettings::kCopyFoldersKey)).value_or(false),
          store.getBool(QString::fromLatin1(importsettings::kCopyFilesKey)).value_or(false)};
}

bool readAutoTranscribeDefault(const prefs::PreferenceStore& store, const platform::PlatformCaps& caps) {
  // A stored true has no effect on a platform without local transcription.
  return store.getBool(QString::fromLatin1(kAutoTranscribeKey)).value_or(false) && caps.localTranscription;
}

}  // namespace vn::importengine
