// The real bridge on the tiny models: contexts, states, transcription, results
// and progress cells.
#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <thread>

#include "bridge/varnolet.h"
#include "tests/bridge/bridge_test_env.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_until.h"

namespace {

// whisper.cpp takes mono samples at 16 kHz, so 2 s of sound is 32000 samples and a 30 s window is
// 480000.
constexpr int kSampleRate = 16000;

std::vector<float> tone(double seconds) {
  std::vector<float> samples(static_cast<size_t>(seconds * kSampleRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    // A steady 440 Hz sine at 0.3 of full scale. Sample i lies at i / 16000 s, so one period takes
    // about 36 samples.
    samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kSampleRate));
  }
  return samples;
}

// The ids of this process's threads as the kernel lists them.
std::set<int> threadIds() {
  std::set<int> ids;
  // The kernel keeps one folder per live thread here, named by its id. Without NoDotAndDotDot the
  // entries "." and ".." would both turn into the id 0.
  for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    ids.insert(entry.toInt());
  }
  return ids;
}

std::set<int> without(const std::set<int>& all, const std::set<int>& some) {
  std::set<int> rest;
  // set_difference needs both ranges sorted, which std::set guarantees. Taking {1, 2} from {1, 2,
  // 5, 6} leaves {5, 6}.
  std::set_difference(all.begin(), all.end(), some.begin(), some.end(), std::inserter(rest, rest.end()));
  return rest;
}

const std::string& model() {
  // The static string is built at the first call and lives to the end of the process, so a c_str()
  // taken from it stays valid.
  static const std::string path = vn::bridge::test::tinyModel().toStdString();
  return path;
}

const std::string& dtwModel() {
  static const std::string path = vn::test::modelPath(QStringLiteral("tiny-whisper-dtw.bin")).toStdString();
  return path;
}

// Owns one result and reads it the way the application does.
struct Result {
  // Takes ownership of the result, which the destructor frees.
  explicit Result(VnResult* r) : raw(r) {}
  ~Result() { vn_result_free(raw); }
  // A copy would hold the same pointer, and the result would be freed twice.
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  int code() const { return vn_result_error_code(raw); }
  std::string message() const { return vn_result_error_msg(raw); }
  int count() const { return vn_result_word_count(raw); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    // The texts are copied into strings, so the returned list outlives the result. Calls such as
    // Result(run(...)).texts() rely on this, as the temporary is freed at the end of the
    // statement.
    for (int i = 0; i < count(); ++i) out.emplace_back(vn_result_word_at(raw, i)->text);
    return out;
  }
  VnResult* raw;
};

class BridgeTranscription : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite, because the backends must be loaded before a model
  // is. The parameterized suite below inherits it and runs it again for itself.
  static void SetUpTestSuite() { ASSERT_GE(vn_backends_load(0, -1), 1); }

  // One thread unless a case is about threads: threads that wait on each
  // other at every step crawl on a loaded machine.
  VnResult* run(VnContext* ctx, VnState* state, const char* language = "en", int threads = 1, int keepTags = 0,
                VnProgress* progress = nullptr) const {
    // A null state chooses the call that runs on the context's own state. On a shared context that
    // call comes back as an error result.
    const int n = static_cast<int>(samples_.size());
    return state
               ? vn_whisper_transcribe_with_state(ctx, state, samples_.data(), n, language, threads, keepTags, progress)
               : vn_whisper_transcribe(ctx, samples_.data(), n, language, threads, keepTags, progress);
  }

  // Constant, and read by a const run(), so two lanes can transcribe the same samples at once
  // without a lock.
  const std::vector<float> samples_ = tone(2.0);
};

