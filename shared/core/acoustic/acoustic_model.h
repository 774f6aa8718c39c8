// AcousticModel: a loaded acoustic model session, as the alignment sees it:
// its input names and one run from float samples to plain output tensors.
// The runtime behind it (ONNX Runtime, loaded at run time) stays out of this
// header.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vn::acoustic {

// One output of a run, copied out of the runtime. A tensor that is not of
// 32-bit floats comes back with no shape and no values.
struct AcousticTensor {
  QString name;
  std::vector<std::int64_t> shape;
  std::vector<float> values;
};

struct AcousticSessionOptions {
  int intraOpThreads = 1;
  int interOpThreads = 1;
  bool processorOnly = true;  // no other execution provider
  bool memoryArena = true;
  bool operator==(const AcousticSessionOptions&) const = default;
};

// The alignment model's options for a machine with `processors` processors:
// min(max(p, 1), 4) threads inside an operation, one across operations.
AcousticSessionOptions wav2Vec2SessionOptions(int processors);

// Destroying a model closes its session. `run` may be called from one worker
// thread at a time; the rest from any one thread.
class AcousticModel {
 public:
  virtual ~AcousticModel() = default;

  virtual QStringList inputNames() const = 0;
  // Runs the model with `values` shaped `shape` as the input `input`; every
  // output comes back. Throws std::runtime_error with the runtime's message.
  virtual std::vector<AcousticTensor> run(const QString& input, const std::vector<float>& values,
                                          const std::vector<std::int64_t>& shape) = 0;
};

// Creates a session from a model file; blocking, so it is called on a worker.
// Throws std::runtime_error with the runtime's message.
using AcousticModelLoader =
    std::function<std::unique_ptr<AcousticModel>(const QString& path, const AcousticSessionOptions& options)>;

}  // namespace vn::acoustic
