// The narrator and "new" badge indexes.
#include "desktop/data/library/library_indexes.h"


namespace vn::desktoplibrary {

// Answers narrator and badge queries from in-memory maps and changes those maps through coroutines
// that a subclass can extend with saving. The badge side edits marked_ and opened_ first, awaits
// the virtual onChanged() when there is something to keep, and only then announces, so listeners
// hear of a change after it was saved. Stamps use the index's own clock, while isNew judges by the
// time its caller passes.
std::optional<QString> MemoryNarratorIndex::narratorOf(const QString& id) const {
  const auto it = narrators_.find(id);
  if (it == narrators_.end()) return std::nullopt;
  return it->second;
}

void MemoryNarratorIndex::store(const QString& id, const QString& narrator) {
  const QString trimmed = narrator.trimmed();
  if (trimmed.isEmpty()) {
    narrators_.erase(id);
  } else {
    narrators_[id] = trimmed;
  }
}

QCoro::Task<void> MemoryNarratorIndex::put(QString id, QString narrator) {
  store(id, narrator);
  co_return;
}

QCoro::Task<void> MemoryNarratorIndex::remove(QString id) {
  narrators_.erase(id);
  co_return;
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
  // The mark is tried before the added date, so a book added a month ago and marked six days ago
  // (518,400 s) is new. At exactly 604,800 s the mark stops counting and the added date decides.
  if (const auto mark = marked_.find(id); mark != marked_.end() && mark->second.secsTo(now) < kMarkWindowS) {
    return true;
  }
  const qint64 age = addedAt.secsTo(now);
  return age >= 0 && age < kAddedWindowS;
}

QCoro::Task<void> MemoryNewBooksIndex::markNew(QStringList ids) {
  const QDateTime at = now();
  bool changed = false;
  for (const QString& id : ids) {
    if (opened_.count(id)) continue;
    const auto mark = marked_.find(id);
    if (mark == marked_.end() || mark->second != at) changed = true;
    marked_[id] = at;
  }
  if (changed) co_await onChanged();
  announce();
}

QCoro::Task<void> MemoryNewBooksIndex::markOpened(QString id) {
  const bool unmarked = marked_.erase(id) > 0;
  const bool firstOpening = opened_.count(id) == 0;
  opened_[id] = now();
  // A repeat opening with no mark to clear refreshes opened_ in memory only.
  if (unmarked || firstOpening) co_await onChanged();
  announce();
}

QCoro::Task<void> MemoryNewBooksIndex::onChanged() { co_return; }

}  // namespace vn::desktoplibrary
