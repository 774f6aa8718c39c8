// What the library, import and start-up benchmarks share: figures over
// repeated runs, one JSON line per figure, and the one way a benchmark's
// coroutine runs to its exit code.
#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

class QCoreApplication;
class QCommandLineParser;

namespace vn::bench {

// The median, 95th percentile (nearest rank) and largest of some timings.
struct Spread {
  double p50 = 0;
  double p95 = 0;
  double max = 0;
};
Spread spreadOf(std::vector<double> ms);

// Rounded to a hundredth, as the figures are printed.
double hundredths(double value);

// Prints `line` on standard output as one JSON line, at once.
void printLine(const nlohmann::json& line);

// Thrown for a missing tool, display or file: the benchmark names it and
// exits with 3, printing no figure.
struct Unavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs `body` on the event loop and returns its exit code: 2 for bad
// arguments (std::invalid_argument), 3 for an Unavailable, 1 for any other
// failure, each named on standard error after "<name>: ".
int runBench(QCoreApplication& app, const char* name, std::function<QCoro::Task<int>()> body);

// Parses the program's arguments, which take no plain ones; throws
// std::invalid_argument with the parser's words otherwise.
void parseArguments(QCommandLineParser& parser, const QCoreApplication& app);
// The option's whole number above 0, or `fallback` when it is not given;
// throws std::invalid_argument for anything else.
int positiveOption(const QCommandLineParser& parser, const QString& name, int fallback);

// The main thread's longest stall while it runs: the largest gap between
// the turns of a 1 ms timer, up to the last call of longestMs.
class StallWatch {
 public:
  StallWatch();
  // The longest stall since the watch started or was last restarted.
  double longestMs();
  void restart();

 private:
  QTimer probe_;
  QElapsedTimer sinceTurn_;
  double longest_ = 0;
};

// The program's path in PATH, or an empty text.
QString findProgram(const QString& name);

}  // namespace vn::bench
