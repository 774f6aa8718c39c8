// Crash keys of the running transcription: composed for the telemetry sink,
// which keeps nothing; the last keys sent stay readable for diagnostics.
#pragma once

#include "shared/core/diagnostics/app_log.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vn::diagnostics {

struct TranscriptionCrashContext {
  QString bookId;
  QString engineModelId;
  QString bookFormat;
  QString bookMime;
  int chapterCount = 0;
  QString durationBucket;
};

// tx_active, tx_book_id, tx_active_model, tx_stage, tx_book_format,
// tx_book_mime, tx_book_chapters, tx_duration_bucket, in this order.
TelemetryKeys transcriptionCrashKeys(const TranscriptionCrashContext& context);

// Trimmed, lower-cased mime type when it looks like one, else "unknown".
QString audioMimeOf(const std::optional<QString>& mime);
// Lower-cased extension of the path's file name (1 to 5 letters or digits),
// else "unknown".
QString audioFormatOf(const std::optional<QString>& path);

// The crash keys of one job queue: the book whose transcription runs and the
// stage last sent. Main thread only.
class CrashKeysContext {
 public:
  QCoro::Task<void> transcriptionStarted(TranscriptionCrashContext context);
  void transcriptionStage(const QString& bookId, const QString& stage);
  void transcriptionEnded(const QString& bookId, const QString& outcome);

  std::optional<QString> activeBookId() const { return activeBook_; }
  // The keys of the most recent send.
  TelemetryKeys lastSent() const { return lastSent_; }

 private:
  void send(TelemetryKeys keys);

  std::optional<QString> activeBook_;
  std::optional<QString> lastStage_;
  TelemetryKeys lastSent_ = TelemetryKeys::object();
};

}  // namespace vn::diagnostics
