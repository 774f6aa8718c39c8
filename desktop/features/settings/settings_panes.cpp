// The reading profile, appearance, playback, library and about panes.
#include "desktop/features/settings/settings_panes.h"

#include "desktop/services/add/import_settings/import_settings.h"
#include "desktop/features/settings/licences_pane.h"
#include "desktop/features/transcription/transcription_settings_pane.h"
#include "desktop/features/updates/about_version_row.h"
#include "desktop/platform/system_brightness.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_fonts.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_radio.h"
#include "desktop/ui/kit/controls/vn_toggle.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vn::settingspanes {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using prefs::AccessibilityProfile;
using settings::AppSettings;
using settings::ReadingFont;
using settings::SettingsChanges;
using settings::ThemePreference;
using transcription::ChoiceCard;

namespace {

// The array order is the order of the cards on the pane. The loop in ReadingProfilePane::build
// counts to 3, so the bound there has to change with this list.
constexpr AccessibilityProfile kProfiles[] = {AccessibilityProfile::readingComprehension,
                                              AccessibilityProfile::dyslexia, AccessibilityProfile::vision};
const QString kSample = QStringLiteral("It is a truth universally acknowledged");

// The changes are applied to the settings the notifier passes in, not to the snapshot a pane took
// when it was built. A caller names one field, as in {.theme = value}, and the others come from
// the current settings.
void change(services::Registry& registry, SettingsChanges changes) {
  registry.notifier(settings::settingsProvider)->update([changes](AppSettings s) { return s.copyWith(changes); });
}

QWidget* header(const QString& title, const QString& subtitle, QWidget* parent) {
  auto* h = new kit::PaneHeader(title, subtitle, parent);
  return h;
}

// The switch has no default label, which lets the compiler warn when a profile is added without a
// text. The return below it covers a value outside the enum.
QString profileDescription(AccessibilityProfile p) {
  switch (p) {
    case AccessibilityProfile::readingComprehension:
      return QStringLiteral("Build focus, remember more, and make every listening session count.");
    case AccessibilityProfile::dyslexia: return QStringLiteral("Supportive fonts and spacing that reduce reading friction.");
    case AccessibilityProfile::vision: return QStringLiteral("Larger captions and stronger contrast that are easier to follow.");
  }
  return {};
}

kit::VnIcon profileIcon(AccessibilityProfile p) {
  switch (p) {
    case AccessibilityProfile::readingComprehension: return kit::icons::book;
    // Code points are used directly here: 0x201C is the left double quotation mark, and 0x25C9
    // below is a circle with a filled centre.
    case AccessibilityProfile::dyslexia: return kit::VnIcon{0x201C};
    case AccessibilityProfile::vision: return kit::VnIcon{0x25C9};
  }
  return kit::icons::book;
}

// The base style supplies everything but size, weight and family. The family is replaced last, so
// a font without a family name of its own keeps the one from the base style.
QFont fontFor(ReadingFont font, const theme::VnTextStyle& base, double size, int weight) {
  QFont f = base.withSize(size).withWeight(weight).font();
  const QString family = settings::readingFontFamily(font);
  // Segoe UI stands second as the fallback for a reading font that is not installed or lacks a
  // glyph.
  if (!family.isEmpty()) f.setFamilies({family, QStringLiteral("Segoe UI")});
  return f;
}

// A small picture of the window in a palette: background, sidebar strip, two bars.
class ThemePicture final : public QWidget {
 public:
  // The palette is copied into the widget, so the picture does not depend on the lifetime of the
  // caller's object.
  ThemePicture(const desktoptheme::VnPalette& palette, QWidget* parent) : QWidget(parent), palette_(palette) {
    setFixedHeight(64);
    // The picture covers part of a card that is itself the control. Letting mouse events pass
    // through means a click on the picture still reaches the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a one-pixel outline on the pixel grid; without it, antialiasing
    // would smear the line over two rows of pixels.
    kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, palette_.canvas, palette_.border);
    // The strip starts at 1 and is 2 shorter than the widget, so with a height of 64 it covers
    // rows 1 to 62 and leaves the border visible above and below.
    p.fillRect(QRectF(1, 1, 18, height() - 2), palette_.surface);
    p.fillRect(QRectF(30, 20, 54, 8), palette_.textPrimary);
    p.fillRect(QRectF(30, 34, 32, 6), palette_.accent);
  }

