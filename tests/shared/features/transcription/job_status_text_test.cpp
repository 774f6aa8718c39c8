// The status lines, error texts and time left of jobs, read in English.
#include "shared/features/transcription/job_state.h"
#include "shared/features/transcription/job_status_text.h"
#include "shared/l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

using std::chrono::seconds;

// Checks how a job's message, stage, word count and error code become English text, and how its
// progress and start time become a time left. A message that matches a rule decides the status
// line; otherwise the stage does. JobState::eta gives seconds or nothing, and
// localizedTranscriptionEta takes that same optional, so a job without an estimate has no text
// either. The tests share one catalogue, looked up on the first call and kept until the process
// ends.
const l10n::AppLocalizations& english() {
  static const auto catalogue = l10n::lookupAppLocalizations(l10n::Locale(QStringLiteral("en")));
  return *catalogue;
}

TEST(JobStatusTextTest, StatusLines) {
  struct Case {
    std::optional<QString> message;
    QString stage;
    qint64 words;
    QString text;
  };
  // A known message beats the stage: the first row is transcribing with 5 words and still shows
  // the waiting line. Chapter numbers are read out of the message whatever its case or spacing, so
  // "preparing CHAPTER  7  OF 9" gives the tidy form, and "Preparing audio", which has no number,
  // falls back to chapter 1. Stage names are compared exactly: "paused" is known, while "Paused"
  // ends at Processing.
  const std::vector<Case> cases{
      {"  waiting_other_window \n", "transcribing", 5, QStringLiteral("Waiting \u2014 another Varnolet window is transcribing")},
      {"model_missing:pending", "queued", 0, QStringLiteral("Model not ready \u2014 downloading\u2026")},
      {"native_guard_recovered", "paused", 0, QStringLiteral("Transcription paused. Restart the app to continue.")},
      {"Retrying segment 4", "transcribing", 10, QStringLiteral("Retrying current segment\u2026")},
      {"Skipping completed chapters...", "starting", 0, QStringLiteral("Skipping completed chapters\u2026")},
      {"Preparing chapter 3 of 12...", "decoding", 0, QStringLiteral("Preparing chapter 3 of 12\u2026")},
      {"preparing CHAPTER  7  OF 9", "decoding", 0, QStringLiteral("Preparing chapter 7 of 9\u2026")},
      {"Preparing audio", "decoding", 0, QStringLiteral("Preparing Chapter 1\u2026")},
      // "Preparing" without a blank after it is not the preparing rule.
      {"Preparing", "queued", 0, QStringLiteral("Queued")},
      {"Syncing Chapter 3...", "transcribing", 40, QStringLiteral("Syncing\u2026")},
      {"Job paused by system", "transcribing", 40, QStringLiteral("Transcription paused. Restart the app to continue.")},
      // The exact markers compare the trimmed message only, not its case.
      {"WAITING_OTHER_WINDOW", "queued", 0, QStringLiteral("Queued")},
      {std::nullopt, "starting", 0, QStringLiteral("Decoding audio\u2026")},
      {std::nullopt, "decode", 0, QStringLiteral("Decoding audio\u2026")},
      {std::nullopt, "transcribe", 0, QStringLiteral("Transcribing\u2026")},
      {std::nullopt, "transcribing", 1234, english().transcriptionWords(1234)},
      {std::nullopt, "waiting_for_model", 0, QStringLiteral("Waiting for model\u2026")},
      {std::nullopt, "queued", 0, QStringLiteral("Queued")},
      {std::nullopt, "paused", 0, QStringLiteral("Paused")},
      {std::nullopt, "Paused", 0, QStringLiteral("Processing\u2026")},
      {"", "done", 0, QStringLiteral("Processing\u2026")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localizedTranscriptionMessage(english(), c.message, c.stage, c.words), c.text)
        << c.message.value_or("<none>").toStdString() << " / " << c.stage.toStdString();
  }
}

