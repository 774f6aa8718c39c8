// The phone bands, the problem view and the busy ring.
#include "desktop/features/phone/parts/phone_bands.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/features/phone/parts/open_windows_settings.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_focus.h"
#include "desktop/features/phone/parts/phone_frames.h"
#include "desktop/features/updates/about_version_row.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonescreen::PhoneCopy;

namespace {

// Builds the message bands of the phone screens and the two views around pairing, one for a start
// that failed and one for a start under way. Each make function returns a widget tree under the
// given parent, and what it shows is settled at that call, so a changed state needs a new view.
// The bands all go through PhoneBand, which lays out icon, content and buttons in one row and
// paints the tint behind them. Actions arrive as callbacks or are read from the registry.
constexpr int kPadX = 14;
constexpr int kPadY = 10;
constexpr int kIconGap = 10;
constexpr int kTrailingGap = 8;
constexpr int kBandButtonsGap = 12;
constexpr int kProblemGap = 16;
constexpr qreal kBusyRing = 24;
constexpr qreal kBandRingStroke = 2;
// How long a start goes before the busy view says what it waits for.
constexpr std::chrono::milliseconds kBusyTextAfter{1000};
constexpr char kLocalNetworkPage[] = "x-apple.systempreferences:com.apple.preference.security?Privacy_LocalNetwork";

// Left out of what screen readers see, since the band already speaks its content's words. The
// colour is looked up at each paint, not stored.
class BandIcon final : public QWidget {
 public:
  BandIcon(kit::VnIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
    setFixedSize(static_cast<int>(PhoneBand::kIcon), static_cast<int>(PhoneBand::kIcon));
    kit::excludeSemantics(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, icon_, rect(), PhoneBand::kIcon, VnContext::vn(this).textPrimary);
  }

 private:
  kit::VnIcon icon_;
};

QLabel* bandText(const QString& text, QWidget* parent) {
  return kit::makeStyledLabel(text, VnType(VnContext::vn(parent)).body(), parent, true);
}

}  // namespace

// Takes content and the trailing widgets over as children, so they are deleted with the band;
// content must not be null. The spoken name is taken once, here: content's own accessible name if
// it has one, else its text if it is a label. A text set on the label later does not reach it.
PhoneBand::PhoneBand(QWidget* content, kit::VnIcon icon, bool liveRegion, std::vector<QWidget*> trailing, QWidget* parent)
    : QWidget(parent), content_(content), icon_(icon) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
  row->setSpacing(0);
  // A null icon leaves out the gap as well, so the content then starts right at the side padding.
  if (!icon.isNull()) {
    row->addWidget(new BandIcon(icon, this), 0, Qt::AlignVCenter);
    row->addSpacing(kIconGap);
  }
  content->setParent(this);
  // setParent hides a widget, even one that was visible before, so each child taken over has to be
  // shown again.
  content->show();
  // The content alone has a stretch factor, so spare width goes to it and the trailing widgets end
  // up at the right edge.
  row->addWidget(content, 1, Qt::AlignVCenter);
  for (QWidget* w : trailing) {
    row->addSpacing(kTrailingGap);
    w->setParent(this);
    w->show();
    row->addWidget(w, 0, Qt::AlignVCenter);
  }
  // The band speaks as one: its content's words.
  setAccessibleName(content->accessibleName().isEmpty() && qobject_cast<QLabel*>(content)
                        ? static_cast<QLabel*>(content)->text()
                        : content->accessibleName());
  kit::setSemanticRole(this, QAccessible::Grouping);
  if (liveRegion) kit::setLiveRegion(this);
}

void PhoneBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  kit::drawBox(p, rect(), kRadius, VnContext::vn(this).accentTint);
}

