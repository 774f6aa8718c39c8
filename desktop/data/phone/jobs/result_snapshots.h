// The results phones fetch: per job, a byte copy of each chapter transcript
// and a manifest in canonical JSON whose SHA-256 is the job's result hash,
// kept under results/<jobId>/ so what the phone fetches stays the same when
// the desktop later transcribes a chapter again; and the index that serves
// the copies by their SHA-256 to the phone whose job made them.
#pragma once

#include "desktop/data/phone/jobs/blob_handle.h"
#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/sync/result_manifest.h"
#include "shared/core/util/async/keyed_serial_chain.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::db {
class BookDao;
}

namespace vn::phoneengine {

enum class CoverageVerdict { complete, incomplete, bookGone };

struct SnapshotOutcome {
  bool transient = false;  // failed before the book could be judged; a later take may succeed
  CoverageVerdict verdict = CoverageVerdict::incomplete;
  std::optional<sync::ResultManifest> manifest;
};

// A failure: only the error's type. "SnapshotFailure: <type>".
struct SnapshotFailure {
  QString errorType;
  QString toString() const { return QStringLiteral("SnapshotFailure: ") + errorType; }
};

struct ResultSnapshotsSetup {
  // The registry's per-book lock table; required.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  // The model the desktop's engine choice would use now.
  std::function<QCoro::Task<QString>()> modelName;
  std::function<void(const QString& tag, const SnapshotFailure&)> onError;
  std::shared_ptr<clock::Clock> clock;
  std::chrono::milliseconds retryPause{1000};
};

class ResultSnapshots {
 public:
  ResultSnapshots(std::shared_ptr<db::BookDao> dao, std::shared_ptr<BookMatcher> matcher,
                  std::shared_ptr<PhoneJobStore> store, ResultSnapshotsSetup setup);

  // Never fails.
  QCoro::Task<SnapshotOutcome> take(std::shared_ptr<PhoneJob> job, std::optional<QString> runModelId = std::nullopt);
  QCoro::Task<void> drop(QString jobId);
  // False when the job has no usable snapshot.
  QCoro::Task<bool> restore(std::shared_ptr<PhoneJob> job);
  // Throws when the manifest cannot be read.
  QCoro::Task<sync::ResultManifest> load(QString jobId);
  QCoro::Task<std::optional<BlobHandle>> blobFor(QString phoneId, QString sha256);
  // Throws sync::WireArgumentError("jobId", "not a wire id", "<redacted>").
  QString dirOf(const QString& jobId) const;

 private:
  struct Blob {
    QString jobId;
    QString phoneId;
    QString path;
    qint64 size = 0;
  };

  QCoro::Task<SnapshotOutcome> takeLocked(std::shared_ptr<PhoneJob> job, QString bookId, std::optional<QString> runModelId);
  QCoro::Task<sync::ResultManifest> write(std::shared_ptr<PhoneJob> job, QString bookId, std::optional<QString> runModelId);
  // The provenance a chapter's coverage file records, if any.
  std::optional<sync::TranscriptProvenance> provenanceOf(const QString& sidecar) const;
  bool intact(const QString& jobId, const sync::ResultManifest& manifest) const;
  std::optional<sync::ResultManifest> kept(const QString& jobId) const;
  void index(const QString& jobId, const QString& phoneId, const sync::ResultManifest& manifest);
  void unindex(const QString& jobId);
  void removeFolder(const QString& jobId);
  void report(const QString& tag, std::exception_ptr error) const;

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<BookMatcher> matcher_;
  std::shared_ptr<PhoneJobStore> store_;
  ResultSnapshotsSetup setup_;
  std::map<QString, std::vector<Blob>> blobs_;
  std::map<QString, std::vector<QString>> jobShas_;
  async::KeyedSerialChain<QString> takes_;
};

}  // namespace vn::phoneengine
