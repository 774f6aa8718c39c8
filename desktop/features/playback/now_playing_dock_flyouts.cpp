// The dock's flyouts: speed, sleep, chapters, volume, appearance, up next and more.
#include "desktop/features/playback/now_playing_dock_parts.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "desktop/ui/playback/volume_panel.h"
#include "desktop/features/reading/aa/aa_panel.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/layout/lazy_rows.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/access/vn_semantics.h"

namespace vn::playback {

using namespace dock;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using kit::VnIcon;
using repositories::Book;
using repositories::Chapter;

// Fills the dock's flyouts and places them above the control that opened them. openFlyout() marks
// the control as open, opens the flyout with the given builder, moves it into place and clears the
// mark when it closes. The builders read the snapshot once, so an open list keeps the marks it
// started with. Choosing a row calls the controller and closes the flyout around it through
// closeFlyoutOf(). The volume and up-next contents serve both as flyouts of their own and as
// sections of the more menu.
void NowPlayingDock::Parts::openFlyout(QWidget* trigger, Flyout kind, std::function<QWidget*(QWidget*)> builder,
                                       std::function<void(bool)> openFlag) {
  openFlag(true);
  // The lip is read as the flyout opens.
  const int offset = flyoutOffset(registry.read(repositories::dockLipVisibleProvider));
  kit::VnFlyout* flyout = kit::openVnFlyout(trigger, builder, kit::FlyoutPlacement::aboveRight, flyoutMaxWidth(kind));
  // Taken in screen coordinates, as the flyout is placed by them.
  const QRect target(trigger->mapToGlobal(QPoint(0, 0)), trigger->size());
  // Lines up the right edges and leaves the offset between flyout and trigger. QRect::right() is
  // one less than the true edge, hence the + 1. A 40 by 40 trigger at (900, 700), an offset of 12
  // and a flyout of 200 by 300 give x = 940 - 200 = 740 and y = 700 - 12 - 300 = 388.
  flyout->move(target.right() + 1 - flyout->width(), target.top() - offset - flyout->height());
  flyout->setProperty("flyoutOffset", offset);
  // The trigger is the context object, so the callback is dropped if the trigger is destroyed
  // before the flyout closes.
  QObject::connect(flyout, &kit::VnFlyout::closed, trigger, [openFlag] { openFlag(false); });
}

namespace {
// The flyout that holds `w`.
void closeFlyoutOf(QWidget* w) {
  // Walks up from the content, because the flyout is not known to the builders that make its rows.
  // Without a flyout among the parents nothing is closed.
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* f = qobject_cast<kit::VnFlyout*>(p)) {
      f->close();
      return;
    }
  }
}
}  // namespace

QWidget* NowPlayingDock::Parts::speedList(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = column(box, 8, 8);
  const double current = snapshot.speed;
  // Each row captures its step by value, since the loop variable is gone by the time a row is
  // pressed.
  for (double step : kSpeedSteps) {
    QWidget* row = menuRow(box, speedKey(step), formatting::formatSpeed(step), speedSelected(current, step), [this, step, box] {
      controller()->setSpeed(step);
      closeFlyoutOf(box);
    });
    l->addWidget(row);
  }
  return box;
}

QWidget* NowPlayingDock::Parts::sleepList(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = column(box, 8, 8);
  // Off is marked when no timer is set.
  l->addWidget(menuRow(box, QStringLiteral("sleep-off"), QStringLiteral("Off"), !snapshot.sleepTimer, [this, box] {
    controller()->setSleepTimer(std::nullopt);
    closeFlyoutOf(box);
  }));
  // These rows are passed as not selected even while a timer runs, so Off is the only row that can
  // carry the mark.
  for (int minutes : kSleepMinutes) {
    l->addWidget(menuRow(box, QStringLiteral("sleep-%1").arg(minutes),
                         formatting::formatLength(std::chrono::minutes(minutes)), false, [this, minutes, box] {
                           controller()->setSleepTimer(std::chrono::minutes(minutes));
                           closeFlyoutOf(box);
                         }));
  }
  return box;
}

