// The real phone link's assembly.
#include "desktop/services/phone/real_phone_link.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "desktop/platform/secrets/secret_backend.h"
#include "desktop/services/phone/pc_catalog.h"
#include "desktop/services/phone/phone_jobs_setup.h"
#include "desktop/services/phone/phone_jobs_wiring.h"
#include "desktop/services/phone/phone_library_setup.h"
#include "desktop/services/phone/phone_progress_setup.h"
#include "desktop/services/phone/place_sync.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <QHostInfo>

namespace vn::phone {

using phonelink::LocalNetworkNotifier;
using phonelink::localNetworkStateProvider;

namespace {

// The local-network state's notifier while the link's cell lives.
std::shared_ptr<LocalNetworkNotifier> localNetwork(services::Registry* registry, const std::shared_ptr<const bool>& alive) {
  // Asked first, before the registry pointer is followed: the advertiser's callbacks carry their
  // own copy of the flag and may still be called after the cell's dispose has set it false.
  // Callers take null as "do nothing".
  if (!*alive) return nullptr;
  return registry->notifier(localNetworkStateProvider);
}

}  // namespace

std::shared_ptr<phonelink::DnsSdAdvertiser> realDnsSdAdvertiser(services::Registry& registry,
                                                                std::shared_ptr<const bool> alive,
                                                                phonelink::RegistrationAdvertiser::Factory registrations) {
  // The callbacks hold the registry as a plain pointer, which keeps nothing alive, and share the
  // flag. Each must therefore pass through `localNetwork` before it acts.
  services::Registry* r = &registry;
  phonelink::AdvertiserCallbacks callbacks;
  callbacks.started = [r, alive] {
    if (auto state = localNetwork(r, alive)) state->allowed();
  };
  callbacks.failed = [r, alive](QString type) {
    // The notifier is fetched here only as the test that the link still lives. The failure is
    // logged and the local-network state stays as it was, since only a policy refusal denies it.
    if (localNetwork(r, alive)) logPhoneLinkFailure(QStringLiteral("phone.bonjour"), phonelink::PhoneLinkFailure(type));
  };
  callbacks.policyDenied = [r, alive] {
    auto state = localNetwork(r, alive);
    if (!state) return;
    diagnostics::AppLog::breadcrumb(QStringLiteral("bonjour: local network denied"));
    state->denied();
  };
  return std::make_shared<phonelink::RegistrationAdvertiser>(std::move(registrations), std::move(callbacks));
}

std::unique_ptr<phonelink::LanServer> realLanServer(services::Registry& registry, phonelink::ApiHandler handler,
                                                    phonelink::LanServerOptions options) {
  std::shared_ptr<phonelink::PortMemory> memory;
  try {
    memory = std::make_shared<phonelink::PrefsLanPortMemory>(registry.read(prefs::sharedPrefsProvider));
  } catch (...) {
    // Whatever was thrown, by the read or by building the memory, costs only the remembered port:
    // the server below is still made, with a null memory.
    memory.reset();
  }
  return std::make_unique<phonelink::LanServer>(std::move(handler), std::move(memory), std::move(options));
}

std::function<void(QStringList)> firewallCheckOnHostsChanged(services::Registry& registry,
                                                             std::shared_ptr<const bool> alive) {
  services::Registry* r = &registry;
  return [r, alive](QStringList hosts) {
    if (!*alive) return;
    // Only the head of the list counts: for hosts A and B the check is given A. An empty list
    // still runs a check, with no host.
    std::optional<QString> first;
    if (!hosts.isEmpty()) first = hosts.first();
    diagnostics::runDetached(r->notifier(firewall::windowsFirewallStateProvider)->check(first));
  };
}

std::shared_ptr<void> announceAfterFirewallAllow(services::Registry& registry, std::function<void()> announce) {
  // Holds the watch's context together with the state last seen, so letting go of the returned
  // pointer ends both.
  struct Follow {
    QObject context;
    std::optional<firewall::FirewallState> previous;
  };
  auto follow = std::make_shared<Follow>();
  // Read before the watch begins, so an allow already running at this moment is recognised when it
  // ends. With `previous` empty, the first change could never count as an end.
  follow->previous = registry.read(firewall::windowsFirewallStateProvider);
  // The callback gets a plain pointer: a shared one would let the watch keep its own context
  // alive.
  Follow* raw = follow.get();
  registry.watch(firewall::windowsFirewallStateProvider, &follow->context,
                 [raw, announce = std::move(announce)](const firewall::FirewallState& now) {
                   // Only the step from busy to not busy counts. Idle to busy calls nothing, busy
                   // to idle with the verdict allowed announces once, and a further idle state
                   // with the same verdict stays silent.
                   const bool allowEnded = raw->previous && raw->previous->busy && !now.busy;
                   // Replaced before `announce` runs, so a state change that it sets off is
                   // compared with this state and not with the older one.
                   raw->previous = now;
                   if (allowEnded && now.status.verdict == firewall::FirewallVerdict::allowed) announce();
                 });
  return follow;
}

std::shared_ptr<phonelink::PhoneLink> realPhoneLink(services::Ref& ref, const UploadActivity& uploadActivity) {
  services::Registry& registry = ref.registry();
  // One flag for the advertiser's callbacks and the firewall check. They receive it as const; only
  // the dispose step below writes it.
  auto alive = std::make_shared<bool>(true);
  // Secrets go to the Secret Service; without one they live in memory for
  // this run only, and the log says so once. Never in a file.
  auto backend = std::make_shared<platform::FallbackSecretBackend>(std::make_unique<platform::KeychainSecretBackend>(), [] {
    diagnostics::AppLog::event(QStringLiteral("phone.secrets"),
                               QStringLiteral("No Secret Service: phone pairings last only until Varnolet closes"));
  });
  phonelink::LanPhoneLinkSetup s;
  s.secrets = std::make_shared<phonelink::DeviceSecretStore>(backend);
  s.desktopName = phonelink::pcDisplayName(QHostInfo::localHostName());
  s.advertiser = realDnsSdAdvertiser(registry, alive);
  s.jobs = realPhoneJobsSetup(ref, uploadActivity);
  s.library = realPhoneLibrarySetup(ref);
  s.progress = realPhoneProgressSetup(ref);
  s.announcer = std::make_shared<phonelink::UdpAnnouncer>(phonelink::announceTargets, phonelink::kAnnouncePort);
  s.hostsChanged = firewallCheckOnHostsChanged(registry, alive);
  services::Registry* r = &registry;
  s.serverFactory = [r](phonelink::ApiHandler handler) { return realLanServer(*r, std::move(handler)); };
  s.contentRoutes = phoneContentRoutes;
  s.canTranscribe = platform::PlatformCaps::forPlatform().localTranscription;
  // The setup is moved away here, so every field has to be filled before this line.
  auto link = std::make_shared<phonelink::LanPhoneLink>(std::move(s));
  // Weak, so the firewall watch does not prolong the link's life; once the link is gone the
  // announcement is skipped.
  std::weak_ptr<phonelink::LanPhoneLink> weak = link;
  std::shared_ptr<void> announcing = announceAfterFirewallAllow(registry, [weak] {
    if (auto held = weak.lock()) held->announceNow();
  });
  // The order matters. The flag falls first, so callbacks raised while the link shuts down change
  // nothing; then the firewall watch is let go, so no announcement reaches a link being disposed;
  // the link goes last. The lambda is mutable because it resets its own captured pointer.
  ref.onDispose([link, alive, announcing]() mutable {
    *alive = false;
    announcing.reset();
    link->dispose();
  });
  return link;
}

}  // namespace vn::phone
