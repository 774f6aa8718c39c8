// crew_bench as a developer runs it: a WAV file and a model in, one JSON line
// out, for the crew and for one context; the application's speed test with
// the model ends with what it saved; bad input ends with a clear error.
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <string>

namespace vn::test {
namespace {

// `seconds` of a 440 Hz tone as a WAV file of `rate` Hz, 16-bit, mono.
QByteArray toneWav(double seconds, quint32 rate = 16000) {
  const auto count = static_cast<quint32>(seconds * rate);
  QByteArray data(static_cast<qsizetype>(count) * 2, '\0');
  for (quint32 i = 0; i < count; ++i) {
    const auto value = static_cast<qint16>(9000 * std::sin(2 * M_PI * 440 * i / rate));
    qToLittleEndian(value, data.data() + 2 * i);
  }
  QByteArray out("RIFF");
  const auto u32 = [&out](quint32 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
  const auto u16 = [&out](quint16 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
  u32(static_cast<quint32>(36 + data.size()));
  out.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.append("data");
  u32(static_cast<quint32>(data.size()));
  return out + data;
}

class CrewBenchTest : public ::testing::Test {
 protected:
  QString wav(const QString& name, const QByteArray& bytes) const {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static ProcessResult bench(const QStringList& args) {
    return run(stagePath(QStringLiteral("crew_bench")), args, 120000);
  }
  static nlohmann::json lineOf(const ProcessResult& result) {
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out.count('\n'), 1) << result.out.toStdString();
    return nlohmann::json::parse(result.out.toStdString(), nullptr, false);
  }

  QTemporaryDir dir_;
};

TEST_F(CrewBenchTest, TimesTheCrewAndOneContextOnTheSameAudio) {
  const QString audio = wav(QStringLiteral("tone.wav"), toneWav(65));  // three windows
  const QString model = modelPath(QStringLiteral("tiny-whisper.bin"));
  // One thread a lane: threads that wait on each other at every step crawl on
  // a loaded machine, and the single context's share is still the crew's sum.
  const QStringList common = {"--wav", audio, "--model", model, "--lanes", "2", "--threads", "1"};
  const auto crew = lineOf(bench(common));
  EXPECT_EQ(crew["mode"], "crew");
  EXPECT_EQ(crew["audioMs"], 65000);
  EXPECT_EQ(crew["lanes"], 2);
  EXPECT_EQ(crew["threadsPerLane"], 1);
  EXPECT_GE(crew["wallMs"].get<qint64>(), 0);
  EXPECT_GE(crew["cpuMs"].get<qint64>(), 0);
  EXPECT_DOUBLE_EQ(crew["realTimeFactor"].get<double>(), crew["wallMs"].get<double>() / 65000.0);

  const auto single = lineOf(bench(common + QStringList{"--single"}));
  EXPECT_EQ(single["mode"], "single");
  EXPECT_EQ(single["audioMs"], 65000);
  EXPECT_EQ(single["lanes"], 1);
  EXPECT_EQ(single["threadsPerLane"], 2) << "the crew's threads in all";
}

TEST_F(CrewBenchTest, BookRunsInAKeptLibraryTranscribeTheBookAgainEachTime) {
  QDir().mkpath(dir_.filePath("book"));
  for (const char* name : {"book/one.wav", "book/two.wav"}) wav(QString::fromUtf8(name), toneWav(4));
  const QString data = dir_.filePath(QStringLiteral("library"));
  const QStringList common = {"--book", dir_.filePath("book"), "--model", modelPath(QStringLiteral("tiny-whisper-scripted.bin")),
                              "--lanes", "2", "--threads", "1", "--data", data};
  const ProcessResult prepared = bench(common + QStringList{"--prepare"});
  EXPECT_EQ(prepared.exitCode, 0) << prepared.err.toStdString();
  EXPECT_TRUE(prepared.out.isEmpty()) << prepared.out.toStdString();
  const QStringList transcripts{QStringLiteral("*.transcript.json")};
  const auto written = [&] {
    return QDir(data + QStringLiteral("/books")).entryList(transcripts, QDir::Files).size();
  };
  EXPECT_EQ(written(), 0);
  for (int run = 0; run < 2; ++run) {
    // The decoder's own console line for each chapter comes first, in the
    // order the decodes end: both chapters open at once, one for each lane.
    const ProcessResult result = bench(common);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    QStringList decoded;
    for (int i = 0; i < 2; ++i) decoded << QString::fromUtf8(lines[i].left(lines[i].indexOf(':')));
    decoded.sort();
    EXPECT_EQ(decoded, (QStringList{"[decode-cache] one.wav", "[decode-cache] two.wav"})) << result.out.toStdString();
    const auto book = nlohmann::json::parse(lines.back().toStdString(), nullptr, false);
    ASSERT_FALSE(book.is_discarded()) << result.out.toStdString();
    EXPECT_EQ(book["mode"], "book");
    EXPECT_EQ(book["audioMs"], 8000);
    EXPECT_GE(book["wallMs"].get<qint64>(), 0);
    EXPECT_EQ(written(), 2) << "one transcript a chapter";
  }
}

// One file cut into many chapters on its embedded timeline: a transcript and
// a state for each chapter, the book's chapter count in the line.
TEST_F(CrewBenchTest, AFileCutIntoChaptersIsTranscribedChapterByChapter) {
  const QString file = wav(QStringLiteral("marks.wav"), toneWav(3));
  const QString data = dir_.filePath(QStringLiteral("library"));
  const ProcessResult result = bench({"--book", file, "--chapters", "30", "--model",
                                      modelPath(QStringLiteral("tiny-whisper-scripted.bin")), "--lanes", "2",
                                      "--threads", "1", "--data", data});
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  // The decoder's console line for the one file comes first.
  const auto line = nlohmann::json::parse(result.out.trimmed().split('\n').back().toStdString(), nullptr, false);
  ASSERT_FALSE(line.is_discarded()) << result.out.toStdString();
  EXPECT_EQ(line["mode"], "book");
  EXPECT_EQ(line["chapters"], 30);
  EXPECT_EQ(line["audioMs"], 3000);
  const QDir books(data + QStringLiteral("/books"));
  EXPECT_EQ(books.entryList({QStringLiteral("*.transcript.json")}, QDir::Files).size(), 30);
  EXPECT_EQ(books.entryList({QStringLiteral("*.transcript.state.json")}, QDir::Files).size(), 30);
  const ProcessResult folder =
      bench({"--book", dir_.path(), "--chapters", "3", "--model", modelPath(QStringLiteral("tiny-whisper.bin"))});
  EXPECT_NE(folder.exitCode, 0);
  EXPECT_TRUE(folder.err.contains("--chapters takes a WAV file as the book")) << folder.err.toStdString();
}

// A window that gives one word over 30 s of sound is a stretch to redo, so a
// model that decodes like that times extra passes, not the book run. The
// scripted model's windows are full: the run covers the chapter at once.
TEST_F(CrewBenchTest, TheScriptedModelLeavesTheBookRunNothingToRedo) {
  QDir().mkpath(dir_.filePath("book"));
  wav(QStringLiteral("book/one.wav"), toneWav(35));  // a whole window and a short one
  const QString data = dir_.filePath(QStringLiteral("library"));
  const ProcessResult result =
      bench({"--book", dir_.filePath("book"), "--model", modelPath(QStringLiteral("tiny-whisper-scripted.bin")),
             "--lanes", "2", "--threads", "1", "--data", data});
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  const QDir books(data + QStringLiteral("/books"));
  const QStringList states = books.entryList({QStringLiteral("*.transcript.state.json")}, QDir::Files);
  ASSERT_EQ(states.size(), 1);
  QFile file(books.filePath(states.front()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto state = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  ASSERT_FALSE(state.is_discarded());
  EXPECT_EQ(state["completedMs"], 35000) << state.dump();
  EXPECT_EQ(state["failedRanges"], nlohmann::json::array()) << state.dump();
  EXPECT_FALSE(state.contains("skippedRanges")) << state.dump();
  EXPECT_FALSE(state.contains("failedAttempts")) << state.dump();
}

// How fast it is depends on the machine; that the runner comes to an end and
// says what it saved, or why nothing, does not.
TEST_F(CrewBenchTest, TheSpeedTestEndsWithTheSetupItSavedOrANamedProblem) {
  // One thread for one piece: the plan then tries that one candidate alone.
  const ProcessResult result =
      bench({"--speed-test", "--model", modelPath(QStringLiteral("tiny-whisper.bin")), "--threads", "1"});
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  const QList<QByteArray> lines = result.out.trimmed().split('\n');
  ASSERT_GE(lines.size(), 2) << result.out.toStdString();
  const auto sample = nlohmann::json::parse(lines.front().toStdString(), nullptr, false);
  EXPECT_EQ(sample.value("sample", ""), "bundled") << result.out.toStdString();
  EXPECT_EQ(sample.value("wordsFrom", ""), "one transcription of the sample by this model");
  const auto end = nlohmann::json::parse(lines.back().toStdString(), nullptr, false);
  ASSERT_TRUE(end.is_object()) << result.out.toStdString();
  if (end["saved"].is_object()) {
    EXPECT_EQ(end["saved"]["model"], "tiny") << end.dump();
    EXPECT_EQ(end["saved"]["pieces"], 1) << end.dump();
    EXPECT_EQ(end["saved"]["threads"], 1) << end.dump();
  } else {
    const std::set<std::string> problems = {"busy", "hung", "nothingMeasured", "nothingToTest", "stopped"};
    EXPECT_TRUE(problems.contains(end.value("problem", ""))) << end.dump();
  }
}

TEST_F(CrewBenchTest, BadInputEndsWithAClearError) {
  const QString model = modelPath(QStringLiteral("tiny-whisper.bin"));
  const QString good = wav(QStringLiteral("tone.wav"), toneWav(1));
  struct Case {
    QStringList args;
    int exitCode;
    QString error;
  };
  const Case cases[] = {
      {{"--wav", wav("text.wav", "not audio at all"), "--model", model}, 2, "not a WAV file"},
      {{"--wav", wav("fast.wav", toneWav(1, 44100)), "--model", model}, 2, "16-bit PCM, mono, 16 kHz"},
      {{"--wav", wav("cut.wav", toneWav(1).left(60)), "--model", model}, 2, "runs past the end"},
      {{"--wav", good, "--model", model, "--lanes", "0"}, 2, "--lanes takes a whole number"},
      {{"--model", model}, 2, "--wav and --model are needed"},
      {{"--wav", good, "--book", dir_.path(), "--model", model}, 2, "--wav and --book exclude each other"},
      {{"--wav", good, "--model", model, "--data", dir_.path()}, 2, "--data and --prepare go with --book"},
      {{"--book", dir_.path(), "--model", model, "--prepare"}, 2, "--prepare needs --data"},
      {{"--book", dir_.filePath("no-chapters"), "--model", model}, 1, "the book folder holds no .wav file"},
      {{"--wav", good, "--model", dir_.filePath("missing.bin")}, 1,
       "TranscriptionModelLoadFailed: model load failed"},
      {{"--wav", good, "--model", dir_.filePath("missing.bin"), "--single"}, 1, "model load failed"},
      {{"--speed-test", "--wav", good}, 2, "--speed-test needs --model"},
      {{"--speed-test", "--model", model, "--lanes", "2"}, 2, "--speed-test takes --model, --threads and --wav only"},
      {{"--speed-test", "--model", dir_.filePath("missing.bin")}, 1, "the model did not start"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = bench(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.err).contains("crew_bench: ")) << result.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.err).contains(c.error)) << result.err.toStdString();
  }
}

}  // namespace
}  // namespace vn::test
