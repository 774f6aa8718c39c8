// The Discover download controls and their start flow.
#include "desktop/features/discover/discover_downloads.h"

#include "desktop/data/store/store_environment.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/overlays/vn_tooltip.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QFontMetricsF>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::discover {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using desktopstore::StoreDownload;
using desktopstore::StoreDownloadStatus;
using desktopstore::StoreItemState;
using desktopstore::StoreItemStatus;
using desktopstore::StoreStartResult;
using store::StoreFailureKind;

namespace {

// The key becomes the object name, by which a control can be looked up with findChild or picked
// out in a style sheet. The helpers below follow the same pattern.
QWidget* textButton(const QString& key, const QString& label, std::function<void()> action, QWidget* parent) {
  auto* button = new kit::VnTextButton(label, parent);
  button->setObjectName(key);
  button->setOnPressed(std::move(action));
  return button;
}

// Returns the common base so that callers can set an icon without knowing which button they got.
// Both casts are needed, as the two arms of the conditional are pointers to different classes.
kit::VnButtonBase* actionButton(bool primary, const QString& key, const QString& label, std::function<void()> action,
                                QWidget* parent) {
  kit::VnButtonBase* b = primary ? static_cast<kit::VnButtonBase*>(new kit::VnPrimaryButton(label, parent))
                                 : static_cast<kit::VnButtonBase*>(new kit::VnSecondaryButton(label, parent));
  b->setObjectName(key);
  b->setAction(std::move(action));
  return b;
}

QLabel* label(const QString& text, const theme::VnTextStyle& style, QWidget* parent) {
  return kit::makeStyledLabel(text, style, parent);
}

// Pushes a route instead of replacing the current one, so the Discover page stays beneath the book
// in the navigation. The book opens on its chapters.
void openLibraryBook(services::Registry& registry, const QString& bookId) {
  registry.notifier(state::navigationProvider)->push(state::BookRoute{bookId, state::BookTab::chapters});
}

// True while a download waits or runs and no earlier pause or cancel is still being carried out,
// so a second press can't be sent on top of the first. No download at all gives false. A paused,
// failed or finished one gives false too.
bool mayPause(const std::optional<StoreDownload>& d) {
  return d && (d->status == StoreDownloadStatus::downloading || d->status == StoreDownloadStatus::queued) &&
         !d->pausing && !d->cancelling;
}

// Runs a start from a button; the flow reports its own outcome.
void startFrom(QWidget* view, services::Registry& registry, DownloadStart start) {
  // The lambda captures nothing and gets all it needs as parameters. A coroutine copies its
  // parameters into its own frame, while captures would live in this temporary lambda, which is
  // gone once the call returns. The view travels as a QPointer, as it may be destroyed while the
  // start is under way; the registry has to outlive the task.
  diagnostics::runDetached([](QPointer<QWidget> v, services::Registry* r, DownloadStart s) -> QCoro::Task<void> {
    auto starting = startDiscoverDownload(v, *r, std::move(s));
    co_await std::move(starting);
  }(view, &registry, std::move(start)));
}

// Asks whether to go on to the folder picker; it picks no folder itself. Cancel closes with false
// and "Choose folder" with true. Closing the dialog in another way can leave no answer, which
// askForDownloadFolder counts as false.
class FolderQuestion final : public libraryscreen::LibraryDialog<bool> {
 public:
  explicit FolderQuestion(QWidget* parent) : LibraryDialog(parent) {
    setObjectName(QStringLiteral("discover-folder-dialog"));
    // The text styles come from the parent where there is one, else from the dialog itself.
    const auto type = VnTypeContext::type(parent ? parent : this);
    auto* text = kit::makeStyledLabel(
        QStringLiteral("Varnolet saves Discover downloads in a folder you pick and keeps them there: your library plays "
                       "them from that folder. You can change it later."),
        type.body());
    text->setWordWrap(true);
    // An empty widget of fixed height, passed to the frame ahead of the text, gives 10 px of room
    // under the title.
    auto* gap = new QWidget;
    gap->setFixedHeight(10);
    // The buttons are made without a parent and handed to the frame along with the content; their
    // callbacks refer to this dialog, not to the frame.
    std::vector<QWidget*> actions{
        actionButton(false, QStringLiteral("discover-folder-cancel"), QStringLiteral("Cancel"), [this] { close(false); }, nullptr),
        actionButton(true, QStringLiteral("discover-folder-choose"), QStringLiteral("Choose folder"), [this] { close(true); },
                     nullptr)};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new libraryscreen::LibraryDialogFrame(QStringLiteral("Choose where downloads go"), {gap, text}, actions, this));
  }
};

}  // namespace

// Looks at the three ways to start in the same order as startDiscoverDownload: resume first, then
// detail, then item. The two must stay in step, or the refusal message would be looked up for
// another recording than the one started. With none of the three set the result is an empty ref.
store::StoreItemRef DownloadStart::ref() const {
  if (resume) return *resume;
  if (detail) return detail->ref;
  return item ? item->ref : store::StoreItemRef{};
}

// Tries the start, and if no folder has been chosen yet, asks for one and tries once more. A
// second needsFolder is returned as it is, so the question can't loop. The start must carry a
// resume ref, a detail or an item, as the last branch reads the item without a check. The result
// goes back to the caller; a refusal is also shown as a toast.
QCoro::Task<StoreStartResult> startDiscoverDownload(QWidget* view, services::Registry& registry, DownloadStart start) {
  // The view may be destroyed during any of the awaits below, so each later use goes through this
  // guard. Without a view nothing can be asked or shown, but the result is still returned.
  QPointer<QWidget> guard(view);
  // The attempt is a named local because it may run twice, and because a coroutine lambda reads
  // its captures from the lambda object: it has to stay alive until each attempt has finished. It
  // holds its own copy of the start, so the original is still there for ref() further down.
  auto call = [&registry, start]() -> QCoro::Task<StoreStartResult> {
    auto controller = registry.notifier(desktopstore::storeDownloadsProvider);
    if (start.resume) return controller->resume(*start.resume);
    if (start.detail) return controller->start(*start.detail);
    return controller->startItem(*start.item);
  };
  auto first = call();
  StoreStartResult result = co_await std::move(first);
  // For example, a first download with no folder set gives needsFolder, the user agrees and picks
  // one, and the second call gives the final result. If the user declines at either step, the
  // result stays needsFolder and no toast appears.
  if (result == StoreStartResult::needsFolder) {
    if (!guard) co_return result;
    auto asking = askForDownloadFolder(guard, registry);
    const bool agreed = co_await std::move(asking);
    if (!agreed) co_return StoreStartResult::needsFolder;
    auto again = call();
    result = co_await std::move(again);
  }
  if (result == StoreStartResult::refused && guard) {
    // Read after the attempt, so that a failure the controller recorded for this recording is the
    // one shown. With no entry or no failure on it, the message falls back to the catalogue having
    // no audio.
    const std::optional<StoreDownload> download = registry.read(desktopstore::storeDownloadsProvider).of(start.ref());
    kit::VnToastOptions options;
    options.error = true;
    options.message = download && download->failure ? download->failure->message
                                                    : QStringLiteral("The catalogue lists no audio for it.");
    kit::showVnToast(guard, QStringLiteral("This recording can't be downloaded"), options);
  }
  co_return result;
}

