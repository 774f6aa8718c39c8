// AudioSourceResolver: turns a book's or chapter's audio (an audio source row,
// or an older stored path) into an AudioReadLease. On the way it checks that
// the source is still there and still the same file, writes what it found
// into audio_sources.access_state, and refuses with a sentence for the user
// when the file is missing or changed. It also computes the fingerprints that
// transcript coverage records carry.
#pragma once

#include "shared/core/audio/audio_read_lease.h"
#include "shared/core/audio/audio_source_access.h"
#include "shared/core/audio/document_access_channel.h"
#include "shared/core/db/tables/audio_sources.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::db {
class BookDao;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::audio {

// FFmpeg's read parameter for an Android content URI; empty when it cannot
// open it.
using ContentReadParameter = std::function<QCoro::Task<QString>(QString contentUri)>;

class AudioSourceResolver {
 public:
  static constexpr char kReferenceMissing[] = "Audiobook file reference is missing.";
  static constexpr char kChanged[] = "This audiobook file changed. Relink it to continue safely.";
  static constexpr char kUnavailable[] = "Audiobook file is unavailable. Relink it to continue.";
  static constexpr char kUnableToOpen[] = "Unable to open audiobook file.";
  static constexpr char kProviderCannotOpen[] = "Audio provider could not open this file.";

  // Stored paths are re-rooted onto the books folder of `paths`. The channel
  // and the read parameter serve the phone source kinds only; this host
  // serves neither.
  AudioSourceResolver(std::shared_ptr<db::BookDao> dao, std::shared_ptr<const storage::AppPaths> paths,
                      std::shared_ptr<DocumentAccessChannel> channel = nullptr,
                      ContentReadParameter contentReadParameter = nullptr);

  // The folders its stored paths are re-rooted by.
  const std::shared_ptr<const storage::AppPaths>& paths() const { return paths_; }

  // With an empty source id: a lease on the stored path re-rooted onto the
  // books folder, nothing tested or recorded. Otherwise the source row's
  // file, checked (with verifyFingerprint) and recorded; throws
  // AudioSourceResolutionException when it cannot be used.
  QCoro::Task<std::shared_ptr<AudioReadLease>> acquire(std::optional<QString> sourceId, std::optional<QString> path,
                                                       bool verifyFingerprint = true);
  QCoro::Task<std::shared_ptr<AudioReadLease>> acquireForChapter(db::BookChapter chapter);
  // The source's state, recorded; for a path, whether a file is there.
  QCoro::Task<AudioSourceAccessState> check(std::optional<QString> sourceId, std::optional<QString> path);
  // After long work on a leased file: changed (and recorded) only when the
  // stored "reference-v2:" fingerprint and the file's current one differ.
  QCoro::Task<AudioSourceAccessState> verifyLeaseUnchanged(std::optional<QString> sourceId,
                                                           std::shared_ptr<AudioReadLease> lease);
  QCoro::Task<std::optional<QString>> contentFingerprint(db::AudioSourceRecord record);
  // "reference-content:<stored fingerprint>", "reference-v1:<id>:<size|?>:<revision|?>",
  // or for a path the book fingerprint of the file with durationMs.
  QCoro::Task<std::optional<QString>> coverageFingerprint(std::optional<QString> sourceId, qint64 durationMs,
                                                          std::optional<QString> path);
  QCoro::Task<void> releasePersistedSource(db::AudioSourceRecord record);

  // The audio source fingerprint of a file, or none.
  static QCoro::Task<std::optional<QString>> fingerprintFile(QString path);

 private:
  struct Checked {
    AudioSourceAccessState state;
    std::optional<QString> platformMessage;
  };

  QCoro::Task<Checked> recordCheck(db::AudioSourceRecord record, bool verifyFingerprint);
  QCoro::Task<Checked> checkPhoneSource(db::AudioSourceRecord record, bool verifyFingerprint);
  QCoro::Task<std::shared_ptr<AudioReadLease>> openDesktopSource(db::AudioSourceRecord record, bool stateRecorded);
  QCoro::Task<std::shared_ptr<AudioReadLease>> openBookmarkSource(db::AudioSourceRecord record);
  QCoro::Task<std::shared_ptr<AudioReadLease>> openContentSource(db::AudioSourceRecord record);
  // Writes a state; a failing write is ignored.
  QCoro::Task<void> recordQuietly(const QString& sourceId, AudioSourceAccessState state,
                                  const std::optional<QString>& refreshedLocator);
  QCoro::Task<QVariant> call(QString method, QVariantMap arguments);
  static QCoro::Task<std::optional<QString>> fingerprintThrough(std::shared_ptr<DocumentAccessChannel> channel,
                                                                db::AudioSourceRecord record);

  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<const storage::AppPaths> paths_;
  std::shared_ptr<DocumentAccessChannel> channel_;
  ContentReadParameter contentReadParameter_;
};

// The one resolver, over bookDaoProvider (rebuilt when it changes) and the
// registry's paths.
extern const services::Provider<std::shared_ptr<AudioSourceResolver>> audioSourceResolverProvider;

}  // namespace vn::audio
