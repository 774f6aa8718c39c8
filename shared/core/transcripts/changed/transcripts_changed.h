// The one route for "this book's chapter transcripts changed": every writer of
// a chapter transcript file (the transcription run, the job queue, phone
// results, bundle imports, chapter edits, restarts and the start-up repair)
// calls it once the files are on disk, and it brings every cached view of
// them up to date: the words-read counts, the chapters' display lines, the
// lines of the chapter now playing and the book's completion.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <set>

namespace vn::transcripts {

// These chapters' files were written, moved or removed. An empty set still
// refreshes the book's own views (the lines now playing, the completion).
void chapterTranscriptsChanged(services::Registry& registry, const QString& bookId, const std::set<int>& chapters);
// Every chapter transcript of the book changed at once (a restart cleared
// them).
void bookTranscriptsChanged(services::Registry& registry, const QString& bookId);

// Cells computed from a book's transcript files watch this one: the route
// invalidates it, so they are computed again.
extern const services::ProviderFamily<int, QString> transcriptFilesProvider;

}  // namespace vn::transcripts
