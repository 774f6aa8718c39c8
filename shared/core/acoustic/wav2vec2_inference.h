// Wav2Vec2Inference: a window of 16 kHz mono audio to per-frame
// log-probabilities over the 32 labels of the wav2vec2 Base 960h vocabulary,
// by running the verified alignment model. The session is created on the
// first inference (the model verified once) and reused until close().
//
// Main thread. Normalising and running the model happen on the thread pool;
// concurrent calls share one session creation and one model verification.
#pragma once

#include "shared/core/acoustic/acoustic_model.h"
#include "shared/core/acoustic/wav2vec2_model_manager.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace vn::acoustic {

class Wav2Vec2Inference {
 public:
  static constexpr int kLabelCount = 32;
  static constexpr qsizetype kMaxSamples = 560000;  // 35 s at 16 kHz
  static constexpr const char* kInputName = "input_values";
  static constexpr const char* kOutputName = "logits";

  // `processors` sets the session's thread counts (wav2Vec2SessionOptions).
  explicit Wav2Vec2Inference(Wav2Vec2ModelManager manager, AcousticModelLoader loader = {}, int processors = 0);
  ~Wav2Vec2Inference();
  Wav2Vec2Inference(const Wav2Vec2Inference&) = delete;
  Wav2Vec2Inference& operator=(const Wav2Vec2Inference&) = delete;

  // One row of 32 natural-log probabilities per frame. Throws
  // Wav2Vec2ModelUnavailable, every other failure wrapped as "The e-book
  // timing model could not run on this device: " + the cleaned text.
  QCoro::Task<std::vector<std::vector<double>>> inferLogProbabilities(std::vector<float> samples);

  // Final. The session goes once a run in flight (if any) has returned; a
  // session whose creation completes later is closed at once.
  void close();

  // Zero mean and unit variance (with 1e-7 added to the variance).
  static std::vector<float> normalize(std::vector<float> samples);
  // Each value x becomes x - (max + ln sum e^(x - max)).
  static std::vector<double> logSoftmax(const float* values, int count);
  // Cut at the first ", uri = ", trimmed; "unknown runtime error" when empty.
  static QString cleanError(const QString& text);

  // What the pending work shares with the instance; defined with it.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vn::acoustic