 private:
  desktoptheme::VnPalette palette_;
};

}  // namespace

// The walk follows the order of the type ramp and stops at the first installed family, so the
// credit names the font that the headings would pick first. The result depends on the machine and
// is worked out again at each call.
QString headingsCredit() {
  struct Licensed {
    const char* family;
    const char* licence;
  };
  // The heading families in the order the type ramp asks for them.
  static constexpr Licensed kLicences[] = {{"Tienne", "SIL Open Font License"}, {"Caladea", "Apache License 2.0"}};
  // With Tienne absent and Caladea installed, the first is skipped and the result is "Caladea,
  // Apache License 2.0".
  for (const QString& family : VnType::headingFamilies()) {
    if (!desktoptheme::familyAvailable(family)) continue;
    for (const Licensed& l : kLicences) {
      if (family == QLatin1String(l.family)) return family + QStringLiteral(", ") + QLatin1String(l.licence);
    }
    // An installed family that has no entry in the table is credited by name alone. Add a row to
    // the table when the ramp gains a family, or its licence will not be shown.
    return family;
  }
  return QStringLiteral("The system's serif font");
}

namespace {

// The colour and type come from the parent's theme context, so the parent has to be the card the
// mark sits in.
QWidget* tick(QWidget* parent) {
  auto* label = kit::makeStyledLabel(QString(QChar(0x2714)), VnType(VnContext::vn(parent)).bodyStrong().withColor(VnContext::vn(parent).accent), parent);
  return label;
}

}  // namespace

// The list order is the order of the radio buttons. The "(default)" label does not come from the
// position here but from settings::defaultFontFor, so a change of default has to be made in both
// places.
std::vector<ReadingFont> fontsOffered(AccessibilityProfile profile) {
  switch (profile) {
    case AccessibilityProfile::readingComprehension: return {ReadingFont::system, ReadingFont::lexend, ReadingFont::atkinson};
    case AccessibilityProfile::dyslexia:
      return {ReadingFont::openDyslexic, ReadingFont::lexend, ReadingFont::andika, ReadingFont::comicNeue};
    case AccessibilityProfile::vision: return {ReadingFont::atkinson, ReadingFont::lexend, ReadingFont::system};
  }
  return {};
}

// Rounding to two decimals comes before the limits. 44 gives 18.48 and is raised to 20, 52 gives
// 21.84, and 108 gives 45.36, just under the upper limit.
double previewSize(AccessibilityProfile profile) {
  double caption = 44;
  if (profile == AccessibilityProfile::dyslexia) caption = 52;
  if (profile == AccessibilityProfile::vision) caption = 108;
  return std::clamp(std::round(caption * 0.42 * 100) / 100, 20.0, 46.0);
}

QString formatSpeed(double speed) {
  // A fixed two decimals means there is a point in the text for every finite speed, so the loop
  // below stops there at the latest and cannot eat zeros of the whole part: 10.00 becomes "10."
  // and not "1". QString::number ignores the locale, so the separator is a full stop.
  QString text = QString::number(speed, 'f', 2);
  while (text.endsWith(u'0')) text.chop(1);
  // 1.00 has become "1." by now and loses the point; 1.50 is "1.5" and passes unchanged.
  if (text.endsWith(u'.')) text.chop(1);
  return text + QChar(0x00D7);
}

// ---- reading profile ----

ReadingProfilePane::ReadingProfilePane(services::Registry& registry, QWidget* parent) : RebuildingPane(registry, parent) {
  // The first build is started here because a virtual call from the base constructor would not
  // reach this class's build.
  rebuild();
}

