// Loads the app module from the program's own folder and starts it.
#pragma once

#include <QLibrary>
#include <QString>

#include "host/embedding/engine_api.h"

namespace vn::host {

class AppModule {
 public:
  // The module always comes from "<program folder>/data/app.so", never from the
  // working directory or a library search path.
  static QString defaultPath();

  explicit AppModule(QString path);

  // Loads the library and resolves the entry point; false with error() set when
  // either fails.
  bool load();
  // Calls the entry point; false when it fails or sets no root view.
  bool start(embedding::EngineHost& host);

  QString error() const { return error_; }

 private:
  QLibrary library_;
  embedding::EntryPoint entry_ = nullptr;
  QString error_;
};

}  // namespace vn::host
