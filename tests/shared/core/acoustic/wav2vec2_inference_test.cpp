// Acoustic model inference: the input and output contract, normalising and
// log-softmax, error cleaning and the session's lifecycle, against a fake
// model where exact logits matter and against ONNX Runtime on generated tiny
// models otherwise.
#include "shared/core/acoustic/wav2vec2_inference.h"

#include "shared/core/acoustic/onnx_runtime.h"
#include "shared/core/acoustic/wav2vec2_model_unavailable.h"
#include "shared/core/storage/file_digest.h"
#include "tests/support/await_task.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>

namespace vn::acoustic {
namespace {

// Feeds samples to the inference class and checks either the rows of log-probabilities or the
// message of the failure. On the way, the manager supplies a verified model file, a loader turns
// it into a session, and the session's tensors are checked and put through log-softmax. The
// fixture builds a manager for a given file and a loader for fake sessions; loader and sessions
// report to one shared log, from which tests read how often sessions were made and destroyed. The
// later tests leave the loader out and so use the real runtime.
constexpr int kFrameSamples = 320;  // the tiny models' stride: one frame per 20 ms

// Counters are atomic because a session can be created or destroyed on a worker while the test
// thread reads them.
struct FakeLog {
  std::atomic<int> loads{0};
  std::atomic<int> closed{0};
  // Set by the one loader that blocks on purpose, to tell the test that it has been entered.
  std::atomic<bool> loading{false};
  // The options of the latest load. It is not atomic, so it is read after a call that used the
  // session has been awaited.
  AcousticSessionOptions options;
};

// Answers every run with `outputs`, each frame's values taken from `frame`.
class FakeModel final : public AcousticModel {
 public:
  FakeModel(std::shared_ptr<FakeLog> log, QStringList inputs, std::vector<AcousticTensor> outputs)
      : log_(std::move(log)), inputs_(std::move(inputs)), outputs_(std::move(outputs)) {}
  // The count rises when the last owner lets go, so it shows real destruction and not merely a
  // call to close().
  ~FakeModel() override { ++log_->closed; }
  QStringList inputNames() const override { return inputs_; }
  // Ignores the samples and shape, so results do not depend on the audio and a test can work out
  // exact values.
  std::vector<AcousticTensor> run(const QString&, const std::vector<float>&, const std::vector<std::int64_t>&) override {
    return outputs_;
  }

 private:
  std::shared_ptr<FakeLog> log_;
  QStringList inputs_;
  std::vector<AcousticTensor> outputs_;
};

// One batch of frames times labels, with the same value throughout: 3 frames of 32 labels hold 96
// floats. Equal values make the expected softmax simple.
AcousticTensor tensor(const char* name, std::int64_t frames, std::int64_t labels, float value = 0.5f) {
  return AcousticTensor{QString::fromLatin1(name), {1, frames, labels},
                        std::vector<float>(static_cast<size_t>(frames * labels), value)};
}

// A model file the manager accepts: any bytes with their own length and digest.
class InferenceTest : public ::testing::Test {
 protected:
  // Takes the expected length and digest from the file itself, so the manager's checks pass and a
  // failure must come from a later step. The folder callback uses the fixture's directory, so the
  // manager must not outlive the fixture.
  Wav2Vec2ModelManager managerFor(const QString& modelPath) {
    Wav2Vec2ModelSources sources;
    sources.folder = [this] {
      QDir().mkpath(dir_.filePath("models"));
      return dir_.filePath("models");
    };
    sources.assetFile = [modelPath] { return modelPath; };
    sources.spec.expectedBytes = QFileInfo(modelPath).size();
    // An unreadable file yields "none", which cannot equal a digest.
    sources.spec.expectedSha256 = QString::fromLatin1(storage::sha256HexOfFile(modelPath).value_or("none"));
    return Wav2Vec2ModelManager(sources);
  }

  Wav2Vec2ModelManager fakeManager() {
    const QString path = dir_.filePath("fake.onnx");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("fake model");
    // Closing writes out the buffered bytes before their size and digest are taken.
    f.close();
    return managerFor(path);
  }

  AcousticModelLoader fakeLoader(std::vector<AcousticTensor> outputs, QStringList inputs = {"input_values"}) {
    // Copied to a local so that the loader owns a reference to the log and does not capture the
    // fixture.
    auto log = log_;
    return [log, outputs, inputs](const QString&, const AcousticSessionOptions& options) {
      ++log->loads;
      log->options = options;
      return std::make_unique<FakeModel>(log, inputs, outputs);
    };
  }

