// The speed test's crash hook.
#include "shared/features/transcription/speed_test_crash.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/whisper/varnolet_ffi.h"

#include <QtGlobal>

namespace vn::transcription {

// Decides from an environment value whether a speed test candidate is to crash the process, and
// carries that out. With the value " 4 " the label "a|4" matches and "a|8" does not. An unset
// variable reads as empty, which is no number, so crashIfAsked then returns without doing
// anything.
bool speedTestCrashWanted(const QString& label, const QByteArray& value) {
  const QString trimmed = QString::fromUtf8(value).trimmed();
  bool ok = false;
  const qint64 wanted = trimmed.toLongLong(&ok);
  if (!ok || wanted < 1) return false;
  const QString last = label.section(u'|', -1);
  bool lastOk = false;
  const qint64 pieces = last.toLongLong(&lastOk);
  return lastOk && pieces == wanted;
}

void crashIfAsked(const QString& label) {
  if (!speedTestCrashWanted(label, qgetenv(kSpeedTestCrashVariable))) return;
  diagnostics::AppLog::breadcrumb(QStringLiteral("speed test: ") + QLatin1String(kSpeedTestCrashVariable) +
                                  QStringLiteral(" crashes ") + label);
  whisper::VarnoletFfi::crashGuardTestCrash(0);
}

}  // namespace vn::transcription
