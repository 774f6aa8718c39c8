// The worker threads of runAll, each with its own QProcess.
#include "bench/process_pool.h"

#include <QProcess>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace vn::bench {

// Blocks until all commands have ended. Failures are listed in the order they finish, not in the
// order of the commands.
QStringList runAll(const std::vector<Command>& commands, int jobs) {
  std::atomic<size_t> next{0};
  std::mutex guard;
  QStringList failures;
  const auto work = [&] {
    // The atomic increment gives each index to exactly one worker, so a slow program holds up only
    // its own thread.
    for (size_t i = next++; i < commands.size(); i = next++) {
      QProcess process;
      process.setStandardOutputFile(QProcess::nullDevice());
      process.start(commands[i].program, commands[i].arguments);
      // Waits without a time limit; a program that could not start returns false here and is
      // reported through errorString.
      const bool ended = process.waitForFinished(-1);
      if (ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) continue;
      const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().right(400);
      const std::lock_guard lock(guard);
      failures << commands[i].program + QLatin1Char(' ') + commands[i].arguments.join(QLatin1Char(' ')).left(200) +
                      QStringLiteral(": ") + (error.isEmpty() ? process.errorString() : error);
    }
  };
  std::vector<std::thread> workers;
  // Eight jobs for three commands give three workers; an empty list still gives one, which leaves
  // its loop at once.
  const int count = std::clamp(jobs, 1, std::max(1, int(commands.size())));
  for (int i = 0; i < count; ++i) workers.emplace_back(work);
  // The workers use this function's locals by reference, so all must be joined before it returns.
  for (std::thread& w : workers) w.join();
  return failures;
}

}  // namespace vn::bench
