// The opener of Windows settings pages the phone help uses: a page text in,
// completion out; it never fails.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vn::phonescreen {

using OpenWindowsSettings = std::function<QCoro::Task<void>(QString page)>;

extern const services::Provider<OpenWindowsSettings> openWindowsSettingsProvider;

}  // namespace vn::phonescreen
