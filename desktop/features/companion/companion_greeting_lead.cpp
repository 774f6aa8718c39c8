// The greeting's companion: the preference profile's companion in the pose of
// the moment, and the seen stamp after the frame that shows it.
#include "desktop/features/companion/companion_greeting_lead.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/companion/companion_avatar.h"
#include "desktop/theme/vn_context.h"
#include "shared/core/lifecycle/blink_clock.h"
#include "shared/core/prefs/preference_notifiers.h"

namespace vn::desktopcompanion {

namespace {

// A loading or failed value becomes the default moment, so callers need no case of their own for
// it.
CompanionMoment momentIn(const services::AsyncValue<CompanionMoment>& value) {
  if (value.kind != services::AsyncValue<CompanionMoment>::Kind::data) return {};
  return *value.value;
}

}  // namespace

// The watches come first, then the first avatar, then the first stamp. The avatar receives the
// blink clock as a plain pointer, and the watch with the empty callback holds that clock for the
// life of this widget.
CompanionGreetingLead::CompanionGreetingLead(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("companion-greeting-lead"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const auto again = [this](const auto&) { rebuild(); };
  registry_.watch(prefs::userProfileProvider, this, again);
  registry_.watch(companionMomentProvider, this, again);
  registry_.watch(lifecycle::blinkClockProvider, this, [](int) {});
  // The flag drops to false when CompanionLifecycle asks for a fresh moment after a long absence;
  // the new showing then needs its own stamp. Setting it to true schedules nothing, so this cannot
  // loop.
  registry_.watch(companionMomentSeenProvider, this, [this](bool seen) {
    if (!seen) scheduleSeen();
  });
  rebuild();
  scheduleSeen();
}

CompanionMoment CompanionGreetingLead::moment() const { return momentIn(registry_.read(companionMomentProvider)); }

// Reads the same provider as the avatar's pose, so line and picture agree. It does not watch, so
// the caller has to ask again when the moment changes.
std::optional<QString> CompanionGreetingLead::noteOf(services::Registry& registry, const l10n::AppLocalizations& strings,
                                                     const QString& firstName) {
  return momentIn(registry.read(companionMomentProvider)).note(strings, firstName);
}

// An avatar takes its options only at construction, so a change of profile, moment or theme
// replaces the widget. avatar_ is a QPointer and null on the first call, where the delete does
// nothing.
void CompanionGreetingLead::rebuild() {
  const QDateTime now = registry_.read(repositories::clockProvider)();
  const CompanionMoment shown = moment();
  CompanionAvatarOptions options;
  options.pose = shown.pose();
  options.fx = shown.fx();
  options.blanket = shown.kind == CompanionMomentKind::bedtime;
  options.blinkTicks = registry_.notifier(lifecycle::blinkClockProvider).get();
  options.dark = desktoptheme::VnContext::vn(this).brightness == theme::Brightness::dark;
  options.art = registry_.read(companionArtProvider);
  auto* next = new CompanionAvatar(registry_.read(prefs::userProfileProvider).companionOr(now), kSize, options, this);
  next->setObjectName(QStringLiteral("greeting-companion"));
  delete avatar_;
  avatar_ = next;
  layout()->addWidget(next);
  setFixedSize(next->sizeHint());
}

void CompanionGreetingLead::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A theme switch recolours the disc and the outline.
  if (event->type() == QEvent::PaletteChange && avatar_ &&
      avatar_->dark() != (desktoptheme::VnContext::vn(this).brightness == theme::Brightness::dark)) {
    // Reached only when the brightness really differs from the one the avatar was built with;
    // other palette changes keep the avatar and its cached figure.
    rebuild();
  }
}

// Calling this more than once is harmless, since markCompanionMomentSeen() returns early while the
// flag is set.
void CompanionGreetingLead::scheduleSeen() {
  // After the frame that shows the moment; only while the lead is still there.
  QTimer::singleShot(0, this, [this] { markCompanionMomentSeen(registry_); });
}

}  // namespace vn::desktopcompanion