// True means that the user agreed and that a folder was then chosen and stored. A dismissed
// dialog, Cancel, and a picker closed without a choice all give false.
QCoro::Task<bool> askForDownloadFolder(QWidget* view, services::Registry& registry) {
  auto* dialog = new FolderQuestion(view);
  auto showing = libraryscreen::showLibraryDialog(view, dialog);
  const std::optional<bool> answer = co_await std::move(showing);
  if (!answer.value_or(false)) co_return false;
  auto changing = changeDownloadFolder(registry);
  co_return co_await std::move(changing);
}

// Shared by the first-download question, the folder line and the problem notice. It returns true
// after the setting has been awaited, so a start that is tried again afterwards runs with set()
// already completed.
QCoro::Task<bool> changeDownloadFolder(services::Registry& registry) {
  // The picker comes from a provider, so another one can be put in its place without touching this
  // flow.
  const FolderPicker picker = registry.read(discoverFolderPickerProvider);
  auto picking = picker();
  const std::optional<QString> path = co_await std::move(picking);
  // No path, or one of nothing but spaces, counts as a cancelled pick and leaves the stored folder
  // as it was. The trimming is for this test alone: the path is stored exactly as picked.
  if (!path || path->trimmed().isEmpty()) co_return false;
  auto setting = registry.notifier(desktopstore::storeDownloadFolderProvider)->set(*path);
  co_await std::move(setting);
  co_return true;
}

// ---- status views ----

StatusView::StatusView(services::Registry& registry, store::StoreItemRef ref, QWidget* parent)
    : QWidget(parent), registry_(registry), ref_(std::move(ref)), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(8);
}

// Each derived class calls this at the end of its own constructor, not StatusView's. It calls
// rebuild, which the derived class supplies and which reads fields such as item_ and detail_;
// during the base constructor neither the override nor those fields would be ready. It builds once
// from the present status, then again for each status the watch delivers.
void StatusView::follow() {
  rebuild(registry_.read(desktopstore::storeItemStatusProvider(ref_)));
  registry_.watch(desktopstore::storeItemStatusProvider(ref_), this, [this](const StoreItemStatus& status) {
    // The control that had the focus goes with the rebuild: the focus stays
    // here (on the first new control, else on the nearest ancestor that takes
    // it), so the page's keys still reach the page.
    QWidget* focused = QApplication::focusWidget();
    // Has to be worked out before rebuild, which retires the focused control. If the focus was
    // elsewhere on the page, it is left alone.
    const bool hadFocus = focused && isAncestorOf(focused);
    rebuild(status);
    if (!hadFocus) return;
    // Once the new controls are shown.
    QTimer::singleShot(0, this, [this] {
      // The focus may already have landed on one of the controls in here by the time this runs;
      // then there is nothing to mend.
      if (QWidget* now = QApplication::focusWidget(); now && now != this && isAncestorOf(now)) return;
      // The controls of the last rebuild, which may not be shown yet (the old ones were hidden).
      const auto current = [this](QWidget* w) {
        // Walks from the control up to this view, since a retired wrapper makes everything inside
        // it stale even though the inner control was not hidden itself.
        for (QWidget* p = w; p && p != this; p = p->parentWidget()) {
          // In Qt a widget that has not been shown yet also reports isHidden(), but the explicit
          // show/hide attribute is set only once show or hide has been called on it. Testing both
          // skips the retired controls and keeps the new ones.
          if (p->isHidden() && p->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
        }
        return true;
      };
      for (QWidget* w : findChildren<QWidget*>()) {
        // Labels, icons and bars have no tab focus and are passed over, so the focus lands on
        // something the keyboard can work.
        if (current(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
          w->setFocus(Qt::OtherFocusReason);
          return;
        }
      }
      // Reached when the new status has no control to focus. While a finished download is being
      // added to the library, for instance, DownloadAction shows a chip and no buttons.
      for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (p->isVisible() && p->focusPolicy() != Qt::NoFocus) {
          p->setFocus(Qt::OtherFocusReason);
          return;
        }
      }
    });
  });
}

// Every rebuild starts here. The focus search in follow tells old controls from new by their
// having been hidden explicitly, so a change of the clearing mode must be checked against it.
void StatusView::clear() { kit::clearLayout(row_, kit::LayoutWidgets::retire); }

// ---- ring, chip and inline control ----

FractionRing::FractionRing(double fraction, int size, qreal stroke, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0)), stroke_(stroke) {
  setFixedSize(size, size);
  // Mouse events pass through to the widget below, so hovering over the ring still brings up the
  // tooltip of the chip around it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Draws the full circle in the divider colour and the done part over it in the accent colour. Qt
// counts arc angles in sixteenths of a degree and takes negative spans as clockwise: a fraction of
// 0.25 gives 0.25 × 360 × 16 = 1440, drawn as -1440 from the start at 90 × 16, a quarter turn.
void FractionRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  // A pen is centred on its path, so the circle is drawn in by half the stroke to keep its outer
  // edge inside the widget. At size 16 and stroke 2 the box is 14 by 14.
  const qreal h = stroke_ / 2;
  const QRectF box = QRectF(rect()).adjusted(h, h, -h, -h);
  p.setPen(QPen(palette.divider, stroke_));
  p.drawEllipse(box);
  p.setPen(QPen(palette.accent, stroke_, Qt::SolidLine, Qt::RoundCap));
  // From twelve o'clock, clockwise.
  p.drawArc(box, 90 * 16, -int(std::lround(fraction_ * 360 * 16)));
}

