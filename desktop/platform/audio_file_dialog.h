// The system's open-file dialog for audio files.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn::desktopplatform {

// The chosen files (several when `allowMultiple`), filtered by `filter`;
// none when the dialog was cancelled.
QCoro::Task<std::optional<QStringList>> pickAudioFiles(bool allowMultiple, QString filter);

}  // namespace vn::desktopplatform
