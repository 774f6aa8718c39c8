// The book run: the lock loop, preparing the run, starting the crew, walking
// the chapters and the final event.
#include "shared/core/whisper/service/transcription_service.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio/audio_read_lease.h"
#include "shared/core/audio/audio_source_access.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/audio_ingest/audio_processing_lease_provider.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/free_disk_space.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/transcripts/repetition_guard.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_coverage_ledger.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/transcript_progress.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/decoder/audio_decoder.h"
#include "shared/core/whisper/engine/crew_start_failure.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/lock/decode_cache_room.h"
#include "shared/core/whisper/lock/transcription_lock.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/core/whisper/models/model_manager.h"
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/service/chapter_run.h"
#include "shared/core/whisper/service/shared_window.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

namespace vn::whisper {

namespace {

using diagnostics::AppLog;

constexpr qint64 kServiceMiB = 1048576;

// One entry of the run's chapter list.
struct RunChapter {
  int index = 0;
  std::optional<QString> chapterId;
  QString audioPath;
  std::optional<QString> sourceId;
  qint64 durationMs = 0;
  qint64 startMs = 0;
  bool isRow = false;
};

QCoro::Task<std::optional<QString>> canonicalFingerprint(QString path, qint64 durationMs) {
  const QFileInfo info(path);
  if (durationMs <= 0 || !info.isFile() || info.size() <= 0) co_return std::nullopt;
  std::optional<QString> result;
  try {
    QCoro::Task<QString> computing = audio::computeAudioFingerprint(path, durationMs);
    result = co_await std::move(computing);
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("transcribe-fingerprint"), error);
    result.reset();
  }
  co_return result;
}

// The lanes every chapter of a run sends to: the crew once it has started,
// so that the first chapter can be made ready and its file decoded while the
// model loads. Nothing is sent before that; a send without a crew answers
// with an error like a lost lane.
class RunLanes final : public PieceLanes {
 public:
  void attach(std::shared_ptr<DesktopCrew> crew) {
    crew_ = std::move(crew);
    if (crew_ && onDead_) crew_->whenDead(std::exchange(onDead_, nullptr));
  }
  int capacity() const override { return crew_ ? crew_->capacity() : 1; }
  async::Promise<PieceAnswer> send(const PieceRequest& request) override {
    if (crew_) return crew_->send(request);
    async::Promise<PieceAnswer> answer;
    answer.complete({request.chunk, {}, QStringLiteral("the engine has not started"), request.ticket});
    return answer;
  }
  bool degrade() override { return crew_ && crew_->degrade(); }
  void whenDead(std::function<void()> callback) override {
    if (crew_) {
      crew_->whenDead(std::move(callback));
    } else {
      onDead_ = std::move(callback);
    }
  }

 private:
  std::shared_ptr<DesktopCrew> crew_;
  std::function<void()> onDead_;
};

void deleteChapterTranscriptFiles(const storage::AppPaths& paths, const QString& bookId, int chapterIndex) {
  for (const auto& file : {transcripts::chapterTranscriptFile(paths, bookId, chapterIndex),
                           transcripts::chapterStateFile(paths, bookId, chapterIndex)}) {
    if (file) QFile::remove(*file);
  }
}

}  // namespace

struct TranscriptionService::Shared {
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<ModelManager> models;
  std::shared_ptr<audio::AudioSourceResolver> resolver;
  std::shared_ptr<audioingest::LocalAudioInspectionService> inspection;
  std::shared_ptr<const storage::AppPaths> paths;
  std::shared_ptr<audioingest::AudioProcessingLease> lease;
  Parts parts;
};

// A chapter made ready for its turn: its lease taken, its fingerprints
// known, its run prepared (and perhaps its first windows sent early).
struct ReadyChapter {
  int ordinal = 0;
  std::shared_ptr<audio::AudioReadLease> lease;
  QString leasePath;
  std::unique_ptr<transcripts::RepetitionGuard> guard;
  // What its loop sends to when it shares a window; outlives the loop.
  std::unique_ptr<PieceLanes> sharedLanes;
  std::unique_ptr<ChapterTurn> turn;
};

// One book run; made per run and kept alive by its stream's source.
struct BookRun {
  std::shared_ptr<TranscriptionService::Shared> shared;
  QString bookId;
  std::shared_ptr<TranscribeCancelToken> token;
  bool captionSounds = false;
  std::optional<std::set<int>> scope;
  EngineModel model = EngineModel::large;
  TranscriptionService::BeforeStart beforeStart;
  TranscriptionService::ProgressStream::Sink sink;

