// The failure log of the phone job side.
#include "desktop/features/phone/phone_failure_log.h"

#include "desktop/features/phone/engine/book_matcher.h"
#include "desktop/features/phone/engine/phone_job_covers.h"
#include "desktop/features/phone/engine/phone_job_engine.h"
#include "desktop/features/phone/engine/phone_job_store.h"
#include "desktop/features/phone/engine/result_snapshots.h"
#include "desktop/features/phone/engine/uploaded_book_importer.h"

namespace vn::phone {

using phonelink::PhoneLinkFailure;

// Turns the failure records of the phone job side into PhoneLinkFailure and hands them to one log
// function. The overload is chosen by the failure's type, so callers use the same name for each
// kind. Only the engine's record passes on a note; the other records pass their error type alone.
void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneStoreFailure& failure) {
  logPhoneLinkFailure(tag, PhoneLinkFailure(failure.errorType));
}

void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneJobEngineFailure& failure) {
  // An empty note becomes nullopt, so the record has no note instead of a blank one.
  logPhoneLinkFailure(tag, PhoneLinkFailure(failure.errorType, failure.note.isEmpty()
                                                                   ? std::nullopt
                                                                   : std::optional<QString>(failure.note)));
}

void logPhoneJobsFailure(const QString& tag, const phoneengine::UploadedImportFailure& failure) {
  logPhoneLinkFailure(tag, PhoneLinkFailure(failure.errorType));
}

void logPhoneJobsFailure(const QString& tag, const phoneengine::SnapshotFailure& failure) {
  logPhoneLinkFailure(tag, PhoneLinkFailure(failure.errorType));
}

void logPhoneJobsFailure(const QString& tag, const phoneengine::BookMatcherFailure& failure) {
  logPhoneLinkFailure(tag, PhoneLinkFailure(failure.errorType));
}

void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneJobCoverFailure& failure) {
  logPhoneLinkFailure(tag, PhoneLinkFailure(failure.errorType));
}

// A caught exception has no errorType field to copy, so the pointer goes on as it is.
void logPhoneJobsFailure(const QString& tag, std::exception_ptr error) { logPhoneLinkFailure(tag, error); }

}  // namespace vn::phone
