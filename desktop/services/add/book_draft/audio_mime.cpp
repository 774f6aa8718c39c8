// The MIME type of an audio file.
#include "desktop/services/add/book_draft/audio_mime.h"

#include <QStringList>

#include "shared/core/storage/path_name.h"

namespace vn::bookdraft {

// Picks the type in two passes. The container names come first, split at commas, and the first
// piece with a known type decides; the path's extension is used when none of them is known. For
// "mov,mp4,m4a" the piece "mov" already gives audio/mp4, and a container "flac" gives audio/flac
// even for a path ending in .mp3. When neither pass knows the format the result is none.
std::optional<QString> audioMimeOf(const QString& path, const std::optional<QString>& codecName,
                                   const std::optional<QString>& containerName) {
  const QString extension = storage::pathExtension(path);
  if (containerName) {
    for (const QString& raw : containerName->toLower().split(QLatin1Char(','))) {
      const QString piece = raw.trimmed();
      if (piece == QLatin1String("mp3")) return QStringLiteral("audio/mpeg");
      if (piece == QLatin1String("mov") || piece == QLatin1String("mp4")) return QStringLiteral("audio/mp4");
      if (piece == QLatin1String("flac")) return QStringLiteral("audio/flac");
      if (piece == QLatin1String("wav")) return QStringLiteral("audio/wav");
      if (piece == QLatin1String("aac")) return QStringLiteral("audio/aac");
      if (piece == QLatin1String("ogg")) {
        // The codec matters for Ogg alone, where Opus sound has a type of its own.
        return codecName && codecName->toLower() == QLatin1String("opus") ? QStringLiteral("audio/opus")
                                                                           : QStringLiteral("audio/ogg");
      }
      if (piece == QLatin1String("asf")) return QStringLiteral("audio/x-ms-wma");
      // Both names can stand for the same container, so the extension settles which of the two
      // types it gets.
      if (piece == QLatin1String("matroska") || piece == QLatin1String("webm")) {
        return extension == QLatin1String("webm") ? QStringLiteral("audio/webm") : QStringLiteral("audio/x-matroska");
      }
    }
  }
  // The codec is not looked at here, so a .ogg path without a container name gives audio/ogg even
  // when the codec is "opus".
  static const QList<std::pair<QStringList, QString>> kByExtension{
      {{"mp3"}, "audio/mpeg"},       {{"m4a", "m4b", "mp4"}, "audio/mp4"}, {{"aac"}, "audio/aac"},
      {{"flac"}, "audio/flac"},      {{"ogg"}, "audio/ogg"},               {{"opus"}, "audio/opus"},
      {{"wav"}, "audio/wav"},        {{"wma"}, "audio/x-ms-wma"},          {{"mka"}, "audio/x-matroska"},
      {{"webm"}, "audio/webm"},
  };
  for (const auto& [extensions, mime] : kByExtension) {
    if (extensions.contains(extension)) return mime;
  }
  return std::nullopt;
}

}  // namespace vn::bookdraft
