// The store book page's model.
#include "shared/core/store/store_detail.h"

#include <cmath>

namespace vn::store {

namespace {

using namespace std::chrono_literals;

// The "Files" row and estimatedBytes() both multiply by this constant, so a change here keeps the
// two in agreement.
constexpr qint64 kBytesPerSecond = 8000;
constexpr auto kSampleLength = 30s;

// Zero and negative lengths count as not known, so a duration that is present is at least one
// second.
std::optional<std::chrono::seconds> wholeSeconds(const std::optional<qint64>& secs) {
  if (!secs || *secs < 1) return std::nullopt;
  return std::chrono::seconds(*secs);
}

std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

StoreDetail StoreDetail::from(const catalog::CatalogBookDetail& detail) {
  StoreDetail out;
  out.ref = {detail.providerId, detail.sourceId};
  out.title = detail.title;
  out.author = detail.author;
  out.coverUrl = nonEmpty(detail.coverUrl);
  out.sourceUrl = nonEmpty(detail.sourceUrl);
  for (const catalog::CatalogChapter& chapter : detail.chapters) {
    // Each chapter is kept, even one with no audio address. The address is not copied here, which
    // is why sample() goes back to catalogDetail for it.
    out.chapters.push_back({chapter.title, wholeSeconds(chapter.durationSecs), chapter.narrator});
  }
  out.catalogDetail = detail;
  out.duration = wholeSeconds(detail.durationSecs);
  out.releaseYear = detail.releaseYear;
  out.rawLanguage = detail.language;
  out.genres = splitGenres(detail.genre);
  // Emptiness is tested after the conversion to plain text, so a synopsis that converts to nothing
  // leaves the description unset.
  if (detail.synopsis) out.description = nonEmpty(plainTextFromHtml(*detail.synopsis));
  out.narrators = narratorsOf(detail);
  return out;
}

// The count of narrators decides alone: none is unknown, one is solo, two or more are a group.
StoreReaderKind StoreDetail::readerKind() const {
  if (narrators.isEmpty()) return StoreReaderKind::unknown;
  return narrators.size() == 1 ? StoreReaderKind::solo : StoreReaderKind::group;
}

std::vector<StoreFact> StoreDetail::facts() const {
  std::vector<StoreFact> rows;
  QString readBy;
  switch (readerKind()) {
    case StoreReaderKind::solo: readBy = narrators.first(); break;
    case StoreReaderKind::group:
      // Up to three names are listed in full; four narrators become "4 readers".
      readBy = narrators.size() <= 3 ? narrators.join(QStringLiteral(", "))
                                     : QString::number(narrators.size()) + QStringLiteral(" readers");
      break;
    case StoreReaderKind::unknown: readBy = QStringLiteral("Not listed"); break;
  }
  rows.push_back({QStringLiteral("Read by"), readBy});
  if (const std::optional<QString> label = language()) rows.push_back({QStringLiteral("Language"), *label});
  QString source = providerName();
  if (releaseYear) source += QStringLiteral(", added ") + QString::number(*releaseYear);
  rows.push_back({QStringLiteral("Source"), source});
  if (!chapters.empty()) {
    QString files = QString::number(chapters.size()) + QStringLiteral(" audio files");
    if (duration) {
      // A ten-hour book is 36000 * 8000 = 288,000,000 bytes; divided by 1048576 that is 274.66,
      // shown as "about 275 MB".
      const double mb = static_cast<double>(duration->count() * kBytesPerSecond) / 1048576.0;
      files += QStringLiteral(", about ") + QString::number(static_cast<qint64>(std::round(mb))) + QStringLiteral(" MB");
    }
    rows.push_back({QStringLiteral("Files"), files});
  }
  if (const std::optional<QString> rights = license()) rows.push_back({QStringLiteral("Rights"), *rights});
  return rows;
}

// Rights follow from the source id, not from the book's own data. For another source there is no
// answer, and facts() leaves the row out.
std::optional<QString> StoreDetail::license() const {
  if (ref.providerId == QLatin1String("librivox")) return QStringLiteral("Public domain");
  if (ref.providerId == QLatin1String("internet_archive")) return QStringLiteral("Open access / mixed");
  return std::nullopt;
}

std::optional<StoreSample> StoreDetail::sample() const {
  for (const catalog::CatalogChapter& chapter : catalogDetail.chapters) {
    // The sample comes from the first chapter that has an audio address, which need not be the
    // first chapter.
    if (chapter.mp3Url.isEmpty()) continue;
    const std::optional<std::chrono::seconds> length = wholeSeconds(chapter.durationSecs);
    // The sample never runs past a known chapter end: a 12-second chapter gives 12 seconds, a
    // 10-minute one gives 30. An unknown length gives the full 30.
    return StoreSample{chapter.mp3Url, 0s, length ? std::min(*length, std::chrono::seconds(kSampleLength)) : kSampleLength};
  }
  return std::nullopt;
}

std::optional<qint64> StoreDetail::estimatedBytes() const {
  if (!duration) return std::nullopt;
  return duration->count() * kBytesPerSecond;
}

}  // namespace vn::store
