// Thread counts of transcription calls.
#include "shared/core/whisper/engine_threads.h"

#include <QThread>

#include <algorithm>

namespace vn::whisper {

// Derives thread counts from the processor count: 6 processors give 4 threads, 12 give 6 and 32
// give 8.
int whisperThreadsFor(int processors, bool /*gpu*/) { return std::clamp(processors / 2, 4, 8); }

int engineThreadCount(bool gpu) { return whisperThreadsFor(QThread::idealThreadCount(), gpu); }

// Never below one thread.
int speedTestThreadCount() { return std::max(1, QThread::idealThreadCount()); }

}  // namespace vn::whisper
