// The reader's bars, message, "Return to now" and side panes.
#include "desktop/features/reader/reader_bars.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/reading/aa/aa_panel.h"
#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reader/chrome/reader_icons.h"
#include "desktop/features/reading/state/reader_text_styles.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/layout/lazy_rows.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace vn::reader {

namespace {

// Draws what surrounds the book: two bars, a centred message, a pill that fades in when the view
// stops following, and a column holding one pane at a time. The bars, the message and the column
// paint their own backgrounds or text and place child buttons by hand. New state comes in through
// the set methods: the bars store it and repaint, while the column compares it with the old to
// decide whether its content can stay. Actions leave through callbacks or the registry.
constexpr kit::VnIcon kBack{0x2039};
constexpr kit::VnIcon kMinimise{0x2013};
constexpr kit::VnIcon kMaximise{0x25A1};
// A VnPressableRow's height.
constexpr int kChapterRow = 40;
constexpr int kMessageWidth = 440;
constexpr int kMessagePadding = 32;

// Takes size, weight and colour from chromeText and replaces only the font families.
theme::VnTextStyle headingFace(qreal size, const QColor& c) {
  theme::VnTextStyle s = chromeText(size, 600, c);
  s.families = desktoptheme::VnType::headingFamilies();
  return s;
}

// Titles drawn from `x` to `right`: the book title, then the chapter title after 12 px.
void paintTitles(QPainter& p, const ReaderPalette& palette, const QString& book, const std::optional<QString>& chapter,
                 double x, double right, double height) {
  const theme::VnTextStyle bookStyle = chromeText(13, 500, palette.panelText);
  const theme::VnTextStyle chapterStyle = chromeText(12, 400, palette.panelTextMuted);
  const QFontMetricsF bm(bookStyle.font());
  // A very narrow bar can put `right` before `x`; the width then becomes zero instead of negative.
  const double room = std::max(0.0, right - x);
  // With a chapter the book title may fill 55 % of the room: 220 of 400 px. What a short title
  // leaves over goes to the chapter, since that starts after the width really drawn: a title of
  // 100 px leaves 400 − 112 = 288.
  const double chapterShare = chapter ? room * 0.45 : 0;
  const QString shownBook = bm.elidedText(book, Qt::ElideRight, room - chapterShare);
  p.setFont(bookStyle.font());
  p.setPen(bookStyle.color);
  p.drawText(QRectF(x, 0, room, height), Qt::AlignLeft | Qt::AlignVCenter, shownBook);
  if (!chapter) return;
  // Measured on the shortened text, or the chapter would be pushed right by letters that are not
  // shown.
  const double cx = x + bm.horizontalAdvance(shownBook) + 12;
  const QFontMetricsF cm(chapterStyle.font());
  p.setFont(chapterStyle.font());
  p.setPen(chapterStyle.color);
  p.drawText(QRectF(cx, 0, std::max(0.0, right - cx), height), Qt::AlignLeft | Qt::AlignVCenter,
             cm.elidedText(*chapter, Qt::ElideRight, std::max(0.0, right - cx)));
}

void paintChrome(QPainter& p, const QRect& r, const ReaderPalette& palette) {
  p.fillRect(r, palette.panel);
  // QRect's bottom() is the last row inside the rectangle, so the border lies within the bar.
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), palette.panelBorder);
}

// The parent owns the button; callers keep the pointer only to move or recolour it. `key` becomes
// the object name, by which the button can be found.
ReaderIconButton* iconButton(QWidget* parent, const QString& key, kit::VnIcon icon, const QString& tip,
                             const ReaderPalette& palette, qreal box, qreal iconSize, std::function<void()> action) {
  auto* b = new ReaderIconButton(icon, tip, palette, parent);
  b->setObjectName(key);
  b->setBox(box, iconSize);
  b->setOnPressed(std::move(action));
  return b;
}

}  // namespace

// ---- title bar

