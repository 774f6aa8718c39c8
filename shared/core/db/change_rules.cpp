// Widening reported writes by the delete rules of references.
#include "shared/core/db/change_rules.h"

namespace vn::db {

TableUpdates widenUpdates(const TableUpdates& reported, const std::vector<ChangeRule>& rules) {
  TableUpdates all;
  for (const TableUpdate& u : reported) addUpdate(all, u);
  // The list grows while it is walked, so size() is read on each turn and added removes meet the
  // rules too. Duplicates are dropped by addUpdate, which ends cycles.
  for (size_t i = 0; i < all.size(); ++i) {
    // A copy, because addUpdate may reallocate the list under a reference.
    const TableUpdate current = all[i];
    if (current.kind != UpdateKind::remove && current.kind != UpdateKind::any) continue;
    for (const ChangeRule& rule : rules) {
      if (rule.source == current.table) addUpdate(all, {rule.target, rule.effect});
    }
  }
  return all;
}

bool touchesAny(const TableUpdates& updates, const QStringList& tables) {
  for (const TableUpdate& u : updates) {
    if (tables.contains(u.table)) return true;
  }
  return false;
}

}  // namespace vn::db
