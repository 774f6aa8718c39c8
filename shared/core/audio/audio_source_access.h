// How audio sources are stored and what the resolver learns about them: the
// source kinds, the access states kept in audio_sources.access_state, and the
// exception that refuses a source with a sentence for the user.
#pragma once

#include <QString>

#include <stdexcept>

namespace vn::audio {

enum class LocalAudioSourceKind { androidSaf, iosBookmark, desktopPath };

// "android_saf", "ios_bookmark", "desktop_path".
QString localAudioSourceKindText(LocalAudioSourceKind kind);
// Throws SourceFormatError "Unknown local audio source kind: <text>" for any
// other text.
LocalAudioSourceKind localAudioSourceKindFromText(const QString& text);

enum class AudioSourceAccessState { available, temporarilyUnavailable, permissionRevoked, missing, changed };

// "available", "temporarily_unavailable", "permission_revoked", "missing", "changed".
QString audioSourceAccessStateText(AudioSourceAccessState state);
// Any text not in the table reads as temporarilyUnavailable.
AudioSourceAccessState audioSourceAccessStateFromText(const QString& text);

// A stored or exchanged text that does not have the expected form.
class SourceFormatError : public std::runtime_error {
 public:
  explicit SourceFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An audio file that cannot be used as recorded: its state and the sentence
// the user sees.
class AudioSourceResolutionException : public std::runtime_error {
 public:
  AudioSourceResolutionException(AudioSourceAccessState state, QString message)
      : std::runtime_error(message.toStdString()), state_(state), message_(std::move(message)) {}
  AudioSourceAccessState state() const { return state_; }
  const QString& message() const { return message_; }

 private:
  AudioSourceAccessState state_;
  QString message_;
};

}  // namespace vn::audio
