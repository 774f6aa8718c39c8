// transcribe_vs_cli: the engine's book run against whisper.cpp's own
// command-line program on the same chapters, each run a whole process
// (model load included), the setups in turn for several rounds:
//   cli        whisper-cli once over every chapter, --threads threads
//   cliEach    one whisper-cli per chapter, all at once, threads / chapters each
//   upCli      cli, with whisper-cli as whisper.cpp builds it by default
//              (native CPU flags, OpenMP; whisper-cli-upstream/ beside this)
//   upCliEach  cliEach with that build
//   book LxT   crew_bench --book: the book run with L lanes of T threads, in
//              a library made once before the rounds (as a user's is)
//   crew LxT   crew_bench --wav over the chapters joined into one file
// whisper-cli decodes as the bridge does: greedy, timestamps with token
// times, no text carried from one window to the next, non-speech tokens
// suppressed. Without --audio the chapters are spoken by espeak-ng.
// One JSON line per run, then one per setup with the medians of wall and CPU
// ms, the throughput (seconds of audio per second of wall time) and its ratio
// to cli's and to upCli's, and for a book split its CPU against the crew's of
// that split.
// With --limit, a run still going after S seconds is killed and counted as
// cut: its round line says so, its wall time is the limit reached (so a
// setup's median and ratios are bounds then), and the setup's line counts
// its cut rounds. A busy machine can hold a run of many threads for minutes.
// whisper-cli and crew_bench are taken from this program's folder; --compare
// adds the book splits of another build's crew_bench ("was LxT"), in the same
// rounds, for a before-and-after figure; it may be given more than once, each
// as NAME=PROGRAM, whose rows are then "NAME LxT". whisper-cli is built only
// for this benchmark (scripts/bench builds it); without it the two cli setups
// are left out, said so on standard error, and no line has a ratio to cli.
//
//   transcribe_vs_cli --model GGML [--audio DIR | --chapters N --seconds S]
//                     [--threads T] [--rounds R] [--splits 1x8,2x4,...]
//                     [--compare [NAME=]CREW_BENCH ...] [--limit S]
#include "bench/bench_support.h"
#include "bench/child_runs.h"
#include "bench/wav_samples.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

