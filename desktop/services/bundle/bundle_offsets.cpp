// Reading, dropping and adopting the offsets, and a transcript's words.
#include "desktop/services/bundle/bundle_offsets.h"

#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"
#include "shared/core/audio/transcript_offset/transcript_time.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/library_sync/bundle_ebook/local_ebook_facts.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/prefs/desktop_pref_keys.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/transcript_normalise.h"
#include "shared/core/transcripts/lines/transcript_lines.h"

#include <QDir>

#include <cstdlib>

namespace vn::bundle {

namespace {

// A preferences provider that throws becomes a null store here, so each caller must test for null
// and takes unreadable preferences as a case of its own rather than as an exception.
std::shared_ptr<prefs::PreferenceStore> storeOf(services::Registry& registry) {
  try {
    return registry.read(prefs::sharedPrefsProvider);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The saved offset as it counts: clamped, 0 below 50 ms; none when the
// preferences cannot be read.
std::optional<qint64> effectiveOffset(services::Registry& registry, const QString& bookId) {
  const auto store = storeOf(registry);
  if (!store) return std::nullopt;
  // A missing key counts as 0, so nullopt from this function means only that the store was
  // unreadable. adoptBundleTranscriptOffset relies on the difference: it gives up on nullopt but
  // may go on with 0.
  const qint64 stored = store->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(bookId)).value_or(0);
  return transcriptoffset::transcriptOffsetToSave(transcriptoffset::clampTranscriptOffsetMs(stored));
}

// Both keys exactly as saved, neither clamped nor parsed, so that two reads can be compared to see
// whether anything changed between them. An unreadable store gives the same empty pair as a book
// with nothing saved.
std::pair<std::optional<qint64>, std::optional<QString>> rawOffset(services::Registry& registry, const QString& bookId) {
  const auto store = storeOf(registry);
  if (!store) return {};
  return {store->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(bookId)),
          store->getString(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(bookId))};
}

QCoro::Task<std::optional<QString>> chapterTranscriptOf(services::Registry& registry, QString bookId, int chapterIndex) {
  QCoro::Task<std::optional<QString>> finding = transcriptlines::chapterTranscriptFileOf(
      registry.read(storage::appPathsProvider), registry.read(db::bookDaoProvider), std::move(bookId), chapterIndex);
  co_return co_await std::move(finding);
}

}  // namespace

std::optional<HeldTranscriptOffset> heldTranscriptOffset(services::Registry& registry, const QString& bookId) {
  const auto store = storeOf(registry);
  if (!store) return std::nullopt;
  const qint64 stored = store->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(bookId)).value_or(0);
  const qint64 effective = transcriptoffset::transcriptOffsetToSave(transcriptoffset::clampTranscriptOffsetMs(stored));
  // Tested after the clamping, so a stored value that counts as 0 is held as nothing even when an
  // origin is saved beside it.
  if (effective == 0) return std::nullopt;
  const auto origin = transcriptoffset::TranscriptOffsetOrigin::fromJson(
      store->getString(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(bookId)));
  // Without an origin that parses, the offset cannot be tied to a transcript, so it is not
  // reported.
  if (!origin) return std::nullopt;
  return HeldTranscriptOffset{effective, *origin};
}

std::optional<HeldEbookOffset> heldEbookOffset(services::Registry& registry, const QString& bookId) {
  const auto store = storeOf(registry);
  if (!store) return std::nullopt;
  const auto offset = store->getInt(prefs::PrefsKeys::ebookNarrationOffsetFor(bookId));
  const auto sha = store->getString(prefs::DesktopPrefKeys::ebookOffsetSyncFor(bookId));
  // The number is taken as saved, without the clamping the transcript offset gets. An offset
  // without its digest counts as none, because nothing would say which aligned file it belongs to.
  if (!offset || *offset == 0 || !sha) return std::nullopt;
  return HeldEbookOffset{*offset, *sha};
}

QCoro::Task<std::vector<ebook::WordTiming>> transcriptWordsOf(QString file) {
  QCoro::Task<transcriptlines::TranscriptLines> loading = transcriptlines::loadTranscriptLinesFile(file);
  const transcriptlines::TranscriptLines lines = co_await std::move(loading);
  std::vector<ebook::WordTiming> words;
  // Words are joined in line order and the line boundaries are lost; a file without lines gives an
  // empty list.
  for (const auto& line : lines) words.insert(words.end(), line.words.begin(), line.words.end());
  co_return words;
}

QCoro::Task<bool> dropStaleTranscriptOffset(services::Registry& registry, QString bookId,
                                            std::optional<std::set<int>> chapters) {
  const auto effective = effectiveOffset(registry, bookId);
  if (!effective || *effective == 0) co_return false;
  auto notifier = registry.notifier(transcriptoffset::transcriptNarrationOffsetProvider(bookId));
  const auto origin = notifier->origin();
  if (!origin) co_return false;
  // No set means any chapter will do, while an empty set matches none and so drops nothing. With
  // an origin on chapter 3 and the set {1, 2}, the offset is left alone.
  if (chapters && !chapters->count(int(origin->chapter))) co_return false;
  QCoro::Task<std::optional<QString>> finding = chapterTranscriptOf(registry, bookId, int(origin->chapter));
  const std::optional<QString> file = co_await std::move(finding);
  // Stays empty when the chapter has no transcript file. The notifier is asked all the same, so a
  // missing transcript is judged there and not here.
  std::vector<ebook::WordTiming> words;
  if (file) {
    QCoro::Task<std::vector<ebook::WordTiming>> reading = transcriptWordsOf(*file);
    words = co_await std::move(reading);
  }
  QCoro::Task<bool> dropping = notifier->dropIfStale(origin->chapter, std::move(words));
  co_return co_await std::move(dropping);
}

