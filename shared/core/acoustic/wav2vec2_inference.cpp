// Session lifecycle, the model input and output contract, and the
// normalisation and log-softmax around a run.
#include "shared/core/acoustic/wav2vec2_inference.h"

#include "shared/core/acoustic/onnx_runtime.h"
#include "shared/core/acoustic/wav2vec2_model_unavailable.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/async/worker_task.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vn::acoustic {

namespace {

using Session = std::shared_ptr<AcousticModel>;

// Turns audio samples into rows of log-probabilities through a chain of coroutines around one kept
// session. inferLogProbabilities normalises on a worker, then runModel obtains the session, runs
// it on a worker, checks the output's form and applies logSoftmax to each frame. requireSession
// returns the kept session or joins a creation in progress, which first waits for the model file
// to be verified. The coroutines share State through a shared_ptr, so pending work can outlast the
// Wav2Vec2Inference object, and the closed flag tells it to give up its session.
const char* const kClosed = "Wav2Vec2 inference session is closed.";

}  // namespace

// `creating` is emptied when a creation ends, either way. `verifying` is emptied only on failure,
// so a creation retried after a failed load reuses the finished verification.
struct Wav2Vec2Inference::State {
  explicit State(Wav2Vec2ModelManager m) : manager(std::move(m)) {}
  Wav2Vec2ModelManager manager;
  AcousticModelLoader loader;
  int processors = 1;
  Session session;
  std::optional<async::SharedTask<Session>> creating;
  std::optional<async::SharedTask<QString>> verifying;
  bool closed = false;
};

namespace {

// Holding `state` as a parameter keeps the manager alive while its own coroutine is suspended.
QCoro::Task<QString> verifyOnce(std::shared_ptr<Wav2Vec2Inference::State> state) {
  co_return co_await state->manager.requireVerifiedModel();
}

QCoro::Task<QString> verifyModel(std::shared_ptr<Wav2Vec2Inference::State> state) {
  if (!state->verifying) state->verifying.emplace(verifyOnce(state));
  const async::SharedTask<QString> verifying = *state->verifying;
  try {
    co_return co_await verifying.wait();
  } catch (...) {
    // Several callers may fail on the same task. The first clears it, and by the time another
    // resumes a new attempt may be stored, so only the task this caller waited on is cleared.
    if (state->verifying && *state->verifying == verifying) state->verifying.reset();
    throw;
  }
}

QCoro::Task<Session> createSession(std::shared_ptr<Wav2Vec2Inference::State> state) {
  const QString path = co_await verifyModel(state);
  const AcousticSessionOptions options = wav2Vec2SessionOptions(state->processors);
  const AcousticModelLoader loader = state->loader;
  // The worker gets copies of the loader, path and options, so it never touches State, which
  // belongs to the main thread.
  QCoro::Task<Session> loading = async::onWorker([loader, path, options] {
    Session session(loader(path, options));
    if (!session) throw std::runtime_error("the runtime gave no session");
    return session;
  });
  co_return co_await std::move(loading);
}

QCoro::Task<Session> createAndKeep(std::shared_ptr<Wav2Vec2Inference::State> state) {
  Session session;
  try {
    session = co_await createSession(state);
  } catch (...) {
    // Without this reset, later calls would join the failed creation instead of starting a new
    // one.
    state->creating.reset();
    throw;
  }
  state->creating.reset();
  // close() may have run while the model was loading; keeping the session now would leave it open
  // in a closed instance.
  if (state->closed) {
    session.reset();  // closes it
    throw Wav2Vec2ModelUnavailable(kClosed);
  }
  state->session = session;
  co_return session;
}

QCoro::Task<Session> requireSession(std::shared_ptr<Wav2Vec2Inference::State> state) {
  if (state->closed) throw Wav2Vec2ModelUnavailable(kClosed);
  if (state->session) {
    // A copy: QCoro moves from a co_returned lvalue, which would drop the
    // kept session and make the next call load the model again.
    Session kept = state->session;
    co_return kept;
  }
  if (!state->creating) state->creating.emplace(createAndKeep(state));
  // A copy, because createAndKeep empties state->creating while callers are still waiting on it.
  const async::SharedTask<Session> creating = *state->creating;
  co_return co_await creating.wait();
}

// The output the contract names: "logits", else the only one.
const AcousticTensor* contractOutput(const std::vector<AcousticTensor>& outputs) {
  const auto named = std::find_if(outputs.begin(), outputs.end(), [](const AcousticTensor& t) {
    return t.name == QLatin1String(Wav2Vec2Inference::kOutputName);
  });
  // A lone output is accepted under another name; with two or more, one must be called "logits".
  // The pointer leads into `outputs`, which must outlive it.
  const AcousticTensor* output = named != outputs.end() ? &*named : (outputs.size() == 1 ? &outputs.front() : nullptr);
  if (!output) return nullptr;
  const auto& shape = output->shape;
  // Expects {1, frames, 32}, so 49 frames need 1568 values. Zero frames pass and give an empty
  // result, while a tensor that is not of floats arrives without a shape and is refused here.
  if (shape.size() != 3 || shape[0] != 1 || shape[2] != Wav2Vec2Inference::kLabelCount || shape[1] < 0) return nullptr;
  if (output->values.size() != static_cast<size_t>(shape[1]) * Wav2Vec2Inference::kLabelCount) return nullptr;
  return output;
}

QCoro::Task<std::vector<std::vector<double>>> runModel(std::shared_ptr<Wav2Vec2Inference::State> state,
                                                       std::vector<float> normalized) {
  // This reference keeps the session alive through the run, so a close() in the meantime drops
  // only the one held by State.
  const Session session = co_await requireSession(state);
  if (!session->inputNames().contains(QLatin1String(Wav2Vec2Inference::kInputName))) {
    throw Wav2Vec2ModelUnavailable("The ONNX model input contract is incompatible.");
  }
  // Takes the size before the samples are moved into the lambda below.
  const std::vector<std::int64_t> shape{1, static_cast<std::int64_t>(normalized.size())};
  QCoro::Task<std::vector<AcousticTensor>> running = async::onWorker([session, normalized = std::move(normalized), shape] {
    return session->run(QString::fromLatin1(Wav2Vec2Inference::kInputName), normalized, shape);
  });
  const std::vector<AcousticTensor> outputs = co_await std::move(running);
  const AcousticTensor* output = contractOutput(outputs);
  if (!output) throw Wav2Vec2ModelUnavailable("The ONNX model output contract is incompatible.");
  std::vector<std::vector<double>> frames;
  const auto count = static_cast<size_t>(output->shape[1]);
  frames.reserve(count);
  for (size_t f = 0; f < count; ++f) {
    // Rows lie one after another, so frame 2 starts at value 64.
    frames.push_back(Wav2Vec2Inference::logSoftmax(output->values.data() + f * Wav2Vec2Inference::kLabelCount,
                                                   Wav2Vec2Inference::kLabelCount));
  }
  co_return frames;
}

}  // namespace

