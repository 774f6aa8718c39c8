// Loading the bridge library and binding its exports by name.
#include "shared/core/whisper/varnolet_ffi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <array>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vn::whisper {

namespace {

// Turns typed C++ calls into calls on exports found at run time. A wrapper names its export
// through VN_BOUND, which asks resolve for the address; resolve takes the lock, answers from the
// symbol cache or loads the library first, and remembers what it found. The lock is released
// before the native function runs, so a long transcription does not block progress reads or
// cancellation from other threads. The wrappers themselves only convert flags, texts and sizes,
// and the one shared state is this process-wide record.
struct Binding {
  std::mutex mutex;
  std::optional<QString> searchFolder;
  std::unique_ptr<QLibrary> library;
  std::map<std::string, void*> symbols;
};

Binding& binding() {
  static Binding* b = new Binding;  // never unloaded: native handlers may point into it
  return *b;
}

QString folderToSearch(const Binding& b) {
  // An unset folder falls back to the program's folder, but one set to an empty string is returned
  // as it is, and loaded then refuses it.
  if (b.searchFolder) return *b.searchFolder;
  return QCoreApplication::applicationDirPath();
}

[[noreturn]] void cannotLoad(const QString& why) {
  throw std::runtime_error(("Cannot load " + VarnoletFfi::libraryFileName() + ": " + why).toStdString());
}

// Called with the mutex held. Only an absolute path reaches the loader: a
// bare name or a relative path would let the system's search pick the file.
QLibrary& loaded(Binding& b) {
  // Once loaded, the handle is reused without looking at the folder again; only setSearchFolder
  // drops it.
  if (b.library && b.library->isLoaded()) return *b.library;
  const QString folder = folderToSearch(b);
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) cannotLoad(QStringLiteral("no absolute program folder"));
  const QString path = QDir::cleanPath(QDir(folder).filePath(VarnoletFfi::libraryFileName()));
  if (!QFileInfo(path).isFile()) cannotLoad(path + QStringLiteral(" does not exist"));
  // The new handle stays local until load succeeds. A failure throws with b.library unchanged, so
  // the next use starts over.
  auto library = std::make_unique<QLibrary>(path);
  if (!library->load()) cannotLoad(library->errorString());
  b.library = std::move(library);
  return *b.library;
}

}  // namespace

QString VarnoletFfi::libraryFileName() { return QStringLiteral("libvarnolet.so"); }

void VarnoletFfi::setSearchFolder(const QString& folder) {
  auto& b = binding();
  std::lock_guard lock(b.mutex);
  b.searchFolder = folder;
  // The cached addresses must go together with the handle: resolve looks in this map before it
  // calls loaded, so an entry left behind would keep answering from the previous folder's library.
  b.symbols.clear();
  b.library.reset();  // QLibrary does not unload on destruction; a later load picks the new folder
}

void* VarnoletFfi::resolve(const char* symbol) {
  auto& b = binding();
  std::lock_guard lock(b.mutex);
  // A hit returns without touching the library; the loader is reached only for a symbol not seen
  // since the last setSearchFolder.
  if (auto it = b.symbols.find(symbol); it != b.symbols.end()) return it->second;
  QLibrary& library = loaded(b);
  void* address = reinterpret_cast<void*>(library.resolve(symbol));
  // A missing export throws before the emplace below, so null is never cached and callers never
  // receive a null address.
  if (!address) {
    throw std::runtime_error(std::string("The bridge library lacks ") + symbol + ": " +
                             library.errorString().toStdString());
  }
  b.symbols.emplace(symbol, address);
  return address;
}

