// The ONNX Runtime binding: the library, the process-wide environment, and
// sessions whose every tensor and buffer is released on every path.
#include "shared/core/acoustic/onnx_runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vn::acoustic {

namespace {

// Binds ONNX Runtime on first need and turns a model file into a session that takes float input
// and hands back copied outputs. The loader given out by OnnxRuntime is createSession, which binds
// the library through bound() under the Runtime mutex and then creates the session outside it. The
// api and env pointers are shared by the process and do not change after a successful bind, so
// sessions use api without the lock. A failing C call returns a status, which check() turns into
// an exception, while Owned releases what was obtained before it.
constexpr uint32_t kApiVersion = 21;

// Guarded by mutex. An unset searchFolder means the program's own folder, while one set to an
// empty string is refused by bound(). A non-null api marks the binding as complete, so library and
// env are filled in before it.
struct Runtime {
  std::mutex mutex;
  std::optional<QString> searchFolder;
  std::unique_ptr<QLibrary> library;
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
};

Runtime& runtime() {
  static Runtime* r = new Runtime;  // never unloaded: sessions may outlive static destruction
  return *r;
}

[[noreturn]] void cannotLoad(const QString& why) {
  throw std::runtime_error(("Cannot load " + OnnxRuntime::libraryFileName() + ": " + why).toStdString());
}

// Throws the status's message, releasing it.
void check(const OrtApi* api, OrtStatus* status) {
  if (!status) return;
  // The text belongs to the status, so it is copied before the status is released.
  std::string message = api->GetErrorMessage(status);
  api->ReleaseStatus(status);
  throw std::runtime_error(message);
}

// Called with the mutex held. Only an absolute path reaches the loader, so
// the system's search never picks the file.
const OrtApi* bound(Runtime& r) {
  if (r.api) return r.api;
  const QString folder = r.searchFolder.value_or(QCoreApplication::applicationDirPath());
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) cannotLoad(QStringLiteral("no absolute program folder"));
  const QString path = QDir::cleanPath(QDir(folder).filePath(OnnxRuntime::libraryFileName()));
  if (!QFileInfo(path).isFile()) cannotLoad(path + QStringLiteral(" does not exist"));
  auto library = std::make_unique<QLibrary>(path);
  if (!library->load()) cannotLoad(library->errorString());
  using GetApiBase = const OrtApiBase* (*)();
  auto getApiBase = reinterpret_cast<GetApiBase>(library->resolve("OrtGetApiBase"));
  if (!getApiBase) cannotLoad(QStringLiteral("OrtGetApiBase is missing"));
  const OrtApiBase* base = getApiBase();
  const OrtApi* api = base ? base->GetApi(kApiVersion) : nullptr;
  if (!api) cannotLoad(QStringLiteral("the runtime does not offer API version %1").arg(kApiVersion));
  OrtEnv* env = nullptr;
  check(api, api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "varnolet", &env));
  // Stored only once every step above has succeeded: a failed attempt leaves api null, and the
  // next call starts again from the folder check.
  r.library = std::move(library);
  r.env = env;
  r.api = api;
  return api;
}

// Releases an ORT object when it goes out of scope.
template <class T>
struct Owned {
  void (*release)(T*);
  T* p = nullptr;
  explicit Owned(void (*r)(T*)) : release(r) {}
  // Two owners of one pointer would release it twice, so copying is deleted, which also rules out
  // moving.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  // p is filled through its address by a C call; when that call fails p is still null and nothing
  // is released.
  ~Owned() {
    if (p) release(p);
  }
};

class OnnxAcousticModel final : public AcousticModel {
 public:
  // Takes over the session even when it throws: the destructor does not run for an object whose
  // constructor failed, so the session is released here by hand.
  OnnxAcousticModel(const OrtApi* api, OrtSession* session) : api_(api), session_(session) {
    try {
      inputs_ = namesOf(true);
      outputs_ = namesOf(false);
    } catch (...) {
      api_->ReleaseSession(session_);
      throw;
    }
  }
  ~OnnxAcousticModel() override { api_->ReleaseSession(session_); }

  QStringList inputNames() const override {
    QStringList names;
    for (const std::string& n : inputs_) names.append(QString::fromStdString(n));
    return names;
  }

