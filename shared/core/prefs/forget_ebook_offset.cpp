// The two ebook offset keys of a book, removed together.
#include "shared/core/prefs/forget_ebook_offset.h"

#include "shared/core/prefs/desktop_pref_keys.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::prefs {

// Removes a book's stored offset and its sync key one after the other, then has the offset
// provider rebuilt; the registry is held by reference across the awaits, so it must outlive the
// task.
QCoro::Task<void> forgetEbookNarrationOffset(services::Registry& registry, QString bookId) {
  std::shared_ptr<PreferenceStore> store;
  try {
    store = registry.read(sharedPrefsProvider);
  } catch (const UnimplementedError&) {
    co_return;
  }
  for (const QString& key : {PrefsKeys::ebookNarrationOffsetFor(bookId), DesktopPrefKeys::ebookOffsetSyncFor(bookId)}) {
    if (store->containsKey(key)) co_await store->remove(key);
  }
  // Comes last, so that a rebuilt cell finds the key gone and gives 0.
  registry.invalidate(ebookNarrationOffsetProvider(bookId));
}

}  // namespace vn::prefs
