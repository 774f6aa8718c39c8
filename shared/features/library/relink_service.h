// RelinkService: the data side of relinking a book's missing audio to files
// the user picks again: pairing picks with chapters, judging whether a pick
// is the same recording, and committing the new sources in place of the old
// ones (a different recording loses the book's progress and transcripts).
#pragma once

#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::audio {
class AudioSourceResolver;
}

namespace vn::db {
class BookDao;
}

namespace vn::storage {
class AppPaths;
}

namespace vn::library {

enum class RelinkComparison { likelyMatch, differs, unknown };

struct RelinkAssessment {
  RelinkComparison comparison = RelinkComparison::unknown;
  // The picked file's fingerprint, stored on the new source row at commit.
  std::optional<QString> fingerprint{};
  bool operator==(const RelinkAssessment&) const = default;
};

struct RelinkBatchEntry {
  db::BookChapter chapter{};
  audioingest::LocalAudioSelection selection{};
  RelinkAssessment assessment{};
};

struct RelinkBatchPlan {
  std::vector<RelinkBatchEntry> entries{};  // by chapter index
  std::vector<db::BookChapter> unmatchedChapters{};
  std::vector<audioingest::LocalAudioSelection> unusedSelections{};
  // Every missing chapter has a pick, every pick a chapter, and there is one.
  bool isComplete() const { return unmatchedChapters.empty() && unusedSelections.empty() && !entries.empty(); }
};

class RelinkService {
 public:
  static constexpr char kIncompletePlan[] = "Select exactly one replacement for each missing file";
  static constexpr char kOmittedSource[] = "Document picker omitted a relink source";
  static constexpr char kNotOneSource[] = "Relink requires exactly one audio source";
  static constexpr char kUnknownSource[] = "Document picker returned an unknown relink source";

  // A relinked book's transcript files are cleared in the books folder of
  // `paths`. Without a picker, the desktop picker (plain paths); without a
  // resolver, one over the same data access object.
  RelinkService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<storage::AppPaths> paths,
                std::shared_ptr<audioingest::LocalAudioPicker> picker = nullptr,
                std::shared_ptr<audio::AudioSourceResolver> resolver = nullptr);

  QCoro::Task<std::optional<audioingest::LocalAudioSelectionBatch>> pickMissingFiles();
  QCoro::Task<std::optional<audioingest::LocalAudioSelectionBatch>> pickSingle();
  QCoro::Task<void> cancel(audioingest::LocalAudioSelectionBatch batch);

  // Whether all chapters play from one audio file; no I/O.
  static bool isSingleFile(const std::vector<db::BookChapter>& chapters);
  // By name and size alone: unknown without a stored row.
  QCoro::Task<RelinkComparison> compare(audioingest::LocalAudioSelection selection, std::optional<QString> sourceId) {
    return compareNow(std::move(selection), std::move(sourceId));
  }
  // By fingerprint when both have one; a name-and-size match alone is never
  // called likely.
  QCoro::Task<RelinkAssessment> assess(audioingest::LocalAudioSelectionBatch batch,
                                       audioingest::LocalAudioSelection selection, std::optional<QString> sourceId) {
    return assessNow(std::move(batch), std::move(selection), std::move(sourceId));
  }
  // Picks go to chapters by fingerprint, then by base name, then in order.
  QCoro::Task<RelinkBatchPlan> planBatch(audioingest::LocalAudioSelectionBatch batch,
                                         std::vector<db::BookChapter> missingChapters);
  // Relinks every entry of a complete plan; the chapters in `different` are
  // another recording.
  QCoro::Task<void> commitBatch(audioingest::LocalAudioSelectionBatch batch, db::Book book,
                                std::set<QString> different, RelinkBatchPlan plan);
  // Relinks the whole book, or one chapter, to the one picked file; returns
  // the id of the audio source row the book now plays from (an existing row
  // for the same file is reused).
  QCoro::Task<QString> commit(audioingest::LocalAudioSelectionBatch batch, db::Book book, bool differs,
                              bool wholeBook, std::optional<QString> fingerprint,
                              std::optional<db::BookChapter> chapter = std::nullopt) {
    return commitNow(std::move(batch), std::move(book), differs, wholeBook, std::move(fingerprint), std::move(chapter));
  }

 private:
  // The coroutines behind the calls above: their optional parameters are
  // moved in from the caller's, never made from a converted temporary, which
  // GCC 12 destroys twice in a coroutine's frame.
  QCoro::Task<RelinkComparison> compareNow(audioingest::LocalAudioSelection selection, std::optional<QString> sourceId);
  QCoro::Task<RelinkAssessment> assessNow(audioingest::LocalAudioSelectionBatch batch,
                                          audioingest::LocalAudioSelection selection, std::optional<QString> sourceId);
  QCoro::Task<QString> commitNow(audioingest::LocalAudioSelectionBatch batch, db::Book book, bool differs,
                                 bool wholeBook, std::optional<QString> fingerprint,
                                 std::optional<db::BookChapter> chapter);
  QCoro::Task<std::optional<QString>> fingerprintOf(audioingest::LocalAudioSelectionBatch batch,
                                                    audioingest::LocalAudioSelection selection);
  QCoro::Task<void> releaseCommittedAfterFailure(std::vector<audioingest::CommittedLocalAudioSource> committed);
  QCoro::Task<void> releaseOldSources(std::set<QString> sourceIds);
  // Runs the replacement steps, which answer the sources no longer used:
  // on failure the committed sources are given back and the error passed
  // on, else those old sources are released.
  QCoro::Task<void> replaceGuarded(std::vector<audioingest::CommittedLocalAudioSource> committed,
                                   std::function<QCoro::Task<std::set<QString>>()> steps);
  // Deletes the book's and every chapter's transcript and coverage files;
  // a file that cannot be deleted is passed over.
  void clearTranscriptFiles(const QString& bookId, const std::vector<db::BookChapter>& chapters) const;

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<storage::AppPaths> paths_;
  std::shared_ptr<audioingest::LocalAudioPicker> picker_;
  std::shared_ptr<audio::AudioSourceResolver> resolver_;
};

// Over the book data access object, the local audio picker (the desktop's
// file dialog) and the audio source resolver.
extern const services::Provider<std::shared_ptr<RelinkService>> relinkServiceProvider;

}  // namespace vn::library
