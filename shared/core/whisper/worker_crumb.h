// The breadcrumb writer of the engine's worker threads.
#pragma once

#include <QString>

namespace vn::whisper {

// One line into the bridge's native crash log. Every failure is swallowed,
// a missing library included, so a breadcrumb never stops a worker; the
// bridge itself drops the line while its crash guard is not installed.
void workerCrumb(const QString& text) noexcept;

}  // namespace vn::whisper
