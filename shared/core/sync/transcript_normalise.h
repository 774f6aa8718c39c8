// Transcript files taken from outside: the bytes to store for one, fitted
// to its chapter, and the stamp of a transcript file on disk.
#pragma once

#include "shared/core/sync/transcript_stamp.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vn::sync {

// The largest transcript file read from outside or stamped.
inline constexpr qint64 kMaxTranscriptFileBytes = 67'108'864;

struct NormalisedTranscript {
  QByteArray bytes;  // to store
  QString sha256;    // of exactly those bytes

  bool operator==(const NormalisedTranscript&) const = default;
};

// The given bytes when the fit changes nothing, else the fitted lines as
// compact JSON; none for bytes that are not strict UTF-8 JSON (a byte order
// mark included) or a word list the fit refuses. Pure; run it off the main
// thread for large files.
std::optional<NormalisedTranscript> normaliseTranscriptJson(const QByteArray& bytes, qint64 sourceMs, qint64 targetMs);

// The stamp of a transcript file, read, decoded and hashed on a pool
// thread; none for a file over 64 MiB (not read), a missing or unreadable
// file, or content that is not a transcript.
QCoro::Task<std::optional<TranscriptStamp>> transcriptFileStamp(QString path, std::optional<int> words = std::nullopt);
std::optional<TranscriptStamp> transcriptFileStampNow(const QString& path, std::optional<int> words = std::nullopt);

}  // namespace vn::sync
