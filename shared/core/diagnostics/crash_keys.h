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

class CrashKeysContext {
 public:
  static QCoro::Task<void> transcriptionStarted(TranscriptionCrashContext context);
  static void transcriptionStage(const QString& bookId, const QString& stage);
  static void transcriptionEnded(const QString& bookId, const QString& outcome);

  static std::optional<QString> activeBookId();
  // The keys of the most recent send.
  static TelemetryKeys lastSent();
  static void resetForTests();
};

}  // namespace vn::diagnostics
