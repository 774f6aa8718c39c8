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

namespace vn::shell {
class VarnoletApp;
}

namespace vn::startup {

// The files of this start, handed to the add flow once the single-instance
// bridge is ready.
using singleinstance::filesFromArgs;
using singleinstance::startupFiles;

// What the root view starts before its shell is built: the long-lived
// services, watched in this order with the view as their scope (the finished
// imports' notifications, the runtime hooks, the host's hand-over of files),
// and the frame scheduler, which the view's drawn frames drive from then on.
void startWithRootView(shell::VarnoletApp& view);

// Runs the whole sequence; `root` is the (hidden) root view already handed to
// the host, which receives the application or the error view and is shown.
QCoro::Task<void> runMain(embedding::EngineHost& host, QWidget* root);

}  // namespace vn::startup
