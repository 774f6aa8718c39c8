// LocalAudioInspectionService: looks inside each audio source of a book that
// plays files from the user's disk once, and folds what it finds into the
// library: the container's chapters, tag metadata, a cover (the embedded
// picture, else an image beside the file) and a content fingerprint. It also
// rebuilds a container book's chapters before transcription decodes it, and
// works out a book's fingerprint from its sources to report other books with
// the same audio.
//
// Concurrent requests for the same source of a book, or for the same book,
// share one running operation; every FFprobe and FFmpeg run waits for the
// audio processing lease. Errors are not caught here: the resolver's texts,
// the probe's texts and database errors reach the caller, and a failed
// inspection leaves the source uninspected so that the next caller retries.
#pragma once

#include "shared/core/audio_ingest/audio_probe.h"
#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/db/daos/book_dao_records.h"
#include "shared/core/db/tables/audio_sources.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/shared_task_map.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class BookDao;
}  // namespace vn::db

namespace vn::audio {
class AudioReadLease;
class AudioSourceResolver;
}  // namespace vn::audio
namespace vn::storage {
class AppPaths;
}

namespace vn::audioingest {

class AudioIngestService;

struct LocalAudioInspectionResult {
  std::optional<QString> duplicateBookId;         // a live book with the same book fingerprint
  std::optional<QString> deletedDuplicateBookId;  // a soft-deleted one

  bool operator==(const LocalAudioInspectionResult&) const = default;
};

// The book's audio source ids: its own, then each chapter's, without repeats.
QStringList bookSourceIds(const db::Book& book, const std::vector<db::BookChapter>& chapters);

// The probe's chapters with trimmed titles; a blank one is "Chapter <i + 1>".
std::vector<db::InspectedAudioChapter> inspectedChaptersOf(const AudioProbe& probe);

// True for ".m4b", ".mp4", ".mka" and ".mkv" in any letter case.
bool shouldInspectContainerBeforeDecode(const QString& path);

// The last-resort fingerprint of a source when no content fingerprint can be
// read: SHA-256 over the size, the probe's stream description, tags and
// chapters, so the same file probed again gives the same value.
QString metadataFingerprint(std::optional<qint64> sizeBytes, const AudioProbe& probe);

// A book's fingerprint from its sources' (at least one): the one fingerprint
// unchanged, else the lowercase hex SHA-256 of the sorted ones joined by "|".
QString bookFingerprintOfSources(QStringList fingerprints);

// How one source is inspected.
struct InspectSourceOptions {
  bool allowTopologyUpdate = true;
  // A lease the caller owns and keeps open; never closed here.
  std::shared_ptr<audio::AudioReadLease> readLease;
  // An FFmpeg input the caller already has.
  std::optional<QString> resolvedInput;
  // The caller's hold when it already runs inside the processing lease.
  LeaseHold hold;
};

class LocalAudioInspectionService {
 public:
  using SourceOptions = InspectSourceOptions;

  // Stored audio paths are re-rooted and covers written in the books folder
  // of `paths`. `ingest` probes the files (required: std::invalid_argument
  // without it); an absent resolver is made here over `dao`.
  LocalAudioInspectionService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<storage::AppPaths> paths,
                              std::shared_ptr<AudioIngestService> ingest,
                              std::shared_ptr<audio::AudioSourceResolver> resolver = nullptr);

  // Inspects the source once; a call while the same source of the same book
  // is being inspected waits for that run (its own options unused).
  QCoro::Task<void> inspectSource(QString bookId, QString audioSourceId, SourceOptions options = {});
  // Rebuilds the chapters of the book's container sources from their files
  // and keeps each probe for the source's next inspection. True when the
  // book has at least one container source.
  // `hold` is the caller's when it already runs inside the processing lease.
  QCoro::Task<bool> inspectPreDecodeContainers(QString bookId, LeaseHold hold = {});
  // Inspects every source of the book in turn, stores the book fingerprint
  // and reports other books with the same audio.
  QCoro::Task<LocalAudioInspectionResult> inspectBook(QString bookId);

 private:
  // One source's inspection once its rows are read and its lease is open.
  struct Inspection {
    QString bookId;
    db::AudioSourceRecord source;
    QStringList sourceNames;  // the display names of the book's sources
    bool allowTopologyUpdate = true;
    std::optional<QString> resolvedInput;
    std::shared_ptr<audio::AudioReadLease> lease;  // none with a resolved input alone
    LeaseHold hold;
  };

  static QString sourceKey(const QString& bookId, const QString& sourceId);
  // The resolved input when given, else the lease's.
  static QCoro::Task<QString> ffmpegInputOf(const Inspection& in);

  QCoro::Task<bool> inspectSourceNow(QString bookId, QString sourceId, SourceOptions options);
  QCoro::Task<void> inspectOpenSource(Inspection in);
  QCoro::Task<void> inspectContainerTopology(QString bookId, QString sourceId, LeaseHold hold);
  QCoro::Task<LocalAudioInspectionResult> inspectBookNow(QString bookId);
  QCoro::Task<LocalAudioInspectionResult> duplicateResult(QString bookId, QStringList sourceIds);
  QCoro::Task<std::optional<QString>> coverFor(QString bookId, QString input, bool hasEmbeddedCover, LeaseHold hold);

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<storage::AppPaths> paths_;
  std::shared_ptr<AudioIngestService> ingest_;
  std::shared_ptr<audio::AudioSourceResolver> resolver_;
  async::SharedTaskMap<QString, bool> sources_;
  async::SharedTaskMap<QString, LocalAudioInspectionResult> books_;
  std::map<QString, AudioProbe> pendingProbes_;
};

// The one service, rebuilt when the database, the resolver or the ingest
// service changes.
extern const services::Provider<std::shared_ptr<LocalAudioInspectionService>> localAudioInspectionServiceProvider;

}  // namespace vn::audioingest
