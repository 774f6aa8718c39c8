// The bundle write run and the planned manifest.
#include "shared/core/sync/bundle/bundle_writer.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_file_io.h"
#include "shared/core/sync/bundle/crc32.h"
#include "shared/core/sync/bundle/stored_zip_writer.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/sync/canonical_json.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace vn::sync {

namespace {

// Ranks run from 0 for a transcript to 6 for audio, and a role outside the list gets 7, so it
// sorts behind audio. The e-book source at 2 has to stay ahead of the other e-book roles at 3 to
// 5: writeBundle can drop the whole e-book when the source fails only because none of those
// entries has been written yet.
int roleRank(const QString& role) {
  static const QStringList kOrder{QStringLiteral("transcript"),     QStringLiteral("cover"),
                                  QStringLiteral("ebook_source"),   QStringLiteral("ebook_document"),
                                  QStringLiteral("ebook_aligned"),  QStringLiteral("ebook_asset"),
                                  QStringLiteral("audio")};
  const qsizetype at = kOrder.indexOf(role);
  return at < 0 ? 7 : int(at);
}

// Comparing numbers puts audio/2.mp3 before audio/10.mp3, which plain text order would reverse.
// Only two-segment paths under transcripts or audio are read; any other path, or a name whose text
// before the first dot is not an integer, gives 0 and is left to the path comparison.
qint64 pathNumber(const QString& path) {
  const QStringList segments = path.split(QLatin1Char('/'));
  if (segments.size() != 2 || (segments[0] != QLatin1String("transcripts") && segments[0] != QLatin1String("audio"))) {
    return 0;
  }
  bool ok = false;
  const qint64 n = segments[1].section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
  return ok ? n : 0;
}

bool isEbookRole(const QString& role) { return role.startsWith(QLatin1String("ebook_")); }

// Size and digest are passed apart from the part because the callers get them differently:
// writeBundle hands over what the writer measured, plannedManifest mostly the planned size and an
// asked digest.
BundleFile manifestEntryOf(const BundlePart& part, qint64 size, const QString& sha256) {
  BundleFile file;
  file.path = part.path;
  file.role = part.role;
  file.size = size;
  file.sha256 = sha256;
  file.chapterId = part.chapterId;
  file.fileId = part.fileId;
  file.mime = part.mime;
  file.holed = part.holed;
  file.provenance = part.provenance;
  return file;
}

// The manifest written for the template, the e-book decision and the
// entries as written.
BundleManifest manifestFor(const BundleManifest& base, bool ebookIncluded, std::vector<BundleFile> files) {
  BundleManifest m = base;
  m.bundleVersion = BundleManifest::kBundleVersion;
  QStringList audioMimes;
  QSet<QString> transcriptChapters;
  QSet<QString> alignedDigests;
  // This pass has to finish before files is moved into the manifest below. Its sets hold only what
  // really goes in, so a left-out aligned file adds no digest.
  for (const BundleFile& file : files) {
    if (file.role == QLatin1String("audio") && file.mime) audioMimes.append(*file.mime);
    if (file.role == QLatin1String("transcript") && file.chapterId) transcriptChapters.insert(*file.chapterId);
    if (file.role == QLatin1String("ebook_aligned")) alignedDigests.insert(file.sha256);
  }
  m.requirements = bundleRequiresFor(base.requirements, audioMimes);
  if (!ebookIncluded) m.ebook.reset();
  m.files = std::move(files);
  // Offsets are parsed again against the chapters or aligned digests just collected, and that
  // outcome replaces the copy taken from the template.
  if (base.transcriptOffset) {
    m.transcriptOffset = BundleTranscriptOffset::tryParse(base.transcriptOffset->toJson(), transcriptChapters);
  }
  if (base.ebookNarrationOffset) {
    m.ebookNarrationOffset = BundleEbookOffset::tryParse(base.ebookNarrationOffset->toJson(), alignedDigests);
  }
  return m;
}

// The pointer aims into the given vector, so it holds only while that vector lives unchanged. Null
// means there is no source part, which the callers treat as no e-book.
const BundlePart* ebookSourceOf(const std::vector<BundlePart>& parts) {
  const auto it = std::find_if(parts.begin(), parts.end(),
                               [](const BundlePart& p) { return p.role == QLatin1String("ebook_source"); });
  return it == parts.end() ? nullptr : &*it;
}

// The e-book goes in only when its source's digest is the block's hash; a
// source that cannot be read leaves it out.
bool ebookIncludedNow(const BundleWritePlan& plan, const BundleCancelTest& cancel) {
  if (!plan.manifest.ebook) return false;
  const BundlePart* source = ebookSourceOf(plan.parts);
  if (!source) return false;
  QString digest;
  if (source->bytes) {
    digest = storage::sha256Hex(*source->bytes);
  } else {
    if (cancel && cancel()) throw BundleCancelled();
    try {
      // The byte counts are ignored; the callback is there to poll for cancellation, and throwing
      // from it ends the hash midway.
      digest = storage::hashFileSha256Now(source->srcPath.value_or(QString()), [&cancel](qint64, qint64) {
                 if (cancel && cancel()) throw BundleCancelled();
               }).digest;
    } catch (const platform::FileSystemError&) {
      return false;
    }
  }
  return digest == plan.manifest.ebook->hash;
}

std::vector<BundlePart> entryParts(const BundleWritePlan& plan, bool ebookIncluded) {
  std::vector<BundlePart> parts;
  for (const BundlePart& part : plan.parts) {
    if (ebookIncluded || !isEbookRole(part.role)) parts.push_back(part);
  }
  return inEntryOrder(std::move(parts));
}

// A missing file, one that is not regular, or another size counts as changed. The time is compared
// only when the plan carries one.
void checkAsPlanned(const BundlePart& part) {
  const auto status = bundleio::statusOf(part.srcPath.value_or(QString()));
  if (!status || !status->regular || status->size != part.size || (part.mtimeMs && status->mtimeMs != *part.mtimeMs)) {
    throw BundleSourceChanged();
  }
}

// The cache is filled only after the digest arrives, so a failed ask is not remembered. The cache
// and digest are held by reference across the await and must outlive the task; plannedManifest
// awaits it at once.
QCoro::Task<QString> cachedDigest(QMap<QString, QString>& cache, const BundleDigest& digest, QString path) {
  if (const auto it = cache.constFind(path); it != cache.cend()) co_return *it;
  QCoro::Task<QString> asked = digest(path);
  QString value = co_await asked;
  cache.insert(path, value);
  co_return value;
}

}  // namespace

