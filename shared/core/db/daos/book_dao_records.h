// The value records that BookDao takes and returns besides table rows: chapters
// found in an audio container, chapter moves after a copy or a relink, the
// input and result of an append, and the optional values of some updates.
#pragma once

#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/tables/audio_sources.h"
#include "shared/core/db/tables/book_chapters.h"

namespace vn::db {

// One chapter found inside an audio container: its title (never empty) and
// its stretch of the file in milliseconds.
struct InspectedAudioChapter {
  QString title{};
  qint64 startMs = 0;
  qint64 endMs = 0;
  bool operator==(const InspectedAudioChapter&) const = default;
};

// Where one chapter of a managed import now lives: the copy in the books
// folder and the chapter's measured length.
struct OwnedAudioSourceReplacement {
  QString chapterId{};
  QString ownedPath{};
  qint64 durationMs = 0;
  bool operator==(const OwnedAudioSourceReplacement&) const = default;
};

// What one chapter is relinked to: the new audio source (with at least its
// id, kind and locator) and the new file's name or path, of which the chapter
// keeps the last component.
struct ReferencedAudioSourceReplacement {
  QString chapterId{};
  AudioSourceRecordsCompanion source{};
  QString displayName{};
  bool operator==(const ReferencedAudioSourceReplacement&) const = default;
};

// One audio file to append to a book: its source row and the chapters that play from it.
struct ReferencedChapterAppendInput {
  std::vector<BookChaptersCompanion> chapters{};
  AudioSourceRecordsCompanion source{};
};

struct ReferencedChapterAppendResult {
  qint64 appendedChapters = 0;
  // The proposed source ids of the files that were already in the library
  // (or earlier in the same list) and so were not appended.
  std::set<QString> skippedSourceIds{};
  bool operator==(const ReferencedChapterAppendResult&) const = default;
};

// The optional values of BookDao::updateMetadata; each one given is written,
// the paths as their last component.
struct BookMetadataUpdate {
  std::optional<QString> audioPath{};
  std::optional<QString> coverPath{};
  std::optional<qint64> durationMs{};
  std::optional<qint64> releaseYear{};
};

// The optional values of AudioSourceDao::updateAudioSourceState; each one given replaces its column.
struct AudioSourceStateUpdate {
  std::optional<QString> fingerprint{};
  std::optional<QString> refreshedLocator{};
  std::optional<QString> revision{};
  std::optional<qint64> sizeBytes{};
};

// What a first inspection of an audio source found, in the order the
// inspection service hands it over.
struct InspectedAudioSource {
  bool allowTopologyUpdate = false;  // whether the chapters may be rebuilt
  QString derivedTitle{};            // the title made from the sources' file names
  QString bookId{};
  qint64 probedDurationMs = 0;  // the whole file
  std::vector<InspectedAudioChapter> containerChapters{};
  std::optional<QString> coverPath{};    // embedded or beside the file
  std::optional<QString> fingerprint{};  // the source's content fingerprint
  std::optional<QString> tagAuthor{};
  std::optional<QString> tagGenre{};
  std::optional<qint64> tagReleaseYear{};
  std::optional<QString> tagDescription{};
  std::optional<QString> tagTitle{};
  QString displayName{};  // the source's file name
  QString sourceId{};
};

}  // namespace vn::db
