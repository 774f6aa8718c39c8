// The inbox's four views over the log stream, its rows and their actions.
#include "desktop/features/notifications/notification_log_pane.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <map>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/notifications/notification_log_format.h"
#include "desktop/services/notifications/notification_opener.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/util/text/error_text.h"

namespace vn::notifications {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Shows the notification log as one view that is replaced as a whole. A change of the log provider
// runs rebuild, which builds the view for the current state, swaps it in and puts the keyboard
// focus back. Rows and buttons do not edit the list themselves: they call the repository, and the
// result returns through the provider. Only the clear question is the pane's own state, kept in
// confirmingClear_ so that it outlives a rebuild. Repository calls run detached and can end after
// the pane is gone, so what they show the user goes through a QPointer that is checked first.
constexpr qreal kBadge = 36;
constexpr qreal kBadgeIcon = 18;
constexpr qreal kDot = 8;
constexpr int kRowPaddingX = 12;
constexpr int kRowPaddingY = 10;
constexpr int kFadeMs = 150;
constexpr int kPlaceholderRows = 5;
constexpr kit::VnIcon kBin{0x1F5D1};
constexpr kit::VnIcon kChevronRight{0x203A};
constexpr kit::VnIcon kRefresh{0x21BB};
const QString kHeader = QStringLiteral("Notifications");

QLabel* label(const QString& text, const theme::VnTextStyle& style, QWidget* parent, bool wrap = false) {
  auto* l = kit::makeStyledLabel(text, style, parent, wrap);
  // Lets clicks and hovering pass through the text to the pressable row beneath it.
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QString actionLabel(const NotificationTarget& target) {
  // There is no catch-all overload, so a new kind of target does not compile until it has a label
  // here.
  struct Labels {
    QString operator()(const BookTarget&) const { return QStringLiteral("Open book"); }
    QString operator()(const BadgeTarget&) const { return QStringLiteral("View badge"); }
    QString operator()(const BadgesTarget&) const { return QStringLiteral("View badges"); }
    QString operator()(const InsightsTarget&) const { return QStringLiteral("Open Insights"); }
    QString operator()(const HomeTarget&) const { return QStringLiteral("Open Home"); }
  };
  return std::visit(Labels{}, target);
}

// A task whose failure is logged under `what` (and told through `tell`, when given).
QCoro::Task<void> logged(QCoro::Task<void> task, QString what, std::function<void(QString)> tell = {}) {
  // The awaited task's error stops here and does not reach whoever runs this one. The task, `what`
  // and `tell` are taken by value, so they live in the coroutine's frame until it ends.
  try {
    co_await std::move(task);
  } catch (...) {
    const QString reason = text::errorText(std::current_exception());
    diagnostics::AppLog::error(QStringLiteral("notification log: ") + what, reason);
    if (tell) tell(reason);
  }
}

// The round badge with the channel's icon.
class ChannelBadge final : public QWidget {
 public:
  ChannelBadge(ChannelIcon icon, bool unread, QWidget* parent) : QWidget(parent), icon_(icon), unread_(unread) {
    setFixedSize(static_cast<int>(kBadge), static_cast<int>(kBadge));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The palette is looked up at each paint and not stored, so a repaint is enough to pick up
    // changed colours.
    const auto& palette = VnContext::vn(this);
    p.setPen(Qt::NoPen);
    p.setBrush(unread_ ? palette.accentTint : palette.hoverFill);
    p.drawEllipse(QRectF(rect()));
    // Centres the icon: (36 - 18) / 2 leaves 9 on each side.
    const QRectF box(QPointF((width() - kBadgeIcon) / 2, (height() - kBadgeIcon) / 2), QSizeF(kBadgeIcon, kBadgeIcon));
    paintChannelIcon(p, icon_, box, unread_ ? palette.accent : palette.textMuted);
  }

 private:
  ChannelIcon icon_;
  bool unread_;
};

// The unread mark beside a title. It holds no state: a row adds one only while its entry is
// untapped, and the next rebuild of the list leaves it out once the entry is read.
class Dot final : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("unread-dot"));
    setFixedSize(static_cast<int>(kDot), static_cast<int>(kDot));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VnContext::vn(this).accent);
    p.drawEllipse(QRectF(rect()));
  }
};

