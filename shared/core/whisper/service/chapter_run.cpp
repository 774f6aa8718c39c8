// The chapter loop of a book run.
#include "shared/core/whisper/service/chapter_run.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_inspection_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/transcripts/alignment_pipeline.h"
#include "shared/core/transcripts/closing_phrases.h"
#include "shared/core/transcripts/normalize_chunk_words.h"
#include "shared/core/transcripts/repetition_guard.h"
#include "shared/core/transcripts/skipped_stretch.h"
#include "shared/core/transcripts/sound_captions.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_file_writer.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/transcript_validity.h"
#include "shared/core/transcripts/word_values.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/crew/awake_wait.h"
#include "shared/core/whisper/crew/piece_lanes.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/decoder/audio_decoder.h"
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/service/chapter_windows.h"
#include "shared/core/whisper/service/pieces_in_flight.h"

#include <QFile>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vn::whisper {

namespace {

using diagnostics::AppLog;
using transcripts::TranscriptCoverage;
using transcripts::TranscriptRange;
using transcripts::TranscriptRanges;
using transcripts::TranscriptWords;
using whisperdecoder::DecodedAudioChunk;

// Transcribes one chapter window by window, keeping its transcript file and its coverage file in
// step. prepare must come first: it reads what is stored and plans the windows. sendEarly and
// decodeEarly may then start work ahead, and turn runs the loop, where window gets the samples,
// sends them, waits and passes the words to answered, which merges and writes them. Windows
// numbered from planned_ upwards are second tries taken from redo_. pieces_ holds what is in
// flight, and settle ends it on every way out. ChapterTurn is the outer handle and keeps the run
// alive across awaits.
constexpr qint64 kStallMs = 300000;
// A longer gap between two polls is not added to a piece's waiting time, so time the process spent
// suspended does not make a piece look stalled. Polls come about 300 ms apart: a gap of 900
// counts, one of 5000 does not.
constexpr qint64 kUncountedGapMs = 1200;
constexpr auto kPollEvery = std::chrono::milliseconds(300);
constexpr auto kStalledAnswerWait = std::chrono::milliseconds(30000);
// The longest last window that may decode to nothing and still count as done; at 251 ms it is
// marked failed instead.
constexpr qint64 kEmptyTailMs = 250;
constexpr int kFailuresInARow = 3;
constexpr int kRedoRounds = 3;
constexpr int kGivenUpRuns = transcripts::FailedAttempt::kGivenUpRuns;

// True when one of `gates` opens within `limit` on `clock`; false when the
// limit passes first.
QCoro::Task<bool> firstOf(std::shared_ptr<clock::Clock> clock, std::vector<std::shared_ptr<async::AsyncGate>> gates,
                          std::chrono::milliseconds limit) {
  const auto anyOpen = [&gates] {
    return std::any_of(gates.begin(), gates.end(), [](const auto& gate) { return gate->isOpen(); });
  };
  // With a gate already open there is nothing to wait for, so no connections are made.
  if (anyOpen()) co_return true;
  // One gate of our own that every awaited gate opens; the connections end
  // with it.
  const auto either = std::make_shared<async::AsyncGate>();
  for (const auto& gate : gates) {
    QObject::connect(gate.get(), &async::AsyncGate::done, either.get(), &async::AsyncGate::open);
  }
  QCoro::Task<bool> waiting = waitWall(std::move(clock), either, limit);
  co_await std::move(waiting);
  // The gates are asked again, so a wait that ended for any other reason is not taken for an
  // answer.
  co_return anyOpen();
}

TranscriptWords wordsOf(const std::vector<PieceWord>& words) {
  TranscriptWords out;
  out.reserve(words.size());
  for (const PieceWord& word : words) {
    transcripts::TranscriptWord json;
    json["w"] = word.w.toStdString();
    json["s"] = word.s;
    json["e"] = word.e;
    json["c"] = word.c;
    out.push_back(std::move(json));
  }
  return out;
}

QString rangeText(qint64 s, qint64 e) { return QString::number(s) + QLatin1Char('-') + QString::number(e) + "ms"; }

// A decode in flight for a window ahead of the current one.
struct Prefetch {
  // -1 means that no decode is held; no window has that number.
  int index = -1;
  // Copies of the promise share one result, so a copy can be awaited after this slot has been
  // cleared or replaced.
  std::optional<async::Promise<std::optional<DecodedAudioChunk>>> value;
};

}  // namespace

class ChapterRun {
 public:
  ChapterRun(ChapterJob job, ChapterHooks hooks, ChapterEnv env)
      : job_(std::move(job)), hooks_(std::move(hooks)), env_(std::move(env)) {
    if (!env_.clock) env_.clock = clock::systemClock();
    if (!env_.transcriptWritten) env_.transcriptWritten = [](const QString&, int) {};
  }

  QCoro::Task<void> prepare();
  bool startsPlainly() const;
  bool sentAll() const;
  int windowsLeft() const;
  int running() const { return pieces_ ? pieces_->running() : 0; }
  std::vector<std::shared_ptr<async::AsyncGate>> runningAnswers() const;
  void decodeEarly();
  QCoro::Task<int> sendEarly(int pieces);
  QCoro::Task<void> dropEarly();
  QCoro::Task<void> turn(qint64 chapterBaseMs);
  QCoro::Task<void> settle();

 private:
  // Tells loop how to go on: next moves to the following window, again repeats the same one, leave
  // stops and still runs finish, end stops without it. From awaitAnswer, again means that the
  // answer has arrived.
  enum class Step { next, again, end, leave };

  QCoro::Task<void> loop();
  void resume();
  void reportComplete();
  QCoro::Task<void> offerLanes(int k, bool awaitedOpen);
  void planRedoCarriedOver();
  AudioChunkWindow windowFor(int k) const;
  bool isRedo(int k) const { return !streamed_ && k >= planned_; }
  // With 10 planned windows and 2 redo ranges the count is 12, and windows 10 and 11 are the redo
  // ones. It grows while the loop runs, as answered and endRedoRound add ranges.
  int windowCount() const { return planned_ + static_cast<int>(redo_.size()); }
  qint64 chapterTotal() const { return streamed_ ? (cursor_.totalMs() ? *cursor_.totalMs() : kProvisionalTotalMs) : d_; }

  QCoro::Task<std::optional<DecodedAudioChunk>> decodeChunkSafe(int k);
  void startPrefetch(int k);
  QCoro::Task<std::optional<DecodedAudioChunk>> chunkFor(int k, const Piece& piece);
  QCoro::Task<Step> window(int k);
  QCoro::Task<Step> awaitAnswer(int k, const AudioChunkWindow& w);
  QCoro::Task<void> pollWait(int k, Piece piece);
  bool lastSent(int k) const;
  QCoro::Task<Step> failedPiece(int k, const AudioChunkWindow& w, const Piece& piece, const QString& error);
  QCoro::Task<Step> answered(int k, const AudioChunkWindow& w, const DecodedAudioChunk& chunk, bool ended,
                             const std::vector<PieceWord>& raw);
  QCoro::Task<void> topUp(int k, const TranscriptCoverage& coverage, const TranscriptRanges& pending,
                          bool awaitedOpen);
  QCoro::Task<bool> sendAhead(int i);
  bool settleRound();
  QCoro::Task<std::optional<bool>> endRedoRound();
  QCoro::Task<void> finish();

