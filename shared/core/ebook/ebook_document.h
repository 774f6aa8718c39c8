// EbookDocument: an e-book as typed blocks of text in reading order, with
// optional read-along timing per block and per word, and its JSON codec (the
// content of "<bookId>.ebook.document.json" and the document part of an
// aligned read-along file). Character offsets count UTF-16 code units of a
// block's text; ranges are half-open.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::ebook {

// A document that cannot be used: not JSON, a missing or mistyped field, or
// a block type that names no value.
class EbookDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stored by name, in this order.
enum class EbookBlockType { title, heading, paragraph, sceneBreak, listItem, quote, image, caption };
enum class EbookBlockRole { body, front, back, skip };

QString ebookBlockTypeName(EbookBlockType type);
QString ebookBlockRoleName(EbookBlockRole role);
std::optional<EbookBlockType> ebookBlockTypeFromName(const QString& name);
std::optional<EbookBlockRole> ebookBlockRoleFromName(const QString& name);

struct EbookWordTiming {
  QString word;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  double confidence = 0;
  bool estimated = false;
  std::optional<std::int64_t> displayStart;
  std::optional<std::int64_t> displayEnd;

  bool operator==(const EbookWordTiming&) const = default;

  // Throws EbookDecodeError.
  static EbookWordTiming fromJson(const nlohmann::json& map);
  nlohmann::ordered_json toJson() const;
};

struct EbookLink {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::optional<QString> targetBlockId;
  std::optional<QString> externalUri;

  bool operator==(const EbookLink&) const = default;

  // Throws EbookDecodeError.
  static EbookLink fromJson(const nlohmann::json& map);
  nlohmann::ordered_json toJson() const;
};

// A part of a block's text that is not narrated: [start, end).
struct TextRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const TextRange&) const = default;
};

struct EbookBlock {
  QString id;
  std::int64_t chapter = 0;
  std::int64_t order = 0;
  EbookBlockType type = EbookBlockType::paragraph;
  std::optional<QString> text;
  std::optional<QString> normalized;
  std::optional<QString> asset;
  std::optional<QString> alt;
  std::optional<std::int64_t> startMs;
  std::optional<std::int64_t> endMs;
  std::optional<double> confidence;
  std::vector<EbookWordTiming> words;
  std::vector<EbookLink> links;
  EbookBlockRole role = EbookBlockRole::body;
  // Sorted by start, no two overlapping, each inside the text.
  std::vector<TextRange> unspoken;

  bool operator==(const EbookBlock&) const = default;

  // Throws EbookDecodeError. A malformed role reads as body, malformed
  // unspoken ranges are dropped.
  static EbookBlock fromJson(const nlohmann::json& map);
  nlohmann::ordered_json toJson() const;
};

struct EbookDocument {
  // The largest document text decode() reads.
  static constexpr std::int64_t kMaxBytes = std::int64_t{256} * 1024 * 1024;

  std::int64_t version = 0;
  QString format;
  std::optional<QString> language;
  std::vector<EbookBlock> blocks;
  std::int64_t parserRevision = 1;
  std::optional<QString> documentStamp;

  bool operator==(const EbookDocument&) const = default;

  // Any version is accepted. Throws EbookDecodeError.
  static EbookDocument decode(const QByteArray& text);
  // Compact JSON, keys in the documented order.
  QByteArray encode() const;
};

// The accepted ranges of a raw "unspoken" value for a text of `textLength`
// code units: each a list of two integers with 0 <= start < end <= length,
// sorted by start then end, overlapping ranges merged (touching ones kept
// apart). Anything malformed is dropped.
std::vector<TextRange> decodeUnspoken(const nlohmann::json& value, std::int64_t textLength);

}  // namespace vn::ebook
