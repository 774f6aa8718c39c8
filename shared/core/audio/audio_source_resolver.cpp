// The source resolver: record checks, leases per source kind, lease
// verification and coverage fingerprints.
//
// Arguments of co_await calls are named locals throughout (moved in where
// they are not needed after): GCC 12 destroys temporaries made inside a
// co_await expression twice.
#include "shared/core/audio/audio_source_resolver.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/db/connection/sqlite_session.h"
#include "shared/core/db/connection/write_refusals.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"

#include <QFileInfo>
#include <QUrl>

namespace vn::audio {

using db::AudioSourceRecord;

namespace {

// The record check's own write: a library that refuses writes (read-only,
// full) does not stop playback, so that refusal leaves the answer standing and
// the database tells the user; any other failure propagates.
QCoro::Task<void> storeCheckedState(std::shared_ptr<db::BookDao> dao, QString sourceId, AudioSourceAccessState state,
                                    db::AudioSourceStateUpdate values) {
  // co_await raises the write's failure at this point, so the handler below also catches errors
  // that arise after the write has been started.
  try {
    co_await dao->audioSources().updateAudioSourceState(std::move(sourceId), audioSourceAccessStateText(state),
                                                        std::move(values));
  } catch (const db::SqliteException& e) {
    // A code that is not a write refusal is rethrown unchanged and fails the whole check.
    // recordQuietly, by contrast, swallows every failure.
    if (!db::writeRefusalOf(e.code())) throw;
  }
}

// The two prefixes keep the key families of coverageFingerprint apart, so a key built from a
// stored fingerprint cannot equal one built from id, size and revision. Changing either text would
// stop newly built keys from matching ones saved earlier.
const QString kContentPrefix = QStringLiteral("reference-content:");
const QString kLegacyPrefix = QStringLiteral("reference-v1:");

// Absent and empty text count as the same thing. Callers rely on a true result before they
// dereference the optional.
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// A stored path re-rooted onto the books folder, or the path itself.
QString resolvedPath(const storage::AppPaths& paths, const std::optional<QString>& path) {
  // Without a resolved path the stored text is used as it stands. An absent path ends as an empty
  // string, which fileExists reports as no file.
  if (auto resolved = paths.resolve(path)) return *resolved;
  return path.value_or(QString());
}

// isFile() is false for a folder, so a path that now names a directory counts as missing.
bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// An unrecognised code maps to the temporary state, so a new or unexpected platform error is not
// recorded as a lost file or a revoked permission.
AudioSourceAccessState stateForPlatformCode(const QString& code) {
  if (code == QLatin1String("PERMISSION_REVOKED")) return AudioSourceAccessState::permissionRevoked;
  if (code == QLatin1String("FILE_MISSING") || code == QLatin1String("SOURCE_MISSING")) {
    return AudioSourceAccessState::missing;
  }
  return AudioSourceAccessState::temporarilyUnavailable;
}

// Only a changed file gets its own sentence; the other refused states share kUnavailable.
QString refusalFor(AudioSourceAccessState state) {
  return QString::fromLatin1(state == AudioSourceAccessState::changed ? AudioSourceResolver::kChanged
                                                                      : AudioSourceResolver::kUnavailable);
}

QVariantMap replyMap(const QVariant& reply) {
  // The type is tested first because toMap() on another type would quietly give an empty map, and
  // the error would then surface later as an omitted key.
  if (reply.typeId() != QMetaType::QVariantMap) {
    throw SourceFormatError(QStringLiteral("Document resolver returned no payload"));
  }
  return reply.toMap();
}

QString requiredText(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  // A key that is not in the map yields an invalid QVariant, so absent, wrongly typed and empty
  // values all end in the same error.
  if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
    throw SourceFormatError(QStringLiteral("Document resolver omitted ") + key);
  }
  return value.toString();
}

// An empty text is returned as an empty text, not as nullopt. A caller that needs a usable value
// must still test it with present().
std::optional<QString> optionalText(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  if (value.typeId() == QMetaType::QString) return value.toString();
  return std::nullopt;
}

// A revision may come as a text or a number.
std::optional<QString> revisionOf(const QVariantMap& map) {
  const QVariant value = map.value(QStringLiteral("revision"));
  if (value.typeId() == QMetaType::QString) return value.toString();
  // A bool would convert to a number too, so it is excluded by type. The number becomes text to be
  // comparable with the stored revision: 12 turns into "12" and equals a stored "12".
  if (value.canConvert<qint64>() && value.isValid() && !value.isNull() && value.typeId() != QMetaType::Bool) {
    return QString::number(value.toLongLong());
  }
  return std::nullopt;
}

std::optional<qint64> sizeOf(const QVariantMap& map) {
  const QVariant value = map.value(QStringLiteral("sizeBytes"));
  // Texts and bools are turned away before the conversion, since toLongLong() would accept "123"
  // and read true as 1.
  if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool) {
    return std::nullopt;
  }
  bool ok = false;
  const qint64 size = value.toLongLong(&ok);
  // A failed conversion gives no size instead of 0, because a 0 would be compared with the stored
  // size and make the source look changed.
  return ok ? std::optional<qint64>(size) : std::nullopt;
}

