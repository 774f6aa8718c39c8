// The badge collection: every catalogue badge as the user stands with it
// (earned with its date, or locked with its progress) and the "Next up" list.
#pragma once

#include "desktop/data/insights/insights_providers.h"
#include "desktop/state/badge_open.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"
#include "shared/features/badges/badge_catalog.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vn::badges {

struct BadgeEntry {
  const BadgeDef* def = nullptr;
  std::optional<QDateTime> earnedAt;  // set means earned
  std::optional<double> current;      // progress of a locked badge, in the category's unit
  std::optional<double> target;

  bool earned() const { return earnedAt.has_value(); }
  // None when earned, without progress or without a target above 0.
  std::optional<double> fraction() const;
  // "3 of 7 days", "10.9 of 50 hours"; none in the same cases as the fraction.
  std::optional<QString> progressText() const;
  // The earned date, "42%", or "Locked".
  QString statusText(const QDateTime& now) const;
  bool operator==(const BadgeEntry&) const = default;
};

struct BadgeCollection {
  std::vector<BadgeEntry> all;     // one per catalogue badge, in catalogue order
  std::vector<BadgeEntry> nextUp;  // the locked badges closest to being earned

  int earnedCount() const;
  std::vector<BadgeEntry> inCategory(BadgeCategory category) const;
  const BadgeEntry* byCode(const QString& code) const;
  std::vector<BadgeEntry> recent() const;  // earned, newest first
  bool operator==(const BadgeCollection&) const = default;
};

BadgeCollection badgeCollectionFrom(const insights::MilestoneBoard& board, int nextUpCount = 3);

// English numbers whatever the app's language: "12.3", "1,234.5", "12,345".
QString badgeAmount(double x, bool wholeOnly);
// "Mar 5" within the year of `now`, else "Mar 5, 2025".
QString earnedDate(const QDateTime& earnedAt, const QDateTime& now);
// "March 5, 2026".
QString earnedLongDate(const QDateTime& earnedAt);

// The milestone board mapped to the collection; loading and errors pass through.
extern const services::NotifierProvider<services::FutureNotifier<BadgeCollection>> badgeCollectionProvider;

// The selected badge and the opener are the shell's (desktop/state/badge_open.h).
using state::BadgeOpener;
using state::badgeOpenerProvider;
using state::SelectedBadge;
using state::selectedBadgeProvider;

}  // namespace vn::badges
