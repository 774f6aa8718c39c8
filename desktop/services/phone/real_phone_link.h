// The phone link with real data: the LAN link with its DNS-SD advertiser,
// UDP announcer, LAN server on the remembered port, secret store, this
// computer's name and the job side; and the firewall kept in step with it (a
// check when the offered addresses change, an announcement once the rule was
// allowed). The link is built on the first read of its cell and started
// after the first frame by the boot cell.
#pragma once

#include "desktop/data/phone/link/discovery.h"
#include "desktop/data/phone/link/lan_phone_link.h"
#include "desktop/data/phone/link/lan_server.h"
#include "desktop/services/phone/phone_jobs_setup.h"
#include "shared/core/services/registry.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vn::phone {

// The real link, built in the phone link's cell; `uploadActivity` is told of
// phone uploads.
std::shared_ptr<phonelink::PhoneLink> realPhoneLink(services::Ref& ref, const UploadActivity& uploadActivity);

// The avahi advertiser: a started advertisement allows the local-network
// state, a policy refusal leaves the breadcrumb "bonjour: local network
// denied" and denies it, any other failure is logged under "phone.bonjour".
// Nothing changes once `alive` is false. `registrations` makes them (the
// avahi daemon's unless told otherwise).
std::shared_ptr<phonelink::DnsSdAdvertiser> realDnsSdAdvertiser(
    services::Registry& registry, std::shared_ptr<const bool> alive,
    phonelink::RegistrationAdvertiser::Factory registrations = phonelink::avahiRegistrations());

// The server with its port remembered under "desktop_lan_last_port"; without
// a readable preference store it takes the first free port each time.
std::unique_ptr<phonelink::LanServer> realLanServer(services::Registry& registry, phonelink::ApiHandler handler,
                                                    phonelink::LanServerOptions options = {});

// A firewall check for the network of the first new host (or for none);
// nothing once `alive` is false.
std::function<void(QStringList hosts)> firewallCheckOnHostsChanged(services::Registry& registry,
                                                                   std::shared_ptr<const bool> alive);

// Calls `announce` each time an allow of the firewall rule ends with the
// verdict allowed, for as long as the answer is held.
std::shared_ptr<void> announceAfterFirewallAllow(services::Registry& registry, std::function<void()> announce);

}  // namespace vn::phone
