// The breadcrumb writer of the engine's worker threads.
#pragma once

#include <QString>

namespace vn::whisper {

// One line into the bridge's native crash log. Every failure is swallowed,
// a missing library included, so a breadcrumb never stops a worker; the
// bridge itself drops the line while its crash guard is not installed.
void workerCrumb(const QString& text) noexcept;

// A flag as breadcrumbs write it: "true" or "false".
inline QString crumbFlag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace vn::whisper
