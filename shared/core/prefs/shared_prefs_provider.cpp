// The default of the store provider, which only ever fails.
#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::prefs {

const services::Provider<std::shared_ptr<PreferenceStore>> sharedPrefsProvider{
    "sharedPrefsProvider", [](services::Ref&) -> std::shared_ptr<PreferenceStore> {
      throw UnimplementedError("sharedPrefsProvider must be overridden in main()");
    }};

}  // namespace vn::prefs
