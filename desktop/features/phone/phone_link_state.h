// The phone link as the screens see it: the link's last published state,
// followed as it changes. Until the link publishes, its first state.
#pragma once

#include "desktop/features/phone/link/phone_link.h"
#include "desktop/features/phone/link/phone_link_provider.h"
#include "shared/core/services/registry.h"

#include <QString>

namespace vn::phonescreen {

using phonelink::PairedPhoneSummary;
using phonelink::PhoneLinkState;
using phonelink::phoneVersionCanPull;

class PhoneLinkStateNotifier : public services::Notifier<PhoneLinkState> {
 public:
  explicit PhoneLinkStateNotifier(const std::shared_ptr<phonelink::PhoneLink>& link);
  // Every publication of the link counts, equal or not.
  void set(PhoneLinkState state) { publishState(std::move(state)); }
};

extern const services::NotifierProvider<PhoneLinkStateNotifier> phoneLinkStateProvider;

// Whether the catalogue the phone pulls from lists this book; false until the
// phone link runs.
extern const services::ProviderFamily<bool, QString> pcCatalogListsBookProvider;

}  // namespace vn::phonescreen
