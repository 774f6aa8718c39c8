// The main window shell: layers, page area with dock clearance, sidebar
// expansion, reader link, drops, keys and lifecycle.
#include "desktop/shell/app_shell.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/badges/badge_unlock_host.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/services/add/add_controller.h"
#include "desktop/features/bundle/bundle_import_host.h"
#include "desktop/features/companion/companion_lifecycle.h"
#include "desktop/features/companion/motion_policy.h"
#include "desktop/features/playback/chapter_nav.h"
#include "desktop/features/phone/place/place_chip.h"
#include "desktop/features/phone/toasts/phone_toast_host.h"
#include "desktop/services/add/import_scanner/scan_file_system.h"
#include "desktop/features/playback/now_playing_dock.h"
#include "desktop/features/reader/reader_host.h"
#include "desktop/shell/drop_overlay.h"
#include "desktop/shell/modal_layer.h"
#include "desktop/shell/page_host.h"
#include "desktop/features/quit/quit_prompt.h"
#include "desktop/shell/sidebar.h"
#include "desktop/shell/title_bar.h"
#include "desktop/state/discover_open.h"
#include "desktop/state/navigation.h"
#include "desktop/state/read_along_visible.h"
#include "desktop/state/reader_open.h"
#include "desktop/state/search_focus.h"
#include "desktop/state/shell_slots.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/access/reading_order.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "desktop/ui/kit/overlays/window_dialogs.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/lifecycle/app_lifecycle.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/set_aside_preferences.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths_provider.h"

namespace vn::shell {

using playback::ChapterNav;
using playback::chapterNavProvider;
using phone::placeChipVisibleProvider;
using state::readAlongVisibleProvider;
using state::readerOpenProvider;
using state::refreshIfNewDayProvider;
using state::searchFocusProvider;
using playback::NowPlayingDock;
using phone::PhoneToastHost;
using phone::PlaceChipHost;
using reader::ReaderHost;

using namespace std::chrono_literals;
using desktoptheme::VnContext;

namespace {

// Settings that could not be read at this start were set aside and the run
// began with the defaults: said once, naming the copy that keeps them.
void tellSettingsSetAside(QWidget* context, services::Registry& registry) {
  std::shared_ptr<prefs::PreferenceStore> store;
  try {
    store = registry.read(prefs::sharedPrefsProvider);
  } catch (const std::exception&) {
    return;
  }
  const std::optional<QString> file = store ? store->filePath() : std::nullopt;
  const std::optional<QString> kept = file ? prefs::preferencesSetAsideFrom(*file) : std::nullopt;
  if (!kept) return;
  const QFileInfo copy(*kept);
  kit::VnToastOptions options;
  options.tone = kit::VnToastTone::info;
  options.message = QStringLiteral("Varnolet started with its default settings. Your old settings are kept in ") +
                    copy.fileName() + QStringLiteral(" in ") + QDir::toNativeSeparators(copy.absolutePath()) +
                    QLatin1Char('.');
  options.duration = std::chrono::seconds(12);
  kit::showVnToast(context, QStringLiteral("Your settings couldn't be read"), options);
}


constexpr auto kChipIn = 200ms;
constexpr auto kChipOut = 120ms;
constexpr auto kBadgeAutoDismiss = 10s;

// The bottom edge of the page host fading into the canvas above the dock.
QWidget* makeEdgeFade(QWidget* parent) {
  return new kit::PaintLayer(
      QStringLiteral("page-edge-fade"),
      [parent](QPainter& p, const QRectF& r) {
        const QColor canvas = VnContext::vn(parent).canvas;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, kit::withAlpha(canvas, 0));
        g.setColorAt(1, canvas);
        p.fillRect(r, g);
      },
      parent);
}

}  // namespace

// Holds the layers, fills them with the canvas colour and publishes the
// shell's metrics to everything inside.
class AppShell::Stack final : public QWidget {
 public:
  Stack(AppShell* shell, QWidget* parent) : QWidget(parent), shell_(shell) { setObjectName(QStringLiteral("shell-stack")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), VnContext::vn(this).canvas);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    shell_->layOutStack();
  }

 private:
  AppShell* shell_;
};

