// Engine sources, media tags and their rebuilding.
#include "shared/core/player/engine_sources.h"

#include "shared/core/util/uuid/uuid_v4.h"

#include <QHash>

namespace vn::player {

using audio::EngineSource;
using audio::MediaTag;

namespace {

// Turns a book's files into engine sources and rebuilds them when the book's metadata changes. The
// tag id links the two: the builders write the chapter index or the whole-file suffix into it, and
// retagging reads it back to choose the builder and the chapter. Every build draws a new source
// id, and comparing those ids position by position tells whether the engine needs the new list.
const QString kOctetStream = QStringLiteral("application/octet-stream");
// Not a number on purpose of the id format: trailingIndex() finds no chapter index in "b1#source".
const QString kWholeFileSuffix = QStringLiteral("#source");

std::optional<QUrl> coverUri(const std::optional<QString>& coverPath) {
  if (!coverPath || coverPath->isEmpty()) return std::nullopt;
  return QUrl::fromLocalFile(*coverPath);
}

// Zero and negative lengths count as unknown. Retagging passes an absent duration back in as 0,
// which becomes absent again here.
std::optional<std::chrono::milliseconds> tagDuration(qint64 ms) {
  if (ms < 1) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

// Chapter index 3 of book "b1" gets the id "b1#3". trailingIndex() parses this form, so the two
// must change together.
MediaTag chapterMediaItem(const std::optional<QString>& author, const QString& bookId, const db::BookChapter& chapter,
                          const std::optional<QString>& coverPath, const QString& bookTitle) {
  return MediaTag{bookId + '#' + QString::number(chapter.chapterIndex),
                  chapter.title,
                  bookTitle,
                  author,
                  tagDuration(chapter.durationMs),
                  coverUri(coverPath),
                  true};
}

// The path part of a lease URI, whatever its scheme.
QString uriPath(const QUrl& uri) { return uri.isLocalFile() ? uri.toLocalFile() : uri.path(); }

// Reads from the last '#', so one inside the book id does no harm: "a#b#12" gives 12. An id
// without '#', or with something other than a number after it, gives none.
std::optional<qint64> trailingIndex(const QString& tagId) {
  const int hash = tagId.lastIndexOf('#');
  if (hash < 0) return std::nullopt;
  bool ok = false;
  const qint64 index = tagId.mid(hash + 1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return index;
}

// Keeps the URI and renews the tag, so the source still plays the same file.
EngineSource retagUriSource(const std::optional<QString>& author, const QString& bookId,
                            const std::vector<db::BookChapter>& chapters, const std::optional<QString>& coverPath,
                            const EngineSource& source, const QString& title) {
  if (!source.tag) return source;
  // Tested before the chapter lookup, which would find no index in this id and tag the whole file
  // as the first chapter.
  if (source.tag->id.endsWith(kWholeFileSuffix)) {
    // The length comes from the old tag, as no single chapter states that of the whole file.
    const qint64 duration = source.tag->duration ? source.tag->duration->count() : 0;
    return buildWholeFileAudioSource(author, bookId, coverPath, source.uri, duration, title);
  }
  if (chapters.empty()) return source;
  // The first chapter is the fallback when the id carries no index or no chapter has that index
  // any more.
  const db::BookChapter* chapter = &chapters.front();
  if (const auto index = trailingIndex(source.tag->id)) {
    for (const auto& c : chapters) {
      // Compares the stored chapterIndex, not the position in the list, so gaps in the numbering
      // do not matter.
      if (c.chapterIndex == *index) {
        chapter = &c;
        break;
      }
    }
  }
  return buildChapterAudioSource(author, bookId, *chapter, coverPath, source.uri, title);
}

}  // namespace

// "Book.M4B" gives "m4b" and "name." gives "". Given a path, a dot in a folder name can be the
// last one: "/a.b/file" gives "b/file", which matches no known type.
QString lowerExtension(const QString& name) {
  const int dot = name.lastIndexOf('.');
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString audioContentTypeForName(const QString& name) {
  static const QHash<QString, QString> kTypes{
      {"mp3", "audio/mpeg"}, {"mp2", "audio/mpeg"},        {"m4a", "audio/mp4"},         {"m4b", "audio/mp4"},
      {"mp4", "audio/mp4"},  {"aac", "audio/aac"},         {"flac", "audio/flac"},       {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},  {"opus", "audio/ogg"},        {"wav", "audio/wav"},         {"aif", "audio/aiff"},
      {"aiff", "audio/aiff"}, {"webm", "audio/webm"},      {"mka", "audio/x-matroska"}, {"mkv", "audio/x-matroska"},
      {"wma", "audio/x-ms-wma"}};
  return kTypes.value(lowerExtension(name), kOctetStream);
}

audio::PlaybackSourceOptions playbackSourceOptionsFor(const QString& path) {
  const QString type = audioContentTypeForName(path);
  // The unknown type is included, so a file whose format cannot be told gets the same options as
  // an MP3.
  return {type == QLatin1String("audio/mpeg") || type == QLatin1String("audio/aac") || type == kOctetStream};
}

EngineSource buildChapterAudioSource(const std::optional<QString>& author, const QString& bookId,
                                     const db::BookChapter& chapter, const std::optional<QString>& coverPath,
                                     const QUrl& uri, const QString& bookTitle) {
  const QString path = uriPath(uri);
  // A URI without a telling extension (a content URI): the stored file name says the format.
  const QString optionsFrom = audioContentTypeForName(path) == kOctetStream ? chapter.audioPath : path;
  // The new id makes playbackSourcesNeedPlayerReplace() see a changed source even when URI and tag
  // came out the same.
  return EngineSource{uuid::uuidV4(), uri, chapterMediaItem(author, bookId, chapter, coverPath, bookTitle),
                      playbackSourceOptionsFor(optionsFrom)};
}

EngineSource buildWholeFileAudioSource(const std::optional<QString>& author, const QString& bookId,
                                       const std::optional<QString>& coverPath, const QUrl& uri, qint64 durationMs,
                                       const QString& bookTitle) {
  // The book title also takes the place a chapter title has in a chapter's tag.
  MediaTag tag{bookId + kWholeFileSuffix, bookTitle, bookTitle, author, tagDuration(durationMs), coverUri(coverPath),
               true};
  // There is no stored file name to fall back on here, so a URI without a known extension gets the
  // options of the unknown type.
  return EngineSource{uuid::uuidV4(), uri, std::move(tag), playbackSourceOptionsFor(uriPath(uri))};
}

// The result has the length and order of the current list, so position i still plays the same
// file.
std::vector<EngineSource> retagPlaybackSources(const std::optional<QString>& author, const QString& bookId,
                                               const std::vector<db::BookChapter>& chapters,
                                               const std::optional<QString>& coverPath,
                                               const std::vector<EngineSource>& current, const QString& bookTitle) {
  std::vector<EngineSource> next;
  next.reserve(current.size());
  for (const auto& source : current) next.push_back(retagUriSource(author, bookId, chapters, coverPath, source, bookTitle));
  return next;
}

// Sources that retagging passed through untouched keep their ids, so a list made only of those
// needs no replacement.
bool playbackSourcesNeedPlayerReplace(const std::vector<EngineSource>& current, const std::vector<EngineSource>& next) {
  if (current.size() != next.size()) return true;
  for (size_t i = 0; i < current.size(); ++i) {
    if (current[i].id != next[i].id) return true;
  }
  return false;
}

bool sessionArtworkChanged(const QString& currentTitle, const std::optional<QString>& currentAuthor,
                           const std::optional<QString>& currentCover, const QString& title,
                           const std::optional<QString>& author, const std::optional<QString>& cover) {
  return currentTitle != title || currentAuthor.value_or(QString()) != author.value_or(QString()) ||
         currentCover.value_or(QString()) != cover.value_or(QString());
}

}  // namespace vn::player