ReaderTitleBar::ReaderTitleBar(const ReaderPalette& palette, std::function<void()> close,
                               std::function<void()> fullScreen, QWidget* parent)
    : QWidget(parent), palette_(palette) {
  setObjectName(QStringLiteral("reader-title-bar"));
  setFixedHeight(kHeight);
  close_ = iconButton(this, QStringLiteral("reader-close"), kBack, QStringLiteral("Close read along (Esc)"), palette, 32,
                      18, std::move(close));
  fullScreen_ = iconButton(this, QStringLiteral("reader-fullscreen"), glyph::enterFullScreen,
                           QStringLiteral("Full screen (F11)"), palette, 32, 15, std::move(fullScreen));
  // A QPointer turns null when the bar is destroyed, so the callbacks below then do nothing
  // instead of reaching a dead widget.
  QPointer<QWidget> self(this);
  window_ = {iconButton(this, QStringLiteral("reader-window-minimize"), kMinimise, QStringLiteral("Minimize"), palette, 32,
                        14, [self] { if (self) self->window()->showMinimized(); }),
             iconButton(this, QStringLiteral("reader-window-maximize"), kMaximise, QStringLiteral("Maximize"), palette, 32,
                        14,
                        [self] {
                          if (!self) return;
                          QWidget* w = self->window();
                          if (w->isMaximized()) {
                            w->showNormal();
                          } else {
                            w->showMaximized();
                          }
                        }),
             iconButton(this, QStringLiteral("reader-window-close"), glyph::close, QStringLiteral("Close"), palette, 32, 14,
                        [self] { if (self) self->window()->close(); })};
}

// The buttons are widgets of their own and need the palette handed to them; the bar's background
// and titles are painted from the stored values at the next repaint.
void ReaderTitleBar::set(const ReaderPalette& palette, const QString& bookTitle, const std::optional<QString>& chapter) {
  palette_ = palette;
  book_ = bookTitle;
  chapter_ = chapter;
  close_->setPalette(palette);
  fullScreen_->setPalette(palette);
  for (ReaderIconButton* b : window_) b->setPalette(palette);
  update();
}

void ReaderTitleBar::resizeEvent(QResizeEvent*) { layoutRow(); }

// Places the close button on the left and the rest from the right edge inward. With buttons 32 px
// wide in a bar of 800, the window buttons land at 760, 728 and 696, and full screen at 800 − 8 −
// 96 − 12 − 32 = 652.
void ReaderTitleBar::layoutRow() {
  const int y = (kHeight - close_->height()) / 2;
  close_->move(8, y);
  int x = width() - 8;
  // The buttons are stored in reading order, so walking backwards puts the window's close button
  // outermost.
  for (auto it = window_.rbegin(); it != window_.rend(); ++it) {
    x -= (*it)->width();
    (*it)->move(x, y);
  }
  x -= 12 + fullScreen_->width();
  fullScreen_->move(x, y);
}

void ReaderTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintChrome(p, rect(), palette_);
  // The title limits are read from the buttons' current places, so the text follows whatever
  // layoutRow last set.
  paintTitles(p, palette_, book_, chapter_, close_->geometry().right() + 10, fullScreen_->x() - 12, kHeight);
}

void ReaderTitleBar::mousePressEvent(QMouseEvent* e) {
  // The native window handle is null until the window has been created. startSystemMove hands the
  // drag to the window system, so the bar needs no move handling of its own.
  if (e->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
}

// Switches between maximised and normal just as the maximise button does.
void ReaderTitleBar::mouseDoubleClickEvent(QMouseEvent*) {
  QWidget* w = window();
  if (w->isMaximized()) {
    w->showNormal();
  } else {
    w->showMaximized();
  }
}

// ---- top bar

ReaderTopBar::ReaderTopBar(const ReaderPalette& palette, std::function<void()> close, std::function<void()> leave,
                           QWidget* parent)
    : QWidget(parent), palette_(palette) {
  setObjectName(QStringLiteral("reader-top-bar"));
  setFixedHeight(kHeight);
  close_ = iconButton(this, QStringLiteral("reader-close"), kBack, QStringLiteral("Close read along"), palette, 36, 18,
                      std::move(close));
  leave_ = iconButton(this, QStringLiteral("reader-exit-fullscreen"), glyph::leaveFullScreen,
                      QStringLiteral("Leave full screen (Esc)"), palette, 36, 15, std::move(leave));
}

void ReaderTopBar::set(const ReaderPalette& palette, const QString& bookTitle, const std::optional<QString>& chapter) {
  palette_ = palette;
  book_ = bookTitle;
  chapter_ = chapter;
  close_->setPalette(palette);
  leave_->setPalette(palette);
  update();
}

// The leave button hangs on the right edge, so its place has to be worked out again for every new
// width.
void ReaderTopBar::resizeEvent(QResizeEvent*) {
  close_->move(12, (kHeight - close_->height()) / 2);
  leave_->move(width() - 12 - leave_->width(), (kHeight - leave_->height()) / 2);
}

void ReaderTopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintChrome(p, rect(), palette_);
  paintTitles(p, palette_, book_, chapter_, close_->geometry().right() + 8, leave_->x() - 12, kHeight);
}

