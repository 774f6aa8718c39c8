// Every library text built from numbers, names or states: counts and their
// plurals, the bulk-action summary, the confirmations' texts, the no-results
// texts, the missing-files notice and a missing card's line. English only;
// pure functions of their arguments.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "desktop/data/library/library_records.h"

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::libraryscreen {

using desktoplibrary::BulkResult;
using desktoplibrary::DeletePreview;
using desktoplibrary::LibraryEntry;
using desktoplibrary::LibraryFilter;
using desktoplibrary::LibraryQuery;
using platform::VnPlatform;

struct NoticeText {
  QString title;
  QString body;  // may be empty
  bool operator==(const NoticeText&) const = default;
};

struct BulkSummaryText {
  QString headline;
  std::optional<QString> detail;  // lines joined by "\n"
  bool error = false;
  bool operator==(const BulkSummaryText&) const = default;
};

struct LibraryCopy {
  // Digits in groups of three joined by ",", "-" in front when negative.
  static QString count(qint64 n);
  static QString books(qint64 n);
  static QString audiobooks(qint64 n);
  static QString files(qint64 n);
  static QString subtitle(qint64 n);
  static QString selected(qint64 n);
  static QString selectAll(qint64 n);
  static QString moreFiles(qint64 n);
  static QString recycleOptIn(VnPlatform platform);
  static QString sharedFilesNote(qint64 n);
  static QString deleteTitle(qint64 n, const std::optional<QString>& title);
  static QString deleteBody(const DeletePreview& preview, VnPlatform platform, int offline);
  static QString retranscribeTitle(qint64 n);
  static QString retranscribeBody(qint64 m, qint64 n);
  static QString nameOnlyTitle(qint64 n);
  static QString emptyBody(VnPlatform platform);
  // The filter tabs' label of a filter ("All", "In progress", ...).
  static QString filterLabel(LibraryFilter filter);
  static QString noResultsTitle(const LibraryQuery& query);
  static QString noResultsBody(const LibraryQuery& query, qint64 libraryTotal);
  static QString transcribing(int percent);
  static QString transcriptionPaused(int percent);
  static QString partlyTranscribed(int percent);
  // "Drive E:" for a path that starts with a letter and a colon; "The drive"
  // for nothing; otherwise the path less one trailing backslash.
  static QString driveName(const std::optional<QString>& path);
  static QString missingLine(const LibraryEntry& entry);
  static NoticeText missingNotice(const std::vector<LibraryEntry>& entries);
  static BulkSummaryText bulkSummary(const BulkResult& result, VnPlatform platform);
};

}  // namespace vn::libraryscreen