namespace {

constexpr kit::VnIcon kDownload{0x2B07};

// What leads a chip: a ring of the fraction, or an icon in a colour.
struct ChipMark {
  // If set, the ring wins and the icon is ignored. With neither a ring nor an icon the chip is
  // text alone.
  std::optional<double> ring;
  kit::VnIcon icon{};
  QColor color;
};

// The pill of the book page's control: the ring or icon, 8, the text in 13
// medium tabular figures; a working chip's text is muted and swept by the
// warm highlight.
QWidget* downloadChip(const QString& key, const QString& text, const ChipMark& mark, bool working,
                      const QString& tooltip, QWidget* parent) {
  // Style and colours are taken from the parent, so the parent must not be null. They are read
  // once: a chip is not updated in place but replaced by the next rebuild.
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* pill = new QWidget(parent);
  // The name is also the style sheet's selector below, which limits the background to the pill and
  // keeps it off the labels inside. The key must therefore be usable as an id selector, as the
  // hyphenated ones here are.
  pill->setObjectName(key);
  pill->setAttribute(Qt::WA_StyledBackground, true);
  pill->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 16px; }")
                          .arg(key, palette.hoverFill.name(QColor::HexArgb)));
  // Twice the 16 px corner radius of the style sheet, which makes the ends half circles. Change
  // the two together.
  pill->setMinimumHeight(32);
  if (!tooltip.isEmpty()) pill->setToolTip(kit::plainToolTip(tooltip));
  // The accessible name repeats the visible text, so the pill itself can be read out without going
  // through its child labels.
  pill->setAccessibleName(text);
  auto* row = new QHBoxLayout(pill);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);
  if (mark.ring) {
    row->addWidget(new FractionRing(*mark.ring, 16, 2, pill), 0, Qt::AlignVCenter);
  } else if (!mark.icon.isNull()) {
    const kit::VnIcon icon = mark.icon;
    const QColor color = mark.color;
    auto* glyph = new kit::PaintLayer(
        QStringLiteral("download-chip-icon"), [icon, color](QPainter& p, const QRectF& r) { kit::paintIcon(p, icon, r, 16, color); },
        pill);
    glyph->setFixedSize(16, 16);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
  }
  theme::VnTextStyle style = type.captionStrong().withColor(working ? palette.textMuted : palette.textPrimary);
  // Digits of equal width keep the chip from shifting as the percentage counts up.
  style.tabularFigures = true;
  auto* words = kit::makeStyledLabel(text, style, pill);
  words->setObjectName(QStringLiteral("download-chip-text"));
  if (working) {
    // The shimmer takes over the label and goes into the row in its place; adding the label to the
    // row as well would lay it out twice.
    auto* shimmer = new kit::ShimmerText(words, palette.textMuted, kit::shimmerHighlight(palette));
    shimmer->setWorking(true);
    row->addWidget(shimmer, 0, Qt::AlignVCenter);
  } else {
    row->addWidget(words, 0, Qt::AlignVCenter);
  }
  return pill;
}

// A thin bar of the fraction, 8, then the label or the percentage.
QWidget* inlineProgress(double fraction, int width, const std::optional<QString>& text, QWidget* parent) {
  // A given text replaces the percentage beside the bar. DownloadInline uses this to show
  // "Waiting" for a queued download, and leaves it out to show how far the others have come.
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("download-inline-progress"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* bar = new kit::VnProgressBar(box);
  bar->setThickness(4);
  bar->setValue(fraction);
  bar->setFixedWidth(width);
  row->addWidget(bar, 0, Qt::AlignVCenter);
  theme::VnTextStyle style = type.meta().withColor(palette.textMuted);
  style.tabularFigures = true;
  row->addWidget(kit::makeStyledLabel(text.value_or(DiscoverCopy::percent(fraction)), style, box), 0, Qt::AlignVCenter);
  return box;
}

// The label has no room in a 32 px icon button, so it is handed to VnIconButton as the button's
// description. Callers should word it as a full action, such as "Pause download".
QWidget* iconAction(const QString& key, kit::VnIcon icon, const QString& label, std::function<void()> action,
                    QWidget* parent) {
  auto* button = new kit::VnIconButton(icon, label, parent);
  button->setObjectName(key);
  button->setButtonSize(32);
  button->setIconSize(16);
  button->setOnPressed(std::move(action));
  return button;
}

}  // namespace

// The base class is initialised before the fields, so item.ref is read while the item is still
// whole, and only then is the item moved into item_. From there on the constructor must use item_,
// as it does for the object name.
DownloadInline::DownloadInline(services::Registry& registry, store::StoreItem item,
                               std::optional<store::StoreDetail> detail, Look look, QWidget* parent)
    : StatusView(registry, item.ref, parent), item_(std::move(item)), detail_(std::move(detail)), look_(look) {
  setObjectName(QStringLiteral("download-inline-") + item_.key());
  follow();
}

