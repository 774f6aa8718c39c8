// The offset notifier's writes and its provider.
#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"

#include "shared/core/audio/transcript_offset/transcript_time.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <algorithm>

namespace vn::transcriptoffset {

// The order matters: the base reads the store before store is moved away, and the keys are built
// from bookId_ because bookId has been moved from by then. bookId_ must therefore stay declared
// before both keys.
TranscriptNarrationOffsetNotifier::TranscriptNarrationOffsetNotifier(std::shared_ptr<prefs::PreferenceStore> store,
                                                                     QString bookId)
    : Notifier(clampTranscriptOffsetMs(store->getInt(prefs::PrefsKeys::transcriptNarrationOffsetFor(bookId)).value_or(0))),
      store_(std::move(store)),
      bookId_(std::move(bookId)),
      offsetKey_(prefs::PrefsKeys::transcriptNarrationOffsetFor(bookId_)),
      originKey_(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(bookId_)) {}

// Clamped on reading too, so a stored value outside the range is never used as it is.
qint64 TranscriptNarrationOffsetNotifier::storedOffset() const {
  return clampTranscriptOffsetMs(store_->getInt(offsetKey_).value_or(0));
}

std::optional<TranscriptOffsetOrigin> TranscriptNarrationOffsetNotifier::origin() const {
  return TranscriptOffsetOrigin::fromJson(store_->getString(originKey_));
}

QCoro::Task<void> TranscriptNarrationOffsetNotifier::set(qint64 offsetMs, std::optional<TranscriptOffsetOrigin> origin) {
  const qint64 o = clampTranscriptOffsetMs(offsetMs);
  // Published before anything is stored, so watchers see the clamped offset without waiting for
  // the file.
  setState(o);
  std::optional<QString> originText;
  // Without an origin, or at offset 0, the text stays empty and write() removes the stored origin.
  // Setting a new offset without an origin thus also drops the old one.
  if (o != 0 && origin) originText = origin->toJson();
  co_await write(o, std::move(originText));
}

QCoro::Task<void> TranscriptNarrationOffsetNotifier::write(qint64 offsetMs, std::optional<QString> originText) {
  // Must be read before the writes below, which replace the text in the store at once.
  const std::optional<QString> before = store_->getString(originKey_);
  // Both writes change the store at once; the file follows.
  QCoro::Task<void> originWrite = originText ? store_->setString(originKey_, *originText) : store_->remove(originKey_);
  // Zero is stored as a missing key, which reads back as 0.
  QCoro::Task<void> offsetWrite = offsetMs != 0 ? store_->setInt(offsetKey_, offsetMs) : store_->remove(offsetKey_);
  // Bumped after both store changes and before the awaits, so a watcher that reads the origin now
  // gets the new one. Rewriting the same text does not count.
  if (before != originText && alive_) originChanges_->bump();
  co_await originWrite;
  co_await offsetWrite;
}

QCoro::Task<bool> TranscriptNarrationOffsetNotifier::dropIfStale(qint64 chapter, std::vector<ebook::WordTiming> words) {
  const qint64 offset = storedOffset();
  const std::optional<TranscriptOffsetOrigin> stored = origin();
  // An offset without an origin, or one set on another chapter, can't be judged by these words and
  // is kept.
  if (offset == 0 || !stored || stored->chapter != chapter) co_return false;
  if (transcriptOffsetHolds(words, stored->stamp, stored->words)) co_return false;
  setState(0);
  co_await write(0, std::nullopt);
  co_return true;
}

QCoro::Task<void> TranscriptNarrationOffsetNotifier::followChapters(std::vector<db::BookChapter> chaptersAfter,
                                                                    std::vector<db::BookChapter> chaptersBefore) {
  // Works from the store, and without an origin there is no chapter to follow, so the offset stays
  // as it is.
  const qint64 offset = storedOffset();
  const std::optional<TranscriptOffsetOrigin> stored = origin();
  if (offset == 0 || !stored) co_return;
  // The origin holds only an index, which edits can shift, so the old list turns it into the
  // chapter's id and the new list turns that id back into an index. If chapter 4 has id "a" and
  // "a" is now at 5, the origin moves to 5.
  auto was = std::find_if(chaptersBefore.begin(), chaptersBefore.end(),
                          [&](const db::BookChapter& c) { return c.chapterIndex == stored->chapter; });
  // An empty id could match an unrelated chapter, so nothing is changed.
  if (was == chaptersBefore.end() || was->chapterId.isEmpty()) co_return;
  const QString id = was->chapterId;
  auto now = std::find_if(chaptersAfter.begin(), chaptersAfter.end(),
                          [&](const db::BookChapter& c) { return c.chapterId == id; });
  if (now == chaptersAfter.end()) {
    setState(0);
    co_await write(0, std::nullopt);
    co_return;
  }
  if (now->chapterIndex == stored->chapter) co_return;
  TranscriptOffsetOrigin moved = *stored;
  moved.chapter = now->chapterIndex;
  // Only the chapter in the origin changes; the offset is written back as it was, so no new state
  // is published.
  co_await write(offset, moved.toJson());
}

QCoro::Task<void> TranscriptNarrationOffsetNotifier::forget(std::shared_ptr<prefs::PreferenceStore> store,
                                                            QString bookId) {
  // Both removals are started before either is awaited. This goes straight to the store, so a live
  // notifier of the book keeps its published state.
  QCoro::Task<void> offsetRemoval = store->remove(prefs::PrefsKeys::transcriptNarrationOffsetFor(bookId));
  QCoro::Task<void> originRemoval = store->remove(prefs::PrefsKeys::transcriptNarrationOffsetOriginFor(bookId));
  co_await offsetRemoval;
  co_await originRemoval;
}

// Stops only the bump in write(); a write already under way still finishes.
void TranscriptNarrationOffsetNotifier::dispose() { alive_ = false; }

const services::NotifierProviderFamily<TranscriptNarrationOffsetNotifier, QString> transcriptNarrationOffsetProvider{
    "transcriptNarrationOffsetProvider", [](services::Ref& ref, const QString& bookId) {
      auto notifier = std::make_shared<TranscriptNarrationOffsetNotifier>(ref.watch(prefs::sharedPrefsProvider), bookId);
      // The weak pointer keeps this hook from holding the notifier alive.
      ref.onDispose([weak = std::weak_ptr<TranscriptNarrationOffsetNotifier>(notifier)] {
        if (auto n = weak.lock()) n->dispose();
      });
      return notifier;
    }};

}  // namespace vn::transcriptoffset
