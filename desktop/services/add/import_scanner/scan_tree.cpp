// ScanFile texts and the ScanDir tree.
#include "desktop/services/add/import_scanner/scan_tree.h"

namespace vn::importscanner {

// Builds a folder tree in which each folder owns its subfolders, and counts the audio in it; the
// counts are cached, so they belong after the walk.
bool isAudioLike(FileBucket bucket) { return bucket == FileBucket::audio || bucket == FileBucket::drm; }

QString ScanFile::extension() const { return storage::pathExtension(path, kNativeSeparators); }

QString ScanFile::toString() const { return QStringLiteral("ScanFile(%1, %2)").arg(name, QString::number(size)); }

ScanDir::ScanDir(QString path, const ScanDir* parent)
    : path_(std::move(path)), name_(storage::lastPathComponent(path_, kNativeSeparators)), parent_(parent) {}

std::vector<ScanFile> ScanDir::audioLike() const {
  std::vector<ScanFile> out;
  for (const ScanFile& file : files_) {
    if (isAudioLike(file.bucket)) out.push_back(file);
  }
  return out;
}

int ScanDir::audioBelow() const {
  // The first call stores the sum here and in every folder below, so a file added later would not
  // be counted. Two own files and subfolders holding 3 and 0 give 5.
  if (!audioBelow_) {
    int count = static_cast<int>(audioLike().size());
    for (const auto& dir : dirs_) count += dir->audioBelow();
    audioBelow_ = count;
  }
  return *audioBelow_;
}

ScanDir* ScanDir::addDir(const QString& name, const std::optional<QString>& path) {
  dirs_.push_back(std::make_unique<ScanDir>(path.value_or(joinScanPath(path_, name)), this));
  // The folder lives on the heap, so this pointer stays valid when dirs_ grows.
  return dirs_.back().get();
}

}  // namespace vn::importscanner
