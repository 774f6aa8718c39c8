// The dashboard's own cards: the headline numbers of the range, minutes per
// day, the time per genre and the books listened to most. Each follows the
// chosen range and keeps its last content on screen until the new range's
// figures arrive.
#pragma once

#include "shared/core/services/registry.h"

#include <QWidget>

namespace vn::insightsscreen {

QWidget* makeOverviewKpis(services::Registry& registry, QWidget* parent);
QWidget* makeMinutesCard(services::Registry& registry, QWidget* parent);
QWidget* makeGenresCard(services::Registry& registry, QWidget* parent);
// At most `rows` books.
QWidget* makeBooksCard(services::Registry& registry, int rows, QWidget* parent);

}  // namespace vn::insightsscreen
