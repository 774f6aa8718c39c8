// Whole-process runs of other programs for the benchmarks: some programs
// started at once, each with its argument list (never a shell), timed from
// the first start to the last exit, with the processor time the kernel
// counted for each.
#pragma once

#include "bench/process_pool.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace vn::bench {

struct ChildRuns {
  qint64 wallMs = 0;  // from the first start to the last exit
  qint64 cpuMs = 0;   // user + system of every program, summed
  std::vector<QByteArray> outputs;  // each program's standard output, in order
  bool cut = false;  // the limit passed and the programs still running were killed
};

// Starts every command at once and waits for all of them. Their standard
// error goes to files in `logFolder`; a program that cannot start or ends
// with another exit code than 0 throws std::runtime_error with the end of its
// error output. With a limit, the programs still running when it passes are
// killed and the runs come back cut, with the wall time up to then and no
// outputs.
ChildRuns runTogether(const std::vector<Command>& commands, const QString& logFolder,
                      std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace vn::bench