// A lease on a local file; with `fingerprinted`, it can fingerprint the file.
AudioReadLease::Parts fileLease(const QString& path, bool fingerprinted) {
  AudioReadLease::Parts parts;
  parts.uri = QUrl::fromLocalFile(path);
  parts.input = path;
  parts.path = path;
  // The closure holds its own copy of the path and calls a static method, so it works without the
  // resolver.
  if (fingerprinted) parts.fingerprinter = [path] { return AudioSourceResolver::fingerprintFile(path); };
  return parts;
}

// The resolve, checkSource, fingerprintSource and releaseSource calls all send these two keys, so
// a change here reaches all four.
QVariantMap sourceArguments(const AudioSourceRecord& record) {
  return {{QStringLiteral("sourceKind"), record.sourceKind}, {QStringLiteral("locator"), record.locator}};
}

// recordQuietly takes its locator by reference. A named constant lets callers pass "no locator"
// without creating a temporary inside the co_await expression.
const std::optional<QString> kNoLocator;

}  // namespace

// A null channel is replaced by one that serves nothing, so call() can use channel_ without a
// test. The read parameter may stay empty, and openContentSource checks for that. The dao and the
// paths are dereferenced untested, so both must be given.
AudioSourceResolver::AudioSourceResolver(std::shared_ptr<db::BookDao> dao,
                                         std::shared_ptr<const storage::AppPaths> paths,
                                         std::shared_ptr<DocumentAccessChannel> channel,
                                         ContentReadParameter contentReadParameter)
    : dao_(std::move(dao)),
      paths_(std::move(paths)),
      channel_(channel ? std::move(channel) : std::make_shared<UnservedDocumentAccessChannel>()),
      contentReadParameter_(std::move(contentReadParameter)) {}

QCoro::Task<std::optional<QString>> AudioSourceResolver::fingerprintFile(QString path) {
  const QString file = path;
  co_return co_await audioSourceFingerprint(file);
}

QCoro::Task<QVariant> AudioSourceResolver::call(QString method, QVariantMap arguments) {
  // The local copy keeps the channel alive while the call is pending, even if the resolver is
  // destroyed in the meantime.
  auto channel = channel_;
  co_return co_await channel->invoke(std::move(method), std::move(arguments));
}

// The id and the locator come in by reference and are copied into locals before the co_await, so
// the pending write does not depend on the caller's objects.
QCoro::Task<void> AudioSourceResolver::recordQuietly(const QString& sourceId, AudioSourceAccessState state,
                                                     const std::optional<QString>& refreshedLocator) {
  QString id = sourceId;
  QString text = audioSourceAccessStateText(state);
  db::AudioSourceStateUpdate values;
  values.refreshedLocator = refreshedLocator;
  try {
    co_await dao_->audioSources().updateAudioSourceState(std::move(id), std::move(text), std::move(values));
  } catch (...) {
    // What the resolver learned is a hint for later; the answer stands.
    diagnostics::ignoreFailure("audio.sourceState");
  }
}

// ---- acquire ----

