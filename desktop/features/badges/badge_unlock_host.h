// The badge celebration: a card at the window's top-right for each badge
// announced while the app runs ("New badge", art, title, description, "View
// badge", dismiss), one at a time, each for `autoDismiss` unless hovered or
// the app is in the background, with 300 ms between cards. A code shows at
// most once while the host lives; silent awards are never celebrated.
#pragma once

#include "shared/core/events/app_event_bus.h"
#include "shared/core/services/registry.h"
#include "shared/features/badges/badge_catalog.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <set>

class QVariantAnimation;

namespace vn::badges {

class BadgeUnlockCard final : public QWidget {
 public:
  static constexpr int kWidth = 392;
  BadgeUnlockCard(const BadgeDef& def, int remaining, std::function<void()> onView, std::function<void()> onDismiss,
                  QWidget* parent = nullptr);
  const BadgeDef& def() const { return *def_; }
  // The live region's label: "New badge, <title>. <description>".
  static QString spokenLabel(const BadgeDef& def);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  const BadgeDef* def_;
  bool entered_ = false;
  class BadgeArt* art_ = nullptr;
};

class BadgeUnlockHost final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kGap{300};

  BadgeUnlockHost(services::Registry& registry, std::chrono::milliseconds autoDismiss, QWidget* parent = nullptr);
  ~BadgeUnlockHost() override;
  std::chrono::milliseconds autoDismiss() const { return autoDismiss_; }

  const BadgeDef* current() const { return current_; }
  int queued() const { return static_cast<int>(queue_.size()); }
  BadgeUnlockCard* card() const { return card_; }
  bool counting() const { return timer_.isActive() && !gap_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onEvent(const events::AppEvent& event);
  void next();
  void arm();
  void dismiss();
  void view();
  void setBackgrounded(bool backgrounded);
  void showContent();
  void placeContent();
  int top() const;

  services::Registry& registry_;
  std::chrono::milliseconds autoDismiss_;
  events::AppEventSubscription subscription_;
  std::deque<const BadgeDef*> queue_;
  std::set<QString> shown_;
  const BadgeDef* current_ = nullptr;
  QTimer timer_;
  bool gap_ = false;
  bool showPending_ = false;
  bool hovered_ = false;
  bool backgrounded_ = false;
  QPointer<BadgeUnlockCard> card_;
  QPointer<QWidget> empty_;
  QPointer<QWidget> leaving_;
};

}  // namespace vn::badges
