// Helpers every test suite shares.
#include "tests/support/test_env.h"

#include <QDir>
#include <QProcess>

namespace vn::test {

QString modelsDir() { return QStringLiteral(VN_TEST_MODELS_DIR); }

QString modelPath(const QString& name) { return QDir(modelsDir()).filePath(name); }

QString stageDir() { return QStringLiteral(VN_STAGE_DIR); }

QString stagePath(const QString& relative) { return QDir(stageDir()).filePath(relative); }

QString sourcePath(const QString& relative) { return QDir(QStringLiteral(VN_SOURCE_DIR)).filePath(relative); }

ProcessResult run(const QString& program, const QStringList& args, int timeoutMs, const QProcessEnvironment& extraEnv) {
  ProcessResult result;
  QProcess process;
  // An environment set on a QProcess replaces the inherited one, so the extra variables are laid
  // over a full copy; alone they would leave the child without PATH.
  if (!extraEnv.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extraEnv);
    process.setProcessEnvironment(env);
  }
  process.start(program, args);
  if (!process.waitForStarted(timeoutMs)) {
    // A program that did not start keeps exitCode -1, with the reason in err.
    result.err = process.errorString().toUtf8();
    return result;
  }
  result.pid = process.processId();
  // A program that reads its input gets end-of-file here instead of waiting until the timeout.
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    // The kill below makes crashed true as well, so timedOut is what tells a timeout from a real
    // crash.
    result.timedOut = true;
    process.kill();
    process.waitForFinished(2000);
  }
  result.crashed = process.exitStatus() == QProcess::CrashExit;
  result.exitCode = process.exitCode();
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

}  // namespace vn::test
