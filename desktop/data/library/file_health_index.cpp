// The file health index: references of the books' files, probes of them and
// the reasons a missing file is missing.
#include "desktop/data/library/file_health_index.h"

#include "shared/core/db/app_database.h"
#include "shared/core/storage/app_paths.h"
#include "shared/features/library_import/folder_grants.h"
#include "shared/features/library_import/volume_paths.h"
#include "shared/core/util/async/timeout_exception.h"

#include <memory>
#include <set>

namespace vn::desktoplibrary {

namespace {

// Turns the audio files named by books and chapters into references, probes them on disk and
// caches the problems found per book in `problems_`. Both `checkIds` and `runScan` go through
// `loadRefs` and then `evaluate`, which calls `reasonsFor` for files that are gone; they write the
// cache only after their last await. The lookups `stateOf`, `problemsOf` and `idsIn` read that
// cache alone, so their answers are as old as the last check. A probe has three outcomes
// throughout: an answer, a failure that becomes a fallback value, and a time-out that is kept
// apart from both.
const QString kBookRefs = QStringLiteral(
    "SELECT b.id AS book_id, b.audio_path AS path, b.audio_source_id AS source_id, s.source_kind AS kind, "
    "s.locator AS locator, s.size_bytes AS size FROM books b LEFT JOIN audio_sources s ON s.id = b.audio_source_id "
    "WHERE b.deleted_at IS NULL AND b.audio_import_state = 'ready'");
// The columns match `kBookRefs` in number and order because `loadChunk` joins the two with UNION
// ALL, which pairs columns by position. Both texts end inside their WHERE clause, so an `AND ...
// IN (...)` can be appended to either. The LEFT JOIN keeps chapters that have no source row.
const QString kChapterRefs = QStringLiteral(
    "SELECT c.book_id AS book_id, c.audio_path AS path, c.audio_source_id AS source_id, s.source_kind AS kind, "
    "s.locator AS locator, s.size_bytes AS size FROM book_chapters c JOIN books b ON b.id = c.book_id "
    "LEFT JOIN audio_sources s ON s.id = c.audio_source_id "
    "WHERE b.deleted_at IS NULL AND b.audio_import_state = 'ready'");

// Nothing is converted: a null or a number gives none, which is how `loadChunk` recognises a
// reference without a source id.
std::optional<QString> textOf(const db::SqlValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  return std::nullopt;
}

// A size that arrives as a double is cut toward zero, so 1024.9 becomes 1024.
std::optional<qint64> integerOf(const db::SqlValue& v) {
  if (const auto* i = std::get_if<qint64>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return qint64(*d);
  return std::nullopt;
}

// 3 gives "?,?,?" and 0 gives an empty text. `loadRefs` never asks for an empty chunk, so no empty
// IN list is built from it.
QString healthMarks(qsizetype n) {
  QStringList out;
  for (qsizetype i = 0; i < n; ++i) out << QStringLiteral("?");
  return out.join(QLatin1Char(','));
}

bool windowsRules(const QString& path) {
  return libraryimport::pathRulesOf(path) == libraryimport::GrantPathRules::windows;
}

QString rootOf(const QString& path) {
  if (windowsRules(path)) {
    QString root = libraryimport::volumeRootOf(path).value_or(QString());
    // A share root loses its closing backslash, `\\server\share\` becoming `\\server\share`, while
    // a drive root such as `D:\` keeps it.
    if (root.startsWith(QStringLiteral("\\\\")) && root.endsWith(QLatin1Char('\\'))) root.chop(1);
    return root;
  }
  // A path that is not absolute has no root; `reasonsFor` then goes straight to the parent folder.
  return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
}

QString parentOf(const QString& path) {
  if (!windowsRules(path)) return libraryimport::platformParentOf(path);
  // Either separator may come last in a Windows path. `D:\Books\a.mp3` has its last one at 8 and
  // gives `D:\Books`; `D:\a.mp3` has it at 2, which is raised to 3 and gives `D:\`, since a bare
  // `D:` would mean the current folder of that drive.
  qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  if (cut < 0) return QString();
  if (cut == 2 && path[1] == QLatin1Char(':')) ++cut;  // the drive root keeps its separator
  return path.left(cut);
}

// A time-out goes through: it is not an answer.
template <class T>
QCoro::Task<T> orElse(std::function<QCoro::Task<T>(QString)> probe, QString path, T fallback) {
  try {
    T answer = co_await probe(path);
    co_return answer;
  } catch (const async::TimeoutException&) {
    // This handler has to stand before the catch-all, which would otherwise turn a time-out into
    // the fallback and make a slow file look gone.
    throw;
  } catch (...) {
    co_return fallback;
  }
}

// The probe's answer, or none when it did not answer in time.
template <class T>
QCoro::Task<std::optional<T>> answerOf(std::function<QCoro::Task<T>(QString)> probe, QString path, T fallback) {
  // When T is itself optional, as for sizes, the outer none means no answer in time and the inner
  // none means the size could not be measured.
  try {
    QCoro::Task<T> asking = orElse<T>(std::move(probe), std::move(path), std::move(fallback));
    T answer = co_await std::move(asking);
    co_return answer;
  } catch (const async::TimeoutException&) {
    co_return std::nullopt;
  }
}

}  // namespace

std::optional<QString> FileProblem::driveRoot() const {
  const QString root = rootOf(path);
  if (root.isEmpty()) return std::nullopt;
  return root;
}

QString FileProblem::toString() const {
  const QString kindName = kind == FileProblemKind::missing ? QStringLiteral("missing") : QStringLiteral("changed");
  return QStringLiteral("FileProblem(") + kindName + QStringLiteral(": ") + path + QStringLiteral(")");
}

FileHealthIndex::FileHealthIndex(db::AppDatabase* database, ExistsProbe exists, Resolve resolve)
    : FileHealthIndex(database,
                      exists ? Probes{std::move(exists), {}, {}} : timedProbes(FileReads::disk(), kFileReadLimit),
                      std::move(resolve)) {}

FileHealthIndex::FileHealthIndex(db::AppDatabase* database, Probes probes, Resolve resolve)
    : database_(database), probes_(std::move(probes)), resolve_(std::move(resolve)) {}

FileHealthIndex::FileHealthIndex(db::AppDatabase* database, FileReads reads, Resolve resolve,
                                 std::chrono::milliseconds limit)
    : FileHealthIndex(database, timedProbes(std::move(reads), limit), std::move(resolve)) {}

FileHealthIndex::Probes FileHealthIndex::timedProbes(FileReads reads, std::chrono::milliseconds limit) {
  Probes probes;
  // The reader and the path are copied into the job, because a read that overruns its limit may
  // still be running on a probe thread after the caller has moved on.
  probes.exists = [isFile = reads.isFile, limit](QString path) {
    // The function type is spelled out to pick the overload: a bool also converts to
    // `std::optional<qint64>`, so a bare lambda would fit both versions of `probeWithin`.
    return probeWithin(std::function<bool()>([isFile, path] { return isFile(path); }), limit);
  };
  probes.size = [size = reads.size, limit](QString path) {
    return probeWithin(std::function<std::optional<qint64>()>([size, path] { return size(path); }), limit);
  };
  probes.folder = [isDir = reads.isDir, limit](QString path) {
    return probeWithin(std::function<bool()>([isDir, path] { return isDir(path); }), limit);
  };
  return probes;
}

FileHealthIndex::Resolve FileHealthIndex::resolveIn(std::shared_ptr<const storage::AppPaths> paths) {
  // The resolver shares ownership of `paths` and so keeps it alive. An unresolvable path becomes
  // an empty text, which `loadChunk` answers by using the stored path.
  return [paths = std::move(paths)](const QString& stored) { return paths->resolve(stored).value_or(QString()); };
}

// No entry reads as ok, and that includes a book that has not been checked yet.
FileState FileHealthIndex::stateOf(const QString& id) const {
  const auto it = problems_.find(id);
  return it == problems_.end() ? FileState::ok : fileStateOf(it->second);
}

std::vector<FileProblem> FileHealthIndex::problemsOf(const QString& id) const {
  const auto it = problems_.find(id);
  return it == problems_.end() ? std::vector<FileProblem>{} : it->second;
}

QStringList FileHealthIndex::idsIn(FileState state) const {
  QStringList ids;
  for (const auto& [id, problems] : problems_) {
    // The filter on unreachable problems applies to these lists only; `stateOf` has no such
    // exception.
    if (fileStateOf(problems) == state && !onlyUnreachable(problems)) ids << id;
  }
  return ids;
}

QStringList FileHealthIndex::missingIds() const { return idsIn(FileState::missing); }
QStringList FileHealthIndex::changedIds() const { return idsIn(FileState::changed); }

void FileHealthIndex::announce() {
  if (!disposed_) emit changes();
}

void FileHealthIndex::publishProblems(const QStringList& checked, const ProblemMap& problems) {
  ProblemMap next = problems_;
  // Old entries go first, so a checked book without new problems ends up healthy. With a and b
  // checked and problems only for b, a loses its entry, b gets the new list and an unchecked c
  // stays as it was.
  for (const QString& id : checked) next.erase(id);
  for (const auto& [id, found] : problems) {
    if (!found.empty()) next[id] = found;
  }
  // Whole problem lists are compared here, so a difference in detail announces a change even if
  // the state is the same. `checkIds` and `runScan` compare states only.
  if (next == problems_) return;
  problems_ = std::move(next);
  announce();
}

QCoro::Task<void> FileHealthIndex::parallel(QStringList paths, std::function<QCoro::Task<void>(QString)> action) {
  // The workers share one cursor without a lock. That holds because there is no await between
  // testing and advancing it, and it requires the workers to resume on one thread.
  auto cursor = std::make_shared<qsizetype>(0);
  // The worker captures nothing and takes its data by value, so each coroutine frame owns what it
  // uses across its awaits.
  auto worker = [](QStringList paths, std::function<QCoro::Task<void>(QString)> action,
                   std::shared_ptr<qsizetype> cursor) -> QCoro::Task<void> {
    while (*cursor < paths.size()) {
      const QString path = paths[(*cursor)++];
      co_await action(path);
    }
  };
  std::vector<QCoro::Task<void>> workers;
  const qsizetype count = std::min<qsizetype>(paths.size(), kParallelism);
  // A QCoro task starts running when it is created, so all workers are under way before the first
  // is awaited below. 100 paths get 16 workers, 3 paths get 3, and an empty list gets none.
  for (qsizetype i = 0; i < count; ++i) workers.push_back(worker(paths, action, cursor));
  for (QCoro::Task<void>& w : workers) co_await w;
}

QCoro::Task<std::vector<FileHealthIndex::FileRef>> FileHealthIndex::loadChunk(std::optional<QStringList> chunk) {
  QString sql = kBookRefs;
  QString chapters = kChapterRefs;
  db::SqlArgs args;
  if (chunk) {
    sql += QStringLiteral(" AND b.id IN (") + healthMarks(chunk->size()) + QStringLiteral(")");
    chapters += QStringLiteral(" AND c.book_id IN (") + healthMarks(chunk->size()) + QStringLiteral(")");
    // The ids are bound twice, once for each half of the union: a and b give two groups of "?,?"
    // and the arguments a, b, a, b.
    for (int pass = 0; pass < 2; ++pass) {
      for (const QString& id : *chunk) args.push_back(id);
    }
  }
  sql += QStringLiteral(" UNION ALL ") + chapters;
  const std::vector<db::ResultRow> rows = co_await database_->customSelect(sql, args);
  std::vector<FileRef> refs;
  for (const db::ResultRow& row : rows) {
    const QString bookId = textOf(row.value(QStringLiteral("book_id"))).value_or(QString());
    const std::optional<QString> sourceId = textOf(row.value(QStringLiteral("source_id")));
    // Without a source the stored audio path is used. Such a reference carries no recorded size,
    // so it can be missing but never changed.
    if (!sourceId) {
      const QString stored = textOf(row.value(QStringLiteral("path"))).value_or(QString());
      if (stored.isEmpty()) continue;
      QString path = resolve_(stored);
      if (path.isEmpty()) path = stored;
      refs.push_back({bookId, path, std::nullopt, std::nullopt});
      continue;
    }
    const std::optional<QString> kind = textOf(row.value(QStringLiteral("kind")));
    const QString locator = textOf(row.value(QStringLiteral("locator"))).value_or(QString());
    // Sources of another kind are not probed, and neither is a source id without a matching row,
    // whose kind is null after the LEFT JOIN.
    if (kind != QStringLiteral("desktop_path") || locator.isEmpty()) continue;
    refs.push_back({bookId, locator, sourceId, integerOf(row.value(QStringLiteral("size")))});
  }
  co_return refs;
}

QCoro::Task<std::vector<FileHealthIndex::FileRef>> FileHealthIndex::loadRefs(std::optional<QStringList> ids) {
  // None means every book in one query, whereas an empty list runs no query and gives no
  // references.
  if (!ids) {
    std::vector<FileRef> all = co_await loadChunk(std::nullopt);
    co_return all;
  }
  std::vector<FileRef> refs;
  for (qsizetype at = 0; at < ids->size(); at += kIdChunk) {
    // The last chunk may be shorter: 900 ids are read as 400, 400 and 100.
    const std::optional<QStringList> chunk = ids->mid(at, kIdChunk);
    std::vector<FileRef> part = co_await loadChunk(chunk);
    refs.insert(refs.end(), part.begin(), part.end());
  }
  co_return refs;
}

// Gives exactly one reason per path, in the order of `missing`; `evaluate` matches them up by
// position alone.
QCoro::Task<std::vector<MissingReason>> FileHealthIndex::reasonsFor(QStringList missing) {
  std::vector<MissingReason> reasons;
  if (!probes_.folder) {
    reasons.assign(missing.size(), MissingReason::unknown);
    co_return reasons;
  }
  // None: the folder did not answer.
  std::map<QString, std::optional<bool>> seen;
  // The reference captures are valid because each call is awaited before the next and before this
  // method ends. Time-outs are remembered too, so 200 files in one dead folder cost one wait
  // instead of 200.
  const auto folderExists = [&](const QString& folder) -> QCoro::Task<std::optional<bool>> {
    if (folder.isEmpty()) co_return false;
    if (const auto it = seen.find(folder); it != seen.end()) co_return it->second;
    QCoro::Task<std::optional<bool>> probe = answerOf<bool>(probes_.folder, folder, false);
    const std::optional<bool> there = co_await probe;
    seen[folder] = there;
    co_return there;
  };
  for (const QString& path : missing) {
    const QString root = rootOf(path);
    if (!root.isEmpty()) {
      // The root is asked before the parent: with the drive gone the parent is absent as well, and
      // the reason would wrongly read as a missing folder.
      const std::optional<bool> rootThere = co_await folderExists(root);
      if (!rootThere || !*rootThere) {
        reasons.push_back(rootThere ? MissingReason::driveNotConnected : MissingReason::unreachable);
        continue;
      }
    }
    const QString parent = parentOf(path);
    const std::optional<bool> parentThere = co_await folderExists(parent);
    if (!parentThere) {
      reasons.push_back(MissingReason::unreachable);
      continue;
    }
    reasons.push_back(*parentThere ? MissingReason::fileMissing : MissingReason::folderMissing);
  }
  co_return reasons;
}

QCoro::Task<FileHealthIndex::ProblemMap> FileHealthIndex::evaluate(std::vector<FileRef> refs) {
  // Per book, in order, each path once.
  std::vector<QString> bookOrder;
  std::map<QString, std::vector<FileRef>> byBook;
  std::set<QString> distinct;
  QStringList paths;
  for (const FileRef& ref : refs) {
    auto [it, added] = byBook.try_emplace(ref.bookId);
    if (added) bookOrder.push_back(ref.bookId);
    std::vector<FileRef>& list = it->second;
    // The first reference to a path within a book wins, along with its source id and recorded
    // size.
    if (std::any_of(list.begin(), list.end(), [&](const FileRef& r) { return r.path == ref.path; })) continue;
    list.push_back(ref);
    // A file shared by several books is probed once, and the answer serves all of them.
    if (distinct.insert(ref.path).second) paths << ref.path;
  }

  auto exists = std::make_shared<std::map<QString, bool>>();
  auto unanswered = std::make_shared<std::set<QString>>();
  QCoro::Task<void> probing = parallel(paths, [this, exists, unanswered](QString path) -> QCoro::Task<void> {
    QCoro::Task<std::optional<bool>> probe = answerOf<bool>(probes_.exists, path, false);
    const std::optional<bool> there = co_await probe;
    (*exists)[path] = there.value_or(false);
    // An unanswered path is also false in `exists`, so `unanswered` must be consulted before a
    // file is taken for gone.
    if (!there) unanswered->insert(path);
  });
  co_await probing;

  auto sizes = std::make_shared<std::map<QString, std::optional<qint64>>>();
  if (probes_.size) {
    QStringList measured;
    std::set<QString> picked;
    for (const QString& id : bookOrder) {
      for (const FileRef& ref : byBook[id]) {
        // The insert comes last on purpose of order: a reference without a recorded size must not
        // mark the path as picked, or another book that did record one would go unmeasured.
        if ((*exists)[ref.path] && ref.recordedSize && picked.insert(ref.path).second) measured << ref.path;
      }
    }
    QCoro::Task<void> measuring = parallel(measured, [this, sizes](QString path) -> QCoro::Task<void> {
      QCoro::Task<std::optional<std::optional<qint64>>> probe =
          answerOf<std::optional<qint64>>(probes_.size, path, std::nullopt);
      const std::optional<std::optional<qint64>> size = co_await probe;
      (*sizes)[path] = size.value_or(std::nullopt);
    });
    co_await measuring;
  }

  QStringList missing;
  for (const QString& id : bookOrder) {
    for (const FileRef& ref : byBook[id]) {
      // A path missing from two books is listed twice, once per reference, which keeps the list in
      // step with the loop that hands out the reasons.
      if (!(*exists)[ref.path] && !unanswered->contains(ref.path)) missing << ref.path;
    }
  }
  const std::vector<MissingReason> reasons = co_await reasonsFor(missing);

  ProblemMap result;
  size_t nextReason = 0;
  for (const QString& id : bookOrder) {
    std::vector<FileProblem> problems;
    for (const FileRef& ref : byBook[id]) {
      if ((*exists)[ref.path]) {
        const auto size = sizes->find(ref.path);
        // Both sizes must be known and differ: 1000 recorded and 1200 measured is a change, while
        // a size that failed or timed out leaves the file healthy.
        if (ref.recordedSize && size != sizes->end() && size->second && *size->second != *ref.recordedSize) {
          problems.push_back({ref.path, FileProblemKind::changed, ref.sourceId, ref.recordedSize, MissingReason::unknown});
        }
        continue;
      }
      if (unanswered->contains(ref.path)) {
        problems.push_back({ref.path, FileProblemKind::missing, ref.sourceId, ref.recordedSize, MissingReason::unreachable});
        continue;
      }
      // `nextReason` moves only for paths that went into `missing`. With a present, b unanswered
      // and c gone, the list holds c alone, and c takes reason 0. This walk and the one that
      // filled `missing` must keep the same order and conditions.
      const MissingReason reason = nextReason < reasons.size() ? reasons[nextReason] : MissingReason::unknown;
      ++nextReason;
      problems.push_back({ref.path, FileProblemKind::missing, ref.sourceId, ref.recordedSize, reason});
    }
    if (!problems.empty()) result[id] = std::move(problems);
  }
  co_return result;
}

QCoro::Task<std::map<QString, FileState>> FileHealthIndex::checkIds(QStringList ids) {
  ids.removeDuplicates();
  std::map<QString, FileState> answer;
  if (ids.isEmpty()) co_return answer;
  const std::optional<QStringList> wanted = ids;
  std::vector<FileRef> refs = co_await loadRefs(wanted);
  const ProblemMap found = co_await evaluate(std::move(refs));
  // There is no await from here on, so nothing else changes the cache between the comparison and
  // the write.
  bool changed = false;
  for (const QString& id : ids) {
    const FileState before = stateOf(id);
    const auto it = found.find(id);
    if (it == found.end()) {
      // An id that yielded no problems loses its old entry, whether the book is healthy, deleted
      // or unknown.
      problems_.erase(id);
    } else {
      problems_[id] = it->second;
      answer[id] = fileStateOf(it->second);
    }
    // A new problem list within the same state is stored without a signal, for example when only
    // the reason differs.
    if (stateOf(id) != before) changed = true;
  }
  if (changed) announce();
  co_return answer;
}

QCoro::Task<bool> FileHealthIndex::runScan() {
  std::vector<FileRef> refs = co_await loadRefs(std::nullopt);
  ProblemMap found = co_await evaluate(std::move(refs));
  // Equal counts plus every found id present in the old cache prove that both hold the same books.
  // {a} against {b} has equal counts but fails the lookup, so it is announced.
  bool same = found.size() == problems_.size();
  for (const auto& [id, problems] : found) {
    if (!same) break;
    const auto it = problems_.find(id);
    same = it != problems_.end() && fileStateOf(it->second) == fileStateOf(problems);
  }
  // The cache is replaced even when the states agree, which refreshes paths and reasons and drops
  // books the query no longer returns.
  problems_ = std::move(found);
  if (!same) announce();
  co_return true;
}

QCoro::Task<void> FileHealthIndex::refresh() {
  // A finished scan, failed or not, is forgotten: the next call starts anew.
  if (!scan_ || scan_->isReady()) scan_.emplace(runScan());
  // The local copy keeps hold of this scan while it is awaited, since a later call may put a new
  // one into `scan_`.
  const async::SharedTask<bool> running = *scan_;
  co_await running.wait();
}

}  // namespace vn::desktoplibrary
