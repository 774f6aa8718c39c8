// Forgetting a deleted book's ebook narration offset.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vn::prefs {

// Removes the book's ebook narration offset and the key tying it to its
// aligned read-along file, each when stored, then refreshes the book's offset
// cell. Without a preference store it does nothing; a failing removal fails
// the task.
QCoro::Task<void> forgetEbookNarrationOffset(services::Registry& registry, QString bookId);

}  // namespace vn::prefs