// The pressable part of a row; Delete without modifiers removes the entry.
class RowSurface final : public kit::VnPressable {
 public:
  RowSurface(std::function<void()> onDelete, QWidget* parent) : VnPressable(parent), onDelete_(std::move(onDelete)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // The modifiers must be exactly none, so Shift+Delete, for one, goes on to VnPressable like
    // other keys.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
      onDelete_();
      return;
    }
    VnPressable::keyPressEvent(e);
  }
  // The size follows the row's layout, which EntryItem sets only after constructing the surface;
  // until then the fixed size stands in.
  QSizeF contentSizeHint() const override { return layout() ? QSizeF(layout()->sizeHint()) : QSizeF(320, 56); }

 private:
  std::function<void()> onDelete_;
};

// A row with its remove button, which shows while the pointer is over the
// row or the keyboard focus is in it; a divider under all but a group's last.
class EntryItem final : public QWidget {
 public:
  // The pressable surface and the remove button are siblings in one line, not nested, so a press
  // on the button does not also open the entry. The pane is an ancestor of the row and outlives
  // it, which is why the callbacks may hold it as a plain pointer.
  EntryItem(const NotificationLogEntry& entry, bool divider, NotificationLogPane* pane, QWidget* parent)
      : QWidget(parent), divider_(divider) {
    setObjectName(QStringLiteral("notification-item"));
    const auto& palette = VnContext::vn(parent);
    const auto type = VnTypeContext::type(parent);
    const bool unread = !entry.tapped;
    const std::optional<NotificationTarget> target = targetOf(entry);
    auto* line = new QHBoxLayout(this);
    // The one pixel at the bottom is kept free for the divider that paintEvent draws there.
    line->setContentsMargins(0, 0, 0, divider ? 1 : 0);
    line->setSpacing(4);

    // The callbacks copy the entry, because the list it comes from can be replaced while this row
    // still exists.
    surface_ = new RowSurface([pane, entry] { pane->remove(entry); }, this);
    // rebuild reads the id back out of this name to return the focus to the same row, so the
    // prefix and the plain number must stay as that code expects them.
    surface_->setObjectName(QStringLiteral("notification-") + QString::number(entry.id));
    surface_->setFocusRingOutside(false);
    surface_->setBorderRadius(8);
    surface_->setSemanticLabel(notificationRowLabel(entry));
    surface_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    surface_->setOnPressed([pane, entry] { pane->open(entry); });
    surface_->setBuilder([s = surface_](QPainter& p, const QRectF& content, const kit::VnStates& states) {
      if (!states.hovered) return;
      p.setRenderHint(QPainter::Antialiasing);
      kit::drawBox(p, content, s->borderRadius(), VnContext::vn(s).hoverFill);
    });
    auto* row = new QHBoxLayout(surface_);
    row->setContentsMargins(kRowPaddingX, kRowPaddingY, kRowPaddingX, kRowPaddingY);
    row->setSpacing(12);
    row->addWidget(new ChannelBadge(channelIcon(entry.channel), unread, surface_), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    const theme::VnTextStyle titleStyle = (unread ? type.bodyStrong() : type.body()).withColor(palette.textPrimary);
    auto* title = new kit::VnClampedText(plainNotificationText(entry.title), titleStyle, 1, surface_);
    title->setObjectName(QStringLiteral("notification-title"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLine->addWidget(title);
    if (unread) titleLine->addWidget(new Dot(surface_), 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    const QString body = plainNotificationText(entry.body);
    // Tested after the tidying: a body made only of emoji is empty by now and gets no line.
    if (!body.isEmpty()) {
      auto* text = new kit::VnClampedText(body, type.caption().withColor(palette.textSecondary), 3, surface_);
      text->setObjectName(QStringLiteral("notification-body"));
      text->setAttribute(Qt::WA_TransparentForMouseEvents);
      texts->addWidget(text);
    }
    row->addLayout(texts, 1);
    theme::VnTextStyle time = type.meta().withColor(palette.textMuted);
    // Digits of equal width keep the times of different rows aligned.
    time.tabularFigures = true;
    auto* clock = label(clockTime(entry.firedAt), time, surface_);
    clock->setObjectName(QStringLiteral("notification-time"));
    row->addWidget(clock, 0, Qt::AlignTop);
    // Only an entry that leads somewhere gets the chevron; pressing another one just marks it
    // read.
    if (target) {
      auto* chevron = label(QString(QChar(kChevronRight.codePoint)), type.bodyLarge().withColor(palette.textMuted), surface_);
      chevron->setObjectName(QStringLiteral("notification-chevron"));
      row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    line->addWidget(surface_, 1);

    removeButton_ = new kit::VnIconButton(kBin, QStringLiteral("Remove notification"), this);
    removeButton_->setObjectName(QStringLiteral("remove-") + QString::number(entry.id));
    removeButton_->setButtonSize(32);
    removeButton_->setIconSize(16);
    removeButton_->setOnPressed([pane, entry] { pane->remove(entry); });
    // The button is faded and not hidden, so it keeps its place in the line and the text beside it
    // does not shift when it appears.
    opacity_ = new QGraphicsOpacityEffect(removeButton_);
    opacity_->setOpacity(0);
    removeButton_->setGraphicsEffect(opacity_);
    line->addWidget(removeButton_, 0, Qt::AlignVCenter);
    // Focus events go to the two children and not to this item, so it listens in on them. The
    // filter returns false and the children still handle their events.
    for (QWidget* w : {static_cast<QWidget*>(surface_), static_cast<QWidget*>(removeButton_)}) w->installEventFilter(this);
    // Sets the first state at once. Without animation the check for an unchanged state in
    // syncButton is skipped, so the opacity is really applied.
    syncButton(false);
  }
  QWidget* surface() const { return surface_; }
  bool buttonShown() const { return shown_; }

 protected:
  void enterEvent(QEnterEvent*) override { syncButton(true); }
  void leaveEvent(QEvent*) override { syncButton(true); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) syncButton(true);
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    if (!divider_) return;
    QPainter p(this);
    p.fillRect(QRectF(kRowPaddingX, height() - 1, width() - 2 * kRowPaddingX, 1), VnContext::vn(this).divider);
  }

 private:
  void syncButton(bool animate) {
    const bool show = underMouse() || surface_->hasFocus() || removeButton_->hasFocus();
    // Nothing to do when the wanted state is the current one, so a fade already on its way there
    // is not started again, as when the pointer enters a row that has the focus.
    if (show == shown_ && animate) return;
    shown_ = show;
    // Hidden, the button still takes the keyboard focus (and then shows).
    const int ms = animate ? static_cast<int>(desktoptheme::VnMotion::of(this, std::chrono::milliseconds(kFadeMs)).count()) : 0;
    if (fade_) fade_->stop();
    if (ms == 0) {
      opacity_->setOpacity(show ? 1 : 0);
      return;
    }
    fade_ = new QVariantAnimation(this);
    // Starts from the opacity reached so far: a fade-in turned round at 0.4 goes from 0.4 to 0
    // without a jump.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(show ? 1.0 : 0.0);
    fade_->setDuration(ms);
    connect(fade_, &QVariantAnimation::valueChanged, opacity_, [o = opacity_](const QVariant& v) { o->setOpacity(v.toReal()); });
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
  }

  bool divider_;
  RowSurface* surface_ = nullptr;
  kit::VnIconButton* removeButton_ = nullptr;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  // A QPointer because a fade deletes itself once it stops; it then reads null here, and
  // syncButton does not call stop() on a dead object.
  QPointer<QVariantAnimation> fade_;
  bool shown_ = false;
};

// Gives each state view its own object name and an empty column. The callers cast the layout back
// to QVBoxLayout without a check, so it must stay one.
QWidget* stateView(const QString& key, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(key);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return view;
}

// An icon in a circle for the empty and error views.
class StateIcon final : public QWidget {
 public:
  // Without a channel icon, paintEvent draws a glyph straight onto the widget and leaves out the
  // disc behind it; `error` chooses only the ink.
  StateIcon(std::optional<ChannelIcon> icon, bool error, QWidget* parent) : QWidget(parent), icon_(icon), error_(error) {
    setFixedSize(48, 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    const QColor ink = error_ ? palette.warning : palette.textMuted;
    if (icon_) {
      p.setPen(Qt::NoPen);
      p.setBrush(palette.hoverFill);
      p.drawEllipse(QRectF(rect()));
      // The 24 pixel icon sits 12 in from each edge of the 48 pixel circle.
      paintChannelIcon(p, *icon_, QRectF(12, 12, 24, 24), ink);
      return;
    }
    kit::paintIcon(p, kit::VnIcon{0x2757}, QRectF(rect()), 32, ink);
  }

 private:
  std::optional<ChannelIcon> icon_;
  bool error_;
};

// Takes over the icon and the action: both may arrive without a parent and are given to the block,
// which then deletes them with itself. A null action leaves out the button and the space above it.
QWidget* messageBlock(QWidget* icon, const QString& title, const QString& text, QWidget* action, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* block = new QWidget(parent);
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(0, 20, 0, 0);
  row->setSpacing(16);
  icon->setParent(block);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(kit::makeStyledLabel(title, type.bodyStrong(), block));
  texts->addWidget(kit::makeStyledLabel(text, type.body().withColor(palette.textSecondary), block, true));
  if (action) {
    action->setParent(block);
    texts->addSpacing(6);
    texts->addWidget(action, 0, Qt::AlignLeft);
  }
  row->addLayout(texts, 1);
  return block;
}

}  // namespace

// Builds the row's spoken label from the same tidied texts the row shows. An unread entry about a
// book reads like "Unread. Title. Body. 9:12 am. Open book", and empty parts are left out so that
// no doubled full stops appear.
QString notificationRowLabel(const NotificationLogEntry& entry) {
  QStringList parts;
  if (!entry.tapped) parts << QStringLiteral("Unread");
  for (const QString& part : {plainNotificationText(entry.title), plainNotificationText(entry.body), clockTime(entry.firedAt)}) {
    if (!part.isEmpty()) parts << part;
  }
  if (const auto target = targetOf(entry)) parts << actionLabel(*target);
  return parts.join(QStringLiteral(". "));
}

NotificationLogPane::NotificationLogPane(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("profile-notifications"));
  // The pane can hold the focus itself, which rebuild relies on, but ClickFocus keeps it out of
  // the Tab order.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  registry_.watch(notificationLogProvider, this, [this](const auto&) { rebuild(); });
  rebuild();
}

void NotificationLogPane::rebuild() {
  // Notes the focused row before its view goes. "notification-42" gives 42; names such as
  // "notification-log-retry" share the prefix but are no number, and they clear the note instead.
  if (QWidget* focus = focusWidget(); focus && focus->objectName().startsWith(QLatin1String("notification-"))) {
    bool ok = false;
    const qint64 id = focus->objectName().mid(13).toLongLong(&ok);
    focusedId_ = ok ? std::optional(id) : std::nullopt;
  }
  const services::AsyncValue<LogEntries> log = registry_.read(notificationLogProvider);
  QWidget* next = nullptr;
  // The order matters: log.value is dereferenced only after an error and the loading state have
  // been ruled out.
  if (log.hasError()) {
    next = errorView();
  } else if (log.kind == services::AsyncValue<LogEntries>::Kind::loading) {
    next = loadingView();
  } else if (log.value->empty()) {
    next = emptyView();
  } else {
    next = listView(*log.value);
  }
  // The keyboard focus stays in the pane while its view is replaced, rather
  // than moving on to whatever control comes next.
  const bool hadFocus = view_ && view_->isAncestorOf(QApplication::focusWidget());
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  // The old view may hold the button whose press led here: it goes once that is over.
  if (view_) {
    view_->hide();
    view_->deleteLater();
  }
  view_ = next;
  layout()->addWidget(next);
  next->show();
  // Runs once the new view is in the layout and shown. If the entry is gone no child matches, and
  // the focus stays where it is. The note is cleared in both cases, so a later rebuild does not
  // jump back to an old row.
  if (focusedId_) {
    if (auto* row = next->findChild<QWidget*>(QStringLiteral("notification-") + QString::number(*focusedId_))) {
      row->setFocus(Qt::OtherFocusReason);
    }
    focusedId_.reset();
  }
}

QWidget* NotificationLogPane::listView(const LogEntries& entries) {
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  // One reading of the clock serves all headings, so a list built around midnight cannot mix two
  // ideas of "Today".
  const QDateTime now = registry_.read(repositories::clockProvider)();
  auto* view = stateView(QStringLiteral("notification-log"), this);
  auto* column = static_cast<QVBoxLayout*>(view->layout());
  const auto unread = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.tapped; });
  column->addWidget(new kit::PaneHeader(kHeader,
                                        unread > 0 ? QStringLiteral("%1 unread. Newest first.").arg(unread)
                                                   : QStringLiteral("All read. Newest first."),
                                        view));
  column->addSpacing(12);
  // The question takes the place of the action buttons. Its flag belongs to the pane and not to
  // this view, so a notification that arrives meanwhile rebuilds the list with the question still
  // open.
  if (!confirmingClear_) {
    auto* actions = new QWidget(view);
    actions->setObjectName(QStringLiteral("notification-actions"));
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    if (unread > 0) {
      auto* markAll = new kit::VnSecondaryButton(QStringLiteral("Mark all as read"), actions);
      markAll->setObjectName(QStringLiteral("mark-all-read"));
      markAll->setIcon(kit::icons::check);
      // A failure is logged only; the entries stay unread as they were.
      markAll->setAction([this] {
        auto repository = registry_.read(notificationLogRepositoryProvider);
        diagnostics::runDetached(logged(repository->markAllRead(), QStringLiteral("mark all read")));
      });
      line->addWidget(markAll);
    }
    auto* clear = new kit::VnTextButton(QStringLiteral("Clear all"), actions);
    clear->setObjectName(QStringLiteral("clear-all"));
    clear->setOnPressed([this] { setConfirmingClear(true); });
    line->addWidget(clear);
    line->addStretch(1);
    column->addWidget(actions);
  } else {
    auto* confirm = new QWidget(view);
    confirm->setObjectName(QStringLiteral("confirm-clear"));
    auto* rows = new QVBoxLayout(confirm);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    rows->addWidget(kit::makeStyledLabel(QStringLiteral("Clear all notifications?"), type.bodyStrong(), confirm));
    rows->addWidget(kit::makeStyledLabel(QStringLiteral("This removes every row. It cannot be undone."),
                                         type.body().withColor(palette.textSecondary), confirm, true));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"), confirm);
    cancel->setObjectName(QStringLiteral("confirm-clear-cancel"));
    cancel->setAction([this] { setConfirmingClear(false); });
    buttons->addWidget(cancel);
    auto* clear = new kit::VnSecondaryButton(QStringLiteral("Clear all"), confirm);
    clear->setObjectName(QStringLiteral("confirm-clear-all"));
    clear->setDanger(true);
    clear->setAction([this] { clearAll(); });
    buttons->addWidget(clear);
    buttons->addStretch(1);
    rows->addSpacing(8);
    rows->addLayout(buttons);
    column->addWidget(confirm);
  }
  // Groups by day heading, in the order their first entry comes.
  std::vector<std::pair<QString, std::vector<const NotificationLogEntry*>>> groups;
  // Maps a heading to its index in `groups`. Walking the map itself would sort the headings
  // alphabetically and lose the order of the entries; an index, unlike a pointer, also stays valid
  // when `groups` grows.
  std::map<QString, std::size_t> at;
  for (const auto& e : entries) {
    const QString heading = dayHeading(e.firedAt, now);
    const auto found = at.find(heading);
    if (found == at.end()) {
      at[heading] = groups.size();
      // The groups only point into `entries`. That is enough because they are gone when this
      // method returns, and the callbacks of each row hold their own copy.
      groups.push_back({heading, {&e}});
    } else {
      groups[found->second].second.push_back(&e);
    }
  }
  for (const auto& [heading, members] : groups) {
    column->addSpacing(20);
    auto* title = kit::makeStyledLabel(heading, type.captionStrong().withColor(palette.textMuted), view);
    title->setObjectName(QStringLiteral("notification-day"));
    column->addWidget(title);
    column->addSpacing(6);
    for (std::size_t i = 0; i < members.size(); ++i) {
      column->addWidget(new EntryItem(*members[i], i + 1 < members.size(), this, view));
    }
  }
  column->addStretch(1);
  return view;
}

QWidget* NotificationLogPane::loadingView() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(new kit::PaneHeader(kHeader, {}, content));
  for (int i = 0; i < kPlaceholderRows; ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The placeholder has the shape of a real row: a radius of 18 makes the 36 pixel square a
    // circle like the badge, and the two bars stand for title and body.
    row->addWidget(new kit::Skeleton(kBadge, kBadge, kBadge / 2, content), 0, Qt::AlignTop);
    auto* bars = new QVBoxLayout;
    bars->setSpacing(8);
    bars->addWidget(new kit::Skeleton(220, 12, 4, content));
    bars->addWidget(new kit::Skeleton(320, 10, 4, content));
    row->addLayout(bars, 1);
    column->addLayout(row);
  }
  column->addStretch(1);
  auto* scope = new kit::SkeletonScope(content, this);
  scope->setObjectName(QStringLiteral("notification-log-loading"));
  return scope;
}

