// A transcription service whose active job the test hands in; every book
// watches the same job.
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <memory>
#include <optional>

namespace vn::app {

class HandFedJobs : public repositories::TranscriptionService {
 public:
  using JobStream = services::ValueStream<std::optional<repositories::TranscriptionJob>>;
  std::shared_ptr<JobStream> active = std::make_shared<JobStream>();
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<JobStream> watchActive() override { return active; }
  std::shared_ptr<JobStream> watch(const QString&) override { return active; }
};

}  // namespace vn::app
