// The phone folder's store: phone jobs, their uploads, the matcher's
// identity aliases and identity cache, held in memory with their indexes and
// written back whole, atomically, on request.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"
#include "shared/core/util/async/keyed_serial_chain.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/serial_chain.h"
#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vn::phoneengine {

struct IdentityAlias {
  QString scheme;
  QString value;
  QString desktopBookId;
  bool operator==(const IdentityAlias&) const = default;
};

struct IdentityCacheEntry {
  QString bookId;
  QString fileKey;
  QString src1;
  std::optional<QString> canonicalSha;
  bool operator==(const IdentityCacheEntry&) const = default;
};

// What the store reports: a fixed message and the type of the error behind
// it, never a path, id or error text.
struct PhoneStoreFailure {
  QString message;
  QString errorType;
  // "PhoneStoreFailure: <message> (<type>)".
  QString toString() const;
};

// How the store puts a whole file in place; tests swap it to fail writes.
// Runs on a worker thread. Throws platform::FileSystemError.
using ReplaceFile = std::function<void(const QString& path, const QByteArray& data)>;

class PhoneJobStore {
 public:
  using OnError = std::function<void(const QString& tag, const PhoneStoreFailure& failure)>;

  explicit PhoneJobStore(QString root, OnError onError = {}, ReplaceFile replaceFile = {});
  ~PhoneJobStore();
  PhoneJobStore(const PhoneJobStore&) = delete;
  PhoneJobStore& operator=(const PhoneJobStore&) = delete;

  // Fills the store from the folder; never fails (problems are reported and
  // leave their part empty).
  QCoro::Task<void> load();
  bool isLoaded() const { return loaded_; }
  // Completes when a write holding every change made before it began has
  // ended; at once when not loaded. Failures are reported, never thrown.
  QCoro::Task<void> flush();
  // Replaces the transfer's journal with its record as it stands when this
  // write's turn comes. Throws the write's error.
  QCoro::Task<void> writeJournal(std::shared_ptr<PhoneTransfer> transfer);

  // Jobs, in storage order.
  std::vector<std::shared_ptr<PhoneJob>> jobs() const;
  std::shared_ptr<PhoneJob> job(const QString& jobId) const;
  std::vector<std::shared_ptr<PhoneJob>> jobsForBook(const QString& desktopBookId) const;
  std::vector<std::shared_ptr<PhoneJob>> jobsForPhone(const QString& phoneId) const;
  std::shared_ptr<PhoneJob> jobByClient(const QString& phoneId, const QString& clientJobId) const;
  // Throws sync::WireArgumentError("jobId", "another job has this
  // clientJobId for this phone") and then changes nothing.
  void putJob(std::shared_ptr<PhoneJob> job);
  void joinClient(const std::shared_ptr<PhoneJob>& job, const QString& clientJobId);
  void removeJob(const QString& jobId);
  std::vector<std::shared_ptr<PhoneJob>> jobsPastRetention(qint64 nowMs) const;

  // Transfers.
  std::vector<std::shared_ptr<PhoneTransfer>> transfers() const;
  std::shared_ptr<PhoneTransfer> transfer(const QString& tid) const;
  std::vector<std::shared_ptr<PhoneTransfer>> transfersForJob(const QString& jobId) const;
  void putTransfer(std::shared_ptr<PhoneTransfer> transfer);
  void removeTransfer(const QString& tid);
  std::shared_ptr<PhoneTransfer> currentTransfer(const QString& jobId, const QString& fileId) const;
  bool isHeld(const PhoneTransfer& transfer) const;
  // Throws platform::FileSystemError("not a regular file").
  void setStoredFile(PhoneTransfer& transfer, const QString& path) const;
  std::shared_ptr<PhoneTransfer> committedSource(const QString& sha256, qint64 size) const;
  std::optional<qint64> uploadExpiresAtMs(const QString& jobId) const;

  // Aliases and the identity cache.
  IdentityAlias putAlias(IdentityAlias alias);
  std::optional<QString> aliasFor(const QString& scheme, const QString& value) const;
  void removeAliasesFor(const QString& desktopBookId);
  void putCached(IdentityCacheEntry entry);
  std::optional<IdentityCacheEntry> cached(const QString& bookId, const QString& fileKey) const;
  void removeCachedFor(const QString& bookId);
  void markCacheChanged() { cacheChanged_ = true; }

  std::set<QString>& uploadedBookIds() { return uploadedBookIds_; }
  const std::set<QString>& uploadedBookIds() const { return uploadedBookIds_; }

  // Paths.
  const QString& root() const { return root_; }
  QString transfersDir() const;
  QString resultsDir() const;
  QString redoDir() const;
  QString coversDir() const;
  // Throws sync::WireArgumentError("tid", "not a wire id", "<redacted>").
  QString partFile(const QString& tid) const;
  QString journalFile(const QString& tid) const;
  QString committedFile(const QString& tid) const;

  // The text of jobs.json as the next write would put it.
  QByteArray jobsFileText() const;

 private:
  struct QueuedWrite {
    std::optional<async::SharedTask<bool>> task;
  };

  QCoro::Task<bool> runWrite(std::unique_ptr<async::SerialChain::Turn> turn,
                                       std::shared_ptr<QueuedWrite> me);
  void report(const QString& tag, const QString& message, std::exception_ptr error = {}) const;
  void clear();
  std::optional<sync::WireJson> readStoreFile(const QString& path, const QString& tag);
  void setAside(const QString& path, const QString& tag, const QString& message);
  void fillFrom(const sync::WireJson& root);
  void fillCacheFrom(const sync::WireJson& root);
  void applyJournals();
  void indexClients(const PhoneJob& job);
  void unindexClients(const PhoneJob& job);
  void checkClientFree(const QString& phoneId, const QString& clientJobId, const QString& jobId) const;
  QByteArray cacheFileText() const;
  QString jobsFile() const;
  QString cacheFile() const;

  QString root_;
  OnError onError_;
  ReplaceFile replaceFile_;
  bool loaded_ = false;

  std::vector<std::shared_ptr<PhoneJob>> jobOrder_;
  std::map<QString, std::shared_ptr<PhoneJob>> jobs_;
  std::map<std::pair<QString, QString>, QString> clients_;
  std::vector<std::shared_ptr<PhoneTransfer>> transferOrder_;
  std::map<QString, std::shared_ptr<PhoneTransfer>> transfers_;
  std::map<QString, std::vector<QString>> transfersByJob_;
  std::map<std::pair<QString, qint64>, std::vector<QString>> transfersByFile_;
  std::vector<IdentityAlias> aliases_;
  std::vector<IdentityCacheEntry> cache_;
  bool cacheChanged_ = false;
  std::set<QString> uploadedBookIds_;

  async::SerialChain writes_;
  std::optional<async::SharedTask<bool>> lastWrite_;
  std::shared_ptr<QueuedWrite> queued_;
  async::KeyedSerialChain<QString> journals_;
  async::Liveness liveness_;
};

// A wire id, or the argument error "not a wire id" on `name` with the value
// shown as "<redacted>": the one check before a phone's id names a file.
void requireWireId(const QString& value, const QString& name);

}  // namespace vn::phoneengine