QWidget* NotificationLogPane::errorView() {
  auto* view = stateView(QStringLiteral("notification-log-error"), this);
  auto* column = static_cast<QVBoxLayout*>(view->layout());
  column->addWidget(new kit::PaneHeader(kHeader, {}, view));
  auto* retry = new kit::VnSecondaryButton(QStringLiteral("Try again"));
  retry->setObjectName(QStringLiteral("notification-log-retry"));
  retry->setIcon(kRefresh);
  // Written with this-> because the local button of the same name hides the method.
  retry->setAction([this] { this->retry(); });
  column->addWidget(messageBlock(new StateIcon(std::nullopt, true, nullptr), QStringLiteral("The list did not load"),
                                 QStringLiteral("Varnolet could not read your notifications from ") +
                                     platform::VnWords::thisComputer(platform::vnPlatformOf(this)) +
                                     QStringLiteral(". Try again in a moment."),
                                 retry, view));
  column->addStretch(1);
  return view;
}

QWidget* NotificationLogPane::emptyView() {
  auto* view = stateView(QStringLiteral("notification-log-empty"), this);
  auto* column = static_cast<QVBoxLayout*>(view->layout());
  column->addWidget(new kit::PaneHeader(kHeader, {}, view));
  column->addWidget(messageBlock(new StateIcon(ChannelIcon::bell, false, nullptr), QStringLiteral("No notifications yet"),
                                 QStringLiteral("Badges you earn and reminders Varnolet sends will be listed here. You "
                                                "choose which ones in Settings."),
                                 nullptr, view));
  column->addStretch(1);
  return view;
}

