// Registers the app's native plug-ins with the engine, one entry per plug-in.
#pragma once

#include <QStringList>

namespace vn::host {

class Engine;

// The plug-ins, in the order they are registered.
QStringList pluginNames();

// Hands each plug-in the engine's registrar for its name.
void registerPlugins(Engine& engine);

}  // namespace vn::host
