// Choosing and checking a book's cover and e-book files for its bundle.
#include "shared/core/library_sync/bundle_export/bundle_export_parts.h"

#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/alignment/timeline/ebook_timeline_segments.h"
#include "shared/core/ebook/ebook_document.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/bundle/bundle_file_io.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/bundle/portable_ebook.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace vn::sync {

namespace {

using bundleio::FileStatus;

// Picks the files of a book that go into its bundle and describes each as a part with entry path,
// role, size and time. The cover is settled first on its own. For the e-book, the source's digest
// is compared with the book's hash, and then a worker reads the document, the aligned file and the
// assets from an EbookFilesInput. The worker decides which document goes and whether the aligned
// file may go with it; its EbookFilesRead is then turned into parts and the manifest block. The
// document, version, assets and aligned file must all come from that one decision.
std::optional<QString> entryPathOf(const QString& role, const BundleEntryFields& fields) {
  return bundleEntryPathFor({}, role, WireTopology::singleFile, fields);
}

// Size and time come from the status the caller already checked, not from a new look at the disk.
BundlePart diskPart(QString path, QString role, QString source, const FileStatus& status) {
  BundlePart part;
  part.path = std::move(path);
  part.role = std::move(role);
  part.srcPath = std::move(source);
  part.size = status.size;
  part.mtimeMs = status.mtimeMs;
  return part;
}

std::optional<FileStatus> regularFile(const QString& path) {
  auto status = bundleio::linkStatusOf(path);
  if (!status || !status->regular) return std::nullopt;
  return status;
}

// The length is tested before slicing, so a short head is a mismatch and not an out-of-range
// slice: "WEBP" at 8 needs at least 12 bytes.
bool startsWith(const QByteArray& head, QByteArrayView pattern, qsizetype at = 0) {
  return head.size() >= at + pattern.size() && QByteArrayView(head).sliced(at, pattern.size()) == pattern;
}

// Expects one of the three types coverMimeFor returns, as whatever is neither JPEG nor PNG is
// tested as WebP. A WebP file has "RIFF" at 0, a four-byte length, then "WEBP" at 8.
bool coverBytesMatch(const QString& mime, const QByteArray& head) {
  if (mime == QLatin1String("image/jpeg")) return startsWith(head, "\xFF\xD8\xFF");
  if (mime == QLatin1String("image/png")) return startsWith(head, QByteArrayView("\x89PNG\r\n\x1A\n", 8));
  return startsWith(head, "RIFF") && startsWith(head, "WEBP", 8);
}

// Lower-casing the name first makes "Cover.JPG" an image/jpeg. An extension outside this list
// means the book goes without a cover.
std::optional<QString> coverMimeFor(const QString& path) {
  const QString name = storage::lastPathComponent(path).toLower();
  if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg"))) return QStringLiteral("image/jpeg");
  if (name.endsWith(QLatin1String(".png"))) return QStringLiteral("image/png");
  if (name.endsWith(QLatin1String(".webp"))) return QStringLiteral("image/webp");
  return std::nullopt;
}

bool decodesAsDocument(const QByteArray& bytes) {
  try {
    (void)ebook::EbookDocument::decode(bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Both the JSON reader and the document decoder must accept the file, since well-formed JSON need
// not be a usable document. The decoder works on raw bytes, hence the separate read.
std::optional<WireJson> readDocument(const QString& path, QByteArray* bytesOut = nullptr) {
  auto object = readEbookJsonFile(path);
  if (!object) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (!decodesAsDocument(bytes)) return std::nullopt;
  if (bytesOut) *bytesOut = bytes;
  return object;
}

// A missing key and a value that isn't a string both come back as an empty string, so callers that
// must tell them apart check first, as isBoundTo does.
QString stringAt(const WireJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// All four keys must be strings, but only the file name and the snapshot are compared here; the
// e-book hash is passed to checkArtifact later. Comparing the last path component keeps the
// binding when the books folder has moved.
bool isBoundTo(const WireJson& aligned, const QString& sourceName, const QString& snapshot) {
  const auto sync = aligned.find("sync");
  if (sync == aligned.end() || !sync->is_object()) return false;
  for (const char* key : {"sourceIdentity", "ebookHash", "sourceEbookPath", "sourceSnapshot"}) {
    const auto it = sync->find(key);
    if (it == sync->end() || !it->is_string()) return false;
  }
  return storage::lastPathComponent(stringAt(*sync, "sourceEbookPath")) == sourceName &&
         stringAt(*sync, "sourceSnapshot") == snapshot;
}

// The document an aligned file was made from: its own keys without the
// timings, at version 1.
WireJson rebuiltDocument(const WireJson& aligned) {
  WireJson document = WireJson::object();
  for (auto it = aligned.begin(); it != aligned.end(); ++it) {
    // The sync block is dropped and the blocks are added back below without their timings; the
    // other keys are copied as they are.
    if (it.key() == "sync" || it.key() == "blocks") continue;
    document[it.key()] = it.value();
  }
  // Has to follow the copy loop, which may have brought over the aligned file's own version.
  document["version"] = 1;
  const auto sync = aligned.find("sync");
  if (sync != aligned.end() && sync->is_object()) {
    // The aligned file keeps the stamp inside its sync block, while the document has it at the top
    // level.
    const auto stamp = sync->find("documentStamp");
    if (stamp != sync->end() && stamp->is_string()) document["documentStamp"] = *stamp;
  }
  WireJson blocks = WireJson::array();
  if (const auto from = aligned.find("blocks"); from != aligned.end() && from->is_array()) {
    // Each block is a copy, so the aligned JSON keeps its timings for the later reads. Entries
    // that aren't objects pass through unchanged.
    for (WireJson block : *from) {
      if (block.is_object()) {
        block["startMs"] = nullptr;
        block["endMs"] = nullptr;
        block["confidence"] = nullptr;
        block["words"] = WireJson::array();
      }
      blocks.push_back(std::move(block));
    }
  }
  document["blocks"] = std::move(blocks);
  return document;
}

// A document whose digest can't be computed gives none, which lets checkArtifact be called without
// a try block around it.
std::optional<QString> digestOrNone(const WireJson& document) {
  try {
    return blockIdsDigest(document);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct ReadAsset {
  QString name;
  QString path;
  FileStatus status;
};

// alignedStatus is set only when the aligned file goes, and collectEbookAndCover reads its
// presence as that decision. rebuiltBytes is set only when the document on disk is replaced by a
// rebuilt one.
struct EbookFilesRead {
  qint64 documentVersion = 1;
  FileStatus documentStatus;
  std::optional<QByteArray> rebuiltBytes;
  std::vector<ReadAsset> assets;
  std::optional<FileStatus> alignedStatus;
  std::optional<qint64> pipelineVersion;
};

// Copied whole into the worker's lambda, so the worker needs neither the book row nor the paths
// object.
struct EbookFilesInput {
  QString documentPath;
  QString assetsFolder;
  std::optional<QString> alignedPath;
  QString sourceName;
  QString snapshot;
  QString ebookHash;
};

std::vector<ReadAsset> referencedAssets(const WireJson& document, const QString& folder) {
  std::vector<ReadAsset> taken;
  qint64 total = 0;
  for (const QString& name : assetNamesOf(document)) {
    // Counts only assets taken; names skipped below don't use up the limit.
    if (int(taken.size()) >= kMaxBundleAssets) break;
    if (!isEbookAssetName(name)) continue;
    const QString path = QDir(folder).filePath(name);
    const auto status = regularFile(path);
    if (!status || status->size < 1 || status->size > kMaxBundleAssetBytes) continue;
    // Skips this asset but goes on, as a smaller one may still fit. With 300,000,000 bytes taken,
    // one of 20,000,000 would pass the limit of 314,572,800 and is left out, while a following one
    // of 10,000,000 is taken.
    if (total + status->size > kMaxBundleAssetsTotalBytes) continue;
    if (name.endsWith(QLatin1String(".svg"))) {
      if (status->size > kMaxScannedSvgBytes) continue;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      // Reading one byte past the limit exposes a file that has grown since its status was taken:
      // the text is then too long and isExportableSvgText refuses it.
      const QByteArray text = file.read(kMaxScannedSvgBytes + 1);
      if (file.error() != QFileDevice::NoError || !isExportableSvgText(text)) continue;
    }
    total += status->size;
    taken.push_back({name, path, *status});
  }
  return taken;
}

qint64 integerOr(const WireJson& object, const char* key, qint64 fallback) {
  return integerIn(object, key).value_or(fallback);
}

// Without a readable document there is no result at all, whereas any trouble with the aligned file
// only leaves that file out.
std::optional<EbookFilesRead> readEbookFiles(const EbookFilesInput& in) {
  const auto documentStatus = bundleio::linkStatusOf(in.documentPath);
  if (!documentStatus || !documentStatus->regular) return std::nullopt;
  auto document = readDocument(in.documentPath);
  if (!document) return std::nullopt;

  std::optional<WireJson> aligned;
  std::optional<FileStatus> alignedStatus;
  if (in.alignedPath) {
    alignedStatus = regularFile(*in.alignedPath);
    if (alignedStatus) aligned = readEbookJsonFile(*in.alignedPath);
    // An aligned file bound to another source name or snapshot is treated from here on as if there
    // were none.
    if (aligned && !isBoundTo(*aligned, in.sourceName, in.snapshot)) aligned.reset();
  }

  EbookFilesRead out;
  out.documentStatus = *documentStatus;
  WireJson shipped = *document;
  bool alignedGoes = false;
  if (aligned) {
    // When the aligned file comes from an older parser than the document, say revision 2 against
    // 3, it is checked against its own blocks and a matching document is rebuilt from it. At an
    // equal or newer revision it must match the digest of the document on disk.
    if (parserRevisionOf(*aligned) < parserRevisionOf(*document)) {
      if (checkArtifact(*aligned, digestOrNone(*aligned), in.ebookHash)) {
        const std::string text = compactJson(rebuiltDocument(*aligned));
        const QByteArray bytes(text.data(), qsizetype(text.size()));
        auto rebuilt = cappedjson::readCappedOrderedJson(bytes);
        // The rebuilt text has to pass the capped reader and the decoder before anything is
        // switched. If it fails, the document on disk goes without the aligned file.
        if (rebuilt.ok() && rebuilt.value.is_object() && decodesAsDocument(bytes)) {
          alignedGoes = true;
          shipped = std::move(rebuilt.value);
          out.rebuiltBytes = bytes;
        }
      }
    } else {
      alignedGoes = checkArtifact(*aligned, digestOrNone(*document), in.ebookHash);
    }
  }
  // Version and assets are read from the document that goes, so this must stay after the choice
  // above; a rebuilt document can name other images than the one on disk.
  out.documentVersion = integerOr(shipped, "version", 1);
  out.assets = referencedAssets(shipped, in.assetsFolder);
  if (alignedGoes) {
    out.alignedStatus = alignedStatus;
    // The iterator is valid because isBoundTo has already required sync to be an object.
    const auto sync = aligned->find("sync");
    const qint64 pipeline = integerOr(*sync, "pipelineVersion", 0);
    // The fallback of 0 and other values below 1 become an absent version.
    if (pipeline >= 1) out.pipelineVersion = pipeline;
  }
  return out;
}

Timeline timelineOf(const std::vector<ebooktimeline::EbookTimelineSegment>& segments) {
  Timeline timeline;
  for (const auto& segment : segments) timeline.push_back({segment.startMs, segment.durationMs});
  return timeline;
}

}  // namespace

std::vector<BundlePart> BundleEbookParts::parts() const {
  std::vector<BundlePart> all{source, document};
  if (aligned) all.push_back(*aligned);
  all.insert(all.end(), assets.begin(), assets.end());
  return all;
}

bool isExportableSvgText(const QByteArray& text) {
  if (text.size() > kMaxScannedSvgBytes) return false;
  const QByteArray lower = text.toLower();
  // The prefixed forms need entries of their own, since "<svg:script" doesn't contain "<script".
  for (const char* marker : {"<script", "<foreignobject", "javascript:", "data:", "http://", "https://",
                             "<svg:script", "<svg:foreignobject"}) {
    if (lower.contains(marker)) return false;
  }
  // Event handlers run script as surely as a script element does.
  static const QRegularExpression handler(QStringLiteral("[\\s/\"']on[a-z]+\\s*="));
  // Requires a space, slash or quote before "on", so " onload =" matches but "font=" does not.
  // Latin-1 maps each byte to one character, so the text needn't be valid UTF-8.
  return !handler.match(QString::fromLatin1(lower)).hasMatch();
}

std::optional<BundlePart> collectBundleCover(const storage::AppPaths& paths, const db::Book& book) {
  const auto path = paths.resolve(book.coverPath);
  if (!path) return std::nullopt;
  const auto mime = coverMimeFor(*path);
  if (!mime) return std::nullopt;
  const auto status = regularFile(*path);
  if (!status || status->size < 1 || status->size > kMaxBundleCoverBytes) return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Twelve bytes are enough for the longest test, WebP, which ends at byte 12.
  const QByteArray head = file.read(12);
  file.close();
  if (!coverBytesMatch(*mime, head)) return std::nullopt;
  BundleEntryFields fields;
  fields.mime = *mime;
  const auto entry = entryPathOf(QStringLiteral("cover"), fields);
  if (!entry) return std::nullopt;
  BundlePart part = diskPart(*entry, QStringLiteral("cover"), *path, *status);
  part.mime = *mime;
  return part;
}

QCoro::Task<BundleCoverAndEbook> collectEbookAndCover(std::shared_ptr<storage::AppPaths> paths, db::Book book,
                                                      std::vector<db::BookChapter> chapters) {
  BundleCoverAndEbook out;
  // Set before the e-book is looked at, so each early return below still delivers the cover.
  // out.ebook is assigned only at the end and is never half filled.
  out.cover = collectBundleCover(*paths, book);

  const auto sourcePath = paths->resolve(book.ebookPath);
  if (!book.ebookHash || !book.ebookFormat || !sourcePath) co_return out;
  const QString sourceName = storage::lastPathComponent(*book.ebookPath);
  // "Book.EPUB" gives "epub". A name without a dot ends here, and one that ends in a dot has an
  // empty extension, refused below.
  const qsizetype dot = sourceName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) co_return out;
  const QString sourceExt = sourceName.mid(dot + 1).toLower();
  BundleEntryFields sourceFields;
  sourceFields.sourceExt = sourceExt;
  const auto sourceEntry = entryPathOf(QStringLiteral("ebook_source"), sourceFields);
  if (sourceExt.isEmpty() || !sourceEntry) co_return out;
  const auto sourceStatus = regularFile(*sourcePath);
  const QString booksFolder = paths->books();
  const QString documentPath = QDir(booksFolder).filePath(book.id + QStringLiteral(".ebook.document.json"));
  // Both files are required before the source is hashed, which reads it in full.
  if (!sourceStatus || !QFileInfo::exists(documentPath)) co_return out;

  try {
    QCoro::Task<storage::CanonicalFileHash> hashing = storage::hashFileSha256(*sourcePath);
    const storage::CanonicalFileHash digest = co_await std::move(hashing);
    // A source that no longer has the hash stored for the book would contradict the block's hash,
    // so the whole e-book stays out.
    if (digest.digest != *book.ebookHash) co_return out;
  } catch (const platform::FileSystemError&) {
    co_return out;
  }

  std::optional<Timeline> timeline;
  if (book.ebookAlignmentState == QLatin1String("complete")) {
    Timeline segments = timelineOf(ebooktimeline::ebookTimelineSegments(*paths, book, chapters));
    // An invalid timeline leaves this empty, so alignedPath is never set and the e-book goes as
    // source, document and assets only.
    if (isValidTimeline(segments)) timeline = std::move(segments);
  }
  EbookFilesInput input;
  input.documentPath = documentPath;
  input.assetsFolder = QDir(booksFolder).filePath(book.id + QStringLiteral(".ebook.assets"));
  if (timeline) input.alignedPath = paths->resolve(book.ebookAlignmentArtifactPath);
  input.sourceName = sourceName;
  input.snapshot = alignmentjobs::ebookSyncSourceSnapshot(book, chapters);
  input.ebookHash = *book.ebookHash;

  QCoro::Task<std::optional<EbookFilesRead>> reading = async::onWorker([input] { return readEbookFiles(input); });
  const std::optional<EbookFilesRead> read = co_await std::move(reading);
  if (!read) co_return out;

  BundleEbookParts parts;
  const bool alignedGoes = read->alignedStatus.has_value();
  parts.block.hash = *book.ebookHash;
  parts.block.format = *book.ebookFormat;
  parts.block.sourceExt = sourceExt;
  parts.block.readerOnly = book.ebookAlignmentState == QLatin1String("reader_only");
  parts.block.documentVersion = read->documentVersion;
  // Other values are left out of the block and don't stop the export.
  if (book.readAlongSource == QLatin1String("ebook") || book.readAlongSource == QLatin1String("transcript")) {
    parts.block.readAlongSource = book.readAlongSource;
  }
  if (alignedGoes) {
    parts.block.alignedVersion = BundleManifest::kAlignedVersion;
    parts.block.pipelineVersion = read->pipelineVersion;
    // A quality of 0.87 is recorded; NaN, infinity or 1.2 is omitted, though the aligned file
    // still goes.
    if (book.ebookAlignmentQuality && std::isfinite(*book.ebookAlignmentQuality) && *book.ebookAlignmentQuality >= 0 &&
        *book.ebookAlignmentQuality <= 1) {
      parts.block.quality = book.ebookAlignmentQuality;
    }
    parts.block.timeline = timeline;
  }
  parts.source = diskPart(*sourceEntry, QStringLiteral("ebook_source"), *sourcePath, *sourceStatus);
  const QString documentEntry = entryPathOf(QStringLiteral("ebook_document"), {}).value_or(QString());
  // The rebuilt document exists only in memory, and the book's own file on disk is left as it is.
  if (read->rebuiltBytes) {
    parts.document = BundlePart::inMemory(documentEntry, QStringLiteral("ebook_document"), *read->rebuiltBytes);
  } else {
    parts.document = diskPart(documentEntry, QStringLiteral("ebook_document"), documentPath, read->documentStatus);
  }
  for (const ReadAsset& asset : read->assets) {
    BundleEntryFields fields;
    fields.assetName = asset.name;
    const auto entry = entryPathOf(QStringLiteral("ebook_asset"), fields);
    if (entry) parts.assets.push_back(diskPart(*entry, QStringLiteral("ebook_asset"), asset.path, asset.status));
  }
  if (alignedGoes) {
    const QString alignedEntry = entryPathOf(QStringLiteral("ebook_aligned"), {}).value_or(QString());
    // Dereferencing alignedPath is valid here, because readEbookFiles sets alignedStatus only when
    // it was given a path.
    parts.aligned = diskPart(alignedEntry, QStringLiteral("ebook_aligned"), *input.alignedPath, *read->alignedStatus);
  }
  out.ebook = std::move(parts);
  co_return out;
}

}  // namespace vn::sync
