// Installing the crash guard through the bridge's bindings.
#include "shared/core/diagnostics/native_crash_guard.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/app_paths.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>

namespace vn::diagnostics {

namespace {
std::atomic<bool> gActive{false};
// Set with the guard, before it counts as active.
std::function<void(const QString&)> gLog;
}  // namespace

bool NativeCrashGuard::shouldInstall(const QProcessEnvironment& environment) {
  return !environment.contains(QStringLiteral("XCTestConfigurationFilePath"));
}

QCoro::Task<bool> NativeCrashGuard::install(CrashGuardBindings bindings) {
  if (gActive) co_return true;
  if (!platform::PlatformCaps::forPlatform().desktop ||
      !shouldInstall(QProcessEnvironment::systemEnvironment())) {
    co_return false;
  }
  try {
    const QString tag = QStringLiteral("varnolet-desktop pid=") + QString::number(QCoreApplication::applicationPid());
    if (bindings.install(storage::AppPaths::diagnostics(), tag) == 1) {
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

void NativeCrashGuard::resetForTests() { gActive = false; }

}  // namespace vn::diagnostics
