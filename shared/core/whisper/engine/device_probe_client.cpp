// The application's side of the device probe: starting varnolet_probe with a
// time-out and a hard kill, parsing its JSON line, keeping one answer for the
// engine, and picking the best discrete card.
#include "shared/core/whisper/engine/desktop_engine.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/whisper/engine/desktop_engine_state.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vn::whisper {

namespace {

using Json = nlohmann::json;

// Runs the probe as a child process and turns its output into a GpuProbeResult. detectGpuIn
// returns the kept answer, joins a run in flight or starts probeGpu, which waits on two gates and
// passes the output to parseProbeOutput. The JSON helpers throw on malformed members, and
// parseProbeOutput turns that into a failed result, so callers check ok instead of catching.
// pickGpu and cpuNameOf then read the device list.
constexpr qint64 kMinCardBytes = 3221225472;  // 3 GiB
// The probe prints one short line; a runaway child cannot fill the memory.
constexpr qsizetype kOutputLimit = 1 << 20;
// How long a killed probe gets to be reaped before it is left to the system.
constexpr std::chrono::milliseconds kReapLimit{2000};

// Cuts fractions towards zero and holds doubles within the 64-bit range: 7.9 gives 7, and 1e300
// gives the largest value.
qint64 truncatedNumber(const Json& value, const char* what) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (!value.is_number()) throw std::invalid_argument(std::string(what) + " is not a number");
  const double d = std::trunc(value.get<double>());
  // Written as a negated comparison so that a NaN also ends here; casting it to an integer would
  // be undefined.
  if (!(d > static_cast<double>(std::numeric_limits<qint64>::min()))) return std::numeric_limits<qint64>::min();
  // As a double the maximum rounds up to 2^63, so whatever passes this test is below 2^63 and fits
  // the cast.
  if (!(d < static_cast<double>(std::numeric_limits<qint64>::max()))) return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(d);
}

// An explicit null counts as missing. Without a default the throw fails the whole probe result,
// not just the one device.
qint64 memberNumber(const Json& object, const char* key, std::optional<qint64> whenMissing) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (whenMissing) return *whenMissing;
    throw std::invalid_argument(std::string(key) + " is missing");
  }
  return truncatedNumber(*it, key);
}

// A value that is not a string becomes its JSON text, so the number 5 reads as "5" instead of
// raising a type error.
QString textOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// Holds the value at the int limits instead of wrapping: 5,000,000,000 becomes 2,147,483,647.
int clampedInt(qint64 v) {
  return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

GpuProbeResult parseObject(const Json& line) {
  if (!line.is_object()) throw std::invalid_argument("the result line is not an object");
  GpuProbeResult result;
  const auto ok = line.find("ok");
  // Only the boolean true is success; a missing ok, or the number 1, gives a failed result and the
  // devices are not read.
  if (ok == line.end() || !ok->is_boolean() || !ok->get<bool>()) {
    const auto error = line.find("error");
    result.error = error == line.end() || error->is_null() ? QStringLiteral("probe reported failure") : textOf(*error);
    return result;
  }
  result.ok = true;
  const auto devices = line.find("devices");
  // A missing or null list is a valid answer with no devices, which leads to the processor; any
  // other type than a list is an error.
  if (devices != line.end() && !devices->is_null()) {
    if (!devices->is_array()) throw std::invalid_argument("devices is not a list");
    for (const Json& entry : *devices) {
      if (!entry.is_object()) throw std::invalid_argument("a device is not an object");
      ProbedDevice d;
      const auto desc = entry.find("desc");
      d.desc = desc == entry.end() ? QString() : textOf(*desc);
      d.type = clampedInt(memberNumber(entry, "type", std::nullopt));
      d.vk = clampedInt(memberNumber(entry, "vk", std::nullopt));
      d.totalBytes = memberNumber(entry, "totalBytes", std::nullopt);
      d.freeBytes = memberNumber(entry, "freeBytes", 0);
      result.devices.push_back(std::move(d));
    }
  }
  const auto cpu = line.find("cpu");
  if (cpu != line.end() && cpu->is_object()) {
    result.physical = clampedInt(memberNumber(*cpu, "physical", 0));
    result.logical = clampedInt(memberNumber(*cpu, "logical", 0));
  }
  return result;
}

QCoro::Task<void> waitGate(async::AsyncGate& gate, std::chrono::milliseconds limit) {
  // An open gate is not awaited, as its signal may already have passed and the wait would last the
  // whole limit. The wait can also end by time-out, so callers look at the gate again.
  if (!gate.isOpen()) co_await qCoro(&gate, &async::AsyncGate::done, limit);
}

// 128 + the signal for a probe ended by a signal, as shells report it.
int exitCodeOf(const QProcess& process) {
  return process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
}

}  // namespace

