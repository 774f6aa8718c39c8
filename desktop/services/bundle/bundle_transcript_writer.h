// Writes a bundle's chapter transcripts as this library's own: the
// per-chapter transcript file, fitted to the local chapter, with a complete
// coverage file beside it; the old whole-book transcript goes when chapter 0
// is written, and the book row ends ready or partial.
#pragma once

#include "shared/core/sync/transcript_provenance.h"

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
class BookLifecycleLock;
}

namespace vn::bundle {

struct BundleTranscriptWrite {
  QString chapterId;  // the local chapter's wire chapter id
  qint64 durationMs = 0;  // the bundle chapter's
  QString file;  // extracted in the work folder
  std::optional<sync::TranscriptProvenance> provenance;
};

struct BundleTranscriptsWritten {
  std::set<QString> written;
  bool complete = false;
  bool blocked = false;
  bool operator==(const BundleTranscriptsWritten&) const = default;
};

struct BundleTranscriptTarget {
  std::function<QCoro::Task<bool>()> mayWrite;  // asked once, inside the book's lock
  QString bookId;
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<audio::AudioSourceResolver> resolver;
  std::shared_ptr<storage::AppPaths> paths;  // the books folder the files go to
  std::shared_ptr<storage::BookLifecycleLock> locks;  // the registry's per-book lock table
  bool isUpdate = false;
  std::shared_ptr<std::set<int>> touched;  // receives every chapter index whose transcript was replaced
};

// Under the book's lock in `target.locks`. A write without a local chapter, a
// repeated chapter or a file the fit refuses is skipped; file errors pass on.
QCoro::Task<BundleTranscriptsWritten> writeBundleTranscripts(BundleTranscriptTarget target,
                                                             std::vector<BundleTranscriptWrite> writes);

}  // namespace vn::bundle
