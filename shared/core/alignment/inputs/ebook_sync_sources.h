// The audio sources of a book as an alignment run sees them, laid end to end
// on the book's timeline, and the source identity: one digest over the audio
// files, the e-book file and the e-book document, which proves that a run's
// inputs have not changed.
#pragma once

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::audio {
class AudioSourceResolver;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::alignmentinputs {

struct EbookSyncSource {
  std::optional<QString> sourceId;  // the audio source row, or none for a plain path
  QString audioPath;                // resolved onto the books folder
  qint64 fileOffsetMs = 0;          // non-zero only for chapters sharing one file
  qint64 startMs = 0;               // on the book timeline
  qint64 durationMs = 0;
  bool operator==(const EbookSyncSource&) const = default;
};

// One source for a single file, else one per logical chapter; stored audio
// paths are re-rooted onto the books folder of `paths`.
std::vector<EbookSyncSource> ebookSyncSources(const storage::AppPaths& paths, const db::Book& book,
                                              const std::vector<db::BookChapter>& chapters);

// Lowercase hexadecimal SHA-256 of a file, streamed on a worker. Throws
// EbookSyncPipelineException "source_missing" when the file is not there or
// cannot be read.
QCoro::Task<QString> hashEbookSyncFile(QString path);

// The digest of the map audio, durationMs, audioSourceId, ebookHash,
// documentHash, chapters (EbookSyncBenchmark), with the e-book and its
// document read from the books folder of `paths`. Sources with an id are read
// through a lease of `resolver` (with fingerprint verification); without a
// resolver they fail with std::logic_error. Throws
// EbookSyncPipelineException "source_missing", "identity_missing" or
// "source_changed"; the resolver's own errors pass through.
QCoro::Task<QString> ebookSyncSourceIdentity(db::Book book, std::vector<db::BookChapter> chapters,
                                             audio::AudioSourceResolver* resolver,
                                             std::shared_ptr<storage::AppPaths> paths);

}  // namespace vn::alignmentinputs
