// crew_bench: transcribes a WAV file through the engine crew (or, with
// --single, through one context and one state over the whole file with the
// same total threads) and prints one JSON line: wall and CPU time of the
// transcription, the audio's length, the real-time factor (wall / audio),
// lanes and threads per lane. The model load is not timed.
//
//   crew_bench --wav FILE --model GGML [--lanes N] [--threads N] [--language en|auto] [--single]
#include "bench/wav_samples.h"
#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/engine_threads.h"
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/varnolet_ffi.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <stdexcept>

namespace vn::bench {

namespace {

using whisper::DesktopCrew;
using whisper::PieceAnswer;
using whisper::PieceRequest;
using whisper::VarnoletFfi;

constexpr int kSampleRate = 16000;
constexpr int kWindowSamples = 30 * kSampleRate;  // one window of the engine

struct Options {
  QString wav;
  QString model;
  QString language;
  int lanes = 1;
  int threads = 0;
  bool single = false;
};

struct Timing {
  qint64 wallMs = 0;
  qint64 cpuMs = 0;
  int lanes = 0;
  int threads = 0;
};

qint64 cpuMsNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall and CPU time from its making to `end`.
class Span {
 public:
  Span() : cpuStart_(cpuMsNow()) { wall_.start(); }
  Timing end(int lanes, int threads) const { return {wall_.elapsed(), cpuMsNow() - cpuStart_, lanes, threads}; }

