// The contract between the host program and the app module it loads: the one
// C entry point and the services the host offers the module.
#pragma once

#include <QStringList>

class QWidget;

namespace vn::embedding {

// Bumped whenever the layout of EngineHost changes; the module refuses a host
// of another version instead of calling into a mismatched table.
inline constexpr int kAbiVersion = 1;

// Name of the module's entry point, resolved with QLibrary::resolve.
inline constexpr char kEntryPointSymbol[] = "vn_app_main";

// What the host gives the module. Lives as long as the host window.
class EngineHost {
 public:
  virtual ~EngineHost() = default;

  // The program's arguments after the program name, in order.
  virtual QStringList entryArguments() const = 0;

  // The widget the module's root view goes into.
  virtual QWidget* contentParent() = 0;

  // Hands the module's root view to the host, which lays it out to fill the
  // content area. Passing nullptr counts as "no root view".
  virtual void setRootView(QWidget* view) = 0;
};

// The entry point: returns 0 when the module has started and set a root view.
using EntryPoint = int (*)(int abiVersion, EngineHost* host);

}  // namespace vn::embedding
