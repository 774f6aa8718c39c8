// The rules that decide whether a bundle's e-book document and aligned
// read-along file travel together: a document is known by the digest of
// its block ids, and an aligned file is usable only when it is publishable,
// made from this e-book and built on the same blocks. Also the rewrite of a
// document's image references for this installation and the port of an
// aligned file onto this installation's chapters.
#pragma once

#include "shared/core/sync/chapter_timelines.h"
#include "shared/core/sync/job_records.h"
#include "shared/core/sync/wire_fields.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vn::sync {

// The ids of `document`'s blocks in order; none unless "blocks" is an array
// of objects that each have a text "id".
std::optional<std::vector<QString>> blockIdsOf(const WireJson& document);

// The lowercase SHA-256 of the block ids joined by line feeds. Throws
// FormatError("e-book document without readable block ids").
QString blockIdsDigest(const WireJson& document);

// Version 5, a publishable "sync" object made from `ebookHash`, and block ids
// whose digest is `documentDigest`. Any malformed input answers false.
bool checkArtifact(const WireJson& artifact, const std::optional<QString>& documentDigest, const QString& ebookHash);

// The last segment of an asset reference (either separator, a trailing "/"
// ignored).
QString assetReferenceBaseName(const QString& reference);

// The asset names the blocks refer to that are valid asset names.
std::set<QString> assetNamesOf(const WireJson& document);

// The "parserRevision" of a document or artifact: an integer above 1, else 1.
qint64 parserRevisionOf(const WireJson& object);

// An e-book document or aligned file on disk as a JSON object, read strictly
// up to the largest document size; none for a file that is missing,
// unreadable, not UTF-8 JSON or not an object.
std::optional<WireJson> readEbookJsonFile(const QString& path);

// A copy whose blocks' "asset" references point into "<bookId>.ebook.assets/"
// when their base name is a valid asset name in `assetNames`, and are null
// otherwise (the key stays).
WireJson rewriteDocumentAssets(const WireJson& document, const QString& bookId, const std::set<QString>& assetNames);

struct EbookRestampInput {
  std::vector<QString> blockIds;  // of the receiving document
  WireJson importedFrom;          // {"bundleId", "app", "appVersion"}
  std::set<QString> assetNames;   // installed with the receiving document
  QString ebookHash;
  QString jobId;
  QString bookId;
  QString sourceEbookPath;
  QString sourceSnapshot;
  Timeline bundleTimeline;
  Timeline localTimeline;
  QString sourceIdentity;
};

// The port of an aligned file: the artifact, or why it was refused.
struct EbookRestamp {
  std::optional<WireJson> artifact;
  QString reason;                         // when refused
  std::optional<VersionVerdict> verdict;  // with "artifact_version" for an integer version
  bool ported() const { return artifact.has_value(); }
  // "EbookRestamped"; "EbookRestampRefused(<reason>[, <verdict>])".
  QString toString() const;
};

// Checks the artifact against the receiving document and the two timelines,
// re-times it onto the local chapters when they differ, rewrites its asset
// references and stamps it for this installation. Never throws.
EbookRestamp portArtifact(const WireJson& artifact, const EbookRestampInput& input);

}  // namespace vn::sync