TEST(JobStatusTextTest, ErrorTexts) {
  struct Case {
    std::optional<QString> code;
    QString text;
  };
  // The input may be a code or a whole sentence, and details such as the model name after the
  // colon are dropped. Unlike the exact status markers, MODEL_DOWNLOAD_FAILED matches in capitals.
  // What has no text of its own, a missing code included, gets the general failure.
  const std::vector<Case> cases{
      {"model_unavailable", "Model unavailable"},
      {"Model unavailable: turbo", "Model unavailable"},
      {"model_missing:pending", "Model unavailable"},
      {"MODEL_DOWNLOAD_FAILED", "Model download failed"},
      {"The model download failed after 3 tries", "Model download failed"},
      {"Book not found", "Book not found"},
      {"low_disk_space", "Not enough free disk space to transcribe this book. Free up space and try again."},
      {"transcription_stalled", "Transcription failed"},
      {"transcription_failed", "Transcription failed"},
      {"transcription_engine_unhealthy", "Transcription failed"},
      {std::nullopt, "Transcription failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localizedTranscriptionError(english(), c.code), c.text) << c.code.value_or("<none>").toStdString();
  }
}

TEST(JobStatusTextTest, TimeLeftOfARunningJob) {
  // The present is passed in, so the results don't depend on the real clock.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  // A negative startedMsAgo puts the start after now.
  const auto job = [&](double progress, qint64 startedMsAgo, bool running = true) {
    JobState j;
    j.running = running;
    j.progress = progress;
    j.startedAt = now.addMSecs(-startedMsAgo);
    return j;
  };
  // The estimate is elapsed time times the share left over the share done: 100 s * 0.5 / 0.5 = 100
  // s.
  EXPECT_EQ(job(0.5, 100'000).eta(now), seconds(100));
  // Three whole seconds and a progress of 0.03 are already enough: 3 * 0.97 / 0.03 = 97.
  EXPECT_EQ(job(0.03, 3'000).eta(now), seconds(97));
  // 2.9 s counts as 2 whole seconds.
  EXPECT_EQ(job(0.5, 2'900).eta(now), std::nullopt);
  // Long enough, but with too little progress to project from.
  EXPECT_EQ(job(0.02, 100'000).eta(now), std::nullopt);
  EXPECT_EQ(job(1.0, 100'000).eta(now), std::nullopt);
  EXPECT_EQ(job(0.5, 100'000, false).eta(now), std::nullopt);
  // 0.4 after 5 s leaves 7.5 s: halves round away from zero.
  EXPECT_EQ(job(0.4, 5'000).eta(now), seconds(8));
  // startedAt is left unset here, so there is no elapsed time to work with.
  JobState unstarted;
  unstarted.running = true;
  unstarted.progress = 0.5;
  EXPECT_EQ(unstarted.eta(now), std::nullopt);
  // A start time after now (a clock change) gives no estimate.
  EXPECT_EQ(job(0.5, -10'000).eta(now), std::nullopt);
}

TEST(JobStatusTextTest, TimeLeftTexts) {
  struct Case {
    std::optional<seconds> eta;
    std::optional<QString> text;
  };
  // Seconds are cut, not rounded: 100 s is 1 min and 59 min 59 s stays 59 min. Below one minute
  // the text is "<1 min" and not zero, and full hours leave the minutes out, so 120 min 59 s is "2
  // hr".
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt},
      {seconds(59), "<1 min"},
      {seconds(100), "1 min"},
      {seconds(59 * 60 + 59), "59 min"},
      {seconds(119 * 60), "1 hr 59 min"},
      {seconds(120 * 60), "2 hr"},
      {seconds(120 * 60 + 59), "2 hr"},
  };
  for (const Case& c : cases) EXPECT_EQ(localizedTranscriptionEta(english(), c.eta), c.text);
}

TEST(JobStatusTextTest, LongBooksFrom45Minutes) {
  // 45 * 60 * 1000 = 2,700,000 ms, and the limit itself already counts as long.
  EXPECT_FALSE(JobState::shouldNoticeTranscription(2'699'999));
  EXPECT_TRUE(JobState::shouldNoticeTranscription(2'700'000));
  EXPECT_FALSE(JobState::shouldNoticeTranscription(0));
}

}  // namespace
}  // namespace vn::transcription
