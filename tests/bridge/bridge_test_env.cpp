// Bridge test helpers.
#include "tests/bridge/bridge_test_env.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::bridge::test {

// Locates the files the bridge tests need, runs the child program on a chosen library, and turns
// what it leaves behind into values a test can compare. A test usually builds a command list,
// passes it to runBridgeChild, then reads the child's output with outputValue and its log with
// readSessionLog. Paths come from the stage directory or from beside the test program.
QString stagedFile(const QString& name) { return QDir(vn::test::stageDir()).filePath(name); }

QString bridgeLibrary() { return stagedFile(QStringLiteral("libvarnolet.so")); }

QString childProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vn_bridge_child"));
}

QString fakeBackend(const QString& folder, const QString& file) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fake-backends/%1/%2").arg(folder, file));
}

QString tinyModel() { return vn::test::modelPath(QStringLiteral("tiny-whisper.bin")); }

ChildRun runBridgeChild(const QString& library, const QStringList& commands, const QProcessEnvironment& extraEnv) {
  const rlimit noCore{0, 0};
  // Resource limits are inherited, so setting it here, before the start, covers the child.
  setrlimit(RLIMIT_CORE, &noCore);
  return vn::test::run(childProgram(), QStringList{library} + commands, 30000, extraEnv);
}

QString outputValue(const ChildRun& run, const QString& key) {
  const QString prefix = key + QLatin1Char('=');
  for (const QByteArray& line : run.out.split('\n')) {
    const QString text = QString::fromUtf8(line);
    // The first matching line wins, so a key printed twice shows only its first value.
    if (text.startsWith(prefix)) return text.mid(prefix.size());
  }
  return {};
}

QList<QByteArray> readSessionLog(const QString& folder) {
  QList<QByteArray> lines;
  QFile file(QDir(folder).filePath(QStringLiteral("native_session.log")));
  if (!file.open(QIODevice::ReadOnly)) return lines;
  const QByteArray all = file.readAll();
  qsizetype from = 0;
  while (from < all.size()) {
    const qsizetype crlf = all.indexOf("\r\n", from);
    // A tail without CR LF is kept as a line of its own, so callers can notice an incomplete line.
    const qsizetype end = crlf < 0 ? all.size() : crlf + 2;
    lines << all.mid(from, end - from);
    from = end;
  }
  return lines;
}

QString makeBridgeFolder(const QTemporaryDir& dir, const QStringList& backendFiles) {
  const QString folder = dir.path();
  // The bridge is copied, not linked, so its resolved path stays in this folder and not in the
  // stage directory.
  QFile::copy(bridgeLibrary(), QDir(folder).filePath(QStringLiteral("libvarnolet.so")));
  for (const char* dependency : {"libwhisper.so.1", "libggml.so.0", "libggml-base.so.0"}) {
    const QString name = QString::fromLatin1(dependency);
    QFile::link(stagedFile(name), QDir(folder).filePath(name));
  }
  for (const QString& backend : backendFiles) {
    QFile::link(backend, QDir(folder).filePath(QFileInfo(backend).fileName()));
  }
  return folder;
}

}  // namespace vn::bridge::test
