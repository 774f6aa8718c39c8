// The failure log of the phone job side: each failure record the job
// services hand their onError is reduced to a PhoneLinkFailure with the
// error's type (the engine's with its fixed note), never a message, path or
// id, and logged under its "phone." tag.
#pragma once

#include "desktop/data/phone/link/phone_link_names.h"

#include <QString>

#include <exception>
#include <functional>

namespace vn::phoneengine {
struct BookMatcherFailure;
struct PhoneJobCoverFailure;
struct PhoneJobEngineFailure;
struct PhoneStoreFailure;
struct SnapshotFailure;
struct UploadedImportFailure;
}  // namespace vn::phoneengine

namespace vn::phone {

using phonelink::logPhoneLinkFailure;

// A store failure's message is dropped: only its type is logged.
void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneStoreFailure& failure);
// The type with the engine's note as the detail (none when the note is empty).
void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneJobEngineFailure& failure);
void logPhoneJobsFailure(const QString& tag, const phoneengine::UploadedImportFailure& failure);
void logPhoneJobsFailure(const QString& tag, const phoneengine::SnapshotFailure& failure);
void logPhoneJobsFailure(const QString& tag, const phoneengine::BookMatcherFailure& failure);
void logPhoneJobsFailure(const QString& tag, const phoneengine::PhoneJobCoverFailure& failure);
// Any other error: as logPhoneLinkFailure, its type alone.
void logPhoneJobsFailure(const QString& tag, std::exception_ptr error);

// The onError of a job service whose failure records are of type `Failure`.
template <class Failure>
std::function<void(const QString&, const Failure&)> phoneJobsLog() {
  return [](const QString& tag, const Failure& failure) { logPhoneJobsFailure(tag, failure); };
}

}  // namespace vn::phone
