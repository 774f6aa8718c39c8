// Loads the app module from a given file and calls its entry point.
#pragma once

#include <QLibrary>
#include <QString>

#include "host/embedding/engine_api.h"

namespace vn::host {

class AppModule {
 public:
  // path must be absolute: the module always comes from the program's own
  // folder, never from the working directory or a library search path.
  explicit AppModule(QString path);

  // Loads the library and resolves the entry point; false with error() set when
  // either fails.
  bool load();
  // Calls the entry point; false when it fails.
  bool start(embedding::EngineHost& host);

  QString error() const { return error_; }

 private:
  QLibrary library_;
  embedding::EntryPoint entry_ = nullptr;
  QString error_;
};

}  // namespace vn::host
