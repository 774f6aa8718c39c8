// The reading nook of the profile: a cosy room with the user's companion, the
// keepsake shelf of finished books along its top, and the together-since line
// below it. It is a view shared with the phone app, so it reads its colours
// from the phone-view theme of its host.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "desktop/features/companion/companion_avatar.h"
#include "desktop/features/companion/keepsake_shelf.h"
#include "shared/core/services/registry.h"
#include "shared/features/trends/screen_scale.h"
#include "shared/theme/text_style.h"

class QLabel;

namespace vn::desktopcompanion {

// The companion's italic lines for readers with the dyslexia profile: in the
// transcript font in effect (OpenDyslexic when it names none), upright.
theme::VnTextStyle companionProseStyle(services::Registry& registry, theme::VnTextStyle style);

// "Together since <date> · <hours> h listened", or "· less than an hour
// listened" below one hour, in the catalogue above `context`.
QString togetherSinceLine(const QObject* context, const QDateTime& since, qint64 listenedMs);

struct ReadingNookOptions {
  CompanionPose pose = CompanionPose::rest;
  CompanionFxSet fx;
  bool blanket = false;
  bool celebrateNewest = false;
  // A tap on the shelf; none opens the Library at its finished books.
  std::function<void()> onShelfTap;
  // The phone views' lengths in design units; the desktop shows them 1 : 1.
  trends::ScreenScale scale;
};

class ReadingNook final : public QWidget {
 public:
  static constexpr qreal kAspect = 16.0 / 9.0;
  static constexpr qreal kRadius = 16;
  static constexpr qreal kShelfInset = 12;
  static constexpr qreal kLineGap = 8;

  ReadingNook(services::Registry& registry, ReadingNookOptions options, QWidget* parent = nullptr);

  QWidget* scene() const;
  CompanionAvatar* avatar() const { return avatar_; }
  KeepsakeShelf* shelf() const { return shelf_; }
  QLabel* line() const { return line_; }
  // The avatar's edge for a scene of that height.
  qreal avatarSizeFor(qreal sceneHeight) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  class Scene;
  void rebuild();
  void placeScene();
  bool dark() const;

  services::Registry& registry_;
  ReadingNookOptions options_;
  Scene* scene_;
  QPointer<CompanionAvatar> avatar_;
  QPointer<KeepsakeShelf> shelf_;
  QLabel* line_;
};

}  // namespace vn::desktopcompanion