void ReadingProfilePane::resizeEvent(QResizeEvent* event) {
  RebuildingPane::resizeEvent(event);
  // The threshold belongs to the row layout: at 560 the cards stand side by side, at 559 they are
  // stacked.
  const bool inRow = event->size().width() >= kCardsInRowFrom;
  // Widgets are recreated only when the width crosses the threshold. Without this test, each pixel
  // of a window drag would rebuild the pane.
  if (inRow == inRow_) return;
  // The flag has to be stored before the rebuild, since build reads it to place the cards. It also
  // makes a further resize on the same side of the threshold return early.
  inRow_ = inRow;
  rebuild();
}

void ReadingProfilePane::build(QVBoxLayout* column) {
  // The widget that owns the column is the parent for what is built here, so the new widgets
  // belong to it and are destroyed with it.
  QWidget* host = column->parentWidget();
  // This is a copy of the settings for one build. Callbacks that run later must not rely on it,
  // and they go through the notifier for current values.
  const AppSettings s = registry_.read(settings::settingsProvider);
  const VnType type(VnContext::vn(host));
  column->addWidget(header(QStringLiteral("Reading profile"),
                           QStringLiteral("A starting point, not a label. It sets fonts and display for read along, "
                                          "and you can change it any time."),
                           host));
  column->addSpacing(16);
  auto* cards = new QWidget(host);
  ChoiceCard::markGroup(cards, QStringLiteral("Reading profile"));
  auto* grid = new QGridLayout(cards);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(16);
  for (int i = 0; i < 3; ++i) {
    const AccessibilityProfile p = kProfiles[i];
    const QString label = prefs::labelOf(p);
    // The profile is captured by value, because the loop variable is gone when the card is
    // pressed. Pressing writes the profile alone; the fonts chosen for the other profiles stay
    // stored.
    auto* card = new ChoiceCard(s.profile == p, [this, p] { change(registry_, {.profile = p}); },
                                label + QStringLiteral(" reading profile"), cards);
    card->setObjectName(QStringLiteral("profile-") + prefs::idOf(p));
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(card);
    // The code point is 32 bits wide and converted as UCS-4, so an icon beyond U+FFFF becomes a
    // proper surrogate pair; a single QChar could not hold it.
    const char32_t glyph = profileIcon(p).codePoint;
    icon->setText(QString::fromUcs4(&glyph, 1));
    top->addWidget(icon);
    top->addStretch(1);
    if (s.profile == p) top->addWidget(tick(card));
    card->body()->addLayout(top);
    card->body()->addWidget(kit::makeStyledLabel(label, type.bodyLargeStrong(), card));
    auto* description = kit::makeStyledLabel(profileDescription(p), type.helper(), card, true);
    card->body()->addWidget(description);
    // The stretch takes up the spare height, which keeps the texts of the three cards aligned at
    // the top when their descriptions wrap to different lengths.
    card->body()->addStretch(1);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // In a row, the fixed height makes the cards equal and the column stretch of 1 makes them
    // share the width. Stacked, each card takes the height its text needs.
    if (inRow_) {
      card->setFixedHeight(176);
      grid->addWidget(card, 0, i);
      grid->setColumnStretch(i, 1);
    } else {
      grid->addWidget(card, i, 0);
    }
  }
  column->addWidget(cards);

  auto* fonts = new QWidget(host);
  fonts->setObjectName(QStringLiteral("reading-fonts"));
  auto* list = new QVBoxLayout(fonts);
  list->setContentsMargins(0, 8, 0, 0);
  auto* group = new QButtonGroup(fonts);
  // The font is stored per profile, so the checked button follows the selected profile and changes
  // when another card is chosen.
  const ReadingFont current = s.fontFor(s.profile);
  const ReadingFont fallback = settings::defaultFontFor(s.profile);
  for (ReadingFont font : fontsOffered(s.profile)) {
    auto* row = new QHBoxLayout;
    QString name = settings::readingFontName(font);
    if (font == fallback) name += QStringLiteral(" (default)");
    auto* radio = new kit::VnRadioButton(name, fonts);
    // The name is lowered and stripped of spaces to make an identifier, so "Comic Neue" would give
    // "font-comicneue". Renaming a font therefore changes the object name too.
    radio->setObjectName(QStringLiteral("font-") + settings::readingFontName(font).toLower().remove(u' '));
    radio->setFont(type.body().font());
    // The state is set before the signal is connected below. In the other order, building the pane
    // would itself write a setting.
    radio->setChecked(font == current);
    group->addButton(radio);
    // The profile is fixed at build time, so a button writes to the profile it was shown for.
    const AccessibilityProfile profile = s.profile;
    // Using the radio as context object ends the connection when the button is destroyed.
    QObject::connect(radio, &QRadioButton::toggled, radio, [this, font, profile](bool on) {
      // A choice toggles two buttons, the old one off and the new one on. Acting only on the
      // latter gives one write per choice.
      if (!on) return;
      // The whole font map is one field, so it has to be copied from the settings current at the
      // update and then altered in one entry. Building it from the snapshot above could undo a
      // font set since for another profile.
      registry_.notifier(settings::settingsProvider)->update([font, profile](AppSettings a) {
        settings::ProfileFonts next = a.fonts;
        next[profile] = font;
        return a.copyWith({.fonts = next});
      });
    });
    row->addWidget(radio);
    auto* sample = new QLabel(kSample, fonts);
    // Each sample is drawn in its own font at one common size, so the fonts can be compared. The
    // radio's name stays in the body font.
    sample->setFont(fontFor(font, type.body(), 14, 400));
    sample->setStyleSheet(QStringLiteral("color: %1").arg(type.palette().textSecondary.name()));
    row->addWidget(sample, 1);
    list->addLayout(row);
  }
  column->addWidget(new SettingsGroup(QStringLiteral("Reading font"), {fonts}, false, host));

  auto* preview = new QLabel(host);
  preview->setObjectName(QStringLiteral("profile-preview"));
  preview->setWordWrap(true);
  // The size depends on the profile and the family on the chosen font, so either choice alters the
  // preview.
  const QFont previewFont = fontFor(current, type.body(), previewSize(s.profile), 400);
  preview->setFont(previewFont);
  // The spans make this rich text. The first span sets weight 500 over the label's 400, and the
  // two colours show narrated words against upcoming ones.
  preview->setText(QStringLiteral("<span style=\"font-weight:500; color:%1\">It is a truth </span>"
                                  "<span style=\"color:%2\">universally acknowledged</span>")
                       .arg(type.palette().textPrimary.name(), type.palette().textSecondary.name()));
  // The computed size is also kept as a property, where it can be read without taking the font
  // apart.
  preview->setProperty("previewSize", previewSize(s.profile));
  // Low vision needs its own help text because its preview is far below the real size: 45.36
  // against captions of 108.
  const QString help = s.profile == AccessibilityProfile::vision
                           ? QStringLiteral("Shown smaller here. In the player, Low Vision captions are 108 px.")
                           : QStringLiteral("Narrated words stay bold. Upcoming words are gently dimmed.");
  column->addWidget(new SettingsGroup(std::nullopt, {new LabeledField(QStringLiteral("Preview"), help, preview, host)},
                                      false, host));
}

