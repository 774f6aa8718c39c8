// libmpv's client functions, bound by name from the installed library on
// first use. Loading libmpv (and the many libraries it pulls in) at the
// runtime boot rather than with the app module keeps the module's own load,
// and so the host's start, short.
#pragma once

#include <mpv/client.h>

namespace vn::audio {

struct MpvApi {
  decltype(&::mpv_client_api_version) clientApiVersion;
  decltype(&::mpv_error_string) errorString;
  decltype(&::mpv_create) create;
  decltype(&::mpv_initialize) initialize;
  decltype(&::mpv_destroy) destroy;
  decltype(&::mpv_terminate_destroy) terminateDestroy;
  decltype(&::mpv_set_option_string) setOptionString;
  decltype(&::mpv_observe_property) observeProperty;
  decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
  decltype(&::mpv_wait_event) waitEvent;
  decltype(&::mpv_command_async) commandAsync;
  decltype(&::mpv_command_node_async) commandNodeAsync;
  decltype(&::mpv_set_property_async) setPropertyAsync;
  decltype(&::mpv_get_property) getProperty;

  // Loads libmpv and binds every function once per process; throws
  // std::runtime_error naming what is missing when that fails (and again on
  // every later call).
  static const MpvApi& get();
};

}  // namespace vn::audio