QCoro::Task<std::shared_ptr<AudioReadLease>> AudioSourceResolver::acquire(std::optional<QString> sourceId,
                                                                          std::optional<QString> path,
                                                                          bool verifyFingerprint) {
  // This lease gets no fingerprinter, as there is no row whose fingerprint could be compared. A
  // missing file goes unnoticed here and shows up only when the lease is used.
  if (!present(sourceId)) {
    co_return AudioReadLease::create(fileLease(resolvedPath(*paths_, path), false));
  }
  QString id = *sourceId;
  std::optional<AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
  // Nothing is recorded in this case, because there is no row to write the state to.
  if (!row) {
    throw AudioSourceResolutionException(AudioSourceAccessState::missing, QString::fromLatin1(kReferenceMissing));
  }
  const AudioSourceRecord record = *row;
  // Starting from "available" lets an unverified request pass the test below; the opener for the
  // kind then finds out whether the source can be reached.
  Checked checked{AudioSourceAccessState::available, std::nullopt};
  if (verifyFingerprint) checked = co_await recordCheck(record, true);
  if (checked.state != AudioSourceAccessState::available) {
    // recordCheck has already dealt with recording the state, so this only reports it. The
    // platform's own message wins over the fixed sentence; it is set only when the channel refused
    // checkSource.
    throw AudioSourceResolutionException(checked.state, checked.platformMessage.value_or(refusalFor(checked.state)));
  }
  // All the cases return, so the throw after the switch is reached only by a kind that matches
  // none of them.
  switch (localAudioSourceKindFromText(record.sourceKind)) {
    case LocalAudioSourceKind::desktopPath:
      // recordCheck ran exactly when verifyFingerprint is true, so the same flag tells the opener
      // whether the state has been handled.
      co_return co_await openDesktopSource(record, verifyFingerprint);
    case LocalAudioSourceKind::iosBookmark:
      co_return co_await openBookmarkSource(record);
    case LocalAudioSourceKind::androidSaf:
      co_return co_await openContentSource(record);
  }
  throw SourceFormatError(QStringLiteral("Unknown local audio source kind: ") + record.sourceKind);
}

QCoro::Task<std::shared_ptr<AudioReadLease>> AudioSourceResolver::acquireForChapter(db::BookChapter chapter) {
  std::optional<QString> sourceId = chapter.audioSourceId;
  std::optional<QString> path = chapter.audioPath;
  // Verification is fixed to on, so a chapter with a source id goes through recordCheck. For a
  // chapter with just a path the flag has no effect.
  co_return co_await acquire(std::move(sourceId), std::move(path), true);
}

QCoro::Task<std::shared_ptr<AudioReadLease>> AudioSourceResolver::openDesktopSource(AudioSourceRecord record,
                                                                                    bool stateRecorded) {
  const QString locator = record.locator;
  // This is the only existence test when verification is off, and after a check it catches a file
  // that vanished in between. The locator is used as stored; it is not re-rooted onto the books
  // folder.
  if (!fileExists(locator)) {
    co_await recordQuietly(record.id, AudioSourceAccessState::missing, kNoLocator);
    throw AudioSourceResolutionException(AudioSourceAccessState::missing, QString::fromLatin1(kUnavailable));
  }
  // The record check has just written "available" when it ran.
  if (!stateRecorded && record.accessState != audioSourceAccessStateText(AudioSourceAccessState::available)) {
    co_await recordQuietly(record.id, AudioSourceAccessState::available, kNoLocator);
  }
  co_return AudioReadLease::create(fileLease(locator, true));
}

