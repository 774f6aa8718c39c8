// The "When you listen" card: on which weekdays and at which hours the user
// listens in the chosen range, as a heatmap with a legend and a table of the
// busy hours.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/features/insights/insights_queries_period.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace vn::insightsscreen {

// A cell's heat level: ceil(√(ms / max) × 5) within 1..5 for a cell with
// listening, 0 otherwise.
int heatLevel(qint64 ms, qint64 max);
// The ISO weekday (1 Monday .. 7 Sunday) of row r of a week starting on `weekStart`.
int rowWeekday(int weekStart, int row);

QWidget* makeWhenCard(services::Registry& registry, QWidget* parent);
// The card for one matrix.
QWidget* buildWhenCard(const insights::ActivityMatrix& matrix, QWidget* parent);

}  // namespace vn::insightsscreen
