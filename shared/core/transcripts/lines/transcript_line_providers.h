// The registry cells of transcript lines: a chapter's lines, the lines of the
// chapter now playing, and the index of the chapter now playing.
#pragma once

#include "shared/core/services/async_value.h"
#include "shared/core/transcripts/lines/active_chapter_index.h"
#include "shared/core/transcripts/lines/transcript_lines.h"

#include <QString>

#include <utility>

namespace vn::transcriptlines {

using ChapterKey = std::pair<QString, int>;  // book id, chapter index
using LinesNotifier = services::FutureNotifier<TranscriptLines>;

// Empty when the chapter has no transcript file; kept until the writers of
// transcript files report a change (transcripts::chapterTranscriptsChanged).
extern const services::NotifierProviderFamily<LinesNotifier, ChapterKey> chapterTranscriptProvider;
// The chapter index now playing, 0 while the book is not the one playing.
extern const services::NotifierProviderFamily<ActiveChapterIndexNotifier, QString> activeChapterIndexProvider;
// chapterTranscriptProvider of the chapter now playing (chapter 0 until known).
extern const services::ProviderFamily<services::AsyncValue<TranscriptLines>, QString> transcriptLinesProvider;

}  // namespace vn::transcriptlines