  QCoro::Task<bool> canPersist();
  QCoro::Task<void> removeIfDeleted(QString file);
  QCoro::Task<bool> writeTranscript();
  QCoro::Task<bool> writeState();
  QCoro::Task<bool> write(QString target, QByteArray text);

  double shown(qint64 positionMs);
  void report(TranscribeProgress event) { hooks_.report(std::move(event)); }
  TranscribeProgress chapterEvent(const char* stageWord, QString message, qint64 positionMs);
  void coverageChanged() {
    if (hooks_.onCoverage) hooks_.onCoverage(coverage_);
  }

  ChapterJob job_;
  ChapterHooks hooks_;
  ChapterEnv env_;
  // Null until prepare has run, which is why running, runningAnswers, dropEarly and settle test
  // it.
  std::unique_ptr<PiecesInFlight> pieces_;

  QString transcriptPath_;
  QString statePath_;
  qint64 d_ = 0;
  bool streamed_ = false;
  std::vector<qint64> bounds_;
  int planned_ = 0;
  StreamingAudioChunkCursor cursor_;
  // The empty coverage this run would start from, kept so that prepare can return to it when
  // resuming throws.
  TranscriptCoverage fresh_;
  TranscriptCoverage coverage_;
  TranscriptWords words_;
  // Only ever appended to: a range's place here gives its window number, so removing one would
  // shift the windows after it.
  TranscriptRanges redo_;
  // Stretches skipped in a first pass, or in a redo that still heard something. settleRound
  // consumes them together with holes_, the stretches of redos that heard nothing.
  TranscriptRanges redone_;
  TranscriptRanges holes_;
  // Skipped stretches of redos that did hear words. endRedoRound gives another try only to failed
  // parts that overlap one of these.
  TranscriptRanges heardRedo_;
  int rounds_ = 0;
  // Set when trimming has changed words_ since the transcript was last written; endRedoRound or
  // finish then writes it again.
  bool dirty_ = false;
  bool partialMarked_ = false;
  bool fingerprintResolved_ = false;
  Prefetch prefetch_;
  // Every decode started ahead, so none outlives the chapter.
  std::vector<async::Promise<std::optional<DecodedAudioChunk>>> decodes_;
  double shown_ = 0;
  // Failed answers in a row. Decode failures and stalled pieces do not add to it.
  int failures_ = 0;
  int first_ = 0;
  Piece current_;  // the piece whose answer is not used yet
  bool streamEnded_ = false;
  bool prepared_ = false;
  bool complete_ = false;   // found complete on disk; reported at its turn
  bool announced_ = false;  // its first window's decode event was sent
};

// Places the chapter's position within the whole book and never goes back. With a base of 600000,
// a position of 300000 and a total of 3600000 the ratio is 0.25 before normalizing; a later,
// smaller value still shows the higher one. A book total of 0 gives 0.
double ChapterRun::shown(qint64 positionMs) {
  const double value = job_.bookTotalMs > 0
                           ? normalizeTranscriptionProgress(static_cast<double>(job_.chapterBaseMs + positionMs) /
                                                            static_cast<double>(job_.bookTotalMs))
                           : 0.0;
  shown_ = std::max(shown_, value);
  return shown_;
}

TranscribeProgress ChapterRun::chapterEvent(const char* stageWord, QString message, qint64 positionMs) {
  TranscribeProgress event;
  event.stage = QString::fromUtf8(stageWord);
  event.message = std::move(message);
  event.progress = shown(positionMs);
  event.chapterIndex = job_.chapterIndex;
  return event;
}

// ---- persisting ----

QCoro::Task<bool> ChapterRun::canPersist() {
  if (env_.token->cancelled()) co_return false;
  bool present = false;
  try {
    QCoro::Task<std::optional<db::Book>> finding = env_.dao->findById(job_.bookId);
    present = (co_await std::move(finding)).has_value();
  } catch (...) {
    // A lookup that fails counts as a missing book, so nothing is written while the answer is
    // unknown.
    present = false;
  }
  co_return present;
}

QCoro::Task<void> ChapterRun::removeIfDeleted(QString file) {
  bool gone = false;
  try {
    QCoro::Task<std::optional<db::Book>> finding = env_.dao->findById(job_.bookId);
    gone = !(co_await std::move(finding)).has_value();
  } catch (...) {
    // Here a failed lookup counts as a book that is still there, the reverse of canPersist,
    // because a wrong guess would delete its files.
    gone = false;
  }
  if (gone) QFile::remove(file);
}

QCoro::Task<bool> ChapterRun::write(QString target, QByteArray text) {
  transcripts::PersistChecks checks;
  // Both checks use this object, which is sound because the write is awaited before this method
  // returns.
  checks.mayPersist = [this] { return canPersist(); };
  checks.removeIfDeleted = [this](QString file) { return removeIfDeleted(std::move(file)); };
  QCoro::Task<bool> writing = transcripts::writeTranscriptFile(std::move(target), std::move(text), std::move(checks));
  co_return co_await std::move(writing);
}

QCoro::Task<bool> ChapterRun::writeTranscript() {
  QByteArray text = transcripts::encodeTranscriptLines(transcripts::AlignmentPipeline::regroup(words_));
  QCoro::Task<bool> writing = write(transcriptPath_, std::move(text));
  const bool ok = co_await std::move(writing);
  // The hook is called whether the write answered true or false.
  env_.transcriptWritten(job_.bookId, job_.chapterIndex);
  co_return ok;
}

QCoro::Task<bool> ChapterRun::writeState() {
  QCoro::Task<bool> writing = write(statePath_, transcripts::encodeCoverage(coverage_));
  co_return co_await std::move(writing);
}

// ---- start and resume ----

AudioChunkWindow ChapterRun::windowFor(int k) const {
  if (streamed_) return cursor_.next();
  // There is one bound more than there are windows. With bounds 0, 30000 and 50000, window 1
  // starts at 30000 and lasts 20000; window 2 would be the first entry of redo_.
  if (k < planned_) return {bounds_[k], bounds_[k + 1] - bounds_[k]};
  const TranscriptRange& range = redo_[static_cast<std::size_t>(k - planned_)];
  return {range.startMs, range.lengthMs()};
}

// Takes the stored coverage and words when they belong to this audio; a
// chapter complete already is only marked so, its event waits for its turn.
// Throws on a bad transcript.
void ChapterRun::resume() {
  if (!transcripts::isTranscriptJsonValidNow(transcriptPath_, d_)) {
    throw std::runtime_error("Transcript payload is malformed.");
  }
  const auto state = transcripts::readJsonFile(statePath_, transcripts::kMaxStateFileBytes);
  if (!state) throw std::runtime_error("Transcript state is unreadable.");
  const TranscriptCoverage stored = TranscriptCoverage::fromJson(*state);
  const qint64 end = job_.chapterStartMs + d_;
  // When the stored state describes other audio, coverage_ stays fresh and words_ stays empty, so
  // the chapter starts over without an error.
  if (stored.matches(job_.canonicalFingerprint, end, job_.chapterStartMs, d_, job_.sourceFingerprint, job_.topology)) {
    coverage_ = stored;
    const auto lines = transcripts::readJsonFile(transcriptPath_, transcripts::kMaxTranscriptFileBytes);
    if (lines && lines->is_array()) {
      for (const auto& line : *lines) {
        // The file groups words into lines; they are flattened here and grouped again at each
        // write.
        if (!line.is_array()) continue;
        for (const auto& word : line) words_.push_back(transcripts::TranscriptWord(word));
      }
    }
  }
  if (coverage_.isComplete() && d_ > 0) {
    complete_ = true;
    return;
  }
  // The transcript is written before the state: words of a window whose
  // state never got written lie outside the completed ranges.
  std::erase_if(words_, [this](const auto& word) { return !coverage_.coversPoint(transcripts::wordMs(word, "s")); });
  // Finds the first window not covered in full: with windows 0 to 2 covered it becomes 3. If all
  // are covered and the chapter is still incomplete, it stays 0 and window passes over them one by
  // one.
  first_ = 0;
  for (int k = 0; k < planned_; ++k) {
    const AudioChunkWindow w = windowFor(k);
    if (!coverage_.covers(w.startMs, w.endMs())) {
      first_ = k;
      break;
    }
  }
}

