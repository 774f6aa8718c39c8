// The status line, the error text and the time-left text of a job.
#include "shared/features/transcription/job_status_text.h"

#include "shared/features/transcription/job_state.h"
#include "shared/l10n/app_localizations.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace vn::transcription {

namespace {

// Engine messages such as "Preparing chapter 3 of 12..." or "Preparing audio".
QString preparingText(const l10n::AppLocalizations& l10n, const QString& message) {
  // Finds the numbers anywhere in the message: "Preparing chapter 3 of 12..." gives x = 3 and y =
  // 12.
  static const QRegularExpression kChapterOf(QStringLiteral("chapter\\s+(\\d+)\\s+of\\s+(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kChapterOf.match(message);
  if (match.hasMatch()) {
    bool xOk = false;
    bool yOk = false;
    const int x = match.captured(1).toInt(&xOk);
    const int y = match.captured(2).toInt(&yOk);
    // toInt fails for digits beyond the range of int; such a message gets the same text as one
    // without numbers.
    if (xOk && yOk) return l10n.transcriptionPreparingChapterProgress(x, y);
  }
  return l10n.transcriptionPreparingChapter(l10n.chapterOne());
}

QString stageText(const l10n::AppLocalizations& l10n, const QString& stage, qint64 wordsProcessed) {
  // The queue's "starting" and two spellings of the decoding stage share one text. A stage that no
  // test here knows ends as the general "processing" text.
  if (stage == QLatin1String(job_stage::kStarting) || stage == QLatin1String("decoding") || stage == QLatin1String("decode")) {
    return l10n.decodingAudio();
  }
  if (stage == QLatin1String("transcribing") || stage == QLatin1String("transcribe")) {
    // Until the first word is counted the line shows no number.
    if (wordsProcessed < 1) return l10n.transcribing();
    // Clamped while still 64 bits wide, since the catalogue takes an int; a plain cast of a larger
    // count would show a wrong number.
    return l10n.transcriptionWords(static_cast<int>(std::min<qint64>(wordsProcessed, INT_MAX)));
  }
  if (stage == QLatin1String(job_stage::kWaitingForModel)) return l10n.waitingForModel();
  if (stage == QLatin1String(job_stage::kQueued)) return l10n.transcriptionQueued();
  if (stage == QLatin1String(job_stage::kPaused)) return l10n.paused();
  return l10n.processing();
}

}  // namespace

QString localizedTranscriptionMessage(const l10n::AppLocalizations& l10n, const std::optional<QString>& message,
                                      const QString& stage, qint64 wordsProcessed) {
  // None and blank text both become empty here, match none of the tests below and so fall through
  // to the text for the stage.
  const QString trimmed = message.value_or(QString()).trimmed();
  // Markers are compared in their exact case, before the lower-cased search through the engine's
  // sentences.
  if (trimmed == QLatin1String("waiting_other_window")) {
    return QStringLiteral("Waiting \u2014 another Varnolet window is transcribing");
  }
  // Tested by prefix, so "model_missing:pending" and markers with another ending read the same.
  if (trimmed.startsWith(QLatin1String("model_missing:"))) return l10n.transcriptionModelDownloading();
  if (trimmed == QLatin1String("native_guard_recovered")) return l10n.transcriptionPausedRestart();
  const QString lower = trimmed.toLower();
  // The first match wins, so the order of these tests matters: "Preparing audio, paused" reads as
  // preparing because the "paused" test comes last.
  if (lower.contains(QLatin1String("retrying"))) return l10n.transcriptionRetryingSegment();
  if (lower.contains(QLatin1String("skipping completed"))) return l10n.transcriptionSkippingCompleted();
  if (lower.startsWith(QLatin1String("preparing "))) return preparingText(l10n, trimmed);
  if (lower.startsWith(QLatin1String("syncing"))) return l10n.transcriptionSyncing();
  if (lower.contains(QLatin1String("paused"))) return l10n.transcriptionPausedRestart();
  return stageText(l10n, stage, wordsProcessed);
}

QString localizedTranscriptionError(const l10n::AppLocalizations& l10n, const std::optional<QString>& code) {
  // Lower-cased once, because the same tests serve both codes and error sentences, which may be
  // capitalised.
  const QString lower = code.value_or(QString()).toLower();
  const auto has = [&](const char* part) { return lower.contains(QLatin1String(part)); };
  // The search is for parts of the text, so "model_missing:pending" is an unavailable model here,
  // although the status line shows that marker as a download.
  if (has("model unavailable") || has("model_unavailable") || has("model_missing")) {
    return l10n.transcriptionModelUnavailable();
  }
  if (has("model download failed") || has("model_download_failed")) return l10n.transcriptionModelDownloadFailed();
  if (has("book not found")) return l10n.transcriptionBookNotFound();
  if (has("low_disk_space")) {
    return QStringLiteral("Not enough free disk space to transcribe this book. Free up space and try again.");
  }
  // Also the answer for a missing or empty code, and for "transcription_failed" and
  // "transcription_stalled", which match none of the tests above.
  return l10n.transcriptionUnknownError();
}

std::optional<QString> localizedTranscriptionEta(const l10n::AppLocalizations& l10n,
                                                 const std::optional<std::chrono::seconds>& eta) {
  if (!eta) return std::nullopt;
  // The cast drops the seconds: 119 s is 1 minute, and 59 s is 0 and so "less than a minute".
  const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(*eta).count();
  if (minutes < 1) return l10n.transcriptionLessThanMinute();
  if (minutes < 60) return l10n.storeMinutesShort(static_cast<int>(minutes));
  const qint64 hours = minutes / 60;
  // 135 minutes give 2 hours and a rest of 15; 120 minutes leave no rest and show hours only.
  const qint64 rest = minutes - 60 * hours;
  if (rest == 0) return l10n.storeHoursShort(static_cast<int>(hours));
  return l10n.storeHoursMinutesShort(static_cast<int>(hours), static_cast<int>(rest));
}

}  // namespace vn::transcription