// The page host above the dock (and the place chip), with its edge fade.
class AppShell::PageArea final : public QWidget {
 public:
  PageArea(AppShell* shell, QWidget* parent) : QWidget(parent), shell_(shell) { setObjectName(QStringLiteral("page-area")); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    shell_->layOutPageArea();
  }

 private:
  AppShell* shell_;
};

AppShell::AppShell(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("app-shell"));
  // Takes keyboard focus when shown, so the keys work before the first click;
  // Tab passes it by for the controls inside.
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);

  stack_ = new Stack(this, nullptr);
  lifecycle_ = new desktopcompanion::CompanionLifecycle(registry_, stack_, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(lifecycle_);

  // 1. The main column: the title bar above the sidebar and the page area.
  mainColumn_ = new QWidget(stack_);
  mainColumn_->setObjectName(QStringLiteral("main-column"));
  auto* column = new QVBoxLayout(mainColumn_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  titleBar_ = new VnTitleBar(platform, mainColumn_);
  column->addWidget(titleBar_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(kSidebarMargin, 0, 0, 0);
  row->setSpacing(0);
  storedExpanded_ = registry_.read(settings::settingsProvider).sidebarExpanded;
  sidebar_ = new Sidebar(
      registry_, storedExpanded_, [this] { toggleSidebar(registry_, lastWidth_); }, [this] { openAdd(); },
      mainColumn_);
  auto* sidebarBox = new QVBoxLayout;
  sidebarBox->setContentsMargins(0, kSidebarMargin, 0, kSidebarMargin);
  sidebarBox->addWidget(sidebar_);
  row->addLayout(sidebarBox);
  pageArea_ = new PageArea(this, mainColumn_);
  row->addWidget(pageArea_, 1);
  column->addLayout(row, 1);

  pageFrame_ = new QWidget(pageArea_);
  pageFrame_->setObjectName(QStringLiteral("page-host"));
  pageHost_ = new PageHost(registry_, pageFrame_);
  edgeFade_ = makeEdgeFade(pageFrame_);
  placeChip_ = new PlaceChipHost(registry_, pageArea_);
  dock_ = new NowPlayingDock(registry_, pageArea_);
  dock_->setOnWantedHeightChanged([this] { layOutPageArea(); });

  // 2. The reader, over the whole window. 3. The drop overlay. 4. The modal
  // layer. 5. Badges. 6. Phone toasts, bundle imports and the quit prompt.
  readerHost_ = new ReaderHost(registry_, stack_);
  dropOverlay_ = new DropOverlay(stack_);
  modalLayer_ = new ModalLayer(registry_, stack_);
  modalLayer_->setFocusHome(this);
  overlays_ = {new badges::BadgeUnlockHost(registry_, kBadgeAutoDismiss, stack_), new PhoneToastHost(registry_, stack_),
               new bundle::BundleImportHost(registry_, stack_), new quit::QuitPromptHost(registry_, stack_)};
  new WindowEdges(stack_);

  chipAnimation_ = new QVariantAnimation(this);
  connect(chipAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    chipSpace_ = v.toDouble();
    layOutPageArea();
  });

  registry_.watch(state::navigationProvider, this, [this](const state::RouteStack&) { updateSidebar(); });
  registry_.watch(state::sidebarOverrideProvider, this, [this](const state::SidebarOverrideState&) { updateSidebar(); });
  registry_.watch(settings::settingsProvider, this, [this](const settings::AppSettings& s) {
    if (s.sidebarExpanded == storedExpanded_) return;
    storedExpanded_ = s.sidebarExpanded;
    updateSidebar();
  });
  registry_.watch(repositories::dockVisibleProvider, this, [this](bool) { updateDock(); });
  registry_.watch(repositories::dockLipVisibleProvider, this, [this](bool) { updateDock(); });
  registry_.watch(placeChipVisibleProvider, this, [this](bool) { updateDock(); });
  // Kept current, so the chapter keys find the playing book's neighbours loaded.
  registry_.watch(chapterNavProvider, this, [](const ChapterNav&) {});
  registry_.watch(readerOpenProvider, this, [this](const std::optional<QString>& id) { followReader(id); });
  readerBook_ = registry_.read(readerOpenProvider);
  if (readerBook_) registry_.notifier(readAlongVisibleProvider)->attach();
  mainColumn_->setVisible(!readerBook_);

  auto appLifecycle = registry_.read(lifecycle::appLifecycleProvider);
  connect(appLifecycle.get(), &lifecycle::AppLifecycle::stateChanged, this,
          [this](lifecycle::AppLifecycleState state) { onLifecycle(static_cast<int>(state)); });
  // Drops anywhere on the window come here, whatever lies under the pointer.
  qApp->installEventFilter(this);

  updateDock();
  updateSidebar();
}

AppShell::~AppShell() { qApp->removeEventFilter(this); }

QWidget* AppShell::pageArea() const { return pageArea_; }

QWidget* AppShell::dock() const { return dock_; }

// ---- layout

void AppShell::layOutStack() {
  const QRect all = stack_->rect();
  lastWidth_ = all.width();
  const QRect belowTitle = all.adjusted(0, kTitleBarHeight, 0, 0);
  mainColumn_->setGeometry(all);
  readerHost_->setGeometry(all);
  dropOverlay_->setGeometry(belowTitle);
  modalLayer_->setGeometry(belowTitle);
  overlays_[0]->setGeometry(belowTitle);
  for (size_t i = 1; i < overlays_.size(); ++i) overlays_[i]->setGeometry(all);
  kit::ShellMetrics::provide(stack_, {static_cast<double>(all.width()), dockVisible_ ? kDockInset : 0.0});
  updateSidebar();
}

int AppShell::pageBottomInset() const {
  if (!dockVisible_) return 0;
  const int clearance = (lipVisible_ ? kDockHeightWithLip : kDockHeight) + kDockBottom + kDockGap;
  return clearance + static_cast<int>(std::lround(chipSpace_));
}

void AppShell::layOutPageArea() {
  const QRect area = pageArea_->rect();
  const int inset = pageBottomInset();
  pageFrame_->setGeometry(0, 0, area.width(), std::max(0, area.height() - inset));
  pageHost_->setGeometry(pageFrame_->rect());
  const bool fade = dockVisible_ && pageFrame_->height() > 0;
  edgeFade_->setVisible(fade);
  if (fade) {
    edgeFade_->setGeometry(0, pageFrame_->height() - std::min(kEdgeFade, pageFrame_->height()), pageFrame_->width(),
                           std::min(kEdgeFade, pageFrame_->height()));
    edgeFade_->raise();
  }
  const double gutter = kit::ShellMetrics::of(pageArea_).gutter();
  const int width = std::max(0, std::min(kDockMaxWidth, area.width() - 2 * static_cast<int>(gutter)));
  const int x = (area.width() - width) / 2;
  // The dock keeps the lip's room while the lip is still leaving.
  const int dockHeight = std::max(lipVisible_ ? kDockHeightWithLip : kDockHeight, dock_->wantedHeight());
  dock_->setGeometry(x, area.height() - kDockBottom - dockHeight, width, dockHeight);
  dock_->setShown(dockVisible_);
  const int clearance = dockHeight + kDockBottom + kDockGap;
  placeChip_->setGeometry(x, area.height() - clearance - kPlaceChipSpace, width, kPlaceChipSpace);
  placeChip_->setVisible(dockVisible_);
}

void AppShell::updateDock() {
  const bool dock = registry_.read(repositories::dockVisibleProvider);
  lipVisible_ = registry_.read(repositories::dockLipVisibleProvider);
  chipVisible_ = registry_.read(placeChipVisibleProvider);
  const bool dockChanged = dock != dockVisible_;
  dockVisible_ = dock;
  const double target = dockVisible_ && chipVisible_ ? kPlaceChipSpace : 0.0;
  if (target != chipSpace_) {
    chipAnimation_->stop();
    const auto duration = desktoptheme::VnMotion::of(this, target > chipSpace_ ? kChipIn : kChipOut);
    if (!dockVisible_ || dockChanged || duration.count() == 0) {
      // Without the dock the space changes at once.
      chipSpace_ = target;
    } else {
      chipAnimation_->setStartValue(chipSpace_);
      chipAnimation_->setEndValue(target);
      chipAnimation_->setDuration(static_cast<int>(duration.count()));
      chipAnimation_->setEasingCurve(target > chipSpace_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
      chipAnimation_->start();
    }
  }
  kit::ShellMetrics::provide(stack_, {lastWidth_, dockVisible_ ? kDockInset : 0.0});
  layOutPageArea();
}

void AppShell::updateSidebar() {
  const state::RouteStack stack = registry_.read(state::navigationProvider);
  const QString mode = state::sidebarModeFor(stack.back(), lastWidth_);
  const state::SidebarOverrideState override = registry_.read(state::sidebarOverrideProvider);
  sidebar_->setExpanded(state::resolveSidebarExpanded(override.get(), storedExpanded_, mode));
}

// ---- reader, lifecycle

void AppShell::followReader(const std::optional<QString>& bookId) {
  const bool wasOpen = readerBook_.has_value();
  readerBook_ = bookId;
  // The main column stays alive (and keeps its scroll positions) under the reader.
  mainColumn_->setVisible(!bookId);
  if (!wasOpen && bookId) registry_.notifier(readAlongVisibleProvider)->attach();
  if (wasOpen && !bookId) registry_.notifier(readAlongVisibleProvider)->detach();
}

void AppShell::onLifecycle(int state) {
  if (state != static_cast<int>(lifecycle::AppLifecycleState::resumed)) return;
  registry_.read(desktopcompanion::motionPolicyProvider)->refresh();
  registry_.read(refreshIfNewDayProvider)(registry_);
}

// ---- operations

void AppShell::back() {
  const bool modalOpen = registry_.read(state::modalProvider) != nullptr;
  if (registry_.read(readerOpenProvider) && !modalOpen) {
    registry_.notifier(readerOpenProvider)->close();
    return;
  }
  if (modalOpen) {
    registry_.notifier(state::modalProvider)->close();
    return;
  }
  // A catalogue book lies over Discover, not on the navigation stack: Back
  // closes it wherever the keys are (a dock control just clicked), as Esc
  // on the page itself does.
  if (registry_.notifier(state::navigationProvider)->destination() == state::Destination::discover &&
      registry_.read(state::discoverOpenProvider)) {
    registry_.notifier(state::discoverOpenProvider)->close();
    return;
  }
  registry_.notifier(state::navigationProvider)->pop();
}

void AppShell::search() {
  auto navigation = registry_.notifier(state::navigationProvider);
  const state::Destination destination = navigation->destination();
  if (destination != state::Destination::library && destination != state::Destination::discover) {
    navigation->go(state::Destination::library);
  } else if (std::holds_alternative<state::BookRoute>(navigation->top())) {
    navigation->go(destination);
  }
  registry_.notifier(state::modalProvider)->close();
  // The field exists once the page is built; focus moves after this turn.
  QTimer::singleShot(0, this, [this] { registry_.read(searchFocusProvider)->requestFocus(); });
}

void AppShell::openAdd() { state::openAddAudiobook(registry_, true); }

// ---- keys and drops

void AppShell::keyPressEvent(QKeyEvent* event) {
  if (QWidget* dialog = kit::topWindowDialog(window())) {
    // A dialog over the window owns the keys; Escape is its own to answer.
    event->accept();
    if (event->key() == Qt::Key_Escape) forwardToDialog(dialog, *event);
    return;
  }
  if (dispatchShellKey(*event, registry_, *this, mute_)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AppShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (focusedOnce_) return;
  focusedOnce_ = true;
  QTimer::singleShot(0, this, [this] { tellSettingsSetAside(this, registry_); });
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void AppShell::setDragging(bool dragging) {
  dragging_ = dragging;
  dropOverlay_->setDragging(dragging);
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!keyInFlight_) {
        // A focus change before the next turn of the loop was made by this key.
        keyInFlight_ = true;
        QTimer::singleShot(0, this, [this] { keyInFlight_ = false; });
      }
      QWidget* focused = QApplication::focusWidget();
      const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
      const bool plainTab = tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
      // Tab on a toast's action goes on in the shell's order too.
      if (plainTab && watched == focused && focused && focused->window() == window() && !isAncestorOf(focused) &&
          isVisible() && tabTo(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)))
        return true;
      // A control of the page or the dock that a click or the page focused
      // does not keep the playback keys: the window answers them first.
      if (watched == focused && mainColumn_->isAncestorOf(focused) && !keyboardFocus_ && isVisible() &&
          !kit::topWindowDialog(window())) {
        if (dispatchPlaybackKey(*key, registry_, *this, mute_)) return true;
      }
      // A page that held the focus and went away (Ctrl+1 from the library)
      // leaves no widget with focus: the keys then go to the window itself,
      // outside the shell. They are the shell's all the same.
      const bool outside = !focused || (focused != this && !isAncestorOf(focused));
      if (watched == window() && watched != this && outside && isVisible()) {
        if (QWidget* dialog = kit::topWindowDialog(window())) {
          // Reached the window past a dialog over it: nothing behind acts.
          if (key->key() == Qt::Key_Escape && !dialog->isAncestorOf(focused)) forwardToDialog(dialog, *key);
          return true;
        }
        if (dispatchShellKey(*key, registry_, *this, mute_)) return true;
      }
      break;
    }
    case QEvent::FocusOut:
      if (watched->isWidgetType()) focusLeft_ = static_cast<QWidget*>(watched);
      break;
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Focus inside a flyout or a dialog is theirs; coming back from one
      // (its Esc still in flight) the control holds the focus the way it
      // did before it opened them.
      const bool returned = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
      const bool ours = watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched));
      if (watched == QApplication::focusWidget() && ours && !returned) {
        const bool tabbed = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        // A control that is hidden or rebuilt passes its focus on with the
        // reason of a Tab, a playback key's rebuild too: the heir holds the
        // focus the way the control before it did.
        const bool handedOn = tabbed && (!focusLeft_ || !focusLeft_->isVisible());
        if (!handedOn) keyboardFocus_ = tabbed || reason == Qt::ShortcutFocusReason || keyInFlight_;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: {
      auto* target = qobject_cast<QWidget*>(watched);
      if (target && (target == this || isAncestorOf(target))) return handleDrag(event);
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<QWidget*> AppShell::tabOrder() const {
  // The open reader covers the shell: Tab goes round its own controls.
  if (readerHost_->isVisible() && readerHost_->isAncestorOf(QApplication::focusWidget()))
    return kit::readingOrder(readerHost_);
  // An open modal holds the keys: Tab goes round its card, never to what the
  // scrim covers.
  for (QWidget* card : window()->findChildren<QWidget*>(QStringLiteral("vn-modal")))
    if (card->isVisible()) return kit::readingOrder(card);
  std::vector<QWidget*> order = kit::readingOrder(this);
  // Toasts lie over the window beside the shell: their actions come last.
  QWidget* top = window();
  for (QObject* o : top->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || w->isHidden() || w == this || w->isAncestorOf(this)) continue;
    const std::vector<QWidget*> more = kit::readingOrder(w);
    order.insert(order.end(), more.begin(), more.end());
  }
  return order;
}

bool AppShell::tabTo(bool next) {
  // Pages build and rebuild their rows in any order; Tab follows what shows.
  QWidget* to = kit::nextInOrder(tabOrder(), next);
  if (!to) return false;
  to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool AppShell::focusNextPrevChild(bool next) { return tabTo(next) || QWidget::focusNextPrevChild(next); }

void AppShell::forwardToDialog(QWidget* dialog, const QKeyEvent& event) {
  QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(), event.count());
  QCoreApplication::sendEvent(dialog, &copy);
}

bool AppShell::handleDrag(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      if (!enter->mimeData()->hasUrls()) return false;
      enter->acceptProposedAction();
      setDragging(true);
      return true;
    }
    case QEvent::DragMove: {
      auto* move = static_cast<QDragMoveEvent*>(event);
      if (!move->mimeData()->hasUrls()) return false;
      move->acceptProposedAction();
      return true;
    }
    case QEvent::DragLeave: setDragging(false); return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      setDragging(false);
      if (!drop->mimeData()->hasUrls()) return false;
      drop->acceptProposedAction();
      QStringList paths;
      for (const QUrl& url : drop->mimeData()->urls()) {
        // The path's own bytes: a name that is no UTF-8 stays percent-encoded in the URL.
        if (url.isLocalFile()) {
          paths << importscanner::openablePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()),
                                               importscanner::defaultNameLinkFolder(*registry_.read(storage::appPathsProvider)));
        }
      }
      state::openAddAudiobook(registry_, false);
      diagnostics::runDetached(registry_.notifier(add::addControllerProvider)->addDropped(paths));
      return true;
    }
    default: return false;
  }
}

}  // namespace vn::shell
