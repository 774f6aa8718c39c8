// Turning the bridge's word records of one window into the crew's words.
#pragma once

#include "shared/core/whisper/crew/crew_messages.h"
#include "shared/core/whisper/varnolet_ffi.h"

#include <QString>

#include <vector>

namespace vn::whisper {

// Whisper's own tokens, such as [_BEG_], [_TT_150] or [BLANK_AUDIO]; a
// mixed-case caption such as [Music] is not one.
bool isWhisperSpecialToken(const QString& text);

// Each record's text trimmed; empty texts and special tokens are dropped;
// times move by `startMs` into the chapter.
std::vector<PieceWord> mapChunkWords(const std::vector<VnWordRecord>& records, qint64 startMs);

}  // namespace vn::whisper