// Clears the row and fills it for the one state it is given, so nothing carries over from the
// state before. The callbacks kept by the buttons capture this and read ref_, item_ and detail_
// when pressed; the status reference is used during the call alone.
void DownloadInline::rebuild(const StoreItemStatus& status) {
  clear();
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  const std::optional<StoreDownload>& d = status.download;
  // A DownloadStart is filled in the order resume, detail, item. Setting just the first makes
  // startDiscoverDownload take its resume path.
  auto resume = [this] { startFrom(this, registry_, DownloadStart{ref_, std::nullopt, std::nullopt}); };
  auto cancel = [this] { registry_.notifier(desktopstore::storeDownloadsProvider)->cancel(ref_); };
  row()->setSpacing(4);
  switch (status.state) {
    case StoreItemState::available: {
      // The size needs a detail; with an item alone, or when the estimate is missing or 0, there
      // is none. With an estimate of 1024 MB the button reads "Download, 1.0 GB", and in the
      // compact look just "1.0 GB". Without a size both looks read "Download".
      const std::optional<QString> size = detail_ ? DiscoverCopy::size(detail_->estimatedBytes()) : std::nullopt;
      QString text = QStringLiteral("Download");
      if (look_.compact) {
        text = size.value_or(text);
      } else if (size) {
        text += QStringLiteral(", ") + *size;
      }
      auto* button = actionButton(look_.primary, QStringLiteral("download-") + ref_.key(), text, [this] {
        // Prefers the detail, which the controller can start from directly. With only the item at
        // hand it goes through startItem instead.
        startFrom(this, registry_, detail_ ? DownloadStart{std::nullopt, detail_, std::nullopt}
                                           : DownloadStart{std::nullopt, std::nullopt, item_});
      }, this);
      button->setIcon(kDownload);
      row()->addWidget(button);
      break;
    }
    case StoreItemState::inLibrary: {
      auto* tick = new kit::PaintLayer(
          QStringLiteral("download-inline-owned"),
          [this](QPainter& p, const QRectF& r) { kit::paintIcon(p, kit::icons::check, r, 16, VnContext::vn(this).accent); },
          this);
      tick->setFixedSize(16, 16);
      row()->addWidget(tick, 0, Qt::AlignVCenter);
      // Copied out of the status, because the button may be pressed long after this call has
      // returned.
      const std::optional<QString> bookId = status.bookId;
      auto open = [this, bookId] {
        if (bookId) openLibraryBook(registry_, *bookId);
      };
      if (look_.compact) {
        // A recording can be in the library without a known book id. It then gets plain words,
        // since a button would have nothing to open.
        if (bookId) {
          row()->addWidget(textButton(QStringLiteral("download-inline-open"), QStringLiteral("In library"), open, this));
        } else {
          row()->addWidget(label(QStringLiteral("In library"), type.body(), this));
        }
      } else {
        row()->addWidget(label(QStringLiteral("In your library"), type.body(), this));
        if (bookId) row()->addWidget(textButton(QStringLiteral("download-inline-open"), QStringLiteral("Open"), open, this));
      }
      break;
    }
    case StoreItemState::failed: {
      const std::optional<store::StoreDownloadFailure> failure = d ? d->failure : std::nullopt;
      const QString shortText = DiscoverCopy::failureShort(failure);
      if (look_.compact) {
        // The compact look has no room for words, so the reason goes into the icon's tooltip: the
        // failure's own message, or the short text when there is no message.
        const QString why = failure && !failure->message.isEmpty() ? failure->message : shortText;
        auto* warning = new kit::PaintLayer(
            QStringLiteral("download-inline-failed"),
            [this](QPainter& p, const QRectF& r) { kit::paintIcon(p, kit::icons::warning, r, 16, VnContext::vn(this).danger); },
            this);
        warning->setFixedSize(16, 16);
        warning->setToolTip(kit::plainToolTip(why));
        // The icon has to receive the mouse for its tooltip to appear.
        warning->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        row()->addWidget(warning, 0, Qt::AlignVCenter);
      } else {
        auto* words = label(shortText, type.body().withColor(palette.danger), this);
        words->setObjectName(QStringLiteral("download-inline-failed"));
        row()->addWidget(words);
      }
      // Just one of the two is offered here. A failure that can be resumed gets Resume; any other
      // gets Remove, which calls the same cancel on the controller as the Cancel buttons do.
      if (d && d->canResume()) {
        row()->addWidget(textButton(QStringLiteral("download-resume"), QStringLiteral("Resume"), resume, this));
      } else {
        row()->addWidget(textButton(QStringLiteral("download-cancel"), QStringLiteral("Remove"), cancel, this));
      }
      break;
    }
    case StoreItemState::paused:
    case StoreItemState::interrupted:
      // No text is passed, so the percentage shows where the download stood when it stopped.
      row()->addWidget(inlineProgress(status.progress, look_.barWidth, std::nullopt, this));
      row()->addWidget(iconAction(QStringLiteral("download-resume"), libraryscreen::icons::play,
                                  QStringLiteral("Resume download"), resume, this));
      // The narrow look gives up Cancel here and keeps Resume, the one way to get the download
      // moving again from this control.
      if (!look_.narrow) {
        row()->addWidget(iconAction(QStringLiteral("download-cancel"), kit::icons::close, QStringLiteral("Cancel download"),
                                    cancel, this));
      }
      break;
    case StoreItemState::queued:
    case StoreItemState::downloading:
    case StoreItemState::processing: {
      const bool queued = status.state == StoreItemState::queued;
      // A queued download says "Waiting" beside its bar, in place of a percentage.
      row()->addWidget(inlineProgress(status.progress, look_.barWidth,
                                      queued ? std::optional<QString>(QStringLiteral("Waiting")) : std::nullopt, this));
      // In the narrow look the pause goes and the cancel below stays. While processing, mayPause
      // is false unless the download's own status still says queued or downloading.
      if (!look_.narrow && mayPause(d)) {
        row()->addWidget(iconAction(QStringLiteral("download-pause"), libraryscreen::icons::pause,
                                    QStringLiteral("Pause download"),
                                    [this] { registry_.notifier(desktopstore::storeDownloadsProvider)->pause(ref_); }, this));
      }
      // Once the files are being added to the library, cancelling is no longer offered. In the
      // other two states a status without a download entry still gets the button, as there is
      // nothing to say that it can't be cancelled.
      if (status.state != StoreItemState::processing && (!d || d->canCancel())) {
        row()->addWidget(iconAction(QStringLiteral("download-cancel"), kit::icons::close, QStringLiteral("Cancel download"),
                                    cancel, this));
      }
      break;
    }
  }
  // Takes up the spare width, so the controls stay together at the left.
  row()->addStretch(1);
}

// As in DownloadInline, detail.ref is read for the base class before the detail is moved into the
// field.
DownloadAction::DownloadAction(services::Registry& registry, store::StoreDetail detail, QWidget* parent)
    : StatusView(registry, detail.ref, parent), detail_(std::move(detail)) {
  follow();
}

