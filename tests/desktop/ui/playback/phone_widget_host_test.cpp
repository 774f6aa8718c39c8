// The host of a shared phone view: the phone theme follows the desktop's
// brightness, and a change of brightness fades from the old look to the new.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>

#include "desktop/ui/playback/phone_widget_host.h"
#include "desktop/theme/vn_context.h"
#include "shared/theme/display_settings.h"
#include "shared/theme/vn_colors.h"

namespace vn::playback {
namespace {

// Fills itself with the shared view's surface colour.
class Swatch final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The colour is looked up at each paint, so the pixels show whichever theme the host provides at
  // that moment.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), theme::VnColorsX::vn(this).surfaceAlt);
  }
};

struct HostRig {
  QWidget window;
  PhoneWidgetHost* host = nullptr;
  explicit HostRig(bool reduced) {
    // Theme and display settings are in place before the host is made, so it starts out light and
    // with the motion setting under test.
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    theme::provideDisplaySettings(&window, {reduced, false});
    host = new PhoneWidgetHost(nullptr, &window);
    host->setChild(new Swatch);
    host->setGeometry(0, 0, 120, 60);
    window.resize(120, 60);
    window.show();
    QApplication::processEvents();
  }
  void goDark() {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
    QApplication::processEvents();
  }
  QRgb middle() { return window.grab().toImage().pixel(60, 30); }
};

TEST(PhoneWidgetHostTest, ABrightnessChangeFadesFromTheOldLookOver200Ms) {
  HostRig r(false);
  const QRgb light = theme::AppTheme::light().colors.surfaceAlt.rgb();
  const QRgb dark = theme::AppTheme::dark().colors.surfaceAlt.rgb();
  ASSERT_NE(light, dark);
  EXPECT_EQ(r.middle(), light);
  r.goDark();
  EXPECT_TRUE(r.host->dark());
  QVariantAnimation* fade = r.host->themeFade();
  ASSERT_EQ(fade->duration(), 200);
  // Pausing keeps real time from moving the fade between setting a step and reading the pixel. Qt
  // warns when a stopped animation is paused, hence the check.
  if (fade->state() == QAbstractAnimation::Running) fade->pause();
  struct Step {
    int ms;
    // A colour from QColor::rgb() has full alpha and is never 0, so 0 is free to serve as the
    // marker.
    QRgb expected;  // 0: between the two
  };
  for (const Step& s : {Step{0, light}, Step{100, 0}, Step{200, dark}}) {
    SCOPED_TRACE(s.ms);
    // Setting the time by hand makes the steps exact; at 200, the full duration, Qt also stops the
    // animation.
    fade->setCurrentTime(s.ms);
    QApplication::processEvents();
    const QRgb seen = r.middle();
    if (s.expected) {
      EXPECT_EQ(seen, s.expected);
    } else {
      EXPECT_NE(seen, light);
      EXPECT_NE(seen, dark);
    }
  }
}

TEST(PhoneWidgetHostTest, UnderReducedMotionTheNewLookIsThereAtOnce) {
  HostRig r(true);
  r.goDark();
  EXPECT_TRUE(r.host->dark());
  // No time is stepped here: the dark colour must be there after one round of events, without a
  // fade running.
  EXPECT_NE(r.host->themeFade()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(r.middle(), theme::AppTheme::dark().colors.surfaceAlt.rgb());
}

}  // namespace
}  // namespace vn::playback
