// Phone events as toasts.
#include "desktop/features/phone/toasts/phone_toast_host.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/features/phone/parts/named_text.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_speech.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QPointer>

#include <chrono>

namespace vn::phone {

using phonescreen::PhoneCopy;
using sync::WireJobErrorCode;

namespace {

// Turns phone link events into toasts, at most one for each event. The constructor takes the link,
// the speech state and the clock from the registry and connects the link's signal to show(), which
// picks text and options by the event's type. A pairing toast can carry an action that leads to
// undo(), which asks the link and falls back to showUndoTooLate() when the link declines. The pane
// count is read at each event and decides whether a toast is announced and whether a pairing gets
// one.
constexpr qint64 kUndoActionFromMs = 1000;

// A book's title from a phone, without display controls, takes at most one
// line of the toast.
QString toastBookTitle(QWidget* context, const QString& title) {
  const QFont font = desktoptheme::VnType(desktoptheme::VnContext::vn(context)).bodyStrong().font();
  // The display controls are removed before the fitting, so the width is measured on the text that
  // is really shown.
  return fitNameInLine({{}, phonelink::stripDisplayControls(title), {}}, font, font, kit::vnToastTitleWidth());
}

}  // namespace

void showUndoTooLate(QWidget* context) {
  kit::VnToastOptions options;
  options.tone = kit::VnToastTone::info;
  kit::showVnToast(context, PhoneCopy::undoTooLate, options);
}

PhoneToastHost::PhoneToastHost(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("phone-toast-host"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  link_ = registry_.read(phonelink::phoneLinkProvider);
  speech_ = registry_.read(phonescreen::phoneSpeechProvider);
  now_ = registry_.read(repositories::clockProvider);
  // With this as the context object the connection ends with the host, so the lambda cannot run on
  // a destroyed one.
  connect(link_.get(), &phonelink::PhoneLink::happened, this,
          [this](const phonelink::PhoneLinkEvent& event) { show(event); });
}

void PhoneToastHost::show(const phonelink::PhoneLinkEvent& event) {
  // With a phone pane on screen the pane speaks; toasts stay silent.
  const bool announce = speech_->panes() < 1;
  kit::VnToastOptions options;
  options.announce = announce;
  if (const auto* paired = std::get_if<phonelink::PhonePaired>(&event)) {
    // The pane shows and speaks the pairing and its undo itself.
    if (!announce) return;
    // With 30 seconds left this is 30000, and the toast stays for just that long, so its action
    // goes when the undo does. At 999 or below, also when the time has passed and the value is
    // negative, the toast comes without an action and keeps its default duration.
    const qint64 remaining = now_().msecsTo(paired->undoUntil);
    if (remaining >= kUndoActionFromMs) {
      options.actionLabel = PhoneCopy::pairedToastAction;
      options.onAction = [this] { undo(); };
      options.duration = std::chrono::milliseconds(remaining);
    }
    kit::showVnToast(this, PhoneCopy::pairedToast(paired->phoneName), options);
  } else if (const auto* unpaired = std::get_if<phonelink::PhoneUnpaired>(&event)) {
    kit::showVnToast(this, PhoneCopy::unpairedToast(unpaired->phoneName, registry_.read(platform::vnPlatformProvider)),
                     options);
  } else if (const auto* ready = std::get_if<phonelink::PhoneJobReady>(&event)) {
    kit::showVnToast(this, PhoneCopy::jobReadyToast(toastBookTitle(this, ready->bookTitle)), options);
  } else if (const auto* failed = std::get_if<phonelink::PhoneJobFailed>(&event)) {
    // Stopped or deleted on this computer: the user did it here.
    if (failed->code == WireJobErrorCode::cancelledOnPc || failed->code == WireJobErrorCode::bookDeletedOnPc) return;
    options.error = true;
    kit::showVnToast(this, PhoneCopy::jobFailedToast(toastBookTitle(this, failed->bookTitle)), options);
  }
}

void PhoneToastHost::undo() {
  // The lambda captures nothing: its parameters are copied into the coroutine and live through the
  // wait, while captures would go with the temporary lambda. The shared pointer keeps the link
  // alive, and the QPointer turns null if the host is destroyed meanwhile.
  diagnostics::runDetached([](std::shared_ptr<phonelink::PhoneLink> link, QPointer<PhoneToastHost> self) -> QCoro::Task<void> {
    const bool done = co_await link->undoPairing();
    // A done undo brings its own "no longer paired" toast.
    if (!done && self) showUndoTooLate(self);
  }(link_, this));
}

}  // namespace vn::phone
