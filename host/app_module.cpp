// Loads the app module and starts it.
#include "host/app_module.h"

#include <QDir>

namespace vn::host {

AppModule::AppModule(QString path) : library_(std::move(path)) {
  // Resolve every symbol now, so a broken module fails here and not mid-run.
  library_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

bool AppModule::load() {
  if (!QDir::isAbsolutePath(library_.fileName())) {
    error_ = QStringLiteral("the app module path %1 is not absolute").arg(library_.fileName());
    return false;
  }
  if (!library_.load()) {
    error_ = library_.errorString();
    return false;
  }
  entry_ = reinterpret_cast<embedding::EntryPoint>(library_.resolve(embedding::kEntryPointSymbol));
  if (!entry_) {
    error_ = QStringLiteral("entry point %1 missing in %2")
                 .arg(QLatin1String(embedding::kEntryPointSymbol), library_.fileName());
    return false;
  }
  return true;
}

bool AppModule::start(embedding::EngineHost& host) {
  if (!entry_ && !load()) return false;
  const int rc = entry_(embedding::kAbiVersion, &host);
  if (rc != 0) {
    error_ = QStringLiteral("app module did not start (code %1)").arg(rc);
    return false;
  }
  return true;
}

}  // namespace vn::host
