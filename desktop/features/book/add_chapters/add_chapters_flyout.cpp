// The add-chapters flyout and the left-out files dialog.
#include "desktop/features/book/add_chapters/add_chapters_flyout.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/ui/playback/playback_rules.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/keep_clear.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "desktop/ui/kit/overlays/vn_tooltip.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vn::addchapters {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Shows the progress and outcome of adding chapters as a card in the window's corner, and lists
// the left-out files in a modal dialog. A provider holds one weak pointer per registry: show()
// fills it, and the idle state met in rebuild() empties it. Each state change discards the card's
// content and builds it anew from addChaptersProvider, after which place() measures the card and
// positions it above the dock. The buttons don't alter the card themselves; they call the
// controller or open the dialog.
constexpr int kPadding = 14;
constexpr int kRadius = 12;
constexpr int kIconSize = 20;
constexpr int kTitleLines = 2;
constexpr int kDetailLines = 3;
constexpr int kSkippedListHeight = 360;
constexpr kit::VnIcon kListIcon{0x2630};
constexpr kit::VnIcon kTickIcon{0x2714};
constexpr kit::VnIcon kAlertIcon{0x0021};

// The flyout open over a registry's window: one per registry, gone with it.
const services::Provider<std::shared_ptr<QPointer<AddChaptersFlyout>>> openFlyoutProvider{
    "addChaptersOpenFlyoutProvider", [](services::Ref&) { return std::make_shared<QPointer<AddChaptersFlyout>>(); }};

// The reference points into the object owned by the provider's shared pointer, so it relies on the
// registry keeping that value after the pointer returned here has gone. Because the slot is a
// QPointer, it turns null by itself when the window destroys its flyout, and a dead card can't
// block the next show().
QPointer<AddChaptersFlyout>& slot(services::Registry& registry) { return *registry.read(openFlyoutProvider); }

QString chaptersWord(int n) { return n == 1 ? QStringLiteral("chapter") : QStringLiteral("chapters"); }

// One chapter added to "Dune" gives "Added 1 chapter to Dune"; three give "Added 3 chapters to
// Dune". Partial failures use it too.
QString addedTitle(int added, const QString& title) {
  return QStringLiteral("Added ") + QString::number(added) + QLatin1Char(' ') + chaptersWord(added) +
         QStringLiteral(" to ") + title;
}

// Two skipped files and three copied ones give "2 left out, 3 copied into Varnolet". With neither,
// the text is empty and rebuild() hides the second line.
QString doneDetail(const AddChaptersResult& result) {
  QStringList parts;
  if (!result.skipped.empty()) parts << QString::number(result.skipped.size()) + QStringLiteral(" left out");
  if (result.copied > 0) parts << QString::number(result.copied) + QStringLiteral(" copied into Varnolet");
  return parts.join(QStringLiteral(", "));
}

// The files of a partial add that were not added, named: at most three, then how many more.
QString notAddedText(const QStringList& names) {
  if (names.isEmpty()) return {};
  QStringList shown = names.mid(0, 3);
  // The text starts with a space because it is appended straight to the error message. Five names
  // a to e give " Not added: a, b, c and 2 more."; with three or fewer, mid() returns them all and
  // the tail is left off.
  QString text = QStringLiteral(" Not added: ") + shown.join(QStringLiteral(", "));
  if (names.size() > 3) text += QStringLiteral(" and ") + QString::number(names.size() - 3) + QStringLiteral(" more");
  return text + QLatin1Char('.');
}

// The state icon, drawn in the success or the error colour.
class StateIcon final : public QWidget {
 public:
  StateIcon(kit::VnIcon icon, bool error, QWidget* parent) : QWidget(parent), icon_(icon), error_(error) {
    setFixedSize(kIconSize, kIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    const QColor color = error_ ? palette.danger : palette.success;
    if (icon_ == kListIcon) {
      kit::paintIcon(p, icon_, rect(), 16, color);
      return;
    }
    // A filled circle with the mark in the card's colour.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The inset of 1 on each side leaves an 18 pixel circle in the 20 pixel widget, so its
    // antialiased edge isn't cut off.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    kit::paintIcon(p, icon_, rect(), 12, palette.popover);
  }

 private:
  kit::VnIcon icon_;
  bool error_;
};

// Limits a label by height instead of shortening its text: a line spacing of 18 and two lines
// allow at most 36 pixels. Text beyond that is not drawn, so the tooltip carries the whole of it.
QLabel* lines(const QString& text, const theme::VnTextStyle& style, int maxLines, const QString& key, QWidget* parent) {
  auto* label = kit::makeStyledLabel(text, style, parent, true);
  label->setObjectName(key);
  const int lineHeight = QFontMetrics(label->font()).lineSpacing();
  label->setMaximumHeight(lineHeight * maxLines);
  label->setToolTip(kit::plainToolTip(text));
  return label;
}

}  // namespace