void ChapterRun::reportComplete() {
  const int heard = transcripts::countHeardWords(words_);
  if (hooks_.onWords) hooks_.onWords(heard);
  coverageChanged();
  TranscribeProgress event;
  event.stage = QString::fromUtf8(stage::kTranscribe);
  event.message = QString::fromUtf8(progress_text::kSkippingCompleted);
  // The base must be the one turn has just stored; prepare may run before it is final, which is
  // one reason this event waits.
  event.progress = transcriptionProgressForMilliseconds(job_.chapterBaseMs + d_, job_.bookTotalMs);
  event.transcriptUpdated = true;
  event.wordsProcessed = heard;
  event.chapterIndex = job_.chapterIndex;
  report(std::move(event));
}

// Turns failed attempts of earlier runs into redo windows, leaving out those tried too often. Only
// the parts still uncovered are added, so audio heard since is not run again.
void ChapterRun::planRedoCarriedOver() {
  for (const auto& attempt : coverage_.failedAttempts) {
    if (attempt.runs >= kGivenUpRuns) continue;
    for (const auto& part : uncovered(coverage_, attempt.startMs, attempt.endMs)) redo_.push_back(part);
  }
}

// Reads what an earlier run left and plans the windows; reports nothing and
// writes nothing, so it may run before the chapter's turn.
QCoro::Task<void> ChapterRun::prepare() {
  const auto transcript = transcripts::chapterTranscriptFile(*env_.paths, job_.bookId, job_.chapterIndex);
  const auto state = transcripts::chapterStateFile(*env_.paths, job_.bookId, job_.chapterIndex);
  if (!transcript || !state) throw std::invalid_argument("The book id cannot name transcript files.");
  transcriptPath_ = *transcript;
  statePath_ = *state;

  d_ = job_.durationMs;
  streamed_ = d_ < 1;
  bounds_ = windowBoundaries(d_);
  // An unknown length has no planned windows; the cursor then supplies each window in turn.
  planned_ = streamed_ ? 0 : static_cast<int>(bounds_.size()) - 1;
  const qint64 total = streamed_ ? kProvisionalTotalMs : d_;
  fresh_ = TranscriptCoverage::empty(job_.canonicalFingerprint, job_.chapterStartMs + total, job_.chapterStartMs,
                                     job_.sourceFingerprint, job_.topology, total);
  coverage_ = fresh_;

  if (!streamed_ && QFile::exists(transcriptPath_) && QFile::exists(statePath_)) {
    try {
      resume();
    } catch (const std::exception& error) {
      AppLog::error(QStringLiteral("transcribe-resume"), error);
      // resume can throw after it has already taken coverage or words, so both are reset together.
      // Keeping one without the other would claim audio whose words are lost.
      coverage_ = fresh_;
      words_.clear();
      first_ = 0;
    }
  }
  // Completed ranges beside an existing transcript mean that the book row need not be marked again
  // after the first window.
  partialMarked_ = QFile::exists(transcriptPath_) && !coverage_.completedRanges.empty();
  if (!streamed_ && !complete_) planRedoCarriedOver();

  PiecesInFlight::Callbacks callbacks;
  callbacks.onLanesDead = hooks_.onLanesDead;
  // The callbacks hold their own reference to the token and do not refer to this run.
  callbacks.bindProgress = [token = env_.token](qint64 block, std::function<void()> cancel) {
    token->bindProgress(block, std::move(cancel));
  };
  callbacks.unbindProgress = [token = env_.token](qint64 block) { token->unbindProgress(block); };
  pieces_ = std::make_unique<PiecesInFlight>(*env_.lanes, env_.blocks, job_.captionSounds, std::move(callbacks),
                                             [clock = env_.clock] { return clock->nowMs(); });
  prepared_ = true;
  // The body awaits nothing, so this statement is what makes the function a coroutine.
  co_return;
}

// Only a plain start is run ahead of its turn: a chapter of known length,
// not complete, with no redo carried over from an earlier run.
bool ChapterRun::startsPlainly() const {
  return prepared_ && !streamed_ && !complete_ && redo_.empty() && first_ < planned_;
}

// Before its turn: nothing is left for the lanes to do early, as the chapter
// is complete already or every planned window has been sent.
bool ChapterRun::sentAll() const {
  if (!prepared_) return false;
  if (complete_) return true;
  // Pieces are queued in window order, so the last one has the highest number.
  return startsPlainly() && !pieces_->ahead.empty() && pieces_->ahead.back()->chunk == planned_ - 1;
}

int ChapterRun::windowsLeft() const {
  if (!startsPlainly()) return 0;
  // With 10 planned windows, a start at 4 and 2 already ahead, 4 are left.
  return std::max(0, planned_ - first_ - static_cast<int>(pieces_->ahead.size()));
}

// Before its turn: its first window decodes (for a file, the whole file into
// the decoder's cache) while the chapter before it ends.
void ChapterRun::decodeEarly() {
  if (startsPlainly() && prefetch_.index < 0 && pieces_->ahead.empty()) startPrefetch(first_);
}

// Before its turn, while the chapter before it ends: its first windows go to
// lanes that would otherwise wait. A chapter whose source is looked at after
// its first window sends that window alone.
QCoro::Task<int> ChapterRun::sendEarly(int pieces) {
  if (!startsPlainly()) co_return 0;
  // Until the source has been looked at, one window is the limit, because the fingerprint stored
  // with the coverage may still change.
  const int limit = hooks_.resolveFingerprint && !fingerprintResolved_ ? 1 : planned_;
  int sent = 0;
  while (sent < pieces && static_cast<int>(pieces_->ahead.size()) < limit) {
    const int i = pieces_->ahead.empty() ? first_ : pieces_->ahead.back()->chunk + 1;
    if (i >= planned_) break;
    const AudioChunkWindow w = windowFor(i);
    // Stops at a covered window instead of stepping over it; the turn itself sorts out what
    // follows.
    if (coverage_.covers(w.startMs, w.endMs())) break;
    if (prefetch_.index == i && prefetch_.value) {
      // The early decode of this window.
      const auto value = *prefetch_.value;
      QCoro::Task<std::optional<DecodedAudioChunk>> waiting = value.wait();
      std::optional<DecodedAudioChunk> chunk = co_await std::move(waiting);
      if (!chunk || chunk->samples.empty() || env_.token->cancelled() || (hooks_.engineLost && hooks_.engineLost())) {
        break;  // left as the prefetch its turn takes
      }
      // The slot is cleared because the samples now travel with the piece; chunkFor would
      // otherwise find a stale decode.
      prefetch_ = {};
      pieces_->ahead.push_back(pieces_->send(i, w.startMs, w.durationMs, std::move(*chunk)));
    } else {
      QCoro::Task<bool> sending = sendAhead(i);
      if (!co_await std::move(sending)) break;
    }
    ++sent;
  }
  co_return sent;
}

