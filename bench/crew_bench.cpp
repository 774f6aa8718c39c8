// crew_bench: transcribes a WAV file through the engine crew (or, with
// --single, through one context and one state over the whole file with the
// same total threads) and prints one JSON line: wall and CPU time of the
// transcription, the audio's length, the real-time factor (wall / audio),
// lanes and threads per lane. The model load is not timed.
//
//   crew_bench --wav FILE --model GGML [--lanes N] [--threads N] [--language en|auto] [--single]
//   crew_bench --book DIR --model GGML [--lanes N] [--threads N] [--data DIR [--prepare]]
//   crew_bench --book FILE --chapters N --model GGML [--lanes N] [--threads N] [--data DIR [--prepare]]
//   crew_bench --speed-test --model GGML [--threads N] [--wav FILE]
//
// --book runs the engine's book run over a folder of chapter WAV files, in a
// data folder of its own: a new one, or the one --data names, where the
// library is made once (--prepare makes it and ends) and every later run
// transcribes the book again from its start, as a user's library would.
// With --chapters, --book names one WAV file cut into that many chapters of
// equal length on its embedded timeline, as a file with chapter marks is.
//
// --speed-test runs the application's speed test with the model (see
// speed_test_mode.h): one line per candidate timed, then what it saved.
#include "bench/speed_test_mode.h"
#include "bench/wav_samples.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/models/model_manager.h"
#include "shared/core/whisper/service/transcription_service.h"
#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/engine_threads.h"
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/varnolet_ffi.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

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
  QString book;
  QString model;
  QString data;
  bool prepare = false;
  QString language;
  int lanes = 1;
  int threads = 0;
  int chapters = 0;  // with a WAV file as the book: its chapters
  bool single = false;
  bool speedTest = false;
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

QFileInfoList bookFiles(const QString& book) {
  const QFileInfo file(book);
  if (file.isFile()) return {file};
  return QDir(book).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
}

qint64 bookAudioMs(const QString& folder) {
  qint64 ms = 0;
  for (const QFileInfo& file : bookFiles(folder)) {
    ms += qint64(readWavSamples(file.absoluteFilePath()).size()) * 1000 / kSampleRate;
  }
  return ms;
}

// A book of one chapter per WAV file, in a data folder that goes with the
// run, or in a kept one.
struct BenchBook {
  QTemporaryDir scratch;
  QString data;
  QString id = QStringLiteral("00000000-0000-4000-8000-00000000b00c");
  qint64 audioMs = 0;
};

// The book's rows, unless an earlier run made them; its transcripts from an
// earlier run are deleted, so the run starts from the book's beginning. With
// `marks`, the one file holds that many chapters of equal length.
QCoro::Task<void> shelve(std::shared_ptr<db::BookDao> dao, std::shared_ptr<const storage::AppPaths> paths,
                         std::shared_ptr<BenchBook> book, QFileInfoList files, int marks) {
  QCoro::Task<std::optional<db::Book>> finding = dao->findById(book->id);
  const bool shelved = (co_await std::move(finding)).has_value();
  std::vector<db::BookChaptersCompanion> chapters;
  std::vector<db::AudioSourceRecordsCompanion> sourceRows;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto forget = [&](int index) {
    for (const auto& file : {transcripts::chapterTranscriptFile(*paths, book->id, index),
                             transcripts::chapterStateFile(*paths, book->id, index)}) {
      if (file) QFile::remove(*file);
    }
  };
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i].absoluteFilePath();
    const qint64 ms = qint64(readWavSamples(path).size()) * 1000 / kSampleRate;
    book->audioMs += ms;
    const QString sourceId = book->id + "-s" + QString::number(i);
    db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
    sourceOptions.sizeBytes = files[i].size();
    sourceOptions.metadataInspected = true;
    sourceRows.push_back(
        db::AudioSourceRecordsCompanion::insert(sourceId, "desktop_path", path, files[i].fileName(), now, sourceOptions));
    if (marks > 0) {
      for (int c = 0; c < marks; ++c) {
        forget(c);
        const qint64 start = ms * c / marks;
        const qint64 end = ms * (c + 1) / marks;
        db::BookChaptersCompanion::InsertOptions chapterOptions;
        chapterOptions.audioSourceId = sourceId;
        chapterOptions.startMs = start;
        chapterOptions.endMs = std::optional<qint64>(end);
        chapters.push_back(db::BookChaptersCompanion::insert(book->id, c, "Chapter " + QString::number(c + 1), path,
                                                             end - start, chapterOptions));
      }
      continue;
    }
    forget(i);
    db::BookChaptersCompanion::InsertOptions chapterOptions;
    chapterOptions.audioSourceId = sourceId;
    chapters.push_back(
        db::BookChaptersCompanion::insert(book->id, i, files[i].completeBaseName(), path, ms, chapterOptions));
  }
  if (shelved) co_return;
  QCoro::Task<void> inserting = dao->imports().insertReferencedBook(
      db::BooksCompanion::insert(book->id, QStringLiteral("Bench"), files[0].absoluteFilePath(), book->audioMs, now),
      chapters, sourceRows);
  co_await std::move(inserting);
}

