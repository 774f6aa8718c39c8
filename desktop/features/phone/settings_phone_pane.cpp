// The phone pane: views by the pairing view, announcements, focus, the
// refresh timer, the firewall check and the large QR page.
#include "desktop/features/phone/settings_phone_pane.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/features/phone/pairing/large_qr_page.h"
#include "desktop/features/phone/pairing/pairing_qr.h"
#include "desktop/features/phone/pairing/pairing_view.h"
#include "desktop/features/phone/parts/phone_bands.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_frames.h"
#include "desktop/features/phone/parts/phone_speech.h"
#include "desktop/features/phone/status/paired_phone_view.h"
#include "desktop/features/phone/status/phone_status_views.h"
#include "desktop/features/phone/toasts/phone_toast_host.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonelink::PairingNotice;
using phonelink::PairingView;
using phonelink::PhoneLinkState;
using phonescreen::PhoneCopy;
using sync::WireJobErrorCode;

namespace {

constexpr int kNoticeGap = 20;
constexpr qreal kDismissButton = 32;
constexpr qreal kDismissIcon = 16;
constexpr double kLargeTextScale = 1.5;
constexpr double kDenseModulePixels = 3;
constexpr qreal kPaneQr = 240;

// The name becomes part of an announcement id in build() and isn't shown. Each kind of notice
// needs its own name, or speakNew() would take one for another and stay silent.
QString noticeName(PairingNotice notice) {
  switch (notice) {
    case PairingNotice::idleClosed: return QStringLiteral("idleClosed");
    case PairingNotice::stopped: return QStringLiteral("stopped");
    case PairingNotice::stoppedOnPhone: return QStringLiteral("stoppedOnPhone");
  }
  return {};
}

QString noticeText(PairingNotice notice) {
  switch (notice) {
    case PairingNotice::idleClosed: return PhoneCopy::idleClosedNotice;
    case PairingNotice::stopped: return PhoneCopy::stoppedNotice;
    case PairingNotice::stoppedOnPhone: return PhoneCopy::stoppedOnPhoneNotice;
  }
  return {};
}

QString titleFor(PairingView view) {
  switch (view) {
    case PairingView::showingCode: return PhoneCopy::scanTitle;
    case PairingView::comparing:
    case PairingView::finishing:
    case PairingView::noNetwork: return PhoneCopy::pairAPhone;
    case PairingView::closed:
    case PairingView::starting:
    case PairingView::serverError: break;
  }
  return PhoneCopy::phoneTitle;
}

// The 240 px code of the link gets fewer than 3 pixels per module.
bool dense(const QString& link) {
  const auto image = PairingQr::imageFor(link);
  // The quiet margin counts on both sides. 240 / 3 = 80, so a code of more than 80 modules
  // including its margins is dense, while exactly 80 gives 3.0 and is not.
  return kPaneQr / (image->moduleCount() + 2 * QrPainter::kQuietModules) < kDenseModulePixels;
}

}  // namespace

// The watches and the timer all lead to build(), which reads every state afresh, so it doesn't
// matter which of them fired. The first build comes last, when the sections and the timer are
// ready.
SettingsPhonePane::SettingsPhonePane(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("phone-pane"));
  link_ = registry_.read(phonelink::phoneLinkProvider);
  speech_ = registry_.read(phonescreen::phoneSpeechProvider);
  speech_->paneShown();
  // The connection is kept so that the destructor can cut it before the members that the handler
  // uses are gone.
  events_ = connect(link_.get(), &phonelink::PhoneLink::happened, this,
                    [this](const phonelink::PhoneLinkEvent& event) { announceEvent(event); });

  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new kit::PaneHeader(PhoneCopy::phoneTitle, {}, this);
  title_ = header->findChild<QLabel*>(QStringLiteral("pane-title"));
  column->addWidget(header);
  // The three sections are fixed slots whose content buildWidgets() swaps, so notice, keyring band
  // and body keep their order however often each one comes and goes.
  notice_ = new Section(this);
  column->addWidget(notice_);
  keyring_ = new Section(this);
  column->addWidget(keyring_);
  body_ = new Section(this);
  column->addWidget(body_);
  column->addStretch(1);

  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, [this] { build(); });

  registry_.watch(phonescreen::phoneLinkStateProvider, this, [this](const PhoneLinkState&) { build(); });
  registry_.watch(firewall::windowsFirewallStateProvider, this, [this](const firewall::FirewallState&) { build(); });
  registry_.watch(platform::vnPlatformProvider, this, [this](platform::VnPlatform) { build(); });
  registry_.watch(repositories::clockProvider, this, [this](const repositories::Clock&) { build(); });
  build();
}

