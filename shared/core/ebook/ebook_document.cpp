// The e-book document codec: strict on required fields and types, lenient on
// role and unspoken ranges, and written back with a fixed key order.
#include "shared/core/ebook/ebook_document.h"

#include "shared/core/util/capped_json/capped_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace vn::ebook {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Both tables are indexed by the enum's numeric value, and the position found in them is cast back
// to the enum. A new enumerator therefore needs its name at the same position here, and renaming
// an entry makes documents stored under the old name read differently: an unknown type is refused,
// an unknown role becomes body.
constexpr std::array kTypeNames{"title", "heading", "paragraph", "sceneBreak", "listItem", "quote", "image", "caption"};
constexpr std::array kRoleNames{"body", "front", "back", "skip"};

// Being noreturn, it lets the readers below dereference their pointer right after the check.
[[noreturn]] void fail(const std::string& what) { throw EbookDecodeError("Invalid e-book document: " + what); }

// Null means the key is absent; a key holding JSON null gives a pointer to that null value, so
// callers that treat both alike test for both. The pointer refers into `map` and is valid only
// while that lives unchanged.
const Json* member(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

bool isInteger(const Json& value) {
  // The parser stores non-negative integers as unsigned 64-bit, and a value above the signed
  // maximum would turn negative in get<std::int64_t>(). So 9223372036854775807 passes and
  // 9223372036854775808 is refused. A number written as 1.0 is a float and is no integer here.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
  return value.is_number_integer();
}

std::int64_t requiredInt(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || !isInteger(*v)) fail(std::string(key) + " must be an integer");
  return v->get<std::int64_t>();
}

std::optional<std::int64_t> optionalInt(const Json& map, const char* key) {
  const Json* v = member(map, key);
  // An absent key and an explicit null both read as no value; a value of the wrong type still
  // fails the document.
  if (!v || v->is_null()) return std::nullopt;
  if (!isInteger(*v)) fail(std::string(key) + " must be an integer or null");
  return v->get<std::int64_t>();
}

QString requiredString(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || !v->is_string()) fail(std::string(key) + " must be a string");
  return QString::fromStdString(v->get<std::string>());
}

std::optional<QString> optionalString(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(std::string(key) + " must be a string or null");
  return QString::fromStdString(v->get<std::string>());
}

double requiredNumber(const Json& map, const char* key) {
  const Json* v = member(map, key);
  // Integers pass too, so a confidence written as 1 reads as 1.0.
  if (!v || !v->is_number()) fail(std::string(key) + " must be a number");
  return v->get<double>();
}

std::optional<double> optionalNumber(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) fail(std::string(key) + " must be a number or null");
  return v->get<double>();
}

const Json& requireObject(const Json& value, const char* what) {
  if (!value.is_object()) fail(std::string(what) + " must be an object");
  return value;
}

// A list of records, each decoded with `decode`; null reads as empty.
template <class T, class Decode>
std::vector<T> recordList(const Json& map, const char* key, Decode decode) {
  std::vector<T> out;
  const Json* v = member(map, key);
  if (!v || v->is_null()) return out;
  if (!v->is_array()) fail(std::string(key) + " must be a list or null");
  out.reserve(v->size());
  // One bad element fails the whole list, and with it the document. The error for an element that
  // is no object carries the list's key.
  for (const Json& element : *v) out.push_back(decode(requireObject(element, key)));
  return out;
}

OrderedJson stringOrNull(const std::optional<QString>& text) {
  // An empty text is written as "" and an absent one as null, so the two stay distinct when read
  // back.
  return text ? OrderedJson(text->toStdString()) : OrderedJson(nullptr);
}

template <class T>
OrderedJson valueOrNull(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

template <class T>
OrderedJson recordsJson(const std::vector<T>& records) {
  // Started as an explicit array so that no records give [], where a default-constructed value
  // would be written as null.
  OrderedJson list = OrderedJson::array();
  for (const T& record : records) list.push_back(record.toJson());
  return list;
}

EbookBlockRole decodeRole(const Json* value) {
  // A missing, null or non-string role falls back to body, as does a name the table does not hold;
  // a role never fails a document.
  if (!value || !value->is_string()) return EbookBlockRole::body;
  return ebookBlockRoleFromName(QString::fromStdString(value->get<std::string>())).value_or(EbookBlockRole::body);
}

}  // namespace

// at() throws std::out_of_range when the enum holds a value beyond the table, instead of reading
// past its end.
QString ebookBlockTypeName(EbookBlockType type) { return QString::fromLatin1(kTypeNames.at(static_cast<size_t>(type))); }
QString ebookBlockRoleName(EbookBlockRole role) { return QString::fromLatin1(kRoleNames.at(static_cast<size_t>(role))); }