namespace vn::bench {

namespace {

constexpr int kSampleRate = 16000;

// Read aloud in turn, from a different sentence for each chapter.
const char* const kSentences[] = {
    "The lighthouse keeper climbed the spiral stairs each evening to light the great lamp.",
    "Far below, the waves broke against the rocks and the wind carried salt across the island.",
    "In the village the baker had already set out loaves for the early fishermen.",
    "A small dog followed the postman along the harbour road, hoping for a scrap of bread.",
    "The schoolteacher rang the bell twice, and the children ran in from the meadow.",
    "Nobody remembered who had planted the old chestnut tree beside the chapel.",
    "By noon the market square was full of voices, carts and the smell of roasting nuts.",
    "Her grandmother kept a box of letters tied with a faded green ribbon.",
    "When the storm came at last, the boats were safe inside the breakwater.",
    "The travellers spread their maps on the table and argued about the mountain pass.",
    "A clock in the hallway struck nine, and somewhere upstairs a window closed.",
    "They walked home slowly under a sky full of stars, talking about the summer.",
};

struct Split {
  int lanes = 1;
  int threads = 1;
  QString name() const { return QString::number(lanes) + QLatin1Char('x') + QString::number(threads); }
};

// Another build's crew_bench and the name its rows go by.
struct Compared {
  QString name;
  QString program;
};

struct Options {
  QString model;
  QString audio;
  int chapters = 4;
  int seconds = 60;
  int threads = QThread::idealThreadCount();
  int rounds = 3;
  std::vector<Split> splits;
  std::vector<Compared> compared;
  std::optional<std::chrono::milliseconds> limit;
};

std::vector<Split> parseSplits(const QString& text) {
  std::vector<Split> splits;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList numbers = part.split(QLatin1Char('x'));
    bool lanesOk = false;
    bool threadsOk = false;
    const int lanes = numbers.value(0).toInt(&lanesOk);
    const int threads = numbers.value(1).toInt(&threadsOk);
    if (numbers.size() != 2 || !lanesOk || !threadsOk || lanes < 1 || threads < 1) {
      throw std::invalid_argument("--splits takes lanes x threads pairs such as 1x8,2x4");
    }
    splits.push_back({lanes, threads});
  }
  if (splits.empty()) throw std::invalid_argument("--splits names no split");
  return splits;
}

// 1, 2, 4 and 8 lanes, each with an equal share of the threads.
std::vector<Split> defaultSplits(int threads) {
  std::vector<Split> splits;
  for (int lanes : {1, 2, 4, 8}) {
    if (lanes <= threads && threads % lanes == 0) splits.push_back({lanes, threads / lanes});
  }
  return splits;
}

// NAME=PROGRAM, or PROGRAM alone for the name "was"; a name is one word other
// than the setups' own.
Compared parseCompared(const QString& value) {
  const qsizetype equals = value.indexOf(QLatin1Char('='));
  const bool named = equals > 0 && !value.left(equals).contains(QLatin1Char('/'));
  Compared compared{named ? value.left(equals) : QStringLiteral("was"), named ? value.mid(equals + 1) : value};
  static const QStringList taken{QStringLiteral("book"), QStringLiteral("crew"), QStringLiteral("cli"),
                                 QStringLiteral("cliEach"), QStringLiteral("upCli"), QStringLiteral("upCliEach")};
  if (compared.name.contains(QLatin1Char(' ')) || taken.contains(compared.name)) {
    throw std::invalid_argument(("--compare cannot name its rows " + compared.name).toStdString());
  }
  if (!QFileInfo(compared.program).isExecutable()) {
    throw std::invalid_argument(("--compare names no program: " + compared.program).toStdString());
  }
  return compared;
}

Options parse(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.addOptions({
      {QStringLiteral("model"), QStringLiteral("A ggml whisper model file."), QStringLiteral("file")},
      {QStringLiteral("audio"), QStringLiteral("A folder of chapter WAV files (16-bit, mono, 16 kHz)."),
       QStringLiteral("dir")},
      {QStringLiteral("chapters"), QStringLiteral("Chapters to speak without --audio (default 4)."), QStringLiteral("n")},
      {QStringLiteral("seconds"), QStringLiteral("Length of each spoken chapter (default 60)."), QStringLiteral("n")},
      {QStringLiteral("threads"), QStringLiteral("Threads in all (default: one per processor)."), QStringLiteral("n")},
      {QStringLiteral("rounds"), QStringLiteral("Rounds of every setup (default 3)."), QStringLiteral("n")},
      {QStringLiteral("splits"), QStringLiteral("Book run splits, lanes x threads (default 1, 2 and 4 lanes)."),
       QStringLiteral("list")},
      {QStringLiteral("compare"),
       QStringLiteral("Another build's crew_bench, run in the same rounds; NAME= names its rows (default was)."),
       QStringLiteral("program")},
      {QStringLiteral("limit"), QStringLiteral("Seconds a run may take before it is cut (default: no limit)."),
       QStringLiteral("s")},
  });
  parseArguments(parser, app);
  Options o;
  o.model = parser.value(QStringLiteral("model"));
  if (o.model.isEmpty()) throw std::invalid_argument("--model is needed");
  if (!QFileInfo(o.model).isFile()) throw std::invalid_argument(("no model file " + o.model).toStdString());
  o.audio = parser.value(QStringLiteral("audio"));
  if (!o.audio.isEmpty() && (parser.isSet(QStringLiteral("chapters")) || parser.isSet(QStringLiteral("seconds")))) {
    throw std::invalid_argument("--audio excludes --chapters and --seconds");
  }
  o.chapters = positiveOption(parser, QStringLiteral("chapters"), o.chapters);
  o.seconds = positiveOption(parser, QStringLiteral("seconds"), o.seconds);
  o.threads = positiveOption(parser, QStringLiteral("threads"), std::max(o.threads, 1));
  o.rounds = positiveOption(parser, QStringLiteral("rounds"), o.rounds);
  o.splits = parser.isSet(QStringLiteral("splits")) ? parseSplits(parser.value(QStringLiteral("splits")))
                                                    : defaultSplits(o.threads);
  if (parser.isSet(QStringLiteral("limit"))) {
    o.limit = std::chrono::seconds(positiveOption(parser, QStringLiteral("limit"), 1));
  }
  for (const QString& value : parser.values(QStringLiteral("compare"))) {
    o.compared.push_back(parseCompared(value));
    const QString& name = o.compared.back().name;
    const auto sameName = [&](const Compared& c) { return c.name == name; };
    if (std::count_if(o.compared.begin(), o.compared.end(), sameName) > 1) {
      throw std::invalid_argument(("--compare names " + name + " twice").toStdString());
    }
  }
  return o;
}

QString pathBeside(const QString& name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

QString toolBeside(const QString& name) {
  const QString path = pathBeside(name);
  if (!QFileInfo(path).isExecutable()) {
    throw Unavailable((name + QStringLiteral(" is not beside this program (the build stages it)")).toStdString());
  }
  return path;
}

QString needProgram(const QString& name) {
  const QString path = findProgram(name);
  if (path.isEmpty()) throw Unavailable((name + QStringLiteral(" is not installed")).toStdString());
  return path;
}

// Chapters of `seconds` each, spoken by espeak-ng and cut or padded to length.
QStringList speakChapters(const Options& options, const QString& folder, const QString& logs) {
  const QString espeak = needProgram(QStringLiteral("espeak-ng"));
  const QString ffmpeg = needProgram(QStringLiteral("ffmpeg"));
  const int count = int(std::size(kSentences));
  std::vector<Command> speaking;
  std::vector<Command> converting;
  QStringList chapters;
  for (int c = 0; c < options.chapters; ++c) {
    // About three words a second; enough text that the cut falls in speech.
    QStringList text;
    for (int i = 0, words = 0; words < options.seconds * 4; ++i) {
      const QString sentence = QString::fromUtf8(kSentences[(c * 5 + i) % count]);
      text << sentence;
      words += int(sentence.count(QLatin1Char(' '))) + 1;
    }
    const QString spoken = folder + QStringLiteral("/spoken-%1.wav").arg(c);
    const QString chapter = folder + QStringLiteral("/chapter-%1.wav").arg(c + 1, 2, 10, QLatin1Char('0'));
    speaking.push_back({espeak, {"-w", spoken, text.join(QLatin1Char(' '))}});
    converting.push_back({ffmpeg,
                          {"-nostdin", "-loglevel", "error", "-y", "-i", spoken, "-ac", "1", "-ar", "16000", "-c:a",
                           "pcm_s16le", "-af", "apad", "-t", QString::number(options.seconds), chapter}});
    chapters << chapter;
  }
  runTogether(speaking, logs);
  runTogether(converting, logs);
  for (const Command& command : speaking) QFile::remove(command.arguments[1]);
  return chapters;
}

QString joinChapters(const QStringList& chapters, const QString& output, const QString& logs) {
  QStringList arguments{"-nostdin", "-loglevel", "error", "-y"};
  for (const QString& chapter : chapters) arguments << "-i" << chapter;
  arguments << "-filter_complex" << QStringLiteral("concat=n=%1:v=0:a=1").arg(chapters.size()) << "-c:a"
            << "pcm_s16le" << output;
  runTogether({{needProgram(QStringLiteral("ffmpeg")), arguments}}, logs);
  return output;
}

struct Setup {
  QString name;
  std::vector<Command> commands;
};

QStringList cliDecoding(const QString& model, int threads) {
  return {"-m", model, "-t", QString::number(threads), "-bs", "1", "-sns", "-mc", "0", "-ojf", "-np"};
}

// One whisper-cli over every chapter, and one per chapter at once, as `name`
// and `name`Each; left out, and said so, when the program is not there.
// `program` is the path from this program's folder.
void addCliSetups(std::vector<Setup>& setups, const QString& name, const QString& program, const Options& options,
                  const QStringList& chapters, const QString& outFolder) {
  const QString cli = pathBeside(program);
  if (!QFileInfo(cli).isExecutable()) {
    std::fprintf(stderr,
                 "transcribe_vs_cli: %s is not beside this program, so the %s setups are left out "
                 "(scripts/bench transcribe_vs_cli builds it)\n",
                 qPrintable(program), qPrintable(name));
    return;
  }
  QStringList once = cliDecoding(options.model, options.threads);
  for (int i = 0; i < chapters.size(); ++i) once << "-of" << outFolder + QStringLiteral("/%1-once-%2").arg(name).arg(i);
  setups.push_back({name, {{cli, once + chapters}}});
  Setup each{name + QStringLiteral("Each"), {}};
  const int share = std::max(1, options.threads / int(chapters.size()));
  for (int i = 0; i < chapters.size(); ++i) {
    each.commands.push_back(
        {cli, cliDecoding(options.model, share) +
                  QStringList{"-of", outFolder + QStringLiteral("/%1-each-%2").arg(name).arg(i), chapters[i]}});
  }
  setups.push_back(each);
}

std::vector<Setup> setupsFor(const Options& options, const QStringList& chapters, const QString& bookFolder,
                             const QString& library, const QString& joined, const QString& outFolder) {
  const QString crew = toolBeside(QStringLiteral("crew_bench"));
  std::vector<Setup> setups;
  addCliSetups(setups, QStringLiteral("cli"), QStringLiteral("whisper-cli"), options, chapters, outFolder);
  addCliSetups(setups, QStringLiteral("upCli"), QStringLiteral("whisper-cli-upstream/whisper-cli"), options, chapters,
               outFolder);
  for (const Split& split : options.splits) {
    const QStringList lanes{"--model", options.model, "--lanes", QString::number(split.lanes), "--threads",
                            QString::number(split.threads)};
    setups.push_back({QStringLiteral("book ") + split.name(),
                      {{crew, QStringList{"--book", bookFolder, "--data", library} + lanes}}});
    setups.push_back({QStringLiteral("crew ") + split.name(), {{crew, QStringList{"--wav", joined} + lanes}}});
    for (const Compared& compared : options.compared) {
      setups.push_back({compared.name + QLatin1Char(' ') + split.name(),
                        {{compared.program, QStringList{"--book", bookFolder, "--data", library} + lanes}}});
    }
  }
  return setups;
}

qint64 audioMsOf(const QStringList& chapters) {
  qint64 ms = 0;
  for (const QString& chapter : chapters) ms += qint64(readWavSamples(chapter).size()) * 1000 / kSampleRate;
  return ms;
}

double median(std::vector<double> values) { return spreadOf(std::move(values)).p50; }

// The machine's one-minute load average as the kernel gives it, for telling
// a busy round from a quiet one; empty when it cannot be read.
std::string loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readLine().split(' ').value(0).toStdString();
}

QCoro::Task<int> benchmark(Options options) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) throw std::runtime_error("no temporary folder");
  const QString logs = scratch.filePath(QStringLiteral("logs"));
  const QString outputs = scratch.filePath(QStringLiteral("outputs"));
  QString bookFolder = scratch.filePath(QStringLiteral("chapters"));
  const QString joinedFolder = scratch.filePath(QStringLiteral("joined"));
  for (const QString& folder : {logs, outputs, bookFolder, joinedFolder}) QDir().mkpath(folder);

  QStringList chapters;
  if (options.audio.isEmpty()) {
    chapters = speakChapters(options, bookFolder, logs);
  } else {
    bookFolder = options.audio;
    for (const QFileInfo& file :
         QDir(options.audio).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) {
      chapters << file.absoluteFilePath();
    }
    if (chapters.isEmpty()) throw std::invalid_argument("the --audio folder holds no .wav file");
  }
  const qint64 audioMs = audioMsOf(chapters);
  const QString joined = joinChapters(chapters, joinedFolder + QStringLiteral("/joined.wav"), logs);
  const QString library = scratch.filePath(QStringLiteral("library"));
  const std::vector<Setup> setups = setupsFor(options, chapters, bookFolder, library, joined, outputs);
  runTogether({{toolBeside(QStringLiteral("crew_bench")),
                {"--book", bookFolder, "--model", options.model, "--data", library, "--prepare"}}},
              logs);

  std::map<QString, std::vector<double>> walls;
  std::map<QString, std::vector<double>> cpus;
  std::map<QString, int> cutRounds;
  for (int round = 1; round <= options.rounds; ++round) {
    for (const Setup& setup : setups) {
      const ChildRuns runs = runTogether(setup.commands, logs, options.limit);
      walls[setup.name].push_back(double(runs.wallMs));
      cpus[setup.name].push_back(double(runs.cpuMs));
      nlohmann::json line = {{"round", round}, {"setup", setup.name.toStdString()}, {"wallMs", runs.wallMs},
                             {"cpuMs", runs.cpuMs}, {"load", loadAverage()}};
      if (runs.cut) {
        line["cut"] = true;
        ++cutRounds[setup.name];
      }
      printLine(line);
    }
  }

  const double audioSeconds = double(audioMs) / 1000.0;
  const auto throughput = [&](const QString& name) { return audioSeconds / (median(walls[name]) / 1000.0); };
  const bool withCli = walls.contains(QStringLiteral("cli"));
  const double cliThroughput = withCli ? throughput(QStringLiteral("cli")) : 0.0;
  const bool withUpCli = walls.contains(QStringLiteral("upCli"));
  const double upCliThroughput = withUpCli ? throughput(QStringLiteral("upCli")) : 0.0;
  for (const Setup& setup : setups) {
    nlohmann::json line = {{"setup", setup.name.toStdString()},
                           {"rounds", options.rounds},
                           {"audioMs", audioMs},
                           {"wallMs", median(walls[setup.name])},
                           {"cpuMs", median(cpus[setup.name])},
                           {"throughput", hundredths(throughput(setup.name))}};
    if (cutRounds.contains(setup.name)) line["cutRounds"] = cutRounds[setup.name];
    if (withCli) line["vsCli"] = hundredths(throughput(setup.name) / cliThroughput);
    if (withUpCli) line["vsUpCli"] = hundredths(throughput(setup.name) / upCliThroughput);
    const QString kind = setup.name.section(QLatin1Char(' '), 0, 0);
    const bool compared = std::any_of(options.compared.begin(), options.compared.end(),
                                      [&](const Compared& c) { return c.name == kind; });
    if (kind == QLatin1String("book") || compared) {
      const QString crew = QStringLiteral("crew ") + setup.name.section(QLatin1Char(' '), 1);
      line["cpuVsCrew"] = hundredths(median(cpus[setup.name]) / std::max(1.0, median(cpus[crew])));
    }
    printLine(line);
  }
  co_return 0;
}

}  // namespace

}  // namespace vn::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vn::bench::Options options;
  try {
    options = vn::bench::parse(app);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "transcribe_vs_cli: %s\n", error.what());
    return 2;
  }
  return vn::bench::runBench(app, "transcribe_vs_cli",
                             [options] { return vn::bench::benchmark(options); });
}
