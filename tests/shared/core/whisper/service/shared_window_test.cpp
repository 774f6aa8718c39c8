// Books of many short chapters on one file, run through the real parts: a
// library database file, a WAV file decoded by ffmpeg, the crew on the real
// bridge with the generated scripted model (every window gives the same
// timed words, so what each chapter holds is known), and the transcript
// files in the books folder. And the rule that says which chapters share a
// window.
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/transcript_validity.h"
#include "shared/core/transcripts/word_values.h"
#include "shared/core/util/worker/worker.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/models/model_manager.h"
#include "shared/core/whisper/service/shared_window.h"
#include "shared/core/whisper/service/transcription_service.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace vn::whisper::test {
namespace {

using namespace std::chrono_literals;
using vn::test::await;

const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);
const QString kBook = QStringLiteral("5d2e7a1c-8b3f-4e60-9a21-fedcba987654");
const QString kOtherBook = QStringLiteral("0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e");

// ---- which chapters share a window ----

struct GroupCase {
  const char* name;
  std::vector<ChapterPlace> places;
  std::vector<int> groups;
};

ChapterPlace at(qint64 startMs, qint64 durationMs, bool sharable = true, const char* file = "a") {
  return {sharable, QString::fromLatin1(file), startMs, durationMs};
}

TEST(SharedWindowGroups, ShortNeighboursOnOneFileShareUpToAWindow) {
  const std::vector<GroupCase> cases = {
      {"three short in a row", {at(0, 1000), at(1000, 2000), at(3000, 500)}, {0, 0, 0}},
      {"one short alone", {at(0, 1000)}, {-1}},
      {"a long one between", {at(0, 1000), at(1000, 1000), at(2000, 40000), at(42000, 900), at(42900, 900)},
       {0, 0, -1, 1, 1}},
      {"half a window is not short", {at(0, 15000), at(15000, 1000), at(16000, 1000)}, {-1, 0, 0}},
      {"just under half a window is", {at(0, 14999), at(14999, 1000)}, {0, 0}},
      {"a window's worth, then the next",
       {at(0, 14000), at(14000, 14000), at(28000, 2000), at(30000, 1000), at(31000, 1000)},
       {0, 0, 0, 1, 1}},
      {"marks 100 ms apart follow on", {at(0, 1000), at(1100, 1000)}, {0, 0}},
      {"101 ms apart do not", {at(0, 1000), at(1101, 1000)}, {-1, -1}},
      {"overlapping marks do not", {at(0, 1000), at(900, 1000)}, {-1, -1}},
      {"another file", {at(0, 1000), at(1000, 1000, true, "b")}, {-1, -1}},
      {"out of the run", {at(0, 1000), at(1000, 1000, false), at(2000, 1000), at(3000, 1000)}, {-1, -1, 0, 0}},
      {"unknown length", {at(0, 0), at(0, 1000), at(1000, 1000)}, {-1, 0, 0}},
  };
  for (const GroupCase& c : cases) EXPECT_EQ(sharedWindowGroups(c.places), c.groups) << c.name;
}

TEST(SharedWindowWords, AChapterHoldsTheWordsThatStartInsideItInItsOwnTime) {
  const std::vector<PieceWord> words = {
      {"before", 100, 900, 1}, {"edge", 1000, 1600, 1}, {"inside", 1500, 1800, 1}, {"across", 1900, 2600, 1},
      {"after", 2000, 2100, 1}};
  const SharedWindow::Member member{4, 6000, 1000};  // the stretch from 5000 ms: 1000..2000 of it
  EXPECT_EQ(SharedWindow::wordsOf(member, 5000, words),
            (std::vector<PieceWord>{{"edge", 0, 600, 1}, {"inside", 500, 800, 1}, {"across", 900, 1600, 1}}));
}

// ---- whole runs on the real engine ----

class SharedWindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(dir_.filePath("support"));
    paths_ = log_->paths();
    VarnoletFfi::setSearchFolder(vn::test::stageDir());
    const QString file = dir_.filePath("library.sqlite");
    db_ = std::shared_ptr<db::AppDatabase>(
        std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([file] { return file; })));
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
    resolver_ = std::make_shared<audio::AudioSourceResolver>(dao_, paths_);
    const QString models = dir_.filePath("models");
    QDir().mkpath(models);
    ASSERT_TRUE(QFile::copy(vn::test::modelPath("tiny-whisper-scripted.bin"),
                            QDir(models).filePath(engineModelFileName(EngineModel::tiny))));
    ModelSources sources = ModelSources::application([models] { return models; });
    sources.assetFile = [this](const QString&) { return dir_.filePath("no-assets/model.bin"); };
    models_ = std::make_shared<ModelManager>(std::move(sources));
    parts_.chooseEngine = [](EngineModel model) -> QCoro::Task<DesktopEngineChoice> {
      DesktopEngineChoice choice;
      choice.model = model;
      choice.pieces = 2;
      choice.threads = 1;
      co_return choice;
    };
    parts_.freeDiskBytes = [](const QString&) { return std::optional<qint64>(); };
    parts_.startCrew = [this](DesktopEngineChoice choice, TranscribeCancelToken& token, QString language,
                              QString modelPath) -> QCoro::Task<std::shared_ptr<DesktopCrew>> {
      QCoro::Task<std::shared_ptr<DesktopCrew>> starting =
          DesktopCrew::forBook(std::move(choice), token, std::move(language), std::move(modelPath));
      std::shared_ptr<DesktopCrew> crew = co_await std::move(starting);
      crew_ = crew;
      co_return crew;
    };
  }
  void TearDown() override {
    crew_.reset();
    await(db_->close());
    EXPECT_TRUE(vn::test::waitUntil([] { return worker::Worker::running() == 0; }, 20s)) << "a worker did not end";
    log_.reset();
  }

  // A tone of `seconds`, decoded by ffmpeg like any file.
  QString toneFile(double seconds) {
    const QString path = dir_.filePath("book.wav");
    vn::test::writeWaveFile(path, 16000, seconds, [](double t) { return 0.3 * std::sin(2 * M_PI * 330 * t); });
    return path;
  }

  // A book on `file` with one chapter per length, end to end from its start,
  // on the file's embedded timeline.
  void addBook(const QString& file, const std::vector<qint64>& lengths) {
    lengths_ = lengths;
    std::vector<db::BookChaptersCompanion> chapters;
    qint64 start = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      db::BookChaptersCompanion::InsertOptions options;
      options.audioSourceId = book_ + "-s0";
      options.chapterId = QStringLiteral("ch%1").arg(i);
      options.startMs = start;
      options.endMs = std::optional<qint64>(start + lengths[i]);
      chapters.push_back(db::BookChaptersCompanion::insert(book_, qint64(i), "Part " + QString::number(i + 1), file,
                                                           lengths[i], options));
      start += lengths[i];
    }
    db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
    sourceOptions.sizeBytes = QFileInfo(file).size();
    sourceOptions.metadataInspected = true;
    db::BooksCompanion::InsertOptions options;
    options.audioSourceId = std::optional<QString>(book_ + "-s0");
    await(dao_->imports().insertReferencedBook(
        db::BooksCompanion::insert(book_, "Book", file, start, kAdded, options), chapters,
        {db::AudioSourceRecordsCompanion::insert(book_ + "-s0", "desktop_path", file, QFileInfo(file).fileName(), kAdded,
                                                 sourceOptions)}));
  }

  struct Run {
    std::vector<TranscribeProgress> events;
    bool done = false;
    std::exception_ptr error;
    int pieces = 0;  // handed to the crew
  };
  // Listens to a run until it ends; `stopAfter` cancels it once it holds.
  Run runBook(std::optional<std::set<int>> scope = std::nullopt,
              std::function<bool(const TranscribeProgress&)> stopAfter = {}) {
    TranscriptionService service(dao_, models_, resolver_, nullptr, paths_,
                                 std::make_shared<audioingest::AudioProcessingLease>(), parts_);
    const auto token = std::make_shared<TranscribeCancelToken>();
    auto stream = service.transcribeBook(book_, token, false, std::move(scope), EngineModel::tiny);
    auto run = std::make_shared<Run>();
    stream->listen({[run, token, stopAfter](const TranscribeProgress& event) {
                      run->events.push_back(event);
                      if (stopAfter && stopAfter(event)) token->cancel();
                    },
                    [run](std::exception_ptr error) { run->error = error; },
                    [run] { run->done = true; }});
    const bool ended = vn::test::waitUntil([&] { return run->done || (token->cancelled() && stream->listened()); }, 120s);
    EXPECT_TRUE(ended) << "the run did not end";
    if (token->cancelled()) await(stream->cancel());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    if (crew_) run->pieces = crew_->piecesSent();
    crew_.reset();
    return *run;
  }

  QString transcriptOf(int chapter) const { return *transcripts::chapterTranscriptFile(*paths_, book_, chapter); }
  QString stateOf(int chapter) const { return *transcripts::chapterStateFile(*paths_, book_, chapter); }
  QByteArray bytesOf(const QString& file) const {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  // A chapter's words as (text, start, end) in the chapter's time.
  struct Word {
    QString w;
    qint64 s = 0;
    qint64 e = 0;
    bool operator==(const Word&) const = default;
  };
  std::vector<Word> wordsOf(int chapter) const {
    std::vector<Word> out;
    const auto lines = transcripts::readJsonFile(transcriptOf(chapter), transcripts::kMaxTranscriptFileBytes);
    if (!lines) return out;
    for (const auto& line : *lines) {
      for (const auto& word : line) {
        out.push_back({transcripts::wordText(word), transcripts::wordMs(word, "s"), transcripts::wordMs(word, "e")});
      }
    }
    return out;
  }
  qint64 startOf(int chapter) const {
    qint64 start = 0;
    for (int i = 0; i < chapter; ++i) start += lengths_[std::size_t(i)];
    return start;
  }
  // Every chapter's file is a valid transcript of its length, with a state
  // that is complete.
  void expectComplete(int chapter) const {
    const qint64 length = lengths_[std::size_t(chapter)];
    EXPECT_TRUE(transcripts::isTranscriptJsonValidNow(transcriptOf(chapter), length)) << "chapter " << chapter;
    const auto coverage = transcripts::readCoverageFile(stateOf(chapter));
    ASSERT_TRUE(coverage) << "chapter " << chapter;
    EXPECT_TRUE(coverage->isComplete()) << "chapter " << chapter;
    EXPECT_EQ(coverage->chapterStartMs, startOf(chapter)) << "chapter " << chapter;
    EXPECT_EQ(coverage->chapterEndMs, startOf(chapter) + length) << "chapter " << chapter;
  }
  static int count(const Run& run, const QString& message) {
    return int(std::count_if(run.events.begin(), run.events.end(),
                             [&message](const TranscribeProgress& e) { return e.message == message; }));
  }

  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
  std::shared_ptr<storage::AppPaths> paths_;
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<audio::AudioSourceResolver> resolver_;
  std::shared_ptr<ModelManager> models_;
  TranscriptionParts parts_;
  std::shared_ptr<DesktopCrew> crew_;
  std::vector<qint64> lengths_;
  QString book_ = kBook;
};

