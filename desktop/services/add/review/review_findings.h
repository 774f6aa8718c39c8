// What the review analyzer learns about a proposed book: the peek at its
// first readable file, a likely duplicate in the library and a proposed
// split; and the base title that strips a trailing part or volume suffix.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vn::review {

// What the first readable file of a book says, and which of its files repeat
// an earlier one byte for byte.
struct PeekInfo {
  std::optional<QString> title;   // the book title from the tags, unless a placeholder
  std::optional<QString> author;  // the author part of the artist tag
  std::optional<QString> narrator;
  std::optional<int> year;
  bool hasCover = false;
  std::optional<qint64> estimatedMs;  // a book of several files: estimated from this one
  std::optional<qint64> exactMs;      // a book of one file: its length
  std::optional<QString> fingerprint;
  bool probeFailed = false;
  std::optional<QString> failedFile;  // the path of the file that could not be probed
  // (a file left out, the earlier file with the same bytes), as paths
  std::vector<std::pair<QString, QString>> repeats;

  // No file could be read.
  static PeekInfo nothingReadable() { return {}; }
  // The readable file could not be probed.
  static PeekInfo probeFailure(std::optional<QString> path = std::nullopt) {
    PeekInfo peek;
    peek.probeFailed = true;
    peek.failedFile = std::move(path);
    return peek;
  }
  bool operator==(const PeekInfo&) const = default;
};

// The analyzer's proposal to cut a folder into two books.
struct SplitSuggestion {
  int at = 0;  // index of the first file of the second book
  QString firstTitle;
  QString secondTitle;
  bool operator==(const SplitSuggestion&) const = default;
};

enum class DuplicateReason {
  path,         // the files themselves are already recorded in the library
  fingerprint,  // a library book holds audio with the same fingerprint
  title,        // a library book with the same title, author and about the same length
};

// Why a proposed book looks like one already in the library.
struct DuplicateInfo {
  DuplicateReason reason = DuplicateReason::path;
  std::optional<QString> bookId;
  std::optional<QString> title;   // the library book's title
  std::optional<QString> folder;  // the folder of the library's copy on this computer

  // The sentence shown in the review editor.
  QString message() const;
  bool operator==(const DuplicateInfo&) const = default;
};

// The title without a trailing "2 of 5", "Part 3", "(Disc 2)" and the like,
// trimmed.
QString baseTitle(const QString& title);

}  // namespace vn::review
