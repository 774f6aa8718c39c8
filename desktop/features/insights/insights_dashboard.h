// The dashboard of the Insights page: the headline numbers, minutes per day
// beside when you listen, the books beside the genres, and the notes on how
// the numbers are counted. From 900 pixels the pairs stand side by side in
// 7 : 5 and 8 : 4, narrower each pair is stacked.
#pragma once

#include "shared/core/services/registry.h"

#include <QWidget>

namespace vn::insightsscreen {

class InsightsDashboard final : public QWidget {
 public:
  static constexpr int kSideBySideFrom = 900;
  static constexpr int kGap = 24;
  static constexpr int kNotesGap = 40;
  static constexpr int kBookRows = 6;
  explicit InsightsDashboard(services::Registry& registry, QWidget* parent = nullptr);
};

// "How these numbers are counted": words read, speed and devices.
class DataNotes final : public QWidget {
 public:
  static constexpr int kTitleGap = 12;
  static constexpr int kParagraphGap = 10;
  explicit DataNotes(QWidget* parent = nullptr);
};

}  // namespace vn::insightsscreen
