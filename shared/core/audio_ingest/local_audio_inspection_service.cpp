// Local audio inspection: one look inside each source of a book, the
// container chapters before decoding, and the book fingerprint with the
// duplicates it reveals.
#include "shared/core/audio_ingest/local_audio_inspection_service.h"

#include "shared/core/audio/audio_read_lease.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/book_covers.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_inspection_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/storage/path_name.h"


#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vn::audioingest {

namespace {

// Runs the inspection of a book's audio sources and passes the results to the database layer.
// inspectBook inspects each source through inspectSource, then duplicateResult combines the stored
// source fingerprints. inspectSourceNow reads the rows and gets a lease if needed, and
// inspectOpenSource probes, finds a cover, settles a fingerprint and applies everything in one
// call. inspectPreDecodeContainers may run earlier; it leaves its probes in pendingProbes_, where
// inspectOpenSource picks them up instead of probing again. The maps sources_ and books_ let
// concurrent calls join a running operation.
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// The older stored path of a source: that of the first chapter playing it,
// else the book's.
std::optional<QString> legacyPathOf(const storage::AppPaths& paths, const db::Book& book,
                                    const std::vector<db::BookChapter>& chapters, const QString& sourceId) {
  for (const db::BookChapter& chapter : chapters) {
    if (chapter.audioSourceId != sourceId) continue;
    const QString path = storage::resolvedAudioPath(paths, chapter);
    if (!path.isEmpty()) return path;
    // Only the first chapter of the source is asked; if its path is empty the book's path is used,
    // even when a later chapter of the same source has one.
    break;
  }
  const QString path = storage::resolvedAudioPath(paths, book);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// An absent value becomes the word "null", so in the hashed text it differs from a value that is
// present but empty.
QString valueText(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// Serves the numeric fields; for an optional QString the plain overload above is the better match
// and is chosen.
template <class Number>
QString valueText(const std::optional<Number>& value) {
  return value ? QString::number(*value) : QStringLiteral("null");
}

}  // namespace

// Absent and empty ids are skipped. A book with source A and chapters on A, B and B gives A, B,
// and inspectBookNow inspects in that order.
QStringList bookSourceIds(const db::Book& book, const std::vector<db::BookChapter>& chapters) {
  QStringList ids;
  const auto add = [&ids](const std::optional<QString>& id) {
    if (present(id) && !ids.contains(*id)) ids << *id;
  };
  add(book.audioSourceId);
  for (const db::BookChapter& chapter : chapters) add(chapter.audioSourceId);
  return ids;
}

std::vector<db::InspectedAudioChapter> inspectedChaptersOf(const AudioProbe& probe) {
  std::vector<db::InspectedAudioChapter> chapters;
  chapters.reserve(probe.chapters.size());
  for (size_t i = 0; i < probe.chapters.size(); ++i) {
    const AudioProbeChapter& found = probe.chapters[i];
    QString title = found.title.trimmed();
    // The number is the position among all chapters, not among the untitled ones: "Intro", a blank
    // title and "End" become "Intro", "Chapter 2" and "End".
    if (title.isEmpty()) title = QStringLiteral("Chapter %1").arg(i + 1);
    chapters.push_back({title, found.startMs, found.endMs});
  }
  return chapters;
}

bool shouldInspectContainerBeforeDecode(const QString& path) {
  static const QStringList kContainers{"m4b", "mp4", "mka", "mkv"};
  // The list is lowercase and without dots, so the test depends on pathExtension returning that
  // form.
  return kContainers.contains(storage::pathExtension(path));
}

// The field order, the separators and the leading label are all part of the hashed text, so
// changing one gives different values from those already stored. The probe's genre, year and
// description are not included.
QString metadataFingerprint(std::optional<qint64> sizeBytes, const AudioProbe& probe) {
  QStringList chapters;
  for (const AudioProbeChapter& chapter : probe.chapters) {
    // The title is filled in last, so a "%1" inside it is not taken for a placeholder. Two
    // chapters give text such as "0:60000:Intro|60000:125000:Part", with the raw title rather than
    // the "Chapter 2" style substitute.
    chapters << QStringLiteral("%1:%2:%3").arg(chapter.startMs).arg(chapter.endMs).arg(chapter.title);
  }
  const QStringList values{QStringLiteral("reference-content-v1"),
                           valueText(sizeBytes),
                           QString::number(probe.durationMs),
                           valueText(probe.codecName),
                           valueText(probe.profile),
                           valueText(probe.formatName),
                           valueText(probe.sampleRate),
                           valueText(probe.channels),
                           valueText(probe.title),
                           valueText(probe.author),
                           chapters.join(QLatin1Char('|'))};
  // The null character keeps neighbouring fields apart: title "ab" with author "c" hashes
  // differently from title "a" with author "bc".
  return storage::sha256Hex(values.join(QChar(0)));
}

QString bookFingerprintOfSources(QStringList fingerprints) {
  if (fingerprints.size() == 1) return fingerprints.front();
  // QString's operator< compares UTF-16 code units.
  std::sort(fingerprints.begin(), fingerprints.end());
  return storage::sha256Hex(fingerprints.join(QLatin1Char('|')));
}

LocalAudioInspectionService::LocalAudioInspectionService(std::shared_ptr<db::BookDao> dao,
                                                         std::shared_ptr<storage::AppPaths> paths,
                                                         std::shared_ptr<AudioIngestService> ingest,
                                                         std::shared_ptr<audio::AudioSourceResolver> resolver)
    : dao_(std::move(dao)), paths_(std::move(paths)), ingest_(std::move(ingest)), resolver_(std::move(resolver)) {
  if (!ingest_) throw std::invalid_argument("Local audio inspection needs an audio ingest service.");
  // Uses the members, because the parameters of the same names have already been moved from.
  if (!resolver_) resolver_ = std::make_shared<audio::AudioSourceResolver>(dao_, paths_);
}

QString LocalAudioInspectionService::sourceKey(const QString& bookId, const QString& sourceId) {
  // The null character marks where the book id ends, so two different pairs of ids do not run
  // together into one key. sources_ and pendingProbes_ both use this key.
  return bookId + QChar(0) + sourceId;
}

QCoro::Task<void> LocalAudioInspectionService::inspectSource(QString bookId, QString audioSourceId,
                                                             SourceOptions options) {
  // The lambda is not a coroutine itself; inspectSourceNow takes its arguments by value, so the
  // task does not depend on the captures. It does use this, so the service must outlive the run.
  std::function<QCoro::Task<bool>()> start = [this, bookId, audioSourceId, options] {
    return inspectSourceNow(bookId, audioSourceId, options);
  };
  QCoro::Task<bool> running = sources_.run(sourceKey(bookId, audioSourceId), std::move(start));
  co_await std::move(running);
}

QCoro::Task<bool> LocalAudioInspectionService::inspectSourceNow(QString bookId, QString sourceId,
                                                                SourceOptions options) {
  const QString key = sourceKey(bookId, sourceId);
  const std::optional<db::Book> book = co_await dao_->findById(bookId);
  std::optional<db::AudioSourceRecord> source = co_await dao_->audioSources().findAudioSource(sourceId);
  // The state is read inside the shared run, so a call that starts after an earlier inspection has
  // finished stops here. The kept probe is dropped as well, since nothing would use it for this
  // source any more.
  if (!book || !source || source->metadataInspected) {
    pendingProbes_.erase(key);
    co_return false;
  }
  const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);
  QStringList names;
  // Collects the names of all the book's sources, not just this one, because the title is derived
  // from the whole set. An id without a row adds no name.
  for (const QString& id : bookSourceIds(*book, chapters)) {
    const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
    if (row) names << row->displayName;
  }
  std::shared_ptr<audio::AudioReadLease> owned;
  // A lease is acquired only when the caller gave neither a lease nor an input. A set owned
  // pointer therefore also marks the lease that must be closed below.
  if (!options.readLease && !options.resolvedInput) {
    std::optional<QString> legacy = legacyPathOf(*paths_, *book, chapters, sourceId);
    QCoro::Task<std::shared_ptr<audio::AudioReadLease>> acquiring = resolver_->acquire(sourceId, std::move(legacy));
    owned = co_await std::move(acquiring);
  }
  Inspection inspection{bookId, std::move(*source), std::move(names), options.allowTopologyUpdate,
                        options.resolvedInput, options.readLease ? options.readLease : owned, options.hold};
  // C++ does not allow co_await inside a catch handler, and closing the lease has to be awaited.
  // The exception is kept, the lease closed, and the exception thrown again afterwards.
  std::exception_ptr failure;
  try {
    QCoro::Task<void> inspecting = inspectOpenSource(std::move(inspection));
    co_await std::move(inspecting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (owned) {
    QCoro::Task<void> closing = owned->close();
    co_await std::move(closing);
  }
  if (failure) std::rethrow_exception(failure);
  co_return true;
}

QCoro::Task<void> LocalAudioInspectionService::inspectOpenSource(Inspection in) {
  const QString key = sourceKey(in.bookId, in.source.id);
  std::optional<AudioProbe> probe;
  // A kept probe is used once and erased before the later steps, so a retry after a failure there
  // probes the file again.
  if (auto pending = pendingProbes_.find(key); pending != pendingProbes_.end()) {
    probe = std::move(pending->second);
    pendingProbes_.erase(pending);
  } else {
    QCoro::Task<QString> opening = ffmpegInputOf(in);
    QString input = co_await std::move(opening);
    QCoro::Task<AudioProbe> probing = ingest_->probeInput(std::move(input), {}, in.hold);
    probe = co_await std::move(probing);
  }

  std::optional<QString> cover;
  // The book is read after the probe, so a cover stored in the meantime counts. Either a cover
  // path or a cover template stops the search, which leaves an existing choice alone.
  const std::optional<db::Book> book = co_await dao_->findById(in.bookId);
  if (!book || (!present(book->coverPath) && !present(book->coverTemplateId))) {
    // The input is obtained again because the branch with a kept probe never opened one.
    QCoro::Task<QString> opening = ffmpegInputOf(in);
    QString input = co_await std::move(opening);
    QCoro::Task<std::optional<QString>> finding = coverFor(in.bookId, std::move(input), probe->hasEmbeddedCover, in.hold);
    cover = co_await std::move(finding);
  }

  // Three sources in falling order of preference: the open lease, the resolver's content
  // fingerprint, then the hash of the metadata. An empty text counts as absent at each step.
  // duplicateResult gives up on a book if even one source has no fingerprint, which is why there
  // is a last resort.
  std::optional<QString> fingerprint;
  if (in.lease) {
    QCoro::Task<std::optional<QString>> leased = in.lease->fingerprint();
    fingerprint = co_await std::move(leased);
  }
  if (!present(fingerprint)) {
    QCoro::Task<std::optional<QString>> content = resolver_->contentFingerprint(in.source);
    fingerprint = co_await std::move(content);
  }
  if (!present(fingerprint)) fingerprint = metadataFingerprint(in.source.sizeBytes, *probe);

  db::InspectedAudioSource inspected;
  inspected.allowTopologyUpdate = in.allowTopologyUpdate;
  inspected.derivedTitle = titleFromAudioDisplayNames(in.sourceNames);
  inspected.bookId = in.bookId;
  inspected.probedDurationMs = probe->durationMs;
  inspected.containerChapters = inspectedChaptersOf(*probe);
  inspected.coverPath = cover;
  inspected.fingerprint = fingerprint;
  inspected.tagAuthor = probe->author;
  inspected.tagGenre = probe->genre;
  if (probe->year) inspected.tagReleaseYear = *probe->year;
  inspected.tagDescription = probe->description;
  // The count covers the source rows found by inspectSourceNow, so an id without a row is not
  // included.
  inspected.tagTitle = bookTitleFromProbe(*probe, int(in.sourceNames.size()));
  inspected.displayName = in.source.displayName;
  inspected.sourceId = in.source.id;
  // The findings go to the database together and last, so an exception in any step above means
  // none of them is applied.
  QCoro::Task<void> applying = dao_->inspection().applyInspectedAudioSource(std::move(inspected));
  co_await std::move(applying);
}

// A resolved input wins even when a lease is present; without one the lease must be set. The
// parameter is a reference held across an await, so the caller has to keep the inspection alive
// until the task ends, as inspectOpenSource does by awaiting at once.
QCoro::Task<QString> LocalAudioInspectionService::ffmpegInputOf(const Inspection& in) {
  if (in.resolvedInput) co_return *in.resolvedInput;
  QCoro::Task<QString> opening = in.lease->openFfmpegInput();
  co_return co_await std::move(opening);
}

QCoro::Task<std::optional<QString>> LocalAudioInspectionService::coverFor(QString bookId, QString input,
                                                                          bool hasEmbeddedCover, LeaseHold hold) {
  // FFmpeg runs only when the probe reported a picture. If the extraction still yields nothing,
  // control falls through to the image beside the file.
  if (hasEmbeddedCover) {
    QCoro::Task<std::optional<QString>> extracting =
        extractEmbeddedCoverForBook(paths_, input, bookId, ingest_->runner(), hold);
    std::optional<QString> embedded = co_await std::move(extracting);
    if (embedded) co_return embedded;
  }
  // A failed copy of the image beside the file fails this inspection.
  co_return findAndCopySidecarCover(*paths_, input, bookId);
}

QCoro::Task<bool> LocalAudioInspectionService::inspectPreDecodeContainers(QString bookId, LeaseHold hold) {
  const std::optional<db::Book> book = co_await dao_->findById(bookId);
  if (!book) co_return false;
  const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);
  // The ids are gathered before any work starts, because inspectContainerTopology changes the
  // chapters they are read from. Three chapters of one ".m4b" source give a single candidate.
  QStringList candidates;
  const auto consider = [&candidates](const std::optional<QString>& id, const QString& path) {
    if (present(id) && shouldInspectContainerBeforeDecode(path) && !candidates.contains(*id)) candidates << *id;
  };
  // The book's own source is considered only when there are no chapters; otherwise the chapter
  // paths alone decide.
  if (chapters.empty()) {
    consider(book->audioSourceId, book->audioPath);
  } else {
    for (const db::BookChapter& chapter : chapters) consider(chapter.audioSourceId, chapter.audioPath);
  }
  for (const QString& sourceId : candidates) {
    QCoro::Task<void> inspecting = inspectContainerTopology(bookId, sourceId, hold);
    co_await std::move(inspecting);
  }
  // True also when the candidates had been inspected already and inspectContainerTopology returned
  // without doing anything.
  co_return !candidates.isEmpty();
}

QCoro::Task<void> LocalAudioInspectionService::inspectContainerTopology(QString bookId, QString sourceId,
                                                                        LeaseHold hold) {
  const std::optional<db::AudioSourceRecord> source = co_await dao_->audioSources().findAudioSource(sourceId);
  if (!source || source->metadataInspected) co_return;
  // Read afresh for each source, since the previous candidate may have just rebuilt the chapters
  // that legacyPathOf searches.
  const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);
  const std::optional<db::Book> book = co_await dao_->findById(bookId);
  if (!book) co_return;
  std::optional<QString> legacy = legacyPathOf(*paths_, *book, chapters, sourceId);
  QCoro::Task<std::shared_ptr<audio::AudioReadLease>> acquiring = resolver_->acquire(sourceId, std::move(legacy));
  const std::shared_ptr<audio::AudioReadLease> lease = co_await std::move(acquiring);
  std::exception_ptr failure;
  try {
    QString input = co_await lease->openFfmpegInput();
    QCoro::Task<AudioProbe> probing = ingest_->probeInput(std::move(input), {}, hold);
    AudioProbe probe = co_await std::move(probing);
    std::vector<db::InspectedAudioChapter> found = inspectedChaptersOf(probe);
    QString displayName = source->displayName;
    QCoro::Task<void> applying =
        dao_->inspection().applyPreDecodeAudioTopology(bookId, probe.durationMs, std::move(found),
                                                       std::move(displayName), sourceId);
    co_await std::move(applying);
    // The probe is kept only after the topology was applied, and moved only here because its
    // duration is needed above. A probe already kept for the same source is replaced.
    pendingProbes_.insert_or_assign(sourceKey(bookId, sourceId), std::move(probe));
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached on success and on failure alike, so the lease is closed before an exception travels
  // on.
  QCoro::Task<void> closing = lease->close();
  co_await std::move(closing);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<LocalAudioInspectionResult> LocalAudioInspectionService::inspectBook(QString bookId) {
  // Keyed by the book id alone: a second call during the run gets the same result, and a later
  // call computes the duplicates anew.
  std::function<QCoro::Task<LocalAudioInspectionResult>()> start = [this, bookId] { return inspectBookNow(bookId); };
  QCoro::Task<LocalAudioInspectionResult> running = books_.run(bookId, std::move(start));
  co_return co_await std::move(running);
}

QCoro::Task<LocalAudioInspectionResult> LocalAudioInspectionService::inspectBookNow(QString bookId) {
  const std::optional<db::Book> book = co_await dao_->findById(bookId);
  if (!book) co_return LocalAudioInspectionResult{};
  const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);
  const QStringList ids = bookSourceIds(*book, chapters);
  if (ids.isEmpty()) co_return LocalAudioInspectionResult{};
  for (const QString& id : ids) {
    // Goes through inspectSource rather than inspectSourceNow, so it joins an inspection of the
    // same source already running. An exception ends the loop, and the book fingerprint is then
    // not updated.
    QCoro::Task<void> inspecting = inspectSource(bookId, id);
    co_await std::move(inspecting);
  }
  QCoro::Task<LocalAudioInspectionResult> duplicates = duplicateResult(bookId, ids);
  co_return co_await std::move(duplicates);
}

QCoro::Task<LocalAudioInspectionResult> LocalAudioInspectionService::duplicateResult(QString bookId,
                                                                                     QStringList sourceIds) {
  QStringList fingerprints;
  for (const QString& id : sourceIds) {
    const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
    // One missing fingerprint ends the whole comparison with an empty result and nothing stored,
    // because a value built from some of the sources would describe a different set of audio. For
    // example, a book with one of its two sources unread would take on the fingerprint of a book
    // that has only the other.
    if (!row || !present(row->fingerprint)) co_return LocalAudioInspectionResult{};
    fingerprints << *row->fingerprint;
  }
  const QString fingerprint = bookFingerprintOfSources(fingerprints);
  // This book is left out of the look-ups: once its fingerprint is stored it
  // would otherwise hide another book with the same audio.
  const std::optional<db::Book> live = co_await dao_->inspection().findLiveByFingerprint(fingerprint, bookId);
  const std::optional<db::Book> deleted = co_await dao_->inspection().findDeletedByFingerprint(fingerprint, bookId);
  // Stored even when a duplicate was found, so books with the same audio carry the same
  // fingerprint and can find each other.
  co_await dao_->inspection().updateFingerprint(bookId, fingerprint);
  LocalAudioInspectionResult result;
  if (live) result.duplicateBookId = live->id;
  if (deleted) result.deletedDuplicateBookId = deleted->id;
  co_return result;
}

const services::Provider<std::shared_ptr<LocalAudioInspectionService>> localAudioInspectionServiceProvider{
    "localAudioInspectionServiceProvider", [](services::Ref& ref) {
      // The paths are read rather than watched, so a change there does not rebuild the service. A
      // rebuilt service starts with no kept probes and no running operations to join.
      return std::make_shared<LocalAudioInspectionService>(ref.watch(db::bookDaoProvider),
                                                           ref.read(storage::appPathsProvider),
                                                           ref.watch(audioIngestServiceProvider),
                                                           ref.watch(audio::audioSourceResolverProvider));
    }};

}  // namespace vn::audioingest