  std::optional<DesktopEngineChoice> choice;
  std::unique_ptr<whisperdecoder::AudioDecoder> decoder;
  transcripts::TranscriptCoverageLedger ledger;
  std::map<int, qint64> covered;
  qint64 heardWords = 0;
  bool decodeFailed = false;
  bool workerFailed = false;
  int changedFiles = 0;
  int unavailableFiles = 0;
  bool chaptersLeftOut = false;
  qint64 chapterBaseMs = 0;
  qint64 bookTotalMs = 0;
  std::shared_ptr<DesktopCrew> crew;
  RunLanes lanes;  // the crew, as the chapters see it
  // The chapters after the running one, in order, made ready while it ends:
  // the next one, and past each short chapter whose windows were all sent,
  // the one after it. A null last entry is a failed try, which that
  // chapter's turn repeats.
  std::deque<std::unique_ptr<ReadyChapter>> ahead;
  // Per place in the chapter list, the window it shares (-1: none), and the
  // shared windows made so far.
  std::vector<int> windowGroups;
  std::map<int, std::shared_ptr<SharedWindow>> sharedWindows;

  void report(TranscribeProgress event) { sink.add(std::move(event)); }
  bool engineLost() const { return workerFailed || !crew || crew->size() == 0; }
  double earlierShare() const { return transcriptionProgressForMilliseconds(chapterBaseMs, bookTotalMs); }

  QCoro::Task<void> run();
  QCoro::Task<void> locked();
  QCoro::Task<void> prepared(db::Book book, std::vector<RunChapter> chapters, std::optional<audio::ChapterTimeline> timeline);
  QCoro::Task<bool> walk(const db::Book& book, const std::vector<RunChapter>& chapters,
                         const std::optional<audio::ChapterTimeline>& timeline);
  QCoro::Task<bool> chapter(const db::Book& book, const std::vector<RunChapter>& chapters, int ordinal,
                            const std::optional<audio::ChapterTimeline>& timeline);
  QCoro::Task<std::unique_ptr<ReadyChapter>> ready(const db::Book& book, const std::vector<RunChapter>& chapters,
                                                   int ordinal, const std::optional<audio::ChapterTimeline>& timeline);
  QCoro::Task<void> readyOpening(const db::Book& book, const std::vector<RunChapter>& chapters,
                                 const std::optional<audio::ChapterTimeline>& timeline, int lanes);
  QCoro::Task<void> lookAhead(const db::Book& book, const std::vector<RunChapter>& chapters, int ordinal,
                              const std::optional<audio::ChapterTimeline>& timeline, int freeLanes);
  int followingInScope(const std::vector<RunChapter>& chapters, int ordinal) const;
  QCoro::Task<void> dropAhead();
  QCoro::Task<void> abandonAhead(bool embedded);
  QCoro::Task<void> abandon(std::unique_ptr<ReadyChapter> chapter, bool embedded);
  QCoro::Task<void> finish(const std::vector<RunChapter>& chapters);
  QCoro::Task<void> releaseFile(const QString& path, bool embedded);
  void groupShortChapters(const std::vector<RunChapter>& chapters, bool embedded);
  PieceLanes* lanesFor(ReadyChapter& chapter, const std::vector<RunChapter>& chapters);
};

// ---- the lock loop ----

