// The parts of a phone job engine over a real library database, a real phone
// folder and the real receiver, matcher and snapshots, on a manual clock,
// with a disk that can be made full; the engine built from them; and the
// small builders of phone requests.
#pragma once

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_covers.h"
#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"

#include "desktop/data/phone/link/body_stream.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/audio_ingest/book_covers.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/desktop/data/phone/jobs/library_fixture.h"
#include "tests/support/wait_until.h"

#include <cerrno>
#include <deque>

namespace vn::phoneengine::testing {

using namespace std::chrono_literals;
using vn::test::await;
using Kind = ChunkOutcome::Kind;

// A UUID, because transcript files are kept only for books with such ids.
inline const QString kBook = QStringLiteral("5e0c2b11-7a61-4c4e-9f3a-1b2c3d4e5f60");
inline const QByteArray kAudio(3000, 'a');

// A body handed out in pieces as the reader asks.
inline std::shared_ptr<phonelink::ChunkBody> bodyOf(QByteArray data) {
  auto body = std::make_shared<phonelink::ChunkBody>();
  auto at = std::make_shared<qsizetype>(0);
  auto bytes = std::make_shared<QByteArray>(std::move(data));
  // The callback is stored in the body itself, so a strong pointer here would form a cycle and the
  // body would never be freed.
  std::weak_ptr<phonelink::ChunkBody> weak = body;
  body->wanted = [weak, at, bytes] {
    auto b = weak.lock();
    if (!b) return;
    // The end is told on a call of its own, after the last piece. 3000 bytes go out as 1024, 1024
    // and 952; the fourth call finds 3072 >= 3000 and finishes. Empty data finishes on the first
    // call.
    if (*at >= bytes->size()) return b->finish();
    b->deliver(bytes->mid(*at, 1024));
    *at += 1024;
  };
  return body;
}

// Hash and size are taken from the bytes, so uploading the same bytes fulfils what the source
// declares.
inline sync::JobSource sourceOf(const QString& fileId, const QByteArray& bytes) {
  return {QStringLiteral("audio"), fileId, storage::sha256Hex(bytes), qint64(bytes.size()), QStringLiteral("audio/mpeg")};
}

inline sync::JobCreateRequest requestFor(const QString& client, std::vector<sync::JobSource> sources = {sourceOf("f1", kAudio)}) {
  sync::JobCreateRequest r;
  r.clientJobId = client;
  r.kind = QStringLiteral("transcribe");
  r.book.title = QStringLiteral("Phone Book");
  r.book.category = QStringLiteral("fiction");
  // One file is one chapter; several are one chapter each.
  r.book.topology = sources.size() > 1 ? sync::WireTopology::separateFiles : sync::WireTopology::singleFile;
  // Ten seconds for each source, so three sources make a book of 30'000 ms, the sum of the
  // chapters below.
  r.book.durationMs = 10'000 * qint64(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Three sources give the ids "c1", "c1-1" and "c1-2".
    const QString id = i == 0 ? QStringLiteral("c1") : QStringLiteral("c1-%1").arg(i);
    // The times start at 0 again for each chapter, since each has a file of its own.
    r.book.chapters.push_back({id, qint64(i), 0, 10'000, 10'000, sources[i].fileId, std::nullopt});
  }
  r.options.language = QStringLiteral("en");
  // The move comes last: the topology, the duration and the chapters above still read the sources.
  r.sources = std::move(sources);
  r.formats = sync::WireJson{{"timingVersion", 3}};
  return r;
}

// Gives the status, a space and the compact JSON of the error, so a test compares both in one
// string. Exceptions of other types pass through and fail the test.
inline std::string errorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const phonelink::ProtocolRefusal& refusal) {
    return std::to_string(refusal.error().status) + " " + sync::compactJson(refusal.error().toJson());
  }
  return "no refusal";
}

// The desktop transcription queue as a script: it answers enqueues as told,
// records every call, and publishes the states a test sets.
struct ScriptedQueue {
  using States = PhoneQueueHooks::States;
  States states;
  // Used up from the front, one for each enqueue; once empty, `otherwise` answers.
  std::deque<transcription::EnqueueResult> answers;
  transcription::EnqueueResult otherwise = transcription::EnqueueResult::enqueued;
  QStringList calls;
  // There is one slot: a second listenLive replaces the first listener.
  std::function<void(const States&)> listener;
  std::optional<std::chrono::milliseconds> eta;
  bool installed = true;
  // What a resume answers, and whether a model is being downloaded.
  transcription::EnqueueResult resumed = transcription::EnqueueResult::enqueued;
  bool downloading = false;

