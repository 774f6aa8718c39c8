// Entry paths, MIME tables, name rules and the two cluster rules.
#include "shared/core/sync/bundle/bundle_paths.h"

#include "shared/core/util/text/utf8.h"

#include <QChar>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vn::sync {

namespace {

using CodePoints = std::vector<char32_t>;

// Surrogate pairs become one element here, so the limits in exportFileName and cutBundleText count
// code points and not UTF-16 units.
CodePoints codePointsOf(const QString& text) {
  CodePoints out;
  out.reserve(std::size_t(text.size()));
  for (const char32_t cp : text.toUcs4()) out.push_back(cp);
  return out;
}

// A count beyond the end is clamped, giving the whole text.
QString textOf(const CodePoints& cps, std::size_t count) {
  return QString::fromUcs4(cps.data(), qsizetype(std::min(count, cps.size())));
}

bool isM(char32_t cp) {
  const auto category = QChar::category(cp);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

bool isL(char32_t cp) {
  switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other: return true;
    default: return false;
  }
}

// The viramas of six Indic scripts. A letter that follows one belongs to the same conjunct, so
// both cluster rules keep the two together.
bool isLinker(char32_t cp) {
  return cp == 0x094D || cp == 0x09CD || cp == 0x0ACD || cp == 0x0B4D || cp == 0x0C4D || cp == 0x0D4D;
}

// Code points that attach to whatever stands before them: marks, the zero-width joiner and
// non-joiner, emoji skin tones and tag characters among them.
bool isExtender(char32_t cp) {
  return isM(cp) || cp == 0x0E33 || cp == 0x0EB3 || cp == 0x200C || cp == 0x200D || cp == 0xFF9E || cp == 0xFF9F ||
         (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F);
}

// Code points that attach to what follows them, the reverse of an extender. Both cluster rules use
// this set; isTextPrefix adds more for free text.
bool isSlugPrefix(char32_t cp) {
  return cp == 0x0D4E || cp == 0x111C2 || cp == 0x111C3 || cp == 0x113D1 || cp == 0x1193F || cp == 0x11941 ||
         cp == 0x11A3A || (cp >= 0x11A84 && cp <= 0x11A89) || cp == 0x11D46 || cp == 0x11F02;
}

bool isTextPrefix(char32_t cp) {
  return (cp >= 0x0600 && cp <= 0x0605) || cp == 0x06DD || cp == 0x070F || cp == 0x0890 || cp == 0x0891 ||
         cp == 0x08E2 || cp == 0x110BD || cp == 0x110CD || isSlugPrefix(cp);
}

bool isRegionalIndicator(char32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

enum class Hangul { none, L, V, T, LV, LVT };

// Precomposed syllables come in blocks of 28, the first of each without a trailing consonant:
// 0xAC00 has offset 0 and is LV, 0xAC01 has offset 1 and is LVT.
Hangul hangulType(char32_t cp) {
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0xA960 && cp <= 0xA97C)) return Hangul::L;
  if ((cp >= 0x1160 && cp <= 0x11A7) || (cp >= 0xD7B0 && cp <= 0xD7C6)) return Hangul::V;
  if ((cp >= 0x11A8 && cp <= 0x11FF) || (cp >= 0xD7CB && cp <= 0xD7FB)) return Hangul::T;
  if (cp >= 0xAC00 && cp <= 0xD7A3) return (cp - 0xAC00) % 28 == 0 ? Hangul::LV : Hangul::LVT;
  return Hangul::none;
}

// Whether q stays in the syllable p belongs to. A leading consonant takes anything but a bare
// trailing one, while after T or LVT only another T joins, so two full syllables in a row are
// split.
bool hangulJoins(char32_t p, char32_t q) {
  const Hangul a = hangulType(p);
  const Hangul b = hangulType(q);
  if (a == Hangul::none || b == Hangul::none) return false;
  if (a == Hangul::L) return b != Hangul::T;
  if (a == Hangul::V || a == Hangul::LV) return b == Hangul::V || b == Hangul::T;
  return b == Hangul::T;  // P is T or LVT
}

