// What the phone screen tests share: the demo phone link made to publish any
// state and raise events, a firewall state the test sets, a clock it moves,
// a recording announcer, a themed window, and lookups of keyed widgets.
#pragma once

#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "tests/support/recording_announcer/recording_announcer.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"
#include "shared/theme/display_settings.h"
#include "tests/support/await_task.h"
#include "tests/support/recording_announcer/recording_announcer.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vn::phone::testing {

using phonelink::PairingView;
using phonelink::PhoneLinkState;

// The demo link, with events on request and every published state kept.
class ScriptedLink final : public phonelink::MockPhoneLink {
 public:
  void fire(phonelink::PhoneLinkEvent event) { emitEvent(std::move(event)); }
};

// The firewall state as the test sets it; every check or allow asks its
// service once, which the test counts.
class TestFirewall final : public firewall::WindowsFirewallController {
 public:
  explicit TestFirewall(int* asked)
      : WindowsFirewallController([asked]() -> std::shared_ptr<firewall::FirewallService> {
          ++*asked;
          return nullptr;
        }) {}
  void put(firewall::FirewallState state) { setState(std::move(state)); }
};

inline firewall::FirewallState blockedFirewall(bool allowing = false) {
  return {{firewall::FirewallVerdict::blocked, firewall::NetworkCategory::private_}, allowing};
}

class PhoneScreenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    window.reset();
    registry.reset();
  }

  // The registry and a window of `size` in the light or dark theme.
  void start(platform::VnPlatform platform = platform::VnPlatform::windows, bool dark = false, QSize size = {900, 900}) {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        phonelink::phoneLinkProvider.overrideWith(
            [this](services::Ref&) -> std::shared_ptr<phonelink::PhoneLink> { return link; }),
        firewall::windowsFirewallStateProvider.overrideWith([this](services::Ref&) { return firewall; }),
        platform::vnPlatformProvider.overrideWithValue(platform),
        repositories::clockProvider.overrideWithValue(repositories::Clock([this] { return now; })),
        kit::announcerProvider.overrideWithValue(std::shared_ptr<kit::Announcer>(announcer)),
    });
    window = std::make_unique<QWidget>();
    // As the program's root view: toasts find the registry's announcer.
    services::ProviderScope::attach(window.get(), registry.get());
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(dark ? desktoptheme::VnPalette::dark()
                                                                               : desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(window.get(), {true, false});
    window->resize(size);
  }

  // Shown and active, so focus and keys behave as on a desktop.
  void showWindow() {
    window->show();
    QApplication::setActiveWindow(window.get());
    settle();
  }

  // Publishes and waits until the screens had it.
  void publish(PhoneLinkState state) {
    link->debugSet(std::move(state));
    settle();
  }
  // Lets queued deliveries and after-frame work run.
  static void settle() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  template <class T = QWidget>
  T* find(const QString& key) const {
    return window->findChild<T*>(key);
  }
  // The keyed widget, when it is shown.
  QWidget* shown(const QString& key) const {
    for (QWidget* w : window->findChildren<QWidget*>(key)) {
      if (w->isVisibleTo(window.get())) return w;
    }
    return nullptr;
  }
  QString textOf(const QString& key) const {
    auto* label = qobject_cast<QLabel*>(shown(key));
    return label ? label->text() : QStringLiteral("<none>");
  }
  void press(const QString& key) {
    auto* p = dynamic_cast<kit::VnPressable*>(shown(key));
    ASSERT_NE(p, nullptr) << key.toStdString();
    p->activate();
    settle();
  }
  // The widget as a picture, kept in VN_TEST_GRABS when that names a folder
  // (and encoded as PNG only then: nobody looks at it otherwise).
  QImage grab(QWidget* w, const QString& name) {
    const QImage image = w->grab().toImage();
    const QString folder = qEnvironmentVariable("VN_TEST_GRABS");
    if (!folder.isEmpty()) {
      QDir().mkpath(folder);
      image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
  }

  static PhoneLinkState paired(const QString& name = QStringLiteral("Ann's Pixel")) {
    PhoneLinkState s;
    s.ready = true;
    s.paired = phonelink::PairedPhoneSummary{QStringLiteral("phone-1"), QStringLiteral("1.4.0"), name,
                                             QStringLiteral("android"),
                                             QDateTime(QDate(2026, 4, 2), QTime(9, 0), Qt::UTC), std::nullopt};
    return s;
  }

  QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
  std::shared_ptr<ScriptedLink> link = std::make_shared<ScriptedLink>();
  int firewallAsked = 0;
  std::shared_ptr<TestFirewall> firewall = std::make_shared<TestFirewall>(&firewallAsked);
  std::shared_ptr<vn::test::RecordingAnnouncer> announcer = std::make_shared<vn::test::RecordingAnnouncer>();
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;

 private:
};

}  // namespace vn::phone::testing
