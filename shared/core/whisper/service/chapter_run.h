// The chapter loop: one chapter of a book turned into a word-timed
// transcript. It plans the chapter as 30-second windows, decodes each, hands
// them as pieces to the lanes, merges the words that come back, and after
// every window writes the chapter's transcript file and then its coverage
// state file, so that a run stopped anywhere resumes where it stopped.
// Stretches where sound was heard but no words came back are redone in at
// most three passes of the same run. A chapter is made ready before its turn,
// so that while the one before it ends, its first windows take the lanes
// that one leaves free (and, past a short chapter sent whole, the next
// chapter's first windows).
#pragma once

#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/whisper/service/transcribe_progress.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::async {
class AsyncGate;
}
namespace vn::clock {
class Clock;
}
namespace vn::db {
class BookDao;
}
namespace vn::storage {
class AppPaths;
}
namespace vn::transcripts {
struct TranscriptCoverage;
class RepetitionGuard;
}  // namespace vn::transcripts
namespace vn::whisperdecoder {
class AudioDecoder;
}

namespace vn::whisper {

class PieceLanes;
class ProgressBlock;
class TranscribeCancelToken;

// What the book run knows of the chapter.
struct ChapterJob {
  QString bookId;
  int chapterIndex = 0;
  int ordinal = 0;  // place in the run's chapter list
  int count = 1;    // length of the run's chapter list
  qint64 chapterStartMs = 0;  // offset inside the file (embedded timelines only)
  qint64 durationMs = 0;      // 0 or less: unknown, the chapter is streamed
  std::optional<QString> chapterId;
  QString inputPath;
  std::optional<QString> canonicalFingerprint;
  std::optional<QString> sourceFingerprint;
  QString topology;
  qint64 chapterBaseMs = 0;
  qint64 bookTotalMs = 0;
  bool captionSounds = false;
};

// How the chapter reports to the book run.
struct ChapterHooks {
  std::function<void(TranscribeProgress)> report;
  std::function<bool()> engineLost;
  std::function<void()> onLanesDead;
  std::function<void(qint64 words)> onWords;
  std::function<void(const transcripts::TranscriptCoverage&)> onCoverage;
  std::function<void()> onDecodeFailed;
  // Only for chapters with an audio source: the source's fingerprint after
  // its first window, or none.
  std::function<QCoro::Task<std::optional<QString>>()> resolveFingerprint;
  // Once the chapter's last planned window is in flight: the lanes it leaves
  // free, which the next chapter may take early.
  std::function<QCoro::Task<void>(int freeLanes)> lanesFree;
  // The crew fell back to one piece at a time: what the next chapter sent
  // early is cancelled and waited out.
  std::function<QCoro::Task<void>()> dropEarly;
  // The answers still awaited of windows that later chapters sent early;
  // each one that comes frees a lane.
  std::function<std::vector<std::shared_ptr<async::AsyncGate>>()> earlyAnswers;
};

// What the chapter works with; all of it outlives the chapter.
struct ChapterEnv {
  std::shared_ptr<db::BookDao> dao;
  // Whose books folder holds the chapter's transcript and state files.
  std::shared_ptr<const storage::AppPaths> paths;
  std::shared_ptr<TranscribeCancelToken> token;
  PieceLanes* lanes = nullptr;
  whisperdecoder::AudioDecoder* decoder = nullptr;
  std::shared_ptr<ProgressBlock> blocks;
  transcripts::RepetitionGuard* guard = nullptr;  // with timestamp alignment only
  audioingest::LeaseHold hold;                    // the run's hold on the processing lease
  // Called after every transcript write, so the views of the file follow it.
  std::function<void(const QString& bookId, int chapterIndex)> transcriptWritten;
  // The clock of the stall limit, of the waits between polls and of the wait
  // for a stalled piece's answer (the wall clock and its timers by default).
  std::shared_ptr<clock::Clock> clock;
};

class ChapterRun;

// One chapter's run, made ready before its turn, so that its first windows
// can go to lanes the chapter before it no longer needs.
class ChapterTurn {
 public:
  ChapterTurn(ChapterJob job, ChapterHooks hooks, ChapterEnv env);
  ~ChapterTurn();
  ChapterTurn(const ChapterTurn&) = delete;
  ChapterTurn& operator=(const ChapterTurn&) = delete;

  // Reads what an earlier run left and plans the windows; reports nothing,
  // writes nothing.
  QCoro::Task<void> prepare();
  // Starts the decode of its first window, without waiting for it.
  void decodeEarly();
  // Decodes and sends up to `pieces` of its first windows; how many went.
  QCoro::Task<int> sendEarly(int pieces);
  // How many of its planned windows could still go to lanes before its
  // turn: none unless it starts at a plain window.
  int windowsLeft() const;
  // How many windows it sent early still hold a lane, and their answers.
  int running() const;
  std::vector<std::shared_ptr<async::AsyncGate>> runningAnswers() const;
  // True once it leaves the lanes nothing more to do before its turn: it is
  // complete already, or every planned window has been sent early.
  bool sentAll() const;
  // Cancels and waits out what it sent early.
  QCoro::Task<void> dropEarly();
  // Its turn: runs the chapter, with the chapter base known by now; events go
  // to hooks.report. Unexpected failures (a file that cannot be written)
  // reach the caller after the pieces in flight are settled.
  QCoro::Task<void> run(qint64 chapterBaseMs);
  // Settles what it sent early when its turn never comes.
  QCoro::Task<void> abandon();

 private:
  std::shared_ptr<ChapterRun> run_;
};


}  // namespace vn::whisper
