// Runs the test program as a child that is stopped after it told its folder.
#include "tests/support/stopped_child.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace vn::test {

namespace {

constexpr char kFolderLine[] = "folder ";

// The path of the first complete "folder <path>" line, or none yet.
QString toldFolder(const QByteArray& out) {
  const qsizetype at = out.indexOf(kFolderLine);
  if (at < 0) return {};
  // sizeof counts the literal's closing zero, so one is taken off: 8 - 1 = 7 characters are
  // skipped.
  const qsizetype start = at + qsizetype(sizeof kFolderLine) - 1;
  const qsizetype end = out.indexOf('\n', start);
  // Without its newline the path may still be arriving: "folder /tmp/a" can be the head of "folder
  // /tmp/abc".
  return end < 0 ? QString() : QString::fromUtf8(out.mid(start, end - start));
}

}  // namespace

QString stoppedChildFolder(const char* variable, const char* value, const QString& filter, ChildStop stop) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
  if (!child.waitForStarted(30000)) {
    ADD_FAILURE() << "the child did not start: " << child.errorString().toStdString();
    return {};
  }
  QByteArray out;
  QString folder;
  // Output is gathered across reads because a line can be split between them.
  while ((folder = toldFolder(out)).isEmpty() && child.state() == QProcess::Running) {
    if (!child.waitForReadyRead(60000)) break;
    out += child.readAllStandardOutput();
  }
  // A child that has already ended may have left its last output unread; a path found above is
  // kept.
  out += child.readAllStandardOutput();
  if (folder.isEmpty()) folder = toldFolder(out);
  if (folder.isEmpty()) {
    child.kill();
    child.waitForFinished(30000);
    ADD_FAILURE() << "the child never told its folder\n"
                  << out.toStdString() << child.readAllStandardError().toStdString();
    return {};
  }
  if (stop == ChildStop::kill) child.kill();  // SIGKILL
  EXPECT_TRUE(child.waitForFinished(60000)) << "the child did not end";
  // A child ended by a signal counts as CrashExit, whether killed here or crashing by itself. One
  // that exits normally fails the case, yet its folder is still returned so the caller can remove
  // it.
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
  return folder;
}

RemovedAtEnd::~RemovedAtEnd() {
  if (!path.isEmpty()) QDir(path).removeRecursively();
}

}  // namespace vn::test
