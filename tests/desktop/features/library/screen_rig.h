// A window on a demo registry for the library and home screens: the light
// theme, motion off, the demo library without delays, a preference store in
// memory unless a test gives one.
#pragma once

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/registry.h"
#include "shared/theme/display_settings.h"
#include "tests/support/wait_until.h"

namespace vn::test {

// A library whose home feed the test feeds by hand.
class HandFedLibrary : public repositories::LibraryRepository {
 public:
  std::shared_ptr<services::ValueStream<repositories::HomeFeed>> feed =
      std::make_shared<services::ValueStream<repositories::HomeFeed>>();
  std::shared_ptr<services::ValueStream<repositories::HomeFeed>> watchHomeFeed() override { return feed; }
  std::shared_ptr<services::ValueStream<repositories::Book>> watchBook(const QString&) override {
    return std::make_shared<services::ValueStream<repositories::Book>>();
  }
  QCoro::Task<std::vector<repositories::Chapter>> chapters(QString) override { co_return {}; }
};

struct ScreenRig {
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;
  // The preference store the registry is given; set before build() to seed it.
  std::shared_ptr<prefs::PreferenceStore> prefs = prefs::PreferenceStore::inMemory();

  void build(std::vector<services::Override> extra = {}, QSize size = {1280, 900}) {
    std::vector<services::Override> overrides{
        repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0)),
        prefs::sharedPrefsProvider.overrideWithValue(prefs),
    };
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    registry = std::make_unique<services::Registry>(std::move(overrides));
    window = std::make_unique<QWidget>();
    services::ProviderScope::attach(window.get(), registry.get());
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(window.get(), {true, false});
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->resize(size);
  }
  // Motion on or off for the whole window from now on (off after build()).
  void setMotion(bool on) { theme::provideDisplaySettings(window.get(), {!on, false}); }
  // Puts `content` in the window and shows it.
  template <class W>
  W* show(W* content) {
    window->layout()->addWidget(content);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    return content;
  }
  template <class W = QWidget>
  W* find(const QString& key) const {
    return window->findChild<W*>(key);
  }
  // The widget of that key that is shown, if any.
  QWidget* shown(const QString& key) const {
    for (QWidget* w : window->findChildren<QWidget*>(key)) {
      if (w->isVisibleTo(window.get())) return w;
    }
    return nullptr;
  }
  // The texts of the labels of that key that are shown, in tree order.
  QStringList texts(const QString& key) const {
    QStringList out;
    for (auto* l : window->findChildren<QLabel*>(key)) {
      if (l->isVisibleTo(window.get())) out << l->text();
    }
    return out;
  }
  // The pixels of `area` that nothing paints: the window drawn over a colour
  // no screen uses.
  int unpaintedPixels(QWidget* area) const {
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    {
      QPainter painter(&image);
      window->render(&painter);
    }
    const QRect r = QRect(area->mapTo(window.get(), QPoint(0, 0)), area->size()) & image.rect();
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) count += image.pixel(x, y) == QColor(Qt::magenta).rgb();
    }
    return count;
  }
  ~ScreenRig() {
    window.reset();
    registry.reset();
  }
};

// The descendants of `root` of class T (most of the app's views have no meta-object).
template <class T>
std::vector<T*> descendants(const QObject* root) {
  std::vector<T*> out;
  for (QObject* o : root->findChildren<QObject*>()) {
    if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
  }
  return out;
}

// The share of a widget's grabbed pixels whose colour has no saturation to speak of.
inline double greyShare(const QImage& image) {
  int grey = 0, counted = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() == 0) continue;
      ++counted;
      if (std::abs(c.red() - c.green()) <= 3 && std::abs(c.green() - c.blue()) <= 3) ++grey;
    }
  }
  return counted == 0 ? 0 : double(grey) / counted;
}

}  // namespace vn::test