 private:
  QElapsedTimer wall_;
  qint64 cpuStart_;
};

[[noreturn]] void failedPiece(const PieceAnswer& answer) {
  throw std::runtime_error("window " + std::to_string(answer.chunk) + ": " + answer.error->toStdString());
}

// The crew keeps two windows a lane in flight, so no lane waits for the next.
QCoro::Task<Timing> onCrew(Options options, const std::vector<float>& samples) {
  const whisper::CrewSetup setup{options.model, options.language, false, -1, false, options.lanes,
                                 options.threads, QString()};
  const auto crew =
      co_await DesktopCrew::start(setup, nullptr, whisper::desktopPieceWorker, DesktopCrew::kBookLoadLimit);
  whisper::ProgressBlock cells;
  struct Open {
    async::Promise<PieceAnswer> answer;
    qint64 cell;
  };
  std::deque<Open> open;
  std::optional<PieceAnswer> failed;
  const Span span;
  const auto windows = static_cast<int>((samples.size() + kWindowSamples - 1) / kWindowSamples);
  for (int next = 0; !failed && (next < windows || !open.empty());) {
    while (next < windows && open.size() < static_cast<std::size_t>(2 * std::max(crew->capacity(), 1))) {
      const auto from = samples.begin() + std::ptrdiff_t(next) * kWindowSamples;
      const auto to = samples.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(next + 1) * kWindowSamples,
                                                                 std::ptrdiff_t(samples.size()));
      const qint64 cell = cells.create();
      PieceRequest request{next, next * 30000, std::vector<float>(from, to), cell, false, 0, 0};
      open.push_back({crew->send(request), cell});
      ++next;
    }
    const PieceAnswer answer = co_await open.front().answer.wait();
    cells.free(open.front().cell);
    open.pop_front();
    if (answer.error) failed = answer;
  }
  const Timing timing = span.end(crew->size(), options.threads);
  for (Open& rest : open) {
    cells.cancel(rest.cell);
    co_await rest.answer.wait();
    cells.free(rest.cell);
  }
  co_await crew->close().wait();
  if (failed) failedPiece(*failed);
  co_return timing;
}

// One context with its own state over the whole file.
Timing single(const Options& options, const std::vector<float>& samples) {
  const int threads = options.threads * options.lanes;
  VarnoletFfi::backendsLoad(false, -1);
  VnContext* context = VarnoletFfi::initEx(options.model, false, false, 0);
  if (!context) throw std::runtime_error("model load failed — file corrupt or unsupported");
  const QByteArray language = options.language.toUtf8();
  const Span span;
  VnResult* result = VarnoletFfi::transcribe(context, samples.data(), static_cast<std::int32_t>(samples.size()),
                                             language.constData(), threads, false, nullptr);
  const Timing timing = span.end(1, threads);
  const std::int32_t code = VarnoletFfi::resultErrCode(result);
  const QString message = code != 0 ? VarnoletFfi::resultErrMsg(result) : QString();
  VarnoletFfi::resultFree(result);
  VarnoletFfi::free(context);
  if (code != 0) throw std::runtime_error(message.toStdString());
  return timing;
}

int positive(const QCommandLineParser& parser, const QString& name, int fallback) {
  if (!parser.isSet(name)) return fallback;
  bool ok = false;
  const int value = parser.value(name).toInt(&ok);
  if (!ok || value < 1) throw std::invalid_argument(("--" + name + " takes a whole number of 1 or more").toStdString());
  return value;
}

Options parse(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Times the engine crew on a 16 kHz mono 16-bit WAV file."));
  parser.addHelpOption();
  parser.addOptions({
      {QStringLiteral("wav"), QStringLiteral("The audio: 16-bit PCM, mono, 16 kHz."), QStringLiteral("file")},
      {QStringLiteral("model"), QStringLiteral("A ggml whisper model file."), QStringLiteral("file")},
      {QStringLiteral("lanes"), QStringLiteral("Lanes of the crew (default 1)."), QStringLiteral("n")},
      {QStringLiteral("threads"), QStringLiteral("Threads per lane (default: the engine's)."), QStringLiteral("n")},
      {QStringLiteral("language"), QStringLiteral("\"en\" (default) or \"auto\"."), QStringLiteral("code")},
      {QStringLiteral("single"), QStringLiteral("One context and one state over the whole file, lanes × threads threads.")},
  });
  parser.process(app);
  Options options;
  options.wav = parser.value(QStringLiteral("wav"));
  options.model = parser.value(QStringLiteral("model"));
  if (options.wav.isEmpty() || options.model.isEmpty()) throw std::invalid_argument("--wav and --model are needed");
  options.lanes = positive(parser, QStringLiteral("lanes"), 1);
  options.threads = positive(parser, QStringLiteral("threads"), whisper::engineThreadCount(false));
  options.language = parser.isSet(QStringLiteral("language")) ? parser.value(QStringLiteral("language"))
                                                              : QStringLiteral("en");
  if (options.language != "en" && options.language != "auto") throw std::invalid_argument("--language is en or auto");
  options.single = parser.isSet(QStringLiteral("single"));
  return options;
}

// Transcribes, prints the line, and ends the event loop with the exit code
// (queued: the single mode ends before the loop runs).
QCoro::Task<void> benchmark(Options options, std::vector<float> samples) {
  int code = 1;
  try {
    const Timing timing = options.single ? single(options, samples) : co_await onCrew(options, samples);
    const qint64 audioMs = qint64(samples.size()) * 1000 / kSampleRate;
    const nlohmann::json line = {
        {"mode", options.single ? "single" : "crew"},
        {"wallMs", timing.wallMs},
        {"audioMs", audioMs},
        {"realTimeFactor", double(timing.wallMs) / double(std::max<qint64>(audioMs, 1))},
        {"lanes", timing.lanes},
        {"threadsPerLane", timing.threads},
        {"cpuMs", timing.cpuMs},
    };
    std::printf("%s\n", line.dump().c_str());
    code = 0;
  } catch (const whisper::CrewStartFailure& failure) {
    std::fprintf(stderr, "crew_bench: %s: %s\n", qPrintable(failure.code), qPrintable(failure.message));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "crew_bench: %s\n", error.what());
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

int run(QCoreApplication& app) {
  Options options;
  std::vector<float> samples;
  try {
    options = parse(app);
    samples = readWavSamples(options.wav);
    if (samples.empty()) throw std::invalid_argument("the WAV file holds no samples");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "crew_bench: %s\n", error.what());
    return 2;
  }
  auto task = benchmark(std::move(options), std::move(samples));
  return app.exec();
}

}  // namespace

}  // namespace vn::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return vn::bench::run(app);
}
