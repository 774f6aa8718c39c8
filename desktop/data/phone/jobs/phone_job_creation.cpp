// Creating phone jobs and matching phone books: the refusals in their order,
// replays and joins, the matched book's path (ready at once when every
// chapter is transcribed) and the upload path with deduplicated files and
// the space check.
#include "desktop/data/phone/jobs/phone_job_creation.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_core.h"
#include "desktop/data/phone/jobs/phone_job_redo.h"
#include "desktop/data/phone/jobs/phone_job_running.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/phone_refusals.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "desktop/data/phone/jobs/phone_job_uploads.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"

#include "desktop/data/phone/link/pairing_controller.h"
#include "desktop/data/phone/link/phone_link_names.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_patterns.h"

#include <algorithm>
#include <set>

namespace vn::phoneengine {

using sync::PairingErrorCode;
using sync::ProtocolError;

namespace {

// Answers a phone's requests to create a job and to match its books. createJob lets one phone's
// requests through in turn, and runCreate takes each through the refusals, the replay of a known
// client id, the language check, the join to a live job and the search for the book. A book that
// is found goes to createFound, which ends the job at once or hands it to the running step;
// otherwise createNotFound opens transfers, or passes the job to the uploads step when all its
// files are already held. Jobs live in the shared store and are written before they are handed on.
// The engine can be disposed during a wait, so the run is tested afterwards before work continues.
qint64 chunksFor(qint64 size) { return (size + kChunkSize - 1) / kChunkSize; }

bool endedOrReady(PhoneJobState state) { return isTerminal(state); }

// When both sides have an identity it alone decides, and differing hashes are not looked at.
// Otherwise the canonical hashes are compared without regard to order: a job with A, B matches a
// request with B, A.
bool sameBook(const sync::JobBook& job, const sync::JobBook& request) {
  if (job.identity && request.identity) {
    return job.identity->scheme == request.identity->scheme && job.identity->value == request.identity->value;
  }
  // Without hashes nothing is known to be equal, and all_of over an empty list would answer true.
  if (job.canonical.empty() || job.canonical.size() != request.canonical.size()) return false;
  std::set<QString> held;
  for (const auto& c : job.canonical) held.insert(c.sha256);
  return std::all_of(request.canonical.begin(), request.canonical.end(),
                     [&held](const sync::WireCanonical& c) { return held.count(c.sha256) > 0; });
}

// Order does not matter here, but the file id must agree along with hash and size, because
// chapters refer to files by that id.
bool sameFiles(const std::vector<sync::JobSource>& job, const std::vector<sync::JobSource>& request) {
  if (job.size() != request.size()) return false;
  return std::all_of(request.begin(), request.end(), [&job](const sync::JobSource& r) {
    return std::any_of(job.begin(), job.end(), [&r](const sync::JobSource& j) {
      return j.fileId == r.fileId && j.sha256 == r.sha256 && j.size == r.size;
    });
  });
}

// Compared position by position, so order matters. Titles are left out: a phone that only renamed
// a chapter still joins its live job.
bool sameChapters(const std::vector<sync::WireChapter>& job, const std::vector<sync::WireChapter>& request) {
  if (job.size() != request.size()) return false;
  for (std::size_t i = 0; i < job.size(); ++i) {
    const auto& a = job[i];
    const auto& b = request[i];
    if (a.chapterId != b.chapterId || a.ordinal != b.ordinal || a.fileId != b.fileId || a.startMs != b.startMs ||
        a.endMs != b.endMs) {
      return false;
    }
  }
  return true;
}

// The phone's texts as a book here keeps them, from the moment they arrive:
// without controls, and cut to a length that the job lines, the toasts and
// the covers can lay out.
sync::JobBook keptBookTexts(sync::JobBook book) {
  book.title = phonelink::phoneBookLine(book.title);
  if (book.author) book.author = phonelink::phoneBookLine(*book.author);
  for (sync::WireChapter& chapter : book.chapters) {
    if (chapter.title) chapter.title = phonelink::phoneBookLine(*chapter.title);
  }
  return book;
}

}  // namespace

// ---- create

PhoneJobCreation::PhoneJobCreation(PhoneJobCore& core, PhoneJobRunning& running, PhoneJobRedo& redo,
                                   PhoneJobUploads& uploads)
    : core_(core), running_(running), redo_(redo), uploads_(uploads) {}

QCoro::Task<void> PhoneJobCreation::waitForCreates(QString phoneId) {
  const auto run = core_.liveness.run();
  // Another create of this phone may have joined the chain during the wait, so the chain is looked
  // at again after each turn.
  while (createChains_.has(phoneId)) {
    auto turn = createChains_.take(phoneId);
    auto waiting = turn->wait();
    co_await std::move(waiting);
    if (run.ended()) co_return;
  }
}

QCoro::Task<JobCreated> PhoneJobCreation::createJob(QString phoneId, sync::JobCreateRequest request) {
  // One phone's creates run one after another; a refused one does not hold
  // up the next.
  auto turn = createChains_.take(phoneId);
  auto waiting = turn->wait();
  co_await std::move(waiting);
  // `turn` is a local of this coroutine and so lives until runCreate has returned or thrown.
  auto creating = runCreate(std::move(phoneId), std::move(request));
  co_return co_await std::move(creating);
}

// The order of the checks decides which limit the phone is told when a request breaks several.
// Each check passes over the whole list before the next begins, so a file that is too large is
// named before another file's excess of chunks.
void PhoneJobCreation::checkShape(const sync::JobCreateRequest& request) const {
  const auto& sources = request.sources;
  if (sources.empty() || int(sources.size()) > kMaxSources) refuseLimit("sources");
  std::set<QString> fileIds;
  // Transfers, dedupedFrom and the upload slots are looked up by file id within a job, so an id
  // may occur only once.
  for (const auto& source : sources) {
    if (!fileIds.insert(source.fileId).second) refuseLimit("sources");
  }
  for (const auto& source : sources) {
    if (source.size < 0 || source.size > kMaxFileBytes) refuseLimit("fileBytes");
  }
  for (const auto& source : sources) {
    // The division rounds up: a file one byte longer than a chunk needs two, an empty one none.
    // Sizes were bounded above, so no negative or huge value reaches it.
    if (chunksFor(source.size) > kMaxChunksPerFile) refuseLimit("chunks");
  }
  if (int(request.book.chapters.size()) > kMaxChapters) refuseLimit("chapters");
  for (const auto& source : sources) {
    if (!sync::bundleExtensionForMime(source.mime, request.book.topology)) refuseLimit("mime");
  }
  for (const auto& chapter : request.book.chapters) {
    // Each chapter has to lie in a file that the request names.
    if (!fileIds.count(chapter.fileId)) refuseLimit("chapters");
  }
  if (const auto problem = UploadedBookImporter::uploadLayoutProblem(*core_.parts.paths, request.book, sources)) {
    if (*problem == u"mime") refuseLimit("mime");
    phonelink::refuse(PairingErrorCode::badRequest, QStringLiteral("book layout"));
  }
}

std::shared_ptr<PhoneJob> PhoneJobCreation::liveJobFor(const QString& phoneId, const sync::JobCreateRequest& request) const {
  std::shared_ptr<PhoneJob> best;
  for (const auto& job : core_.parts.store->jobsForPhone(phoneId)) {
    if (endedOrReady(job->state)) continue;
    if (!sameBook(job->book, request.book) || !sameFiles(job->sources, request.sources) ||
        !sameChapters(job->book.chapters, request.book.chapters)) {
      continue;
    }
    // The latest job wins, and on equal times the later one in the store's list: of jobs created
    // at 100, 200 and 200 the third is taken.
    if (!best || job->createdAtMs >= best->createdAtMs) best = job;
  }
  return best;
}

// The job is not in the store yet. A refusal further on simply drops it; the branches that keep it
// set its state first.
std::shared_ptr<PhoneJob> PhoneJobCreation::newJob(const QString& phoneId, const sync::JobCreateRequest& request) const {
  auto job = std::make_shared<PhoneJob>();
  job->jobId = core_.newId();
  job->clientJobId = request.clientJobId;
  job->phoneId = phoneId;
  job->book = request.book;
  job->options = request.options;
  job->sources = request.sources;
  job->createdAtMs = core_.now();
  job->updatedAtMs = job->createdAtMs;
  return job;
}

// A refusal leaves as an exception and no job is stored for it. An answer's first value tells
// whether this request made a new job; replays and joins give false.
QCoro::Task<JobCreated> PhoneJobCreation::runCreate(QString phoneId, sync::JobCreateRequest request) {
  const auto run = core_.liveness.run();
  if (request.kind != u"transcribe") phonelink::refuse(PairingErrorCode::unsupportedKind);
  if (auto refusal = sync::timingFormatsRefusal(request.formats)) throw phonelink::ProtocolRefusal(*refusal);
  request.book = keptBookTexts(std::move(request.book));
  checkShape(request);
  // A phone that lost the answer and asks again gets the same job. This stands before the language
  // check, so repeating a request that failed there does not store a second failed job.
  if (const auto replay = core_.parts.store->jobByClient(phoneId, request.clientJobId)) {
    co_return JobCreated{false, answer(replay, request.clientJobId)};
  }
  auto job = newJob(phoneId, request);

  const bool englishOnly = core_.parts.englishOnly && core_.parts.englishOnly();
  // This is a failed job rather than a refusal: the phone gets a job id with the error, and a
  // replay finds it again.
  if (englishOnly && request.options.language != u"en") {
    job->moveTo(PhoneJobState::failed, job->createdAtMs, sync::JobError::of(sync::WireJobErrorCode::unsupportedLanguage));
    auto storing = core_.storeNew(job);
    co_await std::move(storing);
    if (!run.ended()) core_.announceEnding(*job);
    co_return JobCreated{true, answer(job)};
  }

  // The same phone asks for the same book, files and chapters under a new client id. That id is
  // tied to the live job and written to disk before the answer, which carries the id just sent.
  if (const auto live = liveJobFor(phoneId, request)) {
    core_.parts.store->joinClient(live, request.clientJobId);
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
    co_return JobCreated{false, answer(live, request.clientJobId)};
  }

  // Noted once in the lifetime of this object, however many requests carry a scope.
  if (request.options.chapterScope && !scopeNoted_) {
    scopeNoted_ = true;
    if (core_.parts.breadcrumb) core_.parts.breadcrumb(QStringLiteral("phone-jobs: chapterScope ignored"));
  }

  std::optional<MatchHit> hit;
  // Without an identity or hashes the matcher has nothing to go by, and the held files below are
  // tried instead.
  if (core_.parts.matcher && (request.book.identity || !request.book.canonical.empty())) {
    auto matching = core_.parts.matcher->matchBook(request.book);
    hit = co_await std::move(matching);
    // The caller gets an exception instead of an answer, and neither the store nor the other steps
    // are used after the engine has ended.
    if (run.ended()) throw std::logic_error("disposed");
  }
  if (!hit) {
    auto reusing = bookOfHeldFiles(request);
    hit = co_await std::move(reusing);
    if (run.ended()) throw std::logic_error("disposed");
  }
  if (!hit) {
    auto creating = createNotFound(std::move(job));
    co_return co_await std::move(creating);
  }
  // The book is here but is divided differently. The phone gets the chapters as they are here, and
  // no job is made. A hit from bookOfHeldFiles does not come this way, as that method drops such
  // hits.
  if (!hit->topologyMatch) {
    ProtocolError error(422, PairingErrorCode::topologyMismatch);
    sync::WireJson chapters = sync::WireJson::array();
    for (const auto& chapter : hit->desktopChapters) chapters.push_back(chapter.toJson());
    error.details = sync::WireJson{{"desktopBookId", hit->desktopBookId.toStdString()}, {"desktopChapters", chapters}};
    throw phonelink::ProtocolRefusal(error);
  }
  job->state = PhoneJobState::queued;
  job->desktopBookId = hit->desktopBookId;
  // Marks the book as already in the library, so a cover the phone sends is applied and not kept
  // pending.
  job->bookInsertedAtMs = job->createdAtMs;
  auto creating = createFound(std::move(job));
  co_return co_await std::move(creating);
}

QCoro::Task<JobCreated> PhoneJobCreation::createFound(std::shared_ptr<PhoneJob> job) {
  const auto run = core_.liveness.run();
  auto planning = redo_.redoPlan(*job->desktopBookId);
  const std::set<int> redo = co_await std::move(planning);
  if (run.ended()) throw std::logic_error("disposed");
  if (!redo.empty()) job->redoChapters = std::vector<qint64>(redo.begin(), redo.end());
  // With chapters to redo the present transcript is not the result wanted, so no snapshot is taken
  // and the job goes to the queue.
  if (core_.parts.snapshots && redo.empty()) {
    auto taking = core_.parts.snapshots->take(job);
    const SnapshotOutcome outcome = co_await std::move(taking);
    if (run.ended()) throw std::logic_error("disposed");
    // There is a complete result already: the job is stored as ready and never enters the queue.
    if (outcome.manifest) {
      job->resultSha256 = outcome.manifest->sha256();
      job->pct = 100;
      job->moveTo(PhoneJobState::ready, core_.now());
      auto storing = core_.storeNew(job);
      co_await std::move(storing);
      if (!run.ended()) core_.announceEnding(*job);
      co_return JobCreated{true, answer(job)};
    }
    // The book can disappear between the match and the snapshot. Other verdicts without a manifest
    // fall through to the queue.
    if (outcome.verdict == CoverageVerdict::bookGone) {
      job->moveTo(PhoneJobState::failed, core_.now(), sync::JobError::of(sync::WireJobErrorCode::bookDeletedOnPc));
      auto storing = core_.storeNew(job);
      co_await std::move(storing);
      if (!run.ended()) core_.announceEnding(*job);
      co_return JobCreated{true, answer(job)};
    }
  }
  job->queuePos = core_.queuePositionOf(*job);
  auto storing = core_.storeNew(job);
  co_await std::move(storing);
  if (run.ended()) throw std::logic_error("disposed");
  // The running step gets only the id, so the job has to be in the store before this call.
  running_.drive(job->jobId);
  co_return JobCreated{true, answer(job)};
}

// Files already uploaded that became a book of the same chapters are that
// book: a phone that names them again gets a job for it, not another copy
// of its audio and another transcription.
QCoro::Task<std::optional<MatchHit>> PhoneJobCreation::bookOfHeldFiles(const sync::JobCreateRequest& request) {
  if (!core_.parts.matcher) co_return std::nullopt;
  std::vector<sync::WireCanonical> canonical;
  for (const auto& source : request.sources) {
    // One file that is not held is enough to give up, since the phone then has something to upload
    // anyway.
    if (!core_.parts.store->committedSource(source.sha256, source.size)) co_return std::nullopt;
    canonical.push_back({source.fileId, source.sha256, 0});
  }
  auto matching = core_.parts.matcher->match(std::nullopt, canonical, request.book.chapters, request.book.durationMs);
  std::optional<MatchHit> hit = co_await std::move(matching);
  // With other chapters it counts as no match, not as a refusal: the job goes on to
  // createNotFound, which reuses the held files for a new book.
  if (hit && !hit->topologyMatch) hit.reset();
  co_return hit;
}

// Deduplicated files not yet copied into their books: each copy takes its
// size again on the disk.
qint64 PhoneJobCreation::owedByPendingCopies() const {
  qint64 owed = 0;
  for (const auto& job : core_.parts.store->jobs()) {
    // A copy is owed only between the end of the uploads and the insert of the book; an ended job
    // will not make it.
    if (!job->pendingInsert || job->bookInsertedAtMs || isTerminal(job->state)) continue;
    for (const auto& source : job->sources) {
      if (job->dedupedFrom.count(source.fileId)) owed += source.size;
    }
  }
  return owed;
}

// Space that other jobs' unfinished uploads will still take. Only chunks not yet received count,
// and only while the job waits for its upload.
qint64 PhoneJobCreation::owedByOpenUploads() const {
  qint64 owed = 0;
  for (const auto& transfer : core_.parts.store->transfers()) {
    if (transfer->state != sync::WireTransferState::open) continue;
    const auto job = core_.parts.store->job(transfer->jobId);
    if (!job || job->state != PhoneJobState::waitingUpload) continue;
    for (const qint64 index : transfer->missing()) {
      // The last chunk may be short. With a size of 10 and chunks of 4, index 0 owes 4 and index 2
      // owes 10 - 8 = 2.
      owed += std::min(transfer->size - transfer->chunkSize * index, transfer->chunkSize);
    }
  }
  return owed;
}

QCoro::Task<JobCreated> PhoneJobCreation::createNotFound(std::shared_ptr<PhoneJob> job) {
  const auto run = core_.liveness.run();
  // The future book's id is fixed now so that the answer can name it. bookInsertedAtMs stays
  // unset, which tells the other methods that the book is not in the library yet.
  job->desktopBookId = core_.newId();
  qint64 total = 0;
  qint64 chunks = 0;
  std::vector<const sync::JobSource*> toUpload;
  for (const auto& source : job->sources) {
    // Held files count too, because they are copied into the new book and take their size again.
    total += source.size;
    if (const auto held = core_.parts.store->committedSource(source.sha256, source.size)) {
      job->dedupedFrom[source.fileId] = held->tid;
      continue;
    }
    chunks += chunksFor(source.size);
    // These point into job->sources, which must not be changed while the transfers are being made.
    toUpload.push_back(&source);
  }
  // Held files need no chunks, so this bounds only what the phone has to send.
  if (chunks > kMaxUploadChunks) refuseLimit("totalBytes");
  const qint64 need = sync::freeSpaceNeededFor(total);
  if (const auto free = core_.parts.receiver->freeBytes()) {
    // Space promised to earlier jobs is set aside. If 10 is needed, open uploads owe 5 and copies
    // owe 3, then 18 must be free and 17 is refused. When the free space cannot be told, the check
    // is skipped.
    if (*free < need + owedByOpenUploads() + owedByPendingCopies()) {
      throw phonelink::ProtocolRefusal(insufficientStorage(need, free));
    }
  }

  const QString jobId = job->jobId;
  // Until putJob below, transfers exist for a job that the store does not know; the id stays in
  // this set for that time.
  creating_.insert(jobId);
  for (const sync::JobSource* source : toUpload) {
    std::exception_ptr failure;
    try {
      auto making = core_.parts.receiver->createTransfer(jobId, source->fileId, source->sha256, source->size, kChunkSize, 0);
      co_await std::move(making);
    } catch (...) {
      // co_await is not allowed inside a catch block, so the error is kept and the cleanup runs
      // after it.
      failure = std::current_exception();
    }
    if (run.ended()) throw std::logic_error("disposed");
    if (!failure) continue;
    creating_.erase(jobId);
    // One failed transfer undoes them all: the receiver cancels first, then the records go and the
    // store is written, so nothing of the job remains when the phone is told.
    auto cancelling = core_.parts.receiver->cancelForJob(jobId);
    co_await std::move(cancelling);
    for (const auto& transfer : core_.parts.store->transfersForJob(jobId)) core_.parts.store->removeTransfer(transfer->tid);
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
    // Only a full disk is turned into a refusal, with the free space read anew; other errors leave
    // as they came.
    try {
      std::rethrow_exception(failure);
    } catch (const TransferStorageFull&) {
      throw phonelink::ProtocolRefusal(insufficientStorage(need, core_.parts.receiver->freeBytes()));
    }
  }

  // With all files held there is nothing to wait for. If two of three are held, one transfer was
  // opened and the job waits for it.
  const bool complete = toUpload.empty();
  job->state = complete ? PhoneJobState::queued : PhoneJobState::waitingUpload;
  job->pendingInsert = complete;
  if (complete) job->queuePos = core_.queuePositionOf(*job);
  // Nothing is awaited between storing the job and taking its id out of creating_, so no other
  // coroutine on this thread sees it in neither place.
  core_.parts.store->putJob(job);
  creating_.erase(jobId);
  core_.changed(jobId);
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
  if (run.ended()) throw std::logic_error("disposed");
  // Handed on only after the job is written. A job that still waits for files is not inserted
  // here.
  if (complete) uploads_.insert(jobId);
  co_return JobCreated{true, answer(job)};
}

// ---- answers

sync::UploadSlot PhoneJobCreation::slot(const PhoneJob& job, const sync::JobSource& source,
                                      const std::vector<std::shared_ptr<PhoneTransfer>>& current) const {
  sync::UploadSlot slot;
  slot.role = source.role;
  slot.fileId = source.fileId;
  slot.size = source.size;
  const bool deduped = job.dedupedFrom.count(source.fileId) > 0;
  std::shared_ptr<PhoneTransfer> transfer;
  for (const auto& t : current) {
    // If several transfers carry this file id, the last in the list is used.
    if (t->fileId == source.fileId) transfer = t;
  }
  const bool committed = transfer && transfer->state == sync::WireTransferState::committed;
  // Only here does the phone have something to send. An open transfer lists its missing chunks; a
  // committed one shows its id without them.
  if (job.state == PhoneJobState::waitingUpload && !deduped && transfer) {
    slot.transferId = transfer->tid;
    slot.chunkSize = transfer->chunkSize;
    if (transfer->state == sync::WireTransferState::open) slot.missing = transfer->missing();
    return slot;
  }
  // The file needs no upload now. A deduplicated file gets no transfer id, as its bytes came in
  // through another transfer.
  if (!deduped && committed) slot.transferId = transfer->tid;
  slot.chunkSize = transfer ? transfer->chunkSize : sync::UploadSlot::kDefaultChunkSize;
  return slot;
}

sync::JobCreateResponse PhoneJobCreation::answer(const std::shared_ptr<PhoneJob>& job,
                                               const std::optional<QString>& clientJobId) {
  sync::JobCreateResponse response;
  response.jobId = job->jobId;
  // A joined job is known under several client ids, so the one of this request goes back and not
  // the one that first made the job.
  response.clientJobId = clientJobId ? *clientJobId : job->clientJobId;
  response.desktopBookId = job->desktopBookId;
  response.state = wireState(job->state);
  if (job->state == PhoneJobState::queued) {
    // A place worked out here is kept on the job, so later answers reuse it.
    if (!job->queuePos) job->queuePos = core_.queuePositionOf(*job);
    response.queuePos = job->queuePos;
  }
  if (job->state == PhoneJobState::failed) {
    // A failed job without a recorded error still has to give the phone a code.
    response.error = job->error ? *job->error : sync::JobError::of(sync::WireJobErrorCode::engineFailed);
  }
  // An ended job lists no uploads, which tells the phone that nothing more is to be sent.
  if (!isTerminal(job->state)) {
    const auto current = core_.parts.receiver->currentTransfers(job->jobId);
    for (const auto& source : job->sources) response.uploads.push_back(slot(*job, source, current));
  }
  return response;
}

// ---- match

std::optional<sync::JobSummary> PhoneJobCreation::summaryFor(const QString& phoneId, const QString& desktopBookId) const {
  std::shared_ptr<PhoneJob> best;
  for (const auto& job : core_.parts.store->jobsForBook(desktopBookId)) {
    if (job->phoneId != phoneId) continue;
    // A job still waiting for its upload is not reported, nor is a ready one whose result the
    // phone has acknowledged. Among the rest the latest wins.
    const bool live = job->state == PhoneJobState::queued || job->state == PhoneJobState::processing;
    const bool fresh = job->state == PhoneJobState::ready && !job->acked;
    if (!live && !fresh) continue;
    if (!best || job->createdAtMs >= best->createdAtMs) best = job;
  }
  if (!best) return std::nullopt;
  sync::JobSummary summary;
  summary.jobId = best->jobId;
  summary.state = wireState(best->state);
  summary.pct = best->wirePct();
  // Unlike in answer, a place worked out here is not kept on the job.
  if (best->state == PhoneJobState::queued) summary.queuePos = best->queuePos ? *best->queuePos : core_.queuePositionOf(*best);
  return summary;
}

QCoro::Task<sync::MatchResponse> PhoneJobCreation::match(QString phoneId, sync::MatchRequest request) {
  const auto run = core_.liveness.run();
  if (auto refusal = sync::timingFormatsRefusal(request.formats)) throw phonelink::ProtocolRefusal(*refusal);
  sync::MatchResponse response;
  for (const auto& item : request.items) {
    sync::MatchResult result;
    // Each item gets a result, found or not, in the order of the request; localId lets the phone
    // tell them apart.
    result.localId = item.localId;
    std::optional<MatchHit> hit;
    if (core_.parts.matcher) {
      auto matching = core_.parts.matcher->match(item.identity, item.canonical, item.chapters, item.durationMs);
      hit = co_await std::move(matching);
      if (run.ended()) throw std::logic_error("disposed");
    }
    if (hit) {
      result.found = true;
      result.desktopBookId = hit->desktopBookId;
      result.topologyMatch = hit->topologyMatch;
      result.desktopChapters = hit->desktopChapters;
      result.transcript = hit->transcript;
      // Only this phone's own jobs are told, even if another phone has one for the same book.
      result.job = summaryFor(phoneId, hit->desktopBookId);
    }
    response.items.push_back(std::move(result));
  }
  // The size is known only once the answer is complete. Too large an answer is refused as a whole
  // and not cut, so the phone never takes a missing item for a book that was not found.
  if (qint64(sync::compactJson(response.toJson()).size()) > kMaxAnswerBytes) {
    ProtocolError error(413, PairingErrorCode::payloadTooLarge);
    error.details = sync::WireJson{{"limit", "answer"}};
    throw phonelink::ProtocolRefusal(error);
  }
  co_return response;
}

}  // namespace vn::phoneengine
