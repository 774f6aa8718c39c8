// What this run did with a preference file it could not read: the copy the
// file was moved to, so the user can be told once where their old settings
// are kept.
#pragma once

#include <QString>

#include <optional>

namespace vn::prefs {

// The copy an unreadable preference file at `path` was set aside as when
// this process opened it; none when it read cleanly or was not opened here.
std::optional<QString> preferencesSetAsideFrom(const QString& path);

}  // namespace vn::prefs
