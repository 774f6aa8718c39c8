// The phone job side as the application builds it: the job store over the
// phone folder, the transfer receiver over that store, the book matcher, the
// uploaded book importer and the result snapshots over the library, and the
// engine over them, with their failures going to the application log.
#pragma once

#include "desktop/features/phone/engine/phone_content_routes.h"
#include "desktop/features/phone/engine/phone_job_engine.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::phone {

struct PhoneJobsWiring {
  QString phoneFolder;
  std::shared_ptr<db::BookDao> dao;
  // The model id the desktop's engine choice would use now.
  std::function<QString()> modelName;
  // Free bytes of the documents root, whatever folder is asked about.
  std::function<std::optional<qint64>()> freeBytes;
  // Told before every journal write: an upload is active.
  std::function<void()> uploadActivity;
  std::function<void(const QString& jobId)> chunkStored;
  // Whether the desktop's speech engine knows only English.
  std::function<bool()> englishOnly;
  phoneengine::PhoneQueueHooks queue;
  // The picture embedded in an audio file, as a new cover of the book;
  // none: uploaded books get no cover from their audio.
  std::function<QCoro::Task<std::optional<QString>>(QString audioPath, QString bookId)> extractCover;
  // The application's audio probe; none: one of the importer's own.
  std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe;
};

std::shared_ptr<phoneengine::PhoneJobEngine> composePhoneJobs(PhoneJobsWiring wiring);

// The uploaded-book importer over the library, a job store and its matcher,
// its failures going to the application log; `probe` none: its own.
std::shared_ptr<phoneengine::UploadedBookImporter> composeUploadedBookImporter(
    std::shared_ptr<db::BookDao> dao, std::shared_ptr<phoneengine::PhoneJobStore> store,
    std::shared_ptr<phoneengine::BookMatcher> matcher,
    std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe = {});

// The content routes over the link's attached job side (the engine made by
// composePhoneJobs), with their failures logged under "phone.api".
std::shared_ptr<const phonelink::ContentRoutes> phoneContentRoutes(phonelink::PairingController& controller,
                                                                   std::shared_ptr<phonelink::PhoneJobsService> jobs);

// The failure log of the phone job objects: a failure record with the
// error's type and its fixed message, never a path or an id.
void logPhoneStoreFailure(const QString& tag, const phoneengine::PhoneStoreFailure& failure);
void logPhoneEngineFailure(const QString& tag, const phoneengine::PhoneJobEngineFailure& failure);
void logErrorType(const QString& tag, const QString& errorType);

}  // namespace vn::phone
