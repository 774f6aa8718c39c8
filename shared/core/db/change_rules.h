// Which writes a watcher of a table hears of: the writes to that table, and
// the writes that rules derive from deletes in the tables it refers to.
#pragma once

#include <QString>
#include <vector>

#include "shared/core/db/connection/sql_value.h"

namespace vn::db {

// A delete in `source` also counts as a write of kind `effect` in `target`.
struct ChangeRule {
  QString source;
  QString target;
  UpdateKind effect;
};

// `reported` plus everything the rules add, applied again to what they add.
// A write reported without its kind matches every rule of its table.
TableUpdates widenUpdates(const TableUpdates& reported, const std::vector<ChangeRule>& rules);

// Whether a write to any of `tables` is among `updates`.
bool touchesAny(const TableUpdates& updates, const QStringList& tables);

}  // namespace vn::db
