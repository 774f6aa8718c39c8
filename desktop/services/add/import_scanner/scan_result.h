// What a scan hands on: the proposed books (ScanCandidate) with their flags
// and mode, the walked roots, the counts and the inputs that could not be read.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "desktop/services/add/import_scanner/scan_tree.h"

namespace vn::importscanner {

// How a root folder is read.
enum class ScanMode {
  singleBook,  // the root is one book; numbered part folders are its parts
  library,     // every folder that holds audio may be a book of its own
  authors,     // like library, the levels between root and book naming author and series
};

// What a candidate carries into the review.
enum class ScanFlag {
  pickedFiles,         // made from files picked one by one
  alsoHere,            // leftover audio beside whole-book files of the same folder
  drmOnly,             // DRM files and no playable audio
  drmSkipped,          // playable audio, and DRM files that are left out
  looksLikeParts,      // whole-book files joined as parts, or part folders not all disc-style
  mixedLayout,         // the folder also has subfolders with audio that became other candidates
  mixedFormats,        // more than one audio extension
  hasCue,              // a cue sheet is present
  hasEbook,            // an epub or pdf is present
  alreadyInLibrary,    // set by the import index and the rescan, which also deselect
  onlineOnly,          // set by the preflight: some files are only in the cloud
  networkOrRemovable,  // set by the preflight: a network location or removable drive
  longPath,            // set by the preflight: a path over its length limit
};

using ScanFlags = std::set<ScanFlag>;

// One proposed book. The scanner creates it; later steps change only
// `flags` and `selected`, and the review works on copies.
struct ScanCandidate {
  QString id;      // stable across scans of the same folder and files
  QString title;   // after the name hints
  QString folder;  // the book's folder
  std::vector<ScanFile> audio;  // playable audio in play order
  std::vector<ScanFile> images;
  std::vector<ScanFile> sidecars;
  std::vector<ScanFile> ebooks;
  std::vector<ScanFile> drm;
  int otherCount = 0;
  std::optional<QString> author;
  std::optional<QString> narrator;
  std::optional<QString> series;
  std::optional<int> volume;
  std::optional<int> year;
  ScanFlags flags;
  bool selected = true;
  std::optional<QString> companionOf;  // an also-here candidate: the whole-book candidate beside it
  ScanMode mode = ScanMode::singleBook;
  // Written by the review on its copies, read by the draft builder.
  std::optional<QString> editedTitle;
  std::optional<QString> editedAuthor;    // empty means none
  std::optional<QString> editedNarrator;  // empty means none
  std::optional<QString> chosenCover;
  bool keepOrder = false;

  bool has(ScanFlag flag) const { return flags.count(flag) > 0; }
  // The audio files' bytes, DRM files not counted.
  qint64 totalBytes() const;
  bool importable() const { return !audio.empty(); }
  QString folderName() const;
  // A new candidate with every field the same (the flags a set of its own)
  // and optionally other audio, id or title.
  ScanCandidate copy(std::optional<std::vector<ScanFile>> newAudio = std::nullopt,
                     std::optional<QString> newId = std::nullopt, std::optional<QString> newTitle = std::nullopt) const;
  // "ScanCandidate(The Book, 12 files)"
  QString toString() const;

  bool operator==(const ScanCandidate&) const = default;
};

// One dropped or picked folder and its walked tree, kept so a regroup needs
// no second walk.
struct ScanRoot {
  QString path;  // trimmed, as given
  std::shared_ptr<const ScanDir> dir;
  ScanMode mode = ScanMode::singleBook;  // the mode asked for, else the guessed one
  ScanMode guessedMode = ScanMode::singleBook;
};

// One input or folder that could not be read.
struct ScanIssue {
  QString path;  // for the log only
};

struct ScanProgress {
  int filesSeen = 0;
};

struct ScanResult {
  std::vector<ScanRoot> roots;            // walked to the end, in input order
  std::vector<ScanCandidate> candidates;  // picked-file candidates, then each root's
  int filesSeen = 0;
  int audioFiles = 0;
  int otherFiles = 0;  // files of no known kind, and picked files that are not audio-like
  int links = 0;       // met inside walked folders; never followed
  std::vector<ScanIssue> issues;
  bool cancelled = false;

  // No candidate has audio.
  bool isEmpty() const;
  // The candidates that are selected and have audio.
  std::vector<ScanCandidate> selected() const;
};

}  // namespace vn::importscanner