// The book page's larger form of DownloadInline: a chip with the state in words, followed by text
// buttons. The helper lambdas capture by reference and may be used only while this call runs; the
// callbacks they hand to the buttons capture this alone, so they stay valid afterwards.
void DownloadAction::rebuild(const StoreItemStatus& status) {
  clear();
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  const std::optional<StoreDownload>& d = status.download;
  auto chip = [&](const QString& key, const QString& text, ChipMark mark, bool working = false,
                  const QString& tooltip = {}) { row()->addWidget(downloadChip(key, text, mark, working, tooltip, this)); };
  // Shared by the states that show progress. The two empty braces leave the icon and its colour
  // unset, as the ring takes their place.
  const ChipMark ring{status.progress, {}, {}};
  auto pause = [&] {
    row()->addWidget(textButton(QStringLiteral("download-pause"), QStringLiteral("Pause"),
                                [this] { registry_.notifier(desktopstore::storeDownloadsProvider)->pause(ref_); }, this));
  };
  auto resume = [&] {
    row()->addWidget(textButton(QStringLiteral("download-resume"), QStringLiteral("Resume"),
                                [this] { startFrom(this, registry_, DownloadStart{ref_, std::nullopt, std::nullopt}); },
                                this));
  };
  auto cancel = [&](const QString& text) {
    row()->addWidget(textButton(QStringLiteral("download-cancel"), text,
                                [this] { registry_.notifier(desktopstore::storeDownloadsProvider)->cancel(ref_); }, this));
  };
  switch (status.state) {
    case StoreItemState::available: {
      // A detail with no audio gets a chip in place of a button, so a start that could only be
      // refused isn't offered.
      if (!detail_.downloadable()) {
        chip(QStringLiteral("download-tile-none"), QStringLiteral("No audio listed"),
             {std::nullopt, kit::icons::close, palette.textMuted});
        break;
      }
      QString text = QStringLiteral("Download");
      // The size is added only when the recording's duration is known, a condition that
      // DownloadInline doesn't make.
      if (detail_.duration) {
        if (const auto size = DiscoverCopy::size(detail_.estimatedBytes())) text += QStringLiteral(", ") + *size;
      }
      auto* button = actionButton(true, QStringLiteral("download-tile"), text, [this] {
        startFrom(this, registry_, DownloadStart{std::nullopt, detail_, std::nullopt});
      }, this);
      button->setIcon(kDownload);
      row()->addWidget(button);
      break;
    }
    case StoreItemState::queued:
      // Waiting offers Cancel and no Pause here, while DownloadInline also lets a queued download
      // be paused.
      chip(QStringLiteral("download-tile-progress"), QStringLiteral("Waiting to download"),
           {std::nullopt, kit::icons::clock, palette.textMuted});
      cancel(QStringLiteral("Cancel"));
      break;
    case StoreItemState::downloading:
      chip(QStringLiteral("download-tile-progress"), QStringLiteral("Downloading ") + DiscoverCopy::percent(status.progress),
           ring, true);
      // Pause disappears as soon as a pause or cancel has been asked for, before the state itself
      // changes.
      if (mayPause(d)) pause();
      if (!d || d->canCancel()) cancel(QStringLiteral("Cancel"));
      break;
    case StoreItemState::processing:
      // The last step has no buttons: by now it can be neither paused nor cancelled from here.
      chip(QStringLiteral("download-tile-progress"), QStringLiteral("Adding to your library"), ring, true);
      break;
    case StoreItemState::paused:
      chip(QStringLiteral("download-tile-progress"), QStringLiteral("Paused at ") + DiscoverCopy::percent(status.progress), ring);
      resume();
      cancel(QStringLiteral("Cancel"));
      break;
    case StoreItemState::interrupted:
      chip(QStringLiteral("download-tile-progress"), QStringLiteral("Stopped at ") + DiscoverCopy::percent(status.progress), ring);
      resume();
      cancel(QStringLiteral("Cancel"));
      break;
    case StoreItemState::failed: {
      const std::optional<store::StoreDownloadFailure> failure = d ? d->failure : std::nullopt;
      const QString shortText = DiscoverCopy::failureShort(failure);
      // The chip carries the short wording and its tooltip the full message, or the short wording
      // again when the message is missing or empty.
      chip(QStringLiteral("download-tile-failed"), shortText, {std::nullopt, kit::icons::warning, palette.danger}, false,
           failure && !failure->message.isEmpty() ? failure->message : shortText);
      // Unlike DownloadInline, a failure that can be resumed may also be given up here. "Cancel"
      // and "Remove" differ in their words only: both call cancel on the controller.
      if (d && d->canResume()) {
        resume();
        cancel(QStringLiteral("Cancel"));
      } else {
        cancel(QStringLiteral("Remove"));
      }
      break;
    }
    case StoreItemState::inLibrary:
      // With a book id there is a button to open the book and a chip beside it; without one, the
      // chip alone.
      if (status.bookId) {
        const QString bookId = *status.bookId;
        auto* open = actionButton(true, QStringLiteral("download-tile-library"), QStringLiteral("Open book"),
                                  [this, bookId] { openLibraryBook(registry_, bookId); }, this);
        open->setIcon(kit::icons::book);
        row()->addWidget(open);
        chip(QStringLiteral("download-owned"), QStringLiteral("In your library"), {std::nullopt, kit::icons::check, palette.accent});
      } else {
        chip(QStringLiteral("download-tile-library"), QStringLiteral("In your library"),
             {std::nullopt, kit::icons::check, palette.accent});
      }
      break;
  }
  (void)type;
  row()->addStretch(1);
}

CardStatusLine::CardStatusLine(services::Registry& registry, store::StoreItem item, QWidget* parent)
    : StatusView(registry, item.ref, parent), item_(std::move(item)) {
  follow();
}

// One line under a card, with no buttons. The available and failed cases lay out the whole line
// themselves and return; the others set the text and share the label at the end.
void CardStatusLine::rebuild(const StoreItemStatus& status) {
  clear();
  row()->setSpacing(8);
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  const theme::VnTextStyle muted = type.meta().withColor(palette.textMuted);
  auto bar = [&](double fraction) {
    auto* progress = new kit::VnProgressBar(this);
    progress->setThickness(4);
    progress->setValue(fraction);
    // The stretch of 1 gives the bar all the width the label leaves. That is why the states with a
    // bar get no stretch after the label.
    row()->addWidget(progress, 1);
  };
  QString text;
  switch (status.state) {
    case StoreItemState::available: {
      // An untouched recording shows its ordinary card details, cut short with an ellipsis where
      // the card is too narrow.
      auto* meta = new kit::VnEllipsisText(DiscoverCopy::cardMeta(item_), muted, this);
      row()->addWidget(meta, 1);
      return;
    }
    case StoreItemState::inLibrary: {
      auto* tick = new kit::PaintLayer(
          QStringLiteral("card-status-owned"),
          [this](QPainter& p, const QRectF& r) { kit::paintIcon(p, kit::icons::check, r, 14, VnContext::vn(this).accent); },
          this);
      tick->setFixedSize(14, 14);
      row()->addWidget(tick, 0, Qt::AlignVCenter);
      // The tick sits closer to its words than a bar does. The spacing is put back to 8 at the
      // start of each rebuild, so this doesn't leak into the next state.
      row()->setSpacing(6);
      text = QStringLiteral("In your library");
      break;
    }
    case StoreItemState::queued:
      bar(status.progress);
      text = QStringLiteral("Waiting");
      break;
    case StoreItemState::downloading:
    case StoreItemState::processing:
      bar(status.progress);
      text = DiscoverCopy::percent(status.progress);
      break;
    case StoreItemState::paused: text = QStringLiteral("Paused at ") + DiscoverCopy::percent(status.progress); break;
    case StoreItemState::interrupted: text = QStringLiteral("Stopped at ") + DiscoverCopy::percent(status.progress); break;
    case StoreItemState::failed: {
      const auto failure = status.download ? status.download->failure : std::nullopt;
      row()->addWidget(label(DiscoverCopy::failureShort(failure), type.meta().withColor(palette.danger), this));
      row()->addStretch(1);
      return;
    }
  }
  row()->addWidget(label(text, muted, this));
  // These states have no bar to fill the line, so the spare width goes behind the words and keeps
  // them at the left.
  if (status.state == StoreItemState::inLibrary || status.state == StoreItemState::paused ||
      status.state == StoreItemState::interrupted) {
    row()->addStretch(1);
  }
}

DownloadProblem::DownloadProblem(services::Registry& registry, store::StoreItemRef ref, QWidget* parent)
    : StatusView(registry, std::move(ref), parent) {
  setObjectName(QStringLiteral("download-problem-slot"));
  follow();
}