QCoro::Task<void> ChapterRun::dropEarly() {
  if (!pieces_) co_return;
  QCoro::Task<void> dropping = pieces_->dropAhead();
  co_await std::move(dropping);
}

QCoro::Task<void> ChapterRun::turn(qint64 chapterBaseMs) {
  // The base depends on the chapters before this one, so it arrives only now; prepare reports
  // nothing and does not need it.
  job_.chapterBaseMs = chapterBaseMs;
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> checking = canPersist();
    if (co_await std::move(checking)) {
      if (complete_) {
        reportComplete();
      } else {
        QCoro::Task<void> looping = loop();
        co_await std::move(looping);
      }
    }
  } catch (...) {
    // A handler may not contain co_await, so the exception is kept, the pieces are settled outside
    // the handler, and only then is it thrown again.
    failure = std::current_exception();
  }
  QCoro::Task<void> settling = settle();
  co_await std::move(settling);
  if (failure) std::rethrow_exception(failure);
}

// Every way out settles the pieces: the unused current one and those ahead
// (sent early included) are cancelled and waited out; a decode still
// running ends first.
QCoro::Task<void> ChapterRun::settle() {
  if (pieces_) {
    // A piece already retired has been dealt with and must not be ended a second time.
    Piece open = current_ && !current_->retired ? current_ : nullptr;
    QCoro::Task<void> ending = pieces_->endTurn(open, false, false, true);
    co_await std::move(ending);
  }
  // The coroutine started by startPrefetch holds a bare pointer to this object, so every decode
  // has to finish before the run may be destroyed.
  for (const auto& decode : decodes_) {
    QCoro::Task<std::optional<DecodedAudioChunk>> decoding = decode.wait();
    co_await std::move(decoding);
  }
}

bool ChapterRun::lastSent(int k) const {
  // With 8 planned windows, window 5 current and 6 and 7 ahead, the highest sent is 7 and the
  // answer is true. Redo windows, numbered from 8, give true as well.
  const int last = pieces_->ahead.empty() ? k : std::max(k, pieces_->ahead.back()->chunk);
  return !streamed_ && last >= planned_ - 1;
}

std::vector<std::shared_ptr<async::AsyncGate>> ChapterRun::runningAnswers() const {
  std::vector<std::shared_ptr<async::AsyncGate>> gates;
  if (!pieces_) return gates;
  for (const Piece& piece : pieces_->ahead) {
    // Only pieces ahead are listed; a caller that also waits for the current piece adds its gate
    // itself, as pollWait does.
    if (!piece->answer.isCompleted()) gates.push_back(piece->answer.gate());
  }
  return gates;
}

// Once its last planned window is in flight, the chapter tells the book run
// how many lanes it leaves free.
QCoro::Task<void> ChapterRun::offerLanes(int k, bool awaitedOpen) {
  if (!hooks_.lanesFree || !lastSent(k)) co_return;
  // A piece whose answer came holds no lane, even before its words are used.
  const int busy = pieces_->running(awaitedOpen ? current_ : nullptr);
  // With room for 4 pieces and 1 still busy, 3 lanes are offered. The floor at 0 covers more
  // pieces running than there is room for.
  QCoro::Task<void> offering = hooks_.lanesFree(std::max(0, pieces_->capacity() - busy));
  co_await std::move(offering);
}

// ---- windows ----

QCoro::Task<std::optional<DecodedAudioChunk>> ChapterRun::decodeChunkSafe(int k) {
  const AudioChunkWindow w = windowFor(k);
  std::optional<DecodedAudioChunk> chunk;
  try {
    auto token = env_.token;
    // Window times count from the chapter's start while the decoder works on the input file: a
    // chapter at 600000 with a window at 30000 is read from 630000.
    QCoro::Task<DecodedAudioChunk> decoding = env_.decoder->decodeChunkWithTiming(
        job_.inputPath, job_.chapterStartMs + w.startMs, w.durationMs, [token] { return token->cancelled(); },
        env_.hold);
    chunk = co_await std::move(decoding);
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("transcribe-decode"), error);
    // A failed decode becomes an empty optional, so callers handle one kind of failure and a
    // prefetch can still complete its promise.
    chunk.reset();
  }
  co_return chunk;
}

void ChapterRun::startPrefetch(int k) {
  async::Promise<std::optional<DecodedAudioChunk>> promise;
  prefetch_ = {k, promise};
  // Listed before the decode starts, so settle waits for it even after prefetch_ has moved on to
  // another window.
  decodes_.push_back(promise);
  // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
  // first suspension, whereas parameters are copied into the coroutine's own frame. Nobody awaits
  // the returned task; the promise carries the result.
  [](ChapterRun* self, int index, async::Promise<std::optional<DecodedAudioChunk>> out) -> QCoro::Task<void> {
    QCoro::Task<std::optional<DecodedAudioChunk>> decoding = self->decodeChunkSafe(index);
    std::optional<DecodedAudioChunk> chunk = co_await std::move(decoding);
    out.complete(std::move(chunk));
  }(this, k, promise);
}

// Takes the samples from the piece already sent, else from a prefetch of this very window, else by
// decoding now, so a window is not decoded twice when its samples are at hand.
QCoro::Task<std::optional<DecodedAudioChunk>> ChapterRun::chunkFor(int k, const Piece& piece) {
  std::optional<DecodedAudioChunk> chunk;
  if (piece) {
    chunk = piece->decoded;
  } else if (prefetch_.index == k && prefetch_.value) {
    const auto value = *prefetch_.value;
    QCoro::Task<std::optional<DecodedAudioChunk>> waiting = value.wait();
    chunk = co_await std::move(waiting);
  } else {
    QCoro::Task<std::optional<DecodedAudioChunk>> decoding = decodeChunkSafe(k);
    chunk = co_await std::move(decoding);
  }
  // A prefetch for this window or an earlier one is used up; one for a later window stays.
  if (k >= prefetch_.index) prefetch_ = {};
  co_return chunk;
}

QCoro::Task<void> ChapterRun::loop() {
  int k = first_;
  while (true) {
    if (streamed_) {
      if (cursor_.totalMs()) break;
    } else if (k >= windowCount()) {
      QCoro::Task<std::optional<bool>> ending = endRedoRound();
      // No value means that a write was refused and the chapter stops as it is; false goes on to
      // finish; true means redo windows were added, and they begin exactly at the present k.
      const std::optional<bool> more = co_await std::move(ending);
      if (!more) co_return;
      if (!*more) break;
      continue;
    }
    QCoro::Task<Step> stepping = window(k);
    const Step step = co_await std::move(stepping);
    if (step == Step::end) co_return;
    if (step == Step::leave) break;
    if (step == Step::next) ++k;
  }
  QCoro::Task<void> finishing = finish();
  co_await std::move(finishing);
}