  transcription::EnqueueResult next() {
    if (answers.empty()) return otherwise;
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // The id is written into the state too, so the key and the state agree. The listener gets the
  // whole map, before publish returns.
  void publish(const QString& bookId, transcription::JobState state) {
    state.bookId = bookId;
    states[bookId] = state;
    if (listener) listener(states);
  }
  void remove(const QString& bookId) {
    states.erase(bookId);
    if (listener) listener(states);
  }
  // The hooks keep a plain pointer to this queue, so it must outlive the engine that uses them.
  PhoneQueueHooks hooks() {
    PhoneQueueHooks h;
    h.enqueue = [this](QString book) -> QCoro::Task<transcription::EnqueueResult> {
      calls << "enqueue " + book;
      co_return next();
    };
    h.resumeTranscription = [this](QString book) -> QCoro::Task<transcription::EnqueueResult> {
      calls << "resume " + book;
      co_return resumed;
    };
    h.pauseTranscription = [this](QString book) -> QCoro::Task<void> {
      calls << "pause " + book;
      co_return;
    };
    h.cancelTranscription = [this](QString book) -> QCoro::Task<void> {
      calls << "cancel " + book;
      co_return;
    };
    h.currentJobs = [this] { return states; };
    h.listenLive = [this](std::function<void(const States&)> l) -> std::shared_ptr<void> {
      listener = std::move(l);
      // The handle points to nothing but still runs its deleter when the last copy goes, which
      // ends the listening. The caller has to keep it, and must drop it before listening again, or
      // the old handle would clear the new listener.
      return std::shared_ptr<void>(nullptr, [this](void*) { listener = nullptr; });
    };
    h.liveEta = [this](QString) -> QCoro::Task<std::optional<std::chrono::milliseconds>> {
      auto copy = eta;
      co_return copy;
    };
    h.modelDownloading = [this](whisper::EngineModel) { return downloading; };
    h.modelInstalled = [this](QString) -> QCoro::Task<bool> { co_return installed; };
    return h;
  }
};

class JobPartsFixture : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // The matcher is shared by the engine, the snapshots and the importer. After this the base's
    // `matcher` is empty; tests here use `shared`.
    shared = std::shared_ptr<BookMatcher>(std::move(matcher));
  }

  // Each call builds a new receiver, snapshots, importer and covers over the same database, store,
  // clock and queue. `free`, `diskFull`, `englishOnly` and `desktopModel` are read at each use, so
  // a test can change them while the engine runs; `withImporter` counts only during this call.
  PhoneJobEngineParts makeParts() {
    TransferFileOps ops = TransferFileOps::real();
    // Kept before the operation is replaced, so the wrapper can still reach the real write.
    auto realWrite = ops.writeAt;
    ops.writeAt = [this, realWrite](const QString& p, qint64 at, const QByteArray& b) {
      // Thrown before a byte is written, with the error code a full disk gives.
      if (diskFull) {
        throw platform::FileSystemError(QStringLiteral("Cannot write"), p, platform::OsError::fromErrno(ENOSPC));
      }
      realWrite(p, at, b);
    };
    // Journals go to the store the fixture holds at the time of the call, so an old engine must be
    // done before the store is swapped.
    auto receiver = std::make_shared<TransferReceiver>(
        store, [this](const QString&) { return free; },
        [this](std::shared_ptr<PhoneTransfer> t) { return store->writeJournal(std::move(t)); }, nullptr, clock, ops);
    ResultSnapshotsSetup snap;
    snap.modelName = []() -> QCoro::Task<QString> { co_return QStringLiteral("base"); };
    snap.clock = clock;
    snap.retryPause = 10ms;  // the pause itself is the snapshots' own test's
    snap.locks = locks;
    PhoneJobEngineParts parts;
    parts.paths = paths;
    // The same locks go to the snapshots, the importer and the covers; with separate ones they
    // could not exclude each other.
    parts.locks = locks;
    parts.store = store;
    parts.receiver = receiver;
    parts.matcher = shared;
    parts.snapshots = std::make_shared<ResultSnapshots>(dao, shared, store, snap);
    if (withImporter) {
      UploadedImporterParts importing;
      importing.dao = dao;
      importing.store = store;
      importing.matcher = shared;
      importing.booksFolder = [paths = paths] { return paths->books(); };
      importing.locks = locks;
      importing.clock = clock;
      importing.lease = lease;
      importing.onError = [this](const QString& tag, const UploadedImportFailure& f) { errors << tag + ": " + f.toString(); };
      parts.importer = std::make_shared<UploadedBookImporter>(std::move(importing));
    }
    parts.dao = dao;
    parts.clock = clock;
    parts.englishOnly = [this] { return englishOnly; };
    parts.onError = [this](const QString& tag, const PhoneJobEngineFailure& f) { errors << tag + ": " + f.toString(); };
    parts.breadcrumb = [this](const QString& text) { crumbs << text; };
    parts.queue = queue->hooks();
    PhoneJobCoversParts covering;
    covering.dao = dao;
    covering.booksFolder = [paths = paths] { return paths->books(); };
    covering.locks = locks;
    covering.coversDir = store->coversDir();
    covering.clock = clock;
    covering.extract = [paths = paths, lease = lease](QString audio, QString bookId) {
      return audioingest::extractEmbeddedCoverForBook(paths, std::move(audio), std::move(bookId),
                                                      audioingest::ffmpegProcessRunner(lease));
    };
    covering.onError = [this](const QString& tag, const PhoneJobCoverFailure& f) { errors << tag + ": " + f.toString(); };
    parts.covers = std::make_shared<PhoneJobCovers>(std::move(covering));
    parts.modelName = [this]() -> QCoro::Task<QString> {
      auto name = desktopModel;
      co_return name;
    };
    return parts;
  }

  // A desktop book of one file whose identity a phone would send.
  sync::JobCreateRequest requestForDesktopBook(const QString& client, const QString& bookId = kBook) {
    // The id at the end makes the bytes differ from book to book, so two desktop books do not
    // share an identity.
    const QByteArray bytes = QByteArray(2000, 'd') + bookId.toUtf8();
    // Added only once, so several clients can ask for the same book. Its 10'000 ms equal the
    // length requestFor gives one source.
    if (!await(dao->findById(bookId))) addBook(bookId, 10'000, {{bookId + ".mp3", bytes}}, 1000);
    auto r = requestFor(client, {sourceOf("f1", bytes)});
    // Computed from the book's file, so the book must have been added before.
    r.book.identity = await(shared->identityOf(bookId));
    return r;
  }

  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'700'000'000'000);
  // The lease the importer's probes and the covers' runs share.
  std::shared_ptr<audioingest::AudioProcessingLease> lease = std::make_shared<audioingest::AudioProcessingLease>();
  std::shared_ptr<BookMatcher> shared;
  std::optional<qint64> free;
  bool englishOnly = false;
  bool diskFull = false;
  bool withImporter = true;
  std::shared_ptr<ScriptedQueue> queue = std::make_shared<ScriptedQueue>();
  // A model name of no tier: nothing is redone unless a test names one.
  QString desktopModel = QStringLiteral("custom");
  QStringList errors;
  QStringList crumbs;
};

