// The stored texts of source kinds and access states.
#include "shared/core/audio/audio_source_access.h"

#include <array>
#include <utility>

namespace vn::audio {

namespace {

// Maps source kinds and access states to their stored texts and back, by searching two tables that
// serve both directions. The texts must stay stable for stored rows to remain readable, and a new
// enum value needs its own entry, or it is written as the fallback text.
const std::array<std::pair<LocalAudioSourceKind, const char*>, 3> kKinds{{
    {LocalAudioSourceKind::androidSaf, "android_saf"},
    {LocalAudioSourceKind::iosBookmark, "ios_bookmark"},
    {LocalAudioSourceKind::desktopPath, "desktop_path"},
}};

const std::array<std::pair<AudioSourceAccessState, const char*>, 5> kStates{{
    {AudioSourceAccessState::available, "available"},
    {AudioSourceAccessState::temporarilyUnavailable, "temporarily_unavailable"},
    {AudioSourceAccessState::permissionRevoked, "permission_revoked"},
    {AudioSourceAccessState::missing, "missing"},
    {AudioSourceAccessState::changed, "changed"},
}};

}  // namespace

QString localAudioSourceKindText(LocalAudioSourceKind kind) {
  for (const auto& [value, text] : kKinds) {
    if (value == kind) return QString::fromLatin1(text);
  }
  return QStringLiteral("desktop_path");
}

LocalAudioSourceKind localAudioSourceKindFromText(const QString& text) {
  for (const auto& [value, stored] : kKinds) {
    if (text == QLatin1String(stored)) return value;
  }
  // The match is exact: "Desktop_Path" throws here.
  throw SourceFormatError(QStringLiteral("Unknown local audio source kind: ") + text);
}

QString audioSourceAccessStateText(AudioSourceAccessState state) {
  for (const auto& [value, text] : kStates) {
    if (value == state) return QString::fromLatin1(text);
  }
  return QStringLiteral("temporarily_unavailable");
}

AudioSourceAccessState audioSourceAccessStateFromText(const QString& text) {
  for (const auto& [value, stored] : kStates) {
    if (text == QLatin1String(stored)) return value;
  }
  // Unlike a kind, an unknown state is tolerated. "Missing" with a capital reads as
  // temporarilyUnavailable, and writing that back gives "temporarily_unavailable", so the first
  // text is lost.
  return AudioSourceAccessState::temporarilyUnavailable;
}

}  // namespace vn::audio