struct LoadCase {
  const char* name;
  // A function rather than a ready context, because the cases are built when the tests are
  // registered, before SetUpTestSuite has loaded the backends.
  VnContext* (*load)();
  const char* language;
  int threads;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Built on the plain fixture plus the parameter interface, so it shares run() and the samples with
// the TEST_F cases.
class OwnStateContext : public BridgeTranscription, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(OwnStateContext, TranscribesTheFixedWordWithTimesAndProbability) {
  VnContext* ctx = GetParam().load();
  ASSERT_NE(ctx, nullptr);
  {
    // The inner block ends the life of the result before the context is freed below.
    const Result r(run(ctx, nullptr, GetParam().language, GetParam().threads));
    ASSERT_EQ(r.code(), 0) << r.message();
    EXPECT_EQ(r.message(), "");
    ASSERT_EQ(r.texts(), std::vector<std::string>{"Hello"});
    const VnWord* word = vn_result_word_at(r.raw, 0);
    EXPECT_GE(word->startMs, 0);
    EXPECT_GE(word->endMs, word->startMs);
    // The samples last 2 s, so no word may end after 2000 ms.
    EXPECT_LE(word->endMs, 2000);
    EXPECT_GT(word->prob, 0.0f);
    EXPECT_LE(word->prob, 1.0f);
    // The valid indexes run from 0 to count - 1. With one word, index 1 and index -1 both give
    // null instead of a read outside the list.
    EXPECT_EQ(vn_result_word_at(r.raw, r.count()), nullptr);
    EXPECT_EQ(vn_result_word_at(r.raw, -1), nullptr);
  }
  vn_whisper_free(ctx);
}

// The cases vary the language (en, null, empty) and the thread count (2, 0, -3) along with the
// loader, and all must give the same word. The last argument names the tests after the case, so a
// case name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Loaders, OwnStateContext,
    ::testing::Values(LoadCase{"InitExOnTheProcessor", [] { return vn_whisper_init_ex(model().c_str(), 0, 0, -1); },
                               "en", 2},
                      LoadCase{"InitExNegativeDeviceIsDeviceZero",
                               [] { return vn_whisper_init_ex(model().c_str(), 1, 0, -5); }, nullptr, 0},
                      LoadCase{"PlainInit", [] { return vn_whisper_init(model().c_str(), 0); }, "", -3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTranscription, MissingModelGivesNullHandles) {
  // The suffix makes a path next to the real model at which no file is expected.
  const std::string missing = model() + ".missing";
  EXPECT_EQ(vn_whisper_init(missing.c_str(), 0), nullptr);
  EXPECT_EQ(vn_whisper_init_ex(missing.c_str(), 0, 0, -1), nullptr);
  EXPECT_EQ(vn_whisper_init_shared(missing.c_str(), 0, 0, -1), nullptr);
  EXPECT_EQ(vn_whisper_init_ex(nullptr, 0, 0, -1), nullptr);
  EXPECT_EQ(vn_state_new(nullptr), nullptr);
  // Nothing is returned to check here. The test passes when freeing null simply returns.
  vn_state_free(nullptr);
  vn_whisper_free(nullptr);
}

TEST_F(BridgeTranscription, SharedContextRunsOnlyOnItsStatesAndSeveralAtOnce) {
  VnContext* shared = vn_whisper_init_shared(model().c_str(), 0, 0, -1);
  ASSERT_NE(shared, nullptr);
  {
    // The refusal is an ordinary result with a code and a message, not null, and has to be freed
    // like any other.
    const Result r(run(shared, nullptr));
    EXPECT_EQ(r.code(), -1);
    EXPECT_EQ(r.message(), "invalid args: a shared context runs only on a state");
  }
  VnState* a = vn_state_new(shared);
  VnState* b = vn_state_new(shared);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);

  std::vector<std::string> fromA;
  std::vector<std::string> fromB;
  // Each lane has its own state and writes its own list. The joins below make both lists readable
  // here without a lock.
  std::thread laneA([&] { fromA = Result(run(shared, a)).texts(); });
  std::thread laneB([&] { fromB = Result(run(shared, b)).texts(); });
  laneA.join();
  laneB.join();
  EXPECT_EQ(fromA, std::vector<std::string>{"Hello"});
  EXPECT_EQ(fromB, std::vector<std::string>{"Hello"});

  // Refused while states live: the context must still work afterwards.
  vn_whisper_free(shared);
  EXPECT_EQ(Result(run(shared, a)).texts(), std::vector<std::string>{"Hello"});
  vn_state_free(a);
  vn_state_free(b);
  // Both states are gone by now, so this second call is no longer refused.
  vn_whisper_free(shared);
}

// Each call on a state used to start and join its compute threads for every
// graph; a lane now keeps them from one window to the next.
TEST_F(BridgeTranscription, AStateKeepsItsComputeThreadsBetweenCallsAndEndsThemWithIt) {
  VnContext* shared = vn_whisper_init_shared(model().c_str(), 0, 0, -1);
  ASSERT_NE(shared, nullptr);
  VnState* state = vn_state_new(shared);
  ASSERT_NE(state, nullptr);
  // Taken after the model and the state exist and before the first run, so threads that were there
  // already are not counted as the state's.
  const std::set<int> before = threadIds();

  // Threads that were joined may linger in the kernel's list for a moment.
  const auto settlesOn = [&](size_t count) {
    // Overwritten at each poll, so after the wait it holds the ids seen last, for the failure text
    // and for the caller.
    std::set<int> added;
    const bool settled = vn::test::waitUntil([&] {
      added = without(threadIds(), before);
      return added.size() == count;
    });
    // An ASSERT cannot stand here: it returns without a value, and this lambda returns the ids.
    EXPECT_TRUE(settled) << added.size() << " threads where " << count << " were expected";
    return added;
  };

  // The calling thread computes too, so three threads keep two of their own.
  EXPECT_EQ(Result(run(shared, state, "en", 3)).texts(), std::vector<std::string>{"Hello"});
  const std::set<int> kept = settlesOn(2);
  EXPECT_EQ(Result(run(shared, state, "en", 3)).texts(), std::vector<std::string>{"Hello"});
  // The ids are compared, not just their number. Two fresh threads in place of the old two would
  // also settle on a count of two.
  EXPECT_EQ(settlesOn(2), kept) << "the second call starts no threads of its own";

  // A new count replaces the pool and ends the old threads.
  EXPECT_EQ(Result(run(shared, state, "en", 2)).texts(), std::vector<std::string>{"Hello"});
  // Two threads in all means one beside the caller, and it must be a new one, not a survivor of
  // the first pool.
  for (int id : settlesOn(1)) EXPECT_FALSE(kept.contains(id));

  vn_state_free(state);
  EXPECT_TRUE(settlesOn(0).empty()) << "freeing the state ends its threads";
  vn_whisper_free(shared);
}

TEST_F(BridgeTranscription, RefusesBadArgumentsWithTheirTexts) {
  VnContext* own = vn_whisper_init_ex(model().c_str(), 0, 0, -1);
  VnContext* other = vn_whisper_init_shared(model().c_str(), 0, 0, -1);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  VnState* foreign = vn_state_new(other);
  ASSERT_NE(foreign, nullptr);
  const float* samples = samples_.data();
  const int n = static_cast<int>(samples_.size());
  // Holds a raw result until the loop below wraps it in a Result, which frees it.
  struct Case {
    const char* name;
    VnResult* result;
    const char* message;
  };
  // The calls all run while this array is filled, before the first check. The negative count comes
  // with a foreign state and still gets the plain text, which shows that the count is checked
  // before the state's owner.
  const Case cases[] = {
      {"no state", vn_whisper_transcribe_with_state(own, nullptr, samples, n, "en", 2, 0, nullptr),
       "invalid args: no state"},
      {"no context", vn_whisper_transcribe(nullptr, samples, n, "en", 2, 0, nullptr), "invalid args"},
      {"no samples", vn_whisper_transcribe(own, nullptr, n, "en", 2, 0, nullptr), "invalid args"},
      {"zero count", vn_whisper_transcribe(own, samples, 0, "en", 2, 0, nullptr), "invalid args"},
      {"negative count", vn_whisper_transcribe_with_state(own, foreign, samples, -5, "en", 2, 0, nullptr),
       "invalid args"},
      {"foreign state", vn_whisper_transcribe_with_state(own, foreign, samples, n, "en", 2, 0, nullptr),
       "invalid args: the state is not from this context"},
  };
  for (const Case& c : cases) {
    const Result r(c.result);
    EXPECT_EQ(r.code(), -1) << c.name;
    EXPECT_EQ(r.message(), c.message) << c.name;
    // A refused call still gives a result that can be read, with an empty word list.
    EXPECT_EQ(r.count(), 0) << c.name;
  }
  vn_state_free(foreign);
  vn_whisper_free(other);
  vn_whisper_free(own);

  // A null result reads as an error with a code of its own, -999, which cannot be mistaken for the
  // -1 of refused arguments.
  EXPECT_EQ(vn_result_error_code(nullptr), -999);
  EXPECT_STREQ(vn_result_error_msg(nullptr), "null result");
  EXPECT_EQ(vn_result_word_count(nullptr), 0);
  EXPECT_EQ(vn_result_word_at(nullptr, 0), nullptr);
  vn_result_free(nullptr);
}

TEST_F(BridgeTranscription, ProgressCellReportsAndCancelStopsBeforeEncoding) {
  VnContext* ctx = vn_whisper_init_ex(model().c_str(), 0, 0, -1);
  ASSERT_NE(ctx, nullptr);
  VnProgress* cell = vn_progress_new();
  ASSERT_NE(cell, nullptr);
  // Starts at -1 so that the zeros checked below must have come from the cell.
  int32_t raw[2] = {-1, -1};
  // Reads the cell as two 32-bit numbers, progress first and the cancel flag second. The test
  // fixes this layout for readers that look at the memory directly instead of calling
  // vn_progress_get.
  std::memcpy(raw, cell, sizeof raw);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[1], 0);