// ---- message

ReaderMessage::ReaderMessage(const QString& key, const ReaderPalette& palette, const QString& title,
                             std::optional<QString> body, bool spinner, std::optional<ReaderMessageAction> action,
                             QWidget* parent)
    : QWidget(parent), palette_(palette), title_(title), body_(std::move(body)), spinner_(spinner) {
  setObjectName(key);
  setAccessibleName(title);
  // Without an action clicks go through to whatever lies beneath. With one the message must take
  // the mouse, because the attribute would shut out its child pill as well.
  setAttribute(Qt::WA_TransparentForMouseEvents, !action);
  if (action) {
    action_ = new ReaderPill(palette, action->label, std::nullopt, this);
    action_->setObjectName(QStringLiteral("reader-message-action"));
    action_->setOnPressed(action->run);
  }
  if (spinner) {
    // The timer is a child of the message and runs until that is destroyed. At 6° every 16 ms a
    // full turn takes 60 ticks, about 0.96 s.
    auto* tick = new QTimer(this);
    tick->setInterval(16);
    connect(tick, &QTimer::timeout, this, [this] {
      // The remainder keeps the angle below 360 however long the spinner runs.
      angle_ = std::fmod(angle_ + 6, 360);
      update();
    });
    tick->start();
  }
}

void ReaderMessage::resizeEvent(QResizeEvent*) { update(); }

