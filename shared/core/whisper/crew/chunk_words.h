// Turning the bridge's word records of one window into the crew's words.
#pragma once

#include "shared/core/whisper/crew/crew_messages.h"
#include "shared/core/whisper/varnolet_ffi.h"

#include <QString>

#include <vector>

namespace vn::whisper {

// Each record's text trimmed; empty texts and special tokens are dropped;
// times move by `startMs` into the chapter.
std::vector<PieceWord> mapChunkWords(const std::vector<VnWordRecord>& records, qint64 startMs);

}  // namespace vn::whisper
