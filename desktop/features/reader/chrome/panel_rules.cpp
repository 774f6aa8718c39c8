// The reader panel's numbers.
#include "desktop/features/reader/chrome/panel_rules.h"

#include "desktop/ui/playback/playback_rules.h"
#include "desktop/ui/formatting/format.h"

#include <algorithm>
#include <cmath>

namespace vn::reader {

using std::chrono::milliseconds;

namespace {

constexpr double kPillGaps = 12;
constexpr double kPillPlay = 36;
// The sum is 46 px; with the 36 px play button the pill needs 82 px before a title or the
// remaining time is added.
constexpr double kPillChrome = 18 + 12 + 16;  // padding and the gaps around the play button
constexpr double kCentreCluster = 144;        // rewind, play, forward and their gaps
constexpr double kSideGap = 12;
constexpr double kCounterExtra = 25;
constexpr double kPaneButtonExtra = 50;
constexpr double kPositionGap = 6;
constexpr double kControlGap = 8;
constexpr double kAaButton = 36;
constexpr double kLeastSpeedPill = 48;
constexpr double kSpeedPadding = 22;
constexpr double kSleepExtra = 44;
constexpr double kSleepIcon = 36;
constexpr double kNarrowCounter = 124;
constexpr double kTitleShare = 0.25;
constexpr double kTitleLimit = 240;
constexpr double kScrubberGap = 24;  // around the scrubber
constexpr double kTranscriptionGap = 12;

}  // namespace

// isDigit() holds for decimal digits of other scripts too, so those also become a plain "0".
// "12:34 left" comes out as "00:00 left", and the separators stay as they are.
QString zeroedDigits(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.isDigit()) c = u'0';
  return out;
}

double pillWidth(std::optional<double> titleWidth, double remainingWidth, double panelWidth) {
  const double chapter = titleWidth ? std::min(*titleWidth, kPillTitleLimit) + kPillGaps : 0;
  const double width = chapter + kPillChrome + kPillPlay + remainingWidth;
  // std::clamp needs its lower bound not to exceed its upper one. Raising the upper bound to
  // kNarrowestPill keeps that true on a panel narrower than 200 px. With a 200 px title, 60 px of
  // remaining text and a 640 px panel, the width is 160 + 12 + 46 + 36 + 60 = 314.
  const double widest = std::max(kNarrowestPill, std::min(panelWidth, kWidestPill));
  return std::ceil(std::clamp(width, kNarrowestPill, widest));
}

PanelTexts panelTextsFor(const repositories::PlaybackSnapshot& snapshot, const QString& bookId, int chapterCount,
                         std::optional<double> transcribing, std::optional<QString> counter) {
  PanelTexts t;
  t.thisBook = snapshot.book && snapshot.book->id == bookId;
  const auto& chapter = snapshot.chapter;
  if (t.thisBook && chapter) {
    t.chapterTitle = chapter->title;
    if (chapterCount > 0) t.position = ChapterPosition{chapter->index + 1, chapterCount};
  }
  // The length comes from the playing chapter, or from the whole book when there is no chapter or
  // its duration is not positive. It is taken for another book too, where the value below stays 0.
  double max = 0;
  if (chapter && chapter->duration > milliseconds(0)) {
    max = double(chapter->duration.count()) / 1000.0;
  } else if (snapshot.book) {
    max = double(snapshot.book->duration.count()) / 1000.0;
  }
  // A length of zero or less becomes 1, so the slider keeps a range and the clamp below gets valid
  // bounds.
  t.scrubberMax = max <= 0 ? 1 : max;
  t.scrubberValue =
      t.thisBook ? std::clamp(double(snapshot.chapterElapsed().count()) / 1000.0, 0.0, t.scrubberMax) : 0;
  const milliseconds left = t.thisBook ? snapshot.chapterRemaining() : milliseconds(0);
  // The clock is made from the clamped value, not from the snapshot, so it cannot run past the end
  // of the scrubber.
  t.elapsed = formatting::formatClock(milliseconds(qint64(std::llround(t.scrubberValue * 1000))));
  t.remaining = QStringLiteral("-") + formatting::formatClock(left);
  t.pillRemaining = formatting::formatClock(left) + QStringLiteral(" left");
  t.speed = formatting::formatSpeed(snapshot.speed);
  if (snapshot.sleepTimer) t.sleep = formatting::formatLength(*snapshot.sleepTimer);
  if (transcribing) t.transcription = QStringLiteral("Transcribing ") + formatting::formatPercent(*transcribing);
  t.counter = std::move(counter);
  return t;
}

PanelBudget panelBudget(double W, const PanelTexts& t, const PanelMeasures& m) {
  PanelBudget b;
  // Half of what the centre cluster leaves, less one gap: an inner width of 608 gives (608 − 144)
  // / 2 − 12 = 220. It turns negative on a very small width, so callers have to allow for that.
  b.side = (W - kCentreCluster) / 2 - kSideGap;
  const double counter = t.counter ? m.tabular(*t.counter) + kCounterExtra : 0;
  double chaptersButton = m.medium(QStringLiteral("Chapters")) + kPaneButtonExtra;
  if (t.position) chaptersButton += m.tabular(t.position->text()) + kPositionGap;
  const double charactersButton = m.medium(QStringLiteral("Characters")) + kPaneButtonExtra;
  b.wide = chaptersButton + kControlGap + charactersButton + kControlGap + kAaButton + counter <= b.side;
  const double speed = std::max(m.medium(t.speed) + kSpeedPadding, kLeastSpeedPill);
  const double sleep = t.sleep ? m.small(*t.sleep) + kSleepExtra : kSleepIcon;
  // Either side group can force the narrow form. With the least speed pill and no timer the left
  // group needs 48 + 8 + 36 + 8 + 36 = 136, so a side below 136 is narrow.
  b.narrow = speed + kControlGap + sleep + kControlGap + kAaButton > b.side || counter + kNarrowCounter > b.side;
  // The whole share is reserved even when the title is shorter, so the scrubber's start does not
  // depend on the title's length.
  b.titlePart = t.chapterTitle ? std::min(kTitleShare * W, kTitleLimit) + kSideGap : 0;
  if (t.transcription) {
    // The note gives way to the scrubber. With 608 inside, 164 for the title, clocks of 30 and 35
    // and a note of 110, the scrubber keeps 233 px, above the least 160, and the note shows.
    const double scrubber = W - b.titlePart - m.tabular(t.elapsed) - kScrubberGap - m.tabular(t.remaining) -
                            kTranscriptionGap - m.small(*t.transcription);
    b.showTranscription = scrubber >= kLeastScrubber;
  }
  return b;
}

std::vector<PanelMenuItem> speedMenuItems(double current) {
  std::vector<PanelMenuItem> items;
  for (double step : playback::kSpeedSteps)
    items.push_back({formatting::formatSpeed(step), playback::speedSelected(current, step), step, std::nullopt});
  return items;
}

std::vector<PanelMenuItem> sleepMenuItems(bool timerRunning) {
  std::vector<PanelMenuItem> items;
  for (int minutes : playback::kSleepMinutes) {
    const milliseconds d = std::chrono::minutes(minutes);
    items.push_back({formatting::formatLength(d), false, 0, d});
  }
  // No length is ticked while a timer runs; the tick appears on "Off" alone, when there is no
  // timer. Its empty duration is what tells it from the lengths.
  items.push_back({QStringLiteral("Off"), !timerRunning, 0, std::nullopt});
  return items;
}

}  // namespace vn::reader