class JobEngineFixture : public JobPartsFixture {
 protected:
  void SetUp() override {
    JobPartsFixture::SetUp();
    // The parts need `shared`, which the base set up just before.
    engine = makeEngine();
    await(engine->start());
  }
  void TearDown() override {
    // Disposed before the base is torn down, as the engine's callbacks point into this fixture. A
    // test may have reset the engine itself.
    if (engine) await(engine->dispose());
    JobPartsFixture::TearDown();
  }

  std::shared_ptr<PhoneJobEngine> makeEngine() { return std::make_shared<PhoneJobEngine>(makeParts()); }

  JobCreated create(const sync::JobCreateRequest& r, const QString& phone = "phone-a") {
    return await(engine->createJob(phone, r));
  }
  std::string createError(const sync::JobCreateRequest& r) {
    return errorOf([&] { create(r); });
  }
  // Uploads `bytes` as the one chunk of the job's transfer and commits it.
  CommitResult upload(const JobCreated& made, const QByteArray& bytes, const QString& phone = "phone-a") {
    // The job must have been answered with an upload that has a transfer id.
    const QString tid = *made.response.uploads.at(0).transferId;
    const ChunkOutcome stored =
        await(engine->putChunk(phone, tid, 0, bodyOf(bytes), bytes.size(), storage::sha256Hex(bytes)));
    EXPECT_EQ(stored.kind(), Kind::stored) << stored.toString().toStdString();
    // The one chunk is the whole file, so the hash of the chunk is also that of the file.
    return await(engine->commit(phone, tid, {storage::sha256Hex(bytes)}));
  }
  // Replaces the engine by one over the same phone folder, as a restart.
  void restart(bool importer = true) {
    // The old engine ends before its store is replaced. The new store is a fresh object on the
    // same root, so it has only what reached the disk, while the database, clock and scripted
    // queue carry on.
    await(engine->dispose());
    store = std::make_shared<PhoneJobStore>(store->root());
    // Set before makeEngine, which reads it while building the parts.
    withImporter = importer;
    engine = makeEngine();
    await(engine->start());
  }

  std::shared_ptr<PhoneJobEngine> engine;
};

}  // namespace vn::phoneengine::testing