  EXPECT_EQ(Result(run(ctx, nullptr, "en", 1, 0, cell)).texts(), std::vector<std::string>{"Hello"});
  // whisper.cpp reports its last step past the end of short audio; the value is passed on as reported.
  std::memcpy(raw, cell, sizeof raw);
  EXPECT_GE(raw[0], 100);
  EXPECT_EQ(vn_progress_get(cell), raw[0]);
  // A run that finishes leaves the cancel flag as it was.
  EXPECT_EQ(raw[1], 0);

  vn_progress_cancel(cell);
  std::memcpy(raw, cell, sizeof raw);
  EXPECT_EQ(raw[1], 1);
  {
    // The cell was cancelled before this run began, so no word may come out.
    const Result r(run(ctx, nullptr, "en", 1, 0, cell));
    EXPECT_EQ(r.count(), 0);
    // A stopped run may return zero or an error code, and the message has to match it: empty for
    // 0, and "whisper_full rc=-6" for a code of -6.
    EXPECT_EQ(r.code() == 0 ? std::string() : "whisper_full rc=" + std::to_string(r.code()), r.message());
  }
  std::memcpy(raw, cell, sizeof raw);
  EXPECT_EQ(raw[1], 1) << "a cancelled cell stays cancelled";
  vn_progress_free(cell);

