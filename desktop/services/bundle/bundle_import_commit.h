// The second half of a bundle import: with the plan final and every file
// extracted and verified, the library is changed in a fixed order of steps
// (the new book's audio and rows, its details, the chapter transcripts, the
// e-book, the narration offsets and a transcription restart, the narrator),
// each recorded in the journal before the next begins, so a commit cut off
// by a crash or a full disk is run again at the next start and skips what
// was done.
#pragma once

#include "desktop/services/bundle/bundle_journal.h"
#include "desktop/services/bundle/bundle_phone_side.h"
#include "desktop/services/bundle/desktop_import_outcome.h"
#include "shared/core/sync/bundle/bundle_manifest.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

namespace vn::audio {
class AudioSourceResolver;
}
namespace vn::db {
class AppDatabase;
class BookDao;
}  // namespace vn::db
namespace vn::desktoplibrary {
class NarratorIndex;
}
namespace vn::services {
class Registry;
}
namespace vn::storage {
class AppPaths;
class BookLifecycleLock;
}

namespace vn::bundle {

// Ends the import with `outcome`; its journal and work folder are discarded.
class BundleImportDiscard : public std::runtime_error {
 public:
  explicit BundleImportDiscard(DesktopImportOutcome outcome)
      : std::runtime_error("BundleImportDiscard"), outcome_(std::move(outcome)) {}
  const DesktopImportOutcome& outcome() const { return outcome_; }

 private:
  DesktopImportOutcome outcome_;
};

// The commit's step names, in order, as `afterStep` hears them.
inline constexpr const char* kCommitSteps[] = {"book", "cover", "details", "cleared", "transcripts", "ebook", "after", "done"};

struct BundleCommitServices {
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<audio::AudioSourceResolver> resolver;
  std::shared_ptr<desktoplibrary::NarratorIndex> narrators;  // none: no narrator is stored
  std::function<QCoro::Task<void>(QString bookId)> cancelTranscription;
  std::function<QCoro::Task<void>(QString bookId)> startTranscription;
  std::function<QCoro::Task<bool>(QString bookId, int chapterIndex, sync::BundleTranscriptOffset offset)> adoptTranscriptOffset;
  std::function<QCoro::Task<bool>(QString bookId, sync::BundleManifest manifest)> adoptEbookOffset;
  std::function<QCoro::Task<bool>(QString bookId, std::set<int> chapters)> dropStaleTranscriptOffset;
  QPointer<services::Registry> views;  // follows the transcripts written; none: no views
  std::shared_ptr<storage::AppPaths> paths;  // the books folder written into (required)
  // The registry's per-book lock table (required): each step that touches
  // the book's files runs under its lock.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  std::function<qint64()> nowMs;             // none: the wall clock
  // Told after each recorded step; test builds stop the process here.
  std::function<void(const QString& step)> afterStep;
};

struct BundleCommitInput {
  QString root;
  QString workFolder;
  DesktopBundleJournal journal;
  sync::BundleManifest manifest;
  BundlePhoneSide phone;
  QString title;
  bool rollingForward = false;
};

// Takes the bundle's transcript offset (for the local chapter at the
// ordinal of its chapter) and its e-book offset; each failure is logged and
// passed over.
QCoro::Task<void> adoptBundleOffsets(BundleCommitServices services, std::shared_ptr<phoneengine::BookMatcher> matcher,
                                     QString bookId, sync::BundleManifest manifest);

// The outcome of a finished commit; throws BundleImportDiscard, or any other
// error, which leaves the journal in phase "committing" for recovery.
QCoro::Task<DesktopImportOutcome> commitBundleImport(BundleCommitServices services, BundleCommitInput input);

}  // namespace vn::bundle
