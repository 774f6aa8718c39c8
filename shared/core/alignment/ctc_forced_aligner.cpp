// Viterbi over the CTC states of a text (blank, id, blank, id, ..., blank),
// two rows of scores and one step code per state and frame.
#include "shared/core/alignment/ctc_forced_aligner.h"

#include "shared/core/alignment/wav2vec2_vocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vn::alignment {

namespace {

// Times the words of a known text by finding the best scoring path through its blank and letter
// states, one state per frame. The forward pass needs only two rows of scores, but it records a
// step for each state and frame so that the path can be walked back from the end. That walk
// gathers the frames and probabilities of each id, and the last loop joins the ids between
// separators into timed words. Input that allows no path ends in a CtcAlignmentException, not in
// partial timings.
constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// The values are the number of states moved, because the walk back subtracts them directly from
// the state.
enum Step : std::uint8_t { stay = 0, fromPrevious = 1, skip = 2 };

struct IdFrames {
  int first = -1;
  int last = -1;
  double probabilitySum = 0;
  int frames = 0;
};

}  // namespace

std::vector<CtcWordTiming> CtcForcedAligner::align(const Emissions& emissions, const QString& text,
                                                   std::int64_t startMs, std::int64_t endMs) {
  const CtcTarget target = Wav2Vec2Base960hVocabulary::tokenize(text);
  const int ids = static_cast<int>(target.ids.size());
  if (ids == 0) return {};
  const int frames = static_cast<int>(emissions.size());
  // Each id needs a frame of its own. Equal neighbours also need a blank between them, so two
  // equal ids in two frames pass here and fail later with no path found.
  if (frames < ids) throw CtcAlignmentException("The audio interval is too short for the requested text.");
  if (startMs >= endMs) throw CtcAlignmentException("The audio interval has an invalid duration.");
  for (const auto& frame : emissions) {
    if (frame.size() < Wav2Vec2Base960hVocabulary::kLabelCount) {
      throw CtcAlignmentException("The model output does not match the Wav2Vec2 Base 960h vocabulary.");
    }
  }

  // Two ids give five states: blanks at 0, 2 and 4, the ids at 1 and 3. An odd state j belongs to
  // id j / 2.
  const int states = 2 * ids + 1;
  auto labelOf = [&](int state) { return state % 2 == 0 ? Wav2Vec2Base960hVocabulary::kBlank : target.ids[static_cast<size_t>(state / 2)]; };
  std::vector<double> previous(static_cast<size_t>(states), kNegInf);
  std::vector<double> current(static_cast<size_t>(states), kNegInf);
  // Only the leading blank is open before the first frame, so a path begins in state 0 or 1.
  previous[0] = 0;
  std::vector<std::uint8_t> steps(static_cast<size_t>(states) * static_cast<size_t>(frames), stay);
  auto stepAt = [&](int t, int j) -> std::uint8_t& { return steps[static_cast<size_t>(t) * static_cast<size_t>(states) + static_cast<size_t>(j)]; };

  for (int t = 0; t < frames; ++t) {
    const std::vector<double>& frame = emissions[static_cast<size_t>(t)];
    for (int j = 0; j < states; ++j) {
      double best = previous[static_cast<size_t>(j)];
      Step step = stay;
      if (j > 0 && previous[static_cast<size_t>(j - 1)] > best) {
        best = previous[static_cast<size_t>(j - 1)];
        step = fromPrevious;
      }
      // The blank between two different labels may be left out. Between equal labels it must stay,
      // since CTC merges a repeated label into one.
      if (j % 2 == 1 && j > 1 && labelOf(j) != labelOf(j - 2) && previous[static_cast<size_t>(j - 2)] > best) {
        best = previous[static_cast<size_t>(j - 2)];
        step = skip;
      }
      if (std::isfinite(best)) {
        current[static_cast<size_t>(j)] = best + frame[static_cast<size_t>(labelOf(j))];
        stepAt(t, j) = step;
      } else {
        current[static_cast<size_t>(j)] = kNegInf;
      }
    }
    // Every entry of current is written for each frame, so the old scores swapped into it do no
    // harm.
    std::swap(previous, current);
  }

  int state = states - 1;
  // A path may end on the last id or on the blank after it.
  if (previous[static_cast<size_t>(states - 2)] > previous[static_cast<size_t>(state)]) state = states - 2;
  const double endScore = previous[static_cast<size_t>(state)];
  if (std::isnan(endScore) || endScore == kNegInf) throw CtcAlignmentException("No monotonic alignment path was found.");

  std::vector<IdFrames> perId(static_cast<size_t>(ids));
  for (int t = frames - 1; t >= 0; --t) {
    if (state < 0) break;
    if (state % 2 == 1) {
      IdFrames& id = perId[static_cast<size_t>(state / 2)];
      // Time runs backwards here, so first is overwritten until the earliest frame remains, while
      // last is set once.
      id.first = t;
      if (id.last < 0) id.last = t;
      id.probabilitySum += std::exp(emissions[static_cast<size_t>(t)][static_cast<size_t>(labelOf(state))]);
      ++id.frames;
    }
    state -= stepAt(t, state);
  }
  const bool complete = std::all_of(perId.begin(), perId.end(), [](const IdFrames& id) { return id.first >= 0 && id.last >= 0; });
  // After frame 0 the walk must be back at the leading blank, with every id visited.
  if (state != 0 || !complete) throw CtcAlignmentException("The alignment path could not be reconstructed.");

  const std::int64_t span = endMs - startMs;
  const double frameMs = static_cast<double>(span) / frames;
  // With 3,000 ms over 150 frames a frame lasts 20 ms, so frame 10 is at startMs + 200. The clamp
  // keeps rounding inside the interval.
  auto at = [&](int frame) { return startMs + std::clamp<std::int64_t>(std::llround(frameMs * frame), 0, span); };
  std::vector<CtcWordTiming> words;
  for (int l = 0; l < ids;) {
    if (target.characters[l] == QLatin1Char('|')) {
      ++l;
      continue;
    }
    int j = l;
    double confidence = 0;
    while (j < ids && target.characters[j] != QLatin1Char('|')) {
      const IdFrames& id = perId[static_cast<size_t>(j)];
      confidence += id.frames == 0 ? 0.0 : id.probabilitySum / id.frames;
      ++j;
    }
    // The end is taken from the frame after the last one, so a one-frame word still has that
    // frame's length. Confidence averages the letters' means, so a long held letter weighs no more
    // than a short one.
    words.push_back({target.characters.mid(l, j - l).toLower(), at(perId[static_cast<size_t>(l)].first),
                     at(perId[static_cast<size_t>(j - 1)].last + 1), std::clamp(confidence / (j - l), 0.0, 1.0)});
    l = j;
  }
  return words;
}

}  // namespace vn::alignment
