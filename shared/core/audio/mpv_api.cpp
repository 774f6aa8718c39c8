// Binding libmpv's functions by name.
#include "shared/core/audio/mpv_api.h"

#include <QLibrary>
#include <QString>

#include <stdexcept>
#include <string>

namespace vn::audio {

namespace {

// Resolves libmpv's client functions by name into a table of pointers and keeps that table, or the
// first error, for the life of the process. load() does the work and reports trouble as text in
// its result; MpvApi::get() runs it once and turns the text into an exception. The pointers may be
// called only while the error is empty.
struct Loaded {
  MpvApi api{};
  std::string error;  // empty once everything is bound
};

template <class F>
bool bind(QLibrary& library, const char* name, F& slot, std::string& error) {
  slot = reinterpret_cast<F>(library.resolve(name));
  // Only the first missing name is kept, even when many fail to resolve.
  if (!slot && error.empty()) error = std::string("libmpv has no ") + name;
  return slot != nullptr;
}

Loaded load() {
  Loaded out;
  // The client interface's major version is the library's major version.
  QLibrary library(QStringLiteral("mpv"), static_cast<int>(MPV_CLIENT_API_VERSION >> 16));
  if (!library.load()) {
    out.error = "libmpv could not be loaded: " + library.errorString().toStdString();
    return out;
  }
  MpvApi& a = out.api;
  std::string& e = out.error;
  bind(library, "mpv_client_api_version", a.clientApiVersion, e);
  bind(library, "mpv_error_string", a.errorString, e);
  bind(library, "mpv_create", a.create, e);
  bind(library, "mpv_initialize", a.initialize, e);
  bind(library, "mpv_destroy", a.destroy, e);
  bind(library, "mpv_terminate_destroy", a.terminateDestroy, e);
  bind(library, "mpv_set_option_string", a.setOptionString, e);
  bind(library, "mpv_observe_property", a.observeProperty, e);
  bind(library, "mpv_set_wakeup_callback", a.setWakeupCallback, e);
  bind(library, "mpv_wait_event", a.waitEvent, e);
  bind(library, "mpv_command_async", a.commandAsync, e);
  bind(library, "mpv_command_node_async", a.commandNodeAsync, e);
  bind(library, "mpv_set_property_async", a.setPropertyAsync, e);
  bind(library, "mpv_get_property", a.getProperty, e);
  // A missing function leaves a null pointer, so the version call below must not be reached then.
  if (!e.empty()) return out;
  const unsigned long version = a.clientApiVersion();
  // The high 16 bits hold the major version: 0x20003 >> 16 is 2. A differing minor version is
  // accepted.
  if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
    e = "libmpv speaks client interface " + std::to_string(version >> 16) + ", not " +
        std::to_string(MPV_CLIENT_API_VERSION >> 16);
  }
  // The library stays loaded for the life of the process.
  return out;
}

}  // namespace

const MpvApi& MpvApi::get() {
  // Since load() returns its failure instead of throwing, the static counts as initialised either
  // way and a failed attempt is not repeated.
  static const Loaded loaded = load();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.api;
}

}  // namespace vn::audio
