// Installing the crash guard through the bridge's bindings.
#include "shared/core/diagnostics/native_crash_guard.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

namespace vn::diagnostics {

namespace {

std::atomic<bool> gActive{false};
std::atomic<SessionEnd> gPreviousEnd{SessionEnd::unknown};

constexpr char kSessionLog[] = "native_session.log";
constexpr char kDesktopTag[] = "tag=varnolet-desktop pid=";
// The log is rotated above 1 MiB, so its tail holds the last session.
constexpr qint64 kTailBytes = 2 * 1024 * 1024;

QByteArray tailOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  if (file.size() > kTailBytes) file.seek(file.size() - kTailBytes);
  return file.readAll();
}

// The end of the last desktop session in these lines, or none when they
// hold no desktop start line.
std::optional<SessionEnd> lastSessionEndIn(const QByteArray& text) {
  static const QRegularExpression line(QStringLiteral(R"(^\S+ \S+ pid=(\d+) tid=\d+ (\S+) ?(.*)$)"));
  struct Line {
    QString pid;
    QString kind;
  };
  std::vector<Line> lines;
  qsizetype lastStart = -1;
  for (const QByteArray& raw : text.split('\n')) {
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw.trimmed()));
    if (!match.hasMatch()) continue;
    lines.push_back({match.captured(1), match.captured(2)});
    if (match.captured(2) == QLatin1String("START") && match.captured(3).startsWith(QLatin1String(kDesktopTag))) {
      lastStart = qsizetype(lines.size()) - 1;
    }
  }
  if (lastStart < 0) return std::nullopt;
  const QString pid = lines[size_t(lastStart)].pid;
  bool closed = false;
  for (size_t i = size_t(lastStart) + 1; i < lines.size(); ++i) {
    if (lines[i].pid != pid) continue;
    const QString& kind = lines[i].kind;
    if (kind == QLatin1String("CRASH") || kind == QLatin1String("ABORT") || kind == QLatin1String("GGML_ABORT")) {
      return SessionEnd::crashed;
    }
    if (kind == QLatin1String("EXIT")) closed = true;
  }
  return closed ? SessionEnd::closed : SessionEnd::cutOff;
}


// Set with the guard, before it counts as active.
std::function<void(const QString&)> gLog;
}  // namespace

SessionEnd NativeCrashGuard::readLastSessionEnd(const QString& folder) {
  const QString log = QDir(folder).filePath(QString::fromLatin1(kSessionLog));
  // Another process that starts the guard may rotate the log while a session
  // runs; that session's lines then go on in the rotated file.
  const QByteArray text = tailOf(log + QStringLiteral(".1")) + tailOf(log);
  return lastSessionEndIn(text).value_or(SessionEnd::unknown);
}

SessionEnd NativeCrashGuard::previousSessionEnd() { return gPreviousEnd.load(); }

bool NativeCrashGuard::shouldInstall(const QProcessEnvironment& environment) {
  return !environment.contains(QStringLiteral("XCTestConfigurationFilePath"));
}

QCoro::Task<bool> NativeCrashGuard::install(const storage::AppPaths& paths, CrashGuardBindings bindings) {
  if (gActive) co_return true;
  if (!platform::PlatformCaps::forPlatform().desktop ||
      !shouldInstall(QProcessEnvironment::systemEnvironment())) {
    co_return false;
  }
  try {
    const QString folder = paths.diagnostics();
    gPreviousEnd = readLastSessionEnd(folder);
    const QString tag = QStringLiteral("varnolet-desktop pid=") + QString::number(QCoreApplication::applicationPid());
    if (bindings.install(folder, tag) == 1) {
      gLog = std::move(bindings.log);
      gActive = true;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "NativeCrashGuard unavailable: %s\n", e.what());
    AppLog::error(QStringLiteral("native-crash-guard"), e);
    gActive = false;
  }
  co_return gActive.load();
}

void NativeCrashGuard::crumb(const QString& text) {
  if (!gActive) return;
  try {
    if (gLog) gLog(text);
  } catch (...) {
    // A breadcrumb never fails its caller.
  }
}

bool NativeCrashGuard::active() { return gActive; }

void NativeCrashGuard::resetForTests() {
  gActive = false;
  gPreviousEnd = SessionEnd::unknown;
}

}  // namespace vn::diagnostics
