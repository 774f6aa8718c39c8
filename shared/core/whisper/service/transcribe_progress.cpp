// The events of a book run and their texts.
#include "shared/core/whisper/service/transcribe_progress.h"

#include "shared/core/whisper/lock/decode_cache_room.h"

#include <cmath>

namespace vn::whisper {

namespace {

// Builds the progress events of a run, along with the message texts and the progress fractions
// that go with them. The named constructors go through bookEvent(), which sets the stage and
// message, and then fill in the fields their kind needs. Several outcomes, such as a missing book,
// low disk space or a pause, are error events that differ only in text. The helpers at the end are
// pure functions of their arguments: they turn positions into fractions, choose the message for an
// incomplete run and word the chapter stages.
constexpr qint64 kMiB = 1048576;
// Stands in for ratios of 1 or more, so that a chapter whose audio is used up does not yet read as
// the 1.0 that done() reports.
constexpr double kBelowDone = 0.999;
// Lower percentages are left out of the text: 3 shows none, 4 shows " (4%)".
constexpr int kShownPercentFrom = 4;

TranscribeProgress bookEvent(const char* stageWord, QString message) {
  TranscribeProgress event;
  event.stage = QString::fromUtf8(stageWord);
  event.message = std::move(message);
  return event;
}

// "1 audiobook file <what>. Relink the affected chapter <ending>", plural
// for any count but 1.
QString filesMessage(int count, const char* what, const char* ending) {
  // For a count of 2 and "unavailable" the text is "2 audiobook files unavailable. Relink the
  // affected chapters to continue."
  const bool one = count == 1;
  return QString::number(count) + (one ? QStringLiteral(" audiobook file ") : QStringLiteral(" audiobook files ")) +
         QString::fromUtf8(what) +
         (one ? QStringLiteral(". Relink the affected chapter ") : QStringLiteral(". Relink the affected chapters ")) +
         QString::fromUtf8(ending);
}

QString chapterPart(int ordinal, int count) {
  // Ordinals count from 0 and the text from 1. The leading space belongs to the part, so a lone
  // chapter leaves no stray gap after the verb.
  return count == 1 ? QString() : QStringLiteral(" Chapter ") + QString::number(ordinal + 1);
}

}  // namespace

bool TranscribeProgress::isFinal() const {
  // A paused run is final too, because paused() is built through error().
  return stage == QLatin1String(stage::kError) || stage == QLatin1String(stage::kDone);
}

TranscribeProgress TranscribeProgress::waitingOtherWindow() {
  return bookEvent(stage::kWaitingOtherWindow, QString::fromUtf8(progress_text::kWaitingOtherWindow));
}

TranscribeProgress TranscribeProgress::error(QString message, double progress) {
  auto event = bookEvent(stage::kError, std::move(message));
  event.progress = progress;
  return event;
}

TranscribeProgress TranscribeProgress::bookNotFound() { return error(QString::fromUtf8(progress_text::kBookNotFound)); }

TranscribeProgress TranscribeProgress::lowDiskSpace(qint64 needMs) {
  return error(QString::fromUtf8(progress_text::kLowDiskSpacePrefix) + QString::number(lowDiskMegabytes(needMs)));
}

TranscribeProgress TranscribeProgress::modelMissing(const QString& modelId) {
  return error(QString::fromUtf8(progress_text::kModelMissingPrefix) + modelId);
}

TranscribeProgress TranscribeProgress::workerFailedToStart(const QString& reason) {
  return error(QString::fromUtf8(progress_text::kWorkerFailedToStartPrefix) + reason);
}

TranscribeProgress TranscribeProgress::workerDied() { return error(QString::fromUtf8(progress_text::kWorkerDied)); }

TranscribeProgress TranscribeProgress::done(qint64 words) {
  auto event = bookEvent(stage::kDone, QString::fromUtf8(progress_text::kReady));
  event.progress = 1.0;
  // Set here with the full progress, so the last event of a finished run also tells listeners that
  // the transcript changed.
  event.transcriptUpdated = true;
  event.wordsProcessed = words;
  return event;
}

TranscribeProgress TranscribeProgress::chapterError(QString message, double progress, int chapterIndex) {
  auto event = bookEvent(stage::kChapterError, std::move(message));
  event.progress = progress;
  event.chapterIndex = chapterIndex;
  return event;
}

TranscribeProgress TranscribeProgress::paused() { return error(QString::fromUtf8(progress_text::kPaused)); }

// Whole-number division rounds down: 2621440 bytes, or 2.5 MiB, is shown as 2.
qint64 lowDiskMegabytes(qint64 needMs) { return whisperlock::decodeCacheBytesNeeded(needMs) / kMiB; }

double normalizeTranscriptionProgress(double x) {
  // Infinity is caught here, before the upper bound, so it gives 0 and not 0.999. Negative values
  // give 0 as well.
  if (std::isnan(x) || std::isinf(x) || x <= 0) return 0;
  // Only values from 1 up are replaced; 0.9995 is returned unchanged.
  if (x >= 1) return kBelowDone;
  return x;
}

double transcriptionProgressForMilliseconds(qint64 ms, qint64 totalMs) {
  // An unknown or empty total counts as no progress and keeps the division below from dividing by
  // zero.
  if (totalMs <= 0) return 0;
  // Both sides are made floating point first, as whole-number division would give 0 until the end:
  // 45000 of 60000 is 0.75.
  return normalizeTranscriptionProgress(static_cast<double>(ms) / static_cast<double>(totalMs));
}

QString incompleteRunMessage(bool awaitsRedo, int changedFiles, bool decodeFailed, bool chaptersLeftOut,
                             int unavailableFiles) {
  // With no chapters left out the file counts are not looked at, and a failed decode is named
  // ahead of a pending redo.
  if (!chaptersLeftOut) {
    if (decodeFailed) return QString::fromUtf8(progress_text::kNotDecodable);
    if (awaitsRedo) return QString::fromUtf8(progress_text::kAwaitsRedo);
    return QString::fromUtf8(progress_text::kIncomplete);
  }
  // Changed files come before unavailable ones and only one kind is named: with 2 changed and 1
  // unavailable, the message speaks of the 2.
  if (changedFiles >= 1) return filesMessage(changedFiles, "changed during transcription", "to continue safely.");
  if (unavailableFiles >= 1) return filesMessage(unavailableFiles, "unavailable", "to continue.");
  return QString::fromUtf8(progress_text::kScopeIncomplete);
}

QString decodeMessage(int ordinal, int count) {
  if (count == 1) return QStringLiteral("Starting transcription for audio...");
  // Ordinal 2 of 12 reads "Chapter 3 of 12".
  return QStringLiteral("Starting transcription for Chapter %1 of %2...").arg(ordinal + 1).arg(count);
}

QString transcribingMessage(int ordinal, int count, int percent) {
  QString text = QStringLiteral("Transcribing") + chapterPart(ordinal, count);
  if (percent >= kShownPercentFrom) text += QStringLiteral(" (") + QString::number(percent) + QStringLiteral("%)");
  return text;
}

QString syncingMessage(int ordinal, int count) {
  // A single-chapter book gets "Syncing...", others "Syncing Chapter 3...".
  return QStringLiteral("Syncing") + chapterPart(ordinal, count) + QStringLiteral("...");
}

}  // namespace vn::whisper
