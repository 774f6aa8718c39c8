// The pages of the shell grabbed in the dark and the light theme, and again
// right after a switch of theme: each text on screen must stand out from what
// lies behind it, measured on the grab's own pixels.
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <cmath>
#include <map>
#include <typeinfo>

#include "desktop/features/insights/cards/count_up_text.h"
#include "desktop/shell/title_bar.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "tests/desktop/shell/shell_fixture.h"
#include "tests/support/wait_until.h"

namespace vn::shell::test {
namespace {

using state::BookRoute;
using state::BookTab;
using state::Destination;

// Below this the text is as good as the background's colour; the palettes'
// faintest text keeps about 3 to 1 on their surfaces.
constexpr double kLeast = 2.2;

double luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most common colour of the area is its background; the pixel that
// differs most from it is the text's. Their contrast, or none for an area
// with nothing to measure.
std::optional<double> textContrast(const QImage& shot, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
  if (counts.empty()) return std::nullopt;
  QRgb background = counts.begin()->first;
  for (const auto& [c, n] : counts)
    if (n > counts[background]) background = c;
  double best = 1;
  for (const auto& [c, n] : counts) best = std::max(best, contrast(background, c));
  return best;
}

struct Text {
  QWidget* widget;
  QString text;
};

// The texts a user sees: labels, one-line and clamped texts, counted-up
// numbers, and the placeholder of an empty field.
std::vector<Text> shownTexts(QWidget* root) {
  std::vector<Text> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->visibleRegion().isEmpty()) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->pixmap().isNull() ? label->text() : QString();
    if (auto* field = qobject_cast<QLineEdit*>(w)) text = field->text().isEmpty() ? field->placeholderText() : field->text();
    if (dynamic_cast<kit::VnEllipsisText*>(w)) text = w->accessibleName();
    if (auto* clamped = dynamic_cast<kit::VnClampedText*>(w)) text = clamped->text();
    if (auto* number = dynamic_cast<insightsscreen::CountUpText*>(w)) text = number->finalText();
    if (!text.trimmed().isEmpty()) out.push_back({w, text});
  }
  return out;
}

// Waits until the texts on screen stay the same from one look to the next,
// and nothing is still fading in.
void settle(ShellHarness& h) {
  QStringList last;
  vn::test::waitUntil([&] {
    // A fade at rest (whole and in place) stays installed on some widgets,
    // the dock's among them; only one part-way counts as still fading.
    for (QWidget* w : h.window->findChildren<QWidget*>()) {
      const auto* fade = dynamic_cast<kit::OffsetFadeEffect*>(w->graphicsEffect());
      if (fade && w->isVisible() && (fade->opacity() < 1 || fade->offsetY() != 0)) return false;
    }
    QStringList now;
    for (const Text& t : shownTexts(h.window.get())) now << t.text;
    const bool same = now == last && !now.isEmpty();
    last = now;
    return same;
  });
}

