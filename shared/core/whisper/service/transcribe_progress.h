// TranscribeProgress: the events of a book run's stream, their stage words,
// every message text the engine produces, and the progress values they
// carry. The job queue is the one consumer: it turns each event into the
// job's state and decides from the stage whether the run has finished.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vn::whisper {

// The stage words. "error" and "done" are final.
namespace stage {
inline constexpr char kWaitingOtherWindow[] = "waiting_other_window";
inline constexpr char kDecode[] = "decode";
inline constexpr char kTranscribe[] = "transcribe";
inline constexpr char kChapterError[] = "chapter_error";
inline constexpr char kError[] = "error";
inline constexpr char kDone[] = "done";
}  // namespace stage

// The texts of the events. Those marked as machine words are mapped to the
// consumer's own texts.
namespace progress_text {
inline constexpr char kWaitingOtherWindow[] = "waiting_other_window";  // machine word
inline constexpr char kBookNotFound[] = "Book not found";
inline constexpr char kLowDiskSpacePrefix[] = "low_disk_space:";  // machine word + megabytes
inline constexpr char kModelMissingPrefix[] = "model_missing:";   // machine word + model id
inline constexpr char kWorkerFailedToStartPrefix[] = "Engine worker failed to start: ";
inline constexpr char kWorkerDied[] = "Engine worker died — restart app to retry";
inline constexpr char kSkippingCompleted[] = "Skipping completed chapters...";
inline constexpr char kRetrying[] = "Retrying current segment...";
inline constexpr char kNotDecodable[] =
    "This audio source could not be decoded directly. Keep a compatible copy to continue.";
inline constexpr char kNoDecodableAudio[] =
    "This file contains no decodable audio. Choose another file or keep a compatible copy.";
inline constexpr char kPaused[] = "Transcription paused. Please restart the app to continue.";
inline constexpr char kFileChanged[] =
    "This audiobook file changed during transcription. Relink it to continue safely.";
inline constexpr char kAwaitsRedo[] = "awaits_redo";  // machine word
inline constexpr char kIncomplete[] = "Transcript incomplete; failed segments must be retried.";
inline constexpr char kScopeIncomplete[] = "Transcript scope was incomplete; remaining segments must be retried.";
inline constexpr char kReady[] = "Transcript ready";
}  // namespace progress_text

// One event. Unless said otherwise the flags are false and the counts 0.
struct TranscribeProgress {
  QString stage;
  double progress = 0;  // of the whole book run, 0 to 1; only "done" reaches 1
  QString message;
  // The chapter's transcript file was just written or found complete.
  bool transcriptUpdated = false;
  // Some audio could not be decoded; a compatible copy may help.
  bool compatibleCopySuggested = false;
  // Heard words: of the chapter for chapter events, of the run for final ones.
  qint64 wordsProcessed = 0;
  int chapterIndex = 0;

  bool operator==(const TranscribeProgress&) const = default;

  bool isFinal() const;

  // ---- the events of the book run ----
  static TranscribeProgress waitingOtherWindow();
  static TranscribeProgress error(QString message, double progress = 0);
  static TranscribeProgress bookNotFound();
  // "low_disk_space:{M}" for a decode cache of `needMs` milliseconds of audio.
  static TranscribeProgress lowDiskSpace(qint64 needMs);
  static TranscribeProgress modelMissing(const QString& modelId);
  static TranscribeProgress workerFailedToStart(const QString& reason);
  static TranscribeProgress workerDied();
  static TranscribeProgress done(qint64 words);

  // ---- the events of a chapter ----
  static TranscribeProgress chapterError(QString message, double progress = 0, int chapterIndex = 0);
  static TranscribeProgress paused();
};

// The megabytes a decode cache of `needMs` needs with its reserve, as the
// low-disk message names them: (needMs × 32 + 536,870,912) div 1,048,576.
qint64 lowDiskMegabytes(qint64 needMs);

// 0 when `x` is not a number, infinite or not above 0; 0.999 when x ≥ 1;
// else x. So only the "done" event reaches 1.0.
double normalizeTranscriptionProgress(double x);
// normalizeTranscriptionProgress(ms / totalMs), 0 when totalMs ≤ 0.
double transcriptionProgressForMilliseconds(qint64 ms, qint64 totalMs);

// The message of the final "error" of an incomplete run.
QString incompleteRunMessage(bool awaitsRedo, int changedFiles, bool decodeFailed, bool chaptersLeftOut,
                             int unavailableFiles);

// "Starting transcription for audio..." for a run of one chapter, else
// "Starting transcription for Chapter {ordinal + 1} of {count}...".
QString decodeMessage(int ordinal, int count);
// "Transcribing", " Chapter {ordinal + 1}" unless the run has one chapter,
// then " ({percent}%)" when the percent is 4 or more.
QString transcribingMessage(int ordinal, int count, int percent);
// "Syncing", " Chapter {ordinal + 1}" unless the run has one chapter, "...".
QString syncingMessage(int ordinal, int count);

}  // namespace vn::whisper