QCoro::Task<std::shared_ptr<AudioReadLease>> AudioSourceResolver::openBookmarkSource(AudioSourceRecord record) {
  QString leaseId;
  QString path;
  std::optional<QString> refreshed;
  // The error is copied out of the handler because co_await is not allowed inside a catch block,
  // and recording the state needs one.
  std::optional<PlatformChannelError> refused;
  try {
    QString method = QStringLiteral("resolve");
    QVariantMap arguments = sourceArguments(record);
    const QVariant reply = co_await call(std::move(method), std::move(arguments));
    const QVariantMap map = replyMap(reply);
    leaseId = requiredText(map, QStringLiteral("leaseId"));
    path = requiredText(map, QStringLiteral("path"));
    refreshed = optionalText(map, QStringLiteral("refreshedLocator"));
  } catch (const PlatformChannelError& e) {
    refused = e;
  }
  if (refused) {
    // The state is recorded before the throw, so the row reflects the refusal even though the
    // caller gets no lease.
    const AudioSourceAccessState state = stateForPlatformCode(refused->code());
    co_await recordQuietly(record.id, state, kNoLocator);
    throw AudioSourceResolutionException(state, refused->message().value_or(QString::fromLatin1(kUnableToOpen)));
  }
  // A new locator is written even when the row already says "available"; otherwise the row would
  // keep the old one. Without a new locator, a write happens only if the state differs.
  if (present(refreshed)) {
    co_await recordQuietly(record.id, AudioSourceAccessState::available, refreshed);
  } else if (record.accessState != audioSourceAccessStateText(AudioSourceAccessState::available)) {
    co_await recordQuietly(record.id, AudioSourceAccessState::available, kNoLocator);
  }
  // The platform has turned the bookmark into a plain path, so fingerprinting reads that file
  // directly and needs no channel.
  AudioReadLease::Parts parts = fileLease(path, true);
  auto channel = channel_;
  // The closure captures the channel and the lease id but not the resolver, so the release works
  // after the resolver is gone. It is a coroutine whose captures live in the closure object, so
  // that object must stay alive until the release has finished.
  parts.releaser = [channel, leaseId]() -> QCoro::Task<void> {
    QString method = QStringLiteral("releaseLease");
    QVariantMap arguments{{QStringLiteral("leaseId"), leaseId}};
    co_await channel->invoke(std::move(method), std::move(arguments));
  };
  co_return AudioReadLease::create(std::move(parts));
}

QCoro::Task<std::shared_ptr<AudioReadLease>> AudioSourceResolver::openContentSource(AudioSourceRecord record) {
  // A fresh FFmpeg read parameter for the content URI; refused when empty.
  auto readParameter = contentReadParameter_;
  const QString uri = record.locator;
  auto fetch = [readParameter, uri]() -> QCoro::Task<QString> {
    QString parameter;
    // Without a read function the parameter stays empty and ends in the same refusal as a provider
    // that cannot open the file. The refusal is thrown without recording a state.
    if (readParameter) {
      QString contentUri = uri;
      parameter = co_await readParameter(std::move(contentUri));
    }
    if (parameter.isEmpty()) {
      throw AudioSourceResolutionException(AudioSourceAccessState::temporarilyUnavailable,
                                           QString::fromLatin1(kProviderCannotOpen));
    }
    co_return parameter;
  };
  // Fetching once before the lease is built means an unreadable source is refused here, not at
  // first use. The same function goes into the lease as inputProvider, to obtain further
  // parameters.
  const QString first = co_await fetch();
  AudioReadLease::Parts parts;
  // No path is set, as a content URI has no local file to offer.
  parts.uri = QUrl(uri);
  parts.input = first;
  parts.initialInput = first;
  parts.inputProvider = fetch;
  // The lease may outlive this resolver, so it keeps the channel, not us.
  auto channel = channel_;
  const AudioSourceRecord kept = record;
  // This lambda is not a coroutine: it copies the channel and the record into the task's own
  // parameters, so a running fingerprint does not depend on the closure.
  parts.fingerprinter = [channel, kept] { return fingerprintThrough(channel, kept); };
  co_return AudioReadLease::create(std::move(parts));
}

// ---- checks ----

QCoro::Task<AudioSourceResolver::Checked> AudioSourceResolver::recordCheck(AudioSourceRecord record,
                                                                           bool verifyFingerprint) {
  if (localAudioSourceKindFromText(record.sourceKind) != LocalAudioSourceKind::desktopPath) {
    co_return co_await checkPhoneSource(std::move(record), verifyFingerprint);
  }
  // The stored fingerprint is not read here: a kept-in-place file counts as
  // changed by its size; contents are compared only through a lease.
  AudioSourceAccessState state = AudioSourceAccessState::available;
  const QFileInfo file(record.locator);
  // Existence is tested first because QFileInfo gives size 0 for a missing file, which would
  // otherwise pass for a changed one. With 1000 bytes stored, a 1200-byte file is changed; with no
  // stored size, any regular file is available.
  if (!file.isFile()) {
    state = AudioSourceAccessState::missing;
  } else if (record.sizeBytes && file.size() != *record.sizeBytes) {
    state = AudioSourceAccessState::changed;
  }
  co_await storeCheckedState(dao_, record.id, state, db::AudioSourceStateUpdate());
  co_return Checked{state, std::nullopt};
}

