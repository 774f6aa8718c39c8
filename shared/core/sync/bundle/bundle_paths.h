// Where each file lives inside a .varnolet bundle, the audio MIME tables the
// paths rely on, the names an e-book asset and an id may have, the default
// file name of an exported bundle, and the cut of a text to a number of code
// points that never splits a character from its marks.
#pragma once

#include "shared/core/sync/wire_records.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vn::sync {

// The fields a role's path is derived from; each role reads only its own.
struct BundleEntryFields {
  std::optional<QString> chapterId;
  std::optional<QString> fileId;
  std::optional<QString> mime;
  std::optional<QString> sourceExt;
  std::optional<QString> assetName;
  std::optional<int> optionalIndex;
};

// The entry path of a file of `role`, or none when none can be derived:
// "transcripts/<ordinal>.json", "audio/<n>.<ext>", "cover.<jpg|png|webp>",
// "ebook/source.<ext>", "ebook/document.json", "ebook/aligned.json",
// "ebook/assets/<name>", and "x/<i>" for the optional files of other roles.
std::optional<QString> bundleEntryPathFor(const std::vector<WireChapter>& chapters, const QString& role,
                                          WireTopology topology, const BundleEntryFields& fields = {});

// The same paths for many files of one book: the chapters are read once, so
// placing every file of a book of thousands of chapters costs time in
// proportion to the files, not to files times chapters.
class BundleEntryPaths {
 public:
  BundleEntryPaths(const std::vector<WireChapter>& chapters, WireTopology topology);
  std::optional<QString> pathFor(const QString& role, const BundleEntryFields& fields = {}) const;

 private:
  // The ordinal of the first chapter of each id, the audio number of each file id.
  QHash<QString, qint64> ordinals_;
  QHash<QString, qsizetype> audioNumbers_;
  WireTopology topology_;
};

// The file ids of the chapters in ordinal order, each at its first
// occurrence: the numbering of the audio entries.
QStringList bundleAudioFileOrder(const std::vector<WireChapter>& chapters);

// "audio/mp4" is "m4b" in an embedded timeline and "m4a" otherwise.
std::optional<QString> bundleExtensionForMime(const QString& mime, WireTopology topology);
// With or without one leading dot, any letter case.
std::optional<QString> mimeForBundleExtension(const QString& extension);

// The six e-book source extensions a bundle may carry, lower case.
const QStringList& bundleEbookSourceExtensions();

// "^(?:[0-9]{1,6}_[0-9]{1,9}|[0-9a-f]{16})\.(?:jpg|jpeg|png|webp|gif|svg)$".
bool isEbookAssetName(const QString& name);
// CON, PRN, AUX, NUL, COM0-9 or LPT0-9 in any letter case, as a whole id.
bool isWindowsDeviceName(const QString& id);

// "Varnolet-<slug>-<first 8 of id>.varnolet": the title's words joined by
// "-", cut to 60 code points and 200 UTF-8 bytes at a cluster boundary;
// "Book" when the title has no letter or number.
QString exportFileName(const QString& title, const QString& id);

// The text, shortened to at most `maxRunes` code points at a cluster
// boundary (or cut hard when the first cluster alone is longer). Throws
// WireRangeError ("maxRunes") for a negative count.
QString cutBundleText(const QString& text, int maxRunes);

inline constexpr int kMaxBundleTranscriptOrdinal = 9999;
inline constexpr int kMaxBundleOptionalFiles = 64;
inline constexpr int kExportSlugMaxCodePoints = 60;
inline constexpr int kExportSlugMaxBytes = 200;

}  // namespace vn::sync