// ---- appearance ----

AppearancePane::AppearancePane(services::Registry& registry, QWidget* parent) : RebuildingPane(registry, parent) {
  // The desktop's brightness is not part of the settings, yet the system card's picture and the
  // dark switch depend on it. The callback ignores the value it receives, since build reads the
  // provider again.
  registry_.watch(desktopplatform::systemBrightnessProvider, this, [this](theme::Brightness) { rebuild(); });
  rebuild();
}

void AppearancePane::build(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const AppSettings s = registry_.read(settings::settingsProvider);
  const VnType type(VnContext::vn(host));
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  const QString matchSystem = platform == platform::VnPlatform::linuxDesktop
                                  ? QStringLiteral("Match system")
                                  : QStringLiteral("Match ") + platform::VnWords::systemName(platform);
  const bool systemDark = registry_.read(desktopplatform::systemBrightnessProvider) == theme::Brightness::dark;
  column->addWidget(header(QStringLiteral("Appearance"), QStringLiteral("Cream and brown by day, near-black by night."), host));
  column->addSpacing(16);
  struct Card {
    ThemePreference value;
    const char* key;
    QString label;
    // A pointer is enough, as the array lives only for this build and ThemePicture copies the
    // palette it is given.
    const desktoptheme::VnPalette* palette;
  };
  // The system card borrows the palette that the desktop currently uses, so its picture equals one
  // of the two other cards.
  const Card themes[] = {
      {ThemePreference::light, "light", QStringLiteral("Light"), &desktoptheme::VnPalette::light()},
      {ThemePreference::dark, "dark", QStringLiteral("Dark"), &desktoptheme::VnPalette::dark()},
      {ThemePreference::system, "system", matchSystem,
       systemDark ? &desktoptheme::VnPalette::dark() : &desktoptheme::VnPalette::light()},
  };
  auto* cards = new QWidget(host);
  ChoiceCard::markGroup(cards, QStringLiteral("Theme"));
  auto* row = new QHBoxLayout(cards);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  // The loop hands each callback a copy of the theme value; a reference to the entry would dangle
  // once build returns.
  for (const Card& c : themes) {
    const ThemePreference value = c.value;
    auto* card = new ChoiceCard(s.theme == value, [this, value] { change(registry_, {.theme = value}); },
                                c.label + QStringLiteral(" theme"), cards);
    card->setObjectName(QStringLiteral("theme-") + QLatin1String(c.key));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->body()->addWidget(new ThemePicture(*c.palette, card));
    auto* line = new QHBoxLayout;
    line->addWidget(kit::makeStyledLabel(c.label, type.bodyStrong(), card));
    line->addStretch(1);
    if (s.theme == value) line->addWidget(tick(card));
    card->body()->addLayout(line);
    row->addWidget(card, 1);
  }
  // The switch shows the effective look, not the stored choice: with "system" stored on a dark
  // desktop it is on, and on a light desktop it is off.
  const bool dark = s.theme == ThemePreference::dark || (s.theme == ThemePreference::system && systemDark);
  // The switch writes an explicit light or dark, so using it leaves the "system" choice. With
  // "system" on a dark desktop, turning it off stores light; only the card brings "system" back.
  auto* toggle = makeToggle(dark, QStringLiteral("Dark mode"), [this](bool on) {
    change(registry_, {.theme = on ? ThemePreference::dark : ThemePreference::light});
  }, host);
  toggle->setObjectName(QStringLiteral("dark-toggle"));
  auto* darkRow = new kit::SettingRow(QStringLiteral("Dark mode"),
                                      QStringLiteral("Quick switch. Same as choosing Light or Dark above."), toggle, true, host);
  column->addWidget(new SettingsGroup(QStringLiteral("Theme"), {cards, darkRow}, true, host));
}

