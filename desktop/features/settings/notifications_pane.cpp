// The notifications pane.
#include "desktop/features/settings/notifications_pane.h"

#include "desktop/data/settings/app_settings.h"
#include "desktop/features/notifications/reminder_prefs.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/paint/vn_drawn_icons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_toggle.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vn::notifications {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using settings::AppSettings;
using settings::SettingsChanges;
using settingspanes::ListItem;
using settingspanes::SettingsGroup;

// Builds the notification settings from the stored settings, the reminder preferences and the
// state of the desktop notifier. The constructor draws the pane once, then starts a detached check
// whose answer lands in probe_ and draws it again; until then the switches are disabled. Controls
// write to the settings or the reminder preferences, and the watches on those two build the pane
// anew with the new values. A test notification takes a similar path through testResult_. The
// helpers for hours, texts and day chips hold no link to the pane.
std::vector<int> reminderHours(int quietStart, int quietEnd, int current) {
  std::vector<int> out;
  for (int h = 0; h < 24; ++h) {
    // The start hour is quiet and the end hour is not. Quiet from 9 to 17 leaves 0 to 8 and 17 to
    // 23; quiet from 22 to 8 crosses midnight and leaves 8 to 21. Equal hours mean no quiet time,
    // so all 24 pass.
    const bool outside = quietStart == quietEnd || (quietStart < quietEnd && (h < quietStart || h >= quietEnd)) ||
                         (quietStart > quietEnd && h >= quietEnd && h < quietStart);
    // The stored hour stays in the list even when quiet hours now cover it; without it the
    // drop-down would fall back to its first item and show a choice the user did not make. With
    // quiet hours 22 to 8 and a current hour of 23 the result is 8 to 21, then 23. A current of -1
    // matches no hour and adds nothing.
    if (outside || h == current) out.push_back(h);
  }
  return out;
}