void NotificationLogPane::setConfirmingClear(bool confirming) {
  // Returning early when nothing changes spares a rebuild, which would replace every widget of the
  // view.
  if (confirming == confirmingClear_) return;
  confirmingClear_ = confirming;
  rebuild();
}

// Only marks the provider for loading again; the watcher set up in the constructor then redraws
// the pane, so no view is built here.
void NotificationLogPane::retry() { registry_.invalidate(notificationLogProvider); }

void NotificationLogPane::clearAll() {
  // The question closes before the clearing starts, so the usual buttons are back whether or not
  // it succeeds.
  setConfirmingClear(false);
  auto repository = registry_.read(notificationLogRepositoryProvider);
  // A failure is reported later, when the pane may already be destroyed; the toast is then
  // skipped, but logged() has written the log line before.
  QPointer<NotificationLogPane> self(this);
  // The list turns empty through the stream; a failed clear leaves it as it is.
  diagnostics::runDetached(logged(repository->clear(), QStringLiteral("clear"), [self](QString why) {
    if (self) kit::showVnErrorToast(self, QStringLiteral("The notifications were not cleared"), why);
  }));
}

void NotificationLogPane::open(const NotificationLogEntry& entry) {
  auto repository = registry_.read(notificationLogRepositoryProvider);
  // Started but not awaited, so a slow or failed write does not hold up the opening. An entry that
  // is already read causes no write.
  if (!entry.tapped) diagnostics::runDetached(logged(repository->markRead(entry.id), QStringLiteral("mark read")));
  const std::optional<NotificationTarget> target = targetOf(entry);
  if (!target) return;
  const NotificationOpener opener = registry_.read(notificationOpenerProvider);
  QPointer<NotificationLogPane> self(this);
  // The lambda captures nothing and gets everything as parameters. Those are copied into the
  // coroutine's frame, while captures would stay in the temporary lambda and be gone after the
  // first suspension.
  diagnostics::runDetached([](NotificationOpener opener, NotificationTarget target,
                              QPointer<NotificationLogPane> self) -> QCoro::Task<void> {
    const OpenResult result = co_await opener(std::move(target));
    // A missing book is the one result the user is told about, and only if the pane still exists
    // after the wait.
    if (result == OpenResult::missing && self) {
      kit::showVnErrorToast(self, QStringLiteral("That book is no longer in your library"),
                            QStringLiteral("The notification stays here as a record."));
    }
  }(opener, *target, self));
}