AddChaptersFlyout* AddChaptersFlyout::current(services::Registry& registry) { return slot(registry).data(); }

void AddChaptersFlyout::show(QWidget* context, services::Registry& registry) {
  // The slot is filled only once the constructor has returned, yet the constructor already runs
  // rebuild(). During that first pass current() therefore still finds no flyout.
  if (slot(registry) || !context || !context->window()) return;
  slot(registry) = new AddChaptersFlyout(context->window(), registry);
}

AddChaptersFlyout::AddChaptersFlyout(QWidget* window, services::Registry& registry)
    : QWidget(window), registry_(registry), linger_(new QTimer(this)) {
  setObjectName(QStringLiteral("chapters-flyout"));
  linger_->setObjectName(QStringLiteral("chapters-linger"));
  linger_->setSingleShot(true);
  linger_->setInterval(kit::kToastDuration);
  connect(linger_, &QTimer::timeout, this, [this] {
    // The state is read again when the time is up rather than captured at the start, so that only
    // a finished add with no open question is dismissed, whatever state the timer was started for.
    const AddChaptersState state = registry_.read(addChaptersProvider);
    const auto* done = std::get_if<AddChaptersDone>(&state);
    if (done && !done->askTranscribe) registry_.notifier(addChaptersProvider)->dismiss();
  });
  setAttribute(Qt::WA_StyledBackground, false);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column_->setSpacing(0);
  // The card is a plain child and no layout of the window moves it, so it has to see the window's
  // resize events to keep to its corner.
  window->installEventFilter(this);
  registry_.watch(addChaptersProvider, this, [this](const AddChaptersState&) { rebuild(); });
  // The bottom gap in place() depends on both dock providers, so a change in either one must place
  // the card again.
  registry_.watch(repositories::dockVisibleProvider, this, [this](bool) { place(); });
  registry_.watch(repositories::dockLipVisibleProvider, this, [this](bool) { place(); });
  // A modal's card may cover the corner; the card then waits out of sight,
  // its countdown running on.
  kit::floatClear(this, [this] { place(); });
  // Shown by its placing, unless a modal's card leaves it no room.
  rebuild();
}

AddChaptersFlyout::~AddChaptersFlyout() = default;

QString AddChaptersFlyout::titleText() const { return title_ ? title_->text() : QString(); }
// isHidden() tells whether the label itself was hidden, which rebuild() does for an empty detail.
// The text is thus still reported while the whole card is out of sight.
QString AddChaptersFlyout::detailText() const { return detail_ && !detail_->isHidden() ? detail_->text() : QString(); }