// Expects 0 to 23. Both 0 and 12 leave no remainder and are written as 12, told apart by am and
// pm; 17 leaves 5 and becomes "5:00 pm".
QString hourLabel(int hour) {
  const int twelve = hour % 12 == 0 ? 12 : hour % 12;
  return QStringLiteral("%1:00 %2").arg(twelve).arg(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

namespace {

// Draws a row at 45 % and lets the pointer pass while it is not enabled.
QWidget* enabledWhen(QWidget* row, bool enabled) {
  if (enabled) return row;
  row->setEnabled(false);
  // The row owns the effect once it is set, so nothing here has to delete it. A row is never
  // switched back on: the next rebuild makes a new one.
  auto* faded = new QGraphicsOpacityEffect(row);
  faded->setOpacity(NotificationsPane::kDisabledOpacity);
  row->setGraphicsEffect(faded);
  return row;
}

// The pane's texts that name the system or its settings.
struct SystemWords {
  // systemWords fills these by position and they are all strings, so the compiler would not notice
  // two swapped texts. Adding or moving a field means changing each of its three returns in the
  // same order.
  QString header;
  QString checking;
  QString available;
  QString unavailable;
  QString settingsButton;
  QString testShown;
  QString testNotShown;
  QString reminders;
};

// The Linux case leaves the switch and shares the return below it, which also gives a value that
// matches no case a full set of texts.
SystemWords systemWords(platform::VnPlatform platform) {
  switch (platform) {
    case platform::VnPlatform::macos:
      return {QStringLiteral("Notifications when Varnolet is in the background."),
              QStringLiteral("Checking notifications"), QStringLiteral("Notifications are available."),
              QStringLiteral("Notifications are not available."), QStringLiteral("System Settings"),
              QStringLiteral("Sent. If you do not see it, check Focus and Notifications in System Settings."),
              QStringLiteral("macOS did not show it. Open Notifications in System Settings and make sure Varnolet is "
                             "allowed."),
              QStringLiteral("Gentle nudges while Varnolet is running. None come once you quit it.")};
    case platform::VnPlatform::windows:
      return {QStringLiteral("Windows notifications when Varnolet is in the background."),
              QStringLiteral("Checking Windows notifications"), QStringLiteral("Windows notifications are available."),
              QStringLiteral("Windows notifications are not available."), QStringLiteral("Windows settings"),
              QStringLiteral("Sent. If you do not see it, check Focus assist and the Windows notification settings."),
              QStringLiteral("Windows did not show it. Open the Windows notification settings and make sure Varnolet "
                             "is allowed."),
              QStringLiteral("Gentle nudges while Varnolet is running, minimised included. Windows cannot schedule "
                             "them for a closed app.")};
    case platform::VnPlatform::linuxDesktop: break;
  }
  return {QStringLiteral("Desktop notifications when Varnolet is in the background."),
          QStringLiteral("Checking desktop notifications"), QStringLiteral("Desktop notifications are available."),
          QStringLiteral("Desktop notifications are not available."), QStringLiteral("Notification settings"),
          QStringLiteral("Sent. If you do not see it, check Do Not Disturb and your desktop's notification settings."),
          QStringLiteral("Your desktop did not show it. Check that notifications are on in your desktop's settings "
                         "and that Varnolet is allowed."),
          QStringLiteral("Gentle nudges while Varnolet is running, minimised included. None come once you quit it.")};
}

// Days are numbered from 1 for Monday to 7 for Sunday, so a day's name sits at day - 1, the same
// offset as its bit in the day mask.
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// A day chip: on with a thicker accent border and strong text.
class DayChip final : public kit::VnPressable {
 public:
  // `day` must be 1 to 7, as it indexes kDays without a check. The chip keeps the state it was
  // made with: a press does not flip on_, it changes the stored preference, and the rebuild that
  // follows puts a new chip in its place.
  DayChip(int day, bool on, QWidget* parent) : VnPressable(parent), day_(day), on_(on) {
    setObjectName(QStringLiteral("reminder-day-%1").arg(day));
    const QString name = QString::fromLatin1(kDays[day - 1]);
    // The state is spoken as part of the name, for example "Monday, on", besides being set as the
    // checked state below.
    setSemanticLabel(name + (on ? QStringLiteral(", on") : QStringLiteral(", off")));
    setAccessibleName(name + (on ? QStringLiteral(", on") : QStringLiteral(", off")));
    kit::setSemanticChecked(this, on);
    setCursor(Qt::PointingHandCursor);
  }
  bool on() const { return on_; }

 protected:
  QSizeF contentSizeHint() const override { return {48, 32}; }
  void paintContent(QPainter& p, const QRectF& box, const kit::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    const VnType type(palette);
    p.setRenderHint(QPainter::Antialiasing);
    // Only a chip that is off shows the hover fill; one that is on is marked by its border and
    // text alone.
    const QColor fill = !on_ && states.hovered ? palette.hoverFill : QColor(Qt::transparent);
    kit::drawBox(p, box.adjusted(1, 1, -1, -1), 8, fill, on_ ? palette.accent : palette.border, on_ ? 2 : 1);
    // Three letters fit the small chip, so "Wednesday" is drawn as "Wed", while the accessible
    // name keeps the full word.
    const QString label = QString::fromLatin1(kDays[day_ - 1]).left(3);
    kit::drawText(p, box, Qt::AlignCenter, label,
                  on_ ? type.bodyStrong().withColor(palette.textPrimary) : type.body().withColor(palette.textMuted));
  }

 private:
  int day_;
  bool on_;
};

}  // namespace

NotificationsPane::NotificationsPane(services::Registry& registry, QWidget* parent) : RebuildingPane(registry, parent) {
  setObjectName(QStringLiteral("notifications-pane"));
  // The base class already watches the settings; the reminder hour, days and nudge live in a
  // separate provider and need their own watch, or a pressed day chip would keep its old look.
  registry_.watch(reminderPrefsProvider, this, [this](const ReminderPrefs&) { rebuild(); });
  // The first build has to happen here, since the base constructor cannot reach this class's
  // build. It runs with probe_ still empty, so the pane opens with the checking text.
  rebuild();
  // The set-up check runs every time the pane opens.
  QPointer<NotificationsPane> alive(this);
  // The shared pointer is handed to the coroutine, which keeps the notifier alive while the check
  // is waiting, even if the pane goes away.
  auto notifier = registry_.read(desktopNotifierProvider);
  // The lambda captures nothing and takes what it needs as parameters. Parameters are stored in
  // the coroutine's own frame, whereas captures would belong to the temporary lambda and be gone
  // when the coroutine resumes.
  diagnostics::runDetached([](QPointer<NotificationsPane> self, std::shared_ptr<DesktopNotifier> n) -> QCoro::Task<void> {
    const bool ready = co_await n->init();
    // The pane may have been closed during the wait; the QPointer is then null and no member may
    // be touched.
    if (!self) co_return;
    // Stored before the rebuild, because build reads probe_ to choose the status text and to
    // enable the rows.
    self->probe_ = ready;
    self->rebuild();
  }(alive, notifier));
}

// Called from the test button, which gets its action only while notifications are available. The
// words are picked before the wait and passed by value, so the coroutine needs nothing from the
// registry after it resumes.
void NotificationsPane::sendTest() {
  QPointer<NotificationsPane> alive(this);
  auto notifier = registry_.read(desktopNotifierProvider);
  const SystemWords words = systemWords(registry_.read(platform::vnPlatformProvider));
  diagnostics::runDetached([](QPointer<NotificationsPane> self, std::shared_ptr<DesktopNotifier> n,
                              SystemWords words) -> QCoro::Task<void> {
    const bool shown = co_await n->show(QString::fromLatin1(kTestTitle), QString::fromLatin1(kTestBody));
    if (!self) co_return;
    // Kept in a member rather than written to a label, since a rebuild replaces the labels. The
    // result therefore stays visible through later rebuilds until another test overwrites it.
    self->testResult_ = shown ? words.testShown : words.testNotShown;
    self->rebuild();
  }(alive, notifier, words));
}

// Runs anew for each rebuild, so it reads all its values afresh and keeps no pointer to a widget
// in the pane. `column` must already be the layout of a widget, as rebuild arranges, because that
// widget is the parent of what is made here and takes it along when it is deleted.
void NotificationsPane::build(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const VnType type(VnContext::vn(host));
  const auto& palette = type.palette();
  const AppSettings s = registry_.read(settings::settingsProvider);
  const ReminderPrefs reminders = registry_.read(reminderPrefsProvider);
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  const SystemWords words = systemWords(platform);
  auto notifier = registry_.read(desktopNotifierProvider);
  // Two conditions: the check made by this pane has finished with success, and the notifier is
  // ready at this moment. An empty probe_ counts as not available.
  const bool available = probe_.value_or(false) && notifier->isReady();
  // The rows that depend on reminders need both a working notifier and the main reminder switch.
  // Turning that switch off disables them but leaves their stored values alone.
  const bool remindersOn = available && s.remindersEnabled;
  // The change is applied to the settings as they are when the control is used, not to the copy
  // `s` taken during this build. Handlers capture this lambda by value because they outlive build.
  auto change = [this](SettingsChanges c) {
    registry_.notifier(settings::settingsProvider)->update([c](AppSettings a) { return a.copyWith(c); });
  };
  // Captures by reference, which holds only because it is called within build and never stored.
  auto toggleRow = [&](const QString& title, const QString& description, bool value, const QString& label,
                       std::function<void(bool)> onChanged, bool enabled, const QString& key = {}) {
    auto* toggle = settingspanes::makeToggle(value, label, std::move(onChanged), host);
    if (!key.isEmpty()) toggle->setObjectName(key);
    return enabledWhen(new kit::SettingRow(title, description, toggle, true, host), enabled);
  };

  column->addWidget(new kit::PaneHeader(QStringLiteral("Notifications"),
                                        words.header, host));
  column->addSpacing(16);

  auto* status = new QWidget(host);
  status->setObjectName(QStringLiteral("notifications-status"));
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(0, 0, 0, 0);
  auto* icon = kit::makeStyledLabel(QString(available ? QChar(0x2714) : QChar(0x26A0)),
                                    type.bodyStrong().withColor(available ? palette.accent : palette.warning), status);
  statusRow->addWidget(icon);
  QString text;
  // The order matters: before the check has answered, `available` is false too, and without this
  // test first the pane would report notifications as unavailable while it is still checking.
  if (!probe_) {
    text = words.checking;
  } else if (available) {
    text = words.available;
  } else {
    // A reason given by the notifier goes before the general text for the platform.
    text = notifier->unavailableReason().value_or(words.unavailable);
  }
  auto* statusText = kit::makeStyledLabel(text, type.body(), status, true);
  statusText->setObjectName(QStringLiteral("notifications-status-text"));
  statusRow->addWidget(statusText, 1);
  // A desktop without a settings program for notifications gets no button.
  if (canOpenOsNotificationSettings(platform)) {
    auto* open = new kit::VnSecondaryButton(words.settingsButton, status);
    open->setObjectName(QStringLiteral("notifications-open-settings"));
    open->setIcon(kit::VnIcon{0x2699});
    open->setAction([platform] { openOsNotificationSettings(platform); });
    statusRow->addWidget(open);
  }
  column->addWidget(status);
  column->addSpacing(16);

  column->addWidget(new SettingsGroup(
      QStringLiteral("Tell me when"),
      {toggleRow(QStringLiteral("A transcript is ready"), QStringLiteral("When transcribing a book finishes in the background."),
                 s.notifyTranscription, QStringLiteral("Notify when a transcript is ready"),
                 [change](bool on) { change({.notifyTranscription = on}); }, available, QStringLiteral("notify-transcription")),
       toggleRow(QStringLiteral("A book has been added"), QStringLiteral("When a book finishes copying into your library."),
                 s.notifyImport, QStringLiteral("Notify when a book has been added"),
                 [change](bool on) { change({.notifyImport = on}); }, available, QStringLiteral("notify-import"))},
      true, host));

  // -1 stands for no fixed hour. It lies outside 0 to 23, so it cannot clash with a real hour, and
  // being first it is also what makeList shows when the stored value matches no item.
  std::vector<ListItem> hours{{-1, QStringLiteral("When I usually listen")}};
  // A change of the quiet hours rebuilds the pane, so this list follows them at once.
  for (int h : reminderHours(s.quietStart, s.quietEnd, reminders.hour)) hours.push_back({h, hourLabel(h)});
  // Reminder preferences are changed by tasks of their own notifier, run detached, and not through
  // `change`, which writes the settings.
  auto* hourList = settingspanes::makeList(hours, reminders.hour, [this](int h) {
    diagnostics::runDetached(registry_.notifier(reminderPrefsProvider)->setHour(h));
  }, host, 200);
  hourList->setObjectName(QStringLiteral("reminder-hour"));

  auto* days = new QWidget(host);
  days->setObjectName(QStringLiteral("reminder-days"));
  auto* dayRow = new QHBoxLayout(days);
  dayRow->setContentsMargins(0, 0, 0, 0);
  dayRow->setSpacing(6);
  for (int day = 1; day <= 7; ++day) {
    // Bit 0 is Monday and bit 6 is Sunday. A mask of 5, binary 101, turns on Monday and Wednesday.
    auto* chip = new DayChip(day, (reminders.dayMask >> (day - 1)) & 1, days);
    chip->setOnPressed([this, day] { diagnostics::runDetached(registry_.notifier(reminderPrefsProvider)->toggleDay(day)); });
    dayRow->addWidget(chip);
  }

  std::vector<ListItem> all;
  // The quiet-hour lists offer the whole day, without the filter of reminderHours, since they
  // define that range. Choosing the same hour in both leaves no quiet time for that filter.
  for (int h = 0; h < 24; ++h) all.push_back({h, hourLabel(h)});
  auto* quiet = new QWidget(host);
  auto* quietRow = new QHBoxLayout(quiet);
  quietRow->setContentsMargins(0, 0, 0, 0);
  auto* start = settingspanes::makeList(all, s.quietStart, [change](int h) { change({.quietStart = h}); }, quiet, 120);
  start->setObjectName(QStringLiteral("quiet-start"));
  auto* end = settingspanes::makeList(all, s.quietEnd, [change](int h) { change({.quietEnd = h}); }, quiet, 120);
  end->setObjectName(QStringLiteral("quiet-end"));
  quietRow->addWidget(start);
  quietRow->addWidget(kit::makeStyledLabel(QStringLiteral("to"), type.body(), quiet));
  quietRow->addWidget(end);

  // Rows here follow different conditions: the main switch and the badge switch need only
  // `available`, the reminder rows need `remindersOn`, and the quiet hours stay editable
  // throughout.
  column->addWidget(new SettingsGroup(
      QStringLiteral("Reminders and badges"),
      {toggleRow(QStringLiteral("Reminders"),
                 words.reminders,
                 s.remindersEnabled, QStringLiteral("Send reminders"), [change](bool on) { change({.remindersEnabled = on}); },
                 available, QStringLiteral("notify-reminders")),
       enabledWhen(new kit::SettingRow(QStringLiteral("Reading reminder"),
                                       QStringLiteral("Once a day, with the book you were in. Skipped on days you have "
                                                      "already listened."),
                                       hourList, true, host),
                   remindersOn),
       enabledWhen(new kit::SettingRow(QStringLiteral("Reminder days"),
                                       QStringLiteral("The days the reading and evening reminders can come."), days, true, host),
                   remindersOn),
       toggleRow(QStringLiteral("Evening and weekend nudge"), QStringLiteral("Weekdays at 5:06 pm, weekends at 3:00 pm."),
                 reminders.rhythm, QStringLiteral("Send the evening and weekend nudge"),
                 [this](bool on) { diagnostics::runDetached(registry_.notifier(reminderPrefsProvider)->setRhythm(on)); },
                 remindersOn, QStringLiteral("notify-rhythm")),
       toggleRow(QStringLiteral("You have been away"), QStringLiteral("After a day or more without listening."),
                 s.notifyInactivity, QStringLiteral("Remind me after time away"),
                 [change](bool on) { change({.notifyInactivity = on}); }, remindersOn, QStringLiteral("notify-inactivity")),
       toggleRow(QStringLiteral("Your streak is at risk"),
                 QStringLiteral("After 8 pm, when you have a streak and have not listened."), s.notifyStreak,
                 QStringLiteral("Warn me when my streak is at risk"), [change](bool on) { change({.notifyStreak = on}); },
                 remindersOn, QStringLiteral("notify-streak")),
       toggleRow(QStringLiteral("A badge is earned"), QStringLiteral("Streaks, hours, books and more."), s.notifyBadges,
                 QStringLiteral("Notify when a badge is earned"), [change](bool on) { change({.notifyBadges = on}); },
                 available, QStringLiteral("notify-badges")),
       new kit::SettingRow(QStringLiteral("Quiet hours"), QStringLiteral("No notifications between these times."), quiet,
                           true, host)},
      false, host));

  column->addSpacing(16);
  auto* test = new kit::VnSecondaryButton(QStringLiteral("Send a test notification"), host);
  test->setObjectName(QStringLiteral("notify-test"));
  test->setIcon(kit::icons::bell);
  // While notifications are unavailable the button is shown without an action, so a press does not
  // reach sendTest.
  if (available) test->setAction([this] { sendTest(); });
  column->addWidget(test, 0, Qt::AlignLeft);
  if (testResult_) {
    auto* line = kit::makeStyledLabel(*testResult_, type.caption().withColor(palette.textMuted), host, true);
    line->setObjectName(QStringLiteral("notify-test-result"));
    column->addWidget(line);
  }
}

}  // namespace vn::notifications
