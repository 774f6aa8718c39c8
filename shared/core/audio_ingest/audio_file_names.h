// Small pure rules over audio file names and probe tags: which names are
// importable audio, which are copy-protected audiobooks, a book's title from
// its files or tags, and the chapter titles of a book whose chapters are files.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vn::audioingest {

struct AudioProbe;

// mp3, m4a, m4b, ... (17, lower case, without the dot).
const QStringList& importableAudioExtensions();
// aax, aaxc, aa, m4p.
const QStringList& drmProtectedAudioExtensions();

// The extension is importable, or a MIME type is given that begins with "audio/".
bool isSupportedAudioFileName(const QString& name, const std::optional<QString>& mimeType = std::nullopt);
bool isDrmProtectedAudioFileName(const QString& name);

// The album tag; else, for a book of one file only, the title tag.
std::optional<QString> bookTitleFromProbe(const AudioProbe& probe, int audioFileCount);

// The common beginning of the names' stems without its trailing separators and
// number, else the first stem, else "Audiobook"; never empty.
QString titleFromAudioDisplayNames(const QStringList& names);

// One title per file: the tag titles when they are all present, distinct and
// not the book's title; else names cleaned from the file names.
QStringList chapterTitlesForFiles(const QString& bookTitle, const QStringList& fileNames,
                                  const std::vector<std::optional<QString>>& tagTitles);

}  // namespace vn::audioingest
