// The scripted tiny model through the real bridge: every 30 s window decodes
// greedily to the same timed words, the short last window to its first part,
// and whisper.cpp never falls back to sampling, with timestamps (the bridge's
// decoding) or without.
#include <gtest/gtest.h>

#include <whisper.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "bridge/varnolet.h"
#include "tests/support/test_env.h"

namespace {

constexpr int kSampleRate = 16000;
constexpr int kWindowMs = 30000;
constexpr int kScriptWords = 80;

const std::string& scriptedModel() {
  static const std::string path = vn::test::modelPath(QStringLiteral("tiny-whisper-scripted.bin")).toStdString();
  return path;
}

// Syllable-like bursts of a tone, so whisper.cpp's word timing sees sound
// and pauses.
std::vector<float> bursts(double seconds) {
  std::vector<float> samples(static_cast<size_t>(seconds * kSampleRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const bool voiced = std::fmod(t, 0.4) < 0.25;
    samples[i] = voiced ? 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * t)) : 0.0f;
  }
  return samples;
}

struct Word {
  std::string text;
  int64_t startMs;
  int64_t endMs;
  bool operator==(const Word&) const = default;
};

// whisper.cpp's timing report of a context's own state, read through its log.
struct TimingReport {
  int fallbacks = -1;
  int encodes = -1;
};

void collect(ggml_log_level, const char* text, void* lines) {
  if (text != nullptr) static_cast<std::string*>(lines)->append(text);
}

TimingReport timingsOf(whisper_context* ctx) {
  std::string lines;
  whisper_log_set(collect, &lines);
  whisper_print_timings(ctx);
  whisper_log_set(nullptr, nullptr);
  TimingReport report;
  std::smatch m;
  if (std::regex_search(lines, m, std::regex(R"(fallbacks\s*=\s*(\d+)\s*p\s*/\s*(\d+)\s*h)"))) {
    report.fallbacks = std::stoi(m[1]) + std::stoi(m[2]);
  }
  if (std::regex_search(lines, m, std::regex(R"(encode time\s*=\s*[\d.]+\s*ms\s*/\s*(\d+)\s*runs)"))) {
    report.encodes = std::stoi(m[1]);
  }
  return report;
}

class ScriptedModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(vn_backends_load(0, -1), 1); }

  // The bridge's words for the samples, on a context with its own state or on
  // a state. One thread unless a case is about threads: the suite runs beside
  // every other, and threads that wait on each other at every step crawl on a
  // loaded machine.
  std::vector<Word> transcribe(VnContext* ctx, const std::vector<float>& samples, VnState* state = nullptr,
                               int threads = 1) {
    const auto count = static_cast<int32_t>(samples.size());
    VnResult* result =
        state ? vn_whisper_transcribe_with_state(ctx, state, samples.data(), count, "en", threads, 0, nullptr)
              : vn_whisper_transcribe(ctx, samples.data(), count, "en", threads, 0, nullptr);
    EXPECT_EQ(vn_result_error_code(result), 0) << vn_result_error_msg(result);
    std::vector<Word> words;
    for (int i = 0; i < vn_result_word_count(result); ++i) {
      const VnWord* word = vn_result_word_at(result, i);
      words.push_back({word->text, word->startMs, word->endMs});
    }
    vn_result_free(result);
    return words;
  }
};

TEST_F(ScriptedModel, EveryWindowGivesTheSameRisingWordsWithoutFallback) {
  VnContext* ctx = vn_whisper_init_ex(scriptedModel().c_str(), 0, 0, -1);
  ASSERT_NE(ctx, nullptr);
  // The bridge's context is whisper.cpp's own; its report counts the fallbacks.
  auto* whisper = reinterpret_cast<whisper_context*>(ctx);
  const std::vector<float> samples = bursts(40.0);  // a whole window and a 10 s one

  whisper_reset_timings(whisper);
  const std::vector<Word> first = transcribe(ctx, samples);
  const TimingReport report = timingsOf(whisper);
  EXPECT_EQ(report.fallbacks, 0);
  EXPECT_EQ(report.encodes, 2) << "one encoder run a window";

  ASSERT_GT(first.size(), size_t(kScriptWords));
  EXPECT_EQ(first[0].text, "the");
  EXPECT_EQ(first[1].text, "river");
  EXPECT_EQ(first[kScriptWords - 1].text, "wagons");
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].text + " at " + std::to_string(i));
    EXPECT_GE(first[i].endMs, first[i].startMs);
    // whisper.cpp stops at the first timestamp past the audio's end.
    EXPECT_LT(first[i].startMs, 40000);
    if (i > 0) {
      EXPECT_GE(first[i].startMs, first[i - 1].startMs);
    }
    const bool firstWindow = i < size_t(kScriptWords);
    EXPECT_EQ(first[i].startMs < kWindowMs, firstWindow);
    // The short window repeats the start of the script.
    if (!firstWindow) {
      EXPECT_EQ(first[i].text, first[i - kScriptWords].text);
    }
  }
  EXPECT_GT(first.size(), size_t(kScriptWords + 20)) << "the 10 s window holds about a third of the script";
  EXPECT_LT(first.size(), size_t(kScriptWords + 40));

  whisper_reset_timings(whisper);
  EXPECT_EQ(transcribe(ctx, samples), first) << "the same words and times every run";
  EXPECT_EQ(timingsOf(whisper).fallbacks, 0);
  vn_whisper_free(ctx);
}

// A lane's state computes on threads it keeps between calls; what it hears
// must not depend on that.
TEST_F(ScriptedModel, AStateOnKeptThreadsHearsWhatAContextsOwnStateHears) {
  VnContext* own = vn_whisper_init_ex(scriptedModel().c_str(), 0, 0, -1);
  VnContext* shared = vn_whisper_init_shared(scriptedModel().c_str(), 0, 0, -1);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(shared, nullptr);
  VnState* state = vn_state_new(shared);
  ASSERT_NE(state, nullptr);
  // One short window: two threads that wait on each other crawl on a busy machine.
  const std::vector<float> samples = bursts(8.0);
  const std::vector<Word> expected = transcribe(own, samples);
  ASSERT_GT(expected.size(), size_t(10));
  EXPECT_EQ(transcribe(shared, samples, state, 2), expected);
  vn_state_free(state);
  vn_whisper_free(shared);
  vn_whisper_free(own);
}

TEST_F(ScriptedModel, WithoutTimestampsFillersTakeTheirPlaceWithoutFallback) {
  whisper_context* ctx = whisper_init_from_file_with_params(scriptedModel().c_str(), whisper_context_default_params());
  ASSERT_NE(ctx, nullptr);
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = 1;
  params.no_timestamps = true;
  params.no_context = true;
  params.print_progress = false;
  const std::vector<float> samples = bursts(30.0);
  whisper_reset_timings(ctx);
  ASSERT_EQ(whisper_full(ctx, params, samples.data(), static_cast<int>(samples.size())), 0);
  std::string text;
  for (int s = 0; s < whisper_full_n_segments(ctx); ++s) text += whisper_full_get_segment_text(ctx, s);
  EXPECT_EQ(text.rfind(" the river ran quiet filler0 filler1 under a pale morning filler2", 0), 0u) << text;
  EXPECT_NE(text.find("candles mirrors ribbons wagons filler38"), std::string::npos) << text;
  EXPECT_EQ(timingsOf(ctx).fallbacks, 0);
  whisper_free(ctx);
}

}  // namespace