QCoro::Task<ChapterRun::Step> ChapterRun::window(int k) {
  AudioChunkWindow w = windowFor(k);
  const bool redo = isRedo(k);
  // A redo lies behind audio already passed, so its events show the chapter's end rather than its
  // own start.
  const qint64 shownStart = redo ? d_ : w.startMs;
  Piece piece;
  if (!pieces_->ahead.empty() && pieces_->ahead.front()->chunk == k) {
    piece = pieces_->ahead.front();
    pieces_->ahead.pop_front();
  }
  // A piece already sent is always used, and a streamed window is never skipped; any other window
  // is passed over when its audio is covered.
  if (!piece && !streamed_) {
    if (coverage_.covers(w.startMs, w.endMs())) co_return Step::next;
    // A planned window can be partly heard, with the rest waiting in redo_. If 30000 to 50000 is
    // covered and 50000 to 60000 is a redo range, the window 30000 to 60000 is skipped, and only
    // the missing part runs later.
    if (!redo && !redo_.empty()) {
      TranscriptCoverage pending = coverage_;
      for (const auto& range : redo_) pending = pending.markCompleted(range.startMs, range.endMs);
      if (pending.covers(w.startMs, w.endMs())) co_return Step::next;
    }
  }
  // A first window sent before the chapter's turn is still announced.
  if (!piece || !announced_) report(chapterEvent(stage::kDecode, decodeMessage(job_.ordinal, job_.count), shownStart));
  announced_ = true;
  // Recorded before the first await, so settle finds the piece if the run ends in between.
  current_ = piece;

  QCoro::Task<std::optional<DecodedAudioChunk>> getting = chunkFor(k, piece);
  const std::optional<DecodedAudioChunk> chunk = co_await std::move(getting);
  if (!chunk) {
    if (hooks_.onDecodeFailed) hooks_.onDecodeFailed();
    // A streamed chapter cannot go on, because the place of its next window depends on how much
    // audio this one gave.
    if (streamed_) {
      report(TranscribeProgress::chapterError(QString::fromUtf8(progress_text::kNotDecodable)));
      co_return Step::end;
    }
    coverage_ = coverage_.markFailed(w.startMs, w.endMs());
    QCoro::Task<bool> writing = writeState();
    if (!co_await std::move(writing)) co_return Step::end;
    coverageChanged();
    report(chapterEvent(stage::kTranscribe, QString::fromUtf8(progress_text::kRetrying), shownStart));
    co_return Step::next;
  }
  bool ended = false;
  if (streamed_) {
    ended = cursor_.accept(chunk->durationMs);
    streamEnded_ = ended;
    w.durationMs = chunk->durationMs;  // a streamed window ends where its audio does
    if (chunk->samples.empty()) {
      // A total above 0 means that the audio ended where this window began, so the chapter is
      // finished normally; otherwise there was no audio at all.
      if (cursor_.totalMs().value_or(0) != 0) co_return Step::leave;
      if (hooks_.onDecodeFailed) hooks_.onDecodeFailed();
      report(TranscribeProgress::chapterError(QString::fromUtf8(progress_text::kNoDecodableAudio)));
      co_return Step::end;
    }
  } else if (chunk->samples.empty()) {
    // Only the last planned window gets this allowance. A length rounded slightly too long leaves
    // a tail without samples, and marking it failed would keep the chapter from completing.
    if (!redo && k == planned_ - 1 && w.durationMs <= kEmptyTailMs) {
      AppLog::breadcrumb(QStringLiteral("transcribe: the last %1ms chunk decoded empty; end of file").arg(w.durationMs));
      coverage_ = coverage_.markCompleted(w.startMs, w.endMs());
      QCoro::Task<bool> writing = writeState();
      if (!co_await std::move(writing)) co_return Step::end;
      coverageChanged();
      co_return Step::next;
    }
    if (hooks_.onDecodeFailed) hooks_.onDecodeFailed();
    coverage_ = coverage_.markFailed(w.startMs, w.endMs());
    QCoro::Task<bool> writing = writeState();
    const bool written = co_await std::move(writing);
    if (written) coverageChanged();
    report(TranscribeProgress::chapterError(QString::fromUtf8(progress_text::kNotDecodable)));
    co_return Step::end;
  }
  // The decode may have taken long, so a lost engine and a cancel are both looked for before
  // anything is sent.
  if (hooks_.engineLost && hooks_.engineLost()) {
    pieces_->retireDead(piece);
    current_.reset();
    report(TranscribeProgress::paused());
    co_return Step::end;
  }
  if (env_.token->cancelled()) co_return Step::end;

  if (!piece) {
    // The piece gets a copy of the samples; answered still needs this one to look for silence and
    // skipped speech.
    piece = pieces_->send(k, w.startMs, w.durationMs, *chunk);
    current_ = piece;
  }
  // With a single lane nothing is sent ahead; the next window is prefetched instead once this
  // answer has been used.
  if (pieces_->capacity() > 1) {
    QCoro::Task<void> topping = topUp(k, coverage_, redo_, true);
    co_await std::move(topping);
  }
  QCoro::Task<void> offering = offerLanes(k, true);
  co_await std::move(offering);
  QCoro::Task<Step> waiting = awaitAnswer(k, w);
  const Step waited = co_await std::move(waiting);
  if (waited != Step::again) co_return waited;

  // The piece is retired and forgotten before its answer is used, so a later failure does not make
  // settle end it again.
  pieces_->retire(piece);
  current_.reset();
  if (env_.token->cancelled()) co_return Step::end;
  const PieceAnswer answer = piece->answer.value();
  if (answer.error) {
    QCoro::Task<Step> failing = failedPiece(k, w, piece, *answer.error);
    co_return co_await std::move(failing);
  }
  QCoro::Task<Step> processing = answered(k, w, *chunk, ended, answer.words);
  const Step step = co_await std::move(processing);
  if (step != Step::next) co_return step;

  // The next window decodes while this one's words are written and the
  // pieces ahead run.
  if (pieces_->ahead.empty() && prefetch_.index != k + 1 && !streamEnded_ && (streamed_ || k + 1 < windowCount())) {
    startPrefetch(k + 1);
  }
  // Only an answered window resets the count, so a failed decode between two failed answers does
  // not break the row.
  failures_ = 0;
  partialMarked_ = true;
  co_return Step::next;
}

// Waits for the current piece's answer, one poll period at most. Once the
// chapter's last planned window is in flight, a lane left free (by an answer
// of a window ahead, or of one a later chapter sent early) is offered on at
// once instead of at the current answer.
QCoro::Task<void> ChapterRun::pollWait(int k, Piece piece) {
  const qint64 started = env_.clock->nowMs();
  bool offered = false;
  while (true) {
    std::vector<std::shared_ptr<async::AsyncGate>> held{piece->answer.gate()};
    const bool offering = hooks_.lanesFree && lastSent(k);
    if (offering) {
      for (auto& gate : runningAnswers()) held.push_back(std::move(gate));
      if (hooks_.earlyAnswers) {
        for (auto& gate : hooks_.earlyAnswers()) held.push_back(std::move(gate));
      }
      // Each held gate stands for a running piece. With room for 4 and 3 gates held, one lane is
      // free and is offered once; offered stays set until another answer comes, which keeps this
      // loop from spinning.
      if (!offered && static_cast<int>(held.size()) < pieces_->capacity()) {
        offered = true;
        QCoro::Task<void> offeringLanes = offerLanes(k, true);
        co_await std::move(offeringLanes);
        // The hook may have sent new pieces, so the gates are gathered again before waiting.
        continue;
      }
    }
    // A clock set back counts as no time passed.
    const auto left = kPollEvery - std::chrono::milliseconds(std::max<qint64>(env_.clock->nowMs() - started, 0));
    if (left.count() <= 0) co_return;
    // Taken first, because the list is moved into the wait.
    const std::size_t count = held.size();
    QCoro::Task<bool> waiting = firstOf(env_.clock, std::move(held), left);
    const bool opened = co_await std::move(waiting);
    // Goes round again only when some other piece answered within the period. A timeout, this
    // piece's own answer, a cancel or having no other gate returns to awaitAnswer.
    if (!opened || piece->answer.isCompleted() || count == 1 || env_.token->cancelled()) co_return;
    offered = false;  // an answer came: its lane is free
  }
}