QCoro::Task<bool> adoptBundleTranscriptOffset(services::Registry& registry, QString bookId, int chapterIndex,
                                              sync::BundleTranscriptOffset offset) {
  // Unreadable preferences end the adoption before anything is dropped.
  if (!effectiveOffset(registry, bookId)) co_return false;
  // Runs first so that an offset left from an earlier transcript does not block the bundle's one
  // below. Its result is not needed, since the saved state is read afresh afterwards.
  QCoro::Task<bool> dropping = dropStaleTranscriptOffset(registry, bookId);
  co_await std::move(dropping);
  // Taken after the drop, so that the drop's own change is not mistaken for somebody else's at the
  // comparison further down.
  const auto snapshot = rawOffset(registry, bookId);
  const auto effective = effectiveOffset(registry, bookId);
  if (!effective) co_return false;
  // Only a non-zero offset whose origin parses blocks the bundle's. One saved as 1200 with no
  // origin, for example, goes on to the checks below and can be replaced.
  if (*effective != 0 && snapshot.second && transcriptoffset::TranscriptOffsetOrigin::fromJson(snapshot.second)) co_return false;
  QCoro::Task<std::optional<QString>> finding = chapterTranscriptOf(registry, bookId, chapterIndex);
  const std::optional<QString> file = co_await std::move(finding);
  if (!file) co_return false;
  // The local file is stamped with the bundle's own word count, so that the two stamps can be
  // compared; any difference refuses the offset.
  QCoro::Task<std::optional<sync::TranscriptStamp>> stamping = sync::transcriptFileStamp(*file, offset.words);
  const std::optional<sync::TranscriptStamp> stamp = co_await std::move(stamping);
  if (!stamp || stamp->stamp != offset.stamp) co_return false;
  QCoro::Task<std::vector<ebook::WordTiming>> reading = transcriptWordsOf(*file);
  const auto identity = transcriptoffset::transcriptOffsetIdentity(co_await std::move(reading));
  // A transcript without words gives no identity to tie the offset to.
  if (identity.words == 0) co_return false;
  // Other code can run during the awaits above. If the value or its origin has changed since the
  // snapshot, that change wins. Keep awaits out of the stretch between this check and the call to
  // set, or the check loses its worth.
  if (rawOffset(registry, bookId) != snapshot) co_return false;
  auto notifier = registry.notifier(transcriptoffset::transcriptNarrationOffsetProvider(bookId));
  // The offset and speed come from the bundle, but the chapter index, stamp and word count are the
  // local ones, so a later stale check compares like with like.
  QCoro::Task<void> setting =
      notifier->set(offset.offsetMs, transcriptoffset::TranscriptOffsetOrigin{chapterIndex, identity.stamp, identity.words, offset.speed});
  co_await std::move(setting);
  co_return true;
}

QCoro::Task<bool> adoptBundleEbookOffset(services::Registry& registry, QString bookId, sync::BundleManifest manifest) {
  // The registry is captured by reference, which holds because the outer coroutine awaits the
  // locked run. A lambda coroutine reads its captures from the closure, so the closure must live
  // until the task ends.
  std::function<QCoro::Task<bool>()> action = [&registry, bookId, manifest]() -> QCoro::Task<bool> {
    const auto store = storeOf(registry);
    if (!store) co_return false;
    std::shared_ptr<db::AppDatabase> database = registry.read(db::databaseProvider);
    QCoro::Task<std::optional<db::Book>> finding = database->bookDao().findById(bookId);
    const std::optional<db::Book> book = co_await std::move(finding);
    if (!book || !book->ebookAlignmentArtifactPath || book->ebookAlignmentArtifactPath->isEmpty()) co_return false;
    const QString books = registry.read(storage::appPathsProvider)->books();
    QCoro::Task<std::optional<sync::BundleEbookOffset>> deciding = sync::bundleEbookOffsetToAdopt(bookId, books, database, manifest);
    const std::optional<sync::BundleEbookOffset> offset = co_await std::move(deciding);
    if (!offset) co_return false;
    // Only the last part of the stored path is used, looked up in the books folder: a stored
    // "a/b/c.json" is read as "c.json" there.
    const QString file = QDir(books).filePath(storage::lastPathComponent(*book->ebookAlignmentArtifactPath));
    QString digest;
    try {
      QCoro::Task<storage::CanonicalFileHash> hashing = storage::hashFileSha256(file);
      digest = (co_await std::move(hashing)).digest;
    } catch (const platform::FileSystemError&) {
      // A file that cannot be hashed refuses the offset, and nothing has been written by then.
      // Other exceptions pass through to the caller.
      co_return false;
    }
    // heldEbookOffset needs both keys, the offset and the digest, so the two writes belong
    // together.
    QCoro::Task<void> writingOffset = store->setInt(prefs::PrefsKeys::ebookNarrationOffsetFor(bookId), offset->offsetMs);
    co_await std::move(writingOffset);
    QCoro::Task<void> writingSha = store->setString(prefs::DesktopPrefKeys::ebookOffsetSyncFor(bookId), digest);
    co_await std::move(writingSha);
    // The keys were written straight to the store, past the provider, so its cached value has to
    // be thrown away.
    registry.invalidate(prefs::ebookNarrationOffsetProvider(bookId));
    co_return true;
  };
  const std::shared_ptr<storage::BookLifecycleLock> locks = registry.read(storage::bookLifecycleLockProvider);
  // The book's row, the aligned file's digest and both writes all fall within one hold of this
  // book's lock.
  QCoro::Task<bool> locked = locks->run<bool>(bookId, std::move(action));
  co_return co_await std::move(locked);
}

}  // namespace vn::bundle