GpuProbeResult DesktopEngine::parseProbeOutput(const QString& text, qint64 elapsedMs) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  QString last;
  for (const QString& line : text.split(lineBreak)) {
    // The last line that starts with a brace wins, so other text before or after the result does
    // no harm.
    if (line.trimmed().startsWith(u'{')) last = line;
  }
  GpuProbeResult result;
  if (last.isEmpty()) {
    result = GpuProbeResult::failure(QStringLiteral("probe printed no result"));
  } else {
    const cappedjson::JsonReadResult read = cappedjson::readCappedJson(last.trimmed().toUtf8());
    if (!read.ok()) {
      result = GpuProbeResult::failure(QStringLiteral("probe output unparsable: ") + read.message);
    } else {
      try {
        result = parseObject(read.value);
      } catch (const std::exception& e) {
        result = GpuProbeResult::failure(QStringLiteral("probe output unparsable: ") + QString::fromUtf8(e.what()));
      }
    }
  }
  // Set after all branches, so failures carry the run time too.
  result.elapsedMs = elapsedMs;
  return result;
}

std::optional<ProbedDevice> DesktopEngine::pickGpu(const std::vector<ProbedDevice>& devices) {
  const ProbedDevice* best = nullptr;
  for (const ProbedDevice& d : devices) {
    // The limit is inclusive: a card with exactly 3,221,225,472 bytes qualifies, one byte less
    // does not.
    if (d.type != static_cast<int>(ProbedDeviceType::graphicsCard) || d.vk < 0 || d.totalBytes < kMinCardBytes) continue;
    if (!best || d.totalBytes > best->totalBytes) best = &d;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<ProbedDevice> DesktopEngine::bestCard(const GpuProbeResult& probe) { return pickGpu(probe.devices); }

QString DesktopEngine::cpuNameOf(const std::optional<GpuProbeResult>& probe) {
  if (!probe) return {};
  for (const ProbedDevice& d : probe->devices) {
    if (d.type == static_cast<int>(ProbedDeviceType::processor)) return d.desc.trimmed();
  }
  return {};
}

std::chrono::milliseconds DesktopEngine::probeTimeout() {
  bool ok = false;
  // Unset or unparsable text such as "5s" leaves ok false and gives the default; "5000" gives 5 s
  // and "-1" gives 0.
  const qint64 ms = qEnvironmentVariable("VARNOLET_PROBE_TIMEOUT_MS").trimmed().toLongLong(&ok);
  // A negative limit would mean "wait for ever" to the process wait.
  return ok ? std::chrono::milliseconds(std::max<qint64>(ms, 0)) : kProbeTimeout;
}

QString DesktopEngine::defaultProbeProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("varnolet_probe"));
}

