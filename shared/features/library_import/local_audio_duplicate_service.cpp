// Duplicate audio within a book and across the library.
#include "shared/features/library_import/local_audio_duplicate_service.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_inspection_dao.h"
#include "shared/core/db/daos/chapter_append_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QStringList>

#include <map>

namespace vn::libraryimport {

namespace {

// Decides which stored fingerprints count: one that starts with this text is taken as it is, any
// other is computed again in inspectNow, and a book gets a fingerprint only when all its sources'
// fingerprints start with it.
const QString kSourcePrefix = QStringLiteral("reference-v2:");

// The chapters' sources in chapter order, then the book's own; no repeats.
QStringList orderedSourceIds(const db::Book& book, const std::vector<db::BookChapter>& chapters) {
  // The order matters to inspectNow, which keeps the first source of each content, so the earliest
  // chapter wins and the book's own source comes last. Chapters on a, b, a with a book source b
  // give [a, b].
  QStringList ids;
  const auto add = [&ids](const std::optional<QString>& id) {
    if (id && !id->isEmpty() && !ids.contains(*id)) ids << *id;
  };
  for (const db::BookChapter& chapter : chapters) add(chapter.audioSourceId);
  add(book.audioSourceId);
  return ids;
}

bool isSourceFingerprint(const std::optional<QString>& fingerprint) {
  return fingerprint && fingerprint->startsWith(kSourcePrefix);
}

}  // namespace

LocalAudioDuplicateService::LocalAudioDuplicateService(std::shared_ptr<db::BookDao> dao,
                                                       std::shared_ptr<audio::AudioSourceResolver> resolver)
    : dao_(std::move(dao)), resolver_(std::move(resolver)) {}

QCoro::Task<LocalAudioDuplicateResult> LocalAudioDuplicateService::inspect(QString bookId) {
  std::function<QCoro::Task<LocalAudioDuplicateResult>()> start = [this, bookId] { return inspectNow(bookId); };
  QCoro::Task<LocalAudioDuplicateResult> running = running_.run(bookId, std::move(start));
  co_return co_await std::move(running);
}

// Works in three steps: fingerprint each source, remove chapters that repeat content, then
// fingerprint the book from what is left and look for a match. Each early return hands back what
// is known so far, with kind none.
QCoro::Task<LocalAudioDuplicateResult> LocalAudioDuplicateService::inspectNow(QString bookId) {
  LocalAudioDuplicateResult result;
  std::optional<db::Book> book = co_await dao_->findById(bookId);
  if (!book) co_return result;
  std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(bookId);
  QStringList ids = orderedSourceIds(*book, chapters);
  if (ids.isEmpty()) co_return result;

  std::map<QString, QString> remembered;  // source id -> fingerprint
  std::map<QString, QString> firstOf;     // fingerprint -> first source id
  std::set<QString> duplicates;
  for (const QString& id : ids) {
    const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
    // A source without a row takes no part in the comparison; if its id is still listed in the
    // last loop, it stops the book from getting a fingerprint.
    if (!row) continue;
    std::optional<QString> fingerprint = row->fingerprint;
    if (fingerprint) fingerprint = fingerprint->trimmed();
    // Covers a missing fingerprint as well as one in another form. The new value is stored at
    // once, so a later run can read it instead of computing it from the audio.
    if (!isSourceFingerprint(fingerprint)) {
      QCoro::Task<std::optional<QString>> computing = resolver_->contentFingerprint(*row);
      fingerprint = co_await std::move(computing);
      if (fingerprint && !fingerprint->isEmpty()) {
        db::AudioSourceStateUpdate state;
        state.fingerprint = fingerprint;
        co_await dao_->audioSources().updateAudioSourceState(id, QStringLiteral("available"), state);
      }
    }
    if (!fingerprint || fingerprint->isEmpty()) continue;
    remembered[id] = *fingerprint;
    // emplace refuses a fingerprint that is already present, which marks the later source. Sources
    // a, b, c with fingerprints F, G, F leave a as the holder of F and put c into duplicates.
    if (!firstOf.emplace(*fingerprint, id).second) duplicates.insert(id);
  }

  // With a single chapter the repeat can only be between that chapter's source and the book's own,
  // so there is no second chapter to drop.
  if (!duplicates.empty() && chapters.size() >= 2) {
    const std::set<QString> removed = co_await dao_->appends().removeReferencedChapterSources(bookId, duplicates);
    result.removedDuplicates = !removed.empty();
    // Runs after the chapters are gone, because a source is released only once its reference count
    // is 0.
    QCoro::Task<void> releasing = releaseUnreferencedSources(removed);
    co_await std::move(releasing);
    // The removal changed the book's rows, so the list of sources is built again; otherwise the
    // dropped ones would still count in the book's fingerprint.
    book = co_await dao_->findById(bookId);
    if (!book) co_return result;
    chapters = co_await dao_->chaptersFor(bookId);
    ids = orderedSourceIds(*book, chapters);
  }

  QStringList fingerprints;
  for (const QString& id : ids) {
    std::optional<QString> fingerprint;
    // Uses the trimmed or freshly computed value of the first loop and asks the database only for
    // ids that loop left without one.
    if (const auto found = remembered.find(id); found != remembered.end()) {
      fingerprint = found->second;
    } else {
      const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
      if (row) fingerprint = row->fingerprint;
    }
    // One source without a usable fingerprint ends the run here, since a value made from the
    // remaining sources would stand for only part of the book. removedDuplicates keeps its value.
    if (!isSourceFingerprint(fingerprint)) co_return result;
    fingerprints << *fingerprint;
  }
  if (fingerprints.isEmpty()) co_return result;
  const QString fingerprint = audioingest::bookFingerprintOfSources(fingerprints);
  co_await dao_->inspection().updateFingerprint(bookId, fingerprint);
  // A live match takes precedence; the deleted books are searched only when there is none.
  if (std::optional<db::Book> live = co_await dao_->inspection().findLiveByFingerprint(fingerprint, bookId)) {
    result.kind = LocalAudioDuplicateKind::live;
    result.match = std::move(live);
  } else if (std::optional<db::Book> deleted =
                 co_await dao_->inspection().findDeletedByFingerprint(fingerprint, bookId)) {
    result.kind = LocalAudioDuplicateKind::deleted;
    result.match = std::move(deleted);
  }
  co_return result;
}

QCoro::Task<void> LocalAudioDuplicateService::releaseUnreferencedSources(std::set<QString> sourceIds) {
  for (const QString& id : sourceIds) {
    // One source's failure does not stop the others.
    try {
      // Another row still uses the source, so both its audio and its record stay.
      if (co_await dao_->audioSources().audioSourceReferenceCount(id) != 0) continue;
      const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
      if (!row) continue;
      // The release needs the row's data and so comes before the delete. If it throws, the delete
      // is skipped and the record remains.
      QCoro::Task<void> releasing = resolver_->releasePersistedSource(*row);
      co_await std::move(releasing);
      co_await dao_->audioSources().deleteAudioSourceIfUnreferenced(id);
    } catch (...) {
      diagnostics::ignoreFailure("library.duplicates.release");
    }
  }
}

const services::Provider<std::shared_ptr<LocalAudioDuplicateService>> localAudioDuplicateServiceProvider{
    "localAudioDuplicateServiceProvider", [](services::Ref& ref) {
      return std::make_shared<LocalAudioDuplicateService>(ref.watch(db::bookDaoProvider),
                                                          ref.watch(audio::audioSourceResolverProvider));
    }};

}  // namespace vn::libraryimport
