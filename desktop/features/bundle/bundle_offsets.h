// The narration offsets a book's bundle carries: the transcript offset with
// the origin it was set on, and the e-book offset with the digest of the
// aligned read-along file it belongs to. Only offsets that still hold are
// worth exporting.
#pragma once

#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"
#include "shared/core/ebook/word_timing.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vn::bundle {

struct HeldTranscriptOffset {
  qint64 offsetMs = 0;
  transcriptoffset::TranscriptOffsetOrigin origin;
};

struct HeldEbookOffset {
  qint64 offsetMs = 0;
  QString syncSha256;
};

// The saved offset clamped, none below 50 ms, and its origin; none when the
// preferences cannot be read or nothing is held.
std::optional<HeldTranscriptOffset> heldTranscriptOffset(services::Registry& registry, const QString& bookId);
// A non-zero e-book offset with the digest it was tied to.
std::optional<HeldEbookOffset> heldEbookOffset(services::Registry& registry, const QString& bookId);

// The words of a whole transcript file, read in a worker.
QCoro::Task<std::vector<ebook::WordTiming>> transcriptWordsOf(QString file);

}  // namespace vn::bundle
