// The phone link's state for the screens.
#include "desktop/features/phone/phone_link_state.h"

namespace vn::phonescreen {

// Mirrors the phone link in a notifier that starts from the link's current state, or a default one
// without a link. The provider watches the link's own provider, so a replaced link brings a new
// notifier.
PhoneLinkStateNotifier::PhoneLinkStateNotifier(const std::shared_ptr<phonelink::PhoneLink>& link)
    : Notifier(link ? link->current() : PhoneLinkState{}) {
  if (!link) return;
  // With this as the context, Qt drops the connection when the notifier is destroyed.
  QObject::connect(link.get(), &phonelink::PhoneLink::changed, this,
                   [this](const PhoneLinkState& state) { set(state); });
}

const services::NotifierProvider<PhoneLinkStateNotifier> phoneLinkStateProvider{
    "phoneLinkStateProvider", [](services::Ref& ref) {
      return std::make_shared<PhoneLinkStateNotifier>(ref.watch(phonelink::phoneLinkProvider));
    }};

const services::ProviderFamily<bool, QString> pcCatalogListsBookProvider{
    "pcCatalogListsBookProvider", [](services::Ref&, const QString&) { return false; }};

}  // namespace vn::phonescreen