// Step::again when the answer came; Step::next after a stalled piece that
// answered late; Step::end otherwise.
QCoro::Task<ChapterRun::Step> ChapterRun::awaitAnswer(int k, const AudioChunkWindow& w) {
  const Piece piece = current_;
  const bool redo = isRedo(k);
  std::optional<std::vector<int>> lastPercents;
  qint64 lastPoll = env_.clock->nowMs();
  while (!piece->answer.isCompleted()) {
    const qint64 now = env_.clock->nowMs();
    const qint64 gap = now - lastPoll;
    lastPoll = now;
    // Pieces ahead age together with the current one, so a piece may already carry waiting time
    // when its own window comes up. A negative gap, from a clock set back, adds nothing.
    if (gap >= 0 && gap <= kUncountedGapMs) {
      piece->waitedMs += gap;
      for (const Piece& ahead : pieces_->ahead) ahead->waitedMs += gap;
    }
    if (piece->waitedMs <= kStallMs) {
      const auto [percents, position] = pieces_->progress(piece, streamed_ ? std::nullopt : std::optional<qint64>(d_));
      // An event goes out only when a percent has changed, not at every poll.
      if (!lastPercents || *lastPercents != percents) {
        lastPercents = percents;
        report(chapterEvent(stage::kTranscribe, transcribingMessage(job_.ordinal, job_.count, percents.front()),
                          redo ? d_ : position));
      }
      QCoro::Task<void> waiting = pollWait(k, piece);
      co_await std::move(waiting);
      continue;
    }
    // Stalled: its window fails, and a lane that does not answer the cancel
    // is dead.
    env_.blocks->cancel(piece->block);
    coverage_ = coverage_.markFailed(w.startMs, w.endMs());
    QCoro::Task<bool> writing = writeState();
    if (!co_await std::move(writing)) co_return Step::end;
    coverageChanged();
    report(chapterEvent(stage::kTranscribe, QString::fromUtf8(progress_text::kRetrying), redo ? d_ : w.startMs));
    // The cancel gets 30 seconds to take effect. An answer within that time proves the lane alive,
    // although its words are not used and the window stays failed.
    QCoro::Task<bool> waiting = firstOf(env_.clock, {piece->answer.gate()}, kStalledAnswerWait);
    co_await std::move(waiting);
    if (piece->answer.isCompleted()) {
      pieces_->retire(piece);
      current_.reset();
      QCoro::Task<void> dropping = pieces_->dropAhead();
      co_await std::move(dropping);
      co_return Step::next;
    }
    if (hooks_.onLanesDead) hooks_.onLanesDead();
    report(TranscribeProgress::paused());
    // The engine has not let go of this piece, so it is passed to endTurn and not retired like an
    // answered one.
    QCoro::Task<void> ending = pieces_->endTurn(piece, false, true, true);
    co_await std::move(ending);
    current_.reset();
    co_return Step::end;
  }
  co_return Step::again;
}

QCoro::Task<ChapterRun::Step> ChapterRun::failedPiece(int k, const AudioChunkWindow& w, const Piece& piece,
                                                      const QString& error) {
  AppLog::error(QStringLiteral("transcribe-chunk"), error);
  // A piece that ran beside others gets a second chance alone, since sharing the engine may be
  // what made it fail.
  if (piece->lanesAtSend > 1) {
    AppLog::breadcrumb(
        QStringLiteral("transcribe: a piece failed with N=%1; finishing with one").arg(piece->lanesAtSend));
    pieces_->lanes().degrade();
    // Remembering the window allows one repeat each; a second failure falls through to being
    // marked failed.
    if (!streamed_ && !pieces_->degradedWindows.count(k)) {
      // The same window runs again, alone, from the samples it already has.
      pieces_->degradedWindows.insert(k);
      QCoro::Task<void> dropping = pieces_->dropAhead();
      co_await std::move(dropping);
      // Pieces a later chapter sent early are dropped too, or the window would not run alone.
      if (hooks_.dropEarly) {
        QCoro::Task<void> droppingNext = hooks_.dropEarly();
        co_await std::move(droppingNext);
      }
      async::Promise<std::optional<DecodedAudioChunk>> again;
      again.complete(piece->decoded);
      // Placing the samples here makes chunkFor pick them up when loop repeats this window.
      prefetch_ = {k, again};
      co_return Step::again;
    }
  }
  coverage_ = coverage_.markFailed(w.startMs, w.endMs());
  QCoro::Task<bool> writing = writeState();
  if (!co_await std::move(writing)) co_return Step::end;
  coverageChanged();
  ++failures_;
  // The first and second failure in a row move on to the next window; the third declares the lanes
  // dead and pauses the run.
  if (failures_ < kFailuresInARow) {
    report(chapterEvent(stage::kTranscribe, QString::fromUtf8(progress_text::kRetrying), isRedo(k) ? d_ : w.startMs));
    QCoro::Task<void> dropping = pieces_->dropAhead();
    co_await std::move(dropping);
    co_return Step::next;
  }
  if (hooks_.onLanesDead) hooks_.onLanesDead();
  report(TranscribeProgress::paused());
  co_return Step::end;
}