// 200 chapters of 52 ms or so over 10.5 s: a pass for the audio, not one for
// each chapter; each chapter's file holds what was said inside it, and every
// chapter is reported as it is when it has a window of its own.
TEST_F(SharedWindowRun, TwoHundredTinyChaptersCostAPassForTheirAudio) {
  const QString file = toneFile(10.5);
  std::vector<qint64> lengths;
  for (int i = 0; i < 200; ++i) lengths.push_back(10500 * (i + 1) / 200 - 10500 * i / 200);
  addBook(file, lengths);
  const Run run = runBook();
  ASSERT_FALSE(run.error);
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.back().stage, QStringLiteral("done")) << run.events.back().message.toStdString();
  EXPECT_EQ(run.pieces, 1) << "a 30 s window holds all 10.5 s";

  std::vector<Word> heard;  // in the file's time
  for (int c = 0; c < 200; ++c) {
    expectComplete(c);
    EXPECT_EQ(count(run, QStringLiteral("Syncing Chapter %1...").arg(c + 1)), 1) << "chapter " << c;
    EXPECT_EQ(count(run, QStringLiteral("Starting transcription for Chapter %1 of 200...").arg(c + 1)), 1);
    for (const Word& word : wordsOf(c)) {
      EXPECT_GE(word.s, 0) << "chapter " << c;
      EXPECT_LT(word.s, lengths[std::size_t(c)]) << "chapter " << c;
      EXPECT_LE(word.e, lengths[std::size_t(c)]) << "chapter " << c;
      heard.push_back({word.w, word.s + startOf(c), word.e + startOf(c)});
    }
  }
  // The scripted model says four words every 1.5 s from the window's start.
  EXPECT_GE(heard.size(), 24u);
  EXPECT_EQ(heard.front().w, QStringLiteral("the"));
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end(), [](const Word& a, const Word& b) { return a.s < b.s; }));
}

