// Block-id digests, the aligned-file check, asset names and references, and
// the port of an aligned file.
#include "shared/core/sync/bundle/portable_ebook.h"

#include "shared/core/ebook/ebook_document.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/wire_errors.h"

#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>

#include <cmath>

namespace vn::sync {

namespace {

QString textOf(const WireJson& value) { return QString::fromStdString(value.get<std::string>()); }

// A blocker of any non-null value refuses the file, but partial and previewOnly count only as a
// real boolean true; absent or of another type, they do not block.
bool publishable(const WireJson& sync) {
  const auto blocker = sync.find("publicationBlocker");
  if (blocker != sync.end() && !blocker->is_null()) return false;
  for (const char* key : {"partial", "previewOnly"}) {
    const auto flag = sync.find(key);
    if (flag != sync.end() && flag->is_boolean() && flag->get<bool>()) return false;
  }
  return true;
}

}  // namespace

// One block without a string id voids the whole list instead of being skipped, since callers
// compare ids by position. An empty blocks array is valid and gives an empty list, which differs
// from nullopt.
std::optional<std::vector<QString>> blockIdsOf(const WireJson& document) {
  if (!document.is_object()) return std::nullopt;
  const auto blocks = document.find("blocks");
  if (blocks == document.end() || !blocks->is_array()) return std::nullopt;
  std::vector<QString> ids;
  ids.reserve(blocks->size());
  for (const WireJson& block : *blocks) {
    if (!block.is_object()) return std::nullopt;
    const auto id = block.find("id");
    if (id == block.end() || !id->is_string()) return std::nullopt;
    ids.push_back(textOf(*id));
  }
  return ids;
}

QString blockIdsDigest(const WireJson& document) {
  const auto ids = blockIdsOf(document);
  if (!ids) throw FormatError(QStringLiteral("e-book document without readable block ids"));
  // The ids are joined with a newline between them and none at the end, so ids a and b hash as
  // "a\nb". Order counts, and changing the separator would break every comparison with a stored
  // digest.
  QString joined;
  for (std::size_t i = 0; i < ids->size(); ++i) {
    if (i > 0) joined += QLatin1Char('\n');
    joined += (*ids)[i];
  }
  return storage::sha256Hex(joined);
}

bool checkArtifact(const WireJson& artifact, const std::optional<QString>& documentDigest, const QString& ebookHash) {
  try {
    if (!artifact.is_object()) return false;
    if (integerIn(artifact, "version") != 5) return false;
    const auto sync = artifact.find("sync");
    if (sync == artifact.end() || !sync->is_object() || !publishable(*sync)) return false;
    const auto hash = sync->find("ebookHash");
    if (hash == sync->end() || !hash->is_string() || textOf(*hash) != ebookHash) return false;
    if (!blockIdsOf(artifact)) return false;
    // Without a document digest there is nothing to compare with, so the answer is false.
    // Exceptions from reading the JSON also end as false, and callers need no handler for them.
    return documentDigest && blockIdsDigest(artifact) == *documentDigest;
  } catch (const std::exception&) {
    return false;
  }
}

// Backslashes become slashes first, and trailing slashes go before the last segment is cut:
// img\p1.png gives p1.png and a/b/ gives b. An empty reference, or one made of slashes, gives an
// empty name.
QString assetReferenceBaseName(const QString& reference) {
  QString path = reference;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Malformed blocks are skipped here, unlike in blockIdsOf, so the result can be smaller than the
// number of references. Two references with the same base name yield one entry.
std::set<QString> assetNamesOf(const WireJson& document) {
  std::set<QString> names;
  if (!document.is_object()) return names;
  const auto blocks = document.find("blocks");
  if (blocks == document.end() || !blocks->is_array()) return names;
  for (const WireJson& block : *blocks) {
    if (!block.is_object()) continue;
    const auto asset = block.find("asset");
    if (asset == block.end() || !asset->is_string()) continue;
    const QString name = assetReferenceBaseName(textOf(*asset));
    if (isEbookAssetName(name)) names.insert(name);
  }
  return names;
}

// Missing, zero and negative revisions all read as 1, so callers can compare the result without a
// separate case for absence.
qint64 parserRevisionOf(const WireJson& object) {
  if (!object.is_object()) return 1;
  const std::optional<qint64> revision = integerIn(object, "parserRevision");
  return revision && *revision > 1 ? *revision : 1;
}

namespace {

constexpr qint64 kNoTime = -1;

// The integer test has to come first, because it guards the jsonInteger calls behind it.
bool validTime(const WireJson& value) {
  return isJsonInteger(value) && (jsonInteger(value) == kNoTime || jsonInteger(value) >= 0);
}

// A present, non-null time must be -1 or at least 0; an end below its start
// is refused when both are integers.
bool validRange(const WireJson& object, bool required) {
  const auto start = object.find("startMs");
  const auto end = object.find("endMs");
  const bool hasStart = start != object.end() && !start->is_null();
  const bool hasEnd = end != object.end() && !end->is_null();
  if (required && (!hasStart || !hasEnd || !isJsonInteger(*start) || !isJsonInteger(*end))) return false;
  if (hasStart && !validTime(*start)) return false;
  if (hasEnd && !validTime(*end)) return false;
  // Both values are known to be integers by now. A start of -1 with an end of 500 passes, but a
  // start of 0 with an end of -1 is refused, as -1 is compared like any number.
  if (hasStart && hasEnd && jsonInteger(*end) < jsonInteger(*start)) return false;
  return true;
}

bool validPairs(const WireJson& list) {
  if (!list.is_array()) return false;
  for (const WireJson& pair : list) {
    if (!pair.is_object() || !validRange(pair, true)) return false;
  }
  return true;
}

// Block times may be absent, while word and region pairs need both ends. The at calls throw when
// blocks or sync is missing; portArtifact has checked both before it calls this.
bool validTimes(const WireJson& artifact) {
  for (const WireJson& block : artifact.at("blocks")) {
    if (!validRange(block, false)) return false;
    const auto words = block.find("words");
    if (words != block.end() && !words->is_null() && !validPairs(*words)) return false;
  }
  const WireJson& sync = artifact.at("sync");
  const auto regions = sync.find("regions");
  return regions == sync.end() || regions->is_null() || validPairs(*regions);
}

void retime(WireJson& object, const Timeline& from, const Timeline& to) {
  std::optional<qint64> start = integerIn(object, "startMs");
  std::optional<qint64> end = integerIn(object, "endMs");
  // The -1 marker is not a position and must not be rebased, so it passes through unchanged.
  if (start && *start >= 0) start = rebaseMs(*start, from, to);
  if (end && *end >= 0) end = rebaseMs(*end, from, to);
  // Rebasing moves each end on its own, and the pair could come out reversed. A start of 1200 with
  // an end of 1190 becomes 1200 to 1200, which keeps the order validRange asks for.
  if (start && end && *end < *start) end = start;
  // Both keys are written even when they were absent, so a block without times leaves with
  // explicit nulls.
  object["startMs"] = start ? WireJson(*start) : WireJson(nullptr);
  object["endMs"] = end ? WireJson(*end) : WireJson(nullptr);
}

void retimeList(WireJson& owner, const char* key, const Timeline& from, const Timeline& to) {
  const auto list = owner.find(key);
  if (list == owner.end() || !list->is_array()) return;
  for (WireJson& item : *list) {
    if (item.is_object()) retime(item, from, to);
  }
}

void rewriteAssetsIn(WireJson& document, const QString& bookId, const std::set<QString>& assetNames) {
  const auto blocks = document.find("blocks");
  if (blocks == document.end() || !blocks->is_array()) return;
  for (WireJson& block : *blocks) {
    // The contains test matters because operator[] on a missing key would add a null asset to the
    // block.
    if (!block.is_object() || !block.contains("asset")) continue;
    WireJson& asset = block["asset"];
    const QString name = asset.is_string() ? assetReferenceBaseName(textOf(asset)) : QString();
    if (!name.isEmpty() && isEbookAssetName(name) && assetNames.count(name)) {
      // For book b1, images/p1.png becomes b1.ebook.assets/p1.png, provided the name is acceptable
      // and in the given set. Every other present value, including a non-string, becomes null, so
      // no reference to an absent asset survives.
      asset = (bookId + QStringLiteral(".ebook.assets/") + name).toStdString();
    } else {
      asset = nullptr;
    }
  }
}

EbookRestamp refused(const char* reason, std::optional<VersionVerdict> verdict = std::nullopt) {
  return {std::nullopt, QString::fromLatin1(reason), verdict};
}

}  // namespace

std::optional<WireJson> readEbookJsonFile(const QString& path) {
  QFile file(path);
  // Measured before it is read, as a bundle's members are: a stored file
  // larger than any document may be is never loaded.
  if (!file.open(QIODevice::ReadOnly) || file.size() > ebook::EbookDocument::kMaxBytes) return std::nullopt;
  // Asking for one byte above the limit lets a file that grew after the size test reach the capped
  // reader as too large, rather than as a prefix cut at the limit.
  const QByteArray bytes = file.read(ebook::EbookDocument::kMaxBytes + 1);
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  cappedjson::JsonCaps caps;
  caps.maxBytes = ebook::EbookDocument::kMaxBytes;
  auto read = cappedjson::readCappedOrderedJson(bytes, caps);
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  return std::move(read.value);
}

WireJson rewriteDocumentAssets(const WireJson& document, const QString& bookId, const std::set<QString>& assetNames) {
  WireJson copy = document;
  if (copy.is_object()) rewriteAssetsIn(copy, bookId, assetNames);
  return copy;
}

QString EbookRestamp::toString() const {
  if (artifact) return QStringLiteral("EbookRestamped");
  QString text = QStringLiteral("EbookRestampRefused(") + reason;
  if (verdict) text += QStringLiteral(", ") + sync::toString(*verdict);
  return text + QLatin1Char(')');
}

// The checks run in a fixed order and the first failure names the reason, so moving one changes
// what callers see. The input is never modified: the edits go to a copy made after the last check.
EbookRestamp portArtifact(const WireJson& artifact, const EbookRestampInput& input) {
  try {
    if (!artifact.is_object()) return refused("artifact_version");
    const std::optional<qint64> version = integerIn(artifact, "version");
    if (!version) return refused("artifact_version");
    // Only this refusal carries a verdict, which tells a readable but different version apart from
    // a missing one.
    if (*version != 5) return refused("artifact_version", compareArtifactVersion(*version, 5));
    const auto sync = artifact.find("sync");
    if (sync == artifact.end() || !sync->is_object() || !publishable(*sync)) return refused("not_publishable");
    const auto hash = sync->find("ebookHash");
    if (hash == sync->end() || !hash->is_string() || textOf(*hash) != input.ebookHash) return refused("hash_mismatch");
    const auto ids = blockIdsOf(artifact);
    // The ids must match in number, order and text, since the aligned file's blocks have to be
    // those of the local document.
    if (!ids || *ids != input.blockIds) return refused("block_mismatch");
    if (!isValidTimeline(input.bundleTimeline) || !isValidTimeline(input.localTimeline) ||
        !timelinesCompatible(input.bundleTimeline, input.localTimeline)) {
      return refused("topology");
    }
    if (!validTimes(artifact)) return refused("time_invalid");
    const auto confidence = sync->find("meanAcousticConfidence");
    // The finite test is needed besides the range: NaN fails both comparisons and would otherwise
    // slip through.
    if (confidence == sync->end() || !confidence->is_number() || !std::isfinite(confidence->get<double>()) ||
        confidence->get<double>() < 0 || confidence->get<double>() > 1) {
      return refused("metrics_invalid");
    }

    WireJson copy = artifact;
    // Equal timelines skip the retiming, which leaves times untouched and adds no null time keys
    // to blocks that had none.
    if (input.bundleTimeline != input.localTimeline) {
      for (WireJson& block : copy["blocks"]) {
        retime(block, input.bundleTimeline, input.localTimeline);
        retimeList(block, "words", input.bundleTimeline, input.localTimeline);
      }
      retimeList(copy["sync"], "regions", input.bundleTimeline, input.localTimeline);
    }
    rewriteAssetsIn(copy, input.bookId, input.assetNames);
    WireJson& stamped = copy["sync"];
    // These members are overwritten with the caller's values, while the rest of sync, such as the
    // e-book hash, is carried over.
    stamped["jobId"] = input.jobId.toStdString();
    stamped["sourceEbookPath"] = input.sourceEbookPath.toStdString();
    stamped["sourceSnapshot"] = input.sourceSnapshot.toStdString();
    stamped["sourceIdentity"] = input.sourceIdentity.toStdString();
    stamped["partial"] = false;
    stamped.erase("timedUntilMs");
    stamped.erase("previewOnly");
    stamped["importedFrom"] = input.importedFrom;
    return {std::move(copy), {}, std::nullopt};
  } catch (const std::exception&) {
    // Any exception in the body, not just one about times, is reported with this reason.
    return refused("time_invalid");
  }
}

}  // namespace vn::sync
