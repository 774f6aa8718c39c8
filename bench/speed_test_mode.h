// crew_bench --speed-test: the application's own speed test on this PC's
// processor, with a model file of one's own standing in for the model it plans.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace vn::bench {

// Runs the test over `samples` (16 kHz mono; empty: the bundled sample) with
// `threads` processor threads for one piece, and prints JSON lines: the
// sample (with the wall time of the one-thread hearing that gives its
// words), one per candidate its rigs timed, then the saved setup or the
// problem with the test's own wall time. Throws when the sample cannot be
// read or the model cannot transcribe it.
QCoro::Task<void> speedTest(QString model, std::vector<float> samples, int threads);

}  // namespace vn::bench
