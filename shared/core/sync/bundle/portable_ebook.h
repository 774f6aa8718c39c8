// The rules that decide whether a bundle's e-book document and aligned
// read-along file travel together: a document is known by the digest of
// its block ids, and an aligned file is usable only when it is publishable,
// made from this e-book and built on the same blocks.
#pragma once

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

}  // namespace vn::sync
