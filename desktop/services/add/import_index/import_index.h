// The import index: remembers which audio files were added under which book
// (by path, size and modification time) and the library folders the user
// added, so a candidate already in the library is told without reading
// files. Kept in "import-index.json", written at most 2 seconds after the
// first unwritten change.
#pragma once

#include <QString>
#include <QHash>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/services/add/import_scanner/scan_result.h"
#include "shared/core/util/async/shared_task.h"

namespace vn::db {
class BookDao;
}

namespace vn::importindex {

struct LibraryRoot {
  QString path;  // as the user added it
  importscanner::ScanMode mode = importscanner::ScanMode::library;
  std::optional<qint64> lastScanMs;
  bool operator==(const LibraryRoot&) const = default;
};

struct IndexEntry {
  qint64 size = 0;
  qint64 modifiedMs = 0;
  QString bookId;
  bool operator==(const IndexEntry&) const = default;
};

class ImportIndex {
 public:
  using Clock = std::function<qint64()>;  // Unix ms
  // `file` gives the index file's path (asked at each load and write).
  ImportIndex(db::BookDao& dao, std::function<QString()> file, Clock clock = {},
              std::chrono::milliseconds writeDelay = std::chrono::seconds(2));
  ~ImportIndex();
  ImportIndex(const ImportIndex&) = delete;
  ImportIndex& operator=(const ImportIndex&) = delete;

  // Reads the file once per process, beside the event loop: the index of a
  // large library takes a while to parse. Callers that come while it is read
  // wait for the same read; no write goes out before it has ended.
  QCoro::Task<void> load();
  std::vector<LibraryRoot> roots() const { return roots_; }
  bool unreadable() const { return unreadable_; }
  bool dirty() const { return dirty_; }

  void rememberRoot(const QString& path, importscanner::ScanMode mode);
  void forgetRoot(const QString& path);
  void record(const QString& bookId, const std::vector<importscanner::ScanFile>& files);
  // Records and writes at once; completes once the file is written, so a
  // committed book stays known as the user's files even when the program
  // ends right after.
  QCoro::Task<void> recordNow(QString bookId, std::vector<importscanner::ScanFile> files);
  void forgetBook(const QString& bookId);

  // The live book (through the index) or the referenced audio source
  // (through the database) that holds the scanned file; none when nothing
  // does, or when the index names a book whose import failed.
  QCoro::Task<std::optional<QString>> bookHolding(importscanner::ScanFile file);
  QCoro::Task<bool> isAlreadyInLibrary(importscanner::ScanCandidate candidate);
  // Flags and deselects the candidates already in the library; how many.
  QCoro::Task<int> markAlreadyInLibrary(std::vector<importscanner::ScanCandidate>& candidates);

  // Writes the pending changes now and waits for every write under way; a
  // failed write keeps them pending. The file is written beside the event
  // loop, one write after another, each with the text of its own moment.
  QCoro::Task<void> flush();

  // The entries in their order, for the rescan and tests.
  const std::vector<std::pair<QString, IndexEntry>>& entries() const { return files_; }
  std::optional<IndexEntry> entryFor(const QString& path) const;
  int writeCount() const { return writes_; }

  // The path as this file system names it: "." and ".." resolved and doubled
  // separators dropped; letter case and backslashes are kept.
  static QString keyOf(const QString& path);
  // The index as its file holds it: compact JSON.
  QByteArray encode() const;

 private:
  void scheduleFlush();
  // What the file held, read on a worker thread.
  struct Decoded {
    bool unreadable = false;
    bool malformed = false;  // what was read before is dropped too
    std::vector<std::pair<QString, IndexEntry>> files;
    std::vector<LibraryRoot> roots;
  };
  static Decoded readFile(const QString& path);
  static Decoded decode(const QByteArray& bytes);
  QCoro::Task<bool> loadFile();
  void apply(Decoded decoded);
  void writeNow();
  QCoro::Task<bool> writeAfter(std::optional<async::SharedTask<bool>> previous, QString path, QByteArray text);

  db::BookDao& dao_;
  std::function<QString()> file_;
  Clock clock_;
  std::vector<std::pair<QString, IndexEntry>> files_;
  QHash<QString, size_t> positions_;
  std::vector<LibraryRoot> roots_;
  bool loaded_ = false;
  std::optional<async::SharedTask<bool>> loading_;
  bool unreadable_ = false;
  bool dirty_ = false;
  int writes_ = 0;
  std::optional<async::SharedTask<bool>> lastWrite_;
  // Writes still under way when the index goes leave it alone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QTimer timer_;
};

}  // namespace vn::importindex
