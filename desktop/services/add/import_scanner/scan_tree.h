// The records a walk builds: ScanFile for a kept file, ScanDir for a walked
// folder, and ScanCancelToken, the flag long scans and imports poll.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "desktop/services/add/import_scanner/scan_file_system.h"

namespace vn::importscanner {

// One file the scanner keeps (never of bucket `other`).
struct ScanFile {
  QString path;  // as walked, never in extended-length form
  // The base name, or for files gathered from subfolders into one book the
  // path relative to the book's folder with "/" between the parts.
  QString name;
  qint64 size = 0;
  QDateTime modified;  // the Unix epoch in local time when the listing gave none
  FileBucket bucket = FileBucket::audio;
  int part = 0;  // the part or disc number of a numbered part folder; 0 for none

  // Lower case, without the dot.
  QString extension() const;
  // "ScanFile(01.mp3, 1234)"
  QString toString() const;
  bool operator==(const ScanFile&) const = default;
};

// One walked folder; built by the walk and never changed afterwards.
class ScanDir {
 public:
  ScanDir(QString path, const ScanDir* parent);

  const QString& path() const { return path_; }  // a root as given (trimmed); a child joined to its parent
  const QString& name() const { return name_; }  // base name of the path
  const ScanDir* parent() const { return parent_; }
  const std::vector<ScanFile>& files() const { return files_; }  // every bucket but `other`, listing order
  const std::vector<std::unique_ptr<ScanDir>>& dirs() const { return dirs_; }  // listing order
  int otherCount() const { return otherCount_; }

  // The folder's own files of bucket audio or drm.
  std::vector<ScanFile> audioLike() const;
  // Audio-like files here and in every folder below; computed once.
  int audioBelow() const;

  // For the walk while it builds the tree.
  void addFile(ScanFile file) { files_.push_back(std::move(file)); }
  // `path`: where the folder opens when not at its name below this one.
  ScanDir* addDir(const QString& name, const std::optional<QString>& path = std::nullopt);
  void countOther() { ++otherCount_; }

 private:
  QString path_;
  QString name_;
  const ScanDir* parent_;
  std::vector<ScanFile> files_;
  std::vector<std::unique_ptr<ScanDir>> dirs_;
  int otherCount_ = 0;
  mutable std::optional<int> audioBelow_;
};

// A flag set by whoever wants a long operation to stop; the operation polls
// it at its own checkpoints. Written and read on one thread.
class ScanCancelToken {
 public:
  bool cancelled() const { return cancelled_; }
  void cancel() { cancelled_ = true; }
  void reset() { cancelled_ = false; }

 private:
  bool cancelled_ = false;
};

bool isAudioLike(FileBucket bucket);

}  // namespace vn::importscanner
