// The phone job side as the application builds it when the link starts: over
// the job store, the book matcher and the uploaded book importer of their
// cells, the transfer receiver over that store, the covers and the result
// snapshots over the library, and the engine over them, tied to the
// transcription queue through the wiring; every failure goes to
// logPhoneJobsFailure.
#pragma once

#include "desktop/data/phone/jobs/phone_content_routes.h"
#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/link/link_services.h"
#include "desktop/services/phone/phone_engine_wiring.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::phoneengine {
class BookMatcher;
class PhoneJobStore;
class UploadedBookImporter;
}  // namespace vn::phoneengine

namespace vn::storage {
class AppPaths;
class BookLifecycleLock;
}

namespace vn::phone {

struct PhoneJobsInputs {
  // The phone folder's store, its matcher and the importer over both.
  std::shared_ptr<phoneengine::PhoneJobStore> store;
  std::shared_ptr<phoneengine::BookMatcher> matcher;
  std::shared_ptr<phoneengine::UploadedBookImporter> importer;
  // The data folder whose books the jobs read and write.
  std::shared_ptr<const storage::AppPaths> paths;
  std::shared_ptr<db::BookDao> dao;
  // The registry's per-book lock table the jobs' book work runs under.
  std::shared_ptr<storage::BookLifecycleLock> locks;
  // Free bytes of the documents root's volume, whatever folder is asked about.
  std::function<std::optional<qint64>()> freeBytes;
  // Whether the model of that id is installed; an unknown id is not.
  std::function<QCoro::Task<bool>(QString modelId)> modelInstalled;
  std::function<void(const QString& jobId)> chunkStored;
  // Told before every journal write: an upload is active.
  std::function<void()> uploadActivity;
  std::function<bool()> quitting;
  // Tells the desktop's views that these chapters' transcripts changed.
  std::function<void(QString bookId, std::set<int> chapters)> refreshTranscripts;
  PhoneJobsTuning tuning;
  // The queue hooks of phoneEngineWiring.
  phoneengine::PhoneQueueHooks wiring;
  // The model the engine would choose now (for results and redo).
  std::function<QCoro::Task<QString>()> modelName;
  // Whether the desktop's speech engine knows only English.
  std::function<bool()> englishOnly;
  // The picture embedded in an audio file, as a new cover of the book;
  // none: uploaded books get no cover from their audio.
  std::function<QCoro::Task<std::optional<QString>>(QString audioPath, QString bookId)> extractCover;
};

// The engine gives the store, receiver, matcher and importer it was built on.
std::shared_ptr<phoneengine::PhoneJobEngine> composePhoneJobs(PhoneJobsInputs inputs);

// The content routes over the link's attached services (the engine made by
// composePhoneJobs, the library pull, the place exchange), with their
// failures logged under "phone.api": a retryable pull failure with its
// reason as the detail, any other as its type.
std::shared_ptr<const phonelink::ContentRoutes> phoneContentRoutes(
    phonelink::PairingController& controller, std::shared_ptr<phonelink::PhoneJobsService> jobs,
    std::shared_ptr<phonelink::LibraryPullService> library, std::shared_ptr<phonelink::PlaceExchangeService> progress);

// A failure the content routes met, as it is logged under "phone.api".
void logContentRouteFailure(std::exception_ptr error);

}  // namespace vn::phone
