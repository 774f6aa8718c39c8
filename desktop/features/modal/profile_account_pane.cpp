// The Account section: avatar, name and the way to Settings; the display
// name saved on Enter; the companion and its picker.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/features/companion/companion_picker_dialog.h"
#include "desktop/features/companion/profile_avatar.h"
#include "desktop/features/modal/profile_panes.h"
#include "desktop/features/settings/settings_layout.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/paint/vn_drawn_icons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/util/text/error_text.h"

namespace vn::modal {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Shows the account section as one lasting part, the name field, and one part that rebuild makes
// anew when the profile changes. Typing runs showUnsaved, which compares the box with the stored
// profile and notes a pending name. Enter runs saveName, which drops that note and starts
// storeName detached. The destructor looks at the note, and if a name is still pending it leaves a
// toast on the window that can start storeName after the pane is gone.
constexpr kit::VnIcon kGear{0x2699};
constexpr int kFieldGap = 20;

// A labelled field with room below it, and a line under it when given.
QWidget* spaced(QWidget* field, QWidget* parent, QWidget* under = nullptr) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, kFieldGap);
  field->setParent(box);
  column->addWidget(field);
  if (under) {
    // A Qt layout gives a hidden widget no room, so this line takes up height only while it is
    // shown.
    under->setParent(box);
    column->addWidget(under);
  }
  return box;
}

// The parameters are taken by value because the coroutine may outlive its caller: its frame keeps
// the repository alive through the await, and the QPointer tells afterwards whether the widget
// still exists.
QCoro::Task<void> storeName(std::shared_ptr<settings::SettingsRepository> repository, QString name,
                            QPointer<QWidget> pane) {
  try {
    co_await repository->updateProfile(std::nullopt, std::move(name));
  } catch (...) {
    const QString why = text::errorText(std::current_exception());
    diagnostics::AppLog::error(QStringLiteral("profile: display name"), why);
    // The failure is logged in either case; the toast needs a widget that has survived the wait.
    if (pane) kit::showVnErrorToast(pane, QStringLiteral("Your name was not saved"), why);
  }
}

}  // namespace

