// The choices the next add uses (which kind of source the choose step offers,
// whether books are copied, what happens after adding), kept in memory and
// following the saved settings; and the readers of the stored import
// settings that every run asks anew.
#pragma once

#include <functional>

#include "desktop/services/add/import_preflight/storage_plan.h"
#include "desktop/services/add/import_settings/import_settings.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"

namespace vn::importengine {

inline constexpr char kAutoTranscribeKey[] = "desktop_auto_transcribe";

enum class AddSource { files, folder, library };

struct AddOptions {
  AddSource source = AddSource::folder;
  bool copy = false;
  importsettings::TranscribeChoice transcribe = importsettings::TranscribeChoice::ask;

  bool operator==(const AddOptions&) const = default;
};

class AddOptionsNotifier : public services::Notifier<AddOptions> {
 public:
  // Starts from `folder` and the saved settings, and follows every change of
  // a saved setting in its own field only.
  explicit AddOptionsNotifier(services::Registry& registry);
  // Publishes the changed options and returns them.
  AddOptions update(const std::function<AddOptions(AddOptions)>& change);
};

extern const services::NotifierProvider<AddOptionsNotifier> addOptionsProvider;

// The two stored copy choices; an absent value is false.
importpreflight::ImportStorageSettings readStorageSettings(const prefs::PreferenceStore& store);
// The stored automatic-transcription default, only where local transcription runs.
bool readAutoTranscribeDefault(const prefs::PreferenceStore& store, const platform::PlatformCaps& caps);

}  // namespace vn::importengine