  std::vector<AcousticTensor> run(const QString& input, const std::vector<float>& values,
                                  const std::vector<std::int64_t>& shape) override {
    Owned<OrtMemoryInfo> memory(api_->ReleaseMemoryInfo);
    check(api_, api_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory.p));
    // The tensor borrows the buffer of `values` instead of copying it, so `values` must stay alive
    // and unchanged until the run is over. The const_cast is there because the C interface takes a
    // non-const pointer.
    Owned<OrtValue> tensor(api_->ReleaseValue);
    check(api_, api_->CreateTensorWithDataAsOrtValue(memory.p, const_cast<float*>(values.data()),
                                                     values.size() * sizeof(float), shape.data(), shape.size(),
                                                     ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &tensor.p));
    const std::string inputName = input.toStdString();
    const char* inputNames[] = {inputName.c_str()};
    const OrtValue* inputValues[] = {tensor.p};
    std::vector<const char*> outputNames;
    // These pointers lead into the strings of outputs_, which stays as the constructor filled it.
    for (const std::string& n : outputs_) outputNames.push_back(n.c_str());
    // A null entry asks the runtime to allocate that output itself; the caller then has to release
    // it.
    std::vector<OrtValue*> outputs(outputs_.size(), nullptr);
    OrtStatus* status = api_->Run(session_, nullptr, inputNames, inputValues, 1, outputNames.data(),
                                  outputNames.size(), outputs.data());
    // Outputs get their owners before the status is checked, so a throw from check() or copyOut()
    // still releases them. The unique_ptr is needed because the vector moves its elements as it
    // grows and Owned cannot be moved.
    std::vector<std::unique_ptr<Owned<OrtValue>>> owned;
    for (OrtValue* value : outputs) {
      owned.push_back(std::make_unique<Owned<OrtValue>>(api_->ReleaseValue));
      owned.back()->p = value;
    }
    check(api_, status);
    std::vector<AcousticTensor> result;
    for (size_t i = 0; i < outputs.size(); ++i) result.push_back(copyOut(outputs_[i], outputs[i]));
    return result;
  }

 private:
  std::vector<std::string> namesOf(bool inputs) const {
    // The default allocator belongs to the runtime and is not released here; the name strings it
    // hands out are, each after being copied.
    OrtAllocator* allocator = nullptr;
    check(api_, api_->GetAllocatorWithDefaultOptions(&allocator));
    size_t n = 0;
    check(api_, inputs ? api_->SessionGetInputCount(session_, &n) : api_->SessionGetOutputCount(session_, &n));
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) {
      char* text = nullptr;
      check(api_, inputs ? api_->SessionGetInputName(session_, i, allocator, &text)
                         : api_->SessionGetOutputName(session_, i, allocator, &text));
      names.emplace_back(text);
      check(api_, api_->AllocatorFree(allocator, text));
    }
    return names;
  }

  AcousticTensor copyOut(const std::string& name, const OrtValue* value) const {
    AcousticTensor tensor;
    tensor.name = QString::fromStdString(name);
    int isTensor = 0;
    // Each early return keeps the output's name but leaves shape and values empty, so the result
    // of run() still lines up with outputs_.
    if (!value) return tensor;
    check(api_, api_->IsTensor(value, &isTensor));
    if (!isTensor) return tensor;
    Owned<OrtTensorTypeAndShapeInfo> info(api_->ReleaseTensorTypeAndShapeInfo);
    check(api_, api_->GetTensorTypeAndShape(value, &info.p));
    ONNXTensorElementDataType type{};
    check(api_, api_->GetTensorElementType(info.p, &type));
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return tensor;
    size_t dims = 0;
    check(api_, api_->GetDimensionsCount(info.p, &dims));
    tensor.shape.resize(dims);
    check(api_, api_->GetDimensions(info.p, tensor.shape.data(), dims));
    // The element count is the product of the dimensions: shape {1, 49, 32} gives 1568 floats. A
    // zero dimension gives count 0, so the shape is kept and values stays empty.
    size_t count = 0;
    check(api_, api_->GetTensorShapeElementCount(info.p, &count));
    float* data = nullptr;
    check(api_, api_->GetTensorMutableData(const_cast<OrtValue*>(value), reinterpret_cast<void**>(&data)));
    if (data && count > 0) tensor.values.assign(data, data + count);
    return tensor;
  }

  const OrtApi* api_;
  OrtSession* session_;
  std::vector<std::string> inputs_;
  std::vector<std::string> outputs_;
};

std::unique_ptr<AcousticModel> createSession(const QString& path, const AcousticSessionOptions& options) {
  Runtime& r = runtime();
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
  {
    // The lock covers only the binding, so a slow model load does not hold up other callers.
    std::lock_guard lock(r.mutex);
    api = bound(r);
    env = r.env;
  }
  Owned<OrtSessionOptions> settings(api->ReleaseSessionOptions);
  check(api, api->CreateSessionOptions(&settings.p));
  check(api, api->SetIntraOpNumThreads(settings.p, options.intraOpThreads));
  check(api, api->SetInterOpNumThreads(settings.p, options.interOpThreads));
  check(api, options.memoryArena ? api->EnableCpuMemArena(settings.p) : api->DisableCpuMemArena(settings.p));
  // No execution provider is appended: the processor's is the default.
  OrtSession* session = nullptr;
  // The encoded path is a temporary that lives until the end of this statement, long enough for
  // the call.
  check(api, api->CreateSession(env, QFile::encodeName(path).constData(), settings.p, &session));
  return std::make_unique<OnnxAcousticModel>(api, session);
}

}  // namespace

AcousticSessionOptions wav2Vec2SessionOptions(int processors) {
  AcousticSessionOptions options;
  // 0 processors give 1 thread, 2 give 2 and 16 give 4.
  options.intraOpThreads = std::min(std::max(processors, 1), 4);
  options.interOpThreads = 1;
  options.processorOnly = true;
  options.memoryArena = true;
  return options;
}

QString OnnxRuntime::libraryFileName() { return QStringLiteral("libonnxruntime.so.1"); }

void OnnxRuntime::setSearchFolder(const QString& folder) {
  Runtime& r = runtime();
  std::lock_guard lock(r.mutex);
  // Read only by a bind that has yet to succeed; once api is set, bound() returns before looking
  // at the folder.
  r.searchFolder = folder;
}

std::optional<QString> OnnxRuntime::unavailableReason() {
  Runtime& r = runtime();
  std::lock_guard lock(r.mutex);
  try {
    // This is a real bind, not a probe: after success the library stays loaded and later sessions
    // reuse it. After a failure the next call tries again.
    bound(r);
    return std::nullopt;
  } catch (const std::exception& e) {
    return QString::fromStdString(e.what());
  }
}

// Loads nothing by itself; binding and its errors come when the returned function is called.
AcousticModelLoader OnnxRuntime::loader() { return createSession; }

}  // namespace vn::acoustic
