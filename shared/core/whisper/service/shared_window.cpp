// Windows shared by short chapters.
#include "shared/core/whisper/service/shared_window.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/decoder/audio_decoder.h"
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/service/chapter_windows.h"

#include <algorithm>

namespace vn::whisper {

// Groups neighbouring short chapters and serves each group from one decode and one recognition
// pass. sharedWindowGroups() picks the groups; a chapter's loop then sends through
// SharedWindowLanes, whose first request for chunk 0 goes to answerFor(). The first member to ask
// fixes the start of the stretch and launches pass(), and the members await the same `whole_`
// answer, from which wordsOf() cuts each one's share. The members must be in file order, because
// the last one sets where the stretch ends.
std::vector<int> sharedWindowGroups(const std::vector<ChapterPlace>& chapters) {
  std::vector<int> groups(chapters.size(), -1);
  const auto short_ = [](const ChapterPlace& place) {
    return place.sharable && place.durationMs >= 1 && place.durationMs < kShortChapterMs;
  };
  int next = 0;
  for (std::size_t i = 0; i < chapters.size();) {
    if (!short_(chapters[i])) {
      ++i;
      continue;
    }
    const qint64 from = chapters[i].startMs;
    std::size_t last = i;
    while (last + 1 < chapters.size()) {
      const ChapterPlace& before = chapters[last];
      const ChapterPlace& place = chapters[last + 1];
      // Negative when the chapters overlap, which ends the group just as too wide a gap does. A
      // chapter ending at 10000 followed by one at 10050 has a gap of 50 and may join.
      const qint64 gap = place.startMs - (before.startMs + before.durationMs);
      // The span runs from the first chapter's start to this one's end, gaps included: chapters of
      // 14000, 14000 and 5000 ms back to back would reach 33000, so the third stays out.
      if (!short_(place) || place.file != before.file || gap < 0 || gap > kSharedWindowGapMs ||
          place.startMs + place.durationMs - from > kWindowMs) {
        break;
      }
      ++last;
    }
    // A run of one gets no number and keeps -1.
    if (last > i) {
      for (std::size_t k = i; k <= last; ++k) groups[k] = next;
      ++next;
    }
    // The chapter that broke the run is looked at afresh and may open the next group.
    i = last + 1;
  }
  return groups;
}

SharedWindow::SharedWindow(std::vector<Member> members, Parts parts)
    : members_(std::move(members)), parts_(std::move(parts)) {}

std::vector<PieceWord> SharedWindow::wordsOf(const Member& member, qint64 fromMs, const std::vector<PieceWord>& words) {
  // Where the member begins within the stretch. For a stretch from 60000 and a member at 70000
  // lasting 8000, the offset is 10000, and a word at 12000-12400 becomes 2000-2400.
  const qint64 offset = member.startMs - fromMs;
  std::vector<PieceWord> own;
  for (const PieceWord& word : words) {
    // Half-open and judged by the start alone, so a word on the border goes to one of two
    // adjoining members, not both. Its end may run past the member's end and is not cut.
    if (word.s < offset || word.s >= offset + member.durationMs) continue;
    PieceWord shifted = word;
    shifted.s -= offset;
    shifted.e -= offset;
    own.push_back(std::move(shifted));
  }
  return own;
}

async::Promise<PieceAnswer> SharedWindow::answerFor(int ordinal, const PieceRequest& request,
                                                    const QString& inputPath) {
  const auto member = std::find_if(members_.begin(), members_.end(),
                                   [ordinal](const Member& m) { return m.ordinal == ordinal; });
  if (member == members_.end() || (fromMs_ && member->startMs < *fromMs_)) return parts_.lanes->send(request);
  if (!fromMs_) {
    // Set before pass() runs, since the pass reads it at once; it also keeps later askers from
    // starting a second pass.
    fromMs_ = member->startMs;
    pass(inputPath);
  }
  async::Promise<PieceAnswer> answer;
  // The lambda captures nothing and takes everything by value: its parameters live in the
  // coroutine's frame, whereas captures would die with the temporary lambda at the first
  // suspension. `self` keeps the window alive until the answer is given.
  [](std::shared_ptr<SharedWindow> self, Member member, PieceRequest request,
     async::Promise<PieceAnswer> out) -> QCoro::Task<void> {
    QCoro::Task<PieceAnswer> waiting = self->whole_.wait();
    const PieceAnswer whole = co_await std::move(waiting);
    // After a cancel or close the shared error is passed on instead, so an ended run sends no new
    // work.
    if (whole.error && !self->parts_.token->cancelled() && !self->closed_) {
      // The shared pass failed: the chapter's own window goes alone, as it
      // would have without sharing, so one failure does not fail them all.
      const async::Promise<PieceAnswer> alone = self->parts_.lanes->send(request);
      QCoro::Task<PieceAnswer> again = alone.wait();
      PieceAnswer own = co_await std::move(again);
      // The caller sees the number it asked for, whatever the lane answered with.
      own.chunk = request.chunk;
      out.complete(std::move(own));
      co_return;
    }
    PieceAnswer own{request.chunk, {}, whole.error, whole.ticket};
    if (!whole.error) own.words = wordsOf(member, *self->fromMs_, whole.words);
    out.complete(std::move(own));
  }(shared_from_this(), *member, request, answer);
  return answer;
}

// Decodes the stretch from the first member that asked to the end of the
// last, and transcribes it as one piece whose cell the run's cancel reaches.
// Every way out completes the shared answer, so no member waits for ever.
QCoro::Task<void> SharedWindow::pass(QString inputPath) {
  // The coroutine frame holds only a bare `this`, so this reference keeps the members and parts
  // alive across the awaits.
  const std::shared_ptr<SharedWindow> self = shared_from_this();
  const Member& last = members_.back();
  const qint64 from = *fromMs_;
  const qint64 length = last.startMs + last.durationMs - from;
  std::optional<whisperdecoder::DecodedAudioChunk> chunk;
  QString failure;
  try {
    const auto token = parts_.token;
    QCoro::Task<whisperdecoder::DecodedAudioChunk> decoding = parts_.decoder->decodeChunkWithTiming(
        inputPath, from, length, [token] { return token->cancelled(); }, parts_.hold);
    chunk = co_await std::move(decoding);
  } catch (const std::exception& error) {
    diagnostics::AppLog::error(QStringLiteral("transcribe-decode"), error);
    failure = QString::fromUtf8(error.what());
  }
  if (chunk && chunk->samples.empty()) failure = QStringLiteral("the shared window decoded to nothing");
  // Checked after the decode because a cancel or close can arrive while it is awaited.
  if (!failure.isEmpty() || parts_.token->cancelled() || closed_) {
    whole_.complete({0, {}, failure.isEmpty() ? QStringLiteral("cancelled") : failure, 0});
    co_return;
  }
  diagnostics::AppLog::breadcrumb(QStringLiteral("transcribe: %1 chapters share the window %2-%3ms")
                                      .arg(members_.size())
                                      .arg(from)
                                      .arg(from + length));
  const qint64 cell = parts_.blocks->create();
  // Bound before the send, so a cancel can reach the cell from the moment a lane may work on it.
  parts_.token->bindProgress(cell, [blocks = parts_.blocks, cell] { blocks->cancel(cell); });
  PieceRequest request;
  request.samples = std::move(chunk->samples);
  request.progress = cell;
  request.captionSounds = parts_.captionSounds;
  const async::Promise<PieceAnswer> answer = parts_.lanes->send(request);
  QCoro::Task<PieceAnswer> waiting = answer.wait();
  PieceAnswer whole = co_await std::move(waiting);
  // Unbound before it is freed, or a cancel could reach a cell that is already gone. Both happen
  // before the members are woken.
  parts_.token->unbindProgress(cell);
  parts_.blocks->free(cell);
  whole_.complete(std::move(whole));
}

SharedWindowLanes::SharedWindowLanes(std::shared_ptr<SharedWindow> window, PieceLanes& lanes, int ordinal,
                                     QString inputPath)
    : window_(std::move(window)), lanes_(lanes), ordinal_(ordinal), inputPath_(std::move(inputPath)) {}

async::Promise<PieceAnswer> SharedWindowLanes::send(const PieceRequest& request) {
  // Only the first request for chunk 0 is shared. A repeat of it goes to the lanes, as the shared
  // answer would just give the same result again.
  if (asked_ || request.chunk != 0) return lanes_.send(request);
  asked_ = true;
  return window_->answerFor(ordinal_, request, inputPath_);
}

}  // namespace vn::whisper
