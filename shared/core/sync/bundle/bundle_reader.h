// Opening a .varnolet file (its container checked, its manifest parsed and
// matched entry for entry against the container) and copying entries out of
// it with every byte checked. Blocking; it runs inside a bundle worker.
#pragma once

#include "shared/core/sync/bundle/bundle_manifest.h"
#include "shared/core/sync/bundle/stored_zip_reader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vn::sync {

// Plain values only, so it can be handed from the worker that opened it to
// the one that extracts from it.
struct OpenedBundle {
  BundleManifest manifest;
  QByteArray manifestBytes;  // exactly as the bundle carries them
  StoredZipReader reader;
  const std::vector<ZipEntry>& entries() const { return reader.entries(); }
};

// With no own version the minimum-version rule never refuses the bundle.
OpenedBundle openBundle(const QString& file, BundleReaderApp app, const std::optional<QString>& ownVersion);

// "manifest utf8", "manifest json", then BundleManifest::parse.
BundleManifest decodeBundleManifest(const QByteArray& bytes, BundleReaderApp app,
                                    const std::optional<QString>& ownVersion);

using BundleDestination = std::function<QString(const BundleFile& file)>;
using BundleProgressCallback = std::function<void(qint64 done, qint64 total)>;

// Copies each wanted file to its destination through "<destination>.part",
// checked against the container's CRC-32 and the manifest's SHA-256. With
// `verifyRest` every other file is verified first, without being written.
// Argument errors ("optional files stay put", "not in this bundle") come
// before anything is read; on any failure the files this call completed are
// deleted again.
void extractVerified(const OpenedBundle& bundle, const std::vector<BundleFile>& wanted,
                     const BundleDestination& destination, const BundleCancelTest& cancel,
                     const BundleProgressCallback& onProgress, bool verifyRest);

}  // namespace vn::sync
