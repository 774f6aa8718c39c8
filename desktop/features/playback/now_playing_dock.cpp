// The now-playing dock: what it watches, and its size and motion.
#include "desktop/features/playback/now_playing_dock_parts.h"

#include <QVariantAnimation>

#include "desktop/data/settings/app_settings.h"
#include "desktop/state/reader_open.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/ui/kit/overlays/vn_toast.h"

namespace vn::playback {

using namespace dock;
using repositories::PlaybackSnapshot;
using repositories::TranscriptionJob;

// Keeps the dock in step with the app's state. The constructor first builds the widgets and the
// lip's motion, which everything after relies on, then sets the watches, and at the end reads the
// starting values and refreshes once. Each watch stores what it is told in Parts and refreshes
// from there, so the first fill and later changes take the same path. Showing the dock and the
// height it needs are answered by two SlideFade motions, one for the dock and one for the lip.
NowPlayingDock::NowPlayingDock(services::Registry& registry, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Parts>(registry, this)) {
  setObjectName(QStringLiteral("now-playing-dock"));
  desktoptheme::markDockStrip(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  d_->build();
  registry.watch(repositories::playbackProvider, this, [this](const PlaybackSnapshot& s) {
    // Told once per failure, also while the dock is hidden.
    const bool newProblem = !s.problem.isEmpty() && s.problem != d_->snapshot.problem;
    d_->snapshot = s;
    d_->refreshNav();
    d_->refresh();
    if (newProblem) {
      kit::VnToastOptions toast;
      toast.message = s.problem;
      toast.error = true;
      toast.tone = kit::VnToastTone::error;
      const QString title = s.book ? QStringLiteral("Couldn't play ") + s.book->title : QStringLiteral("Couldn't play");
      kit::showVnToast(this, title, std::move(toast));
    }
  });
  registry.watch(settings::settingsProvider, this, [this](const settings::AppSettings& s) {
    // The watch covers all the settings, but the dock shows only the two skip lengths, so other
    // changes cause no refresh.
    if (s.skipBackSeconds == d_->skipBack && s.skipForwardSeconds == d_->skipForward) return;
    d_->skipBack = s.skipBackSeconds;
    d_->skipForward = s.skipForwardSeconds;
    d_->refresh();
  });
  registry.watch(repositories::dockLipVisibleProvider, this, [this](bool lip) {
    d_->lip = lip;
    d_->syncLip();
  });
  registry.watch(repositories::activeTranscriptionProvider, this,
                 [this](const services::AsyncValue<std::optional<TranscriptionJob>>& job) {
                   // There are two levels of absence: no value from the provider, and a value that
                   // says there is no job. Both end as no job.
                   d_->job = job.value ? *job.value : std::nullopt;
                   d_->refreshLip();
                 });
  registry.watch(state::readerOpenProvider, this, [this](const std::optional<QString>& id) {
    // A reader that is open on another book counts as closed here.
    const bool open = id && d_->snapshot.book && *id == d_->snapshot.book->id;
    if (open == d_->readerOpen) return;
    d_->readerOpen = open;
    d_->refresh();
  });
  const auto settings = registry.read(settings::settingsProvider);
  d_->skipBack = settings.skipBackSeconds;
  d_->skipForward = settings.skipForwardSeconds;
  d_->lip = registry.read(repositories::dockLipVisibleProvider);
  const auto job = registry.read(repositories::activeTranscriptionProvider);
  d_->job = job.value ? *job.value : std::nullopt;
  // A problem already in this first snapshot is stored without a toast, so it counts as told.
  d_->snapshot = registry.read(repositories::playbackProvider);
  d_->refreshNav();
  d_->refresh();
  d_->refreshLip();
}

// Defined here because the header only declares Parts, and unique_ptr needs the full type to
// delete it.
NowPlayingDock::~NowPlayingDock() = default;

QSize NowPlayingDock::sizeHint() const { return {1040, wantedHeight()}; }

void NowPlayingDock::setShown(bool shown) {
  // Made on the first call, so showAnimation() returns null until then.
  if (!d_->presence) d_->presence = std::make_unique<SlideFade>(this, kDockRise, kDockIn, kDockOut, nullptr);
  d_->presence->set(shown);
}

// Asks the motion and not the lip flag: the flag drops as soon as the lip should go, while the lip
// still needs its room on the way out.
int NowPlayingDock::wantedHeight() const { return d_->lipMotion->present() ? kHeightWithLip : kHeight; }

void NowPlayingDock::setOnWantedHeightChanged(std::function<void()> changed) { d_->heightChanged = std::move(changed); }

QVariantAnimation* NowPlayingDock::showAnimation() const { return d_->presence ? d_->presence->animation() : nullptr; }

QVariantAnimation* NowPlayingDock::lipAnimation() const { return d_->lipMotion->animation(); }

TransportLayout NowPlayingDock::transportLayout() const { return d_->layout; }

void NowPlayingDock::resizeEvent(QResizeEvent*) { d_->layOut(); }

}  // namespace vn::playback
