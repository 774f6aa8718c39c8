// The version row: its content by update state, and the widget that follows
// the controller.
#include "desktop/features/updates/about_version_row.h"

#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "desktop/features/updates/update_controller.h"
#include "desktop/platform/url_opener.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vn::updates {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using platform::VnPlatform;

namespace {

// A determinate ring: the track and the arc of the percent, clockwise from the top.
class PercentRing final : public QWidget {
 public:
  explicit PercentRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(AboutVersionRow::kRingSize, AboutVersionRow::kRingSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setPercent(int percent) {
    // Progress arrives far more often than it changes the ring, so an equal percent costs neither
    // a repaint nor a new accessible name.
    if (percent == percent_) return;
    percent_ = percent;
    setAccessibleName(QStringLiteral("%1%").arg(percent));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    const qreal stroke = 2;
    // A pen is centred on its path, so the box shrinks by half the stroke on each side to keep the
    // ring from being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setPen(QPen(palette.divider, stroke));
    p.drawEllipse(box);
    p.setPen(QPen(palette.accent, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt's arc starts at three o'clock and counts sixteenths of a degree anticlockwise, so 90 * 16
    // is the top and a negative span runs clockwise. At 25 percent the span is -1440, a quarter
    // turn.
    p.drawArc(box, 90 * 16, -static_cast<int>(std::lround(percent_ / 100.0 * 360 * 16)));
  }

 private:
  int percent_ = 0;
};

QString unreachableNote(const QString& host) { return QStringLiteral("Couldn't reach ") + host + QStringLiteral("."); }

}  // namespace

QString UpdatesCopy::version(const QString& v, VnPlatform platform) {
  return v + QStringLiteral(" for ") +
         (platform == VnPlatform::macos ? QStringLiteral("Mac") : platform::VnWords::systemName(platform));
}
QString UpdatesCopy::upToDate(const QString& v, VnPlatform platform) {
  return version(v, platform) + QStringLiteral(", up to date");
}
QString UpdatesCopy::ready(const QString& v) { return v + QStringLiteral(" is ready"); }
QString UpdatesCopy::available(const QString& v) { return v + QStringLiteral(" is available"); }
QString UpdatesCopy::downloading(const QString& v, int percent) {
  return QStringLiteral("Downloading ") + v + QStringLiteral(", ") + QString::number(percent) + QStringLiteral("%");
}

// openStore() reads the opener from here at each press, so an override in the registry takes
// effect without a change to the row.
const services::Provider<UrlOpener> urlOpenerProvider{
    "urlOpenerProvider", [](services::Ref&) -> UrlOpener { return desktopplatform::openUrl; }};

// A pure function of its arguments: it reads no provider and touches no widget, so each state's
// texts and action can be worked out without building the row. The caller passes the running
// version and the host already as text.
VersionRowContent versionRowContent(const UpdateState& state, bool transcriptionBusy, VnPlatform platform,
                                    const QString& running, const QString& host) {
  using A = VersionRowAction;
  // Defaults describe the common row: not busy, no note and no percent. A missing percent is what
  // hides the ring, and a missing note hides the line below.
  const auto row = [](QString main, QString button, A action, bool busy = false, std::optional<QString> note = {},
                      std::optional<int> percent = {}) {
    return VersionRowContent{std::move(main), std::move(button), action, busy, std::move(note), percent};
  };
  const QString version = UpdatesCopy::version(running, platform);
  // Returns before the update state is looked at, so on macOS neither the state nor the
  // transcription flag can change the row.
  if (platform == VnPlatform::macos) return row(version, QStringLiteral("Open the App Store"), A::openStore);
  const QString check = QStringLiteral("Check for updates");
  const QString update = QStringLiteral("Update and restart");
  const auto ready = [&](const UpdateManifest& m) -> VersionRowContent {
    // The release's installer is a Windows program: here the row only tells,
    // and there is nothing more to check until the app restarts.
    if (platform != VnPlatform::windows) return row(UpdatesCopy::available(m.version.toString()), check, A::none);
    // The button keeps its label but loses its action, and the note says why. launch() makes the
    // same test again, because a transcription can start after this content was built.
    if (transcriptionBusy) {
      return row(UpdatesCopy::ready(m.version.toString()), update, A::none, false,
                 QStringLiteral("Pause or finish the transcription first."));
    }
    return row(UpdatesCopy::ready(m.version.toString()), update, A::install);
  };
  return std::visit(
      [&](const auto& s) -> VersionRowContent {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, UpdateIdle>) {
          return row(version, check, A::check);
        } else if constexpr (std::is_same_v<S, UpdateChecking>) {
          return row(version, QStringLiteral("Checking\u2026"), A::none, true);
        } else if constexpr (std::is_same_v<S, UpdateUpToDate>) {
          return row(UpdatesCopy::upToDate(running, platform), check, A::check);
        } else if constexpr (std::is_same_v<S, UpdateReady> || std::is_same_v<S, UpdateDownloaded>) {
          // Both states look alike to the user. They differ in what a press does: install()
          // downloads first from UpdateReady and goes straight to the launch from
          // UpdateDownloaded.
          return ready(s.manifest);
        } else if constexpr (std::is_same_v<S, UpdateDownloading>) {
          return row(UpdatesCopy::downloading(s.manifest.version.toString(), s.percent()), QStringLiteral("Cancel"),
                     A::cancel, false, std::nullopt, s.percent());
        } else if constexpr (std::is_same_v<S, UpdateInstalling>) {
          return row(UpdatesCopy::ready(s.manifest.version.toString()), update, A::none, true);
        } else {
          // The final branch takes the one state left, the error. Any kind other than the two
          // named here is shown as a host that could not be reached, and the action is a new
          // check, not a repeat of the failed step.
          const QString note = s.kind == UpdateErrorKind::installerFailed ? QStringLiteral("Couldn't start the installer.")
                               : s.kind == UpdateErrorKind::badDownload   ? QStringLiteral("The download didn't check out.")
                                                                          : unreachableNote(host);
          return row(version, QStringLiteral("Try again"), A::check, false, note);
        }
      },
      state);
}

// Builds the widgets once; from then on refresh() rewrites their content. State changes come in
// through the watches, versionRowContent() turns them into content_, and press() acts on that
// content through the controller, whose next state comes back the same way. The platform is read
// once and stays fixed for the row's life.
AboutVersionRow::AboutVersionRow(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), platform_(registry.read(platform::vnPlatformProvider)) {
  setObjectName(QStringLiteral("about-version-row"));
  guard_.setSingleShot(true);
  guard_.setInterval(kCancelGuardMs);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(0);
  label_ = new QLabel(QStringLiteral("Version"), this);
  label_->setFixedWidth(kLabelWidth);
  line->addWidget(label_);
  // The ring and its gap come and go together.
  ringBox_ = new QWidget(this);
  auto* ringLine = new QHBoxLayout(ringBox_);
  ringLine->setContentsMargins(0, 0, kRingGap, 0);
  ring_ = new PercentRing(ringBox_);
  ring_->setObjectName(QStringLiteral("about-update-ring"));
  ringLine->addWidget(ring_);
  line->addWidget(ringBox_);
  main_ = new QLabel(this);
  main_->setObjectName(QStringLiteral("about-version"));
  line->addWidget(main_, 1);
  line->addSpacing(kButtonGap);
  button_ = new kit::VnSecondaryButton(QString(), this);
  button_->setObjectName(QStringLiteral("about-update-button"));
  button_->setAction([this] { press(); });
  line->addWidget(button_);
  column->addLayout(line);
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  note_->setObjectName(QStringLiteral("about-update-line"));
  auto* noteLine = new QHBoxLayout;
  noteLine->setSpacing(0);
  noteLine->addSpacing(kLabelWidth);
  noteLine->addWidget(note_, 1);
  column->addLayout(noteLine);
  // Needs all three labels to exist, so it comes after the layout is built.
  restyle();

  if (platform_ != VnPlatform::macos) {
    // Read before the watch is set, so a row opened in the middle of a download does not take the
    // next progress step for a start and block Cancel for a moment.
    wasDownloading_ = std::holds_alternative<UpdateDownloading>(registry_.read(updateControllerProvider));
    registry_.watch(updateControllerProvider, this, [this](const UpdateState& state) {
      const bool downloading = std::holds_alternative<UpdateDownloading>(state);
      // Starts the guard on the change into downloading only. Restarting it on each progress step
      // would keep Cancel blocked for as long as steps arrive less than 400 ms apart.
      if (downloading && !wasDownloading_) guard_.start();
      wasDownloading_ = downloading;
      refresh();
    });
    // The flag decides whether a ready update can be installed, so the row must follow it even
    // while the update state stands still.
    registry_.watch(transcription::transcriptionRunningProvider, this, [this](bool) { refresh(); });
  }
  refresh();
}

// Recomputes everything from the providers instead of patching single widgets, so it may be called
// at any time and in any order of changes.
void AboutVersionRow::refresh() {
  const bool mac = platform_ == VnPlatform::macos;
  // On macOS the controller is not read at all; an idle state fills the argument, which
  // versionRowContent() ignores there.
  const UpdateState state = mac ? UpdateState(UpdateIdle{}) : registry_.read(updateControllerProvider);
  const bool busy = !mac && registry_.read(transcription::transcriptionRunningProvider);
  content_ = versionRowContent(state, busy, platform_, registry_.read(currentAppVersionProvider).toString(),
                               registry_.read(updateHostProvider));
  main_->setText(content_.main);
  ringBox_->setVisible(content_.percent.has_value());
  // The cast holds because the constructor puts a PercentRing in ring_. The header can only name
  // it as QWidget, since the class is local to this file.
  if (content_.percent) static_cast<PercentRing*>(ring_)->setPercent(*content_.percent);
  button_->setLabel(content_.button);
  button_->setBusy(content_.busy);
  // An empty function is how the button is told that it has no action. The lambda reads content_
  // when pressed, so it follows the latest refresh.
  button_->setAction(content_.action == VersionRowAction::none ? std::function<void()>() : [this] { press(); });
  note_->setText(content_.note.value_or(QString()));
  note_->setVisible(content_.note.has_value());
}

// Acts on the content last shown and not on a fresh read of the state, so a press does what the
// label said. The controller checks its own state again and ignores a call that no longer fits.
void AboutVersionRow::press() {
  const auto controller = [this] { return registry_.notifier(updateControllerProvider); };
  switch (content_.action) {
    case VersionRowAction::none: return;
    case VersionRowAction::check: controller()->check(); return;
    case VersionRowAction::install: controller()->install(); return;
    case VersionRowAction::cancel:
      // The install button turns into Cancel under the pointer. With the download starting at 0
      // ms, a press at 250 ms is dropped and one at 500 ms cancels.
      if (!guard_.isActive()) controller()->cancel();
      return;
    case VersionRowAction::openStore: openStore(); return;
  }
}

// press() does not wait for this task. After the first wait it uses just the local copy of the
// opener and constants, not the row, so the row may be gone by then.
QCoro::Task<void> AboutVersionRow::openStore() {
  const UrlOpener open = registry_.read(urlOpenerProvider);
  auto opening = open(QUrl(QString::fromLatin1(kAppStoreUrl)));
  // True means the store's address was handed over. Otherwise the web address is tried, and its
  // result is not used, so a second failure shows nothing.
  if (co_await std::move(opening)) co_return;
  auto web = open(QUrl(QString::fromLatin1(kAppStoreWebUrl)));
  co_await std::move(web);
}

void AboutVersionRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  // The labels carry their colours; a theme switch gives them the new ones.
  restyle();
}

// Takes the colours from the current theme on every call, so it serves both the first styling and
// a theme switch.
void AboutVersionRow::restyle() {
  const VnType type(VnContext::vn(this));
  kit::restyleLabel(label_, type.caption().withColor(type.palette().textSecondary));
  kit::restyleLabel(main_, type.body());
  kit::restyleLabel(note_, type.caption().withColor(type.palette().textSecondary));
}

}  // namespace vn::updates
