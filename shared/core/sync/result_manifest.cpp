// Reading, writing and digesting result manifests.
#include "shared/core/sync/result_manifest.h"

#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_patterns.h"

#include <algorithm>

namespace vn::sync {

namespace {

// Sorts a bad version into two errors: an integer above kVersion throws
// UnsupportedManifestVersion, while a missing key, the text "1", 0 or 1.5 ends in the plain
// FormatError below.
void checkManifestVersion(const WireJson& object) {
  const auto it = object.find("manifestVersion");
  const QString source = it == object.end() ? QString() : sourceText(*it);
  // This test has to come before the check for 1. Otherwise a version 2 manifest would raise the
  // plain FormatError, and callers could not tell a newer format from a damaged one.
  if (it != object.end() && isJsonInteger(*it) && jsonInteger(*it) > ResultManifest::kVersion) {
    throw UnsupportedManifestVersion(source);
  }
  // is_number() guards get<double>(), which throws the JSON library's own type error on a text.
  // Comparing as a double lets 1.0 pass as well as 1.
  const bool isOne = it != object.end() && it->is_number() &&
                     (isJsonInteger(*it) ? jsonInteger(*it) == 1 : it->get<double>() == 1.0);
  if (!isOne) throw FormatError(QStringLiteral("Unsupported manifestVersion"), source);
}

}  // namespace

ManifestFile ManifestFile::fromJson(const WireJson& object) {
  ManifestFile file;
  file.role = requiredText(object, "role");
  file.fileId = optionalWireId(object, "fileId");
  file.chapterId = optionalWireId(object, "chapterId");
  file.size = requiredInteger(object, "size");
  file.sha256 = requiredSha256(object);
  file.mime = optionalText(object, "mime");
  return file;
}

WireJson ManifestFile::toJson() const {
  WireJson out = WireJson::object();
  out["role"] = role.toStdString();
  out["fileId"] = textOrNull(fileId);
  out["chapterId"] = textOrNull(chapterId);
  out["size"] = size;
  out["sha256"] = sha256.toStdString();
  out["mime"] = textOrNull(mime);
  return out;
}

ManifestBook ManifestBook::fromJson(const WireJson& object) {
  ManifestBook book;
  if (const auto it = object.find("chapterStarts"); it != object.end() && it->is_string()) {
    book.chapterStarts = QString::fromStdString(it->get<std::string>());
  }
  book.title = requiredText(object, "title");
  book.author = optionalText(object, "author");
  book.category = requiredText(object, "category");
  book.durationMs = requiredInteger(object, "durationMs");
  book.topology = wireTopologyFromWire(requiredText(object, "topology"));
  book.chapters = listOfObjects(object, "chapters", WireChapter::fromJson);
  return book;
}

WireJson ManifestBook::toJson() const {
  WireJson out = WireJson::object();
  out["title"] = title.toStdString();
  out["author"] = textOrNull(author);
  out["category"] = category.toStdString();
  out["durationMs"] = durationMs;
  out["topology"] = wireName(topology).toStdString();
  WireJson list = WireJson::array();
  for (const WireChapter& chapter : chapters) list.push_back(chapter.toJson());
  out["chapters"] = std::move(list);
  // Unlike author, this key is left out when unset instead of being written as null. Writing a
  // null here would change ResultManifest::sha256() for every manifest without chapterStarts.
  if (chapterStarts) out["chapterStarts"] = chapterStarts->toStdString();
  return out;
}

ResultManifest ResultManifest::fromJson(const WireJson& object) {
  // Runs before any other field is read, so a newer manifest whose fields have changed shape is
  // reported as newer and not as having a bad field.
  checkManifestVersion(object);
  ResultManifest manifest;
  // Looked up before the ids but parsed after them. The first call that throws ends the read, so
  // this order decides which error is seen when several fields are bad.
  const WireJson* identity = optionalObject(object, "identity");
  manifest.jobId = requiredWireId(object, "jobId");
  manifest.desktopBookId = requiredWireId(object, "desktopBookId");
  if (identity) manifest.identity = WireIdentity::fromJson(*identity);
  manifest.producer = Producer::fromJson(requiredObject(object, "producer"));
  manifest.book = ManifestBook::fromJson(requiredObject(object, "book"));
  manifest.files = listOfObjects(object, "files", ManifestFile::fromJson);
  manifest.createdAtMs = requiredInteger(object, "createdAtMs");
  return manifest;
}

WireJson ResultManifest::toJson() const {
  WireJson out = WireJson::object();
  // Writes the constant, not the number that was read: a manifest that arrived with 1.0 goes out
  // with 1.
  out["manifestVersion"] = kVersion;
  out["jobId"] = jobId.toStdString();
  out["desktopBookId"] = desktopBookId.toStdString();
  out["identity"] = identity ? identity->toJson() : WireJson(nullptr);
  out["producer"] = producer.toJson();
  out["book"] = book.toJson();
  WireJson list = WireJson::array();
  for (const ManifestFile& file : files) list.push_back(file.toJson());
  out["files"] = std::move(list);
  out["createdAtMs"] = createdAtMs;
  return out;
}

// The digest covers the parsed fields, not the text they came from, so top-level keys that
// fromJson does not read have no effect on it. Any key added to, dropped from or renamed in the
// toJson() methods changes the digests of existing manifests.
QString ResultManifest::sha256() const { return canonicalSha256(toJson()); }

QString transcriptArtifactSha(const std::vector<ManifestFile>& files) {
  std::vector<std::pair<QString, QString>> byChapter;
  for (const ManifestFile& file : files) {
    // Other roles are skipped before the checks, so a file that is not a transcript may lack a
    // chapterId.
    if (file.role != QLatin1String("transcript")) continue;
    // Everything below dereferences chapterId, also inside the duplicate search, and relies on
    // this check having thrown for an unset one.
    if (!file.chapterId || !isValidWireId(*file.chapterId)) {
      throw WireArgumentError(QStringLiteral("chapterId"), QStringLiteral("needs a wire chapterId"),
                              file.chapterId.value_or(QString()));
    }
    if (!isSha256Hex(file.sha256)) {
      throw WireArgumentError(QStringLiteral("sha256"), QStringLiteral("must be 64 lowercase hex"), file.sha256);
    }
    const bool seen = std::any_of(byChapter.begin(), byChapter.end(),
                                  [&](const auto& entry) { return entry.first == *file.chapterId; });
    // Two entries for one chapter are refused even if their digests are equal.
    if (seen) {
      throw WireArgumentError(QStringLiteral("chapterId"), QStringLiteral("two transcript entries"), *file.chapterId);
    }
    byChapter.emplace_back(*file.chapterId, file.sha256);
  }
  // Without this, a manifest with no transcripts would get the digest of an empty list, which
  // looks like any other digest.
  if (byChapter.empty()) throw WireArgumentError(QStringLiteral("files"), QStringLiteral("no transcript entry"));
  // Wire ids are ASCII, so code-unit order is plain order.
  std::sort(byChapter.begin(), byChapter.end());
  // Only the chapter id and file digest enter the result: chapters b and a, given in that order,
  // are digested as a list with a first, then b. Size, mime and fileId have no influence.
  WireJson list = WireJson::array();
  for (const auto& [chapterId, digest] : byChapter) {
    WireJson entry = WireJson::object();
    entry["chapterId"] = chapterId.toStdString();
    entry["sha256"] = digest.toStdString();
    list.push_back(std::move(entry));
  }
  return canonicalSha256(list);
}

}  // namespace vn::sync
