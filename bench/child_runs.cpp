// posix_spawn and wait4: the kernel's own accounting of each finished child.
#include "bench/child_runs.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

// Starts all commands with their output going to numbered files, then waits for them one by one in
// the order they were started, summing the processor time wait4 reports. The first failure is kept
// until every child has been waited for. One cut flag passes through reap from child to child:
// once the limit sets it, each later child is killed without further polling, and the outputs are
// dropped.
extern char** environ;

namespace vn::bench {

namespace {

qint64 msOf(const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; }

QString describe(const Command& command) {
  return command.program + QLatin1Char(' ') + command.arguments.join(QLatin1Char(' ')).left(300);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Started {
  pid_t pid = 0;
  QString out;
  QString err;
};

// Files take the output because nobody reads while the children run: a pipe could fill and block
// one child while the parent waits for another.
Started spawn(const Command& command, const QString& logFolder, int serial) {
  Started started;
  started.out = logFolder + QStringLiteral("/run-%1.out").arg(serial);
  started.err = logFolder + QStringLiteral("/run-%1.err").arg(serial);
  const QByteArray out = QFile::encodeName(started.out);
  const QByteArray err = QFile::encodeName(started.err);
  std::vector<QByteArray> words{QFile::encodeName(command.program)};
  for (const QString& argument : command.arguments) words.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  // argv points into the buffers of `words`, which must stay alive and unchanged until the spawn
  // call.
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Returns the error number itself, so strerror below gets this value and not errno.
  const int failed = posix_spawnp(&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    throw std::runtime_error((QStringLiteral("cannot start ") + describe(command) + QStringLiteral(": ") +
                              QString::fromLocal8Bit(std::strerror(failed)))
                                 .toStdString());
  }
  return started;
}

// Waits for the child; once the limit has passed, for it or for an earlier
// child, kills it first.
pid_t reap(pid_t pid, int& status, rusage& usage, const QElapsedTimer& wall,
           std::optional<std::chrono::milliseconds> limit, bool& cut) {
  pid_t ended = -1;
  while (limit && !cut) {
    ended = wait4(pid, &status, WNOHANG, &usage);
    if (ended == pid || (ended < 0 && errno != EINTR)) return ended;
    // The clock started before the first child, so the limit is shared: with 10 s, a child first
    // waited for after 9 s has 1 s left.
    if (wall.elapsed() >= limit->count()) {
      cut = true;
      break;
    }
    usleep(20000);
  }
  // The child has not been waited for yet, so its pid cannot have passed to another process, even
  // if it has already ended.
  if (cut) kill(pid, SIGKILL);
  do {
    ended = wait4(pid, &status, 0, &usage);
  } while (ended < 0 && errno == EINTR);
  return ended;
}

}  // namespace

ChildRuns runTogether(const std::vector<Command>& commands, const QString& logFolder,
                      std::optional<std::chrono::milliseconds> limit) {
  // Kept across calls, so later runs in the same folder get new file names.
  static int serial = 0;
  ChildRuns runs;
  std::vector<Started> started;
  QElapsedTimer wall;
  wall.start();
  for (const Command& command : commands) started.push_back(spawn(command, logFolder, ++serial));
  QString failure;
  for (std::size_t i = 0; i < started.size(); ++i) {
    int status = 0;
    rusage usage{};
    const bool wasCut = runs.cut;
    const pid_t ended = reap(started[i].pid, status, usage, wall, limit, runs.cut);
    // Taken once, at the child whose wait crossed the limit; reaping the others does not move it.
    if (runs.cut && !wasCut) runs.wallMs = wall.elapsed();
    // Added before the cut check, so killed programs count too.
    runs.cpuMs += msOf(usage.ru_utime) + msOf(usage.ru_stime);
    // A killed child would otherwise be reported as a failure with signal 9.
    if (runs.cut) continue;
    const bool ok = ended == started[i].pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // First in command order, not in time: if commands 0 and 2 fail, 0 is named.
    if (!ok && failure.isEmpty()) {
      const QString why = WIFSIGNALED(status) ? QStringLiteral("signal %1").arg(WTERMSIG(status))
                                              : QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
      failure = describe(commands[i]) + QStringLiteral(" ended with ") + why + QStringLiteral(": ") +
                QString::fromLocal8Bit(readAll(started[i].err)).trimmed().right(600);
    }
  }
  if (runs.cut) {
    for (const Started& one : started) {
      QFile::remove(one.out);
      QFile::remove(one.err);
    }
    return runs;
  }
  runs.wallMs = wall.elapsed();
  if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
  for (const Started& one : started) {
    runs.outputs.push_back(readAll(one.out));
    QFile::remove(one.out);
    QFile::remove(one.err);
  }
  return runs;
}

}  // namespace vn::bench