// The window's pixels as they were last put on screen.
QImage onScreen(QWidget* window) {
  QCoreApplication::processEvents();
  return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Each shown text with too little contrast, named for the failure message.
QStringList faintTexts(ShellHarness& h, const char* where) {
  settle(h);
  const QImage shot = onScreen(h.window.get());
  QStringList faint;
  int measured = 0;
  for (const Text& t : shownTexts(h.window.get())) {
    const QRect area = t.widget->visibleRegion().boundingRect().translated(t.widget->mapTo(h.window.get(), QPoint(0, 0)))
                       & shot.rect();
    if (area.width() < 4 || area.height() < 6) continue;
    const std::optional<double> ratio = textContrast(shot, area);
    if (!ratio) continue;
    ++measured;
    if (*ratio < kLeast) {
      const QString name = t.widget->objectName().isEmpty() ? QString::fromLatin1(typeid(*t.widget).name())
                                                            : t.widget->objectName();
      faint << QStringLiteral("%1: \"%2\" (%3) %4:1")
                   .arg(QString::fromLatin1(where), t.text.left(40), name)
                   .arg(*ratio, 0, 'f', 2);
    }
  }
  EXPECT_GT(measured, 3) << where << ": texts were measured";
  return faint;
}

void visit(ShellHarness& h, const char* where) {
  if (QString(where) == "book") {
    h.nav()->push(BookRoute{"pride-and-prejudice", BookTab::chapters});
    return;
  }
  const std::map<QString, Destination> pages{{"home", Destination::home},
                                             {"library", Destination::library},
                                             {"discover", Destination::discover},
                                             {"insights", Destination::insights}};
  h.nav()->go(pages.at(where));
}

constexpr const char* kPages[] = {"home", "library", "discover", "insights", "book"};

class ContrastTest : public ShellFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ContrastTest, EveryPagesTextsStandOutFromTheirBackground) {
  palette = GetParam() ? &desktoptheme::VnPalette::dark() : &desktoptheme::VnPalette::light();
  build();
  QStringList faint;
  for (const char* page : kPages) {
    visit(*this, page);
    faint << faintTexts(*this, page);
  }
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

TEST_P(ContrastTest, ASwitchOfThemeReachesThePagesAlreadyBuilt) {
  // Start in the other theme, see every page, then switch.
  palette = GetParam() ? &desktoptheme::VnPalette::light() : &desktoptheme::VnPalette::dark();
  build();
  for (const char* page : kPages) {
    visit(*this, page);
    settle(*this);
  }
  desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(GetParam() ? desktoptheme::VnPalette::dark()
                                                                                     : desktoptheme::VnPalette::light()));
  QStringList faint = faintTexts(*this, "book, just after the switch");
  for (const char* page : kPages) {
    visit(*this, page);
    faint << faintTexts(*this, page);
  }
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

// A switch made while a page is on screen: the page is not built again by a
// visit, each of its texts takes the new theme where it stands.
TEST_P(ContrastTest, ASwitchOfThemeReachesThePageOnScreen) {
  const desktoptheme::VnPalette& after = GetParam() ? desktoptheme::VnPalette::dark() : desktoptheme::VnPalette::light();
  QStringList faint;
  for (const char* page : kPages) {
    // A fresh window each time: the window goes before its registry.
    window.reset();
    registry.reset();
    palette = GetParam() ? &desktoptheme::VnPalette::light() : &desktoptheme::VnPalette::dark();
    build();
    visit(*this, page);
    settle(*this);
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(after));
    // Colours that ease to the new theme get there; one that never does is reported.
    QStringList now;
    vn::test::waitUntil([&] {
      now = faintTexts(*this, page);
      return now.isEmpty();
    }, std::chrono::seconds(3));
    faint << now;
  }
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

// The window's own chrome draws its texts itself: the title bar, the
// sidebar's rows and the dock. After a switch each lies on the new theme's
// colour and its text stands out from it.
TEST_P(ContrastTest, ASwitchOfThemeReachesTheWindowsOwnParts) {
  const desktoptheme::VnPalette& after = GetParam() ? desktoptheme::VnPalette::dark() : desktoptheme::VnPalette::light();
  palette = GetParam() ? &desktoptheme::VnPalette::light() : &desktoptheme::VnPalette::dark();
  build();
  visit(*this, "home");
  settle(*this);
  desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(after));
  settle(*this);
  // What the window shows, not a fresh drawing of it: a part that is not
  // drawn again after the switch keeps the old theme's pixels here.
  const QImage shot = onScreen(window.get());
  struct Part {
    QWidget* widget;
    QRect area;  // in the widget
    QColor behind;
  };
  std::vector<Part> parts;
  auto* bar = find<VnTitleBar>("title-bar");
  ASSERT_NE(bar, nullptr);
  parts.push_back({bar, QRect(int(bar->titleLeft()), 0, 70, bar->height()), after.canvas});
  for (const char* key : {"sidebar-home", "sidebar-library", "sidebar-discover", "sidebar-insights", "sidebar-settings",
                          "add-audiobook"}) {
    QWidget* row = shown(key);
    ASSERT_NE(row, nullptr) << key;
    parts.push_back({row, row->rect(), QColor()});
  }
  QStringList faint;
  for (const Part& part : parts) {
    const QRect area = QRect(part.widget->mapTo(window.get(), part.area.topLeft()), part.area.size()) & shot.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
    QRgb background = counts.begin()->first;
    for (const auto& [c, n] : counts)
      if (n > counts[background]) background = c;
    const QString name = part.widget->objectName();
    if (part.behind.isValid() && QColor(background) != part.behind)
      faint << QStringLiteral("%1 lies on %2, not the theme's %3").arg(name, QColor(background).name(), part.behind.name());
    const double ratio = textContrast(shot, area).value_or(1);
    if (ratio < kLeast) faint << QStringLiteral("%1: %2:1").arg(name).arg(ratio, 0, 'f', 2);
  }
  // The sidebar's panel itself is drawn in the new surface colour.
  QWidget* sidebar = find<QWidget>("sidebar");
  ASSERT_NE(sidebar, nullptr);
  const QPoint inside = sidebar->mapTo(window.get(), QPoint(sidebar->width() / 2, sidebar->height() - 40));
  if (QColor(shot.pixel(inside)) != after.surface)
    faint << QStringLiteral("sidebar panel is %1, not %2").arg(QColor(shot.pixel(inside)).name(), after.surface.name());
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, ContrastTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace vn::shell::test