QCoro::Task<Timing> onBook(Options options) {
  auto book = std::make_shared<BenchBook>();
  book->data = options.data;
  if (book->data.isEmpty()) {
    if (!book->scratch.isValid()) throw std::runtime_error("no temporary folder");
    book->data = book->scratch.path();
  }
  if (!QDir().mkpath(book->data)) throw std::runtime_error(("cannot make the data folder " + book->data).toStdString());
  const auto paths = std::make_shared<storage::AppPaths>(
      std::make_shared<storage::OverridingPaths>(std::make_shared<storage::PlatformPaths>(), book->data));
  const QString models = book->data + QStringLiteral("/models");
  QDir().mkpath(models);
  const QString link = models + "/" + whisper::engineModelFileName(whisper::EngineModel::tiny);
  QFile::remove(link);
  if (!QFile::link(QFileInfo(options.model).absoluteFilePath(), link)) {
    throw std::runtime_error("cannot link the model into the run's model folder");
  }
  const QFileInfoList files = bookFiles(options.book);
  if (files.isEmpty()) throw std::invalid_argument("the book folder holds no .wav file");
  if (options.chapters > 0 && !QFileInfo(options.book).isFile()) {
    throw std::invalid_argument("--chapters takes a WAV file as the book");
  }

  auto database = std::make_shared<db::AppDatabase>(db::openDefault(*paths));
  std::shared_ptr<db::BookDao> dao(database, &database->bookDao());
  QCoro::Task<void> shelving = shelve(dao, paths, book, files, options.chapters);
  co_await std::move(shelving);
  if (options.prepare) {
    QCoro::Task<void> closing = database->close();
    co_await std::move(closing);
    co_return Timing{};
  }

  whisper::ModelSources sources = whisper::ModelSources::application([models] { return models; });
  whisper::TranscriptionParts parts;
  parts.chooseEngine = [options](whisper::EngineModel model) -> QCoro::Task<whisper::DesktopEngineChoice> {
    whisper::DesktopEngineChoice choice;
    choice.model = model;
    choice.pieces = options.lanes;
    choice.threads = options.threads;
    co_return choice;
  };
  whisper::TranscriptionService service(dao, std::make_shared<whisper::ModelManager>(std::move(sources)),
                                        std::make_shared<audio::AudioSourceResolver>(dao, paths), nullptr, paths,
                                        std::make_shared<audioingest::AudioProcessingLease>(), std::move(parts));
  auto token = std::make_shared<whisper::TranscribeCancelToken>();
  const Span span;
  auto stream = service.transcribeBook(book->id, token, false, std::nullopt, whisper::EngineModel::tiny);
  auto last = std::make_shared<std::optional<whisper::TranscribeProgress>>();
  auto failure = std::make_shared<std::exception_ptr>();
  async::AsyncGate ended;
  stream->listen({[last](const whisper::TranscribeProgress& event) { *last = event; },
                  [failure](std::exception_ptr error) { *failure = error; }, [&ended] { ended.open(); }});
  if (!ended.isOpen()) co_await qCoro(&ended, &async::AsyncGate::done);
  const Timing timing = span.end(options.lanes, options.threads);
  QCoro::Task<void> closing = database->close();
  co_await std::move(closing);
  if (*failure) std::rethrow_exception(*failure);
  if (!*last || (*last)->stage != QLatin1String(whisper::stage::kDone)) {
    throw std::runtime_error("the book run ended with: " + (*last ? (*last)->message.toStdString() : "no event"));
  }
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
      {QStringLiteral("book"), QStringLiteral("A folder of such WAV files, one chapter each, run as one book."),
       QStringLiteral("dir")},
      {QStringLiteral("chapters"),
       QStringLiteral("With --book FILE: that many chapters of equal length on the file's embedded timeline."),
       QStringLiteral("n")},
      {QStringLiteral("model"), QStringLiteral("A ggml whisper model file."), QStringLiteral("file")},
      {QStringLiteral("lanes"), QStringLiteral("Lanes of the crew (default 1)."), QStringLiteral("n")},
      {QStringLiteral("threads"), QStringLiteral("Threads per lane (default: the engine's)."), QStringLiteral("n")},
      {QStringLiteral("language"), QStringLiteral("\"en\" (default) or \"auto\"."), QStringLiteral("code")},
      {QStringLiteral("single"), QStringLiteral("One context and one state over the whole file, lanes × threads threads.")},
      {QStringLiteral("data"), QStringLiteral("With --book: a data folder to keep between runs."), QStringLiteral("dir")},
      {QStringLiteral("prepare"), QStringLiteral("With --data: make the library there and end.")},
      {QStringLiteral("speed-test"),
       QStringLiteral("The application's speed test with this model on the processor, over the bundled sample "
                      "or --wav; --threads for one piece (default: the speed test's).")},
  });
  parser.process(app);
  Options options;
  options.wav = parser.value(QStringLiteral("wav"));
  options.book = parser.value(QStringLiteral("book"));
  options.model = parser.value(QStringLiteral("model"));
  options.speedTest = parser.isSet(QStringLiteral("speed-test"));
  if (!options.wav.isEmpty() && !options.book.isEmpty()) throw std::invalid_argument("--wav and --book exclude each other");
  if (options.speedTest) {
    for (const char* other : {"book", "chapters", "lanes", "language", "single", "data", "prepare"}) {
      if (parser.isSet(QString::fromLatin1(other))) {
        throw std::invalid_argument("--speed-test takes --model, --threads and --wav only");
      }
    }
    if (options.model.isEmpty()) throw std::invalid_argument("--speed-test needs --model");
  } else if ((options.wav.isEmpty() && options.book.isEmpty()) || options.model.isEmpty()) {
    throw std::invalid_argument("--wav and --model are needed (or --book and --model, or --speed-test and --model)");
  }
  options.lanes = positive(parser, QStringLiteral("lanes"), 1);
  options.threads = positive(parser, QStringLiteral("threads"),
                             options.speedTest ? whisper::speedTestThreadCount() : whisper::engineThreadCount(false));
  options.language = parser.isSet(QStringLiteral("language")) ? parser.value(QStringLiteral("language"))
                                                              : QStringLiteral("en");
  if (options.language != "en" && options.language != "auto") throw std::invalid_argument("--language is en or auto");
  options.single = parser.isSet(QStringLiteral("single"));
  options.chapters = positive(parser, QStringLiteral("chapters"), 0);
  if (options.chapters > 0 && options.book.isEmpty()) throw std::invalid_argument("--chapters goes with --book");
  options.data = parser.value(QStringLiteral("data"));
  options.prepare = parser.isSet(QStringLiteral("prepare"));
  if ((!options.data.isEmpty() || options.prepare) && options.book.isEmpty()) {
    throw std::invalid_argument("--data and --prepare go with --book");
  }
  if (options.prepare && options.data.isEmpty()) throw std::invalid_argument("--prepare needs --data");
  return options;
}