// ---- playback ----

PlaybackPane::PlaybackPane(services::Registry& registry, QWidget* parent) : RebuildingPane(registry, parent) { rebuild(); }

void PlaybackPane::build(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const AppSettings s = registry_.read(settings::settingsProvider);
  column->addWidget(header(QStringLiteral("Playback"), QStringLiteral("Defaults for every book. The dock can override speed."), host));
  column->addSpacing(16);
  // Speeds are listed in hundredths so the list can hold whole numbers.
  std::vector<ListItem> speeds;
  // Rounding is needed because 1.15 * 100 comes out just below 115 in binary floating point, and a
  // plain cast would give 114.
  for (double speed : {0.8, 1.0, 1.15, 1.25, 1.5, 1.75, 2.0}) speeds.push_back({static_cast<int>(std::lround(speed * 100)), formatSpeed(speed)});
  // The stored speed is rounded in the same way as the list, so 1.15 matches the entry 115. On a
  // choice, dividing by 100.0 turns 115 back into 1.15; an integer division would drop the
  // fraction.
  auto* speed = makeList(speeds, static_cast<int>(std::lround(s.defaultSpeed * 100)),
                         [this](int hundredths) { change(registry_, {.defaultSpeed = hundredths / 100.0}); }, host);
  speed->setObjectName(QStringLiteral("settings-default-speed"));
  // Both skip rows use this one list, and the item value is the number of seconds itself, so it is
  // stored without conversion.
  std::vector<ListItem> skips;
  for (int seconds : {10, 15, 30, 45, 60}) skips.push_back({seconds, QString::number(seconds) + QStringLiteral(" seconds")});
  auto* back = makeList(skips, s.skipBackSeconds, [this](int v) { change(registry_, {.skipBackSeconds = v}); }, host);
  back->setObjectName(QStringLiteral("settings-skip-back"));
  auto* forward = makeList(skips, s.skipForwardSeconds, [this](int v) { change(registry_, {.skipForwardSeconds = v}); }, host);
  forward->setObjectName(QStringLiteral("settings-skip-forward"));
  column->addWidget(new SettingsGroup(
      std::nullopt,
      {new kit::SettingRow(QStringLiteral("Default speed"), QStringLiteral("New books start at this speed."), speed, true, host),
       new kit::SettingRow(QStringLiteral("Skip back"), QStringLiteral("Rewind button and the Left arrow key."), back, true, host),
       new kit::SettingRow(QStringLiteral("Skip forward"), QStringLiteral("The Right arrow key."), forward, true, host)},
      true, host));
  auto* boost = makeToggle(s.volumeBoost, QStringLiteral("Volume boost"),
                           [this](bool on) { change(registry_, {.volumeBoost = on}); }, host);
  boost->setObjectName(QStringLiteral("settings-volume-boost"));
  column->addWidget(new SettingsGroup(
      QStringLiteral("Volume"),
      {new kit::SettingRow(QStringLiteral("Volume boost"), QStringLiteral("Allow up to 200% for quiet recordings."), boost, true, host)},
      false, host));
  auto* here = makeToggle(s.playFromHere, QStringLiteral("Play from here"),
                          [this](bool on) { change(registry_, {.playFromHere = on}); }, host);
  here->setObjectName(QStringLiteral("settings-play-from-here"));
  column->addWidget(new SettingsGroup(
      QStringLiteral("Read along"),
      {new kit::SettingRow(QStringLiteral("Play from here"),
                           QStringLiteral("Click a word in read along to start listening from it."), here, true, host)},
      false, host));
}

