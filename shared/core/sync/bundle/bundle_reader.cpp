// Opening bundles and verified extraction.
#include "shared/core/sync/bundle/bundle_reader.h"

#include "shared/core/sync/bundle/bundle_file_io.h"
#include "shared/core/sync/bundle/crc32.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/util/capped_json/capped_json.h"
#include "shared/core/util/text/utf8.h"

#include <QSet>

namespace vn::sync {

namespace {

// Opens a bundle by checking its container, its manifest and their agreement in turn, and extracts
// files from the result. A failed check made here throws BundleDamaged with a short text naming
// the step. openBundle hands the parsed manifest, its raw bytes and the open reader on together,
// and extractVerified relies on that pairing: it finds entries by the manifest's paths and checks
// them against the manifest's sizes and digests.
[[noreturn]] void readerDamaged(const char* where) { throw BundleDamaged(BundleProblem::damaged, QLatin1String(where)); }

}  // namespace

BundleManifest decodeBundleManifest(const QByteArray& bytes, BundleReaderApp app,
                                    const std::optional<QString>& ownVersion) {
  // Checked before the JSON is read, so bad encoding is reported under its own name and not as a
  // JSON error.
  if (!text::isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())))) readerDamaged("manifest utf8");
  const auto decoded = cappedjson::readCappedOrderedJson(
      bytes, cappedjson::JsonCaps{StoredZipReader::kMaxManifestBytes, cappedjson::JsonCaps::kDefaultMaxDepth});
  if (!decoded.ok() || !decoded.value.is_object()) readerDamaged("manifest json");
  return BundleManifest::parse(decoded.value, app, ownVersion);
}

OpenedBundle openBundle(const QString& file, BundleReaderApp app, const std::optional<QString>& ownVersion) {
  StoredZipReader reader = StoredZipReader::open(file);
  const ZipEntry* manifestEntry = reader.find(QStringLiteral("manifest.json"));
  if (!manifestEntry) readerDamaged("manifest");
  QByteArray bytes = reader.readSmall(*manifestEntry);
  BundleManifest manifest = decodeBundleManifest(bytes, app, ownVersion);
  for (const BundleFile& listed : manifest.files) {
    const ZipEntry* entry = reader.find(listed.path);
    if (!entry) readerDamaged("cross-check missing");
    if (entry->size != listed.size) readerDamaged("cross-check size");
  }
  // The loop above proves that listed files exist; this count catches entries nobody listed. Five
  // listed files need exactly seven entries, manifest.json being one of the two extra.
  if (reader.entries().size() != manifest.files.size() + 2) readerDamaged("cross-check extra");
  return OpenedBundle{std::move(manifest), std::move(bytes), std::move(reader)};
}

void extractVerified(const OpenedBundle& bundle, const std::vector<BundleFile>& wanted,
                     const BundleDestination& destination, const BundleCancelTest& cancel,
                     const BundleProgressCallback& onProgress, bool verifyRest) {
  QSet<QString> wantedPaths;
  for (const BundleFile& file : wanted) {
    if (!bundleKnownRoles().contains(file.role)) {
      throw WireArgumentError(QStringLiteral("wanted"), QStringLiteral("optional files stay put"), file.role);
    }
    // This test is what allows the copy loop below to dereference find() without checking it
    // again.
    if (!bundle.reader.find(file.path)) {
      throw WireArgumentError(QStringLiteral("wanted"), QStringLiteral("not in this bundle"), file.path);
    }
    wantedPaths.insert(file.path);
  }
  std::vector<BundleFile> rest;
  if (verifyRest) {
    for (const BundleFile& file : bundle.manifest.files) {
      if (!wantedPaths.contains(file.path)) rest.push_back(file);
    }
  }
  // Both lists count towards the total, because verifying and copying report their bytes to the
  // same progress object.
  qint64 total = 0;
  for (const BundleFile& file : wanted) total += file.size;
  for (const BundleFile& file : rest) total += file.size;
  BundleByteProgress progress(total, onProgress);
  const BundleByteCallback onBytes = [&progress](qint64 count) { progress.add(count); };

  // The files that are only verified go first, so damage among them ends the call before anything
  // has been written.
  for (const BundleFile& file : rest) {
    if (cancel && cancel()) throw BundleCancelled();
    const ZipEntry* entry = bundle.reader.find(file.path);
    if (!entry) readerDamaged("cross-check missing");
    bundle.reader.verify(*entry, file.sha256, cancel, onBytes);
  }
  std::vector<QString> written;
  try {
    for (const BundleFile& file : wanted) {
      if (cancel && cancel()) throw BundleCancelled();
      const QString target = destination(file);
      bundle.reader.copyTo(*bundle.reader.find(file.path), target, file.size, file.sha256, cancel, onBytes);
      // Recorded only after copyTo has returned, so the list holds completed files and not the one
      // that failed.
      written.push_back(target);
    }
  } catch (...) {
    // Runs for a cancel and for an exception from the destination callback too; the rethrow keeps
    // the original error and its type.
    for (const QString& path : written) bundleio::removeQuietly(path);
    throw;
  }
  progress.finish();
}

}  // namespace vn::sync