  EXPECT_EQ(vn_progress_get(nullptr), 0);
  vn_progress_cancel(nullptr);
  vn_progress_free(nullptr);
  vn_whisper_free(ctx);
}

TEST_F(BridgeTranscription, CancelDuringARunStopsIt) {
  VnContext* shared = vn_whisper_init_shared(model().c_str(), 0, 0, -1);
  ASSERT_NE(shared, nullptr);
  VnState* state = vn_state_new(shared);
  ASSERT_NE(state, nullptr);
  constexpr int kWindows = 3;
  // 90 s of sound, or 1440000 samples, fills three windows. That leaves work to stop after the
  // first one has reported.
  const std::vector<float> long_ = tone(30.0 * kWindows);
  VnProgress* cell = vn_progress_new();
  // Lets the watcher leave its loop when the run ends without having reported progress. The join
  // below would otherwise wait forever.
  std::atomic<bool> done{false};
  // Cancels as soon as the first window reports progress.
  std::thread watcher([&] {
    while (!done.load() && vn_progress_get(cell) == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    vn_progress_cancel(cell);
  });
  const Result r(
      vn_whisper_transcribe_with_state(shared, state, long_.data(), static_cast<int>(long_.size()), "en", 1, 0, cell));
  // Must come before the join, since the watcher may still be waiting for it.
  done.store(true);
  watcher.join();
  EXPECT_LT(vn_progress_get(cell), 100);
  EXPECT_LT(r.count(), kWindows) << "a whole run gives one word per 30 s window";
  // The run may end with zero or with an error, depending on where the cancel met it. Just the
  // text of an error is checked, and it names the call on a state.
  if (r.code() != 0) {
    EXPECT_EQ(r.message(), "whisper_full_with_state rc=" + std::to_string(r.code()));
  }
  vn_progress_free(cell);
  vn_state_free(state);
  vn_whisper_free(shared);
}

TEST_F(BridgeTranscription, DtwContextTakesStartsFromDtwAndFixesTheEnds) {
  // The third argument is 1 here and 0 in the other tests. It goes to both loaders, so that own
  // and shared contexts are checked alike.
  VnContext* own = vn_whisper_init_ex(dtwModel().c_str(), 0, 1, -1);
  VnContext* shared = vn_whisper_init_shared(dtwModel().c_str(), 0, 1, -1);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(shared, nullptr);
  VnState* state = vn_state_new(shared);
  ASSERT_NE(state, nullptr);
  // Both transcriptions run while this list is built, before the first pass. Each pass then takes
  // over one result and frees it.
  for (const auto& [name, result] : {std::pair{"own", run(own, nullptr)}, std::pair{"state", run(shared, state)}}) {
    const Result r(result);
    ASSERT_EQ(r.texts(), std::vector<std::string>{"Hello"}) << name;
    const VnWord* word = vn_result_word_at(r.raw, 0);
    // The last word of a DTW run always lasts 400 ms from its adjusted start.
    EXPECT_EQ(word->endMs, word->startMs + 400) << name;
    // The fix-up moves a start 200 ms back and stops at zero, so an early word must not come out
    // negative.
    EXPECT_GE(word->startMs, 0) << name;
  }
  vn_state_free(state);
  vn_whisper_free(shared);
  vn_whisper_free(own);
}

TEST_F(BridgeTranscription, ResultWordsReadAtFixedOffsets) {
  VnContext* ctx = vn_whisper_init_ex(model().c_str(), 0, 0, -1);
  ASSERT_NE(ctx, nullptr);
  {
    const Result r(run(ctx, nullptr));
    ASSERT_EQ(r.count(), 1);
    const VnWord* word = vn_result_word_at(r.raw, 0);
    // The word is read by byte offset, as a caller without the C header would do it. The times sit
    // at 0 and 8 and the probability at 16; its 4 bytes are followed by 4 of padding, because the
    // text pointer at 24 needs an address divisible by 8.
    const auto* bytes = reinterpret_cast<const unsigned char*>(word);
    int64_t start = -1;
    int64_t end = -1;
    float prob = -1;
    const char* text = nullptr;
    std::memcpy(&start, bytes + 0, 8);
    std::memcpy(&end, bytes + 8, 8);
    std::memcpy(&prob, bytes + 16, 4);
    std::memcpy(&text, bytes + 24, 8);
    EXPECT_EQ(start, word->startMs);
    EXPECT_EQ(end, word->endMs);
    EXPECT_EQ(prob, word->prob);
    EXPECT_STREQ(text, "Hello");
    // The pointer at 24 ends at byte 32. A new or moved field would break callers that use fixed
    // offsets, and this makes the change show.
    EXPECT_EQ(sizeof(VnWord), 32u);
    EXPECT_EQ(sizeof(VnProgress), 8u);
  }
  vn_whisper_free(ctx);
}

}  // namespace
