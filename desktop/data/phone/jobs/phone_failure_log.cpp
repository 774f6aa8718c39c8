// The failure log of the phone job side.
#include "desktop/data/phone/jobs/phone_failure_log.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_covers.h"
#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"

namespace vn::phone {

using phonelink::PhoneLinkFailure;

// phoneJobsLog<Failure>() reaches its logger by overload resolution on the record type, so a new
// kind of failure record needs an overload of its own. The header only forward-declares the
// records; reading errorType needs the full definitions included above.
void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneStoreFailure& failure) {
  logPhoneLinkFailure(tag, PhoneLinkFailure(failure.errorType));
}

// The note is wrapped in an optional so that an empty one travels as nullopt, not as an empty
// detail text. Spelling out std::optional<QString> gives both branches of the conditional a common
// type.
void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneJobEngineFailure& failure) {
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

// There is no record here to read errorType from, so the exception pointer goes on as it is and
// logPhoneLinkFailure does the reducing.
void logPhoneJobsFailure(const QString& tag, std::exception_ptr error) { logPhoneLinkFailure(tag, error); }

}  // namespace vn::phone
