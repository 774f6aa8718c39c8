// Directions, equality and copies of the library records, and the search
// terms of a query.
#include "desktop/data/library/library_records.h"

#include <QRegularExpression>

#include <algorithm>

namespace vn::desktoplibrary {

namespace {
// Caps the length of one search term, in UTF-16 code units.
constexpr int kMaxTermLength = 64;
// Caps the number of terms; further distinct words in the search text are ignored.
constexpr int kMaxTerms = 8;
}  // namespace

// The switch names each sort, so the final return serves only a value outside the enum.
bool defaultDescending(LibrarySort sort) {
  switch (sort) {
    case LibrarySort::recentActivity:
    case LibrarySort::progress:
    case LibrarySort::length:
    case LibrarySort::dateAdded: return true;
    case LibrarySort::title:
    case LibrarySort::author: return false;
  }
  return false;
}

QString sortLabel(LibrarySort sort) {
  switch (sort) {
    case LibrarySort::recentActivity: return QStringLiteral("Recently played");
    case LibrarySort::title: return QStringLiteral("Title");
    case LibrarySort::author: return QStringLiteral("Author");
    case LibrarySort::progress: return QStringLiteral("Progress");
    case LibrarySort::length: return QStringLiteral("Length");
    case LibrarySort::dateAdded: return QStringLiteral("Recently added");
  }
  return {};
}

QString filterName(LibraryFilter filter) {
  switch (filter) {
    case LibraryFilter::all: return QStringLiteral("all");
    case LibraryFilter::inProgress: return QStringLiteral("inProgress");
    case LibraryFilter::notStarted: return QStringLiteral("notStarted");
    case LibraryFilter::finished: return QStringLiteral("finished");
    case LibraryFilter::transcribed: return QStringLiteral("transcribed");
    case LibraryFilter::notTranscribed: return QStringLiteral("notTranscribed");
    case LibraryFilter::downloading: return QStringLiteral("downloading");
    case LibraryFilter::missingFile: return QStringLiteral("missingFile");
    case LibraryFilter::changedFile: return QStringLiteral("changedFile");
  }
  return {};
}

// The header says cache keys carry these names, so changing a spelling changes the keys as well.
QString sortName(LibrarySort sort) {
  switch (sort) {
    case LibrarySort::recentActivity: return QStringLiteral("recentActivity");
    case LibrarySort::title: return QStringLiteral("title");
    case LibrarySort::author: return QStringLiteral("author");
    case LibrarySort::progress: return QStringLiteral("progress");
    case LibrarySort::length: return QStringLiteral("length");
    case LibrarySort::dateAdded: return QStringLiteral("dateAdded");
  }
  return {};
}

// Keeps the user's spelling in the result and a lower-cased twin beside it for spotting repeats.
// "The the Hobbit" gives "The" and "Hobbit". Empty or blank text gives an empty list.
QStringList searchTerms(const QString& search) {
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  QStringList kept;
  QStringList folded;
  for (QString piece : search.split(kSpaces, Qt::SkipEmptyParts)) {
    // Checked against the kept terms, not the pieces read, so repeats do not use up the limit.
    if (kept.size() == kMaxTerms) break;
    // Cut before the repeat check, so two long words with the same first 64 units count as one
    // term.
    if (piece.size() > kMaxTermLength) piece.truncate(kMaxTermLength);
    const QString lower = piece.toLower();
    if (folded.contains(lower)) continue;
    kept << piece;
    folded << lower;
  }
  return kept;
}

// The changes are laid over a full copy, so a field that is not set keeps its old value.
LibraryQuery LibraryQuery::copyWith(const Changes& changes) const {
  LibraryQuery next = *this;
  if (changes.search) next.search = *changes.search;
  if (changes.filter) next.filter = *changes.filter;
  if (changes.sort) next.sort = *changes.sort;
  if (changes.descending) next.descending = changes.descending;
  // Runs last, so clearing the direction wins over a direction given in the same call.
  if (changes.clearDescending) next.descending.reset();
  return next;
}

// Asks the splitter itself, so this answer agrees with the terms a search would use.
bool LibraryQuery::hasSearch() const { return !searchTerms(search).isEmpty(); }

// Drops a chosen direction along with the old sort: a title query set to descending becomes, under
// author, an ascending one, as defaultDescending gives for names.
LibraryQuery LibraryQuery::withSort(LibrarySort next) const { return copyWith({.sort = next, .clearDescending = true}); }

QString LibraryQuery::toString() const {
  return QStringLiteral("LibraryQuery(\"%1\", %2, any source, %3, %4)")
      .arg(search, filterName(filter), sortName(sort),
           effectiveDescending() ? QStringLiteral("desc") : QStringLiteral("asc"));
}

// Compares what the query means rather than what was typed. "Dune  dune" equals "dune", and an
// unset direction equals the same direction chosen explicitly. Terms hold no white space, so
// joining them with a blank cannot make two different lists look alike; their order does count.
bool LibraryQuery::operator==(const LibraryQuery& other) const {
  return filter == other.filter && sort == other.sort && effectiveDescending() == other.effectiveDescending() &&
         searchTerms(search).join(QLatin1Char(' ')).compare(searchTerms(other.search).join(QLatin1Char(' ')),
                                                             Qt::CaseInsensitive) == 0;
}

// A missing problem settles the answer wherever it stands in the list; a changed one is only
// remembered, because a missing one may still follow.
FileState fileStateOf(const std::vector<FileProblem>& problems) {
  bool changed = false;
  for (const FileProblem& p : problems) {
    if (p.kind == FileProblemKind::missing) return FileState::missing;
    changed = true;
  }
  return changed ? FileState::changed : FileState::ok;
}

// Changed problems are passed over. An empty list, or one with changed problems only, gives false,
// since at least one missing problem must have been seen.
bool onlyUnreachable(const std::vector<FileProblem>& problems) {
  bool any = false;
  for (const FileProblem& p : problems) {
    if (p.kind != FileProblemKind::missing) continue;
    if (p.reason != MissingReason::unreachable) return false;
    any = true;
  }
  return any;
}

// Decides whether two entries count as different, so a field left out here can change without the
// entries comparing unequal. Of the first problem only the path and reason take part; its recorded
// size and source id do not.
bool LibraryEntry::operator==(const LibraryEntry& other) const {
  const repositories::Book& a = book;
  const repositories::Book& b = other.book;
  const bool sameBook = a.id == b.id && a.title == b.title && a.author == b.author && a.genre == b.genre &&
                        a.duration == b.duration && a.position == b.position && a.addedAt == b.addedAt &&
                        a.transcript == b.transcript && a.ebook == b.ebook && a.source == b.source &&
                        a.coverPath == b.coverPath && a.importProgress == b.importProgress &&
                        a.importError == b.importError && a.chapterCount == b.chapterCount &&
                        a.releaseYear == b.releaseYear;
  const auto problemPath = [](const std::optional<FileProblem>& p) { return p ? std::optional(p->path) : std::nullopt; };
  const auto problemReason = [](const std::optional<FileProblem>& p) {
    return p ? std::optional(p->reason) : std::nullopt;
  };
  return sameBook && narrator == other.narrator && finishedAt == other.finishedAt &&
         lastActivityAt == other.lastActivityAt && fileState == other.fileState &&
         problemPath(firstProblem) == problemPath(other.firstProblem) &&
         problemReason(firstProblem) == problemReason(other.firstProblem) && transcriptReady == other.transcriptReady &&
         hasAudioSource == other.hasAudioSource && isNew == other.isNew;
}

// Copies the whole state and then overwrites the fields that are set. The three clear flags are
// applied after the values, which is why each of them wins.
LibraryListState LibraryListState::copyWith(const Changes& c) const {
  LibraryListState next = *this;
  if (c.query) next.query = *c.query;
  if (c.searchText) next.searchText = *c.searchText;
  if (c.load) next.load = *c.load;
  if (c.refreshing) next.refreshing = *c.refreshing;
  if (c.error) next.error = *c.error;
  if (c.total) next.total = *c.total;
  if (c.pages) next.pages = *c.pages;
  if (c.counts) next.counts = *c.counts;
  if (c.sections) next.sections = *c.sections;
  if (c.selection) next.selection = *c.selection;
  // The optional is assigned as it is, so an unset change cannot mean "nothing is busy"; that
  // takes clearBusy. The last bulk result works the same way.
  if (c.busy) next.busy = c.busy;
  if (c.lastBulk) next.lastBulk = c.lastBulk;
  // A null exception pointer stands for no error.
  if (c.clearError) next.error = nullptr;
  if (c.clearBusy) next.busy.reset();
  if (c.clearLastBulk) next.lastBulk.reset();
  next.pageSize = kPageSize;
  return next;
}

// Counts distinct books, so two relinked chapters of one book add one. Matches in nameOnly are not
// counted.
int LocateReport::booksFixed() const {
  QStringList books;
  for (const RelocationMatch& m : relinked) {
    if (!books.contains(m.bookId)) books << m.bookId;
  }
  return static_cast<int>(books.size());
}

namespace {

// The path's segments, either separator.
QStringList segmentsOf(const QString& path) {
  // Splitting on both separators lets a path recorded with backslashes be compared with one found
  // with slashes. Empty segments are dropped, so a leading or doubled separator adds none.
  static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
  return path.split(kSeparators, Qt::SkipEmptyParts);
}

// How many folder names above the file agree, from the file upwards.
int trailingAgreement(const QString& oldPath, const QString& found) {
  // Starts at the second-last segment, as the file names have already been matched by the caller.
  // For C:\Books\Dune\01.mp3 and /media/books/dune/01.mp3 the folders Dune and Books agree and
  // "C:" differs from "media", so the result is 2.
  const QStringList a = segmentsOf(oldPath);
  const QStringList b = segmentsOf(found);
  int same = 0;
  for (qsizetype i = a.size() - 2, j = b.size() - 2; i >= 0 && j >= 0; --i, --j, ++same) {
    if (a[i].compare(b[j], Qt::CaseInsensitive) != 0) break;
  }
  return same;
}

}  // namespace

// Works in two passes: the first picks a file for each missing one independently, the second
// withdraws the confirmation where picks collide. A missing file with no candidate of its name
// gets no entry, so the result can be shorter than the input. The keys of the map must be
// lower-cased base names, or the lookup fails.
std::vector<RelocationMatch> matchFound(const std::vector<MissingFile>& missing,
                                        const std::map<QString, std::vector<FoundFile>>& byName) {
  std::vector<RelocationMatch> matches;
  for (const MissingFile& file : missing) {
    const QStringList segments = segmentsOf(file.path);
    // An empty path has no last segment to look up.
    if (segments.isEmpty()) continue;
    const auto found = byName.find(segments.back().toLower());
    if (found == byName.end() || found->second.empty()) continue;
    const FoundFile* best = nullptr;
    // Starts below zero so that a candidate with no folder in common can still be chosen.
    int bestAgreement = -1;
    for (const FoundFile& candidate : found->second) {
      // Without a recorded size no candidate is turned down here.
      if (file.recordedSize && candidate.sizeBytes != *file.recordedSize) continue;
      const int agreement = trailingAgreement(file.path, candidate.path);
      // Strictly greater, so the earlier candidate stays on a tie.
      if (agreement > bestAgreement) {
        best = &candidate;
        bestAgreement = agreement;
      }
    }
    const bool sized = best != nullptr;
    // No candidate has the recorded size, so the first one of that name is offered, unconfirmed.
    if (!best) best = &found->second.front();
    matches.push_back(RelocationMatch{.bookId = file.bookId,
                                      .path = best->path,
                                      .confirmed = sized,
                                      .sourceId = file.sourceId,
                                      .sizeBytes = best->sizeBytes});
  }
  // One found file for two missing ones is a guess for both.
  for (RelocationMatch& match : matches) {
    // The count includes the match itself, so 1 means the file is wanted once. Only the confirmed
    // flag changes in this loop and only paths are compared, so the order of the matches does not
    // matter.
    const auto sharing = std::count_if(matches.begin(), matches.end(),
                                       [&](const RelocationMatch& other) { return other.path == match.path; });
    if (sharing > 1) match.confirmed = false;
  }
  return matches;
}

// Skipped books count neither here nor in failed(), so the two need not add up to the number of
// items.
int BulkResult::done() const {
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const BulkItem& i) { return i.outcome == BulkOutcome::done; }));
}

