// The records of the library screen's data side: the query the user set, a
// page of entries, sections and tab counts, the state the library controller
// publishes, and the file-health records that flag missing or changed audio.
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace vn::desktoplibrary {

using repositories::BookSource;

// The filter tabs, in the order counts are listed.
enum class LibraryFilter { all, inProgress, notStarted, finished, transcribed, notTranscribed, downloading, missingFile, changedFile };
inline constexpr LibraryFilter kAllFilters[] = {
    LibraryFilter::all,         LibraryFilter::inProgress,     LibraryFilter::notStarted,
    LibraryFilter::finished,    LibraryFilter::transcribed,    LibraryFilter::notTranscribed,
    LibraryFilter::downloading, LibraryFilter::missingFile,    LibraryFilter::changedFile};

enum class LibrarySort { recentActivity, title, author, progress, length, dateAdded };
inline constexpr LibrarySort kAllSorts[] = {LibrarySort::recentActivity, LibrarySort::title, LibrarySort::author,
                                            LibrarySort::progress,       LibrarySort::length, LibrarySort::dateAdded};

// The direction a sort takes when the query chooses none: most recent
// activity, furthest progress, longest and newest first; names ascend.
bool defaultDescending(LibrarySort sort);
// "recentActivity", "title", ...: the sort's name, as cache keys carry it.
QString sortName(LibrarySort sort);
// "Recently played", "Title", ...: the sort menu's label.
QString sortLabel(LibrarySort sort);
// "all", "inProgress", ...: the filter's name.
QString filterName(LibraryFilter filter);

// The list's fixed timing and paging.
struct LibraryControllerConfig {
  int pageSize = 60;
  std::chrono::milliseconds searchDebounce{250};
  std::chrono::milliseconds reloadDelay{300};
};

struct LibraryQuery {
  QString search{};
  LibraryFilter filter = LibraryFilter::all;
  LibrarySort sort = LibrarySort::recentActivity;
  std::optional<bool> descending{};

  bool effectiveDescending() const { return descending.value_or(defaultDescending(sort)); }
  // The search text holds something besides white space.
  bool hasSearch() const;
  // A copy with that sort in its default direction.
  LibraryQuery withSort(LibrarySort next) const;
  // LibraryQuery("<search>", <filter>, any source, <sort>, asc|desc).
  QString toString() const;

  struct Changes {
    std::optional<QString> search{};
    std::optional<LibraryFilter> filter{};
    std::optional<LibrarySort> sort{};
    std::optional<bool> descending{};
    bool clearDescending = false;
  };
  LibraryQuery copyWith(const Changes& changes) const;

  // The same search terms (ignoring case), filter, sort and effective direction.
  bool operator==(const LibraryQuery& other) const;
};

// The terms the search text splits into: runs of white space separate them,
// each is cut to 64 UTF-16 code units, repeats (ignoring case) are dropped
// and at most 8 are kept.
QStringList searchTerms(const QString& search);

enum class FileState { ok, missing, changed };
enum class FileProblemKind { missing, changed };
// Screens word their notices by it: the drive, the folder or the file.
// `unreachable`: the file's folder did not answer in time (a share that
// stopped answering, a stalled disk), so whether it is there is not known.
enum class MissingReason { unknown, driveNotConnected, folderMissing, fileMissing, unreachable };

struct FileProblem {
  QString path{};
  FileProblemKind kind = FileProblemKind::missing;
  std::optional<QString> sourceId{};
  std::optional<qint64> recordedSize{};
  MissingReason reason = MissingReason::unknown;
  bool operator==(const FileProblem&) const = default;

  // The root prefix of `path`: a drive root such as C:\ (Windows rules), a
  // share such as \\server\share, or / for a POSIX path; none for a
  // relative path.
  std::optional<QString> driveRoot() const;
  // "FileProblem(missing: <path>)".
  QString toString() const;
};

// Missing when any problem is missing, else changed when any is changed, else ok.
FileState fileStateOf(const std::vector<FileProblem>& problems);
// Missing only because a folder did not answer: every missing problem is
// unreachable. Such a book is neither offered to be removed nor relinked.
bool onlyUnreachable(const std::vector<FileProblem>& problems);

struct LibraryEntry {
  repositories::Book book{};
  std::optional<QDateTime> finishedAt{};
  std::optional<QDateTime> lastActivityAt{};
  FileState fileState = FileState::ok;
  std::optional<FileProblem> firstProblem{};
  bool transcriptReady = false;
  std::optional<QString> narrator{};
  bool hasAudioSource = false;
  bool isNew = false;

  // The fields the wall shows.
  bool operator==(const LibraryEntry& other) const;
};

struct LibraryPage {
  std::vector<LibraryEntry> entries{};
  int offset = 0;
  int total = 0;
  LibraryQuery query{};
};

enum class LibrarySectionKind { time, length, letter };

struct LibrarySection {
  QString key{};
  QString label{};
  int count = 0;
  int start = 0;
  LibrarySectionKind kind = LibrarySectionKind::time;
  // Key, count, start and kind.
  bool operator==(const LibrarySection& other) const {
    return key == other.key && count == other.count && start == other.start && kind == other.kind;
  }
};

struct LibrarySections {
  LibrarySort sort = LibrarySort::recentActivity;
  std::vector<LibrarySection> sections{};
  bool operator==(const LibrarySections&) const = default;
};

struct LibraryCounts {
  std::map<LibraryFilter, int> byFilter{};
  std::map<BookSource, int> bySource{};
  int libraryTotal = 0;
  bool operator==(const LibraryCounts&) const = default;
};

// What one reload of the list reads together.
struct LibrarySnapshot {
  LibraryCounts counts{};
  LibrarySections sections{};
  LibraryPage first{};
};

enum class LibraryLoad { loading, ready, error };

// What a bulk run over selected books does.
enum class BulkAction { transcribe, retranscribe, markFinished, markUnfinished, delete_ };
enum class BulkOutcome { done, skipped, failed };
// Why a book was left alone.
enum class BulkSkip {
  notFound,
  notReady,
  fileMissing,
  fileChanged,
  alreadyTranscribed,
  alreadyFinished,
  notFinished,
  transcriptionUnavailable
};

// One book's outcome; the file lists are a delete's, `rewound` an unfinish's.
struct BulkItem {
  QString bookId{};
  BulkOutcome outcome = BulkOutcome::done;
  std::optional<BulkSkip> skip{};
  QStringList deferredFiles{};
  QStringList trashedFiles{};
  QStringList untrashedFiles{};
  QStringList sharedFiles{};
  bool rewound = false;
  bool operator==(const BulkItem&) const = default;
};

// One item per distinct requested id, in the order of first appearance.
struct BulkResult {
  BulkAction action = BulkAction::transcribe;
  std::vector<BulkItem> items{};
  int done() const;
  int failed() const;
  QStringList doneIds() const;
  bool operator==(const BulkResult&) const = default;
};

// What a delete would do, worked out before the user confirms it.
struct DeletePreview {
  int books = 0;
  int keptInPlace = 0;
  QStringList filesToTrash{};
  QStringList sharedFiles{};
  bool operator==(const DeletePreview&) const = default;
};

// A missing file found again: confirmed when its size is the recorded one
// (or none was recorded) and no other missing file took the same file.
struct RelocationMatch {
  QString bookId{};
  QString path{};
  bool confirmed = false;
  QString sourceId{};
  qint64 sizeBytes = 0;
  bool operator==(const RelocationMatch&) const = default;
};

struct LocateReport {
  std::vector<RelocationMatch> relinked{};
  std::vector<RelocationMatch> nameOnly{};
  bool foundNothing() const { return relinked.empty() && nameOnly.empty(); }
  int booksFixed() const;
};

// A missing file to look for, and a file of a wanted name met in the walk.
struct MissingFile {
  QString bookId{};
  QString sourceId{};
  QString path{};
  std::optional<qint64> recordedSize{};
};
struct FoundFile {
  QString path{};
  qint64 sizeBytes = 0;
};

// The file found for each missing one, by lower-cased base name, in the
// order of `missing`. Among files of the right size (any size when none was
// recorded), the one whose trailing folders match the old path most closely
// wins, the first met on a tie. A found file wanted by two missing files is
// confirmed for neither, so one file never silently serves two chapters.
std::vector<RelocationMatch> matchFound(const std::vector<MissingFile>& missing,
                                        const std::map<QString, std::vector<FoundFile>>& byName);

using LibraryPages = std::map<int, std::vector<LibraryEntry>>;

struct LibraryListState {
  static constexpr int kPageSize = 60;

  LibraryQuery query{};
  QString searchText{};
  LibraryLoad load = LibraryLoad::loading;
  bool refreshing = false;
  std::exception_ptr error{};
  int total = 0;
  int pageSize = kPageSize;
  LibraryPages pages{};
  LibraryCounts counts{};
  LibrarySections sections{};
  QStringList selection{};
  std::optional<BulkAction> busy{};
  std::optional<BulkResult> lastBulk{};

  struct Changes {
    std::optional<LibraryQuery> query{};
    std::optional<QString> searchText{};
    std::optional<LibraryLoad> load{};
    std::optional<bool> refreshing{};
    std::optional<std::exception_ptr> error{};
    std::optional<int> total{};
    std::optional<LibraryPages> pages{};
    std::optional<LibraryCounts> counts{};
    std::optional<LibrarySections> sections{};
    std::optional<QStringList> selection{};
    std::optional<BulkAction> busy{};
    std::optional<BulkResult> lastBulk{};
    // Each flag wins over a value given for the same field.
    bool clearError = false;
    bool clearBusy = false;
    bool clearLastBulk = false;
  };
  // An absent change keeps the old value; the page size is always 60.
  LibraryListState copyWith(const Changes& changes) const;

  // Pages 0, 1, ... in order, up to the first page not loaded and through
  // the first page shorter than a full one.
  std::vector<LibraryEntry> entries() const;
  // The entry at an absolute index, or none when it is out of range or its
  // page is not loaded.
  const LibraryEntry* entryAt(int index) const;
  bool isLoaded(int index) const { return entryAt(index) != nullptr; }
  int missingCount() const;
  bool libraryEmpty() const { return load == LibraryLoad::ready && counts.libraryTotal == 0; }
  bool noResults() const { return load == LibraryLoad::ready && counts.libraryTotal > 0 && total == 0; }
  bool hasSelection() const { return !selection.isEmpty(); }
  int selectedCount() const { return static_cast<int>(selection.size()); }
  bool operator==(const LibraryListState&) const = default;
};

}  // namespace vn::desktoplibrary