QCoro::Task<ChapterRun::Step> ChapterRun::answered(int k, const AudioChunkWindow& w, const DecodedAudioChunk& chunk,
                                                   bool ended, const std::vector<PieceWord>& raw) {
  const qint64 s = w.startMs;
  const qint64 e = w.endMs();
  const bool redo = isRedo(k);
  // While a stream's end is unknown the provisional total is the limit, so words are not cut at a
  // guessed end.
  const qint64 limit = streamed_ ? (ended ? e : kProvisionalTotalMs) : d_;
  const bool knownEnd = streamed_ ? ended : true;
  transcripts::NormalizedChunkWords normalized = transcripts::normalizeChunkWords(wordsOf(raw), limit, knownEnd, e, s);
  if (normalized.ignored > 0) {
    AppLog::breadcrumb(QStringLiteral("transcribe: ignored %1 word timings in window %2")
                           .arg(normalized.ignored)
                           .arg(rangeText(s, e)));
  }
  TranscriptWords words = std::move(normalized.words);
  const std::span<const float> samples(chunk.samples);
  if (!words.empty() && !samples.empty()) {
    const auto [blocks, loud] = transcripts::soundSeconds(samples, 0, static_cast<qint64>(samples.size()));
    (void)blocks;
    // Words reported for audio without a single loud second are dropped; the window still counts
    // as heard.
    if (loud == 0) {
      AppLog::breadcrumb(
          QStringLiteral("transcribe: chunk %1 is silent; dropped %2 words").arg(rangeText(s, e)).arg(words.size()));
      words.clear();
    }
  }
  std::optional<TranscriptRange> stretch;
  if (!streamed_) stretch = transcripts::skippedStretch(samples, redo, e, s, words);
  // Built as a copy: coverage_ must not claim this window until its words are on disk.
  TranscriptCoverage next = coverage_;
  if (!stretch) {
    next = next.markCompleted(s, e);
  } else {
    // In a window from 30000 to 60000 with a stretch from 40000 to 50000, the two outer parts are
    // completed and the middle is marked skipped. A stretch that touches an edge leaves no empty
    // range there.
    if (s < stretch->startMs) next = next.markCompleted(s, stretch->startMs);
    if (stretch->endMs < e) next = next.markCompleted(stretch->endMs, e);
    next = next.markSkipped(stretch->startMs, stretch->endMs);
  }
  TranscriptRanges pending = redo_;
  // The stretch joins redo_ only further down, so it is added to this copy to let topUp see it as
  // planned already.
  if (stretch && !redo) pending.push_back(*stretch);
  // Lanes are refilled before the words are processed and written, so they do not stand idle
  // meanwhile.
  QCoro::Task<void> topping = topUp(k, next, pending, false);
  co_await std::move(topping);
  QCoro::Task<void> offering = offerLanes(k, false);
  co_await std::move(offering);

  // Taken from the old coverage on purpose, since next already contains this window and would drop
  // all its words. Ends are exclusive: a word starting at 40000 is not inside a range that ends
  // there.
  const TranscriptRanges before = coverage_.mergedCompletedRanges();
  std::erase_if(words, [&before](const auto& word) {
    const qint64 at = transcripts::wordMs(word, "s");
    return std::any_of(before.begin(), before.end(), [at](const auto& r) { return r.startMs <= at && at < r.endMs; });
  });
  if (env_.guard) words = env_.guard->filter(words);
  words = transcripts::captionSoundWords(std::move(words), job_.captionSounds);
  if (redo) trimIntoRedo(words_, s, words);
  appendDeduplicatedWords(words_, words);

  QCoro::Task<bool> writingWords = writeTranscript();
  if (!co_await std::move(writingWords)) co_return Step::end;
  // The order matters: transcript first, then state. If the process dies in between, the extra
  // words lie outside the stored ranges and resume removes them; the other order could claim audio
  // whose words were never saved.
  coverage_ = next;
  QCoro::Task<bool> writingState = writeState();
  if (!co_await std::move(writingState)) co_return Step::end;
  coverageChanged();

  if (stretch) {
    const int heard = transcripts::countHeardWords(words);
    // Judged after all filtering, so a redo whose words were all dropped is a hole as well.
    const bool hole = redo && heard == 0;
    (hole ? holes_ : redone_).push_back(*stretch);
    // Only a first pass adds a redo window here; a stretch skipped again by a redo waits for
    // endRedoRound to decide.
    if (!redo) redo_.push_back(*stretch);
    if (redo && heard > 0) heardRedo_.push_back(*stretch);
    AppLog::breadcrumb(QStringLiteral("transcribe: chunk %1 heard %2 words; %3 is %4")
                           .arg(rangeText(s, e))
                           .arg(heard)
                           .arg(rangeText(stretch->startMs, stretch->endMs))
                           .arg(hole ? QStringLiteral("a hole") : QStringLiteral("redone")));
  }
  if (!partialMarked_) {
    QCoro::Task<bool> checking = canPersist();
    if (!co_await std::move(checking)) co_return Step::end;
    QCoro::Task<qint64> marking = env_.dao->markTranscriptPartial(job_.bookId, transcriptPath_);
    co_await std::move(marking);
    // The book may have been deleted while its row was being marked. The files just written are
    // then removed, unless the stop was only a cancel.
    QCoro::Task<bool> again = canPersist();
    if (!co_await std::move(again)) {
      QCoro::Task<void> removingWords = removeIfDeleted(transcriptPath_);
      co_await std::move(removingWords);
      QCoro::Task<void> removingState = removeIfDeleted(statePath_);
      co_await std::move(removingState);
      co_return Step::end;
    }
  }
  TranscribeProgress syncing = chapterEvent(stage::kTranscribe, syncingMessage(job_.ordinal, job_.count), redo ? d_ : e);
  syncing.transcriptUpdated = true;
  syncing.wordsProcessed = transcripts::countHeardWords(words_);
  report(std::move(syncing));

  if (hooks_.resolveFingerprint && !fingerprintResolved_) {
    // Set before the await, so the source is asked once whatever the answer; from here on topUp
    // may send several windows.
    fingerprintResolved_ = true;
    QCoro::Task<std::optional<QString>> resolving = hooks_.resolveFingerprint();
    const std::optional<QString> found = co_await std::move(resolving);
    if (found && !found->isEmpty() && found != job_.canonicalFingerprint) {
      // The state is rewritten with the new fingerprint at once, because a later run accepts it
      // only when the fingerprints match.
      job_.canonicalFingerprint = found;
      job_.sourceFingerprint = found;
      coverage_.canonicalFingerprint = found;
      coverage_.sourceFingerprint = found;
      QCoro::Task<bool> writing = writeState();
      if (!co_await std::move(writing)) co_return Step::end;
      coverageChanged();
    }
  }
  co_return Step::next;
}

// ---- sending ahead ----

QCoro::Task<void> ChapterRun::topUp(int k, const TranscriptCoverage& coverage, const TranscriptRanges& pending,
                                    bool awaitedOpen) {
  // The first window of a chapter with a source runs alone, until its
  // fingerprint is known.
  if (streamed_ || (hooks_.resolveFingerprint && !fingerprintResolved_)) co_return;
  // Counts the planned redo ranges as done, so a window that lacks only those is not sent as a
  // whole.
  TranscriptCoverage withPending = coverage;
  for (const auto& range : pending) withPending = withPending.markCompleted(range.startMs, range.endMs);
  while (true) {
    // With room for 3 pieces, one ahead and the current one still running, 2 are in flight and one
    // more is sent.
    const int inFlight = static_cast<int>(pieces_->ahead.size()) + (awaitedOpen ? 1 : 0);
    if (inFlight >= pieces_->capacity()) co_return;
    const int next = pieces_->ahead.empty() ? k + 1 : pieces_->ahead.back()->chunk + 1;
    // Redo windows are never sent ahead, and a window whose decode is already held is left for
    // window to take.
    if (next >= planned_ || next == prefetch_.index) co_return;
    const AudioChunkWindow w = windowFor(next);
    if (coverage.covers(w.startMs, w.endMs()) || withPending.covers(w.startMs, w.endMs())) co_return;
    QCoro::Task<bool> sending = sendAhead(next);
    if (!co_await std::move(sending)) co_return;
  }
}

QCoro::Task<bool> ChapterRun::sendAhead(int i) {
  QCoro::Task<std::optional<DecodedAudioChunk>> decoding = decodeChunkSafe(i);
  std::optional<DecodedAudioChunk> chunk = co_await std::move(decoding);
  if (chunk && !chunk->samples.empty() && !env_.token->cancelled() && !(hooks_.engineLost && hooks_.engineLost())) {
    const AudioChunkWindow w = windowFor(i);
    pieces_->ahead.push_back(pieces_->send(i, w.startMs, w.durationMs, std::move(*chunk)));
    co_return true;
  }
  // The result is kept even when it is empty or failed, so the window deals with it at its turn
  // without decoding again.
  async::Promise<std::optional<DecodedAudioChunk>> kept;
  kept.complete(std::move(chunk));
  prefetch_ = {i, kept};
  co_return false;
}

// ---- redo rounds and the end ----