// The match is exact and case-sensitive: "heading" is found, "Heading" is not.
std::optional<EbookBlockType> ebookBlockTypeFromName(const QString& name) {
  for (size_t i = 0; i < kTypeNames.size(); ++i) {
    if (name == QLatin1String(kTypeNames[i])) return static_cast<EbookBlockType>(i);
  }
  return std::nullopt;
}

std::optional<EbookBlockRole> ebookBlockRoleFromName(const QString& name) {
  for (size_t i = 0; i < kRoleNames.size(); ++i) {
    if (name == QLatin1String(kRoleNames[i])) return static_cast<EbookBlockRole>(i);
  }
  return std::nullopt;
}

std::vector<TextRange> decodeUnspoken(const Json& value, std::int64_t textLength) {
  std::vector<TextRange> accepted;
  if (!value.is_array()) return accepted;
  for (const Json& element : value) {
    // The size is tested before the elements are indexed. A malformed entry is skipped on its own
    // and the remaining ones are still considered.
    if (!element.is_array() || element.size() != 2 || !isInteger(element[0]) || !isInteger(element[1])) continue;
    const TextRange range{element[0].get<std::int64_t>(), element[1].get<std::int64_t>()};
    // For a text of 10 units, [8, 10] is accepted because the end is exclusive, while [8, 11] and
    // the empty [4, 4] are dropped.
    if (range.start < 0 || range.end > textLength || range.start >= range.end) continue;
    accepted.push_back(range);
  }
  // Sorting by start means each range can only overlap the last merged one, so a single pass over
  // the list is enough.
  std::sort(accepted.begin(), accepted.end(),
            [](const TextRange& a, const TextRange& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  std::vector<TextRange> merged;
  for (const TextRange& range : accepted) {
    // The strict comparison keeps touching ranges apart: [0, 3] and [3, 5] stay two, while [0, 3],
    // [2, 6] and [5, 9] become [0, 9].
    if (!merged.empty() && range.start < merged.back().end) {
      // The larger end is taken because a range may lie inside the previous one: [0, 10] followed
      // by [2, 4] must still end at 10.
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

EbookWordTiming EbookWordTiming::fromJson(const Json& map) {
  requireObject(map, "word");
  EbookWordTiming word;
  word.word = requiredString(map, "word");
  word.startMs = requiredInt(map, "startMs");
  word.endMs = requiredInt(map, "endMs");
  word.confidence = requiredNumber(map, "confidence");
  // Absent or null leaves the default of false, but any other type that is not a boolean fails the
  // document.
  if (const Json* estimated = member(map, "estimated"); estimated && !estimated->is_null()) {
    if (!estimated->is_boolean()) fail("estimated must be a boolean or null");
    word.estimated = estimated->get<bool>();
  }
  word.displayStart = optionalInt(map, "displayStart");
  word.displayEnd = optionalInt(map, "displayEnd");
  return word;
}

// Every key is written, with null for a missing display offset, which optionalInt() reads back as
// no value.
OrderedJson EbookWordTiming::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["word"] = word.toStdString();
  out["startMs"] = startMs;
  out["endMs"] = endMs;
  out["confidence"] = confidence;
  out["estimated"] = estimated;
  out["displayStart"] = valueOrNull(displayStart);
  out["displayEnd"] = valueOrNull(displayEnd);
  return out;
}

EbookLink EbookLink::fromJson(const Json& map) {
  requireObject(map, "link");
  EbookLink link;
  link.start = requiredInt(map, "start");
  link.end = requiredInt(map, "end");
  // Both targets are optional and independent of each other; a link with neither still decodes.
  link.targetBlockId = optionalString(map, "targetBlockId");
  link.externalUri = optionalString(map, "externalUri");
  return link;
}

OrderedJson EbookLink::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["start"] = start;
  out["end"] = end;
  out["targetBlockId"] = stringOrNull(targetBlockId);
  out["externalUri"] = stringOrNull(externalUri);
  return out;
}

EbookBlock EbookBlock::fromJson(const Json& map) {
  requireObject(map, "block");
  EbookBlock block;
  block.id = requiredString(map, "id");
  block.chapter = requiredInt(map, "chapter");
  block.order = requiredInt(map, "order");
  const QString typeName = requiredString(map, "type");
  const auto type = ebookBlockTypeFromName(typeName);
  // Unlike the role, the type has no fallback: one unknown name makes the whole document
  // unreadable.
  if (!type) fail("unknown block type \"" + typeName.toStdString() + "\"");
  block.type = *type;
  block.text = optionalString(map, "text");
  block.normalized = optionalString(map, "normalized");
  block.asset = optionalString(map, "asset");
  block.alt = optionalString(map, "alt");
  block.startMs = optionalInt(map, "startMs");
  block.endMs = optionalInt(map, "endMs");
  block.confidence = optionalNumber(map, "confidence");
  block.words = recordList<EbookWordTiming>(map, "words", EbookWordTiming::fromJson);
  block.links = recordList<EbookLink>(map, "links", EbookLink::fromJson);
  block.role = decodeRole(member(map, "role"));
  if (const Json* unspoken = member(map, "unspoken")) {
    // Needs block.text to be decoded already, as its length in UTF-16 units bounds the ranges. A
    // block without text has length 0, which no non-empty range fits, so all its ranges are
    // dropped.
    block.unspoken = decodeUnspoken(*unspoken, block.text ? block.text->size() : 0);
  }
  return block;
}

OrderedJson EbookBlock::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["id"] = id.toStdString();
  out["chapter"] = chapter;
  out["order"] = order;
  out["type"] = ebookBlockTypeName(type).toStdString();
  out["text"] = stringOrNull(text);
  out["normalized"] = stringOrNull(normalized);
  out["asset"] = stringOrNull(asset);
  out["alt"] = stringOrNull(alt);
  out["startMs"] = valueOrNull(startMs);
  out["endMs"] = valueOrNull(endMs);
  out["confidence"] = valueOrNull(confidence);
  out["words"] = recordsJson(words);
  out["links"] = recordsJson(links);
  // Role and unspoken are written only when they differ from their defaults; fromJson() restores
  // body and an empty list when the keys are missing, so the round trip loses nothing.
  if (role != EbookBlockRole::body) out["role"] = ebookBlockRoleName(role).toStdString();
  if (!unspoken.empty()) {
    OrderedJson ranges = OrderedJson::array();
    for (const TextRange& range : unspoken) ranges.push_back(OrderedJson::array({range.start, range.end}));
    out["unspoken"] = std::move(ranges);
  }
  return out;
}

EbookDocument EbookDocument::decode(const QByteArray& text) {
  cappedjson::JsonCaps caps;
  caps.maxBytes = kMaxBytes;
  const cappedjson::JsonReadResult read = cappedjson::readCappedJson(text, caps);
  // Reader failures are rethrown as EbookDecodeError, so callers see the same type for broken JSON
  // as for a bad field.
  if (!read.ok()) throw EbookDecodeError("Invalid e-book document: " + read.message.toStdString());
  const Json& root = read.value;
  if (!root.is_object()) fail("the top level must be an object");
  EbookDocument document;
  // The revision and the stamp are lenient: a value of the wrong type is ignored and the default
  // stays. Revisions below 1 are raised to 1, so 0 and -3 both read as 1.
  if (const Json* revision = member(root, "parserRevision"); revision && isInteger(*revision)) {
    document.parserRevision = std::max<std::int64_t>(revision->get<std::int64_t>(), 1);
  }
  if (const Json* stamp = member(root, "documentStamp"); stamp && stamp->is_string()) {
    document.documentStamp = QString::fromStdString(stamp->get<std::string>());
  }
  document.version = requiredInt(root, "version");
  document.format = requiredString(root, "format");
  document.language = optionalString(root, "language");
  const Json* blocks = member(root, "blocks");
  // An empty list is a valid document; a missing key or null is not, in contrast to the words and
  // links of a block.
  if (!blocks || !blocks->is_array()) fail("blocks must be a list");
  document.blocks.reserve(blocks->size());
  for (const Json& block : *blocks) document.blocks.push_back(EbookBlock::fromJson(block));
  return document;
}

QByteArray EbookDocument::encode() const {
  // ordered_json writes keys in the order they are inserted, where plain json would sort them by
  // name. The order of the assignments below is therefore the order in the output.
  OrderedJson out = OrderedJson::object();
  out["version"] = version;
  out["format"] = format.toStdString();
  out["language"] = stringOrNull(language);
  // Revision 1 is left out because decode() assumes it when the key is missing.
  if (parserRevision > 1) out["parserRevision"] = parserRevision;
  if (documentStamp) out["documentStamp"] = documentStamp->toStdString();
  out["blocks"] = recordsJson(blocks);
  return QByteArray::fromStdString(out.dump());
}

}  // namespace vn::ebook