// Takes up no room unless there is a failure to explain. It tests the download's own status, not
// the item's state, and needs the failure record too, as the notice is built from it.
void DownloadProblem::rebuild(const StoreItemStatus& status) {
  clear();
  const std::optional<StoreDownload>& d = status.download;
  if (!d || d->status != StoreDownloadStatus::failed || !d->failure) {
    hide();
    return;
  }
  std::vector<QWidget*> actions;
  // A different folder can help when the folder itself or the space on its disk is the trouble.
  // Other kinds of failure get the notice without a button.
  if (d->failure->kind == StoreFailureKind::folder || d->failure->kind == StoreFailureKind::diskFull) {
    auto* choose = new kit::VnSecondaryButton(QStringLiteral("Choose another folder"));
    choose->setIcon(libraryscreen::icons::folder);
    choose->setAction([this] {
      // The registry goes in as a parameter for the reason given in startFrom. The button changes
      // the folder setting and starts nothing itself, and whether the user picked a folder or
      // backed out is ignored.
      diagnostics::runDetached([](services::Registry* r) -> QCoro::Task<void> {
        auto changing = changeDownloadFolder(*r);
        co_await std::move(changing);
      }(&registry_));
    });
    actions.push_back(choose);
  }
  // 16 below what precedes it.
  row()->setContentsMargins(0, 16, 0, 0);
  row()->addWidget(makeDiscoverNotice(QStringLiteral("download-problem"), kit::icons::warning,
                                      DiscoverCopy::failureShort(d->failure), d->failure->message, std::move(actions), true,
                                      this),
                   1);
  // An earlier status may have hidden the view, and filling the row doesn't bring it back.
  show();
}

// Unlike the status views this one follows the folder setting, not a recording. The layout must
// exist before the first showFolder, which fetches it through layout().
DownloadFolderLine::DownloadFolderLine(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("download-folder-line"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(8);
  showFolder(registry_.read(desktopstore::storeDownloadFolderProvider));
  registry_.watch(desktopstore::storeDownloadFolderProvider, this,
                  [this](const std::optional<QString>& folder) { showFolder(folder); });
}

// Rebuilds the line for the folder given. Without one it is emptied and hidden, so there is no
// "Change" button before a first folder has been chosen.
void DownloadFolderLine::showFolder(const std::optional<QString>& folder) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  kit::clearLayout(row, kit::LayoutWidgets::retire);
  setVisible(folder.has_value());
  if (!folder) return;
  const auto type = VnTypeContext::type(this);
  auto* icon = new kit::PaintLayer(
      QStringLiteral("download-folder-icon"),
      [this](QPainter& p, const QRectF& r) {
        kit::paintIcon(p, libraryscreen::icons::folder, r, 16, VnContext::vn(this).textMuted);
      },
      this);
  icon->setFixedSize(16, 16);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* text = new kit::VnEllipsisText(QStringLiteral("Downloads go to ") + *folder,
                                       type.helper().withColor(VnContext::vn(this).textMuted), this);
  // The visible text may be cut short with an ellipsis; the tooltip has the whole path.
  text->setToolTip(QStringLiteral("Downloads go to ") + *folder);
  row->addWidget(text);
  // Nothing is updated here after the pick: the new setting comes back through the watch in the
  // constructor, which calls showFolder again.
  row->addWidget(textButton(QStringLiteral("download-folder-change"), QStringLiteral("Change"), [this] {
    diagnostics::runDetached([](services::Registry* r) -> QCoro::Task<void> {
      auto changing = changeDownloadFolder(*r);
      co_await std::move(changing);
    }(&registry_));
  }, this));
  row->addStretch(1);
}

// ---- the downloads button and its list ----

namespace {

// Shared by contentSizeHint, which adds them up, and paintContent, which steps through them.
// Keeping both on these constants is what makes the painted words fit the width asked for.
constexpr qreal kButtonPad = 14;
constexpr qreal kMark = 18;
constexpr qreal kMarkGap = 8;
constexpr qreal kWordGap = 6;

// Used both to measure and to paint the second part of the button, so that the two agree.
// Equal-width digits keep the button from changing size with every per cent.
theme::VnTextStyle secondaryStyle(const QWidget* w) {
  theme::VnTextStyle s = VnTypeContext::type(w).helper().withColor(VnContext::vn(w).textMuted);
  s.tabularFigures = true;
  return s;
}

}  // namespace

namespace {

// The mean progress while any download runs, else how many stopped.
std::optional<QString> secondaryFor(const desktopstore::StoreDownloadsState& state) {
  // Running downloads come first: with two running and three stopped, the button shows the
  // percentage and says nothing of the three until the two are through.
  if (state.activeCount() > 0) return DiscoverCopy::percent(state.overallFraction());
  if (const auto stopped = state.needAttention().size(); stopped > 0) {
    return QString::number(stopped) + QStringLiteral(" stopped");
  }
  return std::nullopt;
}

}  // namespace

// Gives for example "Downloads, 42%" or "Downloads, 3 stopped", and plain "Downloads" when nothing
// runs or needs attention. The button uses it as its tooltip and spoken label.
QString DownloadsButton::labelFor(const desktopstore::StoreDownloadsState& state) {
  const std::optional<QString> secondary = secondaryFor(state);
  return secondary ? QStringLiteral("Downloads, ") + *secondary : QStringLiteral("Downloads");
}

DownloadsButton::DownloadsButton(services::Registry& registry, QWidget* parent)
    : VnPressable(parent), registry_(registry), hover_(this, 0), press_(this, 0) {
  setObjectName(QStringLiteral("discover-downloads"));
  setBorderRadius(8);
  setOnPressed([this] { openList(); });
  // The first state is read by hand so that the button starts out with the right text and
  // visibility, without waiting for the queue to change.
  follow(registry_.read(desktopstore::storeDownloadsProvider));
  registry_.watch(desktopstore::storeDownloadsProvider, this,
                  [this](const desktopstore::StoreDownloadsState& state) { follow(state); });
}

// Turns the queue's state into the fields that the size hint and the painting read: secondary_,
// ring_ and warning_. Nothing else in this class sets them after construction.
void DownloadsButton::follow(const desktopstore::StoreDownloadsState& state) {
  // No downloads at all: the button takes no room.
  setVisible(!state.downloads.empty());
  const QString text = labelFor(state);
  secondary_ = secondaryFor(state).value_or(QString());
  ring_.reset();
  // Held between 1 and 100, so that a download which has just begun already shows a short arc. At
  // a fraction of 0 the ring stands at 1 while the text still says 0%.
  if (state.activeCount() > 0) ring_ = std::clamp(state.overallFraction() * 100, 1.0, 100.0);
  // The ring and the warning exclude each other; the warning shows once nothing is running and
  // something has stopped.
  warning_ = !ring_ && !state.needAttention().empty();
  setSemanticLabel(text);
  setToolTip(text);
  // The width depends on secondary_, so the layout has to ask for the size again, not just
  // repaint.
  updateGeometry();
  update();
}

