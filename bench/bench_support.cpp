// Figures, JSON lines and the benchmark runner.
#include "bench/bench_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMetaObject>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vn::bench {

// Turns raw timings into figures and carries a benchmark's coroutine to the process's exit code.
// runBench starts settle, which awaits the body, maps what it throws to a code and queues the
// loop's exit, while exec keeps the loop turning until then. The argument helpers throw
// std::invalid_argument, so a body that calls them ends with 2. StallWatch stands apart and needs
// a running event loop to serve its timer.
Spread spreadOf(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  const auto rank = [&](double fraction) {
    // Ranks count from 1, hence the minus 1: with 10 timings, 0.50 gives rank 5 and index 4, 0.95
    // gives ceil(9.5) = 10 and index 9.
    const auto index = size_t(std::ceil(fraction * double(ms.size()))) - 1;
    return ms[std::min(index, ms.size() - 1)];
  };
  return {rank(0.50), rank(0.95), ms.back()};
}

double hundredths(double value) { return std::round(value * 100.0) / 100.0; }

void printLine(const nlohmann::json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

void parseArguments(QCommandLineParser& parser, const QCoreApplication& app) {
  if (!parser.parse(app.arguments())) throw std::invalid_argument(parser.errorText().toStdString());
  if (!parser.positionalArguments().isEmpty()) throw std::invalid_argument("no plain arguments are taken");
}

int positiveOption(const QCommandLineParser& parser, const QString& name, int fallback) {
  if (!parser.isSet(name)) return fallback;
  bool ok = false;
  const int value = parser.value(name).toInt(&ok);
  if (!ok || value < 1) throw std::invalid_argument(("--" + name + " takes a whole number above 0").toStdString());
  return value;
}

QString findProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

namespace {

QCoro::Task<void> settle(const char* name, std::function<QCoro::Task<int>()> body) {
  int code = 1;
  // The two specific types come before std::exception, their base, which would otherwise catch
  // them and turn 2 and 3 into 1.
  try {
    QCoro::Task<int> running = body();
    code = co_await std::move(running);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    code = 2;
  } catch (const Unavailable& error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    code = 3;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    code = 1;
  }
  // Queued, because a body that never suspends gets here before app.exec() runs, and a direct exit
  // would have no loop to end.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

}  // namespace

int runBench(QCoreApplication& app, const char* name, std::function<QCoro::Task<int>()> body) {
  auto task = settle(name, std::move(body));
  return app.exec();
}

StallWatch::StallWatch() {
  probe_.setInterval(1);
  QObject::connect(&probe_, &QTimer::timeout, [this] {
    longest_ = std::max(longest_, double(sinceTurn_.nsecsElapsed()) / 1e6);
    sinceTurn_.restart();
  });
  sinceTurn_.start();
  probe_.start();
}

double StallWatch::longestMs() {
  // Counts the gap still open, so a stall shows even before the timer's next turn.
  longest_ = std::max(longest_, double(sinceTurn_.nsecsElapsed()) / 1e6);
  return longest_;
}

void StallWatch::restart() {
  longest_ = 0;
  sinceTurn_.restart();
}

}  // namespace vn::bench