// ---- library ----

SettingsLibraryPane::SettingsLibraryPane(services::Registry& registry, QWidget* parent) : RebuildingPane(registry, parent) {
  // The two import choices have providers of their own outside AppSettings, so the pane watches
  // them here to stay current when they are changed elsewhere.
  registry_.watch(importsettings::importCopyProvider, this, [this](bool) { rebuild(); });
  registry_.watch(importsettings::importAfterAddingProvider, this, [this](importsettings::TranscribeChoice) { rebuild(); });
  rebuild();
}

void SettingsLibraryPane::build(QVBoxLayout* column) {
  using importsettings::TranscribeChoice;
  QWidget* host = column->parentWidget();
  column->addWidget(header(QStringLiteral("Library"),
                           QStringLiteral("What happens when you add books. The Add dialog can change these for one add."), host));
  column->addSpacing(16);
  // This write bypasses change() because the value is not a field of AppSettings. The result of
  // set is passed to runDetached, as a toggle callback has nobody to return it to.
  auto* copy = makeToggle(registry_.read(importsettings::importCopyProvider), QStringLiteral("Copy files into Varnolet's folder"),
                          [this](bool on) { diagnostics::runDetached(registry_.notifier(importsettings::importCopyProvider)->set(on)); },
                          host);
  copy->setObjectName(QStringLiteral("settings-import-copy"));
  // The list works with ints, so the enum is cast on the way in and cast back in the callback.
  // Only these three values enter the list, so the cast back gives a valid choice.
  const std::vector<ListItem> choices{{static_cast<int>(TranscribeChoice::later), QStringLiteral("Later")},
                                      {static_cast<int>(TranscribeChoice::ask), QStringLiteral("Ask")},
                                      {static_cast<int>(TranscribeChoice::now), QStringLiteral("Transcribe now")}};
  auto* after = makeList(choices, static_cast<int>(registry_.read(importsettings::importAfterAddingProvider)), [this](int v) {
    diagnostics::runDetached(
        registry_.notifier(importsettings::importAfterAddingProvider)->set(static_cast<TranscribeChoice>(v)));
  }, host);
  after->setObjectName(QStringLiteral("settings-import-after"));
  column->addWidget(new SettingsGroup(
      QStringLiteral("Adding books"),
      {new kit::SettingRow(QStringLiteral("Copy files into Varnolet's folder"),
                           QStringLiteral("Off: books stay where they are and Varnolet points at them. On: Varnolet keeps its own copy."),
                           copy, true, host),
       new kit::SettingRow(QStringLiteral("After adding books"), QStringLiteral("Whether to transcribe the new books."), after,
                           true, host)},
      true, host));
}

