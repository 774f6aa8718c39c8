// A window with the real shell on a demo registry: a lifecycle and a clock the
// test sets, the light theme, motion off unless a test turns it on.
#pragma once

#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "desktop/data/insights/insights_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/shell/app_shell.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "shared/core/lifecycle/app_lifecycle.h"
#include "shared/core/services/registry.h"
#include "shared/features/insights/mock_insights_repository.h"
#include "shared/theme/display_settings.h"

namespace vn::shell::test {

// The window and its registry; destroyed in that order.
struct ShellHarness {
  std::shared_ptr<lifecycle::ManualAppLifecycle> lifecycle = std::make_shared<lifecycle::ManualAppLifecycle>();
  QDateTime now{QDate(2026, 3, 2), QTime(10, 0)};
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;
  AppShell* shell = nullptr;
  // The theme the window starts in.
  const desktoptheme::VnPalette* palette = &desktoptheme::VnPalette::light();

  void build(std::vector<services::Override> extra = {}, QSize size = {1440, 900}, bool motion = false) {
    std::vector<services::Override> overrides{
        lifecycle::appLifecycleProvider.overrideWithValue(lifecycle),
        repositories::clockProvider.overrideWithValue([this] { return now; }),
        repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0)),
        // The reader reads its theme, layout and appearance from the store, as the real app does.
        prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory()),
        // The add dialog's pickers answer "cancelled" at once instead of opening a system dialog.
        importsettings::audiobookFilesPickerProvider.overrideWithValue(
            importsettings::FilesPicker([]() -> QCoro::Task<QStringList> { co_return QStringList{}; })),
        importsettings::folderPickerProvider.overrideWithValue(
            importsettings::PathPicker([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; })),
        // The demo's insights with a short history: these cases look at routes and layers, not at
        // figures, and the full one writes 1,800 sessions whenever Insights or the badges open.
        insights::insightsRepositoryProvider.overrideWith(
            [](services::Ref& ref) -> std::shared_ptr<insights::InsightsRepository> {
              auto demo = std::make_shared<insights::MockInsightsRepository>(insights::MockInsightsScenario::sparse,
                                                                             insights::insightsConfig(ref));
              ref.onDispose([demo] { demo->dispose(); });
              return demo;
            }),
    };
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    registry = std::make_unique<services::Registry>(std::move(overrides));
    window = std::make_unique<QWidget>();
    services::ProviderScope::attach(window.get(), registry.get());
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(*palette));
    theme::provideDisplaySettings(window.get(), {!motion, false});
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new AppShell(*registry, window.get());
    layout->addWidget(shell);
    window->resize(size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The window asks the platform to be active, so its focus stays put.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QApplication::processEvents();
  }

  ~ShellHarness() {
    window.reset();
    registry.reset();
  }

  std::shared_ptr<state::NavigationNotifier> nav() { return registry->notifier(state::navigationProvider); }
  std::shared_ptr<state::ModalNotifier> modal() { return registry->notifier(state::modalProvider); }
  state::ModalState modalState() { return registry->read(state::modalProvider); }
  const state::AppRoute& top() { return nav()->top(); }
  std::shared_ptr<repositories::NowPlayingController> controller() {
    return registry->read(repositories::nowPlayingControllerProvider);
  }
  // Where Qt sends keys: the focused widget, else the window.
  QWidget* keyTarget() {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : window.get();
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyTarget(), key, modifiers);
    QApplication::processEvents();
  }
  template <class W>
  W* find(const char* key) {
    return window->findChild<W*>(QString::fromLatin1(key));
  }
  // The first shown widget of that key (the sidebar keeps both its layouts).
  QWidget* shown(const char* key) {
    for (QWidget* w : window->findChildren<QWidget*>(QString::fromLatin1(key))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
};

struct ShellFixture : ::testing::Test, ShellHarness {};

// The descendants of `root` of class T (most of the app's views have no meta-object).
template <class T>
std::vector<T*> descendants(const QObject* root) {
  std::vector<T*> out;
  for (QObject* o : root->findChildren<QObject*>()) {
    if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
  }
  return out;
}

template <class Request>
bool isOpen(const state::ModalState& state) {
  return state && std::holds_alternative<Request>(*state);
}

}  // namespace vn::shell::test
