// Sound captions: words in square brackets and words made of music notes,
// which the recogniser writes for music. Music-note words become "[Music]"
// or go, after the run's caption setting.
#pragma once

#include "shared/core/transcripts/transcript_word.h"

#include <QString>

namespace vn::transcripts {

inline constexpr char kMusicCaption[] = "[Music]";

// At least one note symbol (U+2669-U+266F, U+1D100-U+1D1FF, U+1F3B5,
// U+1F3B6, U+1F3BC) and otherwise only white space, punctuation and the
// variation selectors U+FE0E and U+FE0F.
bool isMusicNotes(const QString& text);
// After leading white space, starts with "[" or is music notes.
bool isSoundCaption(const QString& text);
// Entries that are not sound captions (entries that are not word objects,
// or whose "w" is not a string, count as heard).
int countHeardWords(const TranscriptWords& words);
// Music-note words as "[Music]" with their other members kept
// (`captionSounds` on), or left out (off).
TranscriptWords captionSoundWords(TranscriptWords words, bool captionSounds);

}  // namespace vn::transcripts