QCoro::Task<AudioSourceResolver::Checked> AudioSourceResolver::checkPhoneSource(AudioSourceRecord record,
                                                                                bool verifyFingerprint) {
  QVariant reply;
  std::optional<PlatformChannelError> refused;
  try {
    QString method = QStringLiteral("checkSource");
    QVariantMap arguments = sourceArguments(record);
    reply = co_await call(std::move(method), std::move(arguments));
  } catch (const PlatformChannelError& e) {
    refused = e;
  }
  if (refused) {
    const AudioSourceAccessState state = stateForPlatformCode(refused->code());
    co_await recordQuietly(record.id, state, kNoLocator);
    // The message is always filled in on this path, so acquire shows it in place of its general
    // sentence.
    co_return Checked{state, refused->message().value_or(QString::fromLatin1(kUnableToOpen))};
  }
  const QVariantMap map = replyMap(reply);
  AudioSourceAccessState state = audioSourceAccessStateFromText(requiredText(map, QStringLiteral("state")));
  const std::optional<QString> refreshed = optionalText(map, QStringLiteral("refreshedLocator"));
  const std::optional<qint64> size = sizeOf(map);
  const std::optional<QString> revision = revisionOf(map);
  // The comparisons run only while the platform reports "available", so a worse state from the
  // platform is kept as it is.
  if (state == AudioSourceAccessState::available) {
    // Both sides must be known to count as a difference: 500 against a stored 480 is a change, 500
    // against no stored size is not. The same holds for revisions, compared as exact text.
    const bool sizeDiffers = size && record.sizeBytes && *size != *record.sizeBytes;
    const bool revisionDiffers = present(revision) && present(record.revision) && *revision != *record.revision;
    if (sizeDiffers || revisionDiffers) state = AudioSourceAccessState::changed;
  }
  const QString stored = record.fingerprint.value_or(QString()).trimmed();
  // The contents are compared last, since this needs another channel call, and are skipped once a
  // change is known. A stored fingerprint without the prefix is left out of the comparison.
  if (state == AudioSourceAccessState::available && verifyFingerprint &&
      stored.startsWith(QLatin1String(kSourceFingerprintPrefix))) {
    const std::optional<QString> current = co_await contentFingerprint(record);
    // A fingerprint that could not be obtained is no proof of a change, so the state stays
    // available.
    if (present(current) && *current != stored) state = AudioSourceAccessState::changed;
  }
  db::AudioSourceStateUpdate values;
  values.refreshedLocator = refreshed;
  // The size and revision of a changed source are not handed to the write, so this update cannot
  // make the changed file the new baseline. A refreshed locator is passed on in every state.
  if (state == AudioSourceAccessState::available) {
    values.revision = revision;
    values.sizeBytes = size;
  }
  co_await storeCheckedState(dao_, record.id, state, std::move(values));
  co_return Checked{state, std::nullopt};
}

QCoro::Task<AudioSourceAccessState> AudioSourceResolver::check(std::optional<QString> sourceId,
                                                               std::optional<QString> path) {
  if (!present(sourceId)) {
    // A path has no row, so the answer is not recorded anywhere.
    const bool there = fileExists(resolvedPath(*paths_, path));
    co_return there ? AudioSourceAccessState::available : AudioSourceAccessState::missing;
  }
  QString id = *sourceId;
  std::optional<AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
  // A missing row is an ordinary answer here, while acquire throws for it.
  if (!row) co_return AudioSourceAccessState::missing;
  AudioSourceRecord record = *row;
  // Contents are not fingerprinted here, so an edit that keeps size and revision still reads as
  // available.
  const Checked checked = co_await recordCheck(std::move(record), false);
  co_return checked.state;
}

QCoro::Task<AudioSourceAccessState> AudioSourceResolver::verifyLeaseUnchanged(std::optional<QString> sourceId,
                                                                              std::shared_ptr<AudioReadLease> lease) {
  // A lease on a stored path has no row to compare with: it is unchanged
  // while its file is there.
  if (!present(sourceId)) {
    const bool there = lease && lease->path() && fileExists(*lease->path());
    co_return there ? AudioSourceAccessState::available : AudioSourceAccessState::missing;
  }
  QString id = *sourceId;
  // The row is read afresh, so the comparison uses the fingerprint stored now and not the one from
  // when the lease was taken.
  std::optional<AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
  if (!row) co_return AudioSourceAccessState::missing;
  const QString stored = row->fingerprint.value_or(QString()).trimmed();
  // With no lease or no comparable stored fingerprint there is nothing to hold against the source,
  // so it counts as unchanged.
  if (!lease || !stored.startsWith(QLatin1String(kSourceFingerprintPrefix))) co_return AudioSourceAccessState::available;
  const std::optional<QString> current = co_await lease->fingerprint();
  // Failing to compute a fingerprint is treated like a match; only two known, differing values
  // lead to "changed".
  if (!present(current) || *current == stored) co_return AudioSourceAccessState::available;
  co_await recordQuietly(row->id, AudioSourceAccessState::changed, kNoLocator);
  co_return AudioSourceAccessState::changed;
}

