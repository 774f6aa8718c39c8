// The now-playing dock: transport buttons, the playing book's title, the
// playback and book controls with their flyouts, the scrubber over the
// current chapter, and the transcription lip behind its top edge while a
// job is active. The shell places it and shows it while a book is loaded.
#pragma once

#include <QWidget>

#include <memory>

#include "desktop/features/playback/playback_rules.h"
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

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> d_;
};

}  // namespace vn::playback
