// Reading the members of a transcript word leniently, as the filters and
// the line breaker need them.
#pragma once

#include "shared/core/transcripts/transcript_word.h"

#include <QString>

namespace vn::transcripts {

// "w" when it is a string, else empty.
QString wordText(const TranscriptWord& word);
// "s" or "e" as whole milliseconds: a number with its fraction cut off, a
// numeric text likewise, anything else 0.
qint64 wordMs(const TranscriptWord& word, const char* key);

}  // namespace vn::transcripts
