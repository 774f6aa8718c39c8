// Loading the bridge library and binding its exports by name.
#include "shared/core/whisper/varnolet_ffi.h"

#include <QCoreApplication>
#include <QDir>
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
  bool systemSearch = true;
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

// Called with the mutex held.
QLibrary& loaded(Binding& b) {
  if (b.library && b.library->isLoaded()) return *b.library;
  QStringList errors;
  const QString folder = folderToSearch(b);
  QStringList candidates;
  if (!folder.isEmpty()) candidates << QDir(folder).filePath(VarnoletFfi::libraryFileName());
  if (b.systemSearch) candidates << VarnoletFfi::libraryFileName();
  for (const QString& candidate : candidates) {
    auto library = std::make_unique<QLibrary>(candidate);
    if (library->load()) {
      b.library = std::move(library);
      return *b.library;
    }
    errors << library->errorString();
  }
  throw std::runtime_error(("Cannot load " + VarnoletFfi::libraryFileName() + ": " +
                            errors.join(QStringLiteral("; ")))
                               .toStdString());
}

}  // namespace

QString VarnoletFfi::libraryFileName() { return QStringLiteral("libvarnolet.so"); }

void VarnoletFfi::setSearchFolder(const QString& folder, bool thenSystemSearch) {
  auto& b = binding();
  std::lock_guard lock(b.mutex);
  b.searchFolder = folder;
  b.systemSearch = thenSystemSearch;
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
