// The engine sources the player session hands the playback engine: one per
// audio file, built from a read lease's URI, with the media tag the system's
// media controls show and the timing options the file's format needs.
#pragma once

#include "shared/core/audio/engine_source.h"
#include "shared/core/db/tables/book_chapters.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace vn::player {

// The lower-cased text after the last "." of a name; "" without one.
QString lowerExtension(const QString& name);

// "audio/mpeg", "audio/mp4", ... by extension; "application/octet-stream"
// for anything unknown.
QString audioContentTypeForName(const QString& name);

// Precise duration and timing for "audio/mpeg", "audio/aac" and
// "application/octet-stream", whose frames carry no reliable time stamps.
audio::PlaybackSourceOptions playbackSourceOptionsFor(const QString& path);

// The source of one chapter's own file; its tag id is "<bookId>#<chapterIndex>".
audio::EngineSource buildChapterAudioSource(const std::optional<QString>& author, const QString& bookId,
                                            const db::BookChapter& chapter, const std::optional<QString>& coverPath,
                                            const QUrl& uri, const QString& bookTitle);

// The source of a whole file holding every chapter; its tag id is "<bookId>#source".
audio::EngineSource buildWholeFileAudioSource(const std::optional<QString>& author, const QString& bookId,
                                              const std::optional<QString>& coverPath, const QUrl& uri,
                                              qint64 durationMs, const QString& bookTitle);

// The sources rebuilt with new book metadata, each finding its chapter again
// by its tag id; sources without a media tag stay as they are.
std::vector<audio::EngineSource> retagPlaybackSources(const std::optional<QString>& author, const QString& bookId,
                                                      const std::vector<db::BookChapter>& chapters,
                                                      const std::optional<QString>& coverPath,
                                                      const std::vector<audio::EngineSource>& current,
                                                      const QString& bookTitle);

// Whether the engine must take the new list: another length, or any position
// holding another source (every rebuilt source has a new id).
bool playbackSourcesNeedPlayerReplace(const std::vector<audio::EngineSource>& current,
                                      const std::vector<audio::EngineSource>& next);

// Whether title, author or cover differ; an absent author or cover counts as "".
bool sessionArtworkChanged(const QString& currentTitle, const std::optional<QString>& currentAuthor,
                           const std::optional<QString>& currentCover, const QString& title,
                           const std::optional<QString>& author, const std::optional<QString>& cover);

}  // namespace vn::player