// Adds up the same parts that paintContent draws. The fixed ones are 2 × 14 + 18 + 8 = 54; with
// words 70.2 wide and a second part of 6 + 24.5 the sum is 154.7, rounded up to 155, plus 1 to
// spare: 156 wide. An empty second part takes its gap away with it.
QSizeF DownloadsButton::contentSizeHint() const {
  const qreal words = QFontMetricsF(VnTypeContext::type(this).label().font()).horizontalAdvance(QStringLiteral("Downloads"));
  const qreal more = secondary_.isEmpty() ? 0 : kWordGap + QFontMetricsF(secondaryStyle(this).font()).horizontalAdvance(secondary_);
  return {std::ceil(2 * kButtonPad + kMark + kMarkGap + words + more) + 1, 40};
}

// Moves both values towards their new ends and leaves the colour to fill(), which mixes them at
// each paint. A quick press and release therefore runs back from wherever the animation had got
// to.
void DownloadsButton::statesChanged() {
  const desktoptheme::VnStates s = states();
  const auto duration = desktoptheme::VnMotion::of(this, desktoptheme::VnMotion::kControl);
  hover_.animateTo(s.hovered ? 1 : 0, duration);
  press_.animateTo(s.pressed ? 1 : 0, duration);
}

// The pressed colour is mixed in last, over the result of the hover mix, so it shows whether or
// not the pointer's hover has fully faded in.
QColor DownloadsButton::fill() const {
  const auto& palette = VnContext::vn(this);
  return kit::mix(kit::mix(palette.surface, palette.hoverFill, hover_.value()), palette.pressedFill, press_.value());
}

