// What a person reads of a job: its status line, the text of a failed job and
// the time left, in the catalogue's language.
#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace vn::l10n {
class AppLocalizations;
}

namespace vn::transcription {

// The status line for the engine's message (or the queue's marker) and the
// job's stage.
QString localizedTranscriptionMessage(const l10n::AppLocalizations& l10n, const std::optional<QString>& message,
                                      const QString& stage, qint64 wordsProcessed);

// The text of a failed job for its error code or the engine's error text.
QString localizedTranscriptionError(const l10n::AppLocalizations& l10n, const std::optional<QString>& code);

// "<1 min", "m min", "h hr" or "h hr m min"; none for none.
std::optional<QString> localizedTranscriptionEta(const l10n::AppLocalizations& l10n,
                                                 const std::optional<std::chrono::seconds>& eta);

}  // namespace vn::transcription
