// The offsets a bundle may carry, read from a real preference store.
#include "desktop/features/bundle/bundle_offsets.h"

#include "shared/core/prefs/desktop_pref_keys.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::bundle {
namespace {

using vn::test::await;

// Writes narration offsets and their origins into an in-memory preference store and checks which
// of them heldTranscriptOffset and heldEbookOffset hand back through a registry bound to that
// store. The transcript half runs a table of cases on one book, so each round first removes both
// keys. The ebook half then changes its own keys step by step in the same store.
TEST(HeldOffsets, OnlyOffsetsWorthExportingAreHeld) {
  auto store = prefs::PreferenceStore::inMemory();
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(store)});
  const QString book = QStringLiteral("b1");
  const QString origin = QStringLiteral(R"({"chapter":2,"stamp":"0123456789abcdef","words":12,"speed":1.0})");
  struct Case {
    std::optional<qint64> offset;
    std::optional<QString> origin;
    std::optional<qint64> held;
  };
  // Offsets of 30 and -49 are dropped even with a good origin while -300 is kept, so size counts
  // whatever the sign. 20000 comes back limited to 15000 rather than refused. An origin that is
  // missing or does not parse drops an otherwise good 300.
  const std::vector<Case> cases{{30, origin, std::nullopt},     {-49, origin, std::nullopt}, {300, std::nullopt, std::nullopt},
                                {300, QStringLiteral("{"), std::nullopt}, {-300, origin, -300}, {20000, origin, 15000}};
  for (const Case& c : cases) {
    await(store->remove(prefs::PrefsKeys::transcriptNarrationOffsetFor(book)));
    await(store->remove(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(book)));
    if (c.offset) await(store->setInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(book), *c.offset));
    if (c.origin) await(store->setString(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(book), *c.origin));
    const auto held = heldTranscriptOffset(registry, book);
    EXPECT_EQ(held ? std::optional<qint64>(held->offsetMs) : std::nullopt, c.held) << c.offset.value_or(0);
    if (held) {
      EXPECT_EQ(held->origin.chapter, 2);
    }
  }

  EXPECT_FALSE(heldEbookOffset(registry, book));
  await(store->setInt(prefs::PrefsKeys::ebookNarrationOffsetFor(book), 120));
  // An offset of 120 is not enough alone: it is held once the sync key has a value too, and an
  // offset of 0 drops it again although that value is still stored.
  EXPECT_FALSE(heldEbookOffset(registry, book));
  await(store->setString(prefs::DesktopPrefKeys::ebookOffsetSyncFor(book), QString(64, QLatin1Char('a'))));
  ASSERT_TRUE(heldEbookOffset(registry, book));
  EXPECT_EQ(heldEbookOffset(registry, book)->offsetMs, 120);
  await(store->setInt(prefs::PrefsKeys::ebookNarrationOffsetFor(book), 0));
  EXPECT_FALSE(heldEbookOffset(registry, book));
}

}  // namespace
}  // namespace vn::bundle