QCoro::Task<void> BookRun::run() {
  auto cancelled = std::make_shared<async::AsyncGate>();
  token->whenCancelled([cancelled] { cancelled->open(); });
  std::unique_ptr<whisperlock::TranscriptionLock> lock;
  while (true) {
    if (token->cancelled()) co_return;
    QCoro::Task<std::unique_ptr<whisperlock::TranscriptionLock>> acquiring =
        whisperlock::TranscriptionLock::tryAcquire(shared->paths->appDocumentsRoot());
    lock = co_await std::move(acquiring);
    if (lock) break;
    report(TranscribeProgress::waitingOtherWindow());
    std::vector<async::AsyncGate*> gates{cancelled.get()};
    QCoro::Task<bool> waiting = async::waitForAny(std::move(gates), shared->parts.lockRetry);
    co_await std::move(waiting);
  }
  std::exception_ptr failure;
  try {
    QCoro::Task<int> sweeping = whisperdecoder::AudioDecoder::cleanupStaleTempFiles(shared->paths);
    const int removed = co_await std::move(sweeping);
    if (removed > 0) {
      AppLog::breadcrumb(QStringLiteral("transcribe: removed %1 stale decode temp file(s)").arg(removed));
    }
    bool go = true;
    if (beforeStart) {
      QCoro::Task<std::optional<EngineModel>> asking = beforeStart();
      const std::optional<EngineModel> chosen = co_await std::move(asking);
      if (chosen) model = *chosen;
      go = chosen.has_value();
    }
    if (go) {
      QCoro::Task<void> running = locked();
      co_await std::move(running);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  QCoro::Task<void> releasing = lock->release();
  co_await std::move(releasing);
  if (failure) std::rethrow_exception(failure);
}

// ---- preparing ----

QCoro::Task<void> BookRun::locked() {
  if (token->cancelled()) co_return;
  QCoro::Task<DesktopEngineChoice> choosing = shared->parts.chooseEngine(model);
  choice = co_await std::move(choosing);
  QCoro::Task<std::optional<db::Book>> finding = shared->dao->findById(bookId);
  std::optional<db::Book> book = co_await std::move(finding);
  if (!book) {
    report(TranscribeProgress::bookNotFound());
    co_return;
  }
  if (shared->inspection && book->audioSourceId && !book->audioSourceId->isEmpty()) {
    bool rebuilt = false;
    try {
      QCoro::Task<bool> inspecting = shared->inspection->inspectPreDecodeContainers(bookId, sink.hold);
      rebuilt = co_await std::move(inspecting);
    } catch (const std::exception& error) {
      AppLog::error(QStringLiteral("transcribe-container-inspection"), error);
    }
    if (rebuilt) {
      QCoro::Task<std::optional<db::Book>> again = shared->dao->findById(bookId);
      book = co_await std::move(again);
      if (!book) co_return;
    }
  }
  QCoro::Task<std::vector<db::BookChapter>> listing = shared->dao->chaptersFor(bookId);
  std::vector<db::BookChapter> rows = co_await std::move(listing);
  std::optional<audio::ChapterTimeline> timeline;
  std::vector<RunChapter> chapters;
  if (!rows.empty()) {
    timeline = audio::ChapterTimeline::fromChapters(*shared->paths, rows, book->durationMs);
    for (const db::BookChapter& row : timeline->logicalChapters()) {
      RunChapter entry;
      entry.index = static_cast<int>(row.chapterIndex);
      if (!row.chapterId.isEmpty()) entry.chapterId = row.chapterId;
      entry.audioPath = storage::resolvedAudioPath(*shared->paths, row);
      entry.sourceId = row.audioSourceId;
      entry.durationMs = row.durationMs;
      entry.startMs = row.startMs;
      entry.isRow = true;
      chapters.push_back(std::move(entry));
    }
  } else {
    RunChapter entry;
    entry.audioPath = storage::resolvedAudioPath(*shared->paths, *book);
    entry.sourceId = book->audioSourceId;
    entry.durationMs = book->durationMs;
    chapters.push_back(std::move(entry));
  }
  QCoro::Task<void> going = prepared(std::move(*book), std::move(chapters), std::move(timeline));
  co_await std::move(going);
}

QCoro::Task<void> BookRun::prepared(db::Book book, std::vector<RunChapter> chapters,
                                    std::optional<audio::ChapterTimeline> timeline) {
  const bool embedded = timeline && timeline->topology() == audio::AudioTopology::embeddedTimeline;
  qint64 sum = 0;
  qint64 longest = 0;
  for (const RunChapter& entry : chapters) {
    sum += std::max<qint64>(entry.durationMs, 0);
    longest = std::max(longest, entry.durationMs);
  }
  if (choice) {
    qint64 need = (embedded || chapters.size() == 1) ? (timeline ? timeline->sourceEndMs() : sum) : longest;
    need = std::max(need, book.durationMs);
    const std::optional<qint64> free = shared->parts.freeDiskBytes(shared->paths->privateTemp());
    if (!whisperlock::hasRoomForDecodeCache(need, free)) {
      AppLog::breadcrumb(QStringLiteral("transcribe: low disk space (free=%1B, need ~%2MB)")
                             .arg(free.value_or(-1))
                             .arg(lowDiskMegabytes(need)));
      report(TranscribeProgress::lowDiskSpace(need));
      co_return;
    }
  }
  QCoro::Task<bool> checking = shared->models->isInstalled(model);
  bool installed = co_await std::move(checking);
  if (!installed) {
    QCoro::Task<bool> copying = shared->models->ensureFromAsset(model);
    installed = co_await std::move(copying);
  }
  if (!installed) {
    report(TranscribeProgress::modelMissing(engineModelId(model)));
    co_return;
  }
  QCoro::Task<QString> locating = shared->models->modelFile(model);
  const QString modelPath = co_await std::move(locating);
  bookTotalMs = sum;
  whisperdecoder::AudioDecoder::Options options;
  options.wholeFile = true;
  options.paths = shared->paths;
  options.lease = shared->lease;
  decoder = std::make_unique<whisperdecoder::AudioDecoder>(std::move(options));
  groupShortChapters(chapters, embedded);

  // The first chapters are made ready, and their files decoded, while the
  // crew loads the model; that is always awaited before anything ends the run.
  const int lanesWanted = choice ? std::max(choice->pieces, 1) : 1;
  std::optional<QCoro::Task<void>> opening(readyOpening(book, chapters, timeline, lanesWanted));
  const auto takeFirst = [&opening]() -> QCoro::Task<void> {
    if (!opening) co_return;
    QCoro::Task<void> making = std::move(*opening);
    opening.reset();
    co_await std::move(making);
  };
  std::exception_ptr failure;
  try {
    std::optional<CrewStartFailure> startFailure;
    try {
      QCoro::Task<std::shared_ptr<DesktopCrew>> starting =
          shared->parts.startCrew(*choice, *token, TranscriptionService::languageFor(model), modelPath);
      crew = co_await std::move(starting);
      lanes.attach(crew);
    } catch (const CrewStartFailure& error) {
      startFailure = error;
    }
    QCoro::Task<void> taking = takeFirst();
    co_await std::move(taking);
    if (startFailure) {
      if (startFailure->code != QLatin1String("cancelled")) {
        report(TranscribeProgress::workerFailedToStart(startFailure->message));
      }
    } else {
      QCoro::Task<bool> walking = walk(book, chapters, timeline);
      if (co_await std::move(walking)) {
        QCoro::Task<void> finishing = finish(chapters);
        co_await std::move(finishing);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  QCoro::Task<void> taking = takeFirst();
  co_await std::move(taking);
  QCoro::Task<void> abandoning = abandonAhead(embedded);
  co_await std::move(abandoning);
  for (const auto& [group, window] : sharedWindows) window->close();
  QCoro::Task<void> disposing = decoder->dispose();
  co_await std::move(disposing);
  if (crew) {
    const auto closing = crew->close();
    QCoro::Task<void> closed = closing.wait();
    co_await std::move(closed);
    crew->whenDead({});
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- the chapters ----

void BookRun::groupShortChapters(const std::vector<RunChapter>& chapters, bool embedded) {
  std::vector<ChapterPlace> places;
  places.reserve(chapters.size());
  for (const RunChapter& entry : chapters) {
    ChapterPlace place;
    place.sharable = embedded && entry.isRow && (!scope || scope->count(entry.index));
    place.file = entry.audioPath + QLatin1Char('\n') + entry.sourceId.value_or(QString());
    place.startMs = entry.startMs;
    place.durationMs = entry.durationMs;
    places.push_back(std::move(place));
  }
  windowGroups = sharedWindowGroups(places);
}

// The run's lanes, or, for a chapter that shares a window, the shared pass
// in front of them.
PieceLanes* BookRun::lanesFor(ReadyChapter& chapter, const std::vector<RunChapter>& chapters) {
  const auto at = static_cast<std::size_t>(chapter.ordinal);
  const int group = at < windowGroups.size() ? windowGroups[at] : -1;
  if (group < 0) return &lanes;
  std::shared_ptr<SharedWindow>& window = sharedWindows[group];
  if (!window) {
    // A group is a run of places in the list.
    std::size_t first = at;
    while (first > 0 && windowGroups[first - 1] == group) --first;
    std::vector<SharedWindow::Member> members;
    for (std::size_t i = first; i < windowGroups.size() && windowGroups[i] == group; ++i) {
      members.push_back({static_cast<int>(i), chapters[i].startMs, chapters[i].durationMs});
    }
    SharedWindow::Parts parts;
    parts.decoder = decoder.get();
    parts.lanes = &lanes;
    parts.blocks = std::make_shared<ProgressBlock>();
    parts.token = token;
    parts.hold = sink.hold;
    parts.captionSounds = captionSounds;
    window = std::make_shared<SharedWindow>(std::move(members), std::move(parts));
  }
  chapter.sharedLanes = std::make_unique<SharedWindowLanes>(window, lanes, chapter.ordinal, chapter.leasePath);
  return chapter.sharedLanes.get();
}

QCoro::Task<void> BookRun::releaseFile(const QString& path, bool embedded) {
  if (embedded) co_return;
  QCoro::Task<void> releasing = decoder->release(path);
  co_await std::move(releasing);
}

// False when the run ends without its final event.
QCoro::Task<bool> BookRun::walk(const db::Book& book, const std::vector<RunChapter>& chapters,
                                const std::optional<audio::ChapterTimeline>& timeline) {
  const int count = static_cast<int>(chapters.size());
  for (int p = 0; p < count; ++p) {
    const RunChapter& entry = chapters[static_cast<std::size_t>(p)];
    if (scope && !scope->count(entry.index)) {
      chaptersLeftOut = true;
      chapterBaseMs += entry.durationMs;
      continue;
    }
    if (engineLost()) {
      report(TranscribeProgress::workerDied());
      co_return false;
    }
    QCoro::Task<bool> running = chapter(book, chapters, p, timeline);
    if (!co_await std::move(running)) co_return false;
  }
  co_return true;
}

// Takes the chapter's lease and fingerprints and prepares its run. Throws
// what taking the lease throws.
QCoro::Task<std::unique_ptr<ReadyChapter>> BookRun::ready(const db::Book& book, const std::vector<RunChapter>& chapters,
                                                          int ordinal,
                                                          const std::optional<audio::ChapterTimeline>& timeline) {
  const RunChapter& entry = chapters[static_cast<std::size_t>(ordinal)];
  const bool embedded = timeline && timeline->topology() == audio::AudioTopology::embeddedTimeline;
  const bool withSource = entry.sourceId && !entry.sourceId->isEmpty();
  auto chapter = std::make_unique<ReadyChapter>();
  chapter->ordinal = ordinal;
  std::optional<QString> reference;
  if (withSource) {
    QCoro::Task<std::optional<QString>> reading = shared->resolver->coverageFingerprint(entry.sourceId, 0, {});
    reference = co_await std::move(reading);
  }
  QCoro::Task<std::shared_ptr<audio::AudioReadLease>> acquiring =
      shared->resolver->acquire(entry.sourceId, entry.audioPath);
  chapter->lease = co_await std::move(acquiring);
  const std::shared_ptr<audio::AudioReadLease> lease = chapter->lease;
  chapter->leasePath = lease->path().value_or(lease->input());
  std::exception_ptr failure;
  try {
    std::optional<QString> canonical = reference;
    if (!canonical) {
      QCoro::Task<std::optional<QString>> computing =
          canonicalFingerprint(chapter->leasePath, embedded ? timeline->sourceEndMs() : entry.durationMs);
      canonical = co_await std::move(computing);
    }
    const std::optional<QString> source = reference ? reference : book.audioFingerprint;
    if (choice && choice->dtw) chapter->guard = std::make_unique<transcripts::RepetitionGuard>();

    ChapterJob job;
    job.bookId = bookId;
    job.chapterIndex = entry.index;
    job.ordinal = ordinal;
    job.count = static_cast<int>(chapters.size());
    job.chapterStartMs = embedded && entry.isRow ? entry.startMs : 0;
    job.durationMs = entry.durationMs;
    job.chapterId = entry.chapterId;
    job.inputPath = chapter->leasePath;
    job.canonicalFingerprint = canonical;
    job.sourceFingerprint = source;
    job.topology = audio::audioTopologyName(timeline ? timeline->topology() : audio::AudioTopology::singleFile);
    job.bookTotalMs = bookTotalMs;
    job.captionSounds = captionSounds;

    ChapterHooks hooks;
    hooks.report = [this](TranscribeProgress event) { report(std::move(event)); };
    hooks.engineLost = [this] { return engineLost(); };
    hooks.onLanesDead = [this] {
      workerFailed = true;
      if (choice && choice->gpu) {
        shared->parts.engine->markGpuUnhealthy(QStringLiteral("engine failed mid-run"), choice->device);
      }
    };
    hooks.onWords = [this](qint64 words) { heardWords += words; };
    hooks.onCoverage = [this, index = entry.index](const transcripts::TranscriptCoverage& coverage) {
      ledger.report(coverage);
      covered[index] = coverage.coveredMs();
    };
    hooks.onDecodeFailed = [this] { decodeFailed = true; };
    if (withSource && shared->inspection) {
      hooks.resolveFingerprint = [this, sourceId = *entry.sourceId, lease]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> found;
        try {
          audioingest::InspectSourceOptions options;
          options.allowTopologyUpdate = false;
          options.readLease = lease;
          options.hold = sink.hold;
          QCoro::Task<void> inspecting = shared->inspection->inspectSource(bookId, sourceId, options);
          co_await std::move(inspecting);
          QCoro::Task<std::optional<QString>> reading = shared->resolver->coverageFingerprint(sourceId, 0, {});
          found = co_await std::move(reading);
        } catch (const std::exception& error) {
          AppLog::error(QStringLiteral("transcribe-post-save-inspection"), error);
          found.reset();
        }
        co_return found;
      };
    }
    // The book and chapter list outlive the walk, and so every chapter run.
    hooks.lanesFree = [this, &book, &chapters, ordinal, &timeline](int freeLanes) {
      return lookAhead(book, chapters, ordinal, timeline, freeLanes);
    };
    hooks.dropEarly = [this] { return dropAhead(); };
    hooks.earlyAnswers = [this] {
      std::vector<std::shared_ptr<async::AsyncGate>> gates;
      for (const std::unique_ptr<ReadyChapter>& chapter : ahead) {
        if (!chapter || !chapter->turn) continue;
        for (auto& gate : chapter->turn->runningAnswers()) gates.push_back(std::move(gate));
      }
      return gates;
    };
    ChapterEnv env;
    env.dao = shared->dao;
    env.paths = shared->paths;
    env.token = token;
    env.lanes = lanesFor(*chapter, chapters);
    env.decoder = decoder.get();
    env.blocks = std::make_shared<ProgressBlock>();
    env.guard = chapter->guard.get();
    env.hold = sink.hold;
    env.clock = shared->parts.clock;
    if (QPointer<services::Registry> views = shared->parts.views) {
      env.transcriptWritten = [views](const QString& id, int index) {
        if (views) transcripts::chapterTranscriptsChanged(*views, id, {index});
      };
    }
    chapter->turn = std::make_unique<ChapterTurn>(std::move(job), std::move(hooks), std::move(env));
    QCoro::Task<void> preparing = chapter->turn->prepare();
    co_await std::move(preparing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QCoro::Task<void> closing = lease->close();
    co_await std::move(closing);
    QCoro::Task<void> releasing = releaseFile(chapter->leasePath, embedded);
    co_await std::move(releasing);
    std::rethrow_exception(failure);
  }
  co_return chapter;
}

// The run's first chapters in scope, made ready with their first windows
// decoding, as many as give a window to each of `lanes` lanes: at most one
// chapter for each lane. It stops at a chapter that cannot be made ready now
// (its turn tries again and reports why).
QCoro::Task<void> BookRun::readyOpening(const db::Book& book, const std::vector<RunChapter>& chapters,
                                        const std::optional<audio::ChapterTimeline>& timeline, int lanes) {
  int windows = 0;
  int after = -1;
  while (windows < lanes && static_cast<int>(ahead.size()) < lanes) {
    const int ordinal = followingInScope(chapters, after);
    if (ordinal >= static_cast<int>(chapters.size()) || token->cancelled()) co_return;
    std::unique_ptr<ReadyChapter> made;
    try {
      QCoro::Task<std::unique_ptr<ReadyChapter>> making = ready(book, chapters, ordinal, timeline);
      made = co_await std::move(making);
    } catch (...) {
      made.reset();
    }
    if (!made) co_return;
    made->turn->decodeEarly();
    if (!made->turn->sentAll()) windows += std::max(made->turn->windowsLeft(), 1);
    ahead.push_back(std::move(made));
    after = ordinal;
  }
}

int BookRun::followingInScope(const std::vector<RunChapter>& chapters, int ordinal) const {
  int following = ordinal + 1;
  while (following < static_cast<int>(chapters.size()) && scope &&
         !scope->count(chapters[static_cast<std::size_t>(following)].index)) {
    ++following;
  }
  return following;
}

// While the chapter at `ordinal` ends, the next one in the run's scope is
// made ready and takes the lanes it leaves free. Once a chapter has all its
// windows sent, the chapter after it is made ready and takes the lanes still
// free, or, when none is, decodes its first window for the next lane that
// frees, and the chapters after it do the same until there are windows
// decoded for every lane: at most one chapter ahead for each lane running
// and one for each lane to free, so a book of chapters shorter than the
// lanes can take keeps every lane busy and no lane waits for a decode.
// Nothing here is reported: a chapter that cannot be made ready now is tried
// again at its turn, which reports what fails.
QCoro::Task<void> BookRun::lookAhead(const db::Book& book, const std::vector<RunChapter>& chapters, int ordinal,
                                     const std::optional<audio::ChapterTimeline>& timeline, int freeLanes) {
  int free = freeLanes;
  int after = ordinal;
  bool full = false;
  int waiting = 0;  // windows decoded for the lanes that free next
  for (std::size_t i = 0;; ++i) {
    const int following = followingInScope(chapters, after);
    if (following >= static_cast<int>(chapters.size()) || token->cancelled() || engineLost()) co_return;
    if (i == ahead.size()) {
      // A chapter whose early windows were answered holds no lane but still
      // waits for its turn: without this bound each turn of a book of short
      // chapters would make more chapters ready than it takes, and every one
      // still to come would end up ready, its file decoded, at once.
      const int lanesNow = std::max(crew->capacity(), 1);
      if (static_cast<int>(i) >= 2 * lanesNow) co_return;
      if (!full && i > 0 && static_cast<int>(i) >= lanesNow) co_return;
      std::unique_ptr<ReadyChapter> made;
      try {
        QCoro::Task<std::unique_ptr<ReadyChapter>> making = ready(book, chapters, following, timeline);
        made = co_await std::move(making);
      } catch (...) {
        made.reset();
      }
      ahead.push_back(std::move(made));
    }
    ReadyChapter* chapter = ahead[i].get();
    if (!chapter || chapter->ordinal != following) co_return;
    if (full) {
      // Every lane is taken: the chapter waits for the next free one with
      // its first window decoded (for a file, the whole file).
      chapter->turn->decodeEarly();
      if (!chapter->turn->sentAll()) {
        const int windows = chapter->turn->windowsLeft();
        waiting += windows;
        if (windows == 0 || waiting >= crew->capacity()) co_return;
      }
      after = following;
      continue;
    }
    free -= chapter->turn->running();
    if (free > 0) {
      QCoro::Task<int> sending = chapter->turn->sendEarly(free);
      free -= co_await std::move(sending);
    }
    if (chapter->turn->running() == 0 && !chapter->turn->sentAll()) {
      // No lane for it yet: its first window decodes meanwhile.
      chapter->turn->decodeEarly();
    }
    if (!chapter->turn->sentAll()) co_return;
    full = free <= 0;
    after = following;
  }
}

// A chapter made ready whose turn never came: what it sent early is waited
// out and its lease closed.
QCoro::Task<void> BookRun::abandon(std::unique_ptr<ReadyChapter> chapter, bool embedded) {
  if (!chapter) co_return;
  QCoro::Task<void> settling = chapter->turn->abandon();
  co_await std::move(settling);
  QCoro::Task<void> closing = chapter->lease->close();
  co_await std::move(closing);
  QCoro::Task<void> releasing = releaseFile(chapter->leasePath, embedded);
  co_await std::move(releasing);
}

QCoro::Task<void> BookRun::abandonAhead(bool embedded) {
  while (!ahead.empty()) {
    std::unique_ptr<ReadyChapter> chapter = std::move(ahead.front());
    ahead.pop_front();
    QCoro::Task<void> abandoning = abandon(std::move(chapter), embedded);
    co_await std::move(abandoning);
  }
}

QCoro::Task<void> BookRun::dropAhead() {
  for (const std::unique_ptr<ReadyChapter>& chapter : ahead) {
    if (!chapter || !chapter->turn) continue;
    QCoro::Task<void> dropping = chapter->turn->dropEarly();
    co_await std::move(dropping);
  }
}

// False when the run ends here.
QCoro::Task<bool> BookRun::chapter(const db::Book& book, const std::vector<RunChapter>& chapters, int ordinal,
                                   const std::optional<audio::ChapterTimeline>& timeline) {
  const RunChapter& entry = chapters[static_cast<std::size_t>(ordinal)];
  const bool embedded = timeline && timeline->topology() == audio::AudioTopology::embeddedTimeline;
  const bool withSource = entry.sourceId && !entry.sourceId->isEmpty();
  // The chapter's own entry ahead, if any; entries before it are stale.
  std::unique_ptr<ReadyChapter> current;
  while (!ahead.empty() && !current && (!ahead.front() || ahead.front()->ordinal <= ordinal)) {
    std::unique_ptr<ReadyChapter> entry = std::move(ahead.front());
    ahead.pop_front();
    if (entry && entry->ordinal == ordinal) {
      current = std::move(entry);
    } else {
      QCoro::Task<void> abandoning = abandon(std::move(entry), embedded);
      co_await std::move(abandoning);
    }
  }
  std::optional<QString> unavailable;
  std::exception_ptr failure;
  bool goOn = true;
  try {
    if (!current) {
      QCoro::Task<std::unique_ptr<ReadyChapter>> making = ready(book, chapters, ordinal, timeline);
      current = co_await std::move(making);
    }
    ledger.beginChapter();
    QCoro::Task<void> transcribing = current->turn->run(chapterBaseMs);
    co_await std::move(transcribing);

    if (token->cancelled()) {
      goOn = false;
    } else {
      ledger.finishChapter();
      audio::AudioSourceAccessState state = audio::AudioSourceAccessState::available;
      if (withSource) {
        QCoro::Task<audio::AudioSourceAccessState> verifying =
            shared->resolver->verifyLeaseUnchanged(entry.sourceId, current->lease);
        state = co_await std::move(verifying);
      }
      if (state == audio::AudioSourceAccessState::changed) {
        covered.erase(entry.index);
        deleteChapterTranscriptFiles(*shared->paths, bookId, entry.index);
        report(TranscribeProgress::chapterError(QString::fromUtf8(progress_text::kFileChanged), earlierShare(),
                                              entry.index));
        ++changedFiles;
        chaptersLeftOut = true;
      } else if (engineLost() || token->cancelled()) {
        goOn = false;
      } else {
        chapterBaseMs += entry.durationMs;
      }
    }
  } catch (const audio::AudioSourceResolutionException& error) {
    unavailable = error.message();
  } catch (...) {
    failure = std::current_exception();
  }
  if (unavailable) {
    report(TranscribeProgress::chapterError(*unavailable, earlierShare(), entry.index));
    ++unavailableFiles;
    chaptersLeftOut = true;
  }
  if (current && current->lease) {
    QCoro::Task<void> closing = current->lease->close();
    co_await std::move(closing);
    // The next chapter may read the same file (an embedded timeline).
    QCoro::Task<void> releasing = releaseFile(current->leasePath, embedded);
    co_await std::move(releasing);
  }
  if (failure) std::rethrow_exception(failure);
  co_return goOn;
}

// ---- the end ----

QCoro::Task<void> BookRun::finish(const std::vector<RunChapter>& chapters) {
  if (ledger.anyIncomplete || chaptersLeftOut) {
    qint64 coveredMs = 0;
    for (const auto& [index, ms] : covered) coveredMs += ms;
    TranscribeProgress event = TranscribeProgress::error(
        incompleteRunMessage(ledger.anyIncomplete && ledger.onlyRedoLeft, changedFiles, decodeFailed, chaptersLeftOut,
                             unavailableFiles),
        transcriptionProgressForMilliseconds(coveredMs, bookTotalMs));
    event.compatibleCopySuggested = decodeFailed;
    event.wordsProcessed = heardWords;
    report(std::move(event));
    co_return;
  }
  const int first = chapters.empty() ? 0 : chapters.front().index;
  QCoro::Task<void> marking =
      transcripts::markTranscriptComplete(*shared->dao, bookId,
                                          transcripts::chapterTranscriptFile(*shared->paths, bookId, first));
  co_await std::move(marking);
  report(TranscribeProgress::done(heardWords));
}

// ---- the service ----

TranscriptionService::TranscriptionService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<ModelManager> models,
                                           std::shared_ptr<audio::AudioSourceResolver> resolver,
                                           std::shared_ptr<audioingest::LocalAudioInspectionService> inspection,
                                           std::shared_ptr<const storage::AppPaths> paths,
                                           std::shared_ptr<audioingest::AudioProcessingLease> lease, Parts parts)
    : shared_(std::make_shared<Shared>()) {
  if (!lease) throw std::invalid_argument("Transcription needs the audio processing lease it runs in.");
  if (!parts.engine) parts.engine = std::make_shared<DesktopEngine>();
  if (!parts.chooseEngine) {
    parts.chooseEngine = [engine = parts.engine](EngineModel model) { return engine->chooseFor(model); };
  }
  if (!parts.clock) parts.clock = clock::systemClock();
  if (!parts.startCrew) {
    parts.startCrew = [clock = parts.clock, engine = std::weak_ptr<DesktopEngine>(parts.engine)](
                          DesktopEngineChoice choice, TranscribeCancelToken& token, QString language,
                          QString modelPath) {
      MarkCardUnhealthy mark = [engine](const QString& reason, const QString& device) {
        if (const auto e = engine.lock()) e->markGpuUnhealthy(reason, device);
      };
      return DesktopCrew::forBook(std::move(choice), token, std::move(language), std::move(modelPath), clock,
                                  std::move(mark));
    };
  }
  if (!parts.freeDiskBytes) parts.freeDiskBytes = [](const QString& path) { return platform::freeDiskBytes(path); };
  shared_->dao = std::move(dao);
  shared_->models = std::move(models);
  shared_->resolver = std::move(resolver);
  shared_->inspection = std::move(inspection);
  shared_->paths = std::move(paths);
  shared_->lease = std::move(lease);
  shared_->parts = std::move(parts);
}

TranscriptionService::~TranscriptionService() = default;

std::shared_ptr<TranscriptionService::ProgressStream> TranscriptionService::transcribeBook(
    QString bookId, std::shared_ptr<TranscribeCancelToken> token, bool captionSounds,
    std::optional<std::set<int>> chapterScope, EngineModel model, BeforeStart beforeStart) {
  auto run = std::make_shared<BookRun>();
  run->shared = shared_;
  run->bookId = std::move(bookId);
  run->token = token;
  run->captionSounds = captionSounds;
  run->scope = std::move(chapterScope);
  run->model = model;
  run->beforeStart = std::move(beforeStart);
  ProgressStream::Open open = [run](ProgressStream::Sink sink) -> QCoro::Task<void> {
    run->sink = std::move(sink);
    QCoro::Task<void> running = run->run();
    co_await std::move(running);
  };
  return ProgressStream::create(shared_->lease, std::move(open), [token] { token->cancel(); });
}

QString TranscriptionService::incompleteRunMessage(bool awaitsRedo, int changedFiles, bool decodeFailed,
                                                   bool chaptersLeftOut, int unavailableFiles) {
  return whisper::incompleteRunMessage(awaitsRedo, changedFiles, decodeFailed, chaptersLeftOut, unavailableFiles);
}

QString TranscriptionService::languageFor(EngineModel model) {
  return model == EngineModel::multilingual ? QStringLiteral("auto") : QStringLiteral("en");
}

const services::Provider<std::shared_ptr<TranscriptionService>> transcriptionServiceProvider{
    "transcriptionServiceProvider", [](services::Ref& ref) {
      TranscriptionParts parts;
      parts.views = &ref.registry();
      parts.engine = ref.read(desktopEngineProvider);
      return std::make_shared<TranscriptionService>(
          ref.watch(db::bookDaoProvider), ref.watch(modelManagerProvider), ref.watch(audio::audioSourceResolverProvider),
          ref.watch(audioingest::localAudioInspectionServiceProvider), ref.read(storage::appPathsProvider),
          ref.read(audioingest::audioProcessingLeaseProvider), std::move(parts));
    }};

}  // namespace vn::whisper
