// import_bench: generates N short audio files with ffmpeg (default 1,000;
// 1 to 3 s each; mp3, m4a, m4b, flac and ogg with title, artist and album
// tags; some m4b files with chapters, some books with an embedded or a
// folder cover) laid out as author and book folders, then adds them the way
// the app's add flow does, through the app's own import engine: the scan of
// the dropped folder, the proposal (the import
// index, the preflight and the review set), the review's analysis of each
// book (tags, length, duplicates, splits) and the batch run that reads each
// book into a draft (probes, titles, fingerprints, covers) and writes its
// rows, the files kept in place. Then a plain loop of `ffprobe -show_format
// -show_streams` over the same files, --jobs at once (default: one per
// processor). One JSON line per stage with its wall ms and the main thread's
// longest stall in it, then one with the add flow's total, the ffprobe
// loop's, their ratio and whether it is within the target of twice the loop.
// While the add flow runs, the live book ids are watched the way the phone
// link watches them in the app.
// With --books N the drop holds N books of one short file each (a large
// library added at once) instead of the mixed layout of --files.
//
//   import_bench [--files N | --books N] [--jobs N]
#include "bench/bench_support.h"
#include "bench/process_pool.h"

#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/add/batch_importer/batch_snapshot.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/add/import_scanner/scan_result.h"
#include "desktop/services/add/review/review_set.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/live_book_ids.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/data_dir_override.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <stdexcept>

namespace vn::bench {

namespace {

const char* const kAuthors[] = {"Jane Austen", "Charles Dickens", "George Eliot", "Thomas Hardy",
                                "Edith Wharton", "Anton Chekhov", "Willa Cather", "Joseph Conrad"};
const char* const kWords[] = {"Garden", "River", "Kingdom", "Letter", "Voyage", "Mirror", "Harvest",
                              "Compass", "Lantern", "Meadow", "Island", "Bridge"};
const char* const kLooseFormats[] = {"mp3", "m4a", "flac", "ogg", "mp3", "m4a"};

// The add flow may take at most this many times the plain probe loop.
constexpr double kTargetRatio = 2.0;

struct Options {
  int files = 1000;
  bool oneFileBooks = false;
  int jobs = QThread::idealThreadCount();
};

Options parse(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("files"), QStringLiteral("Audio files to generate."), QStringLiteral("N")},
                     {QStringLiteral("books"), QStringLiteral("Books of one file each to generate."), QStringLiteral("N")},
                     {QStringLiteral("jobs"), QStringLiteral("Programs run at once."), QStringLiteral("N")}});
  parseArguments(parser, app);
  Options o;
  if (parser.isSet(QStringLiteral("books")) && parser.isSet(QStringLiteral("files"))) {
    throw std::invalid_argument("--books and --files cannot be given together");
  }
  o.oneFileBooks = parser.isSet(QStringLiteral("books"));
  o.files = positiveOption(parser, o.oneFileBooks ? QStringLiteral("books") : QStringLiteral("files"), o.files);
  o.jobs = positiveOption(parser, QStringLiteral("jobs"), std::max(o.jobs, 1));
  return o;
}

// The generated files, and the commands that make them.
struct Generated {
  QStringList files;
  std::vector<Command> commands;
  int books = 0;
};

QStringList codecFor(const QString& extension) {
  if (extension == QLatin1String("mp3")) return {"-c:a", "libmp3lame", "-b:a", "48k"};
  if (extension == QLatin1String("flac")) return {"-c:a", "flac"};
  if (extension == QLatin1String("ogg")) return {"-c:a", "libvorbis", "-q:a", "1"};
  return {"-c:a", "aac", "-b:a", "48k"};  // m4a, m4b
}

// An FFmetadata file of `count` one-second chapters.
QString writeChapters(const QString& path, int count) {
  QByteArray text = ";FFMETADATA1\n";
  for (int k = 0; k < count; ++k) {
    text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(k * 1000) +
            "\nEND=" + QByteArray::number((k + 1) * 1000) + "\ntitle=Part " + QByteArray::number(k + 1) + "\n";
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
    throw std::runtime_error(("cannot write " + path).toStdString());
  }
  return path;
}

