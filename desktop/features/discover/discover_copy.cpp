// The Discover texts.
#include "desktop/features/discover/discover_copy.h"

#include "desktop/ui/formatting/format.h"
#include "shared/core/store/store_text_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vn::discover {

using desktopstore::StoreDownloadStatus;
using store::StoreFailureKind;

QString DiscoverCopy::percent(double fraction) {
  // NaN would pass through the clamp unchanged, and casting it to int is undefined behaviour, so
  // NaN and infinities become 0 first.
  if (!std::isfinite(fraction)) fraction = 0;
  const double clamped = std::clamp(fraction, 0.0, 1.0);
  // Rounds down, so 100% appears only once the fraction reaches 1: 0.999 gives "99%".
  return QString::number(static_cast<int>(std::floor(clamped * 100))) + u'%';
}

QString DiscoverCopy::count(qint64 value) {
  // The sign is set aside while grouping, otherwise -123 would be counted as four characters and
  // come out as "-,123".
  const bool negative = value < 0;
  QString digits = QString::number(negative ? -value : value);
  // Works from the right, so an inserted comma shifts only digits already grouped and the next
  // position stays valid. For 1234567 the positions are 4 and then 1, giving "1,234,567"; stopping
  // above 0 keeps 123 free of a leading comma.
  for (int at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
  return negative ? QStringLiteral("-") + digits : digits;
}

std::optional<QString> DiscoverCopy::size(std::optional<qint64> bytes) {
  // A missing, zero or negative size yields no text at all, so callers must handle the empty
  // optional.
  if (!bytes || *bytes <= 0) return std::nullopt;
  const double megabytes = static_cast<double>(*bytes) / 1048576.0;
  // Units are 1024-based: 1610612736 bytes are 1536 MB and read "1.5 GB".
  if (megabytes >= 1024) return QString::number(megabytes / 1024, 'f', 1) + QStringLiteral(" GB");
  // Whole megabytes with a minimum of 1, because a small file such as 200000 bytes (0.19 MB) would
  // otherwise round to "0 MB".
  return QString::number(std::max<qint64>(1, std::llround(megabytes))) + QStringLiteral(" MB");
}

std::optional<QString> DiscoverCopy::lengthOf(std::optional<std::chrono::seconds> duration) {
  // A length of zero seconds counts as not known, the same as a missing one.
  if (!duration || duration->count() == 0) return std::nullopt;
  return formatting::formatLength(std::chrono::duration_cast<formatting::Duration>(*duration));
}

QString DiscoverCopy::join(const QStringList& parts) {
  if (parts.isEmpty()) return {};
  if (parts.size() == 1) return parts.front();
  // The comma join covers everything but the last part, so two parts give "A and B" and three give
  // "A, B and C".
  return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.back();
}

std::optional<QString> DiscoverCopy::readers(const store::StoreDetail& detail) {
  switch (detail.readerKind()) {
    // front() needs at least one narrator, so this depends on readerKind() answering solo only
    // when the list has a name.
    case store::StoreReaderKind::solo: return detail.narrators.front();
    case store::StoreReaderKind::group:
      // Up to three readers are named; from four on only their number is given, as in "12 LibriVox
      // volunteers", with the noun chosen by provider.
      if (detail.narrators.size() <= 3) return join(detail.narrators);
      return QString::number(detail.narrators.size()) +
             (detail.ref.providerId == QLatin1String("librivox") ? QStringLiteral(" LibriVox volunteers")
                                                                 : QStringLiteral(" readers"));
    case store::StoreReaderKind::unknown: break;
  }
  return std::nullopt;
}

QString DiscoverCopy::readBy(const store::StoreDetail& detail) {
  const std::optional<QString> who = readers(detail);
  return who ? QStringLiteral("Read by ") + *who : QStringLiteral("Reader not listed");
}

QString DiscoverCopy::recordingWho(const desktopstore::StoreRecording& recording) {
  // A recording that has no detail reads the same as one whose detail names nobody.
  const std::optional<QString> who = recording.detail ? readers(*recording.detail) : std::nullopt;
  return who.value_or(QStringLiteral("Reader not listed"));
}

QString DiscoverCopy::recordingKind(const desktopstore::StoreRecording& recording) {
  switch (recording.readerKind()) {
    case store::StoreReaderKind::solo: return QStringLiteral("Solo reading");
    case store::StoreReaderKind::group: return QStringLiteral("One reader per section");
    case store::StoreReaderKind::unknown: break;
  }
  // With the reader kind unknown the label falls back to the source; every provider id other than
  // internet_archive is worded as LibriVox.
  return recording.item.ref.providerId == QLatin1String("internet_archive") ? QStringLiteral("Internet Archive upload")
                                                                            : QStringLiteral("LibriVox recording");
}

QString DiscoverCopy::sectionReader(const std::optional<QString>& reader, const QString& author) {
  const QString text = reader.value_or(QString()).trimmed();
  // Blank text and the word "unknown" in any letter case are placeholders, not names.
  if (text.isEmpty() || text.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0) {
    return QStringLiteral("Reader not listed");
  }
  const std::set<QString> readerWords = store::nameWords(text);
  const std::set<QString> authorWords = store::nameWords(author);
  // Hides a reader whose name words all occur among the author's, since that is taken as the
  // author repeated and not as a reader: {austen} within {jane, austen} is hidden, {jane, smith}
  // is kept. std::includes needs sorted ranges, which std::set supplies, and it is true for an
  // empty second range, hence the check on readerWords.
  const bool onlyAuthor = !readerWords.empty() && !authorWords.empty() &&
                          std::includes(authorWords.begin(), authorWords.end(), readerWords.begin(), readerWords.end());
  return onlyAuthor ? QStringLiteral("Reader not listed") : text;
}

QString DiscoverCopy::cardMeta(const store::StoreItem& item) {
  QStringList parts;
  if (const auto length = lengthOf(item.duration)) parts << *length;
  // English goes unmentioned, so only other languages are shown; a book with such a language but
  // no length shows the language alone.
  if (const auto language = item.language(); language && *language != QLatin1String("English")) parts << *language;
  return parts.isEmpty() ? QStringLiteral("Length not listed") : parts.join(QStringLiteral(", "));
}

QString DiscoverCopy::failureShort(const std::optional<store::StoreDownloadFailure>& failure) {
  // A failure without a recorded cause is handled as unknown and gets the general text below the
  // switch.
  switch (failure ? failure->kind : StoreFailureKind::unknown) {
    case StoreFailureKind::offline: return QStringLiteral("No connection");
    case StoreFailureKind::network: return QStringLiteral("Connection dropped");
    case StoreFailureKind::diskFull: return QStringLiteral("Not enough disk space");
    case StoreFailureKind::folder: return QStringLiteral("Can't save to the folder");
    case StoreFailureKind::unavailable: return QStringLiteral("No longer available");
    case StoreFailureKind::unknown: break;
  }
  return QStringLiteral("Download stopped");
}

QString DiscoverCopy::downloadLine(const desktopstore::StoreDownload& d) {
  switch (d.status) {
    case StoreDownloadStatus::preparing: return QStringLiteral("Getting ready");
    case StoreDownloadStatus::queued: return QStringLiteral("Waiting to start");
    case StoreDownloadStatus::downloading: {
      QString line = percent(d.fraction);
      // The section part needs both numbers and at least two sections: "42%, section 3 of 12", but
      // plain "42%" for a single-section book.
      if (d.chapter && d.chapterCount && *d.chapterCount >= 2) {
        line += QStringLiteral(", section %1 of %2").arg(*d.chapter).arg(*d.chapterCount);
      }
      return line;
    }
    case StoreDownloadStatus::processing: return QStringLiteral("Adding to your library");
    case StoreDownloadStatus::done: return QStringLiteral("In your library");
    case StoreDownloadStatus::paused: return QStringLiteral("Paused at ") + percent(d.fraction);
    case StoreDownloadStatus::failed: return failureShort(d.failure);
    case StoreDownloadStatus::interrupted: return QStringLiteral("Stopped when Varnolet closed, ") + percent(d.fraction);
  }
  return {};
}

QString DiscoverCopy::resultsHeading(bool approximate, const std::optional<QString>& fixedHeading, const QString& search,
                                     int shown, std::optional<qint64> total) {
  const QString suffix = search.isEmpty() ? QString() : QStringLiteral(" for \"") + search + u'"';
  // The fixed heading applies only while nothing is searched for; a search always gets a heading
  // that quotes its text.
  if (fixedHeading && search.isEmpty()) return *fixedHeading;
  // Without a total, visible results get a heading with no number, while an empty list is counted
  // as 0.
  if (!total) {
    if (shown > 0) return QStringLiteral("Results") + suffix;
    total = 0;
  }
  // An approximate total of 1234 for the search poe reads: About 1,234 results for "poe".
  return (approximate ? QStringLiteral("About ") : QString()) + count(*total) +
         (*total == 1 ? QStringLiteral(" result") : QStringLiteral(" results")) + suffix;
}

QString DiscoverCopy::offlineHeading(const std::optional<QString>& fixedHeading, const QString& search) {
  // Same precedence as in resultsHeading, but no count is ever given.
  if (fixedHeading && search.isEmpty()) return *fixedHeading;
  return search.isEmpty() ? QStringLiteral("Results") : QStringLiteral("Results for \"") + search + u'"';
}

QString DiscoverCopy::genreTabLabel(catalog::LibraryGenre genre) {
  switch (genre) {
    case catalog::LibraryGenre::horror: return QStringLiteral("Gothic and horror");
    case catalog::LibraryGenre::scienceFiction: return QStringLiteral("Science fiction");
    case catalog::LibraryGenre::shortStories: return QStringLiteral("Short stories");
    case catalog::LibraryGenre::nonFiction: return QStringLiteral("Non-fiction");
    // Only the genres above have their own wording here; the rest use the catalogue's label.
    // noResultsBody uses this method too, so its advice matches the tabs.
    default: return catalog::genreLabel(genre);
  }
}

QString DiscoverCopy::noResultsBody(const store::StoreQuery& query) {
  const QString advice =
      query.isSearch() ? QStringLiteral("Try another spelling, or loosen a filter") : QStringLiteral("Try another filter");
  // Collects just the filters that are set, so the reader sees what to loosen. A search limited to
  // horror ends in "loosen a filter (genre is Gothic and horror)."
  QStringList phrases;
  if (const auto language = query.filters().language) {
    phrases << QStringLiteral("language is ") + catalog::languageDisplayLabel(*language);
  }
  if (const auto genre = query.filters().genre) phrases << QStringLiteral("genre is ") + genreTabLabel(*genre);
  if (query.length() != store::StoreLength::any) {
    phrases << QStringLiteral("length is ") + store::displayLabel(query.length()).toLower();
  }
  if (phrases.isEmpty()) return advice + u'.';
  return advice + QStringLiteral(" (") + phrases.join(QStringLiteral(", ")) + QStringLiteral(").");
}

namespace {

QStringList failedNames(const std::vector<store::StoreProviderReport>& failed) {
  QStringList names;
  for (const store::StoreProviderReport& report : failed) {
    // A provider reported more than once is named once, in order of first appearance.
    // providersDownBody relies on this, as it picks singular or plural by the number of names.
    if (!names.contains(report.displayName())) names << report.displayName();
  }
  return names;
}

}  // namespace

QString DiscoverCopy::providersDown(const std::vector<store::StoreProviderReport>& failed) {
  return join(failedNames(failed)) + QStringLiteral(" didn't respond.");
}

QString DiscoverCopy::providersDownBody(const std::vector<store::StoreProviderReport>& failed) {
  const QStringList down = failedNames(failed);
  QStringList working;
  // Providers count as working when their name is not among the failed ones. The comparison is by
  // text, so these two literals must equal what displayName() returns, or a failed provider would
  // be listed as working.
  for (const QString& name : {QStringLiteral("LibriVox"), QStringLiteral("Internet Archive")}) {
    if (!down.contains(name)) working << name;
  }
  const QString verb = down.size() == 1 ? QStringLiteral("it answers") : QStringLiteral("they answer");
  const QString tail = join(down) + QStringLiteral(" results appear when ") + verb + QStringLiteral(" again.");
  // With both down there are no partial results to describe, so only the sentence about their
  // return is left.
  if (working.isEmpty()) return tail;
  return QStringLiteral("These are ") + join(working) + QStringLiteral(" results only. ") + tail;
}

std::optional<QString> DiscoverCopy::rowCount(std::optional<qint64> total, bool approximate) {
  // An approximate total is withheld, not marked as such, so any number shown here is an exact
  // one.
  if (!total || approximate) return std::nullopt;
  return count(*total);
}

QString DiscoverCopy::rowUnavailable(const std::vector<store::StoreQuery>& queries) {
  bool archive = true;
  for (const store::StoreQuery& q : queries) {
    // Stays true only if every query is restricted to Internet Archive; a single query with
    // another provider filter switches the message to LibriVox.
    archive = archive && q.provider() == store::StoreProviderFilter::internetArchive;
  }
  return archive ? QStringLiteral("Internet Archive didn't respond. These books appear when it answers again.")
                 : QStringLiteral("LibriVox didn't respond. These books appear when it answers again.");
}

QString DiscoverCopy::heroMeta(const store::StoreItem& item, const std::optional<store::StoreDetail>& detail) {
  QStringList parts;
  if (detail) parts << readBy(*detail);
  // The detail's duration is preferred and the item's fills in when the detail is absent or has
  // none; the language below follows the same order.
  if (const auto length = lengthOf(detail && detail->duration ? detail->duration : item.duration)) parts << *length;
  std::optional<QString> language = detail ? detail->language() : std::nullopt;
  if (!language) language = item.language();
  if (language) parts << *language;
  const QString author = item.author.value_or(QString()).trimmed();
  // Without other facts the author stands alone with no full stop; otherwise the line reads like
  // "Jane Austen. Read by A and B, French."
  if (parts.isEmpty()) return author;
  const QString joined = parts.join(QStringLiteral(", ")) + u'.';
  return author.isEmpty() ? joined : author + QStringLiteral(". ") + joined;
}

QString DiscoverCopy::sampleProgress(std::chrono::milliseconds elapsed, std::chrono::milliseconds length) {
  using formatting::Duration;
  // Both times are cast to the unit formatClock takes; duration_cast truncates, so a coarser unit
  // never shows time that has not yet passed.
  return QStringLiteral("Sample ") + formatting::formatClock(std::chrono::duration_cast<Duration>(elapsed)) +
         QStringLiteral(" of ") + formatting::formatClock(std::chrono::duration_cast<Duration>(length));
}

}  // namespace vn::discover
