// The words and numbers the Discover screens show: counts, sizes, per cents,
// lengths, reader lines, failure words, download lines, result headings and
// the notices for a catalogue source that did not answer. Fixed English.
#pragma once

#include "desktop/data/store/store_downloads.h"
#include "desktop/data/store/store_recordings.h"
#include "shared/core/store/store_detail.h"
#include "shared/core/store/store_download_failure.h"
#include "shared/core/store/store_records.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace vn::discover {

struct DiscoverCopy {
  // Clamped to 0..1, floored: 0.999 → "99%".
  static QString percent(double fraction);
  // "1,234,567", "-1,234".
  static QString count(qint64 value);
  // None for none or 0; "1 MB" at least, "1.0 GB" from 1024 MB.
  static std::optional<QString> size(std::optional<qint64> bytes);
  static std::optional<QString> lengthOf(std::optional<std::chrono::seconds> duration);
  // "X", "X and Y", "X, Y and Z".
  static QString join(const QStringList& parts);
  static std::optional<QString> readers(const store::StoreDetail& detail);
  static QString readBy(const store::StoreDetail& detail);
  // `readers` of the recording's detail, or "Reader not listed".
  static QString recordingWho(const desktopstore::StoreRecording& recording);
  // "Solo reading", "One reader per section", or by source while no reader is known.
  static QString recordingKind(const desktopstore::StoreRecording& recording);
  static QString sectionReader(const std::optional<QString>& reader, const QString& author);
  static QString cardMeta(const store::StoreItem& item);
  static QString failureShort(const std::optional<store::StoreDownloadFailure>& failure);
  static QString downloadLine(const desktopstore::StoreDownload& download);
  static QString resultsHeading(bool approximate, const std::optional<QString>& fixedHeading, const QString& search,
                                int shown, std::optional<qint64> total);
  // Over the offline card nothing was counted: no "0 results".
  static QString offlineHeading(const std::optional<QString>& fixedHeading, const QString& search);
  static QString noResultsBody(const store::StoreQuery& query);
  static QString providersDown(const std::vector<store::StoreProviderReport>& failed);
  static QString providersDownBody(const std::vector<store::StoreProviderReport>& failed);
  // "Gothic and horror", "Science fiction", … as the genre tabs and filters read.
  static QString genreTabLabel(catalog::LibraryGenre genre);
  // None for no total or an approximate one, else `count` of it.
  static std::optional<QString> rowCount(std::optional<qint64> total, bool approximate);
  // Names the Internet Archive when every query of the row asks it, else LibriVox.
  static QString rowUnavailable(const std::vector<store::StoreQuery>& queries);
  // "Author. Read by …, 11h 2m, English." from the item and its detail.
  // "Sample 0:05 of 0:30".
  static QString sampleProgress(std::chrono::milliseconds elapsed, std::chrono::milliseconds length);
  static QString heroMeta(const store::StoreItem& item, const std::optional<store::StoreDetail>& detail);
};

}  // namespace vn::discover