DividedBox::DividedBox(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {}

// Only repaints: the divider is drawn inside the box and takes no part in its layout, so switching
// it moves nothing.
void DividedBox::setDividerShown(bool shown) {
  shown_ = shown;
  update();
}

void DividedBox::paintEvent(QPaintEvent*) {
  if (!shown_) return;
  QPainter p(this);
  // The bottom line is the last pixel row inside the box: at a height of 40 it fills from y 39 to
  // 40.
  const qreal y = edge_ == Edge::top ? 0 : height() - 1;
  p.fillRect(QRectF(0, y, width(), 1), VnContext::vn(this).divider);
}

// allowing and allow matter on Windows alone; on other platforms both are dropped and a button, if
// there is one, opens the firewall settings program.
QWidget* makeFirewallBand(services::Registry& registry, bool allowing, std::function<void()> allow, QWidget* parent) {
  const platform::VnPlatform platform = registry.read(platform::vnPlatformProvider);
  std::vector<QWidget*> trailing;
  if (platform == platform::VnPlatform::windows) {
    auto* button = new kit::VnPrimaryButton(PhoneCopy::allow, parent);
    button->setObjectName(QStringLiteral("phone-firewall-allow"));
    button->setAction(std::move(allow));
    button->setBusy(allowing);
    trailing.push_back(button);
  } else if (const auto opener = registry.read(phonescreen::systemSettingsOpenerProvider);
             opener.available(desktopplatform::SettingsPage::firewall)) {
    auto* button = new kit::VnPrimaryButton(PhoneCopy::openFirewallSettings, parent);
    button->setObjectName(QStringLiteral("phone-firewall-settings"));
    // Captured by value, because the local opener is gone by the time the button is pressed.
    button->setAction([opener] { opener.open(desktopplatform::SettingsPage::firewall); });
    trailing.push_back(button);
  }
  auto* band = new PhoneBand(bandText(PhoneCopy::firewallBand(platform), parent), kit::icons::shield, true,
                             std::move(trailing), parent);
  band->setObjectName(QStringLiteral("phone-firewall"));
  return band;
}

QWidget* makeKeyringBand(QWidget* parent) {
  auto* band = new PhoneBand(bandText(PhoneCopy::pairingsEndAtClose, parent), kit::icons::info, false, {}, parent);
  band->setObjectName(QStringLiteral("phone-keyring"));
  return band;
}

QWidget* makeLocalNetworkBand(services::Registry& registry, QWidget* parent) {
  // The platform is tested first, so the local network state is not read outside macOS. Callers
  // must be ready for a null result.
  if (registry.read(platform::vnPlatformProvider) != platform::VnPlatform::macos ||
      registry.read(phonelink::localNetworkStateProvider) != phonelink::LocalNetworkState::denied) {
    return nullptr;
  }
  auto* open = new kit::VnPrimaryButton(PhoneCopy::openSystemSettings, parent);
  open->setObjectName(QStringLiteral("phone-local-network-open"));
  // The click handler keeps this pointer, so the registry must outlive the button.
  services::Registry* r = &registry;
  // The URL opener is read at the click, not when the band is built. It is passed to the coroutine
  // as a parameter instead of captured: parameters are kept in the coroutine's frame, while
  // captures would die with the temporary lambda at the first suspension.
  open->setAction([r] {
    // What the opener answers is not looked at.
    diagnostics::runDetached([](updates::UrlOpener opener) -> QCoro::Task<void> {
      co_await opener(QUrl(QString::fromLatin1(kLocalNetworkPage)));
    }(r->read(updates::urlOpenerProvider)));
  });
  auto* band = new PhoneBand(bandText(PhoneCopy::localNetworkBand, parent), kit::icons::wifiOff, true, {open}, parent);
  band->setObjectName(QStringLiteral("phone-local-network"));
  return band;
}

QWidget* makePairingProblemView(services::Registry& registry, const QString& message, FocusNode& retryFocus,
                                std::function<void()> cancel, std::function<void()> retry, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kProblemGap);
  auto* band = new PhoneBand(bandText(message, view), kit::icons::exclamation, true, {}, view);
  band->setObjectName(QStringLiteral("phone-problem"));
  column->addWidget(band);
  auto* buttons = new QWidget(view);
  auto* wrap = new kit::VnWrapLayout(kBandButtonsGap, kBandButtonsGap, buttons);
  wrap->setContentsMargins(0, 0, 0, 0);
  auto* again = new kit::VnPrimaryButton(PhoneCopy::tryAgain, buttons);
  again->setObjectName(QStringLiteral("phone-retry"));
  again->setAction(std::move(retry));
  wrap->addWidget(again);
  auto* stop = new kit::VnSecondaryButton(PhoneCopy::cancel, buttons);
  stop->setObjectName(QStringLiteral("phone-cancel"));
  stop->setAction(std::move(cancel));
  wrap->addWidget(stop);
  column->addWidget(buttons);
  retryFocus.attach(again);
  // Enter retries at once: the button has the focus from the first frame.
  QPointer<kit::VnPrimaryButton> target = again;
  // The view may be deleted before this callback runs; the QPointer is then null and the focus
  // stays where it is.
  afterFrame(registry, again, [target] {
    if (target) target->setFocus(Qt::OtherFocusReason);
  });
  return view;
}

QWidget* makePairingBusy(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("phone-busy"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  auto* ring = new kit::VnProgressRing(kBusyRing, kBandRingStroke, line);
  row->addWidget(ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
  // Opening pairing first reads this computer's pairing key from the
  // keyring, which may ask for a password in a window of its own: a start
  // that takes more than a moment says what it waits for.
  const auto& palette = VnContext::vn(parent);
  auto* waiting = kit::makeStyledLabel(PhoneCopy::waitingForKeyring, VnType(palette).body(), line, true);
  waiting->setObjectName(QStringLiteral("phone-busy-text"));
  // An explicit hide holds when the parent is shown later, so the text stays out of sight until
  // the timer shows it.
  waiting->hide();
  kit::setLiveRegion(waiting);
  row->addSpacing(kIconGap);
  row->addWidget(waiting, 1);
  // The label is also the timer's context object: if the line is deleted after 400 ms, say, the
  // timer never fires and the raw pointer is not used.
  QTimer::singleShot(kBusyTextAfter, waiting, [waiting] { waiting->show(); });
  return line;
}

}  // namespace vn::phone
