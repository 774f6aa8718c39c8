// Block-id digests, the aligned-file check and the asset names of a document.
#include "shared/core/sync/bundle/portable_ebook.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/wire_errors.h"

namespace vn::sync {

namespace {

QString textOf(const WireJson& value) { return QString::fromStdString(value.get<std::string>()); }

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
    const auto version = artifact.find("version");
    if (version == artifact.end() || !version->is_number_integer() || version->get<qint64>() != 5) return false;
    const auto sync = artifact.find("sync");
    if (sync == artifact.end() || !sync->is_object() || !publishable(*sync)) return false;
    const auto hash = sync->find("ebookHash");
    if (hash == sync->end() || !hash->is_string() || textOf(*hash) != ebookHash) return false;
    if (!blockIdsOf(artifact)) return false;
    return documentDigest && blockIdsDigest(artifact) == *documentDigest;
  } catch (const std::exception&) {
    return false;
  }
}

QString assetReferenceBaseName(const QString& reference) {
  QString path = reference;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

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

qint64 parserRevisionOf(const WireJson& object) {
  if (!object.is_object()) return 1;
  const auto revision = object.find("parserRevision");
  if (revision == object.end() || !revision->is_number_integer()) return 1;
  const qint64 value = revision->get<qint64>();
  return value > 1 ? value : 1;
}

}  // namespace vn::sync