QCoro::Task<GpuProbeResult> DesktopEngine::probeGpu(QString program) {
  const std::chrono::milliseconds timeout = probeTimeout();
  QElapsedTimer watch;
  // Started before the process, so a slow start uses up the same limit: after 3 s of starting, 17
  // of 20 s remain.
  watch.start();

  QProcess process;
  process.setProgram(program);
  process.setStandardErrorFile(QProcess::nullDevice());
  QByteArray output;
  async::AsyncGate startOutcome;
  async::AsyncGate ended;
  QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
    output += process.readAllStandardOutput();
    // Keeps the tail, because the parser wants the last result line.
    if (output.size() > kOutputLimit) output = output.right(kOutputLimit);
  });
  QObject::connect(&process, &QProcess::started, &startOutcome, &async::AsyncGate::open);
  QObject::connect(&process, &QProcess::errorOccurred, &process, [&](QProcess::ProcessError error) {
    // No finished signal follows a failed start, so both gates open here; otherwise the waits
    // would run to the limit. Other errors leave the gates alone.
    if (error == QProcess::FailedToStart) {
      startOutcome.open();
      ended.open();
    }
  });
  QObject::connect(&process, &QProcess::finished, &ended, &async::AsyncGate::open);

  process.start(QIODevice::ReadOnly);
  co_await waitGate(startOutcome, timeout);
  if (process.error() == QProcess::FailedToStart) {
    co_return GpuProbeResult::failure(QStringLiteral("probe start failed: ") + process.errorString(), 0);
  }

  // Coarse timers may fire a little early: wait out the whole limit.
  while (startOutcome.isOpen() && !ended.isOpen() && watch.elapsed() < timeout.count()) {
    co_await waitGate(ended, std::chrono::milliseconds(timeout.count() - watch.elapsed()));
  }
  // Covers a child that never reported its start as well as one still running. The reported time
  // includes the wait for the kill, so it can exceed the limit by up to about 2 s.
  if (!ended.isOpen()) {
    process.kill();
    co_await waitGate(ended, kReapLimit);
    co_return GpuProbeResult::failure(QStringLiteral("probe exceeded %1ms").arg(timeout.count()), watch.elapsed(),
                                      true);
  }
  // Collects what arrived after the last read signal; without it the end of the result line could
  // be lost.
  output += process.readAllStandardOutput();
  const qint64 elapsed = watch.elapsed();
  // The exit status is checked before the output, so a result line printed before a crash is
  // ignored. A probe ended by signal 11 is reported as 139.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    co_return GpuProbeResult::failure(QStringLiteral("probe exit code %1").arg(exitCodeOf(process)), elapsed);
  }
  co_return parseProbeOutput(QString::fromUtf8(output), elapsed);
}

QCoro::Task<GpuProbeResult> detectGpuIn(std::shared_ptr<DesktopEngineState> state, bool refresh) {
  // A copy: the kept answer must stay whole for the next caller.
  if (!refresh && state->lastProbe) co_return GpuProbeResult(*state->lastProbe);
  // Comes after the kept answer and before a new run, so a refresh also joins the run in flight
  // and two probes do not run side by side.
  if (state->probing) co_return co_await state->probing->wait();

  // The state is a parameter, not a capture: it is copied into the coroutine's own frame and stays
  // valid after the lambda is gone.
  auto probeOnce = [](std::shared_ptr<DesktopEngineState> s) -> QCoro::Task<GpuProbeResult> {
    QCoro::Task<GpuProbeResult> probing = DesktopEngine::probeGpu(s->probeProgram);
    const GpuProbeResult result = co_await std::move(probing);
    // A failure is kept only over nothing or another failure. After good, failed, good, the first
    // answer stays through the failure and the third run replaces it.
    const bool keep = result.ok || !s->lastProbe || !s->lastProbe->ok;
    if (keep) {
      s->lastProbe = result;
    } else {
      diagnostics::AppLog::breadcrumb(QStringLiteral("desktop engine: a probe again failed (") + result.error +
                                      QStringLiteral("); the session keeps its earlier answer"));
    }
    // Frees the slot once the answer is stored, so the next refresh starts a new run instead of
    // joining this one.
    s->probing.reset();
    co_return result;
  };
  async::SharedTask<GpuProbeResult> run(probeOnce(state));
  // A run that ended at once has already cleared the slot it never took.
  if (!run.isReady()) state->probing = run;
  co_return co_await run.wait();
}

}  // namespace vn::whisper