// Measures all the parts first, centres their total height, then draws downward with the same
// gaps. In a height of 600, a spinner (40 with its gap), a title of 32, a body of 24 (32 with its
// gap) and an action of 36 (56 with its gap) make 160, so drawing starts at 220. A gap changed in
// the total must be changed in the drawing too.
void ReaderMessage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The text column is 440 px at most and gives way to keep 32 px on each side: a width of 400
  // leaves 336.
  const double w = std::min<double>(kMessageWidth, width() - 2 * kMessagePadding);
  const double x = (width() - w) / 2;
  const theme::VnTextStyle titleStyle = headingFace(26, palette_.panelText);
  const theme::VnTextStyle bodyStyle = chromeText(16, 400, palette_.panelTextMuted);
  const QFontMetricsF tm(titleStyle.font());
  const QFontMetricsF bm(bodyStyle.font());
  // The height of 1000 is only room for wrapping; the box that comes back has the real height. The
  // flags match those used for drawing, or the lines could break differently.
  const QRectF titleBox = tm.boundingRect(QRectF(0, 0, w, 1000), Qt::AlignHCenter | Qt::TextWordWrap, title_);
  QRectF bodyBox;
  if (body_) bodyBox = bm.boundingRect(QRectF(0, 0, w, 1000), Qt::AlignHCenter | Qt::TextWordWrap, *body_);
  double total = titleBox.height() + (spinner_ ? 24 + 16 : 0) + (body_ ? 8 + bodyBox.height() : 0) +
                 (action_ ? 20 + action_->height() : 0);
  double y = (height() - total) / 2;
  if (spinner_) {
    p.setPen(QPen(palette_.accent, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes the
    // spinner turn clockwise. The span of 270° leaves a quarter open.
    p.drawArc(QRectF(width() / 2.0 - 12, y, 24, 24), int(-angle_ * 16), 270 * 16);
    y += 24 + 16;
  }
  p.setFont(titleStyle.font());
  p.setPen(titleStyle.color);
  p.drawText(QRectF(x, y, w, titleBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, title_);
  y += titleBox.height();
  if (body_) {
    y += 8;
    p.setFont(bodyStyle.font());
    p.setPen(bodyStyle.color);
    p.drawText(QRectF(x, y, w, bodyBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, *body_);
    y += bodyBox.height();
  }
  // The pill's place depends on the text heights measured above, so it is set at the end of
  // painting; the 20 is the gap already counted in the total.
  if (action_) action_->move(int((width() - action_->width()) / 2), int(y + 20));
}

// ---- return to now

ReturnToNow::ReturnToNow(std::shared_ptr<ReaderViewLink> link, const ReaderPalette& palette, QWidget* parent)
    : QWidget(parent), link_(std::move(link)) {
  setObjectName(QStringLiteral("reader-return-now-slot"));
  pill_ = new ReaderPill(palette, QStringLiteral("Return to now"), glyph::play, this);
  pill_->setObjectName(QStringLiteral("reader-return-now"));
  // The link's callback is looked up at the press, so one set or cleared after construction is
  // respected.
  pill_->setOnPressed([this] {
    if (link_ && link_->returnToNow) link_->returnToNow();
  });
  opacity_ = new QGraphicsOpacityEffect(pill_);
  pill_->setGraphicsEffect(opacity_);
  fade_ = new QPropertyAnimation(opacity_, "opacity", this);
  // Hides the pill once a fade has ended at zero, so an invisible pill cannot be clicked. Stopping
  // a fade early does not emit this signal, so a reversed fade does not hide it midway.
  connect(fade_, &QPropertyAnimation::finished, this, [this] { pill_->setVisible(opacity_->opacity() > 0); });
  connect(&link_->following, &services::NotifierBase::changed, this, [this] { follow(); });
  setFixedHeight(int(ReaderPill::kHeight) + 8);
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // The first state is set without a fade. The link is read here and in follow without a check, so
  // it must not be null.
  opacity_->setOpacity(link_->following.value() ? 0 : 1);
  pill_->setVisible(!link_->following.value());
}

void ReturnToNow::setPalette(const ReaderPalette& palette) { pill_->setPalette(palette); }

// A pill that is still fading out counts as shown, while one inside a hidden parent does not.
bool ReturnToNow::pillShown() const { return pill_->isVisible() && opacity_->opacity() > 0; }

int ReturnToNow::pillWidth() const { return pill_->width(); }

// Shows the pill when the view is not following and hides it when it is. No start value is set, so
// each fade begins at the current opacity: one turned round at 0.4 goes on from 0.4 without a
// jump.
void ReturnToNow::follow() {
  const bool show = !link_->following.value();
  pill_->move((width() - pill_->width()) / 2, 0);
  fade_->stop();
  const auto duration = desktoptheme::VnMotion::of(this, std::chrono::milliseconds(150));
  // Has to come before the fade, which would otherwise run on a hidden widget; when fading out,
  // hiding waits for the end.
  if (show) pill_->setVisible(true);
  // With no duration the end state is set at once, visibility included, without relying on the
  // animation's finished signal.
  if (duration.count() == 0) {
    opacity_->setOpacity(show ? 1 : 0);
    pill_->setVisible(show);
    return;
  }
  fade_->setDuration(int(duration.count()));
  fade_->setEndValue(show ? 1.0 : 0.0);
  fade_->start();
}

// ---- pane column

ReaderPaneColumn::ReaderPaneColumn(services::Registry& registry, QString bookId, QWidget* parent)
    : QWidget(parent), registry_(registry), bookId_(std::move(bookId)) {
  setFixedWidth(kWidth);
  // The panes draw in the reader theme's own colours; some of them equal a
  // colour of the app's other theme (Light's text on the accent is the dark
  // theme's text), and following those would write dark on the dark accent.
  desktoptheme::markOwnColours(this);
  // The chapter list reads playback, chapters and book only while it is being built, so a change
  // in any of the three builds it anew. The other panes show none of this and are left alone.
  registry_.watch(repositories::playbackProvider, this, [this](const auto&) {
    if (pane_ == ReaderPane::chapters) rebuild();
  });
  registry_.watch(repositories::chaptersProvider(bookId_), this, [this](const auto&) {
    if (pane_ == ReaderPane::chapters) rebuild();
  });
  registry_.watch(repositories::bookProvider(bookId_), this, [this](const auto&) {
    if (pane_ == ReaderPane::chapters) rebuild();
  });
}

// Takes the cheapest way to the new state: the appearance pane is updated in place, an unchanged
// chapters or characters pane is kept, and anything else is built again.
void ReaderPaneColumn::set(std::optional<ReaderPane> pane, const ReaderPalette& palette,
                           std::optional<AaAlignNarration> align) {
  // Compared before the members are overwritten below; afterwards old and new would always be
  // equal.
  const bool samePane = pane == pane_;
  const bool samePalette = palette == palette_;
  // The actions are the page's own each time: only the offset or the row's
  // presence is news to the pane.
  const bool sameAlign = align.has_value() == align_.has_value() && (!align || align->offsetMs == align_->offsetMs);
  pane_ = pane;
  palette_ = palette;
  align_ = std::move(align);
  // Keeping the same panel alive means a new offset or colour does not replace the controls while
  // they are in use.
  if (samePane && pane == ReaderPane::appearance && aa_) {
    if (!samePalette) aa_->setColors(AaColors::reader(palette));
    if (!sameAlign) aa_->setAlign(align_);
    update();
    return;
  }
  // A changed alignment alone does not matter here, since only the appearance pane shows it. With
  // no pane open there is no content, and rebuild returns early.
  if (samePane && samePalette && content_) return;
  rebuild();
}

void ReaderPaneColumn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette_.panel);
  // The border is the first pixel column; the content's left margin of 1 keeps its children off
  // it.
  p.fillRect(QRect(0, 0, 1, height()), palette_.panelBorder);
}

// Throws the old content away and builds the whole pane from the stored pane, palette and
// alignment, so those must be set before the call.
void ReaderPaneColumn::rebuild() {
  // Deleting the content takes its child widgets along, header and panel included. The pointer is
  // cleared at once because the early return below leaves the column empty.
  delete content_;
  content_ = nullptr;
  if (!pane_) return;
  // Indexed by the pane's numeric value, so the names must stay in the order of ReaderPane's
  // values.
  static const char* const kNames[] = {"chapters", "characters", "appearance"};
  setObjectName(QStringLiteral("reader-pane-") + QLatin1String(kNames[int(*pane_)]));
  content_ = new QWidget(this);
  auto* l = new QVBoxLayout(content_);
  l->setContentsMargins(1, 0, 0, 0);
  l->setSpacing(0);
  // Goes through the shared pane notifier instead of removing the content here; the column itself
  // changes when set or a watcher calls rebuild.
  const auto close = [this] { registry_.notifier(readerPaneProvider)->close(); };
  if (*pane_ == ReaderPane::appearance) {
    aa_ = new AaPanel(registry_, AaColors::reader(palette_), align_, close, std::nullopt, content_);
    l->addWidget(aa_, 1);
  } else {
    auto* header = new QWidget(content_);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(20, 12, 8, 8);
    auto* title = new QLabel(*pane_ == ReaderPane::chapters ? QStringLiteral("Chapters") : QStringLiteral("Characters"), header);
    const theme::VnTextStyle titleStyle = headingFace(22, palette_.panelText);
    title->setFont(titleStyle.font());
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, titleStyle.color);
    title->setPalette(pal);
    h->addWidget(title, 1);
    h->addWidget(iconButton(header, QStringLiteral("reader-pane-close"), glyph::close, QStringLiteral("Close (Esc)"),
                            palette_, 36, 18, close));
    l->addWidget(header);
    if (*pane_ == ReaderPane::chapters) {
      l->addWidget(chaptersBody(content_), 1);
    } else {
      auto* body = new QWidget(content_);
      auto* b = new QVBoxLayout(body);
      b->setContentsMargins(20, 8, 20, 20);
      auto* icon = new QLabel(QString::fromUcs4(&glyph::people.codePoint, 1), body);
      auto* soon = new QLabel(QStringLiteral("Coming soon"), body);
      for (QLabel* q : {icon, soon}) {
        q->setFont(chromeText(q == icon ? 24 : 14, 400, palette_.panelTextMuted).font());
        QPalette qp = q->palette();
        qp.setColor(QPalette::WindowText, palette_.panelTextMuted);
        q->setPalette(qp);
      }
      b->addWidget(icon);
      b->addSpacing(12);
      b->addWidget(soon);
      b->addStretch();
      l->addWidget(body, 1);
    }
  }
  // No layout manages the content within the column, so its size is set by hand: now, and once
  // more when the event loop runs again, by which time the column may have been resized. The check
  // in the callback covers a pane closed in between.
  content_->setGeometry(rect());
  content_->show();
  // The column follows its own size.
  QTimer::singleShot(0, this, [this] {
    if (content_) content_->setGeometry(rect());
  });
}