// The mounted flag falls first, so that the coroutine in undo(), which may resume later, no longer
// shows a toast on this pane.
SettingsPhonePane::~SettingsPhonePane() {
  *mounted_ = false;
  // The focus nodes are members and are destroyed before the base class deletes the child widgets.
  // They are detached here so that no widget is left holding a dead node.
  for (auto& [id, node] : stopNodes_) node->detach();
  stopNodes_.clear();
  refresh_.stop();
  disconnect(events_);
  speech_->paneGone();
  for (FocusNode* node : {&copyLinkFocus_, &retryFocus_, &wifiFocus_, &pairFocus_, &pairPairedFocus_, &undoFocus_}) {
    node->detach();
  }
  if (large_) large_->back();
  // The link decides what of the pairing window stays open.
  link_->leavePairingView();
}

// The default port is left out. An address with colons gets square brackets before another port is
// added, because otherwise the port would read as one more group of the address.
QString SettingsPhonePane::addressText(const QString& address, int port) {
  if (port == kDefaultPhonePort) return address;
  if (address.contains(u':')) return u'[' + address + QStringLiteral("]:") + QString::number(port);
  return address + u':' + QString::number(port);
}

// Creates the node on first request and returns the same one afterwards. The map holds it by
// pointer, so the reference stays good when other entries are added, until stopsChanged() erases
// this one.
FocusNode& SettingsPhonePane::stopFocusFor(const QString& jobId) {
  auto it = stopNodes_.find(jobId);
  if (it == stopNodes_.end()) it = stopNodes_.emplace(jobId, std::make_unique<FocusNode>(QStringLiteral("Stop"))).first;
  return *it->second;
}

// ---- the build