void NotificationLogPane::remove(const NotificationLogEntry& entry) {
  auto repository = registry_.read(notificationLogRepositoryProvider);
  QPointer<NotificationLogPane> self(this);
  // The entry is passed on as a whole copy, because Undo needs all of it after the row and its
  // callbacks are deleted. Parameters instead of captures, for the same reason as in open().
  diagnostics::runDetached([](std::shared_ptr<NotificationLogRepository> repository, NotificationLogEntry entry,
                              QPointer<NotificationLogPane> self) -> QCoro::Task<void> {
    try {
      co_await repository->remove(entry.id);
    } catch (...) {
      // No undo card, and the entry stays listed.
      const QString why = text::errorText(std::current_exception());
      diagnostics::AppLog::error(QStringLiteral("notification log: remove"), why);
      if (self) kit::showVnErrorToast(self, QStringLiteral("The notification was not removed"), why);
      co_return;
    }
    // Without the pane there is nowhere to show the card, so the entry stays removed with no Undo
    // offered.
    if (!self) co_return;
    // Reached only after the removal has succeeded, so Undo is not offered for an entry that is
    // still in the log.
    kit::showVnToastCard(
        self,
        [repository, entry, self](QWidget* parent, std::function<void()> dismiss) -> QWidget* {
          const auto type = VnTypeContext::type(parent);
          auto* card = new kit::VnToastCardFrame(parent);
          card->setObjectName(QStringLiteral("undo-toast"));
          card->setAccessibleName(QStringLiteral("Notification removed."));
          auto* row = new QHBoxLayout(card);
          row->setContentsMargins(16, 10, 8, 10);
          row->setSpacing(12);
          row->addWidget(kit::makeStyledLabel(QStringLiteral("Notification removed."), type.body(), card), 1);
          auto* undo = new kit::VnTextButton(QStringLiteral("Undo"), card);
          undo->setObjectName(QStringLiteral("undo-action"));
          // A failed restore is logged only.
          undo->setOnPressed([dismiss, repository, entry] {
            // The card closes at once and does not wait for the restore. The callback owns its
            // repository share and entry, so Undo does not depend on the pane.
            dismiss();
            diagnostics::runDetached(logged(repository->restore(entry), QStringLiteral("restore")));
          });
          row->addWidget(undo);
          return card;
        },
        std::chrono::seconds(kUndoSeconds));
  }(repository, entry, self));
}

}  // namespace vn::notifications
