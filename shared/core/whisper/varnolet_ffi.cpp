// Loading the bridge library and binding its exports by name.
#include "shared/core/whisper/varnolet_ffi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vn::whisper {

namespace {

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
  if (b.searchFolder) return *b.searchFolder;
  return QCoreApplication::applicationDirPath();
}

[[noreturn]] void cannotLoad(const QString& why) {
  throw std::runtime_error(("Cannot load " + VarnoletFfi::libraryFileName() + ": " + why).toStdString());
}

// Called with the mutex held. Only an absolute path reaches the loader: a
// bare name or a relative path would let the system's search pick the file.
QLibrary& loaded(Binding& b) {
  if (b.library && b.library->isLoaded()) return *b.library;
  const QString folder = folderToSearch(b);
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) cannotLoad(QStringLiteral("no absolute program folder"));
  const QString path = QDir::cleanPath(QDir(folder).filePath(VarnoletFfi::libraryFileName()));
  if (!QFileInfo(path).isFile()) cannotLoad(path + QStringLiteral(" does not exist"));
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
  b.symbols.clear();
  b.library.reset();  // QLibrary does not unload on destruction; a later load picks the new folder
}

void* VarnoletFfi::resolve(const char* symbol) {
  auto& b = binding();
  std::lock_guard lock(b.mutex);
  if (auto it = b.symbols.find(symbol); it != b.symbols.end()) return it->second;
  QLibrary& library = loaded(b);
  void* address = reinterpret_cast<void*>(library.resolve(symbol));
  if (!address) {
    throw std::runtime_error(std::string("The bridge library lacks ") + symbol + ": " +
                             library.errorString().toStdString());
  }
  b.symbols.emplace(symbol, address);
  return address;
}

std::int32_t VarnoletFfi::crashGuardInstall(const char* folderUtf8, const char* tagUtf8) {
  using Fn = std::int32_t (*)(const char*, const char*);
  return reinterpret_cast<Fn>(resolve("vn_crash_guard_install"))(folderUtf8, tagUtf8);
}

void VarnoletFfi::crashGuardLog(const char* textUtf8) {
  using Fn = void (*)(const char*);
  reinterpret_cast<Fn>(resolve("vn_crash_guard_log"))(textUtf8);
}

}  // namespace vn::whisper
