// FileHealthIndex: which books' audio files are missing or no longer the
// size the library recorded, and why a missing one is missing. It only
// asks whether files and folders exist and how large files are; it never
// writes to the database.
#pragma once

#include "desktop/data/library/file_reads.h"
#include "desktop/data/library/library_records.h"
#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::desktoplibrary {

class FileHealthIndex : public QObject {
  Q_OBJECT
 public:
  static constexpr int kParallelism = 16;
  static constexpr int kIdChunk = 400;
  // A probe that fails counts as "does not exist" (files and folders) or
  // "cannot be measured" (sizes). One that throws async::TimeoutException did
  // not answer: its file is missing as unreachable, without a reason looked
  // for, and is never taken for gone.
  using ExistsProbe = std::function<QCoro::Task<bool>(QString path)>;
  using SizeProbe = std::function<QCoro::Task<std::optional<qint64>>(QString path)>;
  // A stored path to the path to check; an empty answer means none.
  using Resolve = std::function<QString(const QString& stored)>;

  struct Probes {
    ExistsProbe exists;
    SizeProbe size;      // none: no changed verdicts
    ExistsProbe folder;  // none: every missing reason is unknown
  };

  // Stored paths re-rooted onto the books folder of `paths`.
  static Resolve resolveIn(std::shared_ptr<const storage::AppPaths> paths);

  // Without `exists` the probes read the disk (existence, folders and
  // sizes); with it, only that test runs. `resolve` is required.
  FileHealthIndex(db::AppDatabase* database, ExistsProbe exists, Resolve resolve);
  FileHealthIndex(db::AppDatabase* database, Probes probes, Resolve resolve);
  // The three probes over `reads`, each run on the probe threads and given
  // up after `limit`.
  FileHealthIndex(db::AppDatabase* database, FileReads reads, Resolve resolve,
                  std::chrono::milliseconds limit = kFileReadLimit);
  static Probes timedProbes(FileReads reads, std::chrono::milliseconds limit);

  // Re-checks these books now; the answer holds the ones with problems. One
  // change event when a book's state changed.
  QCoro::Task<std::map<QString, FileState>> checkIds(QStringList ids);
  // A full scan of all books; a call while one runs shares it.
  QCoro::Task<void> refresh();

  FileState stateOf(const QString& id) const;
  std::vector<FileProblem> problemsOf(const QString& id) const;
  // Ids in id order; a book with both kinds of problem is only missing. A
  // book missing only as unreachable is in neither list.
  QStringList missingIds() const;
  QStringList changedIds() const;

  // Replaces the problems of the books in `checked` with those in
  // `problems` (a healthy book has no entry) and announces one change when
  // anything differs.
  void publishProblems(const QStringList& checked, const std::map<QString, std::vector<FileProblem>>& problems);

  bool probesDisk() const { return probes_.size || probes_.folder; }
  const ExistsProbe& exists() const { return probes_.exists; }
  const Resolve& resolve() const { return resolve_; }
  // Closes the change signal; later checks still update the cache.
  void dispose() { disposed_ = true; }

  // Runs `action` over `paths` with at most 16 in flight, in list order.
  static QCoro::Task<void> parallel(QStringList paths, std::function<QCoro::Task<void>(QString)> action);

 signals:
  void changes();

 private:
  struct FileRef {
    QString bookId;
    QString path;
    std::optional<QString> sourceId;
    std::optional<qint64> recordedSize;
  };
  using ProblemMap = std::map<QString, std::vector<FileProblem>>;

  QCoro::Task<std::vector<FileRef>> loadRefs(std::optional<QStringList> ids);
  QCoro::Task<std::vector<FileRef>> loadChunk(std::optional<QStringList> chunk);
  QCoro::Task<ProblemMap> evaluate(std::vector<FileRef> refs);
  QCoro::Task<std::vector<MissingReason>> reasonsFor(QStringList missing);
  QCoro::Task<bool> runScan();
  void announce();
  QStringList idsIn(FileState state) const;

  db::AppDatabase* database_;
  Probes probes_;
  Resolve resolve_;
  ProblemMap problems_;
  bool disposed_ = false;
  std::optional<async::SharedTask<bool>> scan_;  // the running full scan
};

}  // namespace vn::desktoplibrary
