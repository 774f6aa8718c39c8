// The settings modal with its panes.
#include "desktop/features/modal/settings_modals.h"

#include "desktop/features/settings/notifications_pane.h"
#include "desktop/features/phone/settings_phone_pane.h"
#include "desktop/features/settings/licences_pane.h"
#include "desktop/features/settings/settings_panes.h"
#include "desktop/features/transcription/transcription_settings_pane.h"
#include "desktop/ui/kit/paint/vn_drawn_icons.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vn::modal {

using state::SettingsSection;

// Builds the settings modal around one static section table, which supplies the navigation
// entries, their search words and the mapping between list position and section. Picking an entry
// runs select(), which stores the section, puts About back on its first page and calls showPane().
// showPane() looks up the section's index and hands showSection() a builder that creates the
// matching pane. The links between About's pages set notices_ and call showPane() directly,
// without select(), because select() would reset the page they had just chosen.
const std::vector<SettingsSectionInfo>& settingsSections() {
  static const std::vector<SettingsSectionInfo> sections{
      {SettingsSection::readingProfile, {QStringLiteral("Reading profile"), kit::VnIcon{0x25CE}, kit::VnIcon{0x25C9}},
       QStringLiteral("reading profile font dyslexia vision low focused reader size text spacing")},
      {SettingsSection::appearance, {QStringLiteral("Appearance"), kit::VnIcon{0x25D0}, kit::VnIcon{0x25CF}},
       QStringLiteral("appearance theme dark light mode windows color")},
      {SettingsSection::playback, {QStringLiteral("Playback"), kit::VnIcon{0x266B}, kit::VnIcon{0x266B}},
       QStringLiteral("playback speed skip back forward volume boost sleep timer seconds play from here click word read along seek")},
      {SettingsSection::library, {QStringLiteral("Library"), kit::VnIcon{0x25A1}, kit::VnIcon{0x25A0}},
       QStringLiteral("library import add audiobooks copy files folder keep in place transcribe after adding ask later")},
      {SettingsSection::transcription, {QStringLiteral("Transcription"), kit::VnIcon{0x201C}, kit::VnIcon{0x201C}},
       QStringLiteral("transcription model engine gpu benchmark storage automatic whisper speed test performance")},
      {SettingsSection::notifications, {QStringLiteral("Notifications"), kit::icons::bell, kit::icons::bellFilled},
       QStringLiteral("notifications toast windows transcript ready added book")},
      {SettingsSection::phone, {QStringLiteral("Phone"), kit::VnIcon{0x260E}, kit::VnIcon{0x260E}},
       QStringLiteral("phone pair qr send transfer network")},
      {SettingsSection::about, {QStringLiteral("About"), kit::icons::info, kit::icons::info},
       QStringLiteral("about help version keyboard shortcuts license fonts credits icons licences third-party open peeps "
                      "companion art notices")},
  };
  // The table is built on the first call and lives until the program ends, so callers may keep the
  // reference.
  return sections;
}

// Gives a section the stable English key used in object names, separate from the label shown to
// the user. There is no default case, so a compiler that checks enum switches can point out a new
// section without a name here.
QString settingsSectionName(SettingsSection section) {
  switch (section) {
    case SettingsSection::readingProfile: return QStringLiteral("readingProfile");
    case SettingsSection::appearance: return QStringLiteral("appearance");
    case SettingsSection::playback: return QStringLiteral("playback");
    case SettingsSection::library: return QStringLiteral("library");
    case SettingsSection::transcription: return QStringLiteral("transcription");
    case SettingsSection::notifications: return QStringLiteral("notifications");
    case SettingsSection::phone: return QStringLiteral("phone");
    case SettingsSection::about: return QStringLiteral("about");
  }
  // Reached for a value outside the listed enumerators; the answer is then an empty string.
  return {};
}

// The base gets an empty body builder, since the content comes from setSections() and showPane()
// in the constructor body.
SettingsModal::SettingsModal(services::Registry& registry, SettingsSection section, std::function<void()> close,
                             QWidget* parent)
    : VnModal(QStringLiteral("Settings"), std::move(close), {}, kSize, parent), registry_(registry), section_(section) {
  setObjectName(QStringLiteral("settings-modal"));
  std::vector<VnModalNavItem> items;
  QStringList words;
  // Items and search words are filled in one pass, so entry i of both belongs to
  // settingsSections()[i].
  for (const auto& info : settingsSections()) {
    items.push_back(info.item);
    words << info.searchWords;
  }
  // The callback receives a position and reads the section from the same table, so the order of
  // the table and of the list must stay equal.
  setSections(std::move(items), [this](int index) { select(settingsSections()[index].section); },
              QStringLiteral("Search settings"), words);
  showPane();
}

// Resets the page even when About is picked while its notices are showing, so a click on About in
// the list leads back to its first page.
void SettingsModal::select(SettingsSection section) {
  section_ = section;
  notices_ = AboutPage::about;
  showPane();
}

void SettingsModal::showPane() {
  const auto& sections = settingsSections();
  // The distance from the start of the table is the list index: appearance, the second entry,
  // gives 1.
  const int index = static_cast<int>(std::find_if(sections.begin(), sections.end(),
                                                  [this](const auto& s) { return s.section == section_; }) -
                                     sections.begin());
  services::Registry* registry = &registry_;
  // Section and page are copied into locals so that the builder makes the pane asked for here,
  // even if the members change before it runs.
  const SettingsSection section = section_;
  const AboutPage notices = notices_;
  showSection(index, [this, registry, section, notices](QWidget* host) -> QWidget* {
    QWidget* pane = nullptr;
    switch (section) {
      case SettingsSection::readingProfile: pane = new settingspanes::ReadingProfilePane(*registry, host); break;
      case SettingsSection::appearance: pane = new settingspanes::AppearancePane(*registry, host); break;
      case SettingsSection::playback: pane = new settingspanes::PlaybackPane(*registry, host); break;
      case SettingsSection::library: pane = new settingspanes::SettingsLibraryPane(*registry, host); break;
      case SettingsSection::transcription: pane = new transcription::SettingsTranscriptionPane(*registry, host); break;
      case SettingsSection::notifications: pane = new notifications::NotificationsPane(*registry, host); break;
      case SettingsSection::phone: pane = new phone::SettingsPhonePane(*registry, host); break;
      case SettingsSection::about:
        switch (notices) {
          case AboutPage::software:
            // The three About pages form a chain: about leads to licences, licences leads back to
            // about or on to software, and software leads back to licences. Each callback stores
            // the target page first, because showPane() reads notices_ to choose what to build.
            pane = new settingspanes::SoftwareNoticesPane([this] {
              notices_ = AboutPage::licences;
              showPane();
            }, host);
            break;
          case AboutPage::licences:
            pane = new settingspanes::LicencesPane(
                [this] {
                  notices_ = AboutPage::about;
                  showPane();
                },
                [this] {
                  notices_ = AboutPage::software;
                  showPane();
                },
                host);
            break;
          case AboutPage::about:
            pane = new settingspanes::AboutPane(*registry, [this] {
              notices_ = AboutPage::licences;
              showPane();
            }, host);
            break;
        }
        break;
    }
    // A pane that already named itself keeps its name; otherwise it gets one from its section, for
    // example "settings-pane-playback".
    pane->setObjectName(pane->objectName().isEmpty() ? QStringLiteral("settings-pane-") + settingsSectionName(section)
                                                     : pane->objectName());
    return pane;
  });
}

}  // namespace vn::modal