// ---- about ----

AboutPane::AboutPane(services::Registry& registry, std::function<void()> showNotices, QWidget* parent)
    : RebuildingPane(registry, parent), showNotices_(std::move(showNotices)) {
  // The rebuild has to follow the initialiser list: build passes showNotices_ on to the licences
  // row, and it would still be empty if the base class had built the pane.
  rebuild();
}

void AboutPane::build(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const VnType type(VnContext::vn(host));
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  column->addWidget(header(QStringLiteral("About"), QStringLiteral("Audiobooks with word-by-word read along, on ") +
                                                        platform::VnWords::yourComputer(platform) + QStringLiteral("."),
                           host));
  column->addSpacing(16);
  auto* brand = new QHBoxLayout;
  brand->setSpacing(16);
  brand->addWidget(new kit::VnLogoMark(56, host));
  auto* names = new QVBoxLayout;
  names->addWidget(new kit::VnWordmark(18, host));
  names->addWidget(kit::makeStyledLabel(QStringLiteral("Made for listeners who also like to read."),
                                        type.caption().withColor(type.palette().textSecondary), host));
  brand->addLayout(names);
  brand->addStretch(1);
  column->addLayout(brand);
  column->addSpacing(28);
  column->addWidget(new updates::AboutVersionRow(registry_, host));
  column->addSpacing(12);
  // The table is rebuilt with the pane, so the headings credit reflects the fonts available at
  // that time.
  const std::pair<QString, QString> credits[] = {
      {QStringLiteral("Headings"), headingsCredit()},
      {QStringLiteral("Icons"), QStringLiteral("Symbol glyphs of the installed fonts")},
      {QStringLiteral("Controls"), QStringLiteral("Qt Widgets, LGPL 3")},
      {QStringLiteral("Reading fonts"), QStringLiteral("OpenDyslexic, Lexend, Atkinson Hyperlegible, Andika, Comic Neue (OFL)")},
  };
  for (const auto& [label, text] : credits) {
    auto* line = new QHBoxLayout;
    auto* name = kit::makeStyledLabel(label, type.caption().withColor(type.palette().textSecondary), host);
    // Each credit is a layout of its own, so nothing but this fixed width lines up the texts in a
    // second column.
    name->setFixedWidth(140);
    line->addWidget(name);
    line->addWidget(kit::makeStyledLabel(text, type.body(), host, true), 1);
    column->addLayout(line);
    column->addSpacing(6);
  }
  auto* shortcuts = new kit::VnTextButton(QStringLiteral("Show shortcuts"), host);
  shortcuts->setObjectName(QStringLiteral("about-shortcuts"));
  // The button does not create the dialog itself. It posts a request to the modal notifier, which
  // leaves this pane without any knowledge of the shortcuts view.
  shortcuts->setOnPressed([this] { registry_.notifier(state::modalProvider)->open(state::ShortcutsModalRequest{}); });
  column->addWidget(new SettingsGroup(
      QStringLiteral("Keyboard shortcuts"),
      {new kit::SettingRow(QStringLiteral("Every shortcut, in plain words"),
                           platform == platform::VnPlatform::macos ? QStringLiteral("Also \u2318/ or ? anywhere in the app.")
                               : QStringLiteral("Also Ctrl+/ or ? anywhere in the app."),
                           shortcuts, true, host)},
      false, host));
  column->addWidget(new SettingsGroup(QStringLiteral("Licences"), {LicencesPane::aboutRow(showNotices_, host)}, false, host));
}

}  // namespace vn::settingspanes