BundlePart BundlePart::inMemory(QString path, QString role, QByteArray bytes) {
  BundlePart part;
  part.path = std::move(path);
  part.role = std::move(role);
  // The length has to be taken before the next line moves the bytes away.
  part.size = bytes.size();
  part.bytes = std::move(bytes);
  return part;
}

BundlePart BundlePart::onDisk(QString path, QString role, QString srcPath) {
  const auto status = bundleio::statusOf(srcPath);
  if (!status || !status->regular) throw BundleSourceChanged();
  BundlePart part;
  part.path = std::move(path);
  part.role = std::move(role);
  part.srcPath = std::move(srcPath);
  part.size = status->size;
  part.mtimeMs = status->mtimeMs;
  return part;
}

std::vector<BundlePart> inEntryOrder(std::vector<BundlePart> parts) {
  std::sort(parts.begin(), parts.end(), [](const BundlePart& a, const BundlePart& b) {
    const int ra = roleRank(a.role);
    const int rb = roleRank(b.role);
    if (ra != rb) return ra < rb;
    const qint64 na = pathNumber(a.path);
    const qint64 nb = pathNumber(b.path);
    if (na != nb) return na < nb;
    return a.path < b.path;
  });
  return parts;
}

void writeBundle(const BundleWritePlan& plan, const QString& destination, const BundleCancelTest& cancel,
                 const BundleProgressCallback& onProgress) {
  bool ebookIncluded = ebookIncludedNow(plan, cancel);
  const std::vector<BundlePart> parts = entryParts(plan, ebookIncluded);
  qint64 total = 0;
  // Parts already filtered out are not in the total; one dropped later is, so its size must still
  // be added as progress.
  for (const BundlePart& part : parts) total += part.size;
  BundleByteProgress progress(total, onProgress);
  const BundleByteCallback onBytes = [&progress](qint64 count) { progress.add(count); };

  const QString partFile = destination + QStringLiteral(".part");
  StoredZipWriter writer;
  try {
    writer.create(partFile);
    writer.addBytes(QStringLiteral("mimetype"), QByteArrayView(kBundleMimeType, qsizetype(sizeof kBundleMimeType - 1)));
    std::vector<BundleFile> files;
    for (const BundlePart& part : parts) {
      if (cancel && cancel()) throw BundleCancelled();
      // The list was filtered with the flag's first value, so this applies only after the source
      // was dropped during the loop. Adding the size keeps the progress heading for the total.
      if (!ebookIncluded && isEbookRole(part.role)) {
        progress.add(part.size);
        continue;
      }
      if (part.bytes) {
        const WrittenZipEntry entry = writer.addBytes(part.path, *part.bytes);
        progress.add(part.bytes->size());
        files.push_back(manifestEntryOf(part, entry.size, entry.sha256));
        continue;
      }
      try {
        const WrittenZipEntry entry =
            writer.addFile(part.path, part.srcPath.value_or(QString()), cancel, part.mtimeMs, onBytes, part.size);
        files.push_back(manifestEntryOf(part, entry.size, entry.sha256));
      } catch (const std::exception& e) {
        // The e-book can be given up only while the writer is still open and the source changed or
        // could not be read. Any other error, or the same error on another part, fails the whole
        // write.
        const bool unopened = writer.isOpen() && (dynamic_cast<const BundleSourceChanged*>(&e) ||
                                                  dynamic_cast<const platform::FileSystemError*>(&e));
        if (part.role != QLatin1String("ebook_source") || !unopened) throw;
        ebookIncluded = false;
        progress.add(part.size);
      }
    }
    // With no parts the total is 0 and nothing has been reported yet, so this sends the single (0,
    // 0) report.
    progress.finish();
    // The flag is read here, after the loop, so an e-book dropped on the way is missing from the
    // manifest too.
    const std::string manifest = canonicalJson(manifestFor(plan.manifest, ebookIncluded, std::move(files)).toJson());
    writer.addBytes(QStringLiteral("manifest.json"), QByteArrayView(manifest.data(), qsizetype(manifest.size())));
    writer.finish();
    // This is the last look at the cancel test; once it passes, the check and the move run
    // through.
    if (cancel && cancel()) throw BundleCancelled();
    // The returned value is dropped: an exception from the reopening is what keeps the file from
    // being moved.
    openBundle(partFile, BundleReaderApp::phone, std::nullopt);
    bundleio::moveInPlace(partFile, destination);
  } catch (...) {
    writer.abort();
    throw;
  }
}

