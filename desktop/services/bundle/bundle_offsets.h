// The narration offsets a book's bundle carries: the transcript offset with
// the origin it was set on, and the e-book offset with the digest of the
// aligned read-along file it belongs to. Only offsets that still hold are
// worth exporting; an import takes the bundle's offsets only where the
// library holds none of its own and the transcript or aligned file they were
// set on is the one the book has now.
#pragma once

#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"
#include "shared/core/ebook/word_timing.h"
#include "shared/core/services/registry.h"
#include "shared/core/sync/bundle/bundle_manifest.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <set>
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

// Drops a saved transcript offset whose chapter's transcript no longer
// starts with the words it was set on; with `chapters`, only an offset set on
// one of them. True when one was dropped.
QCoro::Task<bool> dropStaleTranscriptOffset(services::Registry& registry, QString bookId,
                                            std::optional<std::set<int>> chapters = std::nullopt);
// Takes the bundle's transcript offset for the local chapter `chapterIndex`
// unless the library holds a valid one, the chapter's transcript is not the
// one it was set on, or the saved offset changed meanwhile.
QCoro::Task<bool> adoptBundleTranscriptOffset(services::Registry& registry, QString bookId, int chapterIndex,
                                              sync::BundleTranscriptOffset offset);
// Takes the bundle's e-book offset when it belongs to the aligned file the
// book has now, and ties it to that file's digest. Under the book's lock.
QCoro::Task<bool> adoptBundleEbookOffset(services::Registry& registry, QString bookId, sync::BundleManifest manifest);

}  // namespace vn::bundle
