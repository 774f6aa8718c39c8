// Turns the committed uploads of a phone job (or the audio files a .varnolet
// bundle brought) into a new library book: checks the described layout,
// probes every file in place, moves or copies each into a folder of the
// book's own under the books folder, writes the book, its audio sources and
// its chapters in one transaction, and remembers the phone's identity of the
// book. Every step can be run again after a failure, a restart or a crash and
// continues where the earlier run stopped. No failure escapes as an exception.
#pragma once

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/audio_ingest/audio_probe.h"
#include "shared/core/sync/job_records.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/serial_chain.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::db {
class BookDao;
}
namespace vn::audioingest {
class AudioProcessingLease;
}

namespace vn::phoneengine {

class UploadedImportOutcome {
 public:
  enum class Kind { inserted, importSourceMissing, audioUnreadable, durationMismatch, importStorageFull, failed };

  // The book exists in the library (made now or found there); `placed` maps
  // each file id to its file in the book folder.
  static UploadedImportOutcome inserted(std::map<QString, QString> placed);
  static UploadedImportOutcome failed(QString reason);
  static UploadedImportOutcome of(Kind kind) { return UploadedImportOutcome(kind); }

  Kind kind() const { return kind_; }
  bool isInserted() const { return kind_ == Kind::inserted; }
  const std::map<QString, QString>& placed() const { return placed_; }
  // The reason of a `failed` outcome: "no_book_id", "job_ended", "bad_id",
  // "mime", "bad_layout", "book_deleted", "move_failed",
  // "duplicate_reference", "insert_failed" or "internal".
  const QString& reason() const { return reason_; }
  // "Inserted", "ImportSourceMissing", "AudioUnreadable", "DurationMismatch",
  // "ImportStorageFull", "Failed(<reason>)".
  QString toString() const;
  bool operator==(const UploadedImportOutcome&) const = default;

 private:
  explicit UploadedImportOutcome(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::map<QString, QString> placed_;
  QString reason_;
};

// A reported failure: only the type of the error, never its text (a
// duplicate audio source names its locator).
struct UploadedImportFailure {
  QString errorType;
  // "UploadedImportFailure(<type>)".
  QString toString() const { return QStringLiteral("UploadedImportFailure(") + errorType + QLatin1Char(')'); }
};

// What the importer works with. The matcher and the managed books folder
// are required; every other function may be left empty for its default: the
// audio probe of an ingest service in `lease` (then required), the audio source fingerprint
// ("reference-v2:…", none for an empty or unreadable file), the matcher's
// seeding, a flushed copy on a worker thread, rename(2), the wall clock and
// version-4 UUIDs. Copy and rename throw platform::FileSystemError with the
// operating-system error.
struct UploadedImporterParts {
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<PhoneJobStore> store;
  std::shared_ptr<BookMatcher> matcher;
  std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe;
  // The lease the default probe runs in.
  std::shared_ptr<audioingest::AudioProcessingLease> lease;
  std::function<QString()> booksFolder;
  // The registry's per-book lock table; required.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  std::function<QCoro::Task<std::optional<QString>>(QString path)> fingerprint;
  std::function<QCoro::Task<void>(QString bookId, std::map<QString, QString> knownShas)> seed;
  std::function<QCoro::Task<void>(QString from, QString to)> copy;
  std::function<void(const QString& from, const QString& to)> rename;
  std::shared_ptr<clock::Clock> clock;
  std::function<QString()> uuid;
  std::function<void(const QString& tag, const UploadedImportFailure& failure)> onError;
};

class UploadedBookImporter {
 public:
  // Source file id → path of its committed upload; asked when the import's
  // turn comes. A missing entry is a missing file.
  using FileMap = std::function<std::map<QString, QString>()>;

  // Throws std::invalid_argument with neither a probe nor a lease.
  explicit UploadedBookImporter(UploadedImporterParts parts);

  // Imports the job's committed uploads as the book `job->desktopBookId`
  // (read when the import's turn comes). `copyIds` are the file ids whose
  // committed file belongs to an earlier transfer and must stay: those are
  // copied, the rest moved. The job's transfers are pointed at the moved
  // files before the book is written, so a later attempt finds them.
  QCoro::Task<UploadedImportOutcome> import(std::shared_ptr<PhoneJob> job, FileMap files, std::set<QString> copyIds = {});
  // The same without a job: every file is moved, and a failed import leaves
  // no file of the book behind.
  QCoro::Task<UploadedImportOutcome> importLocal(sync::JobBook book, QString bookId, std::map<QString, QString> files,
                                                 std::vector<sync::JobSource> sources);

  // <books>/<bookId>. Throws sync::WireArgumentError("desktopBookId", "not a
  // wire id", "<redacted>") for anything but a wire id.
  QString bookFolderOf(const QString& bookId) const;
  // None when the book and its sources can be imported, else "bad_id",
  // "mime" or "bad_layout". `paths` re-roots stored chapter paths when the
  // layout is worked out.
  static std::optional<QString> uploadLayoutProblem(const storage::AppPaths& paths, const sync::JobBook& book,
                                                    const std::vector<sync::JobSource>& sources);

 private:
  struct Request;
  enum class Placed;

  QCoro::Task<UploadedImportOutcome> enqueue(std::shared_ptr<Request> request);
  QCoro::Task<UploadedImportOutcome> locked(std::shared_ptr<Request> request);
  QCoro::Task<UploadedImportOutcome> placeAndInsert(std::shared_ptr<Request> request);
  QCoro::Task<std::optional<UploadedImportOutcome>> insert(std::shared_ptr<Request> request);
  QCoro::Task<UploadedImportOutcome> finish(std::shared_ptr<Request> request);
  QCoro::Task<Placed> copyIn(QString file, QString destination, qint64 size);
  QCoro::Task<Placed> moveIn(QString file, QString destination, qint64 size);
  bool recordStored(const PhoneJob& job, const QString& fileId, const QString& path);
  void undo(const Request& request);
  QCoro::Task<void> flushStore();
  void report(const QString& tag, std::exception_ptr error) const;

  UploadedImporterParts parts_;
  async::SerialChain queue_;
  // Ends with the importer: an import under way touches nothing of it after.
  async::Liveness liveness_;
};

}  // namespace vn::phoneengine
