// Payload parsing, the opener and the toast-tap hook.
#include "desktop/services/notifications/notification_opener.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/state/badge_open.h"
#include "shared/features/badges/badge_catalog.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/state/navigation.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/services/inert_defaults.h"

namespace vn::notifications {

namespace {

// Turns a notification's payload, or its rule code when the payload has no known prefix, into a
// typed target and takes the user there. A tapped toast runs through handleTap: window forward,
// log entries marked read, payload parsed, then the opener read from notificationOpenerProvider.
// Parsing needs no registry, while opening works through the registry's navigation, modal and
// badge opener. A book is the one target looked up before it is shown, so it alone can end as
// missing.
std::optional<NotificationTarget> bookTarget(const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  return BookTarget{id};
}

}  // namespace

QString bookPayload(const QString& bookId) { return QStringLiteral("book::") + bookId; }

// The payload is tried first, and a known prefix settles the answer. The rule code is consulted
// only when the payload is absent, empty or starts with none of the prefixes.
std::optional<NotificationTarget> targetForPayload(const std::optional<QString>& payload, const QString& ruleCode) {
  if (payload && !payload->isEmpty()) {
    const QString& p = *payload;
    // The double colon must be tested before the single one, because "book::42" also starts with
    // "book:" and would then give the id ":42". A payload of "book::" alone returns no target
    // here; it does not fall through to the rule code.
    if (p.startsWith(QLatin1String("book::"))) return bookTarget(p.mid(6));
    if (p.startsWith(QLatin1String("book:"))) return bookTarget(p.mid(5));
    if (p.startsWith(QLatin1String("milestone::"))) {
      const QString code = p.mid(11);
      // A code the catalogue does not hold still leads to the badges, just without naming one.
      if (badges::kBadgeByCode.contains(code)) return BadgeTarget{code};
      return BadgesTarget{};
    }
    if (p.startsWith(QLatin1String("streak::")) || p.startsWith(QLatin1String("yearly::"))) return InsightsTarget{};
  }
  if (ruleCode == QLatin1String("yearly_wrap") || ruleCode == QLatin1String("weekly_goal_pace")) {
    return InsightsTarget{};
  }
  if (ruleCode.startsWith(QLatin1String("inactivity_")) || ruleCode.startsWith(QLatin1String("welcome_back_")) ||
      ruleCode == QLatin1String("reading_reminder") || ruleCode == QLatin1String("rhythm_reminder")) {
    return HomeTarget{};
  }
  return std::nullopt;
}

std::optional<NotificationTarget> targetOf(const NotificationLogEntry& entry) {
  return targetForPayload(entry.payload, entry.ruleCode);
}

namespace {

// The target is taken by value, so the coroutine owns it across the suspension in the book lookup.
QCoro::Task<OpenResult> openTarget(services::Registry* registry, NotificationTarget target) {
  auto closeModal = [registry] { registry->notifier(state::modalProvider)->close(); };
  if (const auto* book = std::get_if<BookTarget>(&target)) {
    auto library = registry->read(repositories::libraryRepositoryProvider);
    const QString id = book->bookId;
    try {
      // Only whether the lookup throws matters here; what it finds is not used. Anything it throws
      // is answered as missing.
      auto finding = library->bookById(id);
      co_await std::move(finding);
    } catch (...) {
      co_return OpenResult::missing;
    }
    // Closed only after the lookup has succeeded, so a missing book leaves an open modal and the
    // current page as they are.
    closeModal();
    registry->notifier(state::navigationProvider)->push(state::BookRoute{id, state::BookTab::chapters});
    co_return OpenResult::opened;
  }
  if (const auto* badge = std::get_if<BadgeTarget>(&target)) {
    registry->read(state::badgeOpenerProvider)(badge->code);
    co_return OpenResult::opened;
  }
  if (std::holds_alternative<BadgesTarget>(target)) {
    registry->read(state::badgeOpenerProvider)(std::nullopt);
    co_return OpenResult::opened;
  }
  // Only the insights and home targets get this far. A new alternative in the variant needs its
  // own branch above, or it would end up at home without any compile error.
  closeModal();
  registry->notifier(state::navigationProvider)
      ->go(std::holds_alternative<InsightsTarget>(target) ? state::Destination::insights : state::Destination::home);
  co_return OpenResult::opened;
}

// The payload is a copy, because the coroutine may still be suspended after the signal's argument
// is gone.
QCoro::Task<void> handleTap(services::Registry* registry, QString payload) {
  try {
    registry->read(bringWindowForwardProvider)();
  } catch (...) {
    // The window stays where it is; the rest goes on.
    diagnostics::ignoreFailure("notifications.bringForward");
  }
  auto log = registry->read(notificationLogRepositoryProvider);
  // Runs detached, so the opening does not wait for the log. It stands before the target check, so
  // a payload that leads nowhere is marked read as well.
  diagnostics::runDetached(log->markReadByPayload(payload));
  // No rule code is passed, so a tap whose payload has no known prefix opens nothing.
  const std::optional<NotificationTarget> target = targetForPayload(payload);
  if (!target) co_return;
  auto opening = registry->read(notificationOpenerProvider)(*target);
  co_await std::move(opening);
}

}  // namespace

const services::Provider<NotificationOpener> notificationOpenerProvider{
    "notificationOpenerProvider", [](services::Ref& ref) -> NotificationOpener {
      // The opener keeps the registry and not the ref, so it must not be called once the registry
      // is gone.
      services::Registry* registry = &ref.registry();
      return [registry](NotificationTarget target) { return openTarget(registry, std::move(target)); };
    }};

const services::Provider<std::function<void()>> bringWindowForwardProvider{
    "bringWindowForwardProvider", [](services::Ref&) -> std::function<void()> { return [] {}; }};
VN_INERT_DEFAULT(bringWindowForwardProvider)

const services::Provider<std::shared_ptr<void>> toastTapHookProvider{
    "toastTapHookProvider", [](services::Ref& ref) -> std::shared_ptr<void> {
      services::Registry* registry = &ref.registry();
      auto notifier = ref.watch(desktopNotifierProvider);
      auto hold = std::make_shared<QObject>();
      // The connection lives as long as the held object: when the last copy of the returned
      // pointer goes, taps are no longer followed.
      QObject::connect(notifier.get(), &DesktopNotifier::tapped, hold.get(), [registry](const QString& payload) {
        diagnostics::runDetached(handleTap(registry, payload));
      });
      return hold;
    }};

}  // namespace vn::notifications
