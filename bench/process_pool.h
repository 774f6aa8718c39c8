// Runs many programs at once: a fixed number of workers, each starting one
// program at a time with its argument list (never a shell) and waiting for it.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vn::bench {

struct Command {
  QString program;
  QStringList arguments;
};

// Runs every command with at most `jobs` at once; the commands that did not
// end with exit code 0, as "<program> <first argument...>: <error output>".
QStringList runAll(const std::vector<Command>& commands, int jobs);

}  // namespace vn::bench
