// The Audiobookshelf link's real binding.
#include "desktop/data/audiobookshelf/audiobookshelf_overrides.h"

#include "desktop/data/audiobookshelf/secure_token_store.h"

namespace vn::desktopabs {

std::vector<services::Override> realOverrides() {
  return {audiobookshelf::audiobookshelfTokenStoreProvider.overrideWith(realAudiobookshelfTokens)};
}

}  // namespace vn::desktopabs
