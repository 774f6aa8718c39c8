// Lazy bindings of the bridge library's exports. The first use of any binding
// loads libvarnolet.so by its absolute path in the program's folder, and from
// nowhere else: the system's library search is never asked, so a library of
// that name planted on the search path is never loaded. Each export is looked
// up by name on first use. A missing library or export throws
// std::runtime_error at that use.
#pragma once

#include <QString>

#include <cstdint>

namespace vn::whisper {

class VarnoletFfi {
 public:
  // vn_crash_guard_install(folder, tag): 1 when the guard is installed.
  static std::int32_t crashGuardInstall(const char* folderUtf8, const char* tagUtf8);
  // vn_crash_guard_log(text): one CRUMB line in the native session log.
  static void crashGuardLog(const char* textUtf8);

  // Looks an export up, loading the library on first use.
  static void* resolve(const char* symbol);

  // The file name of the bridge library on this platform.
  static QString libraryFileName();
  // The one folder the library is loaded from; defaults to the program's
  // folder. It must be absolute (a relative one loads nothing). Tests point
  // it at a folder holding a stub; the next use loads again.
  static void setSearchFolder(const QString& folder);
};

}  // namespace vn::whisper
