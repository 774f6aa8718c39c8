// How many threads one transcription call gets.
#pragma once

namespace vn::whisper {

// Half the logical processors, at least 4 and at most 8; `gpu` does not
// change it.
int whisperThreadsFor(int processors, bool gpu);
// whisperThreadsFor over this machine's logical processors.
int engineThreadCount(bool gpu = false);

}  // namespace vn::whisper
