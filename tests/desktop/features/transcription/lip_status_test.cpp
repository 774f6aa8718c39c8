// The dock lip's status of a job, step by step, and the remaining time.
#include "desktop/features/transcription/lip_status.h"

#include "shared/core/platform/platform_caps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vn::transcription {
namespace {

using repositories::ModelDownloadProgress;
using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;
using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

// Passes jobs to lipStatusFor and jobEta and compares the whole result, so a changed text,
// fraction or flag fails a test. The status and phase pick the line. The remaining time comes from
// the job's own measured rate if it has a usable one, otherwise from the book's length and a speed
// estimate.
TranscriptionJob job(TranscriptStatus status, TranscriptionPhase phase, double progress,
                     std::optional<double> rate = std::nullopt) {
  TranscriptionJob j;
  j.bookId = "b1";
  j.status = status;
  j.phase = phase;
  j.progress = progress;
  j.rate = rate;
  return j;
}

// Ten times real time: a book of one hour takes six minutes from start to end.
const SpeedEstimate kBench{10, SpeedSource::benchmark, QString("Card A")};

TEST(LipStatusTest, EachStateShowsItsOwnLine) {
  const auto paused = lipStatusFor(job(TranscriptStatus::paused, TranscriptionPhase::downloadingModel, 0.42), 1h);
  EXPECT_EQ(paused, (LipStatus{"Transcription paused", 0.42, "42%", std::nullopt, false})) << "whatever its phase";
  // A failed job gives up its 0.5: no progress and no percent are shown.
  EXPECT_EQ(lipStatusFor(job(TranscriptStatus::failed, TranscriptionPhase::transcribing, 0.5)),
            (LipStatus{"Transcription stopped", 0, "", std::nullopt, false}));
  auto downloading = job(TranscriptStatus::queued, TranscriptionPhase::downloadingModel, 0);
  EXPECT_EQ(lipStatusFor(downloading).progress, 0) << "no download figure yet";
  // The job's own progress is still 0, so the 25% can only come from the download figure.
  downloading.modelDownload = ModelDownloadProgress{0.25};
  EXPECT_EQ(lipStatusFor(downloading),
            (LipStatus{"Downloading the model", 0.25, "25%",
                       QString("The model downloads once. After that transcription works offline."), true}));
  EXPECT_EQ(lipStatusFor(job(TranscriptStatus::running, TranscriptionPhase::waitingOtherWindow, 0.3)),
            (LipStatus{"Waiting for another window", 0, "",
                       QString("Another Varnolet window is transcribing. This starts when it finishes."), false}));
  EXPECT_EQ(lipStatusFor(job(TranscriptStatus::queued, TranscriptionPhase::preparing, 0)),
            (LipStatus{"Getting ready", 0, "", std::nullopt, true}));
}

TEST(LipStatusTest, AQueuedJobShowsNoPercentAndOnlyTheSpeedTestGivesATime) {
  // Preparing reads "Getting ready" at progress 0 above, but at 0.2 the queued job is waiting. It
  // keeps its fraction and shows neither percent nor time, though a length and a benchmark are
  // given.
  EXPECT_EQ(lipStatusFor(job(TranscriptStatus::queued, TranscriptionPhase::preparing, 0.2), 1h, std::nullopt, kBench),
            (LipStatus{"Transcription waiting", 0.2, "", std::nullopt, false}));
  const auto running = job(TranscriptStatus::running, TranscriptionPhase::transcribing, 0.996);
  EXPECT_EQ(lipStatusFor(running, 1h), (LipStatus{"Transcribing", 0.996, "100%", std::nullopt, true}))
      << "the lip rounds to the nearest";
  // Estimates from these sources give no hint even though the length is known.
  for (SpeedSource source : {SpeedSource::typical, SpeedSource::thisRun}) {
    EXPECT_EQ(lipStatusFor(running, 1h, std::nullopt, SpeedEstimate{10, source, std::nullopt}).hint, std::nullopt);
  }
  const auto half = job(TranscriptStatus::running, TranscriptionPhase::transcribing, 0.5);
  // Half of one hour leaves 30 min of audio, which at ten times real time takes 3 min.
  EXPECT_EQ(lipStatusFor(half, 1h, platform::VnPlatform::windows, kBench),
            (LipStatus{"Transcribing", 0.5, "50%, about 3 min left",
                       QString("About 3 min left, from the speed test on this PC."), true}));
  EXPECT_EQ(lipStatusFor(half, std::nullopt, std::nullopt, kBench).hint, std::nullopt) << "no book length";
}

TEST(LipStatusTest, AMeasuredRateComesFirst) {
  // The rate is the share of the book done per second: 0.5 left at 0.001 takes 500 s, shown as 8
  // min. The benchmark would have said 3 min, so this also shows which one wins.
  const auto measured = job(TranscriptStatus::running, TranscriptionPhase::transcribing, 0.5, 0.001);
  EXPECT_EQ(measured.liveEta(), std::chrono::seconds{500});
  EXPECT_EQ(lipStatusFor(measured, 1h, std::nullopt, kBench),
            (LipStatus{"Transcribing", 0.5, "50%, about 8 min left", QString("About 8 min left at this pace."), true}));
  EXPECT_EQ(jobEta(measured, std::nullopt, std::nullopt), Micros{500'000'000});
  // A quarter of 4 h is 1 h of audio, at ten times real time 6 min or 360 s.
  EXPECT_EQ(jobEta(job(TranscriptStatus::running, TranscriptionPhase::transcribing, 0.75), 4h, kBench),
            Micros{360'000'000});
  // A finished job has no remaining time, which is not the same as a time of zero.
  EXPECT_EQ(jobEta(job(TranscriptStatus::running, TranscriptionPhase::transcribing, 1), 4h, kBench), std::nullopt);
}

TEST(LipStatusTest, NoLiveTimeWithoutAUsableRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double progress;
    std::optional<double> rate;
  };
  // Zero and negative rates never finish, and a progress of 1 or more leaves nothing to divide.
  // NaN needs its own row because each ordered comparison with it is false, so a test for rate <=
  // 0 alone would let it through.
  const std::vector<Case> cases{{0.5, std::nullopt}, {0.5, 0.0}, {0.5, -0.01}, {1.0, 0.01}, {1.2, 0.01}, {0.5, nan}};
  for (const Case& c : cases) {
    EXPECT_EQ(job(TranscriptStatus::running, TranscriptionPhase::transcribing, c.progress, c.rate).liveEta(),
              std::nullopt)
        << c.progress;
  }
}

}  // namespace
}  // namespace vn::transcription