// Long chapters keep their windows beside short ones that share one; the
// short ones together hold exactly the words one chapter over their stretch
// gets, each word in the chapter where it starts.
TEST_F(SharedWindowRun, LongChaptersKeepTheirWindowsAndShortOnesSplitTheWordsOfOne) {
  const QString file = toneFile(76);
  std::vector<qint64> split = {35000};
  for (int i = 0; i < 10; ++i) split.push_back(1000);
  split.push_back(31000);
  addBook(file, split);
  const Run shared = runBook();
  ASSERT_FALSE(shared.error);
  EXPECT_EQ(shared.events.back().stage, QStringLiteral("done"));
  EXPECT_EQ(shared.pieces, 2 + 1 + 2) << "two windows for each long chapter, one for the ten short ones";
  const QByteArray firstLong = bytesOf(transcriptOf(0));
  const QByteArray lastLong = bytesOf(transcriptOf(11));
  std::vector<Word> shortWords;
  for (int c = 1; c <= 10; ++c) {
    expectComplete(c);
    for (const Word& word : wordsOf(c)) shortWords.push_back({word.w, word.s + startOf(c), word.e + startOf(c)});
  }
  ASSERT_FALSE(shortWords.empty());

  // A copy of the file as three chapters, the middle one a window of its own.
  book_ = kOtherBook;
  const QString copy = dir_.filePath("again.wav");
  ASSERT_TRUE(QFile::copy(file, copy));
  addBook(copy, {35000, 10000, 31000});
  const Run alone = runBook();
  ASSERT_FALSE(alone.error);
  EXPECT_EQ(alone.events.back().stage, QStringLiteral("done"));
  EXPECT_EQ(alone.pieces, 2 + 1 + 2);
  EXPECT_EQ(bytesOf(transcriptOf(0)), firstLong);
  EXPECT_EQ(bytesOf(transcriptOf(2)), lastLong);
  std::vector<Word> middle;
  for (const Word& word : wordsOf(1)) middle.push_back({word.w, word.s + 35000, word.e + 35000});
  ASSERT_EQ(shortWords.size(), middle.size());
  for (std::size_t i = 0; i < middle.size(); ++i) {
    EXPECT_EQ(shortWords[i].w, middle[i].w) << i;
    EXPECT_EQ(shortWords[i].s, middle[i].s) << i;
    // A word that runs past its chapter's end stops there.
    const qint64 boundary = 35000 + (shortWords[i].s - 35000) / 1000 * 1000 + 1000;
    EXPECT_EQ(shortWords[i].e, std::min(middle[i].e, boundary)) << i;
  }
}

// A run stopped half way leaves the chapters it wrote complete; the next run
// skips them and does the rest in a pass of its own, and a later run over a
// few of them again (their files gone) shares a window among those, from
// where the first of them starts.
TEST_F(SharedWindowRun, ACancelledRunResumesAndAScopedRedoSharesAWindowToo) {
  const QString file = toneFile(6);
  std::vector<qint64> lengths(60, 100);
  addBook(file, lengths);
  const Run first = runBook(std::nullopt, [](const TranscribeProgress& event) {
    return event.message == QStringLiteral("Syncing Chapter 20...");
  });
  ASSERT_FALSE(first.error);
  ASSERT_GE(first.pieces, 1);
  EXPECT_LE(first.pieces, 2);
  int written = 0;
  while (written < 60 && QFile::exists(stateOf(written))) ++written;
  ASSERT_GE(written, 20);
  ASSERT_LT(written, 60) << "the cancel came too late to leave chapters";

  const Run second = runBook();
  ASSERT_FALSE(second.error);
  EXPECT_EQ(second.events.back().stage, QStringLiteral("done"));
  EXPECT_LE(second.pieces, 2);
  EXPECT_GE(count(second, QStringLiteral("Skipping completed chapters...")), 20);
  for (int c = 0; c < 60; ++c) expectComplete(c);

  for (int c : {30, 31, 32}) {
    QFile::remove(transcriptOf(c));
    QFile::remove(stateOf(c));
  }
  const Run redo = runBook(std::set<int>{30, 31, 32});
  ASSERT_FALSE(redo.error);
  EXPECT_EQ(redo.events.back().message, QStringLiteral("Transcript scope was incomplete; remaining segments must be retried."));
  EXPECT_EQ(redo.pieces, 1) << "the three share one window";
  for (int c : {30, 31, 32}) {
    expectComplete(c);
    for (const Word& word : wordsOf(c)) EXPECT_LT(word.s, 100) << "chapter " << c;
  }
  EXPECT_FALSE(wordsOf(30).empty()) << "the window starts where the first of them does";
}

}  // namespace
}  // namespace vn::whisper::test
