// The start-up sequence of the app module: from the host's first call to a
// running root view (or, when the service set fails, a window that says so).
#pragma once

#include "desktop/app/single_instance/single_instance_bridge.h"

#include <QCoro/QCoroTask>
#include <QStringList>

class QWidget;

namespace vn::embedding {
class EngineHost;
}

namespace vn::startup {

// The files of this start, handed to the add flow once the single-instance
// bridge is ready.
using singleinstance::filesFromArgs;
using singleinstance::startupFiles;

// Runs the whole sequence; `root` is the (hidden) root view already handed to
// the host, which receives the application or the error view and is shown.
QCoro::Task<void> runMain(embedding::EngineHost& host, QWidget* root);

}  // namespace vn::startup