QCoro::Task<BundleManifest> plannedManifest(BundleWritePlan plan, BundleDigest digest) {
  QMap<QString, QString> digests;  // by source path: each is asked once
  bool ebookIncluded = false;
  if (plan.manifest.ebook) {
    if (const BundlePart* source = ebookSourceOf(plan.parts)) {
      std::optional<QString> sourceDigest;
      if (source->bytes) {
        sourceDigest = storage::sha256Hex(*source->bytes);
      } else {
        try {
          QCoro::Task<QString> asked = cachedDigest(digests, digest, source->srcPath.value_or(QString()));
          sourceDigest = co_await asked;
        } catch (const platform::FileSystemError&) {
        }
      }
      // An unread source leaves the optional empty, which never equals the hash, so the e-book
      // stays out.
      ebookIncluded = sourceDigest == plan.manifest.ebook->hash;
    }
  }
  std::vector<BundleFile> files;
  for (const BundlePart& part : entryParts(plan, ebookIncluded)) {
    if (part.bytes) {
      files.push_back(manifestEntryOf(part, part.size, storage::sha256Hex(*part.bytes)));
      continue;
    }
    checkAsPlanned(part);
    QCoro::Task<QString> asked = cachedDigest(digests, digest, part.srcPath.value_or(QString()));
    const QString value = co_await asked;
    // The second check catches a source that changed while its digest was being computed, which
    // would pair the planned size with another content's digest.
    checkAsPlanned(part);
    files.push_back(manifestEntryOf(part, part.size, value));
  }
  co_return manifestFor(plan.manifest, ebookIncluded, std::move(files));
}

}  // namespace vn::sync
