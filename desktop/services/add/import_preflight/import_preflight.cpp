// The check of candidate books against the disk.
#include "desktop/services/add/import_preflight/import_preflight.h"

#include <QFileInfo>

#include <QCoro/QCoroTimer>

#include <chrono>

#include "shared/features/library_import/volume_paths.h"

namespace vn::importpreflight {

using importerrors::ImportProblem;
using importscanner::ScanCandidate;
using importscanner::ScanFlag;

namespace {

bool isNetworkSharePath(const QString& path) {
  if (path.startsWith(QLatin1String("\\\\?\\UNC\\"))) return true;
  if (path.startsWith(QLatin1String("\\\\?\\"))) return false;
  return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

}  // namespace

QSet<QString> CandidateCheck::badPaths() const {
  QSet<QString> paths;
  for (const FileIssue& issue : issues) paths.insert(issue.path);
  return paths;
}

QStringList CandidateCheck::warnings() const {
  QStringList texts;
  if (onlineOnlyCount > 0) {
    texts << QStringLiteral("%1 %2 online-only (OneDrive). The first time you open this book, Windows may download it.")
                 .arg(onlineOnlyCount)
                 .arg(onlineOnlyCount == 1 ? QStringLiteral("file is") : QStringLiteral("files are"));
  }
  if (onNetworkShare) {
    texts << QStringLiteral(
        "On a network share, which the player cannot open in place: Varnolet copies this book into your library "
        "instead.");
  }
  if (onNetworkDrive && !onNetworkShare) {
    texts << QStringLiteral("On a network drive. The book shows \"file missing\" while that drive isn't reachable.");
  }
  if (onRemovableDrive && !onNetworkDrive) {
    texts << QStringLiteral(
        "On a removable drive. The book shows \"file missing\" while that drive isn't connected.");
  }
  if (hasLongPath) {
    texts << QStringLiteral(
        "A folder path is over 240 characters. Moving the folder closer to the top of the drive avoids problems.");
  }
  return texts;
}

const CandidateCheck* PreflightReport::find(const QString& candidateId) const {
  const auto it = index_.constFind(candidateId);
  if (it != index_.constEnd()) return &checks[size_t(*it)].second;
  // A report put together by hand has no index yet.
  for (const auto& [id, check] : checks) {
    if (id == candidateId) return &check;
  }
  return nullptr;
}

const CandidateCheck& PreflightReport::checkFor(const ScanCandidate& candidate) const {
  static const CandidateCheck kEmpty;
  const CandidateCheck* found = find(candidate.id);
  return found ? *found : kEmpty;
}

qint64 PreflightReport::neededFor(qint64 bytesToCopy) {
  // ceil(bytes * 1.1) in whole numbers: bytes + ceil(bytes / 10).
  return bytesToCopy + (bytesToCopy + 9) / 10;
}

bool PreflightReport::enoughSpace() const { return !freeBytes || *freeBytes >= neededFor(bytesToCopy); }

EntryType entryTypeOf(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) return EntryType::link;
  if (!info.exists()) return EntryType::notFound;
  return info.isDir() ? EntryType::directory : EntryType::file;
}

ImportPreflight::ImportPreflight(std::shared_ptr<const libraryimport::OsFileInfo> info, EntryTypeProbe entryType)
    : info_(std::move(info)), entryType_(std::move(entryType)) {}

CandidateCheck ImportPreflight::checkOne(const ScanCandidate& candidate) const {
  CandidateCheck check;
  std::optional<QString> lastRoot;
  libraryimport::DriveKind lastKind = libraryimport::DriveKind::unknown;
  for (const importscanner::ScanFile& file : candidate.audio) {
    const QString& path = file.path;
    if (path.size() > kPreflightPathLimit) check.hasLongPath = true;
    if (isNetworkSharePath(path)) check.onNetworkShare = true;
    // This system's paths have no Windows volume root; their mount point
    // groups them instead.
    std::optional<QString> root = libraryimport::volumeRootOf(path);
    if (!root) root = libraryimport::posixVolumeRootOf(path);
    const QString volume = root.value_or(path);
    if (!lastRoot || *lastRoot != volume) {
      lastKind = info_->driveKind(path);
      lastRoot = volume;
    }
    if (lastKind == libraryimport::DriveKind::network) check.onNetworkDrive = true;
    if (lastKind == libraryimport::DriveKind::removable) check.onRemovableDrive = true;
    const std::optional<std::uint32_t> attributes = info_->attributes(path);
    if (!attributes) {
      if (entryType_(path) == EntryType::notFound) {
        check.issues.push_back({path, ImportProblem::missing, std::nullopt});
      } else if (file.size == 0) {
        check.issues.push_back({path, ImportProblem::empty, std::nullopt});
      }
    } else if (libraryimport::isOnlineOnly(attributes)) {
      ++check.onlineOnlyCount;
    } else if (file.size == 0) {
      check.issues.push_back({path, ImportProblem::empty, std::nullopt});
    }
  }
  for (const importscanner::ScanFile& file : candidate.drm) {
    check.issues.push_back({file.path, ImportProblem::drm, std::nullopt});
  }
  return check;
}

QCoro::Task<PreflightReport> ImportPreflight::check(std::vector<ScanCandidate> candidates, QString destination,
                                                    StoragePlanFor plan) const {
  PreflightReport report;
  for (const ScanCandidate& candidate : candidates) {
    CandidateCheck one = checkOne(candidate);
    if (const auto it = report.index_.constFind(candidate.id); it != report.index_.constEnd()) {
      report.checks[size_t(*it)].second = std::move(one);
    } else {
      report.index_.insert(candidate.id, qsizetype(report.checks.size()));
      report.checks.emplace_back(candidate.id, std::move(one));
    }
    if (report.checks.size() % 50 == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  if (plan) {
    for (const ScanCandidate& candidate : candidates) {
      if (!candidate.selected || candidate.audio.empty()) continue;
      const CandidateCheck& check = report.checkFor(candidate);
      if (!plan(candidate, check).copies()) continue;
      const QSet<QString> bad = check.badPaths();
      for (const importscanner::ScanFile& file : candidate.audio) {
        if (!bad.contains(file.path)) report.bytesToCopy += file.size;
      }
    }
  }
  report.freeBytes = libraryimport::freeBytesNear(*info_, destination);
  co_return report;
}

void ImportPreflight::applyFlags(std::vector<ScanCandidate>& candidates, const PreflightReport& report) const {
  for (ScanCandidate& candidate : candidates) {
    const CandidateCheck& check = report.checkFor(candidate);
    if (check.onlineOnlyCount > 0) candidate.flags.insert(ScanFlag::onlineOnly);
    if (check.onNetworkDrive || check.onRemovableDrive) candidate.flags.insert(ScanFlag::networkOrRemovable);
    if (check.hasLongPath) candidate.flags.insert(ScanFlag::longPath);
  }
}

}  // namespace vn::importpreflight
