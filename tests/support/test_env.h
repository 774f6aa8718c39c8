// Helpers every test suite shares: where the generated fixtures are, temp
// folders, and running a program with an argument list.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vn::test {

// Folder of the models the build generates (tiny whisper, tiny CTC).
QString modelsDir();
QString modelPath(const QString& name);

// Folder holding the staged deliverables (varnolet_desktop, data/app.so, ...),
// and a path below it.
QString stageDir();
QString stagePath(const QString& relative);

// A path below the source tree's root, for fixtures kept in the repository.
QString sourcePath(const QString& relative);

struct ProcessResult {
  int exitCode = -1;
  bool crashed = false;
  bool timedOut = false;
  qint64 pid = 0;  // the child's process id while it ran
  QByteArray out;
  QByteArray err;
};

// Runs a program with an argument list (never a shell), waiting up to timeoutMs,
// with extraEnv added to this process's environment. For a crash, exitCode is
// the signal number.
ProcessResult run(const QString& program, const QStringList& args, int timeoutMs = 30000,
                  const QProcessEnvironment& extraEnv = {});

}  // namespace vn::test
