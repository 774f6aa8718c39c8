// The dock's parts: the state it shows, its widgets, and the steps that
// build, refresh, lay out and open its flyouts (one file each).
#pragma once

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/playback/chapter_nav.h"
#include "desktop/features/playback/now_playing_dock.h"
#include "desktop/features/playback/now_playing_dock_pieces.h"
#include "desktop/ui/playback/playback_rules.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Gathers the dock's state, widget pointers and working steps in one struct, so that several
// source files can implement its members. The snapshot and position feed the texts and widths, and
// layOut() turns those into the layout plan that layOutControls() reads. The widget classes are
// only declared ahead, since pointers to them are all that is needed here; code that calls into
// them must include their headers.
class QLabel;

namespace vn::covers {
class BookCover;
}
namespace vn::kit {
class ShimmerText;
class VnEllipsisText;
class VnIconButton;
class VnProgressBar;
class VnSlider;
}  // namespace vn::kit

namespace vn::playback {

struct NowPlayingDock::Parts {
  // Held by reference, so the registry must outlive this struct.
  services::Registry& registry;
  NowPlayingDock* self;
  repositories::PlaybackSnapshot snapshot;
  ChapterNav nav;
  // The current chapter and the total, in that order; empty when there is none to show, which
  // leaves the count off the pill.
  std::optional<std::pair<int, int>> position;
  int skipBack = 30, skipForward = 30;
  bool lip = false;
  bool readerOpen = false;
  std::optional<double> drag;
  std::optional<repositories::TranscriptionJob> job;
  QString watchedChapters;
  QString watchedLipBook;
  // Held while the lip shows a job, so its time left follows the speed test.
  services::Subscription speedWatch;
  // Written by layOut() from the current width and read by layOutControls(), which does not
  // recompute it.
  TransportLayout layout;

  std::unique_ptr<dock::SlideFade> presence;
  // layOut() uses this without a null check, so it must be set before the first layout.
  std::unique_ptr<dock::SlideFade> lipMotion;
  std::function<void()> heightChanged;
  int reportedHeight = kDockHeight;

  // The widget pointers start null and are not deleted by this struct. layOut() dereferences them
  // all but the cover, which it tests first.
  QWidget* lipBox = nullptr;
  kit::VnEllipsisText* lipText = nullptr;
  kit::ShimmerText* lipShimmer = nullptr;
  kit::VnProgressBar* lipProgress = nullptr;
  kit::VnEllipsisText* lipDetail = nullptr;
  kit::VnIconButton* lipRetry = nullptr;
  kit::VnIconButton* lipPause = nullptr;
  kit::VnIconButton* lipCancel = nullptr;

  QWidget* main = nullptr;
  kit::VnIconButton *prev = nullptr, *rewind = nullptr, *play = nullptr, *forward = nullptr, *nextBtn = nullptr;
  dock::HoverFillArea* titleArea = nullptr;
  covers::BookCover* cover = nullptr;
  QString coverKey;
  kit::VnEllipsisText *title = nullptr, *author = nullptr;
  QWidget *controls = nullptr, *groupPlayback = nullptr, *divider = nullptr, *groupBook = nullptr;
  dock::TextPill *speed = nullptr, *sleep = nullptr;
  kit::VnIconButton *volume = nullptr, *appearance = nullptr, *more = nullptr, *queue = nullptr;
  dock::DockPill *chapters = nullptr, *readAlong = nullptr;
  QLabel *elapsed = nullptr, *remaining = nullptr;
  kit::VnSlider* scrubber = nullptr;

  // Only stores its two arguments; the widgets and motions stay null until they are built.
  Parts(services::Registry& r, NowPlayingDock* s) : registry(r), self(s) {}

  std::shared_ptr<repositories::NowPlayingController> controller() {
    return registry.read(repositories::nowPlayingControllerProvider);
  }
  services::AsyncValue<std::vector<repositories::Chapter>> chapterList() {
    // Without a book there is no id to look up, so the answer is "loading" rather than an empty
    // list, which would read as a book without chapters.
    if (!snapshot.book) return services::AsyncValue<std::vector<repositories::Chapter>>::loading();
    return registry.read(repositories::chaptersProvider(snapshot.book->id));
  }

  void build();
  void buildLip();
  void buildControls();
  void refreshNav();
  void refresh();
  void refreshLip();
  void refreshScrubber();
  void syncLip();
  void reportHeight();
  void layOut();
  // Calling this alone reuses the last plan, so a change of width or of measured text needs
  // layOut() instead.
  void layOutControls();
  ClusterMeasures measures();
  void openFlyout(QWidget* trigger, Flyout kind, std::function<QWidget*(QWidget*)> builder,
                  std::function<void(bool)> openFlag);
  QWidget* speedList(QWidget* parent);
  QWidget* sleepList(QWidget* parent);
  QWidget* chapterList(QWidget* parent);
  QWidget* volumePanel(QWidget* parent);
  QWidget* appearancePanel(QWidget* parent);
  QWidget* upNextPanel(QWidget* parent);
  QWidget* moreMenu(QWidget* parent);
};

}  // namespace vn::playback
