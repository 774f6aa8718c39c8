// The narrator, "new" badge and file-health indexes.
#include "desktop/data/library/library_indexes.h"

#include "shared/core/storage/app_paths.h"

#include <QFileInfo>

namespace vn::desktoplibrary {

std::optional<QString> MemoryNarratorIndex::narratorOf(const QString& id) const {
  const auto it = narrators_.find(id);
  if (it == narrators_.end()) return std::nullopt;
  return it->second;
}

void MemoryNarratorIndex::put(const QString& id, const QString& narrator) {
  const QString trimmed = narrator.trimmed();
  if (trimmed.isEmpty()) {
    narrators_.erase(id);
  } else {
    narrators_[id] = trimmed;
  }
}

QStringList MemoryNarratorIndex::idsMatching(const QString& term) const {
  const QString needle = term.toLower();
  if (needle.isEmpty()) return {};
  QStringList ids;
  for (const auto& [id, narrator] : narrators_) {
    if (narrator.toLower().contains(needle)) ids << id;
  }
  return ids;
}

MemoryNewBooksIndex::MemoryNewBooksIndex(WallClock clock) : clock_(std::move(clock)) {}

bool MemoryNewBooksIndex::isNew(const QString& id, const QDateTime& addedAt, const QDateTime& now, bool played) const {
  if (played) return false;
  if (opened_.count(id)) return false;
  if (const auto mark = marked_.find(id); mark != marked_.end() && mark->second.secsTo(now) < kMarkWindowS) {
    return true;
  }
  const qint64 age = addedAt.secsTo(now);
  return age >= 0 && age < kAddedWindowS;
}

void MemoryNewBooksIndex::markNew(const QString& id) {
  marked_[id] = now();
  announce();
}

void MemoryNewBooksIndex::markOpened(const QString& id) {
  marked_.erase(id);
  opened_[id] = now();
  announce();
}

FileHealthIndex::FileHealthIndex(db::AppDatabase* database, ExistsProbe exists, Resolve resolve)
    : database_(database), exists_(std::move(exists)), resolve_(std::move(resolve)), probesDisk_(!exists_) {
  if (!exists_) exists_ = [](const QString& path) { return QFileInfo(path).isFile(); };
  if (!resolve_) {
    resolve_ = [](const QString& stored) { return storage::AppPaths::resolve(stored).value_or(stored); };
  }
}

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
    if (fileStateOf(problems) == state) ids << id;
  }
  return ids;
}

QStringList FileHealthIndex::missingIds() const { return idsIn(FileState::missing); }
QStringList FileHealthIndex::changedIds() const { return idsIn(FileState::changed); }

void FileHealthIndex::publishProblems(const QStringList& checked,
                                      const std::map<QString, std::vector<FileProblem>>& problems) {
  std::map<QString, std::vector<FileProblem>> next = problems_;
  for (const QString& id : checked) next.erase(id);
  for (const auto& [id, found] : problems) {
    if (!found.empty()) next[id] = found;
  }
  if (next == problems_) return;
  problems_ = std::move(next);
  if (!disposed_) emit changes();
}

}  // namespace vn::desktoplibrary
