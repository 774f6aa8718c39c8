// How many threads one transcription call gets.
#pragma once

namespace vn::whisper {

// Half the logical processors, at least 4 and at most 8; `gpu` does not
// change it.
int whisperThreadsFor(int processors, bool gpu);
// whisperThreadsFor over this machine's logical processors.
int engineThreadCount(bool gpu = false);
// The threads a speed test shares among the pieces it tries at once on the
// processor: every logical processor, so that its candidates reach this
// machine's fastest split of lanes and threads.
int speedTestThreadCount();

}  // namespace vn::whisper