void SettingsPhonePane::build() {
  // The steps depend on their order. Values are derived first, then the old view, focus and Stop
  // buttons are compared with them, and the widgets change last. Focus moves and speech are only
  // queued on the way, since their targets may not exist yet.
  const PhoneLinkState state = registry_.read(phonescreen::phoneLinkStateProvider);
  const firewall::FirewallState firewall = registry_.read(firewall::windowsFirewallStateProvider);
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  const QDateTime now = registry_.read(repositories::clockProvider)();

  // 1. The values of this build.
  const bool closed = state.view == PairingView::closed;
  const bool pairedShown = closed && state.paired.has_value();
  // The comparison is strict: with an undo limit 10 seconds ahead the offer still stands at 9.9
  // seconds and is gone at 10. It also needs the paired card to be showing.
  const bool undoVisible = pairedShown && state.undoUntil && now < *state.undoUntil;
  const bool offline = pairedShown && !phoneConnected(*state.paired, now);
  // A blocked firewall is reported only where a phone is expected to get through: while the code
  // is shown, or when the paired phone is offline.
  const bool firewallBlocked = firewall.status.verdict == firewall::FirewallVerdict::blocked &&
                               (state.view == PairingView::showingCode || offline);
  const std::optional<QString> notice = state.notice ? std::optional(noticeText(*state.notice)) : std::nullopt;
  const std::vector<QString> stoppable =
      pairedShown ? stoppablePhoneJobIds(state.jobs, now, state.paired->pairedAt) : std::vector<QString>{};

  // 2. A change of view.
  if (state.view != lastView_) {
    // The previous view is saved before it is overwritten, because the focus choice and the
    // firewall check both need it. It is empty at the first build, which therefore always counts
    // as a change of view.
    const std::optional<PairingView> last = lastView_;
    lastView_ = state.view;
    onViewChanged(last, state.view, undoVisible, state.paired.has_value());
    // Falling back to the code from comparing or finishing doesn't repeat the check. Arriving from
    // anywhere else does.
    if (state.view == PairingView::showingCode &&
        !(last == PairingView::comparing || last == PairingView::finishing)) {
      checkFirewall(state.host);
    }
  } else if (undoWasVisible_ && !undoVisible && undoFocus_.hasFocus()) {
    // The undo button ran out while it had the focus and the view stayed the same, so the focus
    // moves to a button that remains. On a change of view onViewChanged() has already chosen.
    focusLater(state.paired ? pairPairedFocus_ : pairFocus_);
  }
  // 3.
  undoWasVisible_ = undoVisible;
  // 4. Once per going offline.
  if (offline && !wasOffline_) checkFirewall(state.host);
  // Stored on every build, also when the phone is back. The sequence online, offline, offline,
  // online, offline thus gives two checks, not three.
  wasOffline_ = offline;
  // 5.
  maybeAutoLarge(state);
  // 6. The refresh runs only while the paired card shows.
  if (pairedShown && !refresh_.isActive()) refresh_.start();
  if (!pairedShown && refresh_.isActive()) refresh_.stop();
  // 7.
  FocusNode& fallback = undoVisible ? undoFocus_ : !state.paired ? pairFocus_ : pairPairedFocus_;
  // This must run before buildWidgets(), while a Stop button that is about to go can still be
  // found holding the focus.
  stopsChanged(stoppable, fallback, closed);
  // 8. The announcements of this build, in order.
  std::vector<PaneAnnouncement> said;
  if (state.notice) said.push_back({QStringLiteral("notice:") + noticeName(*state.notice), *notice});
  if (state.view == PairingView::serverError) said.push_back({QStringLiteral("problem"), PhoneCopy::serverError(platform)});
  if (state.view == PairingView::noNetwork) said.push_back({QStringLiteral("no-network"), PhoneCopy::noNetwork(platform)});
  if (firewallBlocked) said.push_back({QStringLiteral("firewall"), PhoneCopy::firewallBand(platform)});
  if (state.view == PairingView::finishing) {
    said.push_back({QStringLiteral("finishing"), PhoneCopy::finishing(state.pendingName.value_or(QString())).text()});
  }
  if (undoVisible) {
    // The time limit is part of the id, so a second pairing is announced even if the undo offer of
    // the first was still up in the previous build.
    said.push_back({QStringLiteral("undo:") + QString::number(state.undoUntil->toMSecsSinceEpoch()),
                    PhoneCopy::pairedJustNowSpoken(state.paired->name)});
  }
  // 9.
  speakNew(said);
  buildWidgets(state, firewall, now, undoVisible, notice);
}

void SettingsPhonePane::onViewChanged(std::optional<PairingView> last, PairingView next, bool undoVisible, bool paired) {
  // Allows the large page to open by itself once more for the next pairing. Moving between the
  // code and the comparison leaves the flag alone.
  if (next == PairingView::closed || next == PairingView::starting) autoLargeDone_ = false;
  switch (next) {
    case PairingView::showingCode: focusLater(copyLinkFocus_); break;
    case PairingView::serverError: focusLater(retryFocus_); break;
    case PairingView::noNetwork: focusLater(wifiFocus_); break;
    case PairingView::closed:
      // If the pane first appears in the closed view it leaves the focus where it is. Only a
      // return from another view moves it.
      if (last) focusLater(undoVisible ? undoFocus_ : paired ? pairPairedFocus_ : pairFocus_);
      break;
    case PairingView::starting:
    case PairingView::comparing:
    case PairingView::finishing: break;
  }
}

