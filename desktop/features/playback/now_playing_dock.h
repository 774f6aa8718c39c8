// The now-playing dock: transport buttons, the playing book's title, the
// playback and book controls with their flyouts, the scrubber over the
// current chapter, and the transcription lip behind its top edge while a
// job is active. The shell places it and shows it while a book is loaded.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

#include "desktop/ui/playback/playback_rules.h"
#include "shared/core/services/registry.h"

namespace vn::playback {

class NowPlayingDock final : public QWidget {
 public:
  static constexpr int kHeight = kDockHeight;
  static constexpr int kHeightWithLip = kDockHeightWithLip;

  explicit NowPlayingDock(services::Registry& registry, QWidget* parent = nullptr);
  ~NowPlayingDock() override;
  QSize sizeHint() const override;
  // The transport row's layout for the current width.
  TransportLayout transportLayout() const;

  // Shows the dock, sliding it up from a quarter of its height lower while it
  // fades in (250 ms), or hides it the same way down and out (120 ms). The
  // first call, a hidden window and reduced motion change it at once.
  void setShown(bool shown);
  // The height the dock needs now: with the lip's room while the lip shows
  // or is still leaving. `changed` is told whenever that changes.
  int wantedHeight() const;
  void setOnWantedHeightChanged(std::function<void()> changed);
  // The running transitions, for stepping them by hand.
  QVariantAnimation* showAnimation() const;
  QVariantAnimation* lipAnimation() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> d_;
};

}  // namespace vn::playback
