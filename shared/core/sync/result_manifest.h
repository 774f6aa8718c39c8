// The result manifest of a finished phone job ("manifest.v1.json"), its
// digest, and the digest over a set of chapter transcripts.
#pragma once

#include "shared/core/sync/wire_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace vn::sync {

// A manifest of a newer format version, as opposed to a damaged one. It is a
// FormatError, so a caller catching format errors catches it too.
class UnsupportedManifestVersion : public FormatError {
 public:
  explicit UnsupportedManifestVersion(const QString& source)
      : FormatError(QStringLiteral("Unsupported manifestVersion"), source) {}
};

struct ManifestFile {
  QString role;
  std::optional<QString> fileId;
  std::optional<QString> chapterId;
  qint64 size = 0;
  QString sha256;
  std::optional<QString> mime;

  bool operator==(const ManifestFile&) const = default;
  static ManifestFile fromJson(const WireJson& object);
  // All six keys, null where absent.
  WireJson toJson() const;
};

struct ManifestBook {
  QString title;
  std::optional<QString> author;
  QString category;
  qint64 durationMs = 0;
  WireTopology topology = WireTopology::singleFile;
  std::vector<WireChapter> chapters;
  std::optional<QString> chapterStarts;  // a non-string reads as absent

  bool operator==(const ManifestBook&) const = default;
  static ManifestBook fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct ResultManifest {
  static constexpr qint64 kVersion = 1;

  QString jobId;
  QString desktopBookId;
  std::optional<WireIdentity> identity;
  Producer producer;
  ManifestBook book;
  std::vector<ManifestFile> files;
  qint64 createdAtMs = 0;

  bool operator==(const ResultManifest&) const = default;
  // Throws UnsupportedManifestVersion for an integer version above 1, a
  // plain FormatError of the same message for any other version but 1 or 1.0.
  static ResultManifest fromJson(const WireJson& object);
  // identity null when absent; manifestVersion 1.
  WireJson toJson() const;
  // sha256Hex of the canonical JSON of toJson().
  QString sha256() const;
};

// The digest of the transcripts among `files`, independent of their order.
// Throws WireArgumentError: ("chapterId", "needs a wire chapterId"),
// ("sha256", "must be 64 lowercase hex"), ("chapterId", "two transcript
// entries") or ("files", "no transcript entry").
QString transcriptArtifactSha(const std::vector<ManifestFile>& files);

}  // namespace vn::sync
