// ImportScanner: turns dropped or picked files and folders into proposed
// books. It walks every folder once, reads each root as one book, a library
// or authors and series above books, folds numbered part folders into their
// book, splits loose files into whole-book files and leftovers, orders each
// book's files, gives each candidate a stable id and a title, and marks what
// the review must point out. It never opens an audio file.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/services/add/import_scanner/scan_result.h"

namespace vn::importscanner {

// From this size a single audio file counts as a whole book: 200 MiB.
inline constexpr qint64 kWholeBookBytes = 209'715'200;

class ImportScanner {
 public:
  explicit ImportScanner(std::shared_ptr<const ScanFileSystem> fileSystem, qint64 wholeBookBytes = kWholeBookBytes);

  using ProgressCallback = std::function<void(const ScanProgress&)>;

  // Scans the inputs in order. `cancel` (which must outlive the scan) is
  // polled before each input and each folder; a cancelled scan returns with
  // `cancelled` set, the roots walked so far, the picked-file candidates and
  // no root candidates. `mode` is forced on every root when given.
  // `onProgress` is called once per folder listed.
  QCoro::Task<ScanResult> scan(QStringList paths, ScanCancelToken* cancel = nullptr,
                               std::optional<ScanMode> mode = std::nullopt, ProgressCallback onProgress = {}) const;

  // The same scan with every root read as a library; nothing is walked again.
  ScanResult regroup(const ScanResult& result) const;

  // How a root folder is most likely laid out.
  static ScanMode guessMode(const ScanDir& root);

  // "CD1", "Disc 02", "My Book - CD 3", "Part 1", "Teil 2", "Vol. 3", "07"; not "Book 1".
  static bool isPartFolderName(const QString& name);

  // The candidate id: 64-bit FNV-1a over the UTF-16 code units of the
  // lower-cased "folder|file|file...#salt", as 16 lower-case hex digits.
  static QString stableId(const QString& folder, const std::vector<ScanFile>& orderedAudio,
                          const std::optional<QString>& salt = std::nullopt);

 private:
  std::vector<ScanCandidate> candidatesFor(const ScanRoot& root) const;

  std::shared_ptr<const ScanFileSystem> fileSystem_;
  qint64 wholeBookBytes_;
};

}  // namespace vn::importscanner