namespace {

// The export `name`, bound with the signature of its prototype.
template <class Fn>
Fn bound(const char* name) {
  return reinterpret_cast<Fn>(VarnoletFfi::resolve(name));
}

// Name and signature both come from the one token, so they cannot drift apart. decltype does not
// evaluate its operand, so the program needs the prototype from the bridge's header but does not
// link against the export.
#define VN_BOUND(fn) bound<decltype(&fn)>(#fn)

// Keeps a null text from the bridge as a null QString, which is also empty.
QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

std::int32_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

std::int32_t VarnoletFfi::backendsLoad(bool vulkan, std::int32_t vkDevice) {
  return VN_BOUND(vn_backends_load)(flag(vulkan), vkDevice);
}

std::int32_t VarnoletFfi::backendDeviceCount() { return VN_BOUND(vn_backend_device_count)(); }

std::optional<VnDeviceInfo> VarnoletFfi::backendDeviceInfo(std::int32_t index) {
  constexpr int kNameSize = 128;
  constexpr int kDescSize = 256;
  std::array<char, kNameSize> name{};
  std::array<char, kDescSize> desc{};
  std::int32_t type = 0;
  std::size_t freeBytes = 0;
  std::size_t totalBytes = 0;
  const auto info = VN_BOUND(vn_backend_device_info);
  // An answer of 0 means there is no such device, and the buffers are then not read.
  if (info(index, name.data(), kNameSize, desc.data(), kDescSize, &type, &freeBytes, &totalBytes) == 0) {
    return std::nullopt;
  }
  // fromUtf8 reads up to a NUL, so the last byte is forced to one in case the bridge filled the
  // buffer. A name of 128 bytes or more thus yields at most 127, and a character split by the cut
  // decodes as a replacement character.
  name.back() = '\0';
  desc.back() = '\0';
  return VnDeviceInfo{QString::fromUtf8(name.data()), QString::fromUtf8(desc.data()), type,
                      static_cast<std::int64_t>(freeBytes), static_cast<std::int64_t>(totalBytes)};
}

std::int32_t VarnoletFfi::gpuMemory(std::int32_t ordinal, std::int64_t* freeBytes, std::int64_t* totalBytes) {
  // The export writes size_t values, so locals take them and are widened afterwards. They start at
  // zero, so an output the bridge leaves untouched reads as 0.
  std::size_t freeOut = 0;
  std::size_t totalOut = 0;
  const std::int32_t found = VN_BOUND(vn_gpu_memory)(ordinal, &freeOut, &totalOut);
  // Either pointer may be null when the caller does not want that figure. The outputs are written
  // even when the answer says no device was found.
  if (freeBytes) *freeBytes = static_cast<std::int64_t>(freeOut);
  if (totalBytes) *totalBytes = static_cast<std::int64_t>(totalOut);
  return found;
}

VnContext* VarnoletFfi::initShared(const QString& modelPath, bool gpu, bool dtw, std::int32_t gpuDevice) {
  const QByteArray path = modelPath.toUtf8();
  return VN_BOUND(vn_whisper_init_shared)(path.constData(), flag(gpu), flag(dtw), gpuDevice);
}

VnContext* VarnoletFfi::initEx(const QString& modelPath, bool gpu, bool dtw, std::int32_t gpuDevice) {
  const QByteArray path = modelPath.toUtf8();
  return VN_BOUND(vn_whisper_init_ex)(path.constData(), flag(gpu), flag(dtw), gpuDevice);
}

// Releasing goes through resolve as well, so the first use of this export can throw; keep that in
// mind when calling it from a destructor.
void VarnoletFfi::free(VnContext* context) { VN_BOUND(vn_whisper_free)(context); }

VnState* VarnoletFfi::stateNew(VnContext* context) { return VN_BOUND(vn_state_new)(context); }

void VarnoletFfi::stateFree(VnState* state) { VN_BOUND(vn_state_free)(state); }

VnResult* VarnoletFfi::transcribe(VnContext* context, const float* samples, std::int32_t count,
                                  const char* languageUtf8, std::int32_t threads, bool keepTags,
                                  VnProgress* progress) {
  // The samples and the language are passed on without a copy, so the caller keeps both alive
  // until this returns. The result is released with resultFree.
  return VN_BOUND(vn_whisper_transcribe)(context, samples, count, languageUtf8, threads, flag(keepTags), progress);
}

VnResult* VarnoletFfi::transcribeWithState(VnContext* context, VnState* state, const float* samples,
                                           std::int32_t count, const char* languageUtf8, std::int32_t threads,
                                           bool keepTags, VnProgress* progress) {
  return VN_BOUND(vn_whisper_transcribe_with_state)(context, state, samples, count, languageUtf8, threads,
                                                    flag(keepTags), progress);
}

std::int32_t VarnoletFfi::resultErrCode(const VnResult* result) { return VN_BOUND(vn_result_error_code)(result); }

QString VarnoletFfi::resultErrMsg(const VnResult* result) {
  return fromUtf8(VN_BOUND(vn_result_error_msg)(result));
}

std::int32_t VarnoletFfi::resultWordCount(const VnResult* result) {
  return VN_BOUND(vn_result_word_count)(result);
}

std::optional<VnWordRecord> VarnoletFfi::resultWordAt(const VnResult* result, std::int32_t index) {
  const VnWord* word = VN_BOUND(vn_result_word_at)(result, index);
  // No word at this index gives none, while a word whose text is null still gives a record, with a
  // null text.
  if (!word) return std::nullopt;
  return VnWordRecord{word->startMs, word->endMs, static_cast<double>(word->prob), fromUtf8(word->text)};
}

void VarnoletFfi::resultFree(VnResult* result) { VN_BOUND(vn_result_free)(result); }

VnProgress* VarnoletFfi::progressNew() { return VN_BOUND(vn_progress_new)(); }

std::int32_t VarnoletFfi::progressGet(const VnProgress* progress) { return VN_BOUND(vn_progress_get)(progress); }

void VarnoletFfi::progressCancel(VnProgress* progress) { VN_BOUND(vn_progress_cancel)(progress); }

void VarnoletFfi::progressFree(VnProgress* progress) { VN_BOUND(vn_progress_free)(progress); }

std::int32_t VarnoletFfi::crashGuardInstall(const QString& folder, const QString& tag) {
  const QByteArray folderUtf8 = folder.toUtf8();
  const QByteArray tagUtf8 = tag.toUtf8();
  // May be the very first use of the library, in which case a failed load throws here instead of
  // answering 0.
  return VN_BOUND(vn_crash_guard_install)(folderUtf8.constData(), tagUtf8.constData());
}

void VarnoletFfi::crashGuardLog(const QString& text) {
  const QByteArray line = text.toUtf8();
  VN_BOUND(vn_crash_guard_log)(line.constData());
}

// The export is looked up first, so if it is missing this throws and no crash happens.
void VarnoletFfi::crashGuardTestCrash(std::int32_t kind) { VN_BOUND(vn_crash_guard_test_crash)(kind); }

#undef VN_BOUND

}  // namespace vn::whisper
