// The store book page's model: built once from a catalogue detail, it gives
// the fact rows in their exact wording, the sample, the reader kind, the size
// estimate and whether the book can be downloaded.
#pragma once

#include "shared/core/catalog/catalog_records.h"
#include "shared/core/store/store_records.h"
#include "shared/core/store/store_text_rules.h"

#include <chrono>
#include <optional>
#include <vector>

namespace vn::store {

struct StoreFact {
  QString label;
  QString value;
  bool operator==(const StoreFact&) const = default;
};

struct StoreSample {
  QString url;
  std::chrono::seconds start{0};
  std::chrono::seconds length{0};
  bool operator==(const StoreSample&) const = default;
};

enum class StoreReaderKind { solo, group, unknown };

struct StoreDetail {
  StoreItemRef ref;
  QString title;
  std::optional<QString> author;
  std::optional<QString> coverUrl;
  std::optional<QString> sourceUrl;
  std::vector<StoreChapter> chapters;
  catalog::CatalogBookDetail catalogDetail;
  std::optional<std::chrono::seconds> duration;
  std::optional<qint64> releaseYear;
  std::optional<QString> rawLanguage;
  QStringList genres;
  std::optional<QString> description;
  QStringList narrators;

  static StoreDetail from(const catalog::CatalogBookDetail& detail);

  QString providerName() const { return providerDisplayName(ref.providerId); }
  StoreReaderKind readerKind() const;
  // "Read by", "Language", "Source", "Files", "Rights", those that apply.
  std::vector<StoreFact> facts() const;
  // "Public domain" for LibriVox, "Open access / mixed" for the Archive.
  std::optional<QString> license() const;
  std::optional<StoreSample> sample() const;
  // 8000 bytes a second (64 kbit/s).
  std::optional<qint64> estimatedBytes() const;
  bool downloadable() const { return !chapters.empty(); }
  std::optional<QString> language() const { return languageLabel(rawLanguage); }
  bool operator==(const StoreDetail&) const = default;
};

}  // namespace vn::store