// Whether the code point at `at` continues the cluster of the one before it.
bool continuesText(const CodePoints& cps, std::size_t at) {
  // Needs 1 <= at < cps.size(). cutBundleText guarantees both: it stops at 0 and returns early
  // when the text already fits.
  const char32_t p = cps[at - 1];
  const char32_t q = cps[at];
  // The line-break tests come before the extender test, because a mark after a line feed, or after
  // a lone carriage return, must not join it. CR and LF themselves stay together.
  if (p == 0x0D) return q == 0x0A;
  if (p == 0x0A) return false;
  if (isExtender(q)) return true;
  if (isTextPrefix(p) || p == 0x200D) return true;
  if (isRegionalIndicator(p) && isRegionalIndicator(q)) {
    std::size_t run = 0;
    // Flags are pairs of regional indicators, so the number of them directly before q decides. In
    // a run of four, the second sees 1 and joins, the third sees 2 and starts a new flag, the
    // fourth sees 3 and joins.
    for (std::size_t i = at; i > 0 && isRegionalIndicator(cps[i - 1]); --i) ++run;
    return run % 2 == 1;
  }
  if (isL(q)) {
    // A linker need not be the direct neighbour: the walk goes back over extenders until it meets
    // one. For a consonant, 0x094D, 0x200C and a second consonant, it passes 0x200C, finds 0x094D
    // and joins.
    for (std::size_t i = at; i > 0; --i) {
      const char32_t back = cps[i - 1];
      if (isLinker(back)) return true;
      if (!isExtender(back)) break;
    }
  }
  return hangulJoins(p, q);
}

// Splits the slug in one forward pass. Its input holds only letters, numbers, marks and the
// joining hyphens, which is why the line-break, flag and zero-width joiner rules of continuesText
// have no counterpart here. Clusters are never empty, so back().back() is valid once one exists.
std::vector<CodePoints> slugClusters(const CodePoints& cps) {
  std::vector<CodePoints> clusters;
  bool afterLinker = false;
  for (const char32_t q : cps) {
    bool joins = false;
    if (!clusters.empty()) {
      const char32_t p = clusters.back().back();
      // The hyphen is excepted after a linker so that a word ending in a virama doesn't pull the
      // separator into its last cluster.
      joins = isM(q) || q == 0x0E33 || q == 0x0EB3 || q == 0xFF9E || q == 0xFF9F || isSlugPrefix(p) ||
              (afterLinker && q != U'-') || hangulJoins(p, q);
    }
    if (joins) {
      clusters.back().push_back(q);
    } else {
      clusters.push_back({q});
    }
    // Marks between the linker and the next letter keep the state alive; any other code point that
    // isn't a linker clears it.
    afterLinker = isLinker(q) || (afterLinker && isM(q));
  }
  return clusters;
}

// Anchored at both ends, so the whole name must match and one with a directory part fails.
// "12_345.png" matches; "12_345.PNG" doesn't, since only lower case is listed.
const QRegularExpression& assetNamePattern() {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("(?:[0-9]{1,6}_[0-9]{1,9}|[0-9a-f]{16})\\.(?:jpg|jpeg|png|webp|gif|svg)")));
  return pattern;
}

}  // namespace

// Chapters with ordinals 0, 1, 2 and file ids a, b, a give [a, b], so b becomes audio number 1.
// The numbers depend on the order of the ordinals, not on their values: gaps between them leave no
// gaps here.
QStringList bundleAudioFileOrder(const std::vector<WireChapter>& chapters) {
  std::vector<const WireChapter*> ordered;
  for (const WireChapter& chapter : chapters) ordered.push_back(&chapter);
  // The stable sort keeps chapters with equal ordinals in their given order, so the same list
  // gives the same numbering each time.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const WireChapter* a, const WireChapter* b) { return a->ordinal < b->ordinal; });
  QStringList order;
  QSet<QString> seen;
  for (const WireChapter* chapter : ordered) {
    if (seen.contains(chapter->fileId)) continue;
    seen.insert(chapter->fileId);
    order.append(chapter->fileId);
  }
  return order;
}

// The comparison is exact, including letter case. An unlisted type gives none, and pathFor then
// derives no audio path.
std::optional<QString> bundleExtensionForMime(const QString& mime, WireTopology topology) {
  static const std::pair<const char*, const char*> kTable[] = {
      {"audio/mpeg", "mp3"}, {"audio/aac", "aac"},       {"audio/flac", "flac"},       {"audio/ogg", "ogg"},
      {"audio/opus", "opus"}, {"audio/wav", "wav"},      {"audio/x-ms-wma", "wma"},    {"audio/x-matroska", "mka"},
      {"audio/webm", "webm"},
  };
  if (mime == QLatin1String("audio/mp4")) {
    return topology == WireTopology::embeddedTimeline ? QStringLiteral("m4b") : QStringLiteral("m4a");
  }
  for (const auto& [type, extension] : kTable) {
    if (mime == QLatin1String(type)) return QString::fromLatin1(extension);
  }
  return std::nullopt;
}

