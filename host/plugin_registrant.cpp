// The plug-in table. In this build the app module reaches each of these
// services through Qt or its own libraries directly (QSystemTrayIcon,
// QFileDialog, QScreen, QDesktopServices, QTimeZone, libmpv, SQLite, ...), so
// every registration has nothing to wire; the table keeps the place where a
// native plug-in would attach.
#include "host/plugin_registrant.h"

#include <array>

#include "host/engine.h"

namespace vn::host {

namespace {

struct PluginEntry {
  const char* name;
  void (*registerWith)(PluginRegistrar& registrar);
};

void nothingToWire(PluginRegistrar&) {}

constexpr std::array kPlugins{
    PluginEntry{"AudioPlayer", nothingToWire},     PluginEntry{"DnsSdAdvertiser", nothingToWire},
    PluginEntry{"FileDrop", nothingToWire},        PluginEntry{"Ffmpeg", nothingToWire},
    PluginEntry{"FilePickers", nothingToWire},     PluginEntry{"OnnxRuntime", nothingToWire},
    PluginEntry{"LocalTimeZone", nothingToWire},   PluginEntry{"SystemVolume", nothingToWire},
    PluginEntry{"MpvLibraries", nothingToWire},    PluginEntry{"ScreenInfo", nothingToWire},
    PluginEntry{"Sharing", nothingToWire},         PluginEntry{"SqliteLibraries", nothingToWire},
    PluginEntry{"TrayIcon", nothingToWire},        PluginEntry{"UrlLauncher", nothingToWire},
    PluginEntry{"WindowManagement", nothingToWire},
};

}  // namespace

QStringList pluginNames() {
  QStringList names;
  for (const PluginEntry& entry : kPlugins) names.append(QString::fromLatin1(entry.name));
  return names;
}

void registerPlugins(Engine& engine) {
  for (const PluginEntry& entry : kPlugins) {
    entry.registerWith(engine.registrarForPlugin(QString::fromLatin1(entry.name)));
  }
}

}  // namespace vn::host
