// The walk for moved files, the matching and the writes that relink them.
#include "desktop/data/library/file_relinker.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/async/timeout_exception.h"
#include "shared/core/util/async/with_timeout.h"
#include "shared/core/util/async/worker_task.h"

#include <deque>
#include <filesystem>
#include <utility>

namespace vn::desktoplibrary {

namespace fs = std::filesystem;

namespace {

// Searches a folder tree for the missing files of some books and rewrites the source rows of the
// matches it is handed. findForBooks has the health index check the books, collects the
// lower-cased names of their missing files and passes them to the walk on a worker thread under a
// time limit. What the walk found is then matched against the missing files. apply is a separate
// step, so the caller decides between the two which matches are written.
fs::path pathOf(const QString& path) { return fs::path(path.toStdString()); }

QString textOf(const fs::path& path) { return QString::fromStdString(path.string()); }

// Keeps the first occurrence of each id and the order given: a, b, a becomes a, b. The order
// matters because findForBooks reports its matches in the order of the books.
QStringList distinctIds(const QStringList& ids) {
  QStringList out;
  for (const QString& id : ids) {
    if (!out.contains(id)) out << id;
  }
  return out;
}

}  // namespace

std::map<QString, std::vector<FoundFile>> findWantedFiles(const QString& folder, const std::set<QString>& wanted,
                                                          int entryLimit, int depthLimit) {
  std::map<QString, std::vector<FoundFile>> found;
  // Each queued folder carries its depth, and the starting folder is 0. With a `depthLimit` of 1
  // the starting folder and its direct subfolders are listed, but nothing below them.
  std::deque<std::pair<fs::path, int>> queue{{pathOf(folder), 0}};
  int seen = 0;
  while (!queue.empty() && seen < entryLimit) {
    const auto [dir, depth] = queue.front();
    queue.pop_front();
    std::error_code ec;
    fs::directory_iterator entries(dir, fs::directory_options::none, ec);
    if (ec) continue;
    // Advances with increment(ec) because the iterator's ++ throws on an error, which would lose
    // what was already found.
    for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
      if (ec) break;
      // Every entry counts, including links, folders and unwanted files. With a limit of 3 the
      // fourth entry ends the walk, and what was found so far is returned as a normal result.
      if (++seen > entryLimit) return found;
      const fs::directory_entry& entry = *entries;
      std::error_code kindError;
      // symlink_status describes the link itself, not its target, so a link is neither a directory
      // nor a regular file here and falls through both branches. This also keeps a link to a
      // parent folder from sending the walk in circles.
      const fs::file_status status = entry.symlink_status(kindError);
      if (kindError) continue;
      if (fs::is_directory(status)) {
        if (depth < depthLimit) queue.emplace_back(entry.path(), depth + 1);
      } else if (fs::is_regular_file(status)) {
        const QString name = textOf(entry.path().filename()).toLower();
        // Checked before the size is read, so only files with a wanted name cost that extra disk
        // access.
        if (!wanted.contains(name)) continue;
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(entry.path(), sizeError);
        if (sizeError) continue;
        found[name].push_back(FoundFile{textOf(entry.path()), static_cast<qint64>(size)});
      }
    }
  }
  return found;
}

FileRelinker::FileRelinker(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<FileHealthIndex> health,
                           int entryLimit, Walk walk, std::chrono::milliseconds walkLimit)
    : database_(std::move(database)),
      health_(std::move(health)),
      entryLimit_(entryLimit),
      walk_(std::move(walk)),
      walkLimit_(walkLimit) {}

QCoro::Task<std::vector<RelocationMatch>> FileRelinker::findForBooks(QStringList bookIds, QString folder) {
  const QStringList ids = distinctIds(bookIds);
  if (ids.isEmpty()) co_return std::vector<RelocationMatch>{};
  // Must come before problemsOf is read below, so that the search works from a fresh check of
  // these books.
  co_await health_->checkIds(ids);
  std::vector<MissingFile> missing;
  std::set<QString> wanted;
  for (const QString& id : ids) {
    for (const FileProblem& problem : health_->problemsOf(id)) {
      // Files in the books folder have no source row and are not searched for.
      if (problem.kind != FileProblemKind::missing || !problem.sourceId) continue;
      // Still where it was as far as anyone knows: its folder just did not answer.
      if (problem.reason == MissingReason::unreachable) continue;
      const QString name = storage::lastPathComponent(problem.path).toLower();
      if (name.isEmpty()) continue;
      missing.push_back(MissingFile{id, *problem.sourceId, problem.path, problem.recordedSize});
      // Two missing files with the same name share one entry here but stay separate in `missing`.
      wanted.insert(name);
    }
  }
  if (missing.empty()) co_return std::vector<RelocationMatch>{};
  using Found = std::map<QString, std::vector<FoundFile>>;
  // Captures copies of all it uses, so the walk on the worker thread does not depend on this
  // coroutine's frame or on the relinker.
  auto walking = [walk = walk_, folder, wanted, limit = entryLimit_]() -> std::optional<Found> {
    return walk(folder, wanted, limit, kDepthLimit);
  };
  QCoro::Task<std::optional<Found>> walked = async::onWorkerIn(fileProbePool(), std::move(walking));
  QCoro::Task<std::optional<Found>> timing = async::withTimeout(std::move(walked), walkLimit_);
  const std::optional<Found> found = co_await std::move(timing);
  // An empty optional means the time ran out. An empty map is a real answer: the walk finished and
  // met no wanted file.
  if (!found) throw async::TimeoutException(QStringLiteral("Looking through ") + folder, walkLimit_);
  co_return matchFound(missing, *found);
}

QCoro::Task<std::vector<RelocationMatch>> FileRelinker::findIn(QString bookId, QString folder) {
  QCoro::Task<std::vector<RelocationMatch>> finding = findForBooks(QStringList{bookId}, std::move(folder));
  std::vector<RelocationMatch> matches = co_await std::move(finding);
  co_return matches;
}

// Writes every match it is given without looking at `confirmed`, so the caller must filter first.
// If a write throws, the later matches and the final health check are not reached.
QCoro::Task<void> FileRelinker::apply(std::vector<RelocationMatch> matches) {
  db::BookDao& books = database_->bookDao();
  const QString available = QStringLiteral("available");
  QStringList touched;
  for (const RelocationMatch& match : matches) {
    db::AudioSourceStateUpdate values;
    values.refreshedLocator = match.path;
    values.sizeBytes = match.sizeBytes;
    co_await books.audioSources().updateAudioSourceState(match.sourceId, available, values);
    // A book with three relinked files is listed once, so it is checked once after the writes.
    if (!touched.contains(match.bookId)) touched << match.bookId;
  }
  if (!touched.isEmpty()) co_await health_->checkIds(touched);
}

const services::Provider<std::shared_ptr<FileRelinker>> fileRelinkerProvider{
    "fileRelinkerProvider", [](services::Ref& ref) {
      std::shared_ptr<LibraryEnvironment> env = ref.watch(libraryEnvironmentProvider);
      return std::make_shared<FileRelinker>(env->database, ref.watch(fileHealthProvider));
    }};

}  // namespace vn::desktoplibrary