// Waits a frame because build() asks for the focus before buildWidgets() has made the widget that
// carries the node. A node that is still unattached by then is skipped.
void SettingsPhonePane::focusLater(FocusNode& node) {
  FocusNode* target = &node;
  afterFrame(registry_, this, [target] {
    if (target->attached()) target->requestFocus();
  });
}

void SettingsPhonePane::maybeAutoLarge(const PhoneLinkState& state) {
  // A build without a link leaves the flag unset, so a later build that has the link can still
  // decide.
  if (autoLargeDone_ || state.view != PairingView::showingCode || !state.pairingLink) return;
  // Set before the decision, whatever its outcome. The next build then can't reopen a large page
  // that the user has closed.
  autoLargeDone_ = true;
  // Text of 16 that scales to 24 gives 1.5 and opens the page, 23 gives about 1.44 and doesn't. A
  // dense code opens it at any text size.
  const bool open = kit::scaledText(16) / 16 >= kLargeTextScale || dense(*state.pairingLink);
  if (!open) return;
  afterFrame(registry_, this, [this] {
    // Tested again when the frame comes, since larger() may have opened the page in the meantime.
    if (!large_) large_ = LargeQrPage::show(registry_, this);
  });
}

void SettingsPhonePane::stopsChanged(const std::vector<QString>& ids, FocusNode& fallback, bool closed) {
  // The new list is stored before the early return below, so each build compares with the one
  // directly before it.
  const std::vector<QString> previous = std::exchange(lastStoppableIds_, ids);
  auto present = [&ids](const QString& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  std::vector<QString> removed;
  for (const QString& id : previous) {
    if (!present(id)) removed.push_back(id);
  }
  // Jobs that were only added need no work here, as stopFocusFor() makes their nodes on request.
  if (removed.empty()) return;
  // Outside the closed view the list is empty, so all Stop buttons count as removed. The focus is
  // then left to onViewChanged().
  if (closed) {
    for (const QString& id : removed) {
      auto node = stopNodes_.find(id);
      if (node == stopNodes_.end() || !node->second->hasFocus()) continue;
      // Looks for the nearest remaining job after the removed one, then before it, in the old
      // order. With A, B, C and the focus on B, losing B moves it to C, losing B and C moves it to
      // A, and losing all three moves it to the fallback.
      const auto at = std::find(previous.begin(), previous.end(), id) - previous.begin();
      std::optional<QString> neighbour;
      for (auto i = at + 1; i < static_cast<qsizetype>(previous.size()) && !neighbour; ++i) {
        if (present(previous[static_cast<size_t>(i)])) neighbour = previous[static_cast<size_t>(i)];
      }
      for (auto i = at - 1; i >= 0 && !neighbour; --i) {
        if (present(previous[static_cast<size_t>(i)])) neighbour = previous[static_cast<size_t>(i)];
      }
      focusLater(neighbour ? stopFocusFor(*neighbour) : fallback);
    }
  }
  // The old Stop buttons may still be attached to these nodes until buildWidgets() has run, so
  // erasing waits a frame. A job that is stoppable again by then keeps its node.
  afterFrame(registry_, this, [this, removed] {
    for (const QString& id : removed) {
      if (std::find(lastStoppableIds_.begin(), lastStoppableIds_.end(), id) != lastStoppableIds_.end()) continue;
      stopNodes_.erase(id);
    }
  });
}

// Speaks only what the previous build didn't contain. If the firewall message is present in builds
// one, two and four but not in three, it is spoken at one and at four.
void SettingsPhonePane::speakNew(const std::vector<PaneAnnouncement>& announcements) {
  QSet<QString> ids;
  std::vector<QString> texts;
  for (const PaneAnnouncement& a : announcements) {
    ids.insert(a.id);
    if (!lastSpokenIds_.contains(a.id)) texts.push_back(a.text);
  }
  // Replaced even when there is nothing to say, because this is how a message that has gone is
  // forgotten and can be spoken again later.
  lastSpokenIds_ = ids;
  if (texts.empty()) return;
  afterFrame(registry_, this, [this, texts] {
    const std::shared_ptr<kit::Announcer> announcer = kit::announcerOf(registry_);
    if (!announcer->supported()) return;
    for (const QString& text : texts) announcer->announce(this, text);
  });
}

// Events are spoken directly as they arrive and bypass the ids of speakNew(), so two equal events
// in a row are both announced. Kinds not handled below leave the text empty and stay silent.
void SettingsPhonePane::announceEvent(const phonelink::PhoneLinkEvent& event) {
  const std::shared_ptr<kit::Announcer> announcer = kit::announcerOf(registry_);
  if (!announcer->supported()) return;
  std::optional<QString> text;
  if (const auto* unpaired = std::get_if<phonelink::PhoneUnpaired>(&event)) {
    text = PhoneCopy::unpairedToast(unpaired->phoneName, registry_.read(platform::vnPlatformProvider));
  } else if (const auto* ready = std::get_if<phonelink::PhoneJobReady>(&event)) {
    text = PhoneCopy::jobReadyToast(phonelink::stripDisplayControls(ready->bookTitle));
  } else if (const auto* failed = std::get_if<phonelink::PhoneJobFailed>(&event)) {
    // A job that ended because it was cancelled or its book deleted on this computer isn't
    // announced as a failure.
    if (failed->code != WireJobErrorCode::cancelledOnPc && failed->code != WireJobErrorCode::bookDeletedOnPc) {
      text = PhoneCopy::jobFailedToast(phonelink::stripDisplayControls(failed->bookTitle));
    }
  }
  if (text) announcer->announce(this, *text);
}

// ---- the widgets

void SettingsPhonePane::buildWidgets(const PhoneLinkState& state, const firewall::FirewallState& firewall,
                                     const QDateTime& now, bool undoVisible, const std::optional<QString>& notice) {
  if (title_) title_->setText(titleFor(state.view));

  // The band is replaced only if its text changed or its presence doesn't match the notice.
  // Otherwise each refresh would destroy the dismiss button and lose its focus.
  if (noticeShown_ != notice || !notice_->child() != !notice) {
    noticeShown_ = notice;
    QWidget* band = nullptr;
    if (notice) {
      band = new QWidget(notice_);
      auto* holder = new QVBoxLayout(band);
      holder->setContentsMargins(0, 0, 0, kNoticeGap);
      auto* dismiss = new kit::VnIconButton(kit::icons::close, PhoneCopy::dismiss, band);
      dismiss->setObjectName(QStringLiteral("phone-notice-dismiss"));
      dismiss->setButtonSize(kDismissButton);
      dismiss->setIconSize(kDismissIcon);
      // The button holds its own reference to the link, so its handler doesn't depend on the pane.
      auto link = link_;
      dismiss->setOnPressed([link] { link->dismissNotice(); });
      const VnType type(VnContext::vn(band));
      auto* inner = new PhoneBand(kit::makeStyledLabel(*notice, type.body(), band, true), kit::icons::info, true,
                                  {dismiss}, band);
      inner->setObjectName(QStringLiteral("phone-notice"));
      holder->addWidget(inner);
    }
    notice_->set(band);
  }

  // Said once, above whatever the pane shows: pairing, paired or not.
  if (state.pairingsEndAtClose != bool(keyring_->child())) {
    // This band has no text that varies with the state, so whether it exists is all that has to be
    // compared.
    QWidget* band = nullptr;
    if (state.pairingsEndAtClose) {
      band = new QWidget(keyring_);
      auto* holder = new QVBoxLayout(band);
      holder->setContentsMargins(0, 0, 0, kNoticeGap);
      holder->addWidget(makeKeyringBand(band));
    }
    keyring_->set(band);
  }

  BodyKind kind = BodyKind::pairing;
  switch (state.view) {
    case PairingView::closed: kind = state.paired ? BodyKind::paired : BodyKind::unpaired; break;
    case PairingView::starting: kind = BodyKind::busy; break;
    case PairingView::serverError: kind = BodyKind::problem; break;
    // The code, the comparison, finishing and the missing network share one body, so moving
    // between them updates the widget instead of replacing it.
    default: kind = BodyKind::pairing; break;
  }
  const int port = state.port.value_or(kDefaultPhonePort);
  // A body of the same kind stays and takes the new values in place, which preserves its focus
  // across the timer's builds. The unpaired, busy and problem bodies take no inputs and are left
  // as they are.
  if (kind == bodyKind_) {
    if (kind == BodyKind::paired && paired_) paired_->setInputs({state, firewall, now, undoVisible});
    if (kind == BodyKind::pairing && pairing_) pairing_->setInputs(state, firewall);
    return;
  }
  bodyKind_ = kind;
  // The old body is replaced at the end of this method. Both pointers are cleared first, so that a
  // later build can't pass inputs to a widget that is no longer shown.
  paired_ = nullptr;
  pairing_ = nullptr;
  QWidget* body = nullptr;
  switch (kind) {
    case BodyKind::paired: {
      PairedPhoneActions a;
      a.allowFirewall = [this] { allowFirewall(); };
      a.pairAgain = [this] { open(); };
      a.forget = [this] {
        // The name is read at the press and not captured, because this body stays in place over
        // many builds while the state moves on.
        const PhoneLinkState s = registry_.read(phonescreen::phoneLinkStateProvider);
        forget(s.paired ? s.paired->name : QString());
      };
      a.undo = [this] { undo(); };
      a.copyAddress = [this, port](QString address) { copyAddress(address, port); };
      a.stop = [this](QString id) { diagnostics::runDetached(link_->cancelPhoneJob(id)); };
      a.removePullPhone = [this](QString id) { diagnostics::runDetached(link_->removePullPhone(id)); };
      // The nodes belong to the pane, not to the view, so stopsChanged() can still ask which
      // button had the focus when its job disappears.
      a.stopFocus = [this](const QString& id) -> FocusNode& { return stopFocusFor(id); };
      paired_ = new PairedPhoneView(registry_, {state, firewall, now, undoVisible}, pairPairedFocus_, undoFocus_,
                                    std::move(a), body_);
      body = paired_;
      break;
    }
    case BodyKind::unpaired: body = new UnpairedPhoneView(registry_, pairFocus_, [this] { open(); }, body_); break;
    case BodyKind::busy: body = makePairingBusy(body_); break;
    case BodyKind::problem:
      body = makePairingProblemView(registry_, PhoneCopy::serverError(registry_.read(platform::vnPlatformProvider)),
                                    retryFocus_, [this] { cancel(); }, [this] { open(); }, body_);
      break;
    case BodyKind::pairing: {
      PairingActions a;
      a.allowFirewall = [this] { allowFirewall(); };
      a.cancel = [this] { cancel(); };
      a.newQrCode = [this] { link_->newQrCode(); };
      a.showLarger = [this] { larger(); };
      a.copyLink = [this] { copyLink(); };
      a.copyAddress = [this](QString address) {
        const PhoneLinkState s = registry_.read(phonescreen::phoneLinkStateProvider);
        copyAddress(address, s.port.value_or(kDefaultPhonePort));
      };
      a.match = [this] { diagnostics::runDetached(link_->confirmCodes()); };
      a.differ = [this] { link_->rejectCodes(); };
      a.moreTime = [this] { link_->extendCompare(); };
      pairing_ = new PairingViewBody(registry_, state, firewall, copyLinkFocus_, wifiFocus_, std::move(a), body_);
      body = pairing_;
      break;
    }
  }
  body_->set(body);
}

// ---- keys and theme

void SettingsPhonePane::keyPressEvent(QKeyEvent* event) {
  const PhoneLinkState state = registry_.read(phonescreen::phoneLinkStateProvider);
  // Escape is taken only while something is open. During the comparison it counts as the codes
  // differing, so leaving in doubt never confirms a phone. In the closed view the key goes on to
  // the base class.
  if (event->key() == Qt::Key_Escape && state.view != PairingView::closed) {
    event->accept();
    if (state.view == PairingView::comparing) {
      link_->rejectCodes();
    } else {
      cancel();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsPhonePane::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Without a body kind nothing has been built yet, so a palette change that arrives during
  // construction has nothing to redraw.
  if (event->type() != QEvent::PaletteChange || !bodyKind_) return;
  // A new theme: everything is drawn again in its colours.
  if (title_) kit::restyleLabel(title_, VnType(VnContext::vn(this)).paneTitle());
  // With the kind, the notice text and the sections cleared, build() finds everything different
  // and makes new widgets. Otherwise it would update the existing ones, which keep their old
  // colours. The last view and the spoken ids stay, so nothing is announced a second time.
  bodyKind_.reset();
  noticeShown_.reset();
  notice_->set(nullptr);
  keyring_->set(nullptr);
  build();
}

// ---- operations

void SettingsPhonePane::open() {
  // Trying again from the problem view also comes through here, and that attempt may open the
  // large page by itself again.
  autoLargeDone_ = false;
  diagnostics::runDetached(link_->openPairingView());
}

void SettingsPhonePane::cancel() { link_->closePairingView(); }

void SettingsPhonePane::copyAddress(const QString& address, int port) {
  link_->touch();
  QApplication::clipboard()->setText(addressText(address, port));
  kit::showVnToast(this, PhoneCopy::addressCopied);
}

void SettingsPhonePane::copyLink() {
  const std::optional<QString> link = link_->renewLink();
  // Without a renewed link the clipboard keeps its content and no toast claims a copy.
  if (!link) return;
  // The link carries the pairing token: it goes to the clipboard and nowhere else.
  QApplication::clipboard()->setText(*link);
  kit::showVnToast(this, PhoneCopy::linkCopied);
}

void SettingsPhonePane::larger() {
  link_->touch();
  if (!large_) large_ = LargeQrPage::show(registry_, this);
}

void SettingsPhonePane::undo() {
  // The coroutine takes what it needs as parameters, which are copied into its frame. Captures
  // would live in the temporary lambda, which is gone once this statement ends, while the
  // coroutine may still be waiting.
  diagnostics::runDetached([](std::shared_ptr<phonelink::PhoneLink> link, std::shared_ptr<bool> mounted,
                              QPointer<SettingsPhonePane> self) -> QCoro::Task<void> {
    const bool done = co_await link->undoPairing();
    // Both tests are needed: the flag falls at the start of this class's destructor, the guarded
    // pointer is cleared only later, in the base classes.
    if (!done && *mounted && self) showUndoTooLate(self);
  }(link_, mounted_, this));
}

void SettingsPhonePane::forget(const QString& phoneName) {
  // As in undo(), all values are parameters. The link has its own reference, so it remains usable
  // after the dialog has closed, even if the pane is gone.
  diagnostics::runDetached([](std::shared_ptr<phonelink::PhoneLink> link, QPointer<SettingsPhonePane> self,
                              QString name, platform::VnPlatform platform) -> QCoro::Task<void> {
    auto* dialog = new ForgetPhoneDialog(name, platform, self);
    const std::optional<bool> answer = co_await libraryscreen::showLibraryDialog(self, dialog);
    // Dismissed or cancelled: nothing is forgotten.
    if (answer == true) co_await link->forgetPhone();
  }(link_, this, phoneName, registry_.read(platform::vnPlatformProvider)));
}

void SettingsPhonePane::allowFirewall() {
  link_->touch();
  const PhoneLinkState state = registry_.read(phonescreen::phoneLinkStateProvider);
  diagnostics::runDetached(registry_.notifier(firewall::windowsFirewallStateProvider)->allow(state.host));
}

// The check waits a frame because build() asks for it and also watches the firewall state. A
// change of that state made at once could start a second build inside the first.
void SettingsPhonePane::checkFirewall(const std::optional<QString>& address) {
  afterFrame(registry_, this, [this, address] {
    diagnostics::runDetached(registry_.notifier(firewall::windowsFirewallStateProvider)->check(address));
  });
}

}  // namespace vn::phone
