// Writing a .varnolet file from a plan: every part streamed into the stored
// container behind the fixed head, sizes and digests taken while copying,
// the manifest last, the result reopened as a reader would before it is
// moved into place. And the manifest such a write would produce, computed
// without writing.
#pragma once

#include "shared/core/sync/bundle/bundle_manifest.h"
#include "shared/core/sync/bundle/bundle_reader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vn::sync {

struct BundlePart {
  QString path;  // the entry name
  QString role;
  std::optional<QByteArray> bytes;  // a part held in memory, or
  std::optional<QString> srcPath;   // a part on disk
  qint64 size = 0;                  // the source's size when planned, or the bytes' length
  std::optional<qint64> mtimeMs;    // when planned, floored ms; none skips the check
  std::optional<QString> chapterId;
  std::optional<QString> fileId;
  std::optional<QString> mime;
  bool holed = false;
  std::optional<TranscriptProvenance> provenance;

  bool operator==(const BundlePart&) const = default;

  static BundlePart inMemory(QString path, QString role, QByteArray bytes);
  // Size and modification time read from the file now.
  static BundlePart onDisk(QString path, QString role, QString srcPath);
};

struct BundleWritePlan {
  BundleManifest manifest;  // the template; its file list is not used
  std::vector<BundlePart> parts;

  bool operator==(const BundleWritePlan&) const = default;
};

// Writes the bundle to "<destination>.part", checks it and moves it to
// `destination`. After any failure neither the part file nor a new
// destination exists. An e-book source that does not match the e-book
// block's hash, or cannot be read, leaves the e-book out.
void writeBundle(const BundleWritePlan& plan, const QString& destination, const BundleCancelTest& cancel,
                 const BundleProgressCallback& onProgress);

// The SHA-256 of a part's source file.
using BundleDigest = std::function<QCoro::Task<QString>(QString path)>;

// The manifest writeBundle would write for an unchanged plan. Each part on
// disk must still be what was planned (BundleSourceChanged otherwise); its
// digest is asked of `digest` once.
QCoro::Task<BundleManifest> plannedManifest(BundleWritePlan plan, BundleDigest digest);

// The parts in entry order: transcripts, cover, e-book source, document,
// aligned file, assets, audio, others; by the number in the path, then the
// path.
std::vector<BundlePart> inEntryOrder(std::vector<BundlePart> parts);

}  // namespace vn::sync