// Not a strict inverse of bundleExtensionForMime, because several extensions share a type: "oga"
// gives "audio/ogg", which maps back to "ogg".
std::optional<QString> mimeForBundleExtension(const QString& extension) {
  static const std::pair<const char*, const char*> kTable[] = {
      {"mp3", "audio/mpeg"}, {"m4b", "audio/mp4"},         {"m4a", "audio/mp4"},  {"mp4", "audio/mp4"},
      {"aac", "audio/aac"},  {"flac", "audio/flac"},       {"ogg", "audio/ogg"},  {"oga", "audio/ogg"},
      {"opus", "audio/opus"}, {"wav", "audio/wav"},        {"wma", "audio/x-ms-wma"},
      {"mka", "audio/x-matroska"}, {"webm", "audio/webm"},
  };
  // Only one dot is dropped: ".MP3" becomes "mp3" and is found, "..mp3" becomes ".mp3" and isn't.
  QString folded = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
  folded = folded.toLower();
  for (const auto& [ext, type] : kTable) {
    if (folded == QLatin1String(ext)) return QString::fromLatin1(type);
  }
  return std::nullopt;
}

const QStringList& bundleEbookSourceExtensions() {
  static const QStringList kExtensions{QStringLiteral("epub"), QStringLiteral("mobi"), QStringLiteral("azw"),
                                       QStringLiteral("azw3"), QStringLiteral("pdf"),  QStringLiteral("txt")};
  return kExtensions;
}

bool isEbookAssetName(const QString& name) { return assetNamePattern().match(name).hasMatch(); }

// The match covers the whole id: "Com1" is a device name, "com10" and "console" are not.
bool isWindowsDeviceName(const QString& id) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("(?:con|prn|aux|nul|com[0-9]|lpt[0-9])")),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(id).hasMatch();
}

std::optional<QString> bundleEntryPathFor(const std::vector<WireChapter>& chapters, const QString& role,
                                          WireTopology topology, const BundleEntryFields& fields) {
  // Only these two roles look at the chapter tables, so for the others an empty list gives the
  // same path without indexing the book.
  const bool readsChapters = role == QLatin1String("transcript") || role == QLatin1String("audio");
  return BundleEntryPaths(readsChapters ? chapters : std::vector<WireChapter>{}, topology).pathFor(role, fields);
}

BundleEntryPaths::BundleEntryPaths(const std::vector<WireChapter>& chapters, WireTopology topology) : topology_(topology) {
  for (const WireChapter& chapter : chapters) {
    // For a repeated chapter id the first one in list order wins, whatever its ordinal; without
    // the test, insert would let the last one replace it.
    if (!ordinals_.contains(chapter.chapterId)) ordinals_.insert(chapter.chapterId, chapter.ordinal);
  }
  const QStringList order = bundleAudioFileOrder(chapters);
  for (qsizetype n = 0; n < order.size(); ++n) audioNumbers_.insert(order[n], n);
}