bool ChapterRun::settleRound() {
  // Kept from before the settling, so the trimming below looks at what was uncovered while the
  // round ran.
  const TranscriptCoverage before = coverage_;
  coverage_ = coverage_.settleFailedRuns(redone_, holes_);
  // Both lists are emptied so that a stretch counts for one round only; finish can then call this
  // again without counting it twice.
  redone_.clear();
  holes_.clear();
  bool changed = false;
  for (const auto& attempt : coverage_.failedAttempts) {
    if (attempt.runs <= 2) continue;
    for (const auto& part : uncovered(before, attempt.startMs, attempt.endMs)) {
      // The call stands on the left so that it runs for each part; the other way round, the first
      // change would stop the rest from being trimmed.
      changed = trimAcross(words_, part.startMs) || changed;
    }
  }
  return changed;
}

QCoro::Task<std::optional<bool>> ChapterRun::endRedoRound() {
  // No stretch was skipped since the last round, so there is nothing to try again.
  if (redone_.empty() && holes_.empty()) co_return false;
  if (settleRound()) dirty_ = true;
  const TranscriptRanges taken = std::exchange(heardRedo_, {});
  ++rounds_;
  // Rounds 1 and 2 may add redo windows and the third stops, so ranges are added here at most
  // twice.
  if (rounds_ >= kRedoRounds) co_return false;
  TranscriptRanges parts;
  for (const auto& attempt : coverage_.failedAttempts) {
    if (attempt.runs >= kGivenUpRuns) continue;
    // Tests for overlap: a heard stretch from 40000 to 50000 matches an attempt from 45000 to
    // 55000, but not one that starts at 50000.
    const bool heard = std::any_of(taken.begin(), taken.end(), [&attempt](const auto& r) {
      return r.startMs < attempt.endMs && attempt.startMs < r.endMs;
    });
    if (!heard) continue;
    for (const auto& part : uncovered(coverage_, attempt.startMs, attempt.endMs)) parts.push_back(part);
  }
  if (parts.empty()) co_return false;
  // Trimmed words go to disk before the state, in the same order as in answered.
  if (dirty_) {
    QCoro::Task<bool> writing = writeTranscript();
    if (!co_await std::move(writing)) co_return std::nullopt;
    dirty_ = false;
  }
  QCoro::Task<bool> writing = writeState();
  if (!co_await std::move(writing)) co_return std::nullopt;
  coverageChanged();
  redo_.insert(redo_.end(), parts.begin(), parts.end());
  co_return true;
}

QCoro::Task<void> ChapterRun::finish() {
  if (streamed_) {
    const std::optional<qint64> total = cursor_.totalMs();
    if (!total || *total < 1) co_return;
    if (!job_.canonicalFingerprint) {
      // Without a source row the fingerprint needs the length, known only
      // now; without it the chapter could never count as complete.
      try {
        QCoro::Task<QString> computing = audio::computeAudioFingerprint(job_.inputPath, *total);
        job_.canonicalFingerprint = co_await std::move(computing);
      } catch (const std::exception& error) {
        AppLog::error(QStringLiteral("transcribe-fingerprint"), error);
      }
    }
    // The stream's coverage was kept against a provisional length, so its ranges are copied into
    // one that has the real end; without this it could not be seen as complete.
    TranscriptCoverage rebuilt =
        TranscriptCoverage::empty(job_.canonicalFingerprint, job_.chapterStartMs + *total, job_.chapterStartMs,
                                  job_.sourceFingerprint, job_.topology, *total);
    for (const auto& range : coverage_.completedRanges) rebuilt = rebuilt.markCompleted(range.startMs, range.endMs);
    for (const auto& range : coverage_.failedRanges) rebuilt = rebuilt.markFailed(range.startMs, range.endMs);
    coverage_ = rebuilt;
    // The length goes to the chapter's own row when it has an id, otherwise to the book's.
    if (job_.chapterId && !job_.chapterId->isEmpty()) {
      QCoro::Task<void> storing = env_.dao->inspection().updateDiscoveredChapterDuration(job_.bookId, *job_.chapterId,
                                                                                         *total);
      co_await std::move(storing);
    } else {
      db::BookMetadataUpdate update;
      update.durationMs = *total;
      QCoro::Task<qint64> storing = env_.dao->updateMetadata(job_.bookId, update);
      co_await std::move(storing);
    }
  } else if (settleRound()) {
    dirty_ = true;
  }
  const qint64 end = chapterTotal();
  // The callback tells whether everything from a word to the chapter's end has been covered, so
  // the decision can take unheard audio after a phrase into account.
  const int dropped =
      transcripts::dropClosingPhrases(words_, [this, end](qint64 startMs) { return coverage_.covers(startMs, end); });
  if (dropped > 0) AppLog::breadcrumb(QStringLiteral("transcribe: dropped a closing phrase of %1 words").arg(dropped));
  // An unchanged transcript is not written again and counts as written.
  bool written = dropped == 0 && !dirty_;
  if (!written) {
    QCoro::Task<bool> writing = writeTranscript();
    written = co_await std::move(writing);
  }
  // Without the matching transcript on disk the state is not updated either.
  if (!written) co_return;
  if (hooks_.onWords) hooks_.onWords(transcripts::countHeardWords(words_));
  QCoro::Task<bool> writing = writeState();
  if (co_await std::move(writing)) coverageChanged();
}

ChapterTurn::ChapterTurn(ChapterJob job, ChapterHooks hooks, ChapterEnv env)
    : run_(std::make_shared<ChapterRun>(std::move(job), std::move(hooks), std::move(env))) {}

ChapterTurn::~ChapterTurn() = default;

QCoro::Task<void> ChapterTurn::prepare() {
  // This local reference lives in the coroutine's frame, so the run survives even if the
  // ChapterTurn is destroyed while the task is suspended. The other awaiting methods do the same.
  const std::shared_ptr<ChapterRun> run = run_;
  QCoro::Task<void> preparing = run->prepare();
  co_await std::move(preparing);
}

QCoro::Task<int> ChapterTurn::sendEarly(int pieces) {
  const std::shared_ptr<ChapterRun> run = run_;
  QCoro::Task<int> sending = run->sendEarly(pieces);
  co_return co_await std::move(sending);
}

void ChapterTurn::decodeEarly() { run_->decodeEarly(); }

int ChapterTurn::running() const { return run_->running(); }

std::vector<std::shared_ptr<async::AsyncGate>> ChapterTurn::runningAnswers() const { return run_->runningAnswers(); }

bool ChapterTurn::sentAll() const { return run_->sentAll(); }

int ChapterTurn::windowsLeft() const { return run_->windowsLeft(); }

QCoro::Task<void> ChapterTurn::dropEarly() {
  const std::shared_ptr<ChapterRun> run = run_;
  QCoro::Task<void> dropping = run->dropEarly();
  co_await std::move(dropping);
}

QCoro::Task<void> ChapterTurn::run(qint64 chapterBaseMs) {
  const std::shared_ptr<ChapterRun> run = run_;
  QCoro::Task<void> running = run->turn(chapterBaseMs);
  co_await std::move(running);
}

// For a chapter whose turn will not come: it ends what sendEarly and decodeEarly started, without
// running the loop or reporting anything itself.
QCoro::Task<void> ChapterTurn::abandon() {
  const std::shared_ptr<ChapterRun> run = run_;
  QCoro::Task<void> settling = run->settle();
  co_await std::move(settling);
}

}  // namespace vn::whisper