// Shows a progress ring, a short note or the scrolling list, depending on how far the chapter list
// has loaded. The data comes from the overload without arguments.
QWidget* NowPlayingDock::Parts::chapterList(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("chapter-flyout"));
  const auto& pal = VnContext::vn(self);
  auto* l = column(box, 0, 0);
  const auto list = chapterList();
  // Adds the text and returns the box, so a caller can end the builder with it. It captures by
  // reference and must not be kept beyond this call.
  const auto note = [&](const QString& text) {
    auto* label = styledLabel(box, text, VnTypeContext::type(self).body().withColor(pal.textPrimary));
    label->setObjectName(QStringLiteral("chapter-flyout-note"));
    label->setContentsMargins(20, 20, 20, 20);
    l->addWidget(label);
    return box;
  };
  if (list.isLoading()) {
    auto* ring = new kit::VnProgressRing(24, 2.5, box);
    ring->setObjectName(QStringLiteral("chapter-flyout-loading"));
    l->setContentsMargins(20, 20, 20, 20);
    l->addWidget(ring, 0, Qt::AlignCenter);
    return box;
  }
  // Loading is ruled out first, then failure or a missing value, then an empty list; the code
  // below reads the value without checking again.
  if (list.hasError() || !list.value) return note(QStringLiteral("Chapters didn't load."));
  if (list.value->empty()) return note(QStringLiteral("This book has no chapters."));

  auto* scroll = new QScrollArea(box);
  scroll->setObjectName(QStringLiteral("chapter-flyout-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(scroll);
  auto* rl = column(rows, 8, 8);
  // Fixed as the flyout opens: the marked row does not move if playback goes on to another
  // chapter.
  const std::optional<int> current = snapshot.chapter ? std::optional<int>(snapshot.chapter->index) : std::nullopt;
  // A copy, so a press loads the book this list was made for, even if the player has moved to
  // another one.
  const Book book = *snapshot.book;
  // Rows are made only while in view: a book may hold thousands of chapters.
  auto chapters = std::make_shared<const std::vector<Chapter>>(*list.value);
  // The row maker runs later, as rows come into view, so it captures values and shares one
  // read-only list instead of copying it for each row. Its argument i is the place in the list,
  // while c.index is the chapter's own number, used for the name and the mark.
  auto* lazy = new kit::LazyRows(kChapterListRow, [this, book, chapters, current, box](int i, QWidget* parent) -> QWidget* {
    const Chapter& c = (*chapters)[size_t(i)];
    const bool isCurrent = current && *current == c.index;
    auto* row = new kit::VnPressable(parent);
    row->setObjectName(QStringLiteral("flyout-chapter-%1").arg(c.index));
    // Indexes start at 0 and listeners count from 1, so index 0 is read out as chapter 1.
    row->setSemanticLabel(QStringLiteral("Chapter %1, %2").arg(c.index + 1).arg(c.title));
    row->setProperty("current", isCurrent);
    kit::setSemanticRole(row, QAccessible::ListItem);
    kit::setSemanticSelected(row, isCurrent);
    // Painting happens long after this function returns, so the chapter is captured by value.
    row->setBuilder([row, c, isCurrent](QPainter& p, const QRectF& r, const desktoptheme::VnStates& s) {
      const auto& pal = VnContext::vn(row);
      if (isCurrent) kit::drawBox(p, r, 8, pal.accentTint);
      else if (s.hovered) kit::drawBox(p, r, 8, pal.hoverFill);
      const QRectF in = r.adjusted(12, 0, -12, 0);
      auto num = VnTypeContext::type(row).tabular().withColor(isCurrent ? pal.accent : pal.textSecondary);
      num.tabularFigures = true;
      kit::drawText(p, QRectF(in.left(), in.top(), 28, in.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::number(c.index + 1), num);
      const QString length = formatting::formatClock(c.duration);
      auto meta = VnTypeContext::type(row).tabular().withColor(pal.textSecondary);
      kit::drawText(p, in, Qt::AlignRight | Qt::AlignVCenter, length, meta);
      auto titleStyle = VnTypeContext::type(row).body().withColor(isCurrent ? pal.accent : pal.textPrimary);
      if (isCurrent) titleStyle = titleStyle.withWeight(500);
      // The title gets what the number column, the length and a gap of 8 leave over. In a row 360
      // wide the inner width is 336; with a length text of 40 the title has 336 - 28 - 40 - 8 =
      // 260 before it is cut with an ellipsis.
      const QRectF titleBox(in.left() + 28, in.top(), in.width() - 28 - dockTextWidth(length, meta) - 8, in.height());
      kit::drawText(p, titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(titleStyle.font()).elidedText(c.title, Qt::ElideRight, titleBox.width()), titleStyle);
    });
    row->setOnPressed([this, book, c, box] {
      controller()->load(book, c);
      closeFlyoutOf(box);
    });
    return row;
  }, rows);
  rl->addWidget(lazy);
  lazy->setCount(int(chapters->size()));
  scroll->setWidget(rows);
  // A short list takes only the height it needs, a long one stops at 380 and scrolls: rows of 200
  // give 200, rows of 5000 give 380.
  const int height = std::min(380, rows->sizeHint().height());
  scroll->setFixedHeight(height);
  l->addWidget(scroll);
  box->setFixedWidth(flyoutMaxWidth(Flyout::chapters));
  rows->resize(flyoutMaxWidth(Flyout::chapters), rows->sizeHint().height());
  const int first = chapterListScroll(current);
  // The range is set by hand before the value, because a scroll bar clamps its value to the range
  // it has, and the layout has not yet given it the real one. Rows of 5000 in a height of 380 give
  // a range of 0 to 4620.
  scroll->verticalScrollBar()->setRange(0, std::max(0, rows->sizeHint().height() - height));
  scroll->verticalScrollBar()->setValue(first);
  scroll->setProperty("initialScroll", first);
  return box;
}

QWidget* NowPlayingDock::Parts::volumePanel(QWidget* parent) {
  QPointer<QWidget> dock(self);
  return new VolumePanel(snapshot.volume, [this, dock](double volume) {
    // The guard comes before the controller is asked for, because this belongs to the dock and is
    // gone once the dock is.
    if (!dock) return;
    if (auto c = controller()) c->setVolume(volume);
  }, parent);
}

QWidget* NowPlayingDock::Parts::appearancePanel(QWidget* parent) {
  const int window = self->window() ? self->window()->height() : 0;
  // The panel's height limit is worked out from the window's height and the lip's state as it
  // opens.
  const int maxHeight = aaPanelMaxHeight(window, registry.read(repositories::dockLipVisibleProvider));
  auto* panel = new reader::AaPanel(registry, reader::AaColors::app(VnContext::vn(self)), std::nullopt, {}, maxHeight,
                                    parent);
  panel->setProperty("maxHeight", maxHeight);
  return panel;
}

QWidget* NowPlayingDock::Parts::upNextPanel(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("up-next-panel"));
  const auto& pal = VnContext::vn(self);
  auto* l = column(box, 20, 20);
  l->addWidget(styledLabel(box, QStringLiteral("Up next"), medium13(self).withColor(pal.textPrimary)));
  l->addSpacing(8);
  l->addWidget(styledLabel(box, QStringLiteral("Coming soon"), medium13(self).withColor(pal.textSecondary)));
  return box;
}

QWidget* NowPlayingDock::Parts::moreMenu(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("more-menu"));
  box->setFixedWidth(flyoutMaxWidth(Flyout::more));
  auto* l = column(box, 0, 0);
  // Adds one row to the menu. An empty function makes it a disabled row, with muted text and no
  // hover fill.
  const auto action = [&](const QString& key, VnIcon icon, const QString& label, std::function<void()> act) {
    auto* row = new kit::VnPressable(box);
    row->setObjectName(key);
    row->setSemanticLabel(label);
    row->setFixedHeight(44);
    row->setContentsMargins(8, 6, 8, 6);
    const bool enabled = static_cast<bool>(act);
    row->setBuilder([row, icon, label, enabled](QPainter& p, const QRectF& r, const desktoptheme::VnStates& s) {
      const auto& pal = VnContext::vn(row);
      if (s.hovered && enabled) kit::drawBox(p, r, 8, pal.hoverFill);
      const QColor ink = enabled ? pal.textPrimary : pal.textMuted;
      const QRectF in = r.adjusted(12, 0, -12, 0);
      kit::paintIcon(p, icon, QRectF(in.left(), in.top(), 18, in.height()), 18, ink);
      kit::drawText(p, in.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label,
                    VnTypeContext::type(row).body().withColor(ink));
    });
    row->setOnPressed(std::move(act));
    l->addWidget(row);
  };
  // A frame one pixel high, coloured through its palette; the background has to be filled
  // automatically for the colour to show.
  const auto divide = [&] {
    auto* line = new QFrame(box);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, VnContext::vn(self).border);
    line->setPalette(pal);
    l->addWidget(line);
  };
  // A copy, so the two chapter rows lead to the chapters their labels name, even if playback moves
  // on while the menu is open.
  const ChapterNav current = nav;
  const auto go = [this, box, current](std::optional<Chapter> chapter) -> std::function<void()> {
    // The empty function is what action() takes as disabled. At the first chapter the row reads
    // "No previous chapter" and is muted.
    if (!chapter) return {};
    return [this, box, current, chapter] {
      closeFlyoutOf(box);
      goToChapter(*controller(), current, chapter);
    };
  };
  action(QStringLiteral("more-prev-chapter"), glyph::previous, previousChapterLabel(nav), go(nav.previous));
  action(QStringLiteral("more-next-chapter"), glyph::next, nextChapterLabel(nav), go(nav.next));
  divide();
  l->addWidget(volumePanel(box));
  divide();
  action(QStringLiteral("more-appearance"), glyph::textSize, QStringLiteral("Text size, font and theme"), [this, box] {
    // The menu is closed before the appearance panel opens from the same button.
    closeFlyoutOf(box);
    // Opened on the more button, whose own open look stays as it is.
    openFlyout(more, Flyout::appearance, [this](QWidget* p) { return appearancePanel(p); }, [](bool) {});
  });
  divide();
  l->addWidget(upNextPanel(box));
  return box;
}

}  // namespace vn::playback