Wav2Vec2Inference::Wav2Vec2Inference(Wav2Vec2ModelManager manager, AcousticModelLoader loader, int processors)
    : state_(std::make_shared<State>(std::move(manager))) {
  state_->loader = loader ? std::move(loader) : OnnxRuntime::loader();
  // With 0 or less the machine's own count is used; wav2Vec2SessionOptions later caps the threads
  // at 4.
  state_->processors = processors > 0 ? processors : QThread::idealThreadCount();
}

Wav2Vec2Inference::~Wav2Vec2Inference() { close(); }

QCoro::Task<std::vector<std::vector<double>>> Wav2Vec2Inference::inferLogProbabilities(std::vector<float> samples) {
  // 560000 samples are accepted, 560001 are not. An empty interval has nothing to run on.
  if (samples.empty() || static_cast<qsizetype>(samples.size()) > kMaxSamples) {
    throw Wav2Vec2ModelUnavailable("Wav2Vec2 intervals must contain between 1 sample and 35 seconds of audio.");
  }
  // Copied before the first suspension: the instance may be destroyed while this waits, so nothing
  // after it reads a member through `this`.
  auto state = state_;
  QCoro::Task<std::vector<float>> normalizing =
      async::onWorker([samples = std::move(samples)]() mutable { return normalize(std::move(samples)); });
  std::vector<float> normalized = co_await std::move(normalizing);
  try {
    // Awaited inside the try, since returning the task unawaited would let its exceptions pass the
    // handlers below.
    co_return co_await runModel(state, std::move(normalized));
  } catch (const Wav2Vec2ModelUnavailable&) {
    // These messages are already worded for the caller and must not get the general prefix.
    throw;
  } catch (const std::exception& e) {
    throw Wav2Vec2ModelUnavailable(("The e-book timing model could not run on this device: " +
                                    cleanError(QString::fromUtf8(e.what())))
                                       .toStdString());
  } catch (...) {
    throw Wav2Vec2ModelUnavailable("The e-book timing model could not run on this device: unknown runtime error");
  }
}

void Wav2Vec2Inference::close() {
  if (state_->closed) return;
  // Set for good: requireSession refuses new calls from here on, and createAndKeep drops a session
  // that arrives late.
  state_->closed = true;
  state_->session.reset();
}

std::vector<float> Wav2Vec2Inference::normalize(std::vector<float> samples) {
  if (samples.empty()) return samples;
  const double n = static_cast<double>(samples.size());
  double sum = 0;
  for (const float x : samples) sum += x;
  const double mean = sum / n;
  double squares = 0;
  for (const float x : samples) squares += (x - mean) * (x - mean);
  // The 1e-7 keeps the root above zero for constant input: {0.5, 0.5} becomes {0, 0} instead of
  // dividing by zero. {1, 3} has mean 2 and variance 1 and becomes about {-1, 1}.
  const double scale = 1.0 / std::sqrt(squares / n + 1e-7);
  for (float& x : samples) x = static_cast<float>((x - mean) * scale);
  return samples;
}

std::vector<double> Wav2Vec2Inference::logSoftmax(const float* values, int count) {
  std::vector<double> out(static_cast<size_t>(count));
  if (count <= 0) return out;
  const double max = *std::max_element(values, values + count);
  double z = 0;
  // With the maximum subtracted each exponent is at most 0, so exp cannot overflow, and the
  // largest value adds 1, which keeps the logarithm finite. For {1000, 1000}, z is 2, shift is
  // 1000 + 0.693 and both results are about -0.693.
  for (int i = 0; i < count; ++i) z += std::exp(values[i] - max);
  const double shift = max + std::log(z);
  for (int i = 0; i < count; ++i) out[static_cast<size_t>(i)] = values[i] - shift;
  return out;
}

QString Wav2Vec2Inference::cleanError(const QString& text) {
  QString cleaned = text;
  // "Load failed, uri = x" becomes "Load failed"; text that starts with the marker is cut to
  // nothing and takes the fallback.
  const qsizetype uri = cleaned.indexOf(QStringLiteral(", uri = "));
  if (uri >= 0) cleaned.truncate(uri);
  cleaned = cleaned.trimmed();
  return cleaned.isEmpty() ? QStringLiteral("unknown runtime error") : cleaned;
}

}  // namespace vn::acoustic