ProfileAccountPane::ProfileAccountPane(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), repository_(registry.read(settings::settingsRepositoryProvider)) {
  setObjectName(QStringLiteral("profile-account"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  // The box is made once: it keeps what is typed while the profile changes.
  auto* input = new kit::VnTextInput(QStringLiteral("profile-name"), this);
  input->setFixedWidth(kNameWidth);
  nameBox_ = input->edit();
  nameBox_->setText(registry_.read(settings::userProfileProvider).name);
  nameBox_->setAccessibleName(QStringLiteral("Display name"));
  connect(nameBox_, &QLineEdit::returnPressed, this, [this] { saveName(); });
  const QString here = platform::VnWords::thisComputer(platform::vnPlatformOf(this));
  auto* field = new settingspanes::LabeledField(
      QStringLiteral("Display name"), QStringLiteral("Used in your greeting on Home. Stays on ") + here + u'.', input, this);
  // The name is saved on Enter only; an edit not saved says so under the box.
  unsaved_ = kit::makeStyledLabel(QStringLiteral("Not saved yet. Press Enter to save your name."),
                                  VnTypeContext::type(this).caption(), this, true);
  unsaved_->setObjectName(QStringLiteral("profile-name-unsaved"));
  unsaved_->setVisible(false);
  // Connected only now, when the box holds its first text and unsaved_ exists, since showUnsaved
  // writes to that label.
  connect(nameBox_, &QLineEdit::textChanged, this, [this] { showUnsaved(); });
  nameField_ = spaced(field, this, unsaved_);
  // A changed profile can turn the same typed text from unsaved into saved, so the comparison is
  // made again before the rest is rebuilt.
  registry_.watch(settings::userProfileProvider, this, [this](const settings::UserProfile&) {
    showUnsaved();
    rebuild();
  });
  rebuild();
}

ProfileAccountPane::~ProfileAccountPane() {
  // The pane goes with the profile (closed, or another section chosen): an
  // edit still waiting for Enter would be lost without a word, so the window
  // says so and offers to save it after all.
  if (pendingName_.isEmpty() || !window_) return;
  QPointer<QWidget> window = window_;
  // The toast waits for the event loop, by which time this destructor has finished. The lambda
  // therefore holds copies and never this, and with window as its context object it is dropped if
  // the window goes first.
  QTimer::singleShot(0, window, [window, repository = repository_, name = pendingName_] {
    if (!window) return;
    kit::VnToastOptions options;
    options.tone = kit::VnToastTone::info;
    options.message = QStringLiteral("Profile closed before Enter was pressed.");
    options.actionLabel = QStringLiteral("Save");
    // The window takes the pane's place here, so a failed save still has a widget to report on.
    options.onAction = [window, repository, name] { diagnostics::runDetached(storeName(repository, name, window)); };
    kit::showVnToast(window, QStringLiteral("Your name was not saved"), options);
  });
}

void ProfileAccountPane::showUnsaved() {
  const QString typed = nameBox_->text().trimmed();
  // The comparison uses the trimmed text: with "Ann" stored, "Ann " is not unsaved. An emptied box
  // does not count either, so closing the pane then offers nothing.
  const bool unsaved = !typed.isEmpty() && typed != registry_.read(settings::userProfileProvider).name;
  unsaved_->setVisible(unsaved);
  // Keeps the text as typed, spaces included, which is also what saveName passes on.
  pendingName_ = unsaved ? nameBox_->text() : QString();
  // Looked up while the pane is in use, so that the destructor has the window at hand without
  // asking for it during teardown.
  window_ = window();
}

void ProfileAccountPane::saveName() {
  const QString typed = nameBox_->text();
  if (typed.trimmed().isEmpty()) return;
  // Cleared as the save starts; otherwise closing the pane right after Enter would offer to save
  // the same name again.
  pendingName_.clear();
  diagnostics::runDetached(storeName(repository_, typed, QPointer<QWidget>(this)));
}

void ProfileAccountPane::rebuild() {
  const settings::UserProfile profile = registry_.read(settings::userProfileProvider);
  const auto type = VnTypeContext::type(this);
  // After the first build the field sits inside built_, which freshPane deletes. Taking it back
  // first saves the box, its text and its connections; without this nameField_ would point to a
  // deleted widget.
  nameField_->setParent(this);
  QVBoxLayout* column = freshPane(this, built_, QStringLiteral("Account"));
  // Read after freshPane, which has just replaced the page that built_ refers to.
  QWidget* built = built_;

  auto* line = new QHBoxLayout;
  line->setSpacing(16);
  auto* avatar = new desktopcompanion::ProfileAvatar(registry_, profile, kAvatar, {}, {}, built);
  avatar->setObjectName(QStringLiteral("profile-account-avatar"));
  line->addWidget(avatar);
  auto* name = kit::makeStyledLabel(profile.name, type.modalTitle(), built);
  name->setObjectName(QStringLiteral("profile-display-name"));
  line->addWidget(name, 1);
  auto* settings = new kit::VnSecondaryButton(QStringLiteral("Settings"), built);
  settings->setObjectName(QStringLiteral("profile-settings"));
  settings->setIcon(kGear);
  settings->setAction([registry = &registry_] {
    registry->notifier(state::modalProvider)->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
  });
  line->addWidget(settings, 0, Qt::AlignVCenter);
  column->addLayout(line);
  column->addSpacing(28);

  const bool hasCompanion = profile.companion.has_value();
  auto* choose = new kit::VnSecondaryButton(
      hasCompanion ? QStringLiteral("Change companion") : QStringLiteral("Choose a companion"), built);
  choose->setObjectName(QStringLiteral("profile-companion"));
  choose->setIcon(kit::icons::personCircle);
  choose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  choose->setAction([this] { diagnostics::runDetached(desktopcompanion::showCompanionPickerDialog(this, registry_)); });
  // The button goes by the companion alone, the hint also by companionUnreadable: a profile with
  // that flag and no companion offers "Choose a companion" above the line about pairing.
  auto* companion = new settingspanes::LabeledField(
      QStringLiteral("Companion"),
      hasCompanion || profile.companionUnreadable ? QStringLiteral("Pairing a phone replaces it with the phone's companion.")
                                                  : QStringLiteral("Your initials are shown until you choose one."),
      choose, built);
  column->addWidget(new settingspanes::SettingsGroup(QStringLiteral("Details"), {nameField_, companion}, true, built));
  column->addStretch(1);
}

}  // namespace vn::modal