// Transcribes and prints the line; a run that only prepares prints nothing.
QCoro::Task<void> timeOnce(Options options, std::vector<float> samples) {
  qint64 audioMs = qint64(samples.size()) * 1000 / kSampleRate;
  Timing timing;
  // Each awaited task is a named local: GCC 12 mishandles co_await inside
  // a conditional expression.
  if (!options.book.isEmpty()) {
    QCoro::Task<Timing> running = onBook(options);
    timing = co_await std::move(running);
    audioMs = bookAudioMs(options.book);
  } else if (options.single) {
    timing = single(options, samples);
  } else {
    QCoro::Task<Timing> running = onCrew(options, samples);
    timing = co_await std::move(running);
  }
  const char* mode = !options.book.isEmpty() ? "book" : options.single ? "single" : "crew";
  if (options.prepare) co_return;
  nlohmann::json line = {
      {"mode", mode},
      {"wallMs", timing.wallMs},
      {"audioMs", audioMs},
      {"realTimeFactor", double(timing.wallMs) / double(std::max<qint64>(audioMs, 1))},
      {"lanes", timing.lanes},
      {"threadsPerLane", timing.threads},
      {"cpuMs", timing.cpuMs},
  };
  if (options.chapters > 0) line["chapters"] = options.chapters;
  std::printf("%s\n", line.dump().c_str());
}

// Runs the mode and ends the event loop with the exit code (queued: the
// single mode ends before the loop runs).
QCoro::Task<void> benchmark(Options options, std::vector<float> samples) {
  int code = 1;
  try {
    if (options.speedTest) {
      QCoro::Task<void> testing = speedTest(options.model, std::move(samples), options.threads);
      co_await std::move(testing);
    } else {
      QCoro::Task<void> timing = timeOnce(std::move(options), std::move(samples));
      co_await std::move(timing);
    }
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
    if (!options.wav.isEmpty()) {
      samples = readWavSamples(options.wav);
      if (samples.empty()) throw std::invalid_argument("the WAV file holds no samples");
    }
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
