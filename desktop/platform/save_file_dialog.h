// The system's save dialog, limited to one file type.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vn::desktopplatform {

// The chosen path, or none when cancelled. The dialog itself appends
// ".<extension>" to a name without it, so its overwrite question is asked
// about the file that will really be written.
QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName,
                                                 std::optional<QString> initialFolder, QString typeLabel,
                                                 QString extension);

}  // namespace vn::desktopplatform
