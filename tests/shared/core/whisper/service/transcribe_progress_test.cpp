// The events of a book run: their texts, the progress values and the message
// of an incomplete run.
#include "shared/core/whisper/service/transcribe_progress.h"

#include <gtest/gtest.h>

#include <limits>

namespace vn::whisper {
namespace {

// Progress stays below 1 so that a listener can take 1.0 to mean the run is done. A finite value
// of 1 or more is cut to 0.999, and values within range pass through unchanged.
TEST(TranscriptionProgressTest, NormalizeKeepsOnlyDoneAtOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity maps to 0, not to the 0.999 cap: a value that is not finite counts as no progress,
  // while a merely oversized 7.3 is capped.
  const std::pair<double, double> cases[] = {{-0.5, 0}, {nan, 0}, {inf, 0},     {-inf, 0},
                                             {0, 0},    {1.0, 0.999}, {7.3, 0.999}, {0.42, 0.42}};
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeTranscriptionProgress(in), out) << in;
  // A total of zero or less gives 0, whatever the position, so a book of unknown length shows no
  // progress.
  EXPECT_EQ(transcriptionProgressForMilliseconds(500, 0), 0) << "a book of 0 ms";
  EXPECT_EQ(transcriptionProgressForMilliseconds(500, -3), 0);
  EXPECT_EQ(transcriptionProgressForMilliseconds(250, 1000), 0.25);
  // 1000 of 1000 ms is a ratio of 1.0, which still ends at 0.999: reaching the end of the audio is
  // not yet done.
  EXPECT_EQ(transcriptionProgressForMilliseconds(1000, 1000), 0.999);
}

TEST(TranscriptionProgressTest, IncompleteRunMessages) {
  // The fields stand in the order the call below passes them. Bools and ints convert to each other
  // silently, so a swapped pair could still compile.
  struct Case {
    bool awaitsRedo;
    int changed;
    bool decodeFailed;
    bool leftOut;
    int unavailable;
    const char* text;
  };
  // The rows fix which cause wins when several hold. Awaiting a redo beats both file counts (4 and
  // 4 still give awaits_redo), and changed files beat unavailable ones: 1 changed with 3
  // unavailable names only the changed one, in the singular.
  const Case cases[] = {
      {false, 2, false, true, 0,
       "2 audiobook files changed during transcription. Relink the affected chapters to continue safely."},
      {false, 1, false, true, 3,
       "1 audiobook file changed during transcription. Relink the affected chapter to continue safely."},
      {false, 0, false, true, 1, "1 audiobook file unavailable. Relink the affected chapter to continue."},
      {false, 0, false, true, 2, "2 audiobook files unavailable. Relink the affected chapters to continue."},
      {false, 0, true, true, 0, "Transcript scope was incomplete; remaining segments must be retried."},
      {true, 0, true, false, 0,
       "This audio source could not be decoded directly. Keep a compatible copy to continue."},
      {true, 4, false, false, 4, "awaits_redo"},
      {false, 0, false, false, 0, "Transcript incomplete; failed segments must be retried."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(incompleteRunMessage(c.awaitsRedo, c.changed, c.decodeFailed, c.leftOut, c.unavailable),
              QString::fromUtf8(c.text))
        << c.text;
  }
}

TEST(TranscriptionProgressTest, BookEventsAndTheirTexts) {
  // At 32 bytes per ms of decoded audio plus 512 MB of headroom, (3,600,000 × 32 + 536,870,912) /
  // 1,048,576 is 621.8, rounded down.
  EXPECT_EQ(lowDiskMegabytes(3'600'000), 621);
  const std::pair<TranscribeProgress, const char*> errors[] = {
      {TranscribeProgress::bookNotFound(), "Book not found"},
      {TranscribeProgress::lowDiskSpace(3'600'000), "low_disk_space:621"},
      {TranscribeProgress::modelMissing(QStringLiteral("base")), "model_missing:base"},
      {TranscribeProgress::workerFailedToStart(QStringLiteral("no model")),
       "Engine worker failed to start: no model"},
      {TranscribeProgress::workerDied(), "Engine worker died — restart app to retry"},
      {TranscribeProgress::paused(), "Transcription paused. Please restart the app to continue."},
  };
  // Each of these ends the run, so its event is final and carries neither progress nor a chapter.
  for (const auto& [event, text] : errors) {
    EXPECT_EQ(event.stage, QStringLiteral("error"));
    EXPECT_EQ(event.message, QString::fromUtf8(text));
    EXPECT_EQ(event.progress, 0);
    EXPECT_EQ(event.chapterIndex, 0);
    EXPECT_TRUE(event.isFinal());
  }
  // Waiting is not final, because the run goes on once the other window lets go of the lock.
  const auto waiting = TranscribeProgress::waitingOtherWindow();
  EXPECT_EQ(waiting.stage, QStringLiteral("waiting_other_window"));
  EXPECT_EQ(waiting.message, QStringLiteral("waiting_other_window"));
  EXPECT_FALSE(waiting.isFinal());

  const auto done = TranscribeProgress::done(42);
  EXPECT_EQ(done.stage, QStringLiteral("done"));
  EXPECT_EQ(done.message, QStringLiteral("Transcript ready"));
  EXPECT_EQ(done.progress, 1.0);
  EXPECT_TRUE(done.transcriptUpdated);
  EXPECT_EQ(done.wordsProcessed, 42);
  EXPECT_TRUE(done.isFinal());

  // A chapter's error leaves the run open: later chapters may still follow, so listeners must not
  // stop here.
  const auto chapter = TranscribeProgress::chapterError(QString::fromUtf8(progress_text::kFileChanged), 0.25, 3);
  EXPECT_EQ(chapter.stage, QStringLiteral("chapter_error"));
  EXPECT_EQ(chapter.chapterIndex, 3);
  EXPECT_FALSE(chapter.isFinal());
}

TEST(TranscriptionProgressTest, ChapterTexts) {
  // Chapter indexes count from 0 and the texts from 1, so index 1 of 4 reads "Chapter 2 of 4".
  // With a single chapter the number is left out.
  EXPECT_EQ(decodeMessage(0, 1), QStringLiteral("Starting transcription for audio..."));
  EXPECT_EQ(decodeMessage(1, 4), QStringLiteral("Starting transcription for Chapter 2 of 4..."));
  EXPECT_EQ(transcribingMessage(2, 5, 45), QStringLiteral("Transcribing Chapter 3 (45%)"));
  // A percentage this low is left out of the text, while 4 below is shown.
  EXPECT_EQ(transcribingMessage(2, 5, 3), QStringLiteral("Transcribing Chapter 3"));
  EXPECT_EQ(transcribingMessage(0, 1, 4), QStringLiteral("Transcribing (4%)"));
  EXPECT_EQ(syncingMessage(0, 1), QStringLiteral("Syncing..."));
  EXPECT_EQ(syncingMessage(3, 4), QStringLiteral("Syncing Chapter 4..."));
}

}  // namespace
}  // namespace vn::whisper
