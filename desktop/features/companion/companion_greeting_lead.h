// The small companion the Home greeting puts before its text, posed for the
// current moment, and the moment's line for the greeting.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "desktop/features/companion/companion_moment.h"
#include "shared/core/services/registry.h"

namespace vn::desktopcompanion {

class CompanionAvatar;

class CompanionGreetingLead final : public QWidget {
 public:
  static constexpr qreal kSize = 48;

  explicit CompanionGreetingLead(services::Registry& registry, QWidget* parent = nullptr);
  CompanionAvatar* avatar() const { return avatar_; }
  // The moment shown: `none` while it loads or when it failed.
  CompanionMoment moment() const;

  // The current moment's line, or none while it loads, when it failed, or for `none`.
  static std::optional<QString> noteOf(services::Registry& registry, const l10n::AppLocalizations& strings,
                                       const QString& firstName);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void scheduleSeen();

  services::Registry& registry_;
  QPointer<CompanionAvatar> avatar_;
};

}  // namespace vn::desktopcompanion
