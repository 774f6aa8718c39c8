// Play from here.
#include "desktop/features/reader/views/play_from_here.h"

#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reader/chrome/reader_icons.h"
#include "desktop/ui/formatting/format.h"

#include <algorithm>
#include <cmath>

namespace vn::reader {

namespace {

// Places, labels and shows the pill that starts playback at a hovered word. The label's time is
// the word's start in the transcript, turned into playback time by the data's clock. One pill
// serves every word: it is made once, then relabelled, moved and given a new press handler on each
// call.
constexpr double kLeftOfWord = 8;
constexpr double kAboveWord = 40;
constexpr double kWidth = 260;
constexpr double kHeight = 36;

}  // namespace

QRectF playFromHereRect(const QRectF& word) {
  // A word at left 5, top 30 puts the rectangle at 0, 0, since both clamps stop at the view's
  // edge.
  return {std::max(word.left() - kLeftOfWord, 0.0), std::max(word.top() - kAboveWord, 0.0), kWidth, kHeight};
}

QString playFromHereLabel(const ReaderViewData& data, int word) {
  const std::chrono::milliseconds at = data.clock->playbackFor(data.text->timings[size_t(word)].start);
  return QStringLiteral("Play from here, ") + formatting::formatClock(at);
}

void showPlayFromHere(QPointer<ReaderPill>& pill, QWidget* parent, const ReaderViewData& data, int word,
                      QPointF topLeft) {
  const QString label = playFromHereLabel(data, word);
  if (!pill) {
    pill = new ReaderPill(data.palette, label, glyph::play, parent);
    pill->setObjectName(QStringLiteral("reader-play-from-here"));
  }
  pill->setPalette(data.palette);
  pill->setLabel(label);
  // The handler keeps its own copies of the callback and the word, so a later press needs nothing
  // from data.
  pill->setOnPressed([seek = data.onSeekWord, word] {
    if (seek) seek(word, true);
  });
  pill->move(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
  pill->show();
  pill->raise();
}

QString wordClickHint(const ReaderViewData& data) {
  if (data.aligning) return QStringLiteral("Click the word being said now");
  return data.playFromHere ? QStringLiteral("Click a word to play from it") : QString();
}

}  // namespace vn::reader
