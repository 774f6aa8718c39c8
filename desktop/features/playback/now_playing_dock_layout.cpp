// Laying out the dock: the measures of its clusters and where each part goes.
#include "desktop/features/playback/now_playing_dock_parts.h"

#include <QLabel>

namespace vn::playback {

using namespace dock;

// Places the dock's widgets by hand from its current width, without Qt layout managers. layOut()
// gets a plan from transportLayoutFor(), which it feeds with the widths from measures(), and keeps
// it in the shared layout field. It then sets the transport buttons from the left, the controls
// against the right edge and the title in what remains, followed by the scrubber row and the lip.
// layOutControls() fills the controls box from the stored plan, so that plan must be fresh before
// it runs.
ClusterMeasures NowPlayingDock::Parts::measures() {
  ClusterMeasures m;
  // These closures read the snapshot when called, not when made, and hold this, so they must not
  // outlive the Parts.
  m.speed = [this] { return speedWidthFor(self, snapshot.speed); };
  m.sleep = [this] { return sleepWidthFor(self, snapshot.sleepTimer); };
  m.chaptersPill = [this](bool compact) {
    // A position of 3 and 12 gives "3/12". layOut() hands the pill the same strings, so the
    // measured width matches the text drawn.
    const QString count = position ? QStringLiteral("%1/%2").arg(position->first).arg(position->second) : QString();
    return pillWidthFor(self, compact ? QString() : QStringLiteral("Chapters"), count);
  };
  m.readAlongPill = [this](bool compact) {
    return pillWidthFor(self, compact ? QString() : QStringLiteral("Read along"), QString());
  };
  return m;
}

void NowPlayingDock::Parts::layOut() {
  const int w = self->width();
  // Still true while the lip slides out, so main keeps its offset until the lip is gone.
  const bool withLip = lipMotion->present();
  const int top = withLip ? kLipVisible : 0;
  lipBox->setGeometry(14, 0, std::max(0, w - 28), 48);
  main->setGeometry(0, top, w, kDockHeight);
  main->raise();

  // The transport row: 80 high above the 36 of the scrubber.
  const int inner = std::max(0, w - 2);
  layout = transportLayoutFor(inner, measures());
  const WidthClasses& c = layout.classes;
  const int rowH = kDockHeight - 36;
  int x = 20 + 8;
  const auto place = [&](QWidget* b, int size, bool shown) {
    b->setVisible(shown);
    if (!shown) return;
    // The extra 4 centres each button on rowH / 2 + 4, the same line as the controls box, which is
    // rowH + 8 high. A 48 button in an 80 row starts at 20.
    b->setGeometry(x, (rowH - size) / 2 + 4, size, size);
    x += size + 12;
  };
  place(prev, 36, c.chapterButtons);
  place(rewind, 44, true);
  place(play, 48, true);
  place(forward, 44, true);
  place(nextBtn, 36, c.chapterButtons);
  const int transportEnd = 20 + layout.transportWidth;

  // Right-hand controls, right-aligned; scaled into the room when too wide.
  const int controlsRight = w - 20;
  // The open flag is read back from the pill's own property, so laying out again does not reset
  // its open look.
  chapters->set(c.compact ? QString() : QStringLiteral("Chapters"),
                position ? QStringLiteral("%1/%2").arg(position->first).arg(position->second) : QString(),
                chapters->property("open").toBool());
  chapters->setSemanticLabel(position ? QStringLiteral("Chapters, %1 of %2").arg(position->first).arg(position->second)
                                      : QStringLiteral("Chapters"));
  readAlong->set(c.compact ? QString() : QStringLiteral("Read along"), {}, false);
  layOutControls();
  const int box = layout.boxWidth;
  controls->setGeometry(controlsRight - box, 0, box, rowH + 8);

  // The title area between them, inset 8 each side.
  const int areaLeft = transportEnd + 8;
  const int areaRight = controlsRight - box - 8;
  const int areaWidth = areaRight - areaLeft;
  // From 64 up to 139 only the cover fits (6 + 48 + 6); the texts join at 140, where they get 140
  // - 66 - 6 = 68.
  titleArea->setVisible(areaWidth >= 64 && snapshot.book.has_value());
  if (areaWidth >= 64) {
    const int blockWidth = std::min(440, areaWidth);
    const int left = areaLeft + (areaWidth - blockWidth) / 2;
    titleArea->setGeometry(left, (rowH - 60) / 2 + 4, blockWidth, 60);
    const bool texts = areaWidth >= 140;
    if (cover) cover->setGeometry(6, 6, 48, 48);
    title->setVisible(texts);
    author->setVisible(texts);
    if (texts) {
      const int tx = 6 + 48 + 12;
      const int tw = std::max(0, blockWidth - tx - 6);
      const int th = title->sizeHint().height();
      const int ah = author->sizeHint().height();
      // Centres the two lines with 2 between them: heights 18 and 16 give y = 12, and the author
      // starts at 32.
      const int y = (60 - th - 2 - ah) / 2;
      title->setGeometry(tx, y, tw, th);
      author->setGeometry(tx, y + th + 2, tw, ah);
    }
  }

  // The scrubber row.
  const int sy = kDockHeight - 36 - 2;
  elapsed->setGeometry(22, sy, 56, 36);
  remaining->setGeometry(w - 22 - 64, sy, 64, 36);
  // Fills the span between the two times: at w = 800 it runs from 78 to 714, where the remaining
  // time begins.
  scrubber->setGeometry(22 + 56, sy, std::max(0, w - 44 - 56 - 64), 36);

  // The lip's row.
  if (withLip) {
    const int lw = lipBox->width();
    const int contentLeft = 20, contentRight = lw - 8;
    const int y = 0, h = 48 - 12;
    int right = contentRight;
    const auto fromRight = [&](QWidget* wdg, int gapBefore) {
      // isVisibleTo() ignores whether the lip box itself is shown, so the row can be placed before
      // the lip appears.
      if (!wdg->isVisibleTo(lipBox)) return;
      const QSize s = wdg->sizeHint();
      wdg->setGeometry(right - s.width(), y + (h - s.height()) / 2, s.width(), s.height());
      right -= s.width() + gapBefore;
    };
    fromRight(lipCancel, 8);
    // Retry and pause share one slot, and retry wins when it is shown.
    fromRight(lipRetry->isVisibleTo(lipBox) ? static_cast<QWidget*>(lipRetry) : lipPause, 12);
    if (lipDetail->isVisibleTo(lipBox)) {
      const int dw = std::min(200, lipDetail->sizeHint().width());
      lipDetail->setGeometry(right - dw, y, dw, h);
      right -= dw + 12;
    }
    const int free = std::max(0, right - contentLeft - 14);
    // Two fifths go to the text and the rest to the bar: 500 free gives 200 and 300.
    const int textW = free * 2 / 5;
    lipShimmer->setGeometry(contentLeft, y, textW, h);
    lipProgress->setGeometry(contentLeft + textW + 14, y + (h - 4) / 2, free - textW, 4);
  }
}

void NowPlayingDock::Parts::layOutControls() {
  const WidthClasses& c = layout.classes;
  // Shrinks everything by one factor when the controls need more than the box: 300 for a need of
  // 400 gives 0.75, so a 40 button becomes 30. A need of 0 or less keeps 1 and avoids the
  // division.
  const double scale = layout.fits || layout.need <= 0 ? 1.0 : double(layout.boxWidth) / double(layout.need);
  const int rowH = kDockHeight - 36 + 8;
  const ClusterMeasures m = measures();
  const auto natural = [&](QWidget* w) -> QSize {
    if (w == speed) return {m.speed(), 36};
    if (w == sleep) return {m.sleep(), sleep == w && snapshot.sleepTimer ? 36 : 40};
    if (w == chapters) return {m.chaptersPill(c.compact), 36};
    if (w == readAlong) return {m.readAlongPill(c.compact), 36};
    return {40, 40};
  };
  const auto lay = [&](QWidget* group, std::initializer_list<std::pair<QWidget*, bool>> items) {
    int x = 0;
    bool first = true;
    for (const auto& [w, shown] : items) {
      w->setVisible(shown);
      if (!shown) continue;
      // The gap goes before an item, not after it, so hidden items leave no hole and the group has
      // no trailing space.
      if (!first) x += int(std::round(8 * scale));
      first = false;
      const QSize s = natural(w);
      const int sw = int(std::round(s.width() * scale)), sh = int(std::round(s.height() * scale));
      w->setGeometry(x, (rowH - sh) / 2, sw, sh);
      x += sw;
    }
    group->resize(x, rowH);
    return x;
  };
  const int playbackWidth =
      lay(groupPlayback, {{speed, true}, {sleep, true}, {volume, c.wide}, {appearance, c.wide}, {more, !c.wide}});
  lay(groupBook, {{chapters, true}, {queue, c.wide}, {readAlong, true}});
  const int gap = int(std::round(8 * scale));
  groupPlayback->move(0, 0);
  // The divider has one gap on each side: a playback width of 200 and a gap of 8 put it at 208 and
  // the book group at 217.
  divider->setGeometry(playbackWidth + gap, 0, 1, rowH);
  groupBook->move(playbackWidth + 2 * gap + 1, 0);
}

}  // namespace vn::playback
