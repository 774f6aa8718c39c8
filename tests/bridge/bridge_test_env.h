// Helpers of the bridge tests: where the staged library, probe, child and fake
// back ends are, running them as child processes, and reading the session log.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/test_env.h"

namespace vn::bridge::test {

QString stagedFile(const QString& name);
QString bridgeLibrary();
QString childProgram();
QString fakeBackend(const QString& folder, const QString& file);
QString tinyModel();

using ChildRun = vn::test::ProcessResult;

// Runs the bridge child on a library with the given commands. Core files are
// switched off for this process and its children, as children crash on purpose.
ChildRun runBridgeChild(const QString& library, const QStringList& commands, const QProcessEnvironment& extraEnv = {});

// "key=value" lines of a child's output.
QString outputValue(const ChildRun& run, const QString& key);

// The lines of native_session.log in a folder, each with its CR LF (none when
// the file is missing).
QList<QByteArray> readSessionLog(const QString& folder);

// A folder holding a copy of the bridge with links to whisper and ggml beside
// it, plus the given back-end files, so the bridge finds only those.
QString makeBridgeFolder(const QTemporaryDir& dir, const QStringList& backendFiles);

}  // namespace vn::bridge::test