  // Runs the task to its end and turns the expected exception into its text. Other exception types
  // pass through and fail the test; success gives a marker that no expected message equals.
  static QString messageOf(QCoro::Task<std::vector<std::vector<double>>>&& task) {
    try {
      test::await(std::move(task));
    } catch (const Wav2Vec2ModelUnavailable& e) {
      return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
  }

  QTemporaryDir dir_;
  std::shared_ptr<FakeLog> log_ = std::make_shared<FakeLog>();
};

// 320 samples per 20 ms is 16000 a second, so 35 seconds are 560000 samples: that many are
// accepted and one more is refused.
TEST_F(InferenceTest, IntervalsHoldOneSampleTo35Seconds) {
  Wav2Vec2Inference inference(fakeManager(), fakeLoader({tensor("logits", 3, 32)}));
  const QString interval = QStringLiteral("Wav2Vec2 intervals must contain between 1 sample and 35 seconds of audio.");
  EXPECT_EQ(messageOf(inference.inferLogProbabilities({})), interval);
  EXPECT_EQ(messageOf(inference.inferLogProbabilities(std::vector<float>(560001, 0.1f))), interval);
  // The length is checked before a model is loaded, so bad input costs no session.
  EXPECT_EQ(log_->loads, 0);
  EXPECT_EQ(test::await(inference.inferLogProbabilities(std::vector<float>(560000, 0.1f))).size(), 3u);
}

// Equal logits give each of the 32 labels a probability of 1/32, whatever the value is, so each
// entry is -ln 32, about -3.466.
TEST_F(InferenceTest, AFlatFrameGivesMinusLn32ForEveryLabel) {
  Wav2Vec2Inference inference(fakeManager(), fakeLoader({tensor("logits", 2, 32, 3.25f)}));
  const auto frames = test::await(inference.inferLogProbabilities({0.1f, 0.2f}));
  ASSERT_EQ(frames.size(), 2u);
  for (const auto& frame : frames) {
    ASSERT_EQ(frame.size(), 32u);
    for (const double v : frame) EXPECT_NEAR(v, -std::log(32.0), 1e-12);
  }
}

TEST(Wav2Vec2InferenceMath, LogSoftmaxNormalizeAndCleanError) {
  // Taking exp(1000) directly overflows a double, so the largest value has to be subtracted first.
  // The two equal labels then share the probability, -ln 2 each, and the third lands near
  // -1000.69.
  const float values[] = {1000.0f, 1000.0f, 0.0f};
  const auto logs = Wav2Vec2Inference::logSoftmax(values, 3);
  EXPECT_NEAR(logs[0], -std::log(2.0), 1e-9);
  EXPECT_LT(logs[2], -999.0);

  // Constant input has no spread. The result must be exact zeros and not a division by zero.
  EXPECT_EQ(Wav2Vec2Inference::normalize(std::vector<float>(100, 0.25f)), std::vector<float>(100, 0.0f));
  // The mean is 2 and the standard deviation 1, which gives -1 and 1.
  const auto n = Wav2Vec2Inference::normalize({1.0f, 3.0f});
  EXPECT_NEAR(n[0], -1.0, 1e-6);
  EXPECT_NEAR(n[1], 1.0, 1e-6);

  // The text from ", uri = " onwards is cut, so the file's location does not reach the message. A
  // blank rest gets a fixed fallback.
  EXPECT_EQ(Wav2Vec2Inference::cleanError(QStringLiteral("Bad model, uri = file:///x")), QStringLiteral("Bad model"));
  EXPECT_EQ(Wav2Vec2Inference::cleanError(QStringLiteral("  ")), QStringLiteral("unknown runtime error"));
  EXPECT_EQ(Wav2Vec2Inference::cleanError(QString()), QStringLiteral("unknown runtime error"));
}

TEST(Wav2Vec2InferenceOptions, ThreadsFollowTheProcessors) {
  // The thread count follows the processors but stays between 1 and 4: an unknown count of 0 gives
  // 1, and 16 gives 4.
  for (const auto& [processors, threads] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {3, 3}, {4, 4}, {16, 4}}) {
    const AcousticSessionOptions options = wav2Vec2SessionOptions(processors);
    EXPECT_EQ(options.intraOpThreads, threads) << processors;
    EXPECT_EQ(options.interOpThreads, 1);
    EXPECT_TRUE(options.processorOnly);
    EXPECT_TRUE(options.memoryArena);
  }
}

TEST_F(InferenceTest, ContractFailuresAreReported) {
  struct Case {
    std::vector<AcousticTensor> outputs;
    QStringList inputs;
    // Null means the case must succeed.
    const char* message;
  };
  const char* output = "The ONNX model output contract is incompatible.";
  // A single output is accepted under any name; among several, one must be called "logits". The
  // shape must be one batch, some frames and 32 labels, so 31 labels, a batch of 2, two dimensions
  // or an empty shape are refused.
  const Case cases[] = {
      {{tensor("scores", 2, 32)}, {"input_values"}, nullptr},
      {{tensor("scores", 2, 32), tensor("other", 2, 32)}, {"input_values"}, output},
      {{tensor("scores", 2, 32), tensor("logits", 2, 32)}, {"input_values"}, nullptr},
      {{tensor("logits", 1049, 31)}, {"input_values"}, output},
      {{AcousticTensor{"logits", {2, 1, 32}, std::vector<float>(64)}}, {"input_values"}, output},
      {{AcousticTensor{"logits", {1, 32}, std::vector<float>(32)}}, {"input_values"}, output},
      {{AcousticTensor{"logits", {}, {}}}, {"input_values"}, output},
      {{}, {"input_values"}, output},
      {{tensor("logits", 2, 32)}, {"audio"}, "The ONNX model input contract is incompatible."},
  };
  for (const Case& c : cases) {
    // A new object for each case, since a session once loaded is kept and the next case's loader
    // would not run.
    Wav2Vec2Inference inference(fakeManager(), fakeLoader(c.outputs, c.inputs));
    const QString got = messageOf(inference.inferLogProbabilities({0.5f}));
    EXPECT_EQ(got, c.message ? QString::fromLatin1(c.message) : QStringLiteral("(no failure)"));
  }
}

// A failed load must not be remembered. The first error is wrapped and cleaned, and the second
// call runs the loader again, hence two attempts.
TEST_F(InferenceTest, RuntimeFailuresAreWrappedAndTheNextCallTriesAgain) {
  int attempts = 0;
  Wav2Vec2Inference inference(fakeManager(), [&](const QString&, const AcousticSessionOptions&) -> std::unique_ptr<AcousticModel> {
    if (++attempts == 1) throw std::runtime_error("Bad model, uri = file:///x");
    return std::make_unique<FakeModel>(log_, QStringList{"input_values"}, std::vector{tensor("logits", 1, 32)});
  });
  EXPECT_EQ(messageOf(inference.inferLogProbabilities({0.5f})),
            QStringLiteral("The e-book timing model could not run on this device: Bad model"));
  EXPECT_EQ(test::await(inference.inferLogProbabilities({0.5f})).size(), 1u);
  EXPECT_EQ(attempts, 2);
}

// A failure from the manager already has its own wording and must not gain the "could not run on
// this device" prefix.
TEST_F(InferenceTest, ModelFileFailuresPassUnchanged) {
  Wav2Vec2ModelSources sources;
  sources.folder = [this] { return dir_.path(); };
  sources.assetFile = [] { return QString(); };
  Wav2Vec2Inference inference(Wav2Vec2ModelManager(sources), fakeLoader({tensor("logits", 1, 32)}));
  EXPECT_EQ(messageOf(inference.inferLogProbabilities({0.5f})),
            QStringLiteral("The Wav2Vec2 model checksum is not configured for this build."));
}

TEST_F(InferenceTest, ConcurrentCallsShareOneSessionAndItIsReused) {
  Wav2Vec2Inference inference(fakeManager(), fakeLoader({tensor("logits", 4, 32)}), 3);
  // Both calls are started before either is awaited, so the second meets the session while it may
  // still be in the making; the load count must stay at 1.
  auto first = inference.inferLogProbabilities({0.1f});
  auto second = inference.inferLogProbabilities({0.2f});
  EXPECT_EQ(test::await(std::move(first)).size(), 4u);
  EXPECT_EQ(test::await(std::move(second)).size(), 4u);
  EXPECT_EQ(test::await(inference.inferLogProbabilities({0.3f})).size(), 4u);
  EXPECT_EQ(log_->loads, 1);
  // The 3 given to the constructor is the processor count from which the options are made.
  EXPECT_EQ(log_->options, wav2Vec2SessionOptions(3));
  inference.close();
  // The pool worker of the last run may still hold the session for a moment
  // after its answer arrived; the session goes when that worker lets go.
  QDeadlineTimer limit(30000);
  while (log_->closed == 0 && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(log_->closed, 1);
  // After closing, a call fails with its own message and does not load a new session, as the
  // unchanged count below confirms. Closing twice is allowed.
  EXPECT_EQ(messageOf(inference.inferLogProbabilities({0.5f})), QStringLiteral("Wav2Vec2 inference session is closed."));
  inference.close();
  EXPECT_EQ(log_->loads, 1);
}

TEST_F(InferenceTest, OneAfterAnotherTheCallsKeepUsingTheFirstSession) {
  Wav2Vec2Inference inference(fakeManager(), fakeLoader({tensor("logits", 4, 32)}), 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(test::await(inference.inferLogProbabilities({0.1f})).size(), 4u);
  EXPECT_EQ(log_->loads, 1);
  // The session must also survive the gaps between calls, when no run is using it.
  EXPECT_EQ(log_->closed, 0);
}

TEST_F(InferenceTest, ClosingWhileTheSessionIsCreatedClosesTheNewSession) {
  std::promise<void> release;
  // Shared so that the loader can hold a copy; a plain future can only be moved.
  std::shared_future<void> released = release.get_future().share();
  auto log = log_;
  Wav2Vec2Inference inference(fakeManager(), [log, released](const QString&, const AcousticSessionOptions&) {
    // Set before the wait, so the test knows that the load has begun and cannot finish yet.
    log->loading = true;
    released.wait();
    ++log->loads;
    return std::make_unique<FakeModel>(log, QStringList{"input_values"}, std::vector{tensor("logits", 1, 32)});
  });
  auto running = inference.inferLogProbabilities({0.5f});
  QDeadlineTimer limit(30000);
  while (!log_->loading && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The loader is now blocked while this thread goes on, so it runs on another thread and the
  // close below falls in the middle of the load.
  ASSERT_TRUE(log_->loading);
  inference.close();
  release.set_value();
  // The load itself succeeds, but the waiting caller must hear that the inference was closed and
  // not get a result.
  EXPECT_EQ(messageOf(std::move(running)), QStringLiteral("Wav2Vec2 inference session is closed."));
  EXPECT_EQ(log_->loads, 1);
  QDeadlineTimer closing(30000);
  while (log_->closed == 0 && !closing.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The session that arrived too late has to be destroyed and not kept by the closed object.
  EXPECT_EQ(log_->closed, 1);
}

// ---- ONNX Runtime on the generated tiny models ----

class OnnxInferenceTest : public InferenceTest {
 protected:
  void SetUp() override {
    // Set before asking for availability, because the library is looked for in this folder. The
    // skip in SetUp keeps the test body from running without the runtime.
    OnnxRuntime::setSearchFolder(test::stageDir());
    if (const auto why = OnnxRuntime::unavailableReason()) GTEST_SKIP() << "ONNX Runtime is not available: " << why->toStdString();
  }

  QString model(const char* name) { return test::modelPath(QString::fromLatin1(name)); }
};

TEST_F(OnnxInferenceTest, TinyModelsGiveOneRowOfLogProbabilitiesPerFrame) {
  for (const char* name : {"tiny-wav2vec2.onnx", "tiny-wav2vec2-int8.onnx", "tiny-wav2vec2-scores.onnx"}) {
    Wav2Vec2Inference inference(managerFor(model(name)));
    std::vector<float> samples(16000);
    // A sine wave gives the model a signal that does not normalise to zeros.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    const auto frames = test::await(inference.inferLogProbabilities(samples));
    // The first frame takes 400 samples and each further one 320 more: 15600 / 320 is 48 in whole
    // numbers, plus 1 makes 49 rows.
    ASSERT_EQ(frames.size(), static_cast<size_t>((16000 - 400) / kFrameSamples + 1)) << name;
    for (const auto& frame : frames) {
      ASSERT_EQ(frame.size(), 32u);
      double total = 0;
      for (const double v : frame) total += std::exp(v);
      // The exponentials of a row of log-probabilities must add up to 1.
      EXPECT_NEAR(total, 1.0, 1e-6) << name;
    }
    inference.close();
  }
}

TEST_F(OnnxInferenceTest, ContractBreakingModelsAreRefused) {
  const char* output = "The ONNX model output contract is incompatible.";
  const std::pair<const char*, const char*> cases[] = {
      {"tiny-wav2vec2-two-outputs.onnx", output},
      {"tiny-wav2vec2-31.onnx", output},
      {"tiny-ctc.onnx", output},
      {"tiny-wav2vec2-audio.onnx", "The ONNX model input contract is incompatible."},
  };
  for (const auto& [name, message] : cases) {
    Wav2Vec2Inference inference(managerFor(model(name)));
    // Here the real runtime reports the names and shapes, so the same contract messages are
    // checked without the fake.
    EXPECT_EQ(messageOf(inference.inferLogProbabilities(std::vector<float>(4000, 0.1f))), QString::fromLatin1(message))
        << name;
  }
}

// The digest is taken from these same bytes, so the manager accepts the file and the refusal comes
// from the runtime. Only the start of the message is compared, since the rest is the runtime's own
// wording.
TEST_F(OnnxInferenceTest, AFileThatIsNoModelCannotRunOnThisDevice) {
  const QString path = dir_.filePath("garbage.onnx");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));
  f.close();
  Wav2Vec2Inference inference(managerFor(path));
  const QString message = messageOf(inference.inferLogProbabilities(std::vector<float>(4000, 0.1f)));
  EXPECT_TRUE(message.startsWith(QStringLiteral("The e-book timing model could not run on this device: "))) << message.toStdString();
  EXPECT_EQ(message.indexOf(QStringLiteral(", uri = ")), -1);
}

}  // namespace
}  // namespace vn::acoustic
