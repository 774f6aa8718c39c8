// CopyPool: the rules' English texts that vary, picked at random from a
// fixed pool while avoiding the last three picks, with placeholders such as
// {n} filled in. Each pool's memory sits in the ledger under its id and holds
// variant indexes, so the order of a pool's variants is part of what is stored.
#pragma once

#include "shared/core/notifications/notification_copy.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <utility>
#include <vector>

namespace vn::notifications {

class NotificationLedger;

using CopyVariant = CopyText;
using CopyVariants = std::vector<CopyVariant>;
// Placeholder names and their texts, filled in this order.
using CopyValues = std::vector<std::pair<QString, QString>>;

struct CopyPool {
  // A variant not among the pool's last three picks (any when the memory
  // holds the whole pool), remembered before it is returned filled in.
  // Placeholders without a value stay as written.
  static QCoro::Task<CopyVariant> pick(QString poolId, CopyVariants variants, NotificationLedger& ledger,
                                       CopyValues values);
  static CopyVariant fill(const CopyVariant& variant, const CopyValues& values);
};

// The pools, by their ids.
namespace pools {
// "evening": the streak at risk, Monday to Friday ({n}, {days}).
const CopyVariants& evening();
// "evening_we": the streak at risk, Saturday and Sunday ({n}, {days}).
const CopyVariants& eveningWeekend();
// "milestone_near": a day before a streak milestone ({n}, {days}, {next}).
const CopyVariants& milestoneNear();
// "streak_lost" ({n}: the length of the lost run).
const CopyVariants& streakLost();
// "welcome_back_2d", "welcome_back_7d".
const CopyVariants& welcomeBack2d();
const CopyVariants& welcomeBack7d();
// "welcome_back_21d", without and with the last played book ({title}); the
// two share one memory.
const CopyVariants& welcomeBack21d();
const CopyVariants& welcomeBack21dWithTitle();
}  // namespace pools

}  // namespace vn::notifications
