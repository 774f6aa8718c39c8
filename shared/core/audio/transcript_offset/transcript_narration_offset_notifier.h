// TranscriptNarrationOffsetNotifier: one book's transcript offset in ms, kept
// in the preference store with the origin it was set on. The reader sets it,
// drops it when the chapter it was set on was transcribed again, and chapter
// editing moves it with its chapter. Main thread only.
#pragma once

#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::transcriptoffset {

// Counts the writes that changed the stored origin text; the reader watches
// it to read the origin again.
class OriginChangesNotifier : public services::Notifier<int> {
 public:
  OriginChangesNotifier() : Notifier(0) {}
  void bump() { setState(state() + 1); }
};

class TranscriptNarrationOffsetNotifier : public services::Notifier<qint64> {
 public:
  TranscriptNarrationOffsetNotifier(std::shared_ptr<prefs::PreferenceStore> store, QString bookId);

  // Clamps, publishes and stores the offset; the origin is kept only with a
  // non-zero offset.
  QCoro::Task<void> set(qint64 offsetMs, std::optional<TranscriptOffsetOrigin> origin = std::nullopt);
  // Read from the store on every call; a corrupt text reads as none.
  std::optional<TranscriptOffsetOrigin> origin() const;
  // When the offset was set on `chapter` and `words` (that chapter's current
  // transcript) no longer start with the stamped words: clears it, true.
  QCoro::Task<bool> dropIfStale(qint64 chapter, std::vector<ebook::WordTiming> words);
  // After chapter edits: the origin follows its chapter to a new index, and
  // the offset goes with a removed chapter.
  QCoro::Task<void> followChapters(std::vector<db::BookChapter> chaptersAfter,
                                   std::vector<db::BookChapter> chaptersBefore);
  // Removes both keys of the book.
  static QCoro::Task<void> forget(std::shared_ptr<prefs::PreferenceStore> store, QString bookId);
  // Later writes no longer count origin changes.
  void dispose();

  const std::shared_ptr<OriginChangesNotifier>& originChanges() const { return originChanges_; }
  const QString& bookId() const { return bookId_; }

 private:
  qint64 storedOffset() const;
  QCoro::Task<void> write(qint64 offsetMs, std::optional<QString> originText);

  std::shared_ptr<prefs::PreferenceStore> store_;
  QString bookId_;
  QString offsetKey_;
  QString originKey_;
  std::shared_ptr<OriginChangesNotifier> originChanges_ = std::make_shared<OriginChangesNotifier>();
  bool alive_ = true;
};

// One per book for the life of the process, over sharedPrefsProvider.
extern const services::NotifierProviderFamily<TranscriptNarrationOffsetNotifier, QString>
    transcriptNarrationOffsetProvider;

}  // namespace vn::transcriptoffset