void AddChaptersFlyout::rebuild() {
  // A local copy of the state: the pointers taken from it below are valid only until this call
  // returns, so button actions must capture what they need by value.
  const AddChaptersState state = registry_.read(addChaptersProvider);
  if (std::holds_alternative<AddChaptersIdle>(state)) {
    // Leaves the slot at once, so a new add can open its own, and goes after
    // the current frame; only this entry clears the slot.
    if (slot(registry_) == this) slot(registry_) = nullptr;
    leaving_ = true;
    QPointer<AddChaptersFlyout> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      self->hide();
      self->deleteLater();
    });
    return;
  }
  if (content_) {
    // The old content may hold the very button whose action led to this rebuild, so it is deleted
    // later and not under a running handler. Hiding it first takes it out of the layout at once,
    // so that the old and new content aren't measured together.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  const auto type = VnTypeContext::type(this);
  auto controller = registry_.notifier(addChaptersProvider);
  // Buttons are collected here first, because where they go, and whether the countdown may run,
  // depends on how many there are.
  std::vector<QWidget*> actions;
  auto button = [&](const QString& key, const QString& label, bool primary, std::function<void()> run) {
    kit::VnButtonBase* b = primary ? static_cast<kit::VnButtonBase*>(new kit::VnPrimaryButton(label, content_))
                                   : new kit::VnSecondaryButton(label, content_);
    b->setObjectName(key);
    b->setAction(std::move(run));
    actions.push_back(b);
  };
  auto iconButton = [&](const QString& key, const QString& label, std::function<void()> run) {
    auto* b = new kit::VnIconButton(kit::icons::close, label, content_);
    b->setObjectName(key);
    b->setButtonSize(32);
    b->setIconSize(16);
    b->setOnPressed(std::move(run));
    return b;
  };

  QString title;
  QString detail;
  kit::VnIcon icon = kListIcon;
  std::optional<double> fraction;
  QWidget* dismiss = nullptr;
  failed_ = false;
  QPointer<AddChaptersFlyout> self(this);
  if (const auto* working = std::get_if<AddChaptersWorking>(&state)) {
    title = QStringLiteral("Adding chapters to ") + working->title;
    detail = working->message;
    // Without a fraction no progress bar is built, and the card shows just the title and message.
    fraction = working->fraction;
    dismiss = iconButton(QStringLiteral("chapters-stop"), QStringLiteral("Stop adding chapters"),
                         [controller] { controller->stop(); });
  } else if (const auto* done = std::get_if<AddChaptersDone>(&state)) {
    icon = kTickIcon;
    title = addedTitle(done->result.added, done->title);
    detail = doneDetail(done->result);
    // The transcription question takes precedence over "See why". A finished add with two skipped
    // files that also asks about transcribing shows "2 left out" in its detail, but offers only
    // the two transcription buttons.
    if (done->askTranscribe) {
      button(QStringLiteral("chapters-transcribe-now"), QStringLiteral("Transcribe now"), true,
             [controller] { diagnostics::runDetached(controller->transcribeNow()); });
      button(QStringLiteral("chapters-transcribe-later"), QStringLiteral("Later"), false, [controller] { controller->later(); });
    } else if (!done->result.skipped.empty()) {
      // Copied for the action, since the state it comes from is gone by the time the button is
      // pressed.
      const auto files = done->result.skipped;
      button(QStringLiteral("chapters-see-why"), QStringLiteral("See why"), false,
             [self, files] { diagnostics::runDetached(showSkippedChapters(self, files)); });
    }
    dismiss = iconButton(QStringLiteral("chapters-dismiss"), QStringLiteral("Dismiss"), [controller] { controller->dismiss(); });
  } else if (const auto* failed = std::get_if<AddChaptersFailed>(&state)) {
    failed_ = true;
    icon = kAlertIcon;
    const int added = failed->error->added();
    // A failed add can still have added some chapters. With four added the title reads like a
    // success, while the alert icon and the detail line tell of the failure.
    title = added > 0 ? addedTitle(added, failed->title) : QStringLiteral("No chapters were added to ") + failed->title;
    detail = failed->error->message() + notAddedText(failed->error->notAdded());
    // The list is offered from two skipped files upwards; with one or none, the error message and
    // the names after it stand alone.
    if (failed->error->skipped().size() >= 2) {
      const auto files = failed->error->skipped();
      button(QStringLiteral("chapters-see-why"), QStringLiteral("See why"), false,
             [self, files] { diagnostics::runDetached(showSkippedChapters(self, files)); });
    }
    dismiss = iconButton(QStringLiteral("chapters-dismiss"), QStringLiteral("Dismiss"), [controller] { controller->dismiss(); });
  }

  // A finished add that asks nothing more goes by itself, as a toast does.
  if (std::holds_alternative<AddChaptersDone>(state) && actions.empty()) {
    // A countdown that is already running isn't started again, so further rebuilds in this state
    // don't keep the card open longer. A finished add with skipped files has a "See why" button,
    // doesn't get here, and stays until it is dismissed.
    if (!linger_->isActive()) linger_->start();
  } else {
    // Covers a new add that begins while the card of the last one is still counting down.
    linger_->stop();
  }

  top->addWidget(new StateIcon(icon, failed_, content_), 0, Qt::AlignTop);
  title_ = lines(title, type.bodyStrong(), kTitleLines, QStringLiteral("chapters-flyout-title"), content_);
  detail_ = lines(detail, type.helper(), kDetailLines, QStringLiteral("chapters-flyout-detail"), content_);
  // A hidden label takes no room in the layout, so a card without detail is only as tall as its
  // title.
  detail_->setVisible(!detail.isEmpty());
  text->addWidget(title_);
  text->addWidget(detail_);
  if (fraction) {
    auto* bar = new kit::VnProgressBar(content_);
    bar->setObjectName(QStringLiteral("chapters-progress"));
    bar->setThickness(4);
    bar->setValue(*fraction);
    text->addSpacing(6);
    text->addWidget(bar);
  }
  top->addLayout(text, 1);
  // With two or more actions outside the working form, the others wrap below and Dismiss stays beside the title.
  const bool below = !std::holds_alternative<AddChaptersWorking>(state) && !actions.empty();
  if (!below) {
    for (QWidget* a : actions) top->addWidget(a, 0, Qt::AlignTop);
  }
  if (dismiss) top->addWidget(dismiss, 0, Qt::AlignTop);
  outer->addLayout(top);
  if (below) {
    auto* row = new QHBoxLayout;
    // The left margin of 32 is the icon's 20 plus the 12 of spacing in the top row, which lines
    // the buttons up with the text.
    row->setContentsMargins(kIconSize + 12, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* a : actions) row->addWidget(a);
    row->addStretch(1);
    outer->addLayout(row);
  }
  column_->addWidget(content_);
  // Has to come before place(): a widget not yet shown counts as empty in its layout, and the card
  // would be measured without its content.
  content_->show();
  setAccessibleName(title);
  // Screen readers are told of the new state even though the card never takes the focus here. The
  // accessible name is set first so that the alert goes out with the new title.
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  place();
  update();
}

