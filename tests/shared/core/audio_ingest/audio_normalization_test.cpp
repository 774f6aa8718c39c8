// Normalisation with real FFmpeg runs: modes and extensions, the tests of the
// staged file and the AAC fallback, OverDrive chapters, failure texts, the
// commit with its backup, and the sweep of leftovers.
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/diagnostics/app_log.h"
#include "tests/support/data_folder/app_log_lines.h"

#include "shared/core/platform/file_system_error.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace vn::audioingest {
namespace {

using test::AudioIngestFixture;
using vn::test::await;

// Generates short audio files with FFmpeg, sends them through an AudioIngestService and checks the
// outcome on disk as well as in the returned value. A source is probed, copied or transcoded into
// a marked staging file, that file is probed and decoded again, and it then takes the
// destination's place. Wrapped runners stand between the service and FFmpeg to shorten a run, fake
// its failure or rewrite a probe's answer, so single steps can be broken on purpose. Most cases
// end by looking for stray staging, backup and chapter files in the books folder. The fixture
// gives each test its own folders, log and lease, so nothing carries over between tests.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE can only be used in a function that returns nothing. An
// existing file is emptied first, as WriteOnly truncates.
void writeText(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Names the working files an ingest has left directly in the folder; subfolders are not searched.
// Hidden entries are asked for so that a name starting with a dot cannot escape the check. An
// empty result is what a finished or failed ingest must leave.
QStringList leftovers(const QString& folder) {
  QStringList names;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    if (name.contains(kStagingMarker) || name.contains(kBackupMarker) || name.endsWith(".chapters")) names << name;
  }
  return names;
}

class AudioNormalizationTest : public AudioIngestFixture {
 protected:
  // With no runner given, o.runner stays empty and the service works through the lease from
  // realOptions. Both swept folders are set here, so cleanupStaging stays inside the test's own
  // directory.
  AudioIngestService::Options options(AudioCommandRunner runner = {}) {
    AudioIngestService::Options o = realOptions();
    o.runner = std::move(runner);
    o.temporaryFolder = at("tmp");
    o.booksFolder = books();
    return o;
  }
  // Passes a ready fingerprint and no cancel token, so cases that use this helper do not depend on
  // hashing the source.
  CanonicalAudio ingest(AudioIngestService& service, const QString& source, const QString& destination) {
    return await(service.ingest(source, destination, {}, QStringLiteral("given-fingerprint")));
  }
};

// The container matters as well as the codec: aac in MP4 is copied while alac in the same
// container is transcoded, and a wav is repacked for pcm_s24le but transcoded for adpcm_ms. A
// probe that knows neither codec nor format falls to the transcode.
TEST_F(AudioNormalizationTest, ChoosesTheModeFromCodecAndFormat) {
  struct Case {
    const char* codec;
    const char* format;
    AudioNormalizationMode mode;
  };
  for (const Case& c : {Case{"mp3", "mp3", AudioNormalizationMode::mp3Remux},
                        Case{"aac", "mov,mp4,m4a,3gp,3g2,mj2", AudioNormalizationMode::mp4Remux},
                        Case{"alac", "mov,mp4,m4a", AudioNormalizationMode::aacTranscode},
                        Case{"flac", "flac", AudioNormalizationMode::aacTranscode},
                        Case{"pcm_s24le", "wav", AudioNormalizationMode::pcmRepack},
                        Case{"adpcm_ms", "wav", AudioNormalizationMode::aacTranscode},
                        Case{"", "", AudioNormalizationMode::aacTranscode}}) {
    AudioProbe probe;
    // An empty string in the table means the field is left as a new AudioProbe has it, which
    // stands for a probe that found nothing.
    if (*c.codec) probe.codecName = c.codec;
    if (*c.format) probe.formatName = c.format;
    EXPECT_EQ(AudioIngestService::strategyFor(probe), c.mode) << c.codec << " " << c.format;
  }
  // The MP4 remux keeps the source's own extension in lower case, so .M4B gives .m4b, whereas the
  // transcode gives .m4a whatever the source was called.
  EXPECT_EQ(AudioIngestService::extensionFor(AudioNormalizationMode::mp4Remux, "a/B.M4B"), ".m4b");
  EXPECT_EQ(AudioIngestService::extensionFor(AudioNormalizationMode::aacTranscode, "a/b.flac"), ".m4a");
  EXPECT_EQ(AudioIngestService::extensionFor(AudioNormalizationMode::pcmRepack, "a/b.wav"), ".wav");
}

TEST_F(AudioNormalizationTest, FfmetadataEscapesTitles) {
  // The chapter values are given as end, start, title, so {1000, 0, ...} comes out as START=0 and
  // END=1000. The characters = ; # and backslash, and the line break, each get a backslash in
  // front; the break itself stays in the text. An empty title writes no title line at all.
  EXPECT_EQ(AudioIngestService::ffmetadata({{1000, 0, "A=B;C#D\\E\nF"}, {2000, 1000, ""}}),
            ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=A\\=B\\;C\\#D\\\\E\\\nF\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\n");
}

TEST_F(AudioNormalizationTest, AnMp3IsRemuxedWithItsCoverAnId3v23TagAndAXingHeader) {
  test::makeMp3WithCover(media("cover.mp3"), 3.0);
  AudioIngestService service(options());
  const CanonicalAudio result = ingest(service, media("cover.mp3"), books() + "/book__0.mp3");
  EXPECT_EQ(result.file, books() + "/book__0.mp3");
  EXPECT_EQ(result.fingerprint, "given-fingerprint");
  EXPECT_EQ(result.probe.codecName, "mp3");
  EXPECT_TRUE(result.probe.hasEmbeddedCover);
  const QByteArray bytes = readAll(result.file);
  // The byte after "ID3" is the tag's major version, so 3 means ID3v2.3. The length 4 is given so
  // that exactly these bytes are compared.
  EXPECT_TRUE(bytes.startsWith(QByteArray("ID3\x03", 4)));
  // Encoders write this header as "Xing" for variable and "Info" for constant bit rate, so either
  // word proves that it is there.
  EXPECT_TRUE(bytes.contains("Xing") || bytes.contains("Info"));
  EXPECT_TRUE(leftovers(books()).isEmpty());
  // The breadcrumb is built from the result's own duration, since the exact length of an encoded
  // tone is not known beforehand.
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains(
      QStringLiteral("audio: normalized codec=mp3 format=mp3 mode=mp3Remux duration=%1ms").arg(result.probe.durationMs)));
}

TEST_F(AudioNormalizationTest, WithoutAGivenFingerprintTheSourceIsFingerprintedWithItsDuration) {
  test::makeTone(media("tone.mp3"), 2.0);
  // The ingest's own probe of the source is the one taken here.
  AudioIngestService service(options(test::sharingProbes(realRunner())));
  const AudioProbe source = await(service.probe(media("tone.mp3")));
  // Two spaces count as no fingerprint, so the service has to compute one. The expected value is
  // computed from the source file with the source's duration, not from the normalised output.
  const CanonicalAudio result = await(service.ingest(media("tone.mp3"), books() + "/f.mp3", {}, QStringLiteral("  ")));
  EXPECT_EQ(result.fingerprint, await(audio::computeAudioFingerprint(media("tone.mp3"), source.durationMs)));
}

// Each ingest asks for a .mp3 destination, and the service swaps the extension for the one of the
// mode it chose. The book keeps .m4b, alac, flac and adpcm become .m4a, and the 24-bit wav stays
// .wav but comes out as 16-bit PCM.
TEST_F(AudioNormalizationTest, OutputsTakeTheirModesExtension) {
  test::makeChapteredM4b(media("book.m4b"), 6.0, {{0, "One"}, {2000, "Two"}, {4000, "Three"}});
  test::makeTones(2.0, {{media("alac.m4a"), {"-c:a", "alac"}},
                        {media("tone.flac"), {}},
                        {media("pcm.wav"), {"-c:a", "pcm_s24le"}},
                        {media("adpcm.wav"), {"-c:a", "adpcm_ms"}}});
  AudioIngestService service(options());
  struct Case {
    QString source;
    QString file;
    QString codec;
  };
  for (const Case& c : {Case{"book.m4b", "b1.m4b", "aac"}, Case{"alac.m4a", "b2.m4a", "aac"},
                        Case{"tone.flac", "b3.m4a", "aac"}, Case{"pcm.wav", "b4.wav", "pcm_s16le"},
                        Case{"adpcm.wav", "b5.m4a", "aac"}}) {
    const QString stem = QFileInfo(c.file).completeBaseName();
    const CanonicalAudio result = ingest(service, media(c.source), books() + "/" + stem + ".mp3");
    EXPECT_EQ(result.file, books() + "/" + c.file) << c.source.toStdString();
    EXPECT_EQ(result.probe.codecName, c.codec) << c.source.toStdString();
    // The name that was asked for must not exist beside the real output, or a caller could pick up
    // the wrong file.
    EXPECT_FALSE(QFileInfo::exists(books() + "/" + stem + ".mp3"));
    // The probe of the staged file, which became the output as it was.
    if (c.source == "book.m4b") {
      EXPECT_EQ(result.probe.chapters.size(), 3u);
    }
  }
  EXPECT_TRUE(leftovers(books()).isEmpty());
}

// Wraps `real`: `change` may alter the arguments of a copy run or answer it
// without running.
AudioCommandRunner wrappedRunner(std::function<std::optional<AudioCommandResult>(QStringList&)> change,
                                 AudioCommandRunner real) {
  // The returned lambda is not a coroutine itself; it hands back a task from another call. A copy
  // run is told from a probe or a decode test by its "-map_metadata" argument.
  return [real, change](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
    const bool copy = !command.probe && command.arguments.contains("-map_metadata");
    if (copy) {
      if (std::optional<AudioCommandResult> answer = change(command.arguments)) {
        // The answer is passed as a parameter so that the coroutine's frame owns it. A captured
        // value would live in the lambda object, which is gone at the end of this statement.
        return [](AudioCommandResult r) -> QCoro::Task<AudioCommandResult> { co_return r; }(*answer);
      }
    }
    // Reached with the arguments as `change` left them, because it was given a reference to the
    // command's own list.
    return real(std::move(command));
  };
}

TEST_F(AudioNormalizationTest, ARemuxThatLosesTimeFallsBackToTheTranscode) {
  test::makeTone(media("tone.mp3"), 4.0);
  QStringList modesTried;
  AudioIngestService service(options(wrappedRunner([&modesTried](QStringList& args) -> std::optional<AudioCommandResult> {
    // The last argument is the output path, so its suffix tells which attempt is running: mp3 for
    // the remux, m4a for the transcode.
    modesTried << QFileInfo(args.back()).suffix();
    // The remux comes out 1.5 s short.
    if (args.contains("-write_xing")) args.insert(args.size() - 1, "-t"), args.insert(args.size() - 1, "2.5");
    return std::nullopt;
  }, realRunner())));
  const CanonicalAudio result = ingest(service, media("tone.mp3"), books() + "/x.mp3");
  // The order shows that the remux is tried first and that the transcode follows just once.
  EXPECT_EQ(modesTried, (QStringList{"mp3", "m4a"}));
  EXPECT_EQ(result.file, books() + "/x.m4a");
  EXPECT_EQ(result.probe.codecName, "aac");
  EXPECT_FALSE(QFileInfo::exists(books() + "/x.mp3"));
  EXPECT_TRUE(leftovers(books()).isEmpty());
}

TEST_F(AudioNormalizationTest, OverDriveMarkersBecomeRealChaptersInTheTranscodeFallback) {
  test::makeMp3WithOverDriveMarkers(media("od.mp3"), 6.0, {{0, "A"}, {2500, "B = 2"}, {5000, "C"}});
  // Both ingests probe the same source; the second takes the first's answer.
  const AudioCommandRunner probing = test::sharingProbes(realRunner());
  AudioIngestService remuxing(options(probing));
  // The plain remux succeeds and stays an MP3, which shows that the fallback below is caused by
  // the faked failure and not by the source.
  EXPECT_EQ(ingest(remuxing, media("od.mp3"), books() + "/od.mp3").file, books() + "/od.mp3");

  QStringList chapterInputs;
  AudioIngestService failingRemux(options(wrappedRunner([&](QStringList& args) -> std::optional<AudioCommandResult> {
    // Returning an answer here means FFmpeg is not started for the remux, and the service sees a
    // failed run.
    if (args.contains("-write_xing")) return AudioCommandResult{false, "", "Conversion failed", 1};
    // The chapter file's path stands two places after "ffmetadata" in the arguments. It is read at
    // this moment because the ingest deletes the file afterwards, as the leftovers check at the
    // end confirms.
    const qsizetype at = args.indexOf("ffmetadata");
    if (at >= 0) chapterInputs << readAll(args[at + 2]);
    return std::nullopt;
  }, probing)));
  const CanonicalAudio result = ingest(failingRemux, media("od.mp3"), books() + "/od2.mp3");
  EXPECT_EQ(result.file, books() + "/od2.m4a");
  // The markers were written into the M4A as chapters of the container, so the probe of the output
  // no longer needs the OverDrive tag.
  EXPECT_FALSE(result.probe.chaptersFromOverDrive);
  ASSERT_EQ(result.probe.chapters.size(), 3u);
  EXPECT_EQ(result.probe.chapters[1].title, "B = 2");
  // A tolerance is needed because chapter times may move slightly when they are written in the
  // container's own time units.
  EXPECT_NEAR(result.probe.chapters[1].startMs, 2500, 100);
  // One entry is expected because the faked remux returns before the chapter file is recorded,
  // leaving the transcode's.
  ASSERT_EQ(chapterInputs.size(), 1);
  EXPECT_TRUE(chapterInputs[0].contains("title=B \\= 2"));
  EXPECT_TRUE(leftovers(books()).isEmpty());
}

// FFmpeg's log text decides the message the user gets: a full device and encrypted content have
// their own wording, and other text gets the general one.
TEST_F(AudioNormalizationTest, FailedRunsAreReportedByTheirWording) {
  test::makeTone(media("tone.mp3"), 1.0);
  // Every case probes the same source; the later ones take the first's answer.
  const AudioCommandRunner probing = test::sharingProbes(realRunner());
  struct Case {
    QString logs;
    QString text;
  };
  for (const Case& c : {Case{"av_interleaved_write_frame(): No space left on device",
                             "Not enough device storage to normalize this audio."},
                        Case{"Error: encrypted content", "This audio is DRM-protected and cannot be imported."},
                        Case{"Invalid data found", "Audio normalization failed; the source could not be repaired."}}) {
    AudioIngestService service(options(wrappedRunner(
        [&c](QStringList&) -> std::optional<AudioCommandResult> { return AudioCommandResult{false, "", c.logs, 1}; },
        probing)));
    EXPECT_EQ(errorOf([&] { ingest(service, media("tone.mp3"), books() + "/f.mp3"); }), c.text);
    EXPECT_FALSE(QFileInfo::exists(books() + "/f.mp3"));
    EXPECT_TRUE(leftovers(books()).isEmpty());
  }
  bool logged = false;
  for (const nlohmann::json& line : vn::test::appLogLines(at("support"))) {
    // The default values let lines without a "feature" or "error" entry pass without an exception.
    if (line.value("feature", "") == "audio-ingest" &&
        QString::fromStdString(line.value("error", "")).contains("Not enough device storage")) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
}

// `real`, except that the probe of a staged file answers what `edit` makes of
// FFprobe's answer, and the decode test of a staged file fails when
// `decodeFails` is set.
AudioCommandRunner stagedFileSays(std::function<void(nlohmann::json&)> edit, bool decodeFails,
                                  AudioCommandRunner real) {
  // Three ways lead out: a staged decode test may be failed at once, a staged probe is run and
  // then edited, and any other command goes to `real` untouched. With an empty `edit` and no
  // decode failure the wrapper changes nothing.
  return [edit, decodeFails, real](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
    // The staging file is known by the marker in its path, wherever that path stands in the
    // arguments.
    const bool staged = command.arguments.join(' ').contains(QLatin1String(kStagingMarker));
    // The decode test writes to FFmpeg's "null" output, which tells it from the copy run that also
    // names the staging file.
    if (staged && !command.probe && command.arguments.contains("null") && decodeFails) {
      return [](AudioCommandResult r) -> QCoro::Task<AudioCommandResult> { co_return r; }(
          AudioCommandResult{false, "", "Error while decoding stream #0:0", 1});
    }
    if (!staged || !command.probe || !edit) return real(std::move(command));
    return [](AudioCommand c, AudioCommandRunner r,
              std::function<void(nlohmann::json&)> change) -> QCoro::Task<AudioCommandResult> {
      // FFprobe's real answer is fetched first, so an edit changes one detail and the rest stays
      // true to the staged file.
      AudioCommandResult answer = co_await r(std::move(c));
      nlohmann::json json = nlohmann::json::parse(answer.output.toStdString());
      change(json);
      answer.output = QString::fromStdString(json.dump());
      co_return answer;
    }(std::move(command), real, edit);
  };
}

// Every attempt's staged file is probed and tested; a file that fails a test
// is never committed, and the last attempt's reason is the one reported.
TEST_F(AudioNormalizationTest, AStagedFileThatDiffersFromItsSourceIsRefusedWithItsReason) {
  // A 4 s tone for the length and the start, a 6 s book of three chapters
  // for the chapter marks.
  test::makeTone(media("tone.mp3"), 4.0);
  test::makeChapteredM4b(media("book.m4b"), 6.0, {{0, "One"}, {2000, "Two"}, {4000, "Three"}});
  const AudioCommandRunner probing = test::sharingProbes(realRunner());
  using Edit = std::function<void(nlohmann::json&)>;
  // Times are written as strings with six decimals, the form FFprobe uses, for instance
  // "3.100000".
  const auto seconds = [](double s) { return QString::number(s, 'f', 6).toStdString(); };
  const auto duration = [seconds](double s) -> Edit {
    // The edit captures by value because it is stored in the case table and runs long after the
    // helper has returned.
    return [seconds, s](nlohmann::json& j) {
      j["format"]["duration"] = seconds(s);
      // The streams get the same length as the format, so the altered duration holds wherever the
      // probe takes it from.
      for (auto& stream : j["streams"]) stream["duration"] = seconds(s);
    };
  };
  const auto secondChapterStartsAt = [seconds](double s) -> Edit {
    // The end of the first chapter and the start of the second move together, so the two still
    // touch. Moving the end alone would make them overlap, and the probe then drops the whole
    // list, which would test a lost index instead of a shifted border.
    return [seconds, s](nlohmann::json& j) {
      j["chapters"][0]["end_time"] = seconds(s);
      j["chapters"][1]["start_time"] = seconds(s);
    };
  };
  const auto startsAt = [seconds](double s) -> Edit {
    // Used on the tone, which has no chapters, so the shift of chapter times by the start time
    // cannot bring in another reason.
    return [seconds, s](nlohmann::json& j) { j["format"]["start_time"] = seconds(s); };
  };
  struct Case {
    const char* why;
    const char* source;
    Edit edit;
    bool decodeFails;
    QString text;  // empty: committed
  };
  // The cases come in pairs around each limit. Against the 4 s tone 3.1 s passes and 2.9 s fails,
  // a border may move 90 ms but not 200 ms, and a start of 0.09 s passes where 0.3 s fails. The
  // edits apply to each attempt's staged file, so the transcode is refused like the remux.
  const Case cases[] = {
      {"as the source", "book.m4b", {}, false, {}},
      {"0.9 s shorter", "tone.mp3", duration(3.1), false, {}},
      {"1.1 s shorter", "tone.mp3", duration(2.9), false,
       "Normalized audio duration differs materially from the source."},
      {"a chapter lost", "book.m4b", [](nlohmann::json& j) { j["chapters"].erase(j["chapters"].size() - 1); }, false,
       "Normalized audio did not preserve its chapter index."},
      {"a border 90 ms later", "book.m4b", secondChapterStartsAt(2.09), false, {}},
      {"a border 200 ms later", "book.m4b", secondChapterStartsAt(2.2), false,
       "Normalized audio changed its chapter timing."},
      {"starts 90 ms in", "tone.mp3", startsAt(0.09), false, {}},
      {"starts 300 ms in", "tone.mp3", startsAt(0.3), false,
       "Normalized audio has a non-zero presentation start time."},
      {"decodes only in part", "tone.mp3", {}, true, "Normalized audio could not be decoded completely."},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A stem of its own keeps a file committed by an earlier case from counting for a later one.
    const QString stem = books() + QStringLiteral("/case%1").arg(++n);
    AudioIngestService service(options(stagedFileSays(c.edit, c.decodeFails, probing)));
    const QString error = errorOf([&] { ingest(service, media(c.source), stem + ".mp3"); });
    EXPECT_EQ(error.toStdString(), (c.text.isEmpty() ? QStringLiteral("no error") : c.text).toStdString()) << c.why;
    // A commit may have used any of three extensions: the MP3 remux, the transcode or the book's
    // own .m4b.
    const bool committed = QFileInfo::exists(stem + ".mp3") || QFileInfo::exists(stem + ".m4a") ||
                           QFileInfo::exists(stem + ".m4b");
    EXPECT_EQ(committed, c.text.isEmpty()) << c.why;
    EXPECT_TRUE(leftovers(books()).isEmpty()) << c.why;
  }
}

TEST_F(AudioNormalizationTest, AFingerprintThatCannotBeTakenIsReportedByItsCause) {
  test::makeTone(media("tone.mp3"), 1.0);
  const AudioCommandRunner probing = test::sharingProbes(realRunner());
  struct Case {
    std::function<void()> fail;
    QString text;
  };
  const Case cases[] = {
      {[] { throw platform::FileSystemError(QStringLiteral("Cannot open file"), QStringLiteral("x.mp3")); },
       "Audio file cannot be read from this location."},
      {[] { throw std::runtime_error("hash broke"); }, "Audio file fingerprint could not be calculated."},
  };
  for (const Case& c : cases) {
    AudioIngestService::Options o = options(probing);
    // The co_return makes this lambda a coroutine although fail() throws before it is reached. The
    // exception is therefore kept in the task and comes out where the service awaits it, as with a
    // real fingerprint failure.
    o.fingerprinter = [fail = c.fail](QString, qint64) -> QCoro::Task<QString> {
      fail();
      co_return QString();
    };
    AudioIngestService service(std::move(o));
    // The blank fingerprint makes the service call the fingerprinter; a given one would bypass the
    // failure.
    EXPECT_EQ(errorOf([&] { await(service.ingest(media("tone.mp3"), books() + "/f.mp3", {}, QStringLiteral(" "))); })
                  .toStdString(),
              c.text.toStdString());
    EXPECT_FALSE(QFileInfo::exists(books() + "/f.mp3"));
  }
  for (const nlohmann::json& line : vn::test::appLogLines(at("support"))) {
    EXPECT_NE(line.value("feature", ""), "audio-ingest") << "a fingerprint failure is the caller's to log";
  }
}

TEST_F(AudioNormalizationTest, ACancelledTokenStopsTheIngest) {
  test::makeTone(media("tone.mp3"), 1.0);
  bool cancel = false;
  auto token = std::make_shared<AudioIngestCancellationToken>([&cancel] { return cancel; });
  // The flag is raised as the copy run starts, and nullopt lets FFmpeg run on. The ingest has thus
  // passed its earlier steps and must notice the cancel afterwards, drop the staging file and
  // commit nothing.
  AudioIngestService cancelling(options(wrappedRunner([&cancel](QStringList&) -> std::optional<AudioCommandResult> {
    cancel = true;
    return std::nullopt;
  }, realRunner())));
  EXPECT_EQ(errorOf([&] { await(cancelling.ingest(media("tone.mp3"), books() + "/c.mp3", token, "f")); }),
            "Audio normalization was cancelled.");
  EXPECT_FALSE(QFileInfo::exists(books() + "/c.mp3"));
  EXPECT_TRUE(leftovers(books()).isEmpty());
}

TEST_F(AudioNormalizationTest, ACommitReplacesTheDestinationOrPutsItBack) {
  // commitStaging is called directly here, without a service, so the test has to create the folder
  // itself.
  QDir().mkpath(books());
  writeText(books() + "/out.mp3", "old");
  writeText(books() + "/stage", "new");
  commitStaging(books() + "/stage", books() + "/out.mp3");
  EXPECT_EQ(readAll(books() + "/out.mp3"), "new");
  EXPECT_TRUE(leftovers(books()).isEmpty());
  // The staged file is gone: the rename fails and the old file comes back.
  EXPECT_ANY_THROW(commitStaging(books() + "/stage", books() + "/out.mp3"));
  // The content is "new" because the first commit made it the current file. It was moved aside as
  // the backup in the second call and restored when the rename failed.
  EXPECT_EQ(readAll(books() + "/out.mp3"), "new");
  EXPECT_TRUE(leftovers(books()).isEmpty());
}

TEST_F(AudioNormalizationTest, TheSweepDeletesLeftoversAndRestoresLostBackups) {
  QDir().mkpath(books() + "/nested");
  QDir().mkpath(at("tmp"));
  // A backup is named after its destination, followed by the marker and a suffix. Here a.mp3
  // itself is missing, so the backup is the last copy and must be renamed back; b.mp3 exists, so
  // its backup can go. The nested folder shows that the sweep goes below the top level.
  const QString lostBackup = books() + "/nested/a.mp3" + kBackupMarker + "1111";
  const QString oldBackup = books() + "/b.mp3" + kBackupMarker + "2222";
  writeText(lostBackup, "only copy");
  writeText(books() + "/b.mp3", "current");
  writeText(oldBackup, "old");
  writeText(books() + "/" + kStagingMarker + "3333.m4a", "half");
  writeText(books() + "/keep.mp3", "keep");
  // The same name is written to both folders: the sweep removes it from the temporary folder but
  // must leave it among the books, where just the staging and backup markers count.
  writeText(books() + "/varnolet-x.concat.txt", "books keep this one");
  writeText(at("tmp") + "/varnolet-x.concat.txt", "list");
  writeText(at("tmp") + "/varnolet-y.merged.mp3", "merged");
  writeText(at("tmp") + "/other.txt", "other");
  AudioIngestService service(options());
  await(service.cleanupStaging());
  EXPECT_EQ(readAll(books() + "/nested/a.mp3"), "only copy");
  EXPECT_FALSE(QFileInfo::exists(lostBackup));
  EXPECT_EQ(readAll(books() + "/b.mp3"), "current");
  EXPECT_FALSE(QFileInfo::exists(oldBackup));
  EXPECT_TRUE(leftovers(books()).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(books() + "/keep.mp3"));
  EXPECT_TRUE(QFileInfo::exists(books() + "/varnolet-x.concat.txt"));
  EXPECT_FALSE(QFileInfo::exists(at("tmp") + "/varnolet-x.concat.txt"));
  EXPECT_FALSE(QFileInfo::exists(at("tmp") + "/varnolet-y.merged.mp3"));
  EXPECT_TRUE(QFileInfo::exists(at("tmp") + "/other.txt"));
}

TEST_F(AudioNormalizationTest, TheStagingFileOfARunningIngestSurvivesASweep) {
  test::makeTone(media("tone.mp3"), 1.0);
  auto proceed = std::make_shared<async::AsyncGate>();
  auto staged = std::make_shared<async::AsyncGate>();
  AudioCommandRunner real = realRunner();
  AudioIngestService service(options([real, proceed, staged](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
    // Probes and the decode test pass straight through; the copy run alone is held back.
    if (command.probe || !command.arguments.contains("-map_metadata")) return real(std::move(command));
    // The copy run: write its staging file, then wait until the sweep is over.
    return [](AudioCommand c, AudioCommandRunner r, std::shared_ptr<async::AsyncGate> go,
              std::shared_ptr<async::AsyncGate> ready) -> QCoro::Task<AudioCommandResult> {
      // Opening the output path for writing creates an empty file there, which gives the sweep
      // something to find before FFmpeg has begun.
      QFile(c.arguments.back()).open(QIODevice::WriteOnly);
      ready->open();
      // The gate is checked first because a signal sent before the wait begins would not be seen,
      // and the coroutine would then hang.
      if (!go->isOpen()) co_await qCoro(go.get(), &async::AsyncGate::done);
      co_return co_await r(std::move(c));
    }(std::move(command), real, proceed, staged);
  }));
  std::optional<CanonicalAudio> result;
  // Called without awaiting: a QCoro task runs at once up to its first suspension, so the ingest
  // stays in progress while the test goes on. Arguments are passed as parameters, not captures, as
  // the lambda object ends with this statement.
  [](AudioIngestService* s, QString source, QString destination, std::optional<CanonicalAudio>* out) -> QCoro::Task<void> {
    *out = co_await s->ingest(source, destination, {}, QStringLiteral("f"));
  }(&service, media("tone.mp3"), books() + "/run.mp3", &result);
  // Polls for at most 1000 times 10 ms, about 10 s. Each await lets the event loop turn, without
  // which the ingest could not advance.
  for (int i = 0; i < 1000 && !staged->isOpen(); ++i) await(QCoro::sleepFor(std::chrono::milliseconds(10)));
  ASSERT_TRUE(staged->isOpen());
  const QStringList before = leftovers(books());
  ASSERT_EQ(before.size(), 1);
  // The sweep is run by the same service that has the ingest under way, and it must tell that
  // staging file from an abandoned one.
  await(service.cleanupStaging());
  EXPECT_EQ(leftovers(books()), before);
  // Opened after the sweep has finished, so the ingest can run FFmpeg and commit its file.
  proceed->open();
  for (int i = 0; i < 1000 && !result; ++i) await(QCoro::sleepFor(std::chrono::milliseconds(10)));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->file, books() + "/run.mp3");
}

}  // namespace
}  // namespace vn::audioingest
