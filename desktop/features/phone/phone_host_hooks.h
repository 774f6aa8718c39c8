// What the phone link's assembly takes from the application around the
// screens: services of the composition root and of bundle work, which the
// phone screens cannot reach themselves. The real service set fills them;
// an empty hook leaves that part out.
#pragma once

#include "desktop/features/phone/engine/phone_job_engine.h"
#include "shared/core/services/registry.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>

namespace vn::phone {

struct PhoneHostHooks {
  // Keeps the computer awake while phone uploads go on.
  std::function<void(services::Registry&)> uploadActivity;
  // Drops the cached transcripts of these chapters, so open screens reload.
  std::function<void(services::Registry&, const QString& bookId, const std::set<int>& chapters)> refreshTranscripts;
  // Hands bundle work and chapter edits the job side's parts, once they are
  // made; a second call changes nothing.
  std::function<void(services::Registry&, const std::shared_ptr<phoneengine::PhoneJobEngine>&)> jobPartsMade;
  // Whether a bundle exporter exists: without one the link offers no place
  // exchange. Empty: none exists.
  std::function<bool(services::Registry&)> hasBundleExporter;
};

}  // namespace vn::phone