// ---- fingerprints and release ----

QCoro::Task<std::optional<QString>> AudioSourceResolver::contentFingerprint(AudioSourceRecord record) {
  if (localAudioSourceKindFromText(record.sourceKind) == LocalAudioSourceKind::desktopPath) {
    const QString locator = record.locator;
    co_return co_await fingerprintFile(locator);
  }
  co_return co_await fingerprintThrough(channel_, std::move(record));
}

QCoro::Task<std::optional<QString>> AudioSourceResolver::fingerprintThrough(std::shared_ptr<DocumentAccessChannel> channel,
                                                                            AudioSourceRecord record) {
  std::optional<QString> result;
  // A channel error, a reply that is not text and an empty text all end as no fingerprint, which
  // callers take as "cannot tell" and not as a change.
  try {
    QString method = QStringLiteral("fingerprintSource");
    QVariantMap arguments = sourceArguments(record);
    const QVariant reply = co_await channel->invoke(std::move(method), std::move(arguments));
    if (reply.typeId() == QMetaType::QString && !reply.toString().isEmpty()) result = reply.toString();
  } catch (...) {
    result.reset();
  }
  co_return result;
}

QCoro::Task<std::optional<QString>> AudioSourceResolver::coverageFingerprint(std::optional<QString> sourceId,
                                                                             qint64 durationMs,
                                                                             std::optional<QString> path) {
  // With a source id the key comes from the row alone; the file is not opened, and durationMs and
  // path are ignored.
  if (present(sourceId)) {
    QString id = *sourceId;
    std::optional<AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
    if (!row) co_return std::nullopt;
    const QString stored = row->fingerprint.value_or(QString()).trimmed();
    if (!stored.isEmpty()) co_return kContentPrefix + stored;
    const QString size = row->sizeBytes ? QString::number(*row->sizeBytes) : QStringLiteral("?");
    const QString revision = row->revision ? row->revision->trimmed() : QStringLiteral("?");
    // For example, id "a1" with size 2048 and no revision gives "reference-v1:a1:2048:?". A
    // revision that is present but blank leaves the last part empty, which is a different key from
    // "?".
    co_return kLegacyPrefix + row->id + QLatin1Char(':') + size + QLatin1Char(':') + revision;
  }
  if (durationMs < 1) co_return std::nullopt;
  const QString file = resolvedPath(*paths_, path);
  std::optional<QString> result;
  try {
    const QFileInfo info(file);
    // An empty file gets no fingerprint, and an exception from the computation gives the same
    // result, so callers need to handle only nullopt.
    if (!file.isEmpty() && info.isFile() && info.size() > 0) result = co_await computeAudioFingerprint(file, durationMs);
  } catch (...) {
    result.reset();
  }
  co_return result;
}

QCoro::Task<void> AudioSourceResolver::releasePersistedSource(AudioSourceRecord record) {
  // A desktop source is a plain path with nothing for the platform to give back. For the other
  // kinds a channel failure reaches the caller.
  if (localAudioSourceKindFromText(record.sourceKind) == LocalAudioSourceKind::desktopPath) co_return;
  QString method = QStringLiteral("releaseSource");
  QVariantMap arguments = sourceArguments(record);
  co_await call(std::move(method), std::move(arguments));
}

const services::Provider<std::shared_ptr<AudioSourceResolver>> audioSourceResolverProvider{
    "audioSourceResolverProvider", [](services::Ref& ref) {
      // No channel or read function is passed, so the defaults apply: phone calls go to the
      // unserved channel, and opening a content source is refused as temporarily unavailable.
      return std::make_shared<AudioSourceResolver>(ref.watch(db::bookDaoProvider), ref.read(storage::appPathsProvider));
    }};

}  // namespace vn::audio