// Paints from left to right: the ring or icon, the word, then the second part if there is one. Any
// change of order or gap here needs the same change in contentSizeHint.
void DownloadsButton::paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates&) {
  const auto& palette = VnContext::vn(this);
  const auto type = VnTypeContext::type(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawBox(p, content, 8, fill(), palette.border);
  const QRectF mark(content.left() + kButtonPad, content.center().y() - kMark / 2, kMark, kMark);
  if (ring_) {
    const qreal stroke = 2.5;
    // Drawn in by half the stroke, as in FractionRing. The difference below is that ring_ runs to
    // 100 and not to 1, hence the division: 25 gives 25 / 100 × 360 × 16 = 1440, a quarter turn.
    const QRectF ring = mark.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setPen(QPen(palette.divider, stroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(QPen(palette.accent, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16, -int(std::lround(*ring_ / 100 * 360 * 16)));
  } else {
    kit::paintIcon(p, warning_ ? kit::icons::warning : kDownload, mark, kMark,
                   warning_ ? palette.danger : palette.textPrimary);
  }
  qreal x = mark.right() + kMarkGap;
  const theme::VnTextStyle words = type.label();
  p.setFont(words.font());
  p.setPen(palette.textPrimary);
  const QString label = QStringLiteral("Downloads");
  const qreal labelWidth = QFontMetricsF(words.font()).horizontalAdvance(label);
  // One extra pixel guards against the last letter being clipped when the measured width is a
  // fraction.
  p.drawText(QRectF(x, content.top(), labelWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  if (secondary_.isEmpty()) return;
  x += labelWidth + kWordGap;
  const theme::VnTextStyle more = secondaryStyle(this);
  p.setFont(more.font());
  p.setPen(more.color);
  p.drawText(QRectF(x, content.top(), content.right() - kButtonPad - x + 1, content.height()),
             Qt::AlignVCenter | Qt::AlignLeft, secondary_);
}

namespace {

// One download of the list: its cover, title, line and progress, and its actions.
QWidget* downloadRow(services::Registry& registry, const StoreDownload& d, QWidget* flyout, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* rowWidget = new QWidget(parent);
  rowWidget->setObjectName(QStringLiteral("download-row-") + d.key());
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  // A missing author is passed on as an empty string.
  row->addWidget(makeDiscoverCover(registry, d.title, d.author.value_or(QString()), d.coverUrl, 40, 8, rowWidget), 0,
                 Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new kit::VnEllipsisText(d.title, type.bodyStrong(), rowWidget));
  const bool failed = d.status == StoreDownloadStatus::failed;
  auto* line = new kit::VnEllipsisText(DiscoverCopy::downloadLine(d),
                                       type.meta().withColor(failed ? palette.danger : palette.textMuted), rowWidget);
  line->setObjectName(QStringLiteral("download-row-line"));
  texts->addWidget(line);
  // Unfinished downloads show their bar even at 0. A failed one shows it only if something had
  // been fetched, and a finished one has none.
  if ((d.busy() || d.status == StoreDownloadStatus::paused || d.status == StoreDownloadStatus::interrupted) ||
      (failed && d.fraction > 0)) {
    auto* bar = new kit::VnProgressBar(rowWidget);
    bar->setThickness(4);
    bar->setValue(d.fraction);
    texts->addSpacing(4);
    texts->addWidget(bar);
  }
  row->addLayout(texts, 1);
  // The row's callbacks run later, when the state that d belongs to may have been replaced, so
  // they keep copies of the ref and the book id.
  const store::StoreItemRef ref = d.ref;
  // Guarded, since the flyout may be gone by the time the button's action runs.
  QPointer<QWidget> list(flyout);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  // A finished download whose book id isn't known gets no Open button, as there would be no page
  // to go to.
  if (d.status == StoreDownloadStatus::done && d.bookId) {
    const QString bookId = *d.bookId;
    actions->addWidget(textButton(QStringLiteral("download-open"), QStringLiteral("Open"), [&registry, bookId, list] {
      // The list closes first, then the book opens.
      if (list) list->close();
      openLibraryBook(registry, bookId);
    }, rowWidget));
  }
  // The buttons are tested one by one, not chosen by state, so a row can show several at once,
  // such as Pause and Cancel. Their labels include the title, which tells apart rows that
  // otherwise have the same buttons.
  if (mayPause(d)) {
    actions->addWidget(iconAction(QStringLiteral("download-pause"), libraryscreen::icons::pause,
                                  QStringLiteral("Pause ") + d.title,
                                  [&registry, ref] { registry.notifier(desktopstore::storeDownloadsProvider)->pause(ref); },
                                  rowWidget));
  }
  if (d.canResume()) {
    actions->addWidget(iconAction(QStringLiteral("download-resume"), libraryscreen::icons::play,
                                  QStringLiteral("Resume ") + d.title, [&registry, ref, rowWidget] {
                                    startFrom(rowWidget, registry, DownloadStart{ref, std::nullopt, std::nullopt});
                                  }, rowWidget));
  }
  if (d.canCancel()) {
    actions->addWidget(iconAction(QStringLiteral("download-cancel"), kit::icons::close, QStringLiteral("Cancel ") + d.title,
                                  [&registry, ref] { registry.notifier(desktopstore::storeDownloadsProvider)->cancel(ref); },
                                  rowWidget));
  }
  row->addLayout(actions);
  return rowWidget;
}

// The colour is looked up through the parent at each paint. The parent also owns the rule, so it
// is there for as long as the rule can be painted.
QWidget* divider(QWidget* parent) {
  auto* rule = new kit::PaintLayer(
      QStringLiteral("downloads-divider"),
      [parent](QPainter& p, const QRectF& r) { p.fillRect(r, VnContext::vn(parent).divider); }, parent);
  rule->setFixedHeight(1);
  return rule;
}

// The list of downloads, newest first, rebuilt whenever the queue changes;
// taller than 360 px it scrolls.
class DownloadsList final : public QWidget {
 public:
  static constexpr int kListHeight = 360;
  DownloadsList(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
    setObjectName(QStringLiteral("discover-downloads-flyout"));
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // The column layout has to be in place first, as rebuild gets it back through layout().
    rebuild(registry_.read(desktopstore::storeDownloadsProvider));
    registry_.watch(desktopstore::storeDownloadsProvider, this,
                    [this](const desktopstore::StoreDownloadsState& state) { rebuild(state); });
  }

 private:
  void rebuild(const desktopstore::StoreDownloadsState& state) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    kit::clearLayout(column, kit::LayoutWidgets::retire);
    const auto type = VnTypeContext::type(this);
    auto* head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Downloads"), type.bodyLargeStrong(), this), 1);
    // Shown only when something has finished. Pressing it changes the queue, and the list is
    // redrawn through the watch, not by the button.
    if (!state.finished().empty()) {
      head->addWidget(textButton(QStringLiteral("downloads-clear-finished"), QStringLiteral("Clear finished"), [this] {
        registry_.notifier(desktopstore::storeDownloadsProvider)->clearFinished();
      }, this));
    }
    column->addLayout(head);
    if (state.downloads.empty()) {
      column->addWidget(label(QStringLiteral("Nothing is downloading."), type.body(), this));
    } else {
      // Made without a parent at first, because its height decides below whether it goes into a
      // scroll area or straight into this list.
      auto* rows = new QWidget;
      rows->setObjectName(QStringLiteral("downloads-rows"));
      auto* rowColumn = new QVBoxLayout(rows);
      rowColumn->setContentsMargins(0, 0, 0, 0);
      rowColumn->setSpacing(0);
      // The queue keeps its newest entry at the back, so it is walked in reverse. A divider goes
      // before every row but the first, which leaves none at either end.
      for (auto it = state.downloads.rbegin(); it != state.downloads.rend(); ++it) {
        if (it != state.downloads.rbegin()) rowColumn->addWidget(divider(rows));
        // Passes this list's own parent, the widget the flyout supplied, as the thing to close
        // before a book opens.
        rowColumn->addWidget(downloadRow(registry_, *it, parentWidget(), rows));
      }
      // The width left between the column's 12 px margins: 380 - 24 = 356. It has to be set before
      // adjustSize, so that the height is measured at the width the rows will really have.
      rows->setFixedWidth(width() - 24);
      rows->adjustSize();
      // Rows of exactly 360 px still fit without scrolling; from 361 on they go into an area of
      // that fixed height.
      if (rows->height() > kListHeight) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("downloads-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(kListHeight);
        kit::setSeeThroughContent(*scroll, rows);
        column->addWidget(scroll);
      } else {
        rows->setParent(this);
        column->addWidget(rows);
      }
    }
    column->addWidget(divider(this));
    // Made anew with each rebuild. It hides itself while no folder is set.
    column->addWidget(new DownloadFolderLine(registry_, this));
  }
  services::Registry& registry_;
};

}  // namespace

void DownloadsButton::openList() {
  services::Registry* registry = &registry_;
  // The list is built when the flyout opens and reads the queue at that moment. The callback holds
  // the registry and not the button, so the list doesn't depend on the button's fields.
  kit::openVnFlyout(this, [registry](QWidget* parent) -> QWidget* { return new DownloadsList(*registry, parent); },
                    kit::FlyoutPlacement::belowRight, 400);
}

// ---- the launch hook ----

const services::Provider<std::chrono::milliseconds> discoverResumeDelayProvider{
    "discoverResumeDelayProvider", [](services::Ref&) { return std::chrono::milliseconds(3000); }};

// Resumes interrupted downloads once, some time after launch. The work hangs on the timer that
// this provider returns: nothing happens until the provider is first read, and disposing of it
// stops a timer that is still waiting.
const services::Provider<std::shared_ptr<void>> discoverLaunchHookProvider{
    "discoverLaunchHookProvider", [](services::Ref& ref) -> std::shared_ptr<void> {
      auto timer = std::make_shared<QTimer>();
      timer->setSingleShot(true);
      // The delay comes from its own provider, 3000 ms by default, so it can be set to another
      // value without changing this hook.
      timer->setInterval(int(ref.watch(discoverResumeDelayProvider).count()));
      services::Registry* registry = &ref.registry();
      // The timer is also the context object, so the connection ends with it. The callback holds
      // just the registry; capturing the shared pointer here would make the timer keep itself
      // alive.
      QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [registry] {
        diagnostics::runDetached([](services::Registry* r) -> QCoro::Task<void> {
          // A download that fails to resume shows its failure in the list;
          // anything else is only logged.
          std::exception_ptr error;
          // An exception is caught inside the task, so a failed resume at launch ends as a log
          // entry and goes no further.
          try {
            auto resuming = r->notifier(desktopstore::storeDownloadsProvider)->resumeInterrupted();
            co_await std::move(resuming);
          } catch (...) {
            error = std::current_exception();
          }
          if (error) diagnostics::AppLog::error(QStringLiteral("discover: resume interrupted downloads"), error);
        }(registry));
      });
      // The delay counts from the first turn of the event loop, once the window is up.
      QPointer<QTimer> guarded(timer.get());
      // A zero timer fires when control is back in the event loop. It is tied to the real timer as
      // its context, so it lapses if the hook is gone by then.
      QTimer::singleShot(0, timer.get(), [guarded] {
        if (guarded) guarded->start();
      });
      // The callback shares ownership, so the timer still exists when it is told to stop, even if
      // everyone else has let go of it.
      ref.onDispose([timer] { timer->stop(); });
      return timer;
    }};

}  // namespace vn::discover
