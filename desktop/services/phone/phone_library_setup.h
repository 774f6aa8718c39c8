// The library pull as the application builds it when the phone link starts:
// the pull roster and the library hashes in the phone folder, the PC
// catalogue over the library's tables, and the bundle exporter's plans. With
// no exporter (the demo library) there is no library pull at all.
#pragma once

#include "desktop/data/phone/jobs/phone_library.h"
#include "desktop/data/phone/link/link_services.h"
#include "desktop/services/bundle/desktop_bundle_exporter.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::phone {

// Built with the phone link's cell (`ref`); empty when no exporter exists
// now. What it hands out does nothing to the registry once the cell is gone.
phonelink::LibraryPullSetup realPhoneLibrarySetup(services::Ref& ref);

// The folder (made when missing), the roster in it loaded, its hashes, and
// the library over them.
QCoro::Task<std::shared_ptr<phoneengine::PhoneLibrary>> composePhoneLibrary(phoneengine::PhoneLibrary::Catalog catalog,
                                                                            QString folder,
                                                                            phoneengine::PhoneLibrary::PlanPull plan);

// The plan of bundle::bundlePlannerProvider while `alive` and an exporter
// exists; otherwise a PullRetryable "no_exporter", which tells the phone to
// try again later.
phoneengine::PhoneLibrary::PlanPull desktopPullPlanFor(services::Registry& registry, std::shared_ptr<const bool> alive);

// Whether a bundle exporter exists: without one the link offers neither the
// library pull nor the place exchange.
bool bundleExporterExists(services::Registry& registry);

}  // namespace vn::phone