std::optional<QString> BundleEntryPaths::pathFor(const QString& role, const BundleEntryFields& fields) const {
  if (role == QLatin1String("transcript")) {
    if (!fields.chapterId) return std::nullopt;
    const auto ordinal = ordinals_.constFind(*fields.chapterId);
    // Ordinals from 0 to 9999 get a path. A negative or larger one is refused here, not clamped,
    // so two chapters can't be folded onto one entry.
    if (ordinal == ordinals_.cend() || *ordinal < 0 || *ordinal > kMaxBundleTranscriptOrdinal) return std::nullopt;
    return QStringLiteral("transcripts/") + QString::number(*ordinal) + QStringLiteral(".json");
  }
  if (role == QLatin1String("audio")) {
    if (!fields.fileId || !fields.mime) return std::nullopt;
    const auto n = audioNumbers_.constFind(*fields.fileId);
    const auto extension = bundleExtensionForMime(*fields.mime, topology_);
    // The audio number comes from the file id and the extension from the MIME type; if either
    // lookup fails there is no path.
    if (n == audioNumbers_.cend() || !extension) return std::nullopt;
    return QStringLiteral("audio/") + QString::number(*n) + QLatin1Char('.') + *extension;
  }
  if (role == QLatin1String("cover")) {
    const QString mime = fields.mime.value_or(QString());
    if (mime == QLatin1String("image/jpeg")) return QStringLiteral("cover.jpg");
    if (mime == QLatin1String("image/png")) return QStringLiteral("cover.png");
    if (mime == QLatin1String("image/webp")) return QStringLiteral("cover.webp");
    return std::nullopt;
  }
  if (role == QLatin1String("ebook_source")) {
    // The extension is compared as it stands, so "EPUB" is refused although "epub" is listed.
    if (!fields.sourceExt || !bundleEbookSourceExtensions().contains(*fields.sourceExt)) return std::nullopt;
    return QStringLiteral("ebook/source.") + *fields.sourceExt;
  }
  if (role == QLatin1String("ebook_document")) return QStringLiteral("ebook/document.json");
  if (role == QLatin1String("ebook_aligned")) return QStringLiteral("ebook/aligned.json");
  if (role == QLatin1String("ebook_asset")) {
    if (!fields.assetName || !isEbookAssetName(*fields.assetName)) return std::nullopt;
    return QStringLiteral("ebook/assets/") + *fields.assetName;
  }
  // Reached for a role that none of the branches above handles. Its name doesn't enter the path;
  // only the index does, from 0 to 63.
  if (fields.optionalIndex && *fields.optionalIndex >= 0 && *fields.optionalIndex < kMaxBundleOptionalFiles) {
    return QStringLiteral("x/") + QString::number(*fields.optionalIndex);
  }
  return std::nullopt;
}

QString exportFileName(const QString& title, const QString& id) {
  // A word starts with a letter or number and may carry marks after that; everything else
  // separates. "It's 5 o'clock" becomes "It-s-5-o-clock".
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}][\\p{L}\\p{N}\\p{M}]*"));
  QStringList words;
  for (auto it = word.globalMatch(title); it.hasNext();) words.append(it.next().captured());
  CodePoints slug;
  int bytes = 0;
  for (const CodePoints& cluster : slugClusters(codePointsOf(words.join(QLatin1Char('-'))))) {
    int clusterBytes = 0;
    for (const char32_t cp : cluster) clusterBytes += text::utf8Length(cp);
    // Stops at the first cluster that would pass either limit, without trying later, shorter ones,
    // so the slug stays a prefix of the joined words. Characters of four bytes hit the byte limit
    // first: 50 of them make 200 bytes, below the 60 code points.
    if (slug.size() + cluster.size() > std::size_t(kExportSlugMaxCodePoints) ||
        bytes + clusterBytes > kExportSlugMaxBytes) {
      break;
    }
    slug.insert(slug.end(), cluster.begin(), cluster.end());
    bytes += clusterBytes;
  }
  // A cut just after a separator leaves a hyphen at the end. One removal is enough, since words
  // are never empty and hyphens therefore never adjoin.
  if (!slug.empty() && slug.back() == U'-') slug.pop_back();
  const QString slugText = slug.empty() ? QStringLiteral("Book") : textOf(slug, slug.size());
  return QStringLiteral("Varnolet-") + slugText + QLatin1Char('-') + id.left(8) + QStringLiteral(".varnolet");
}

QString cutBundleText(const QString& text, int maxRunes) {
  // Must come before the conversion to size_t, where a negative count would turn into a huge one
  // and return the text uncut.
  if (maxRunes < 0) {
    throw WireRangeError(QStringLiteral("maxRunes"), QStringLiteral("must not be negative"), QString::number(maxRunes));
  }
  const CodePoints cps = codePointsOf(text);
  if (cps.size() <= std::size_t(maxRunes)) return text;
  // b is the index of the first code point to drop and moves back while that one continues a
  // cluster. For "a", "e", 0x0301 and a limit of 2, b starts at the accent, steps to 1 and the
  // result is "a".
  std::size_t b = std::size_t(maxRunes);
  while (b > 0 && continuesText(cps, b)) --b;
  // b reaches 0 when the first cluster alone passes the limit; it is then cut inside, so the
  // result isn't empty unless maxRunes is 0.
  return textOf(cps, b == 0 ? std::size_t(maxRunes) : b);
}

}  // namespace vn::sync
