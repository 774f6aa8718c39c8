// The phone area's real bindings.
#include "desktop/services/phone/phone_overrides.h"

#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/services/phone/pc_catalog.h"
#include "desktop/services/phone/place_sync.h"
#include "desktop/services/phone/real_phone_link.h"

namespace vn::phone {

// Replaces three of the phone area's bindings: the link, the place store and the catalogue check.
// The upload callback stays in the link's closure instead of being moved onward, so the binding
// can build a link more than once.
std::vector<services::Override> realOverrides(UploadActivity uploadActivity) {
  return {
      phonelink::phoneLinkProvider.overrideWith(
          [uploadActivity = std::move(uploadActivity)](services::Ref& ref) -> std::shared_ptr<phonelink::PhoneLink> {
            return realPhoneLink(ref, uploadActivity);
          }),
      placeStoreProvider.overrideWith(realPlaceStore),
      phonescreen::pcCatalogListsBookProvider.overrideWith(realPcCatalogListsBook),
  };
}

}  // namespace vn::phone
