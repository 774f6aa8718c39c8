// The book's audio sources and the source identity.
#include "shared/core/alignment/inputs/ebook_sync_sources.h"

#include "shared/core/alignment/inputs/ebook_sync_benchmark.h"
#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "shared/core/alignment/timeline/ebook_timeline_segments.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/util/async/worker_task.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>

namespace vn::alignmentinputs {

namespace {

// Works out which audio files a book is read from and folds their digests, the e-book's and the
// document's into one identity string. ebookSyncSources lays the sources out;
// ebookSyncSourceIdentity then digests each distinct one through digestOf, checks the e-book, and
// looks the digests up again for every stored chapter. The join between those passes is sourceKey:
// digests are stored and looked up under the same key, so both sides must normalise ids and paths
// alike. Files without a source id are hashed directly, the others through a resolver lease.
nlohmann::ordered_json text(const std::optional<QString>& value) {
  if (!value) return nullptr;
  return value->toStdString();
}

// The key a source is hashed under: its source id, else its path.
QString sourceKey(const std::optional<QString>& sourceId, const QString& path) {
  // An empty id counts as no id. If it were used as a key, all sources with an empty id would
  // share one digest.
  return sourceId && !sourceId->isEmpty() ? *sourceId : path;
}

// Turns an empty id into none, so that digestOf takes the plain-path branch, which tests only
// whether the optional is set.
std::optional<QString> presentId(const std::optional<QString>& id) {
  return id && !id->isEmpty() ? id : std::nullopt;
}

// A source without an id needs no resolver. For the others the lease stays in this coroutine's
// frame until the reading has finished, so the file is held for the whole hash.
QCoro::Task<QString> digestOf(const EbookSyncSource& source, audio::AudioSourceResolver* resolver) {
  if (!source.sourceId) co_return co_await hashEbookSyncFile(source.audioPath);
  if (!resolver) throw std::logic_error("An audio source with an id needs the audio source resolver");
  const std::optional<QString> path = source.audioPath;
  std::shared_ptr<audio::AudioReadLease> lease = co_await resolver->acquire(source.sourceId, path, true);
  QCoro::Task<QString> reading = lease->use<QString>([](audio::AudioReadLease& held) -> QCoro::Task<QString> {
    // A lease with a local path is hashed by content. Without a path the provider's fingerprint
    // stands in for the hash, and a missing or empty one ends the run, since nothing would then
    // identify the audio.
    if (held.path()) co_return co_await hashEbookSyncFile(*held.path());
    const std::optional<QString> fingerprint = co_await held.fingerprint();
    if (!fingerprint || fingerprint->isEmpty()) {
      throw EbookSyncPipelineException(
          QStringLiteral("identity_missing"),
          QStringLiteral("The audio provider could not verify this file. Import a local copy."));
    }
    co_return *fingerprint;
  });
  co_return co_await std::move(reading);
}

}  // namespace

// Single-file books and books without logical chapters give exactly one source that starts at 0
// and spans the whole book duration. Otherwise there is one source per logical chapter, in chapter
// order.
std::vector<EbookSyncSource> ebookSyncSources(const storage::AppPaths& paths, const db::Book& book,
                                              const std::vector<db::BookChapter>& chapters) {
  const audio::ChapterTimeline timeline = audio::ChapterTimeline::fromChapters(paths, chapters, book.durationMs);
  const std::vector<db::BookChapter> logical = timeline.logicalChapters();
  const std::vector<ebooktimeline::EbookAudioSource> laid = ebooktimeline::ebookAudioSources(paths, book, chapters);
  std::vector<EbookSyncSource> sources;
  if (timeline.topology() == audio::AudioTopology::singleFile || logical.empty()) {
    EbookSyncSource source;
    // Without chapters the id and path come from the book row. With chapters the first logical
    // chapter supplies both, so that id and path describe the same row.
    if (logical.empty()) {
      source.sourceId = presentId(book.audioSourceId);
      source.audioPath = storage::resolvedAudioPath(paths, book);
    } else {
      source.sourceId = presentId(logical.front().audioSourceId);
      source.audioPath = storage::resolvedAudioPath(paths, logical.front());
    }
    source.durationMs = book.durationMs;
    sources.push_back(std::move(source));
    return sources;
  }
  const bool embedded = timeline.topology() == audio::AudioTopology::embeddedTimeline;
  // logical[i] and laid[i] describe the same chapter by position. The loop stops at the shorter
  // list, so neither is read past its end.
  for (size_t i = 0; i < logical.size() && i < laid.size(); ++i) {
    EbookSyncSource source;
    source.sourceId = presentId(logical[i].audioSourceId);
    source.audioPath = storage::resolvedAudioPath(paths, logical[i]);
    // The offset counts inside the audio file, startMs on the book timeline. With an embedded
    // timeline a chapter that begins 60000 ms into the shared file gets offset 60000; a chapter
    // with its own file gets 0.
    source.fileOffsetMs = embedded ? timeline.effectiveStartMs(static_cast<qint64>(i)) : 0;
    source.startMs = laid[i].startMs;
    source.durationMs = laid[i].durationMs;
    sources.push_back(std::move(source));
  }
  return sources;
}

QCoro::Task<QString> hashEbookSyncFile(QString path) {
  // The path is copied into the lambda, so the worker does not depend on this coroutine's
  // variables. A missing file comes back as an empty optional and becomes the exception only after
  // the await.
  QCoro::Task<std::optional<QByteArray>> hashing = async::onWorker([path]() -> std::optional<QByteArray> {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return storage::sha256HexOfFile(path);
  });
  const std::optional<QByteArray> digest = co_await std::move(hashing);
  if (!digest) {
    throw EbookSyncPipelineException(QStringLiteral("source_missing"), QStringLiteral("A source file is unavailable."));
  }
  // Hexadecimal digits are plain ASCII, so the Latin-1 conversion loses nothing.
  co_return QString::fromLatin1(*digest);
}

// Book, chapters and the paths pointer are taken by value because the coroutine suspends many
// times while it hashes; references could outlive the caller's objects.
QCoro::Task<QString> ebookSyncSourceIdentity(db::Book book, std::vector<db::BookChapter> chapters,
                                             audio::AudioSourceResolver* resolver,
                                             std::shared_ptr<storage::AppPaths> paths) {
  const QString booksFolder = paths->books();
  std::map<QString, QString> digests;
  const std::vector<EbookSyncSource> sources = ebookSyncSources(*paths, book, chapters);
  for (const EbookSyncSource& source : sources) {
    const QString key = sourceKey(source.sourceId, source.audioPath);
    // Sources that share a key are read once. Ten embedded chapters of one file cost one hash, not
    // ten.
    if (digests.count(key)) continue;
    const QString digest = co_await digestOf(source, resolver);
    digests[key] = digest;
  }
  const std::optional<QString> ebook = paths->resolve(book.ebookPath);
  QString ebookDigest;
  if (ebook) ebookDigest = co_await hashEbookSyncFile(*ebook);
  // An unresolved path, a book without a stored hash and a differing hash all end as
  // "source_changed". An e-book path that resolves but has no file behind it has already thrown
  // "source_missing" above.
  if (!ebook || !book.ebookHash || ebookDigest != *book.ebookHash) {
    throw EbookSyncPipelineException(QStringLiteral("source_changed"),
                                     QStringLiteral("E-book bytes no longer match this sync."));
  }
  const QString documentPath = booksFolder + QLatin1Char('/') + book.id + QStringLiteral(".ebook.document.json");
  const QString documentHash = co_await hashEbookSyncFile(documentPath);
  // Answers null, not an error, for a key that was not hashed. The book's own audio is such a case
  // when the sources are chapter files and none of them shares its key.
  auto recorded = [&](const QString& key) -> nlohmann::ordered_json {
    const auto it = digests.find(key);
    if (it == digests.end()) return nullptr;
    return it->second.toStdString();
  };
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // Walks all the chapters passed in, not only the logical ones used for the sources. Their order
  // is part of the digest, so callers must pass them in a stable order.
  for (const db::BookChapter& c : chapters) {
    nlohmann::ordered_json chapter;
    chapter["id"] = c.chapterId.toStdString();
    chapter["index"] = c.chapterIndex;
    // The id is written as stored, so an empty id and no id give different identities, although
    // the hash lookup on the next line treats them alike.
    chapter["sourceId"] = text(c.audioSourceId);
    chapter["sha256"] = recorded(sourceKey(presentId(c.audioSourceId), storage::resolvedAudioPath(*paths, c)));
    chapter["startMs"] = c.startMs;
    chapter["endMs"] = c.endMs ? nlohmann::ordered_json(*c.endMs) : nlohmann::ordered_json(nullptr);
    chapter["durationMs"] = c.durationMs;
    list.push_back(std::move(chapter));
  }
  nlohmann::ordered_json identity;
  identity["audio"] = recorded(sourceKey(presentId(book.audioSourceId), storage::resolvedAudioPath(*paths, book)));
  identity["durationMs"] = book.durationMs;
  identity["audioSourceId"] = text(book.audioSourceId);
  identity["ebookHash"] = text(book.ebookHash);
  identity["documentHash"] = documentHash.toStdString();
  identity["chapters"] = std::move(list);
  // The digest sorts object keys, so the order of the assignments above does not matter. Adding,
  // renaming or dropping a key changes the identity of every book.
  co_return EbookSyncBenchmark::digest(identity);
}

}  // namespace vn::alignmentinputs