void AddChaptersFlyout::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const int available = window->width() - 2 * kRight;
  // A window 1200 wide leaves 1136, so the card gets its maximum of 460; one 400 wide leaves 336,
  // which is used as it is. At 340 only 276 remain and the minimum of 320 wins, so the side gaps
  // are no longer kept.
  const int width = std::clamp(std::min(kMaxWidth, available), kMinWidth, kMaxWidth);
  setFixedWidth(width);
  // heightForWidth() is negative when the layout's height doesn't depend on its width, in which
  // case the size hint decides.
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  // Sets both the card's lower edge and the lower end of the band it may be moved within. In a
  // window 800 high without a dock the card ends at 776, and the band runs from 24 to 776. With
  // the dock shown, its height plus kAboveDock takes the place of kBottom.
  int bottom = kBottom;
  if (registry_.read(repositories::dockVisibleProvider)) {
    bottom = (registry_.read(repositories::dockLipVisibleProvider) ? playback::kDockHeightWithLip : playback::kDockHeight) + kAboveDock;
  }
  // Once idle it only waits to go.
  kit::placeClear(this, QRect(window->width() - kRight - width, window->height() - bottom - height, width, height),
                  QRect(0, kBottom, window->width(), std::max(0, window->height() - bottom - kBottom)),
                  !leaving_);
}

void AddChaptersFlyout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp and
  // inside the widget.
  kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, palette.popover, palette.border);
}

bool AddChaptersFlyout::eventFilter(QObject* watched, QEvent* event) {
  // The resize is only observed, and the event still goes on to the window.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// ---- the left-out files ----

namespace {

constexpr int kSkippedDialogWidth = 560;

class SkippedDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  SkippedDialog(const std::vector<SkippedChapterFile>& files, QWidget* parent = nullptr) : LibraryDialog(parent) {
    setObjectName(QStringLiteral("chapters-skipped"));
    setMaximumWidth(kSkippedDialogWidth);
    const auto type = VnTypeContext::type(this);
    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    for (const SkippedChapterFile& file : files) {
      auto* entry = new QWidget(list);
      auto* rows = new QVBoxLayout(entry);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(2);
      rows->addWidget(kit::makeStyledLabel(file.name(), type.bodyStrong(), entry));
      rows->addWidget(kit::makeStyledLabel(file.reasonText(), type.helper(), entry, true));
      col->addWidget(entry);
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::setSeeThroughContent(*scroll, list);
    // A list 150 high gets a minimum of 150 and needs no scrolling; one 900 high is held at 360
    // and scrolls.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), kSkippedListHeight));
    scroll->setMaximumHeight(kSkippedListHeight);
    scroll->setContentsMargins(0, 12, 0, 0);
    auto* close = new kit::VnPrimaryButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("chapters-skipped-close"));
    // The explicit this-> is needed because the local button named close hides the inherited
    // method.
    close->setAction([this] { this->close(true); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new libraryscreen::LibraryDialogFrame(QStringLiteral("Files that were left out"), {scroll}, {close}, this));
  }
};

}  // namespace

// The dialog's constructor turns the files into labels, so the list isn't used after that. The
// result is dropped, as no caller needs to know how the dialog was closed.
QCoro::Task<void> showSkippedChapters(QWidget* context, std::vector<SkippedChapterFile> files) {
  QCoro::Task<std::optional<bool>> showing = libraryscreen::showLibraryDialog(context, new SkippedDialog(files));
  co_await std::move(showing);
}

}  // namespace vn::addchapters