// Builds the scrolling chapter list from what the registry holds at this moment. It keeps no
// subscription of its own; the watchers in the constructor replace it when its data changes.
QWidget* ReaderPaneColumn::chaptersBody(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Leaves the viewport unpainted so that the panel colour drawn by the column shows through.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // Made without a parent because setWidget at the end hands it to the scroll area, which then
  // owns it.
  auto* rows = new QWidget;
  auto* l = new QVBoxLayout(rows);
  l->setContentsMargins(8, 0, 8, 16);
  l->setSpacing(0);
  const auto list = registry_.read(repositories::chaptersProvider(bookId_));
  const std::vector<repositories::Chapter> chapters =
      list.kind == decltype(list)::Kind::data ? *list.value : std::vector<repositories::Chapter>{};
  const repositories::PlaybackSnapshot snapshot = registry_.read(repositories::playbackProvider);
  const bool thisBook = snapshot.book && snapshot.book->id == bookId_;
  // When another book is playing, or none, −1 stands for no chapter, so no row is marked as
  // current.
  const int current = thisBook && snapshot.chapter ? snapshot.chapter->index : -1;
  const auto bookValue = registry_.read(repositories::bookProvider(bookId_));
  const std::optional<repositories::Book> book = bookValue.value;
  // Rows are made only while in view: a book may hold thousands of chapters.
  auto listed = std::make_shared<const std::vector<repositories::Chapter>>(chapters);
  // Rows are made after this function has returned, so the callback shares ownership of the list
  // and copies the book and the current index. The marked row is therefore fixed until the next
  // rebuild.
  auto* lazy = new kit::LazyRows(kChapterRow, [this, listed, current, book](int i, QWidget* parent) -> QWidget* {
    const repositories::Chapter& c = (*listed)[size_t(i)];
    auto* row = new kit::VnPressableRow(parent);
    row->setObjectName(QStringLiteral("reader-chapter-%1").arg(c.index));
    row->setHoverColor(palette_.panelRaised);
    row->setSelected(current == c.index);
    row->setSemanticLabel(c.title);
    auto* content = new QWidget;
    auto* h = new QHBoxLayout(content);
    h->setContentsMargins(8, 0, 8, 0);
    h->setSpacing(8);
    const auto text = [&](const QString& t, const QColor& colour, bool tabular, bool elide) {
      auto* q = new QLabel(content);
      const theme::VnTextStyle s = chromeText(14, 400, colour, tabular);
      q->setFont(s.font());
      QPalette qp = q->palette();
      qp.setColor(QPalette::WindowText, colour);
      q->setPalette(qp);
      // Only the title is shortened, at 220 px whatever the width of the column, so a long one
      // cannot push the duration out of the row.
      q->setText(elide ? QFontMetricsF(s.font()).elidedText(t, Qt::ElideRight, 220) : t);
      return q;
    };
    // Indexes start at 0 and the numbers shown at 1. The fixed width of 28 lines the titles up
    // whether a number has one digit or three.
    auto* number = text(QString::number(c.index + 1), palette_.panelTextMuted, true, false);
    number->setFixedWidth(28);
    h->addWidget(number);
    h->addWidget(text(c.title, current == c.index ? palette_.accent : palette_.panelText, false, true), 1);
    h->addWidget(text(formatting::formatClock(c.duration), palette_.panelTextMuted, true, false));
    row->setRow(content);
    // Until the book has loaded a row has no press action, because loading a chapter needs both;
    // the book watcher rebuilds the list when it arrives.
    if (book) {
      const repositories::Book b = *book;
      const repositories::Chapter chapter = c;
      row->setOnPressed([this, b, chapter] {
        // Read at the press and not when the row was made, so the chapter is loaded with the
        // playing state of that moment.
        const bool playing = registry_.read(repositories::playbackProvider).playing;
        registry_.read(repositories::nowPlayingControllerProvider)->load(b, chapter, playing);
      });
    }
    return row;
  }, rows);
  l->addWidget(lazy);
  lazy->setCount(int(chapters.size()));
  // Takes up the spare height, so a short list stays at the top.
  l->addStretch();
  scroll->setWidget(rows);
  return scroll;
}

}  // namespace vn::reader