int BulkResult::failed() const {
  return static_cast<int>(
      std::count_if(items.begin(), items.end(), [](const BulkItem& i) { return i.outcome == BulkOutcome::failed; }));
}

QStringList BulkResult::doneIds() const {
  QStringList ids;
  for (const BulkItem& item : items) {
    if (item.outcome == BulkOutcome::done) ids << item.bookId;
  }
  return ids;
}

// Stops at the first gap: with full pages 0, 1 and 3 loaded it returns 120 entries and leaves page
// 3 out, so a position in the result is also the absolute index.
std::vector<LibraryEntry> LibraryListState::entries() const {
  std::vector<LibraryEntry> all;
  for (int number = 0;; ++number) {
    const auto page = pages.find(number);
    if (page == pages.end()) break;
    all.insert(all.end(), page->second.begin(), page->second.end());
    // A short page is the end of the list, so nothing after it is read.
    if (static_cast<int>(page->second.size()) < kPageSize) break;
  }
  return all;
}

// Index 125 is entry 5 of page 2. The pointer leads into this state's own pages, so it must not be
// kept once the state is gone or its pages are replaced.
const LibraryEntry* LibraryListState::entryAt(int index) const {
  if (index < 0 || index >= total) return nullptr;
  const auto page = pages.find(index / kPageSize);
  if (page == pages.end()) return nullptr;
  const auto within = static_cast<std::size_t>(index % kPageSize);
  // A loaded page may hold fewer entries than the total suggests, so the position is checked too.
  return within < page->second.size() ? &page->second[within] : nullptr;
}

// A filter absent from the counts, as before the first load, reads as 0.
int LibraryListState::missingCount() const {
  const auto found = counts.byFilter.find(LibraryFilter::missingFile);
  return found == counts.byFilter.end() ? 0 : found->second;
}

}  // namespace vn::desktoplibrary
