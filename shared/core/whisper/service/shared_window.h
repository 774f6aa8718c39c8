// Short chapters that follow one another in one file share a window: the
// stretch of the file under all of them is decoded once and transcribed in
// one pass, and each chapter is answered the words that start inside it, in
// its own time. The recogniser costs a full window's pass however short the
// audio, so a book of many tiny chapters would otherwise cost a pass per
// chapter. Each chapter still runs its own loop over its answer: its words,
// files, coverage and events are the same as when it has a window alone.
#pragma once

#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/whisper/crew/piece_lanes.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace vn::whisperdecoder {
class AudioDecoder;
}

namespace vn::whisper {

class ProgressBlock;
class TranscribeCancelToken;

// A chapter shorter than this shares a window with its neighbours: half a
// window, so a chapter that could hold a stretch to redo keeps its own.
inline constexpr qint64 kShortChapterMs = 15000;
// Chapter marks this far apart still follow one another.
inline constexpr qint64 kSharedWindowGapMs = 100;

// Where a chapter of a run lies: `sharable` when it is in the run, on an
// embedded timeline and of known length; `file` names its audio.
struct ChapterPlace {
  bool sharable = false;
  QString file;
  qint64 startMs = 0;  // in the file
  qint64 durationMs = 0;
};

// For each chapter, the number of the window it shares, or -1 when it has
// windows of its own. A window is shared by two or more short sharable
// chapters in a row on one file, each starting where the one before ends
// (within kSharedWindowGapMs), together no longer than a window.
std::vector<int> sharedWindowGroups(const std::vector<ChapterPlace>& chapters);

class SharedWindow : public std::enable_shared_from_this<SharedWindow> {
 public:
  struct Member {
    int ordinal = 0;     // the chapter's place in the run's list
    qint64 startMs = 0;  // in the file
    qint64 durationMs = 0;
  };
  // What the shared pass runs with; all of it outlives the window's pass.
  struct Parts {
    whisperdecoder::AudioDecoder* decoder = nullptr;
    PieceLanes* lanes = nullptr;
    std::shared_ptr<ProgressBlock> blocks;
    std::shared_ptr<TranscribeCancelToken> token;
    audioingest::LeaseHold hold;
    bool captionSounds = false;
  };

  SharedWindow(std::vector<Member> members, Parts parts);

  // The answer to a member's one window, from the shared pass, which the
  // first member to ask starts (from its own start: the members before it
  // are done already). A chapter that is no member, or one before the
  // stretch already decoded, is sent on alone, and so is every member's
  // window when the shared pass fails.
  async::Promise<PieceAnswer> answerFor(int ordinal, const PieceRequest& request, const QString& inputPath);

  // The run has ended: nothing more is decoded or sent, and a member still
  // waiting gets the shared answer as it is.
  void close() { closed_ = true; }

  // The words of a pass over the stretch from `fromMs` (words in ms from
  // there) that start inside `member`, in the member's own time.
  static std::vector<PieceWord> wordsOf(const Member& member, qint64 fromMs, const std::vector<PieceWord>& words);

 private:
  QCoro::Task<void> pass(QString inputPath);

  const std::vector<Member> members_;
  const Parts parts_;
  std::optional<qint64> fromMs_;
  async::Promise<PieceAnswer> whole_;
  bool closed_ = false;
};

// What a member chapter's loop sends to: its one window goes to the shared
// pass, anything after it (a retry, a redo) to the lanes alone.
class SharedWindowLanes final : public PieceLanes {
 public:
  SharedWindowLanes(std::shared_ptr<SharedWindow> window, PieceLanes& lanes, int ordinal, QString inputPath);

  int capacity() const override { return lanes_.capacity(); }
  async::Promise<PieceAnswer> send(const PieceRequest& request) override;
  bool degrade() override { return lanes_.degrade(); }
  void whenDead(std::function<void()> callback) override { lanes_.whenDead(std::move(callback)); }

 private:
  const std::shared_ptr<SharedWindow> window_;
  PieceLanes& lanes_;
  const int ordinal_;
  const QString inputPath_;
  bool asked_ = false;
};

}  // namespace vn::whisper
