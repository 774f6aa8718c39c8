// Probing real files with FFprobe, and every failure text of probing.
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"
#include "tests/support/audio/audio_fixtures.h"

#include <QFile>

namespace vn::audioingest {
namespace {

using test::AudioIngestFixture;
using test::cannedRunner;
using test::withRunner;
using vn::test::await;

// Exercises probing from both sides: real FFprobe runs over media generated in each test, and
// canned command results that stand in for the run so that chosen output and logs provoke a given
// failure. Both reach AudioIngestService through its options, and the awaited task yields an
// AudioProbe or throws. errorOf turns such a throw into the text that the failure tests compare.
class AudioProbingTest : public AudioIngestFixture {};

TEST_F(AudioProbingTest, ProbesAnMp3) {
  test::makeTone(media("tone.mp3"), 3.0);
  AudioIngestService service(realOptions());
  const AudioProbe probe = await(service.probe(media("tone.mp3")));
  EXPECT_EQ(probe.input, media("tone.mp3"));
  EXPECT_EQ(probe.codecName, "mp3");
  EXPECT_EQ(probe.formatName, "mp3");
  // MP3 holds whole frames and encoder padding, so a 3.0 s tone is rarely exactly 3000 ms long;
  // hence the tolerance.
  EXPECT_NEAR(probe.durationMs, 3000, 100);
  EXPECT_EQ(probe.audioStreamIndex, 0);
  EXPECT_EQ(probe.channels, 1);
  EXPECT_FALSE(probe.hasEmbeddedCover);
  EXPECT_TRUE(probe.chapters.empty());
}

TEST_F(AudioProbingTest, ReadsContainerChaptersCoversAndOverDriveMarkers) {
  // The second chapter has no title on purpose: it must come back as a chapter with an empty
  // title, neither dropped nor given a made-up name.
  test::makeChapteredM4b(media("book.m4b"), 6.0, {{0, "One"}, {2000, ""}, {4000, "Three"}});
  test::makeMp3WithCover(media("cover.mp3"), 2.0);
  test::makeMp3WithOverDriveMarkers(media("od.mp3"), 6.0, {{0, "A"}, {2500, "B"}, {5000, "C"}});
  AudioIngestService service(realOptions());
  const AudioProbe book = await(service.probe(media("book.m4b")));
  // An assertion that stops the test, since the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(book.chapters.size(), 3u);
  EXPECT_EQ(book.chapters[1].title, "");
  EXPECT_NEAR(book.chapters[1].startMs, 2000, 50);
  EXPECT_EQ(book.album, "The Album");
  // FFprobe names this container by a comma-separated list of formats, so the test looks for one
  // member instead of comparing the whole text.
  EXPECT_TRUE(book.formatName->contains("mp4"));
  const AudioProbe cover = await(service.probe(media("cover.mp3")));
  EXPECT_TRUE(cover.hasEmbeddedCover);
  // FFprobe reports an embedded cover as a video stream. The probe has to tell it from moving
  // pictures, or each MP3 with a cover would be refused like film.mp4 below.
  EXPECT_FALSE(cover.isVideo);
  const AudioProbe od = await(service.probe(media("od.mp3")));
  EXPECT_TRUE(od.chaptersFromOverDrive);
  ASSERT_EQ(od.chapters.size(), 3u);
  EXPECT_EQ(od.chapters[0].startMs, 0);
  EXPECT_EQ(od.chapters[2].title, "C");
}

TEST_F(AudioProbingTest, RunsExactlyTheTwelveArgumentsOnAnAbsolutePath) {
  test::makeTone(media("tone.mp3"), 1.0);
  std::vector<AudioCommand> seen;
  // The canned "{}" describes no audio stream, so the probe fails after its run. errorOf absorbs
  // that failure and its text is ignored, because only the recorded command matters here.
  AudioIngestService service(withRunner(cannedRunner({true, "{}", ""}, &seen)));
  // Makes the relative name "tone.mp3" resolve inside the media folder; the last argument expected
  // below is the absolute path.
  QDir::setCurrent(at("media"));
  errorOf([&] { await(service.probeInput("tone.mp3")); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].probe);
  // List equality also fixes the order, with the input after all the options. The probe size is in
  // bytes (5 MiB) and the analysis duration in microseconds (10 s).
  EXPECT_EQ(seen[0].arguments, (QStringList{"-v", "error", "-probesize", "5242880", "-analyzeduration", "10000000",
                                            "-print_format", "json", "-show_format", "-show_chapters",
                                            "-show_streams", media("tone.mp3")}));
}

TEST_F(AudioProbingTest, RealFilesThatCannotBeImported) {
  QFile empty(media("empty.mp3"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  QFile junk(media("junk.mp3"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // Non-empty on purpose, so that the file gets past the check for empty files and fails only when
  // FFprobe reads it.
  junk.write(QByteArray(4096, '\x5a'));
  junk.close();
  // The film carries a sound track too, so it is refused for its moving picture and not for want
  // of audio.
  vn::test::makeFfmpegFile({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x64:rate=10", "-f", "lavfi", "-i",
                            "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", media("film.mp4")});
  AudioIngestService service(realOptions());
  struct Case {
    QString input;
    // Picks the entry point: probe for the plain paths, probeInput for the texts that resemble
    // protocols.
    bool viaProbe;
    QString text;
  };
  // The media folder itself exists, yet counts as missing because it is not a file.
  const std::vector<Case> cases{
      {media("missing.mp3"), true, "Audio file is missing."},
      {media("empty.mp3"), true, "Audio file is empty."},
      {at("media"), true, "Audio file is missing."},
      {media("junk.mp3"), true, "Audio file could not be inspected; it may be corrupt or DRM-protected."},
      {media("film.mp4"), true, "Unsupported audio: this file is a video, not an audio recording."},
      // Texts FFmpeg would read as protocols or lists never reach it.
      {"concat:" + media("junk.mp3") + "|" + media("junk.mp3"), false, "Audio file is missing."},
      {"http://127.0.0.1:9/a.mp3", false, "Audio file is missing."},
  };
  for (const Case& c : cases) {
    const QString text = errorOf([&] {
      if (c.viaProbe) {
        await(service.probe(c.input));
      } else {
        await(service.probeInput(c.input));
      }
    });
    EXPECT_EQ(text, c.text) << c.input.toStdString();
  }
}

TEST_F(AudioProbingTest, OutputsAndLogsThatCannotBeImported) {
  QDir().mkpath(at("media/DRM Free"));
  const QString file = media("DRM Free/book.mp3");
  // The file must exist and hold data although the run is canned, since missing and empty files
  // are refused with texts of their own.
  test::makeTone(file, 1.0);
  struct Case {
    AudioCommandResult result;
    QString text;
  };
  // The log that quotes the file's path contains "DRM" only through the folder name, so it must
  // give the general text and not the DRM one. A successful run with blank output counts as a
  // failed inspection. Broken JSON and valid JSON that is not an object have different texts, and
  // a stream with duration 0 is as unplayable as no stream.
  const std::vector<Case> cases{
      {{false, "", "Error: the stream is DRM protected"}, "This audio is DRM-protected and cannot be imported."},
      {{false, "", "decryption key missing: encrypted stream"}, "This audio is DRM-protected and cannot be imported."},
      {{false, "", "Operation not permitted"}, "This audio is DRM-protected and cannot be imported."},
      {{false, "", file + ": Invalid data found when processing input"},
       "Audio file could not be inspected; it may be corrupt or DRM-protected."},
      {{true, "   \n", ""}, "Audio file could not be inspected; it may be corrupt or DRM-protected."},
      {{true, "{not json", ""}, "Audio probe returned invalid metadata; the file may be corrupt."},
      {{true, "[1, 2]", ""}, "Audio probe returned invalid metadata."},
      {{true, R"({"format":{"duration":"5"},"streams":[]})", ""}, "Audio file has no playable audio stream or duration."},
      {{true, R"({"format":{"duration":"0"},"streams":[{"index":0,"codec_type":"audio","codec_name":"mp3"}]})", ""},
       "Audio file has no playable audio stream or duration."},
  };
  for (const Case& c : cases) {
    AudioIngestService service(withRunner(cannedRunner(c.result)));
    EXPECT_EQ(errorOf([&] { await(service.probe(file)); }), c.text) << c.result.logs.toStdString();
  }
}

TEST_F(AudioProbingTest, ACancelledTokenStopsBeforeAnyRun) {
  test::makeTone(media("tone.mp3"), 1.0);
  std::vector<AudioCommand> seen;
  AudioIngestService service(withRunner(cannedRunner({true, "{}", ""}, &seen)));
  // The token reports cancellation from the first time it is asked, so the empty command list
  // below shows that it is consulted before FFprobe is started.
  auto token = std::make_shared<AudioIngestCancellationToken>([] { return true; });
  EXPECT_EQ(errorOf([&] { await(service.probe(media("tone.mp3"), token)); }), "Audio normalization was cancelled.");
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace vn::audioingest