// One ffmpeg run writes many plain files at once, each from a tone of its
// own: starting a program per file took most of the time of a large drop.
class PlainFiles {
 public:
  static constexpr int kPerRun = 40;
  PlainFiles(std::vector<Command>& commands, QString ffmpeg) : commands_(commands), ffmpeg_(std::move(ffmpeg)) {}
  ~PlainFiles() { flush(); }
  void add(const QString& tone, QStringList output) {
    inputs_ << "-f" << "lavfi" << "-i" << tone;
    outputs_ << "-map" << QStringLiteral("%1:a").arg(count_) << output;
    if (++count_ == kPerRun) flush();
  }
  void flush() {
    if (count_ == 0) return;
    commands_.push_back({ffmpeg_, QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + inputs_ + outputs_});
    inputs_.clear();
    outputs_.clear();
    count_ = 0;
  }

 private:
  std::vector<Command>& commands_;
  QString ffmpeg_;
  QStringList inputs_, outputs_;
  int count_ = 0;
};

// Books of one to four loose files (of one with `oneFileBooks`), and
// single-file m4b books (every other one with three chapters), until `files`
// files are planned. Every fifth book's first mp3 carries the cover, every
// fifth other one has cover.jpg.
Generated plan(const QDir& root, const QString& cover, int files, bool oneFileBooks, const QString& ffmpeg) {
  Generated out;
  PlainFiles plain(out.commands, ffmpeg);
  for (int b = 0; out.files.size() < files; ++b) {
    const QString author = QString::fromUtf8(kAuthors[b % std::size(kAuthors)]);
    const QString album = QStringLiteral("The %1 of %2 %3")
                              .arg(QString::fromUtf8(kWords[b % std::size(kWords)]),
                                   QString::fromUtf8(kWords[(b / 3 + 5) % std::size(kWords)]))
                              .arg(b + 1);
    const QString folder = root.filePath(author + QLatin1Char('/') + album);
    if (!QDir().mkpath(folder)) throw std::runtime_error(("cannot make " + folder).toStdString());
    const bool m4b = b % 5 == 1;
    const bool chaptered = m4b && b % 2 == 1;
    const int count = m4b || oneFileBooks ? 1 : std::min(1 + b % 4, files - int(out.files.size()));
    if (b % 5 == 2 && !QFile::copy(cover, QDir(folder).filePath(QStringLiteral("cover.jpg")))) {
      throw std::runtime_error("cannot copy the folder cover");
    }
    for (int k = 0; k < count; ++k) {
      const QString extension =
          m4b ? QStringLiteral("m4b") : QString::fromLatin1(kLooseFormats[(b + k) % std::size(kLooseFormats)]);
      const int seconds = chaptered ? 3 : 1 + (b + 2 * k) % 3;
      const QString title = m4b ? album : QStringLiteral("Chapter %1").arg(k + 1);
      const QString file = QDir(folder).filePath(QStringLiteral("%1 - %2.%3").arg(k + 1, 2, 10, QLatin1Char('0')).arg(title, extension));
      const QString tone = QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=22050").arg(220 + 20 * (b % 20)).arg(seconds);
      QStringList output = codecFor(extension);
      output << "-metadata" << QStringLiteral("title=") + title << "-metadata" << QStringLiteral("artist=") + author
             << "-metadata" << QStringLiteral("album=") + album << "-metadata" << QStringLiteral("track=%1").arg(k + 1)
             << file;
      out.files << file;
      const bool embedsCover = b % 5 == 0 && k == 0 && extension == QLatin1String("mp3");
      if (!embedsCover && !chaptered) {
        plain.add(tone, output);
        continue;
      }
      QStringList a{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tone};
      if (embedsCover) {
        a << "-i" << cover << "-map" << "0:a" << "-map" << "1:v" << "-c:v" << "copy" << "-disposition:v:0"
          << "attached_pic" << "-id3v2_version" << "3";
      } else {
        a << "-i" << writeChapters(QDir(folder).filePath(QStringLiteral(".chapters.txt")), 3) << "-map" << "0:a"
          << "-map_chapters" << "1";
      }
      out.commands.push_back({ffmpeg, a + output});
    }
    ++out.books;
  }
  plain.flush();
  return out;
}

