// The reader panel's numbers: the pill's width, the full panel's layout
// budget, its texts and scrubber from a playback snapshot, and its menus.
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vn::reader {

inline constexpr double kFullPanelHeight = 108;
inline constexpr double kFullPanelRadius = 16;
inline constexpr double kPillPanelHeight = 48;
inline constexpr double kPillPanelRadius = 24;
inline constexpr std::chrono::milliseconds kCollapseDuration{250};
inline constexpr std::chrono::milliseconds kExpandDuration{150};
inline constexpr double kPillTitleLimit = 160;
inline constexpr double kNarrowestPill = 200;
inline constexpr double kWidestPill = 360;
inline constexpr double kSkipSeconds = 30;
inline constexpr double kLeastScrubber = 160;

// `text` with every digit replaced by "0", so a counting time keeps its width.
QString zeroedDigits(const QString& text);

// The pill's width, rounded up: title part (none without a title), the play
// button and the remaining text, clamped to [200, max(200, min(panel, 360))].
double pillWidth(std::optional<double> titleWidth, double remainingWidth, double panelWidth);

struct ChapterPosition {
  int number = 0;  // counted from 1
  int count = 0;
  bool operator==(const ChapterPosition&) const = default;
  QString text() const { return QStringLiteral("%1/%2").arg(number).arg(count); }
};

// What the full panel shows, for the reader's book against the snapshot.
struct PanelTexts {
  bool thisBook = false;
  std::optional<QString> chapterTitle;
  std::optional<ChapterPosition> position;
  double scrubberMax = 1;   // seconds, never below 1
  double scrubberValue = 0; // seconds
  QString elapsed;          // "0:00" for another book
  QString remaining;        // "-0:00" for another book
  QString pillRemaining;    // "0:00 left" for another book
  QString speed;
  std::optional<QString> sleep;
  std::optional<QString> transcription;
  std::optional<QString> counter;
  bool operator==(const PanelTexts&) const = default;
};

// `chapterCount` is the reader's book's chapters (0 while loading or failed);
// `transcribing` the active job's progress when there is one.
PanelTexts panelTextsFor(const repositories::PlaybackSnapshot& snapshot, const QString& bookId, int chapterCount,
                         std::optional<double> transcribing, std::optional<QString> counter);

// What the transport and scrubber rows keep at an inner width.
struct PanelBudget {
  double side = 0;
  bool wide = false;    // the pane buttons show their labels
  bool narrow = false;  // volume, Characters and the counter are left out
  bool showTranscription = false;
  double titlePart = 0;
  bool operator==(const PanelBudget&) const = default;
};

// The measures the budget takes: 13 px medium, tabular, 12 px regular.
struct PanelMeasures {
  std::function<double(const QString&)> medium;
  std::function<double(const QString&)> tabular;
  std::function<double(const QString&)> small;
};

PanelBudget panelBudget(double innerWidth, const PanelTexts& texts, const PanelMeasures& measure);

struct PanelMenuItem {
  QString label;
  bool selected = false;
  double speed = 0;                                   // speed items
  std::optional<std::chrono::milliseconds> sleep;     // sleep items; none is "Off"
  bool operator==(const PanelMenuItem&) const = default;
};
std::vector<PanelMenuItem> speedMenuItems(double current);
std::vector<PanelMenuItem> sleepMenuItems(bool timerRunning);

}  // namespace vn::reader