// A 320 x 320 picture for the covers.
void makeCover(const QString& ffmpeg, const QString& cover) {
  const QStringList made = runAll({{ffmpeg,
                                    {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=0x3060a0:s=320x320", "-frames:v", "1", cover}}},
                                   1);
  if (!made.isEmpty()) throw std::runtime_error(made.front().toStdString());
}

std::vector<Command> probeCommands(const QString& ffprobe, const QStringList& files) {
  std::vector<Command> out;
  for (const QString& file : files) out.push_back({ffprobe, {"-v", "error", "-show_format", "-show_streams", file}});
  return out;
}

void printStage(const char* stage, qint64 ms, StallWatch& stalls, nlohmann::json extra = nlohmann::json::object()) {
  extra["stage"] = stage;
  extra["ms"] = ms;
  extra["stallMaxMs"] = hundredths(stalls.longestMs());
  printLine(extra);
  stalls.restart();
}

QCoro::Task<int> benchmark(Options options, QString scratch, std::shared_ptr<storage::AppPaths> paths) {
  const QString ffmpeg = findProgram(QStringLiteral("ffmpeg"));
  const QString ffprobe = findProgram(QStringLiteral("ffprobe"));
  if (ffmpeg.isEmpty()) throw Unavailable("cannot find ffmpeg (Debian package ffmpeg)");
  if (ffprobe.isEmpty()) throw Unavailable("cannot find ffprobe (Debian package ffmpeg)");

  const QDir work(scratch);
  const QDir root(work.filePath(QStringLiteral("drop")));
  QDir().mkpath(root.path());
  const QString cover = work.filePath(QStringLiteral("cover.jpg"));
  makeCover(ffmpeg, cover);
  const Generated generated = plan(root, cover, options.files, options.oneFileBooks, ffmpeg);
  QElapsedTimer making;
  making.start();
  const QStringList failedFiles = runAll(generated.commands, options.jobs);
  if (!failedFiles.isEmpty()) throw std::runtime_error(("ffmpeg failed: " + failedFiles.front()).toStdString());
  std::fprintf(stderr, "import_bench: %lld files in %d books generated in %lld ms\n",
               static_cast<long long>(generated.files.size()), generated.books, static_cast<long long>(making.elapsed()));

  // The app's import engine over a library database of this run, built by
  // the same registry overrides the app's real data set uses.
  const QString databasePath = work.filePath(QStringLiteral("data/varnolet.sqlite"));
  QDir().mkpath(work.filePath(QStringLiteral("data")));
  auto database = std::shared_ptr<db::AppDatabase>(
      std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([databasePath] { return databasePath; })));
  std::vector<services::Override> overrides{
      importengine::importEngineProvider.overrideWith(importengine::buildImportEngine),
      batchimporter::batchImporterProvider.overrideWith(importengine::engineBatchImporter),
  };
  overrides.push_back(prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory()));
  overrides.push_back(db::databaseProvider.overrideWithValue(database));
  overrides.push_back(storage::appPathsProvider.overrideWithValue(std::move(paths)));
  services::Registry registry(std::move(overrides));
  const std::shared_ptr<importengine::ImportEngine> engine = registry.read(importengine::importEngineProvider);
  if (!engine) throw std::runtime_error("the registry built no import engine");
  importscanner::ScanCancelToken token;
  // What the phone link holds in the app: the live book ids, read a second
  // after the books table changes.
  constexpr std::chrono::milliseconds liveIdSettle{1000};
  auto liveIds = db::watchLiveBookIds(database, liveIdSettle);
  QObject watching;
  int idLists = 0;
  liveIds->listen(&watching, [&idLists](const QStringList&) { ++idLists; });

  StallWatch stalls;
  StallWatch wholeStalls;
  QElapsedTimer total;
  total.start();
  QElapsedTimer stage;
  stage.start();
  const QStringList dropped(root.path());
  QCoro::Task<importscanner::ScanResult> scanning = engine->scan(dropped, &token);
  const importscanner::ScanResult scan = co_await std::move(scanning);
  printStage("scan", stage.restart(), stalls,
             {{"candidates", scan.candidates.size()}, {"audioFiles", scan.audioFiles}});

  QCoro::Task<review::ReviewSet> proposing = engine->review(scan.selected());
  review::ReviewSet proposed = co_await std::move(proposing);
  auto set = std::make_shared<review::ReviewSet>(std::move(proposed));
  printStage("proposal", stage.restart(), stalls, {{"books", set->items.size()}});

  QCoro::Task<void> analyzing = engine->analyze(set, &token, {});
  co_await std::move(analyzing);
  printStage("review", stage.restart(), stalls);

  QCoro::Task<batchimporter::BatchSnapshot> running = engine->run(set->buildCandidates(), false, false);
  const batchimporter::BatchSnapshot done = co_await std::move(running);
  printStage("import", stage.restart(), stalls, {{"added", done.added()}, {"failed", done.failed()}});
  const qint64 addFlowMs = total.elapsed();
  const double addFlowStallMs = wholeStalls.longestMs();
  // A read the flow asked for lands a settle after its last write; on a fast
  // machine the whole flow is over before that, so wait it out to count it.
  co_await QCoro::sleepFor(liveIdSettle + std::chrono::milliseconds(500));
  printStage("total", addFlowMs, wholeStalls, {{"liveIdReads", idLists}});

  const std::vector<Command> probes = probeCommands(ffprobe, generated.files);
  stage.restart();
  const QStringList failedProbes = runAll(probes, options.jobs);
  const qint64 probeMs = stage.elapsed();
  if (!failedProbes.isEmpty()) throw std::runtime_error(("ffprobe failed: " + failedProbes.front()).toStdString());
  // The loop waits for its programs on this thread: no stall figure.
  printLine({{"stage", "ffprobe"}, {"ms", probeMs}, {"jobs", options.jobs}});
  const double ratio = double(addFlowMs) / double(std::max<qint64>(probeMs, 1));
  printLine({{"files", generated.files.size()},
             {"books", generated.books},
             {"jobs", options.jobs},
             {"addFlowMs", addFlowMs},
             {"ffprobeMs", probeMs},
             {"ratio", hundredths(ratio)},
             {"targetRatio", kTargetRatio},
             {"withinTarget", ratio <= kTargetRatio},
             {"addFlowStallMaxMs", hundredths(addFlowStallMs)}});
  co_await database->close();
  for (const batchimporter::BatchItem& item : done.items) {
    if (item.error) std::fprintf(stderr, "import_bench: %s: %s\n", qUtf8Printable(item.displayTitle()), item.error->what());
  }
  co_return done.failed() == 0 ? 0 : 1;
}

}  // namespace

}  // namespace vn::bench

int main(int argc, char** argv) {
  // Covers, the import index and every other file the add flow writes stay
  // in a private folder of this run.
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "import_bench: cannot make a temporary folder\n");
    return 1;
  }
  const QDir work(scratch.path());
  for (const char* sub : {"home", "data", "config", "cache"}) work.mkpath(QString::fromLatin1(sub));
  qputenv("HOME", work.filePath("home").toLocal8Bit());
  qputenv("XDG_DATA_HOME", work.filePath("home").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", work.filePath("config").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", work.filePath("cache").toLocal8Bit());
  qputenv("VARNOLET_DATA_DIR", work.filePath("data").toLocal8Bit());
  QCoreApplication app(argc, argv);
  const std::shared_ptr<vn::storage::AppPaths> paths = vn::storage::DataDirOverride::pathsForRun();
  const QString folder = scratch.path();
  return vn::bench::runBench(app, "import_bench", [&app, folder, paths]() -> QCoro::Task<int> {
    const vn::bench::Options options = vn::bench::parse(app);
    co_return co_await vn::bench::benchmark(options, folder, paths);
  });
}
